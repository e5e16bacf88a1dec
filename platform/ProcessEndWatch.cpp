#include "platform/ProcessEndWatch.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A process descriptor turns readable when its process has ended, also when nobody reaps it.
class TProcessEndNotifier final : public QObject
{
public:
    TProcessEndNotifier(int descriptor, QObject *context, std::function<void()> onEnd)
        : QObject(context), descriptor(descriptor), notifier(descriptor, QSocketNotifier::Read, this)
    {
        connect(&notifier, &QSocketNotifier::activated, this, [this, onEnd = std::move(onEnd)] {
            notifier.setEnabled(false);
            deleteLater();
            onEnd();
        });
    }
    ~TProcessEndNotifier() override
    {
        notifier.setEnabled(false);
        ::close(descriptor);
    }

private:
    int descriptor;
    QSocketNotifier notifier;
};

} // namespace

void WatchProcessEnd(qint64 pid, QObject *context, std::function<void()> onEnd)
{
    const int descriptor = pid > 0 ? int(::syscall(SYS_pidfd_open, pid_t(pid), 0)) : -1;
    if (descriptor < 0)
        QTimer::singleShot(0, context, std::move(onEnd));
    else
        new TProcessEndNotifier(descriptor, context, std::move(onEnd));
}
