#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>

// How a server certificate fared: one flag character per problem ("1" at position k for problem k + 1,
// else a blank) in the order not a valid X.509 certificate, revoked, not yet valid, expired, invalid
// signature, unknown authority, host name mismatch; and the log lines that tell it.
struct TCertificateCheck
{
    static constexpr int FlagCount = 7;

    QString Flags = QString(FlagCount, u' ');
    QString ValidityText;     // "Certificate is correct", "... is self-signed" or "... is invalid"
    bool Valid = true;        // no problem at all: nothing to ask
    QStringList ProblemTexts; // one error line per flag set
    QString Details;          // the certificate described for the log and the user's question
};

TCertificateCheck CheckCertificate(const QSslCertificate &certificate, const QList<QSslError> &errors);
// Which flag (0-based) a TLS validation error sets.
int CertificateFlagIndex(QSslError::SslError error);
