/*
 * Handles the client's side of certificate authentication: it loads a certificate and key into a
 * socket, tells from a failed handshake whether the server wanted one, and asks the user for the
 * files. The user's refusal is kept in the certificate path itself, as a marker value, so it lasts
 * as long as the caller keeps that string.
 */
#include "transfer/ClientCertificate.h"

#include <QFile>
#include <QFileInfo>
#include <QSslKey>

#include "foundation/AppContext.h"
#include "services/DialogServices.h"

namespace {

constexpr qint64 MaxCredentialFileBytes = 1024 * 1024;

QByteArray readBounded(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A longer file is cut at this bound, not rejected; one that cannot be opened reads as empty.
    return file.read(MaxCredentialFileBytes);
}

QSslKey keyOf(const QByteArray &bytes)
{
    // The file does not say which encoding and algorithm it holds, so each pairing is tried until
    // one parses.
    for (const QSsl::EncodingFormat format : {QSsl::Pem, QSsl::Der})
        for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
            const QSslKey key(bytes, algorithm, format);
            if (!key.isNull())
                return key;
        }
    return {};
}

} // namespace

bool LoadClientCertificate(QSslSocket &socket, const QString &certificateFile, const QString &keyFile)
{
    // Cleared first, so that a return of false leaves no earlier certificate or key on the socket.
    socket.setLocalCertificate(QSslCertificate());
    socket.setPrivateKey(QSslKey());
    if (certificateFile.isEmpty() || !QFileInfo::exists(certificateFile))
        return false;
    const QByteArray certificateBytes = readBounded(certificateFile);
    QList<QSslCertificate> certificates = QSslCertificate::fromData(certificateBytes, QSsl::Pem);
    if (certificates.isEmpty())
        certificates = QSslCertificate::fromData(certificateBytes, QSsl::Der);
    if (certificates.isEmpty())
        return false;
    socket.setLocalCertificate(certificates.first());
    socket.setPrivateKey(keyOf(readBounded(keyFile)));
    return true;
}

bool HandshakeWantsCertificate(const QSslSocket &socket, QAbstractSocket::SocketError error,
                               bool certificateLoaded)
{
    // An alert that comes after a TLS 1.3 handshake ended on this side shows as an internal error.
    if (error != QAbstractSocket::SslHandshakeFailedError && error != QAbstractSocket::SslInternalError)
        return false;
    const QString text = socket.errorString();
    // A plain handshake failure has many causes, so it counts as a request only while no
    // certificate was loaded; "certificate required" counts either way.
    return text.contains(QLatin1String("certificate required"), Qt::CaseInsensitive) ||
           (!certificateLoaded && text.contains(QLatin1String("handshake failure"), Qt::CaseInsensitive));
}

bool AskClientCertificate(const QString &host, QString &certificateFile, QString &keyFile)
{
    IDialogServices *dialogs = AppContext().Dialogs;
    if (certificateFile != DeclinedClientCertificate && dialogs &&
        dialogs->ExecuteCertificateDialog(host, certificateFile, keyFile) == 1 &&
        QFileInfo::exists(certificateFile))
        return true;
    // Reached on refusal, without dialogs, or when the chosen file does not exist; the marker
    // keeps a later call with this string from asking again.
    certificateFile = DeclinedClientCertificate;
    keyFile.clear();
    return false;
}
