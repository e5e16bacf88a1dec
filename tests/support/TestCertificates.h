#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QString>

// A certificate authority and server certificates made with the openssl tool once per test process, in
// a folder that lasts as long as the process. All server certificates share the key "leaf.key".
//   ca.crt          the authority that signs the others (trust it in the client under test)
//   localhost.crt   names localhost and 127.0.0.1
//   other.crt       names other.test (served when the client names no host, or another one)
//   expired.crt     names localhost and 127.0.0.1, valid only in January 2020
//   wronghost.crt   names wrong-host.test
//   selfsigned.crt  names localhost and 127.0.0.1, signed by itself
//   client.crt      a client certificate of the authority, for servers that ask for one
class TestCertificates
{
public:
    // The shared set; an empty folder() when the openssl tool failed (failure() says why).
    static const TestCertificates &instance();

    QString folder() const { return certificateFolder; }
    QString failure() const { return failureText; }
    QList<QSslCertificate> authority() const;
    // What a server of the set presents: certificate (one of the names above) and the shared key.
    QSslConfiguration serverConfiguration(const QString &certificate = QStringLiteral("localhost.crt")) const;

private:
    TestCertificates();
    bool run(const QStringList &arguments);
    bool make();

    QString certificateFolder;
    QString failureText;
};

// Trusts the test authority for the sockets made while it lives.
class TrustTestAuthority
{
public:
    TrustTestAuthority() : saved(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration configuration = saved;
        configuration.setCaCertificates(TestCertificates::instance().authority());
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    ~TrustTestAuthority() { QSslConfiguration::setDefaultConfiguration(saved); }

private:
    QSslConfiguration saved;
};

// A socket that trusts the test authority and goes on past the TLS errors it meets, recording them.
class ErrorRecordingSslSocket : public QSslSocket
{
public:
    ErrorRecordingSslSocket();
    QList<QSslError::SslError> errors;
};
