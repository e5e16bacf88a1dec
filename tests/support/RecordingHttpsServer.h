#pragma once

#include <QByteArray>
#include <QList>
#include <QSslServer>
#include <QString>
#include <functional>

class QTcpSocket;

// One request as the server read it.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query
    QByteArray contentType;
    QByteArray body;
};

// An HTTPS server on 127.0.0.1 with a certificate of the test authority (TestCertificates) that records
// each request and answers it through the test's answerer, one request per connection.
class RecordingHttpsServer
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray headers{}; // further header lines, each ending in CR LF
    };
    using TAnswerer = std::function<Answer(const RecordedRequest &)>;

    explicit RecordingHttpsServer(TAnswerer answerer, const QString &certificate = QStringLiteral("localhost.crt"));

    // "https://localhost:<port>".
    QString url() const;
    QList<RecordedRequest> Requests;
    int Connections = 0;

private:
    void accept();
    void serveWhenWhole(QTcpSocket &socket, const QByteArray &received);

    TAnswerer answerer;
    QSslServer server;
};
