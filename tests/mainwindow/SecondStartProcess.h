#pragma once

#include <QProcess>
#include <QStringList>

#include "EventLoop.h"
#include "XvfbProgram.h"

// A second start of the real program; it ends by itself.
struct SecondStart
{
    static constexpr int processBoundMs = 60000;

    explicit SecondStart(const QStringList &arguments)
    {
        process.start(programPath(), arguments);
        process.waitForStarted();
        pid = process.processId();
    }
    ~SecondStart()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Waits for the end while the test's own event loop runs (the listener hands frames to it).
    bool endsWith(int exitCode)
    {
        if (!waitUntil([this] { return process.state() == QProcess::NotRunning; }, processBoundMs))
            return false;
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == exitCode;
    }

    QProcess process;
    qint64 pid = 0;
};
