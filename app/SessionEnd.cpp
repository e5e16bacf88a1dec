/*
 * Moves a termination signal out of the handler into the event loop: the handler writes a byte to
 * one end of a socket pair, and a notifier on the other end runs readSignal. A session manager's
 * request calls onEnd directly. The descriptors are file-wide because a signal handler receives no
 * object pointer.
 */
#include "app/SessionEnd.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Nothing more is safe here; a full pipe already holds a pending end.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

void setHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

} // namespace

TSessionEnd::TSessionEnd(std::function<void()> onEnd, QObject *parent) : QObject(parent), onEnd(std::move(onEnd))
{
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::commitDataRequest, this, [this] { this->onEnd(); });
    // Non-blocking, so that neither the handler's write nor the draining read can hang. On failure
    // notifier stays null, which tells the destructor there is nothing to undo.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        qWarning("Termination signals are not caught: no signal pipe");
        return;
    }
    notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TSessionEnd::readSignal);
    setHandler(SIGTERM, onSignal);
    setHandler(SIGHUP, onSignal);
}

TSessionEnd::~TSessionEnd()
{
    if (!notifier)
        return;
    // The defaults return before the descriptors close, so onSignal cannot write to a closed one.
    setHandler(SIGTERM, SIG_DFL);
    setHandler(SIGHUP, SIG_DFL);
    delete notifier;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void TSessionEnd::readSignal()
{
    char bytes[16];
    // Drains the bytes, so signals that pile up before this runs share one onEnd call.
    while (::read(signalPipe[1], bytes, sizeof bytes) > 0) {
    }
    onEnd();
}
