#include "ScriptedServer.h"

#include <QTimer>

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
    for (qsizetype from = 0; from < bytes.size(); from += pieceSize)
        write(bytes.mid(from, pieceSize)).pause(pauseMs);
    return *this;
}

ServerScript &ServerScript::pause(int ms)
{
    steps.push_back({Step::Pause, {}, ms});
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
    return !played.paused && played.step == played.script->steps.size();
}

void ScriptedServer::accept()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->script = &scripts[qMin(connectionCount(), int(scripts.size()) - 1)];
        Connection *played = connection.get();
        connections.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, played] {
            played->received += played->socket->readAll();
            advance(*played);
        });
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
        QTimer::singleShot(step.count, socket, [this, &connection] {
            connection.paused = false;
            advance(connection);
        });
        return true;
    case ServerScript::Step::Close:
        socket->disconnectFromHost();
        return true;
    }
    return true;
}
