#pragma once

#include <QList>
#include <QObject>
#include <QThread>
#include <functional>
#include <sys/socket.h>

#include "platform/HandOverFrame.h"

class THandOverListener;

// Whether a peer with these credentials may hand frames over: only processes of our own user.
bool IsHandOverPeerAllowed(const ucred &peer, uid_t ownUserId = getuid());

// The running instance's end of the hand-over channel. A listener on a thread of its own accepts peers
// of this user, reads and checks each frame, acknowledges it at once and hands it to this object's
// thread, so a sender never waits for the main window to be built. Frames that arrive before Publish
// are kept and handed on in arrival order after it. A receiver may run a nested event loop, in which
// newer frames are handed on at once.
class THandOverServer final : public QObject
{
    Q_OBJECT

public:
    // Runs on this object's thread; the result is sent back when the frame asked for a reply.
    using TReceiver = std::function<int(const THandOverFrame &frame)>;

    explicit THandOverServer(QObject *parent = nullptr);
    ~THandOverServer() override;

    // Listens on socketPath, replacing a stale socket file (safe while the instance lock is held);
    // false when it cannot.
    bool Listen(const QString &socketPath);
    // Stops listening and drops every connection.
    void Close();
    // From now on frames go to receiver, the kept ones first.
    void Publish(TReceiver receiver);
    // Sends frame on the connection a taken frame came on (its Connection), without waiting; nothing once
    // that connection has closed.
    void Send(quint64 connection, const THandOverFrame &frame);

private:
    friend class THandOverListener;
    void take(const THandOverFrame &frame);
    void handOnPending();

    QThread listenerThread;
    THandOverListener *listener = nullptr;
    TReceiver receiver;
    QList<THandOverFrame> pending;
};
