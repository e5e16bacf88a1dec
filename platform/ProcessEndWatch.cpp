#include "platform/ProcessEndWatch.h"

#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int EndPollMs = 250;

// False while the child runs; once it has ended, reaps it and gives its exit code (none after a signal, or
// when its end can no longer be read).
bool reapedChild(pid_t pid, std::optional<int> &exitCode)
{
    siginfo_t info{};
    exitCode.reset();
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG) != 0)
        return true;
    if (info.si_pid == 0)
        return false;
    if (info.si_code == CLD_EXITED)
        exitCode = info.si_status;
    return true;
}

// Follows one child to its end: through its process descriptor, which turns readable then, or by a look
// now and then on a kernel without descriptors.
class TChildEndWatch final : public QObject
{
public:
    TChildEndWatch(pid_t pid, QObject *context, std::function<void(std::optional<int>)> onEnd)
        : QObject(context), pid(pid), onEnd(std::move(onEnd))
    {
        descriptor = int(::syscall(SYS_pidfd_open, pid, 0));
        if (descriptor >= 0) {
            notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, &TChildEndWatch::look);
        } else {
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, &TChildEndWatch::look);
            timer->start(EndPollMs);
        }
    }
    ~TChildEndWatch() override
    {
        if (notifier)
            notifier->setEnabled(false);
        if (descriptor >= 0)
            ::close(descriptor);
    }

private:
    void look()
    {
        std::optional<int> exitCode;
        if (!reapedChild(pid, exitCode))
            return;
        if (notifier)
            notifier->setEnabled(false);
        deleteLater();
        onEnd(exitCode);
    }

    pid_t pid;
    std::function<void(std::optional<int>)> onEnd;
    int descriptor = -1;
    QSocketNotifier *notifier = nullptr;
};

} // namespace

bool StartWatchedProgram(const QString &program, const QStringList &arguments, QObject *context,
                         std::function<void(std::optional<int> exitCode)> onEnd)
{
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        return false;
    new TChildEndWatch(pid, context, std::move(onEnd));
    return true;
}
