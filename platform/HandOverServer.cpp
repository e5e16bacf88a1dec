/*
 * Splits the work between two threads that talk through queued calls: THandOverListener owns the
 * sockets on the listener thread, while THandOverServer keeps the receiver and the pending frames
 * on its own. Bytes pass from readFrames through decoding and an acknowledgement to take, then by
 * handOnPending to the receiver, whose result travels back to write. Connection ids rather than
 * socket pointers cross the threads, so an answer for a closed connection simply finds nothing.
 * Listen and Close block until the listener thread has answered, so they must not be called from
 * that thread.
 */
#include "platform/HandOverServer.h"

#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <unistd.h>

namespace {

// A peer that connected and sends nothing is dropped after this, so it holds up no other.
constexpr int silentPeerMs = 5000;

std::optional<ucred> peerCredentials(const QLocalSocket &socket)
{
    ucred peer {};
    socklen_t length = sizeof(peer);
    // SO_PEERCRED gives the ids the kernel recorded when the peer connected, not anything the peer
    // sends.
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return std::nullopt;
    return peer;
}

} // namespace

bool IsHandOverPeerAllowed(const ucred &peer, uid_t ownUserId)
{
    // The comparison is exact: with our user id 1000, a peer running as root (0) is refused too.
    return peer.uid == ownUserId;
}

// Lives on the server's listener thread.
class THandOverListener final : public QObject
{
public:
    explicit THandOverListener(THandOverServer *server) : server(server) {}

    bool listen(const QString &socketPath)
    {
        // Created here rather than in the constructor, because this runs on the listener thread
        // and the server must belong to the thread that serves it.
        localServer = new QLocalServer(this);
        localServer->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(socketPath);
        connect(localServer, &QLocalServer::newConnection, this, &THandOverListener::acceptPeers);
        return localServer->listen(socketPath);
    }

    void close()
    {
        // A copy is walked because abort() emits disconnected, and forget() then erases the entry
        // from connections.
        const QList<TConnection> open = connections.values();
        for (const TConnection &connection : open)
            connection.Socket->abort();
        delete localServer;
        localServer = nullptr;
    }

    void write(quint64 id, const QByteArray &bytes)
    {
        if (const auto found = connections.find(id); found != connections.end())
            found->Socket->write(bytes);
    }

private:
    struct TConnection
    {
        QLocalSocket *Socket = nullptr;
        QTimer *Silence = nullptr;
        QByteArray Buffer;
    };

    void acceptPeers()
    {
        // One newConnection signal may stand for several waiting peers, so the queue is emptied
        // until it yields null.
        while (QLocalSocket *socket = localServer->nextPendingConnection()) {
            const std::optional<ucred> peer = peerCredentials(*socket);
            if (!peer || !IsHandOverPeerAllowed(*peer)) {
                qWarning("Hand-over: a peer of another user was turned away");
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // Ids start at 1 and are not reused, which leaves 0 free to mean "no connection" in
            // THandOverServer::Send.
            const quint64 id = ++lastId;
            // The timer is a child of the socket and goes away with it.
            auto *silence = new QTimer(socket);
            silence->setSingleShot(true);
            silence->start(silentPeerMs);
            connections.insert(id, TConnection{socket, silence, {}});
            connect(silence, &QTimer::timeout, socket, [socket] { socket->abort(); });
            connect(socket, &QLocalSocket::readyRead, this, [this, id] { readFrames(id); });
            connect(socket, &QLocalSocket::disconnected, this, [this, id] { forget(id); });
        }
    }

    void forget(quint64 id)
    {
        if (const auto found = connections.find(id); found != connections.end()) {
            // Deleted later because this runs inside the socket's own disconnected signal.
            found->Socket->deleteLater();
            connections.erase(found);
        }
    }

    // A frame that breaks the rules ends its connection; the listener goes on serving the others.
    void drop(TConnection &connection, const QString &problem)
    {
        qWarning("Hand-over: a frame was dropped (%s)", qPrintable(problem));
        // abort() leads to forget(), which erases the entry, so connection must not be touched
        // after this call.
        connection.Socket->abort();
    }

    void readFrames(quint64 id)
    {
        auto found = connections.find(id);
        if (found == connections.end())
            return;
        TConnection &connection = *found;
        connection.Buffer += connection.Socket->readAll();
        // Each frame is a 4-byte big-endian length followed by the payload. With a length of 10,
        // nothing is taken until 14 bytes are buffered; one read may also hold several frames, or
        // end in the middle of one.
        while (connection.Buffer.size() >= 4) {
            const quint32 length = qFromBigEndian<quint32>(connection.Buffer.constData());
            if (length == 0 || length > MaxHandOverFrameLength)
                return drop(connection, QStringLiteral("length %1").arg(length));
            if (connection.Buffer.size() < qsizetype(4 + length))
                return;
            const QByteArray payload = connection.Buffer.mid(4, length);
            connection.Buffer.remove(0, 4 + length);
            QString problem;
            const std::optional<THandOverFrame> frame = THandOverFrame::Decode(payload, problem);
            if (!frame)
                return drop(connection, problem);
            connection.Socket->write(PrefixWithLength(EncodeAcknowledgement()));
            // Only a whole, valid frame restarts the silence timer; a peer that trickles bytes
            // without completing one still runs out of time.
            connection.Silence->start(silentPeerMs);
            THandOverFrame taken = *frame;
            taken.Connection = id;
            QMetaObject::invokeMethod(
                server, [server = server, taken] { server->take(taken); }, Qt::QueuedConnection);
        }
    }

    THandOverServer *server;
    QLocalServer *localServer = nullptr;
    QHash<quint64, TConnection> connections;
    quint64 lastId = 0;
};

THandOverServer::THandOverServer(QObject *parent) : QObject(parent)
{
}

THandOverServer::~THandOverServer()
{
    Close();
}

bool THandOverServer::Listen(const QString &socketPath)
{
    Close();
    listener = new THandOverListener(this);
    // Has to happen before the thread starts and works only because the listener has no parent.
    listener->moveToThread(&listenerThread);
    // Deferred deletions still run as the thread finishes, so the listener is gone once wait()
    // returns in Close().
    connect(&listenerThread, &QThread::finished, listener, &QObject::deleteLater);
    listenerThread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        listener, [&] { listening = listener->listen(socketPath); }, Qt::BlockingQueuedConnection);
    if (!listening)
        Close();
    return listening;
}

void THandOverServer::Close()
{
    if (!listener)
        return;
    QMetaObject::invokeMethod(listener, [this] { listener->close(); }, Qt::BlockingQueuedConnection);
    listenerThread.quit();
    listenerThread.wait();
    listener = nullptr;
}

void THandOverServer::Publish(TReceiver newReceiver)
{
    receiver = std::move(newReceiver);
    handOnPending();
}

void THandOverServer::Send(quint64 connection, const THandOverFrame &frame)
{
    // Without a listener there is no thread to write on, and the frame is discarded.
    if (connection == 0 || !listener)
        return;
    QMetaObject::invokeMethod(
        listener,
        [listener = listener, connection, bytes = PrefixWithLength(frame.Encode())] {
            listener->write(connection, bytes);
        },
        Qt::QueuedConnection);
}

void THandOverServer::take(const THandOverFrame &frame)
{
    pending.append(frame);
    handOnPending();
}

// A receiver that waits in a nested event loop (a modal window) meets newer frames there and serves
// them at once; each frame's reply goes out when its own receiver returns.
void THandOverServer::handOnPending()
{
    while (receiver && !pending.isEmpty()) {
        const THandOverFrame taken = pending.takeFirst();
        const TReceiver current = receiver; // a nested Publish may replace it while it runs
        // The frame has already left pending, so a nested handOnPending() cannot deliver it a
        // second time.
        const int result = current(taken);
        if (taken.ReplyWanted && listener) {
            QMetaObject::invokeMethod(
                listener,
                [listener = listener, id = taken.Connection, bytes = PrefixWithLength(EncodeReply(result))] {
                    listener->write(id, bytes);
                },
                Qt::QueuedConnection);
        }
    }
}
