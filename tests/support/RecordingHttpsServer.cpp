/*
 * Collects the bytes of each accepted connection until a whole request is there, then records it,
 * asks the answerer and writes the reply before closing. serveWhenWhole runs again on every
 * arrival and parses from the start, so it keeps no partial result between calls. Signals drive
 * all of this, so the test must run an event loop.
 */
#include "RecordingHttpsServer.h"

#include <QTcpSocket>
#include <memory>

#include "TestCertificates.h"

RecordingHttpsServer::RecordingHttpsServer(TAnswerer answerer, const QString &certificate)
    : answerer(std::move(answerer))
{
    server.setSslConfiguration(TestCertificates::instance().serverConfiguration(certificate));
    QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [this] { accept(); });
    server.listen(QHostAddress::LocalHost);
}

QString RecordingHttpsServer::url() const
{
    return QStringLiteral("https://localhost:%1").arg(server.serverPort());
}

void RecordingHttpsServer::accept()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        ++Connections;
        // The slot's copy keeps the buffer alive as long as the slot stays connected.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            serveWhenWhole(*socket, *buffer);
        });
    }
}

void RecordingHttpsServer::serveWhenWhole(QTcpSocket &socket, const QByteArray &received)
{
    const qsizetype headerEnd = received.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    RecordedRequest request;
    qsizetype length = 0;
    const QList<QByteArray> lines = received.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
        else if (name == "content-type")
            request.contentType = line.mid(colon + 1).trimmed();
    }
    // The 4 is the CR LF CR LF after the headers: with headerEnd 100 and a length of 20, the
    // request is whole at 124 bytes.
    if (received.size() < headerEnd + 4 + length)
        return;
    request.body = received.mid(headerEnd + 4, length);
    // Recorded first, so the answerer finds the current request already in Requests.
    Requests.append(request);
    const Answer answer = answerer(request);
    socket.write("HTTP/1.1 " + QByteArray::number(answer.status) +
                 " X\r\nContent-Type: application/json\r\n" + answer.headers + "Content-Length: " +
                 QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body);
    // Qt sends what is still unwritten before it closes.
    socket.disconnectFromHost();
}
