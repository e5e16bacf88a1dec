#pragma once

#include <QAbstractSocket>
#include <QSslSocket>
#include <QString>

// The name kept in place of a client certificate once the user declined to pick one for a download.
inline constexpr QLatin1StringView DeclinedClientCertificate("certNotProvide");

// Presents the configured certificate and key on the socket's next handshake; whether a certificate
// was loaded. PEM or DER, RSA or EC keys; files are read no further than a bound.
bool LoadClientCertificate(QSslSocket &socket, const QString &certificateFile, const QString &keyFile);

// Whether a failed handshake wants a client certificate: the server's "certificate required" alert, or a
// handshake failure while none was presented. Qt reports no "certificate needed" event of its own.
bool HandshakeWantsCertificate(const QSslSocket &socket, QAbstractSocket::SocketError error,
                               bool certificateLoaded);

// Opens the certificate window for host unless the user declined before; true with the files chosen.
// A refusal leaves certificateFile as DeclinedClientCertificate and keyFile empty, to be stored.
bool AskClientCertificate(const QString &host, QString &certificateFile, QString &keyFile);
