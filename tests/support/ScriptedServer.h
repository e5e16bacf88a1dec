#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

// The span of the body that one answer of ServerScript::serve carries.
struct ServedSpan
{
    qint64 from = 0;
    qint64 to = -1;       // the last byte
    bool partial = false; // a 206 answer to a range
};

// The header lines that say where the answer's body ends (each with its line end), the blank line and
// the body, for the span of body served.
using ServedFraming = std::function<QByteArray(const ServedSpan &span, const QByteArray &body)>;

// How ServerScript::serve answers a request for body.
struct ServedBody
{
    QByteArray body;
    bool honourRange = true;           // 206 with the asked range, else 200 and the whole body
    QByteArray acceptRanges = "bytes"; // the Accept-Ranges value; empty: no such line
    QByteArray contentType;            // empty: no such line
    ServedFraming framing = {};        // unset: StandardFraming
    qint64 stopAfter = -1;             // >= 0: no more body bytes than that go out
};

// A Content-Range line for a partial span, a Content-Length line and the span's bytes.
QByteArray StandardFraming(const ServedSpan &span, const QByteArray &body);

// What one connection of a ScriptedServer does, step by step; a script that runs out leaves the
// connection open and silent.
//     ServerScript().expectRequest().writeInPieces("HTTP/1.1 200 OK\r\n...", 1).close()
class ServerScript
{
public:
    // Waits until the client has sent marker, searching after what earlier expectations took.
    ServerScript &expect(const QByteArray &marker);
    ServerScript &expectRequest() { return expect("\r\n\r\n"); }
    ServerScript &expectBytes(int count);
    ServerScript &write(const QByteArray &bytes);
    // Writes bytes in pieces of pieceSize with a pause after each, so that each piece comes in a read of its
    // own.
    ServerScript &writeInPieces(const QByteArray &bytes, int pieceSize, int pauseMs = 5);
    ServerScript &pause(int ms);
    // Answers the request just expected with body as a web server would: "Accept-Ranges: bytes" always,
    // and 206 with the asked range when honourRange and the request has a Range line (else 200 and the
    // whole body). With stopAfter >= 0 no more than that many body bytes go out.
    ServerScript &serve(const QByteArray &body, bool honourRange = true, qint64 stopAfter = -1);
    ServerScript &serve(const ServedBody &served);
    // Closes once what was written has gone out.
    ServerScript &close();

private:
    friend class ScriptedServer;
    struct Step
    {
        enum Kind
        {
            Expect,
            ExpectBytes,
            Write,
            Pause,
            Close,
            Serve
        };
        Step(Kind kind, QByteArray bytes = {}, int count = 0) : kind(kind), bytes(std::move(bytes)), count(count) {}
        Kind kind;
        QByteArray bytes;
        int count = 0;
        ServedBody served;
    };
    std::vector<Step> steps;
};

// A TCP server on a free port of 127.0.0.1 that plays a script on each connection it accepts and records
// what the client sent: for byte-level behaviour that no real server shows on demand.
class ScriptedServer : public QObject
{
public:
    // One script per connection in order; the last one serves every further connection.
    explicit ScriptedServer(const QList<ServerScript> &scripts);
    explicit ScriptedServer(const ServerScript &script) : ScriptedServer(QList<ServerScript>{script}) {}
    // The scripts made once the port is known, for answers that name the server's own port.
    explicit ScriptedServer(const std::function<QList<ServerScript>(quint16 port)> &scriptsForPort);

    quint16 port() const { return listeningPort; }
    int connectionCount() const { return int(connections.size()); }
    // Everything the client sent on a connection, counted from 0 in the order they came.
    QByteArray received(int connection = 0) const;
    // Whether a connection's script has played to its end.
    bool scriptDone(int connection = 0) const;
    // Goes down for ms: open connections break off and new ones are refused; then it listens again on its
    // port, and listening() says whether it could.
    void refuseFor(int ms);
    bool listening() const { return server.isListening(); }

private:
    struct Connection
    {
        QTcpSocket *socket = nullptr;
        const ServerScript *script = nullptr;
        size_t step = 0;
        qsizetype taken = 0; // received bytes that expectations have used up
        bool paused = false;
        QByteArray received;
    };
    void accept();
    void advance(Connection &connection);
    bool perform(Connection &connection, const ServerScript::Step &step);

    QTcpServer server;
    quint16 listeningPort = 0;
    QList<ServerScript> scripts;
    std::vector<std::unique_ptr<Connection>> connections;
};
