/*
 * Runs one external program to its end, feeding it an input and gathering its output and exit
 * code, while watching a cancel flag and a bound on the output. RunTool blocks its caller and
 * polls: each round waits briefly, drains both output pipes and then decides whether to go on. On
 * a cancel or an overrun the program's process group is ended before the result is returned.
 */
#include "ToolRun.h"

#include <QProcess>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "integration/VideoServicesIntf.h"

namespace {

constexpr int PollMs = 200;
constexpr int TerminateWaitMs = 1000;

bool stopRequested(const char *const *cancel)
{
    // Another thread may swap this pointer during the run; the acquire load makes the text behind
    // it visible before strcmp reads it.
    const char *flag = cancel ? __atomic_load_n(cancel, __ATOMIC_ACQUIRE) : nullptr;
    return flag && std::strcmp(flag, VIDEOSERV_STOP) == 0;
}

// The tool runs in a process group of its own, so that the ffmpeg it started ends with it.
void signalGroup(const QProcess &process, int signal)
{
    // processId() is 0 when no process runs, and kill with 0 would signal the caller's own group.
    if (const qint64 leader = process.processId(); leader > 0)
        ::kill(pid_t(-leader), signal);
}

void end(QProcess &process)
{
    signalGroup(process, SIGTERM);
    if (!process.waitForFinished(TerminateWaitMs)) {
        signalGroup(process, SIGKILL);
        process.waitForFinished(-1);
    }
}

QString lastError(const QByteArray &errors)
{
    const QList<QByteArray> lines = errors.trimmed().split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->startsWith("ERROR:"))
            return QString::fromUtf8(line->trimmed());
    }
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last().trimmed());
}

// Takes the output that arrived: whole lines to onLine, or everything into the result.
void takeOutput(QProcess &process, TToolResult &result, const std::function<void(const QByteArray &)> &onLine)
{
    result.Output += process.readAllStandardOutput();
    if (!onLine)
        return;
    qsizetype newline;
    while ((newline = result.Output.indexOf('\n')) >= 0) {
        onLine(result.Output.left(newline).trimmed());
        result.Output.remove(0, newline + 1);
    }
}

} // namespace

TToolResult RunTool(const QString &program, const QStringList &arguments, const QByteArray &input,
                    const QProcessEnvironment &environment, const char *const *cancel, qint64 outputLimit,
                    const std::function<void(const QByteArray &)> &onLine)
{
    TToolResult result;
    QProcess process;
    process.setProcessEnvironment(environment);
    // Makes the child's process id its group id, which signalGroup relies on when it negates that
    // id.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return result;
    process.write(input);
    process.closeWriteChannel();
    QByteArray errors;
    result.End = TToolEnd::Finished;
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(PollMs);
        takeOutput(process, result, onLine);
        // The tail is enough, as lastError searches from the end.
        errors = (errors + process.readAllStandardError()).right(64 * 1024);
        // With onLine the whole lines have already left Output, so the bound then applies to an
        // unfinished line.
        if (result.Output.size() > outputLimit)
            result.End = TToolEnd::TooLong;
        else if (stopRequested(cancel))
            result.End = TToolEnd::Cancelled;
        if (result.End != TToolEnd::Finished) {
            end(process);
            return result;
        }
    }
    takeOutput(process, result, onLine);
    result.LastError = lastError(errors + process.readAllStandardError());
    // A crash reports -1, so it cannot pass for exit code 0.
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}
