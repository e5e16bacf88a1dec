/*
 * Turns the validation errors TLS reports for a server certificate into a result that can be
 * logged and asked about. Each error is mapped to one of seven flags, and the flags then select
 * the fixed problem lines, so several errors that share a flag yield one line. The verdict itself
 * rests on the error list being empty, not on the flags. A description of the certificate is added
 * whatever the verdict.
 */
#include "transfer/CertificateCheck.h"

#include "foundation/DateTimeValue.h"

namespace {

// Indexed by what CertificateFlagIndex returns, so the order here and the numbers there must
// change together.
const char *const problemTexts[TCertificateCheck::FlagCount] = {
    "Certificate is not a valid X509 certificate",
    "Certificate is revoked",
    "Certificate is not yet valid",
    "Certificate is expired",
    "Digital signature is invalid (maybe, certificate is corrupted)",
    "Certificate is signed by unknown Certificate Authority",
    "Certificate does not name the host",
};

QString describe(const QSslCertificate &certificate)
{
    static const struct
    {
        QSslCertificate::SubjectInfo field;
        const char *label;
    } issuerFields[] = {{QSslCertificate::CountryName, " - country: "},
                        {QSslCertificate::StateOrProvinceName, " - province: "},
                        {QSslCertificate::LocalityName, " - locality: "},
                        {QSslCertificate::OrganizationalUnitName, " - organization unit: "},
                        {QSslCertificate::CommonName, " - common name: "},
                        {QSslCertificate::EmailAddress, " - e-mail: "}};
    const QString lineEnd = QStringLiteral("\r\n");
    QString text = QStringLiteral("Version: ") + QString::fromLatin1(certificate.version()) + lineEnd +
                   QStringLiteral("Issuer: ") +
                   certificate.issuerInfo(QSslCertificate::Organization).join(u' ') + lineEnd;
    // Issuer parts that are absent or blank get no line, whereas the organization line above is
    // written even when empty.
    for (const auto &field : issuerFields) {
        const QString value = certificate.issuerInfo(field.field).join(u' ').trimmed();
        if (!value.isEmpty())
            text += QLatin1String(field.label) + value + lineEnd;
    }
    const QString subject = certificate.subjectInfo(QSslCertificate::CommonName).join(u' ').trimmed();
    if (!subject.isEmpty())
        text += QStringLiteral("Subject: ") + subject + lineEnd;
    return text + QStringLiteral("Validity period: ") +
           formatFixedDateTime(toDateTimeValue(certificate.effectiveDate().toLocalTime())) +
           QStringLiteral(" - ") +
           formatFixedDateTime(toDateTimeValue(certificate.expiryDate().toLocalTime())) + lineEnd;
}

} // namespace

int CertificateFlagIndex(QSslError::SslError error)
{
    switch (error) {
    case QSslError::CertificateRevoked:
        return 1;
    case QSslError::CertificateNotYetValid:
        return 2;
    case QSslError::CertificateExpired:
        return 3;
    case QSslError::CertificateSignatureFailed:
    case QSslError::UnableToDecryptCertificateSignature:
        return 4;
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return 5;
    case QSslError::HostNameMismatch:
        return 6;
    // Any error without a case of its own, a purpose or path length problem for instance, counts
    // as an invalid certificate.
    default:
        return 0;
    }
}

TCertificateCheck CheckCertificate(const QSslCertificate &certificate, const QList<QSslError> &errors)
{
    TCertificateCheck check;
    bool selfSigned = false;
    for (const QSslError &error : errors) {
        check.Flags[CertificateFlagIndex(error.error())] = u'1';
        // Only SelfSignedCertificate chooses the self-signed wording; SelfSignedCertificateInChain
        // sets the same flag 5 yet reads as plain invalid.
        selfSigned = selfSigned || error.error() == QSslError::SelfSignedCertificate;
    }
    check.Valid = errors.isEmpty();
    check.ValidityText = check.Valid  ? QStringLiteral("Certificate is correct")
                         : selfSigned ? QStringLiteral("Certificate is self-signed")
                                      : QStringLiteral("Certificate is invalid");
    // Walking the flags rather than the errors keeps the lines in flag order and free of repeats.
    // SelfSignedCertificate with HostNameMismatch gives five blanks and "11", hence two lines,
    // from entries 5 and 6.
    for (int flag = 0; flag < TCertificateCheck::FlagCount; ++flag)
        if (check.Flags[flag] == u'1')
            check.ProblemTexts << QLatin1String(problemTexts[flag]);
    check.Details = describe(certificate);
    return check;
}
