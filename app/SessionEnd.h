#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns the end of the desktop session and the signals SIGTERM and SIGHUP into one call of onEnd, on
// the main thread. The signal handler only writes to a pipe; the program's own loop does the rest.
// One object at a time; the handlers go back to their defaults when it goes.
class TSessionEnd final : public QObject
{
public:
    explicit TSessionEnd(std::function<void()> onEnd, QObject *parent = nullptr);
    ~TSessionEnd() override;

private:
    void readSignal();

    std::function<void()> onEnd;
    QSocketNotifier *notifier = nullptr;
};
