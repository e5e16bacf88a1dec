/*
 * Listens on the loopback interface and plays a list of steps on each connection it accepts. The
 * builder methods only append steps; accept() pairs a new socket with a script, and advance() runs
 * its steps through perform() until one has to wait. A waiting script goes on when bytes arrive,
 * which are first added to the connection's buffer, or when the timer of a pause fires. Both come
 * through the event loop, so a test has to keep it running. Connection records stay until the
 * server goes, because callbacks hold pointers to them.
 */
#include "ScriptedServer.h"

#include <QRegularExpression>
#include <QTimer>

namespace {

// The answer of a web server to request for served.body.
QByteArray answerFor(const QByteArray &request, const ServedBody &served)
{
    const QByteArray &body = served.body;
    // The leading line break keeps a header such as If-Range from matching. Either number may be
    // missing; a list of several ranges does not match and gets the whole body with 200.
    static const QRegularExpression rangeLine(QStringLiteral("\\r\\nRange: bytes=(\\d*)-(\\d*)\\r\\n"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch range = rangeLine.match(QString::fromLatin1(request));
    const qint64 size = body.size();
    ServedSpan span{.from = 0, .to = size - 1, .partial = false};
    if (served.honourRange && range.hasMatch()) {
        // With no first number the second counts from the end: for a body of 10 bytes "bytes=-3"
        // gives 7 to 9, and "bytes=-50" starts at 0.
        if (range.captured(1).isEmpty()) {
            span.from = qMax<qint64>(0, size - range.captured(2).toLongLong());
        } else {
            span.from = range.captured(1).toLongLong();
            // An end past the body is cut to its last byte: for 10 bytes "bytes=2-99" gives 2 to
            // 9, and "bytes=2-" does the same.
            if (!range.captured(2).isEmpty())
                span.to = qMin(span.to, range.captured(2).toLongLong());
        }
        span.partial = true;
    }
    QByteArray extra;
    if (!served.acceptRanges.isEmpty())
        extra += "Accept-Ranges: " + served.acceptRanges + "\r\n";
    if (!served.contentType.isEmpty())
        extra += "Content-Type: " + served.contentType + "\r\n";
    const QByteArray framed = (served.framing ? served.framing : StandardFraming)(span, body);
    const QByteArray answer =
        "HTTP/1.1 " + QByteArray(span.partial ? "206 Partial Content" : "200 OK") + "\r\n" + extra + framed;
    if (served.stopAfter < 0)
        return answer;
    // The cut comes after the header lines were made, so they still announce the full length: with
    // stopAfter 5 and a body of 10, Content-Length says 10 and 5 bytes follow. A custom framing
    // has to include the blank line for this search to work.
    const qsizetype bodyStart = answer.indexOf("\r\n\r\n") + 4;
    return answer.left(bodyStart + served.stopAfter);
}

} // namespace

QByteArray StandardFraming(const ServedSpan &span, const QByteArray &body)
{
    // Both ends of the span count, hence the + 1: 2 to 5 is 4 bytes. An empty body has the span 0
    // to -1, which gives no bytes.
    const QByteArray content = body.mid(span.from, span.to - span.from + 1);
    QByteArray lines;
    if (span.partial)
        lines = "Content-Range: bytes " + QByteArray::number(span.from) + '-' + QByteArray::number(span.to) +
                '/' + QByteArray::number(body.size()) + "\r\n";
    return lines + "Content-Length: " + QByteArray::number(content.size()) + "\r\n\r\n" + content;
}

ServerScript &ServerScript::expect(const QByteArray &marker)
{
    steps.push_back({Step::Expect, marker});
    return *this;
}

ServerScript &ServerScript::expectBytes(int count)
{
    steps.push_back({Step::ExpectBytes, {}, count});
    return *this;
}

ServerScript &ServerScript::write(const QByteArray &bytes)
{
    steps.push_back({Step::Write, bytes});
    return *this;
}

ServerScript &ServerScript::writeInPieces(const QByteArray &bytes, int pieceSize, int pauseMs)
{
    // Ten bytes with a pieceSize of 4 become writes of 4, 4 and 2, each with its own pause step.
    // pieceSize has to be above 0, or from would not move on.
    for (qsizetype from = 0; from < bytes.size(); from += pieceSize)
        write(bytes.mid(from, pieceSize)).pause(pauseMs);
    return *this;
}

ServerScript &ServerScript::pause(int ms)
{
    steps.push_back({Step::Pause, {}, ms});
    return *this;
}

ServerScript &ServerScript::serve(const QByteArray &body, bool honourRange, qint64 stopAfter)
{
    ServedBody served;
    served.body = body;
    served.honourRange = honourRange;
    served.stopAfter = stopAfter;
    return serve(served);
}

ServerScript &ServerScript::serve(const ServedBody &served)
{
    Step step(Step::Serve);
    step.served = served;
    steps.push_back(step);
    return *this;
}

ServerScript &ServerScript::close()
{
    steps.push_back({Step::Close, {}});
    return *this;
}

ScriptedServer::ScriptedServer(const QList<ServerScript> &scripts) : scripts(scripts)
{
    connect(&server, &QTcpServer::newConnection, this, &ScriptedServer::accept);
    server.listen(QHostAddress::LocalHost, 0);
    // Kept apart from the server because serverPort() gives 0 while it is closed, and refuseFor()
    // has to listen on the same port again.
    listeningPort = server.serverPort();
}

ScriptedServer::ScriptedServer(const std::function<QList<ServerScript>(quint16 port)> &scriptsForPort)
    : ScriptedServer(QList<ServerScript>{})
{
    // The server already listens here, but accept() runs from the event loop, so the scripts are
    // in place before the first connection takes one. The list must not be empty, since accept()
    // picks its last entry for later connections.
    scripts = scriptsForPort(listeningPort);
}

void ScriptedServer::refuseFor(int ms)
{
    server.close();
    // abort() drops unsent data instead of waiting for it. The records stay in the list, so
    // received() still works for them and later connections go on with the next number.
    for (const auto &connection : connections)
        connection->socket->abort();
    QTimer::singleShot(ms, this, [this] { server.listen(QHostAddress::LocalHost, listeningPort); });
}

QByteArray ScriptedServer::received(int connection) const
{
    return connection < connectionCount() ? connections[size_t(connection)]->received : QByteArray();
}

bool ScriptedServer::scriptDone(int connection) const
{
    if (connection >= connectionCount())
        return false;
    const Connection &played = *connections[size_t(connection)];
    // A pause step counts as played as soon as its timer starts, so a script that ends in a pause
    // is done only when that has run out.
    return !played.paused && played.step == played.script->steps.size();
}

void ScriptedServer::accept()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        socket->setParent(this);
        // Without this the system may hold back small writes and join them, and the pieces of
        // writeInPieces() would not arrive one by one.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        // With two scripts, connections 0, 1, 2 and 3 play scripts 0, 1, 1 and 1. The pointer goes
        // into the list, so scripts must not change once a connection is accepted.
        connection->script = &scripts[qMin(connectionCount(), int(scripts.size()) - 1)];
        Connection *played = connection.get();
        connections.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, played] {
            played->received += played->socket->readAll();
            advance(*played);
        });
        // Starts without waiting for input, since a script may begin with a write, such as a
        // greeting.
        advance(*played);
    }
}

void ScriptedServer::advance(Connection &connection)
{
    while (!connection.paused && connection.step < connection.script->steps.size()) {
        if (!perform(connection, connection.script->steps[connection.step]))
            return;
        ++connection.step;
    }
}

// Plays one step; false while it waits for the client.
bool ScriptedServer::perform(Connection &connection, const ServerScript::Step &step)
{
    QTcpSocket *socket = connection.socket;
    switch (step.kind) {
    case ServerScript::Step::Expect: {
        // The search starts after what earlier steps took, so expecting the same marker twice
        // needs it sent twice. When it is not found, taken stays as it is and the next arrival
        // repeats the search, which also finds a marker split over two reads.
        const qsizetype found = connection.received.indexOf(step.bytes, connection.taken);
        if (found < 0)
            return false;
        connection.taken = found + step.bytes.size();
        return true;
    }
    case ServerScript::Step::ExpectBytes:
        if (connection.received.size() - connection.taken < step.count)
            return false;
        connection.taken += step.count;
        return true;
    case ServerScript::Step::Write:
        socket->write(step.bytes);
        socket->flush();
        return true;
    case ServerScript::Step::Pause:
        connection.paused = true;
        // The step returns true, so advance() moves past it and then stops on paused; the timer
        // resumes with the step after it. Bytes that arrive meanwhile are recorded but play
        // nothing. With the socket as context, the timer cannot fire after the socket is gone.
        QTimer::singleShot(step.count, socket, [this, &connection] {
            connection.paused = false;
            advance(connection);
        });
        return true;
    case ServerScript::Step::Close:
        socket->disconnectFromHost();
        return true;
    case ServerScript::Step::Serve: {
        // The request just expected, after the end of any earlier one on this connection.
        const QByteArray received = connection.received.left(connection.taken);
        // Starting 5 bytes before the end skips the blank line that ends this request itself.
        // After requests of 40 and 30 bytes the search runs back from 65, finds the first one's
        // end at 36, and the request starts at 40.
        const qsizetype earlierEnd = received.lastIndexOf("\r\n\r\n", received.size() - 5);
        const QByteArray request = received.mid(earlierEnd < 0 ? 0 : earlierEnd + 4);
        socket->write(answerFor(request, step.served));
        socket->flush();
        return true;
    }
    }
    return true;
}
