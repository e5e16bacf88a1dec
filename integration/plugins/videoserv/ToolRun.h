#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

// How a run of the tool ended.
enum class TToolEnd
{
    Finished,  // it exited by itself, with ExitCode
    NotStarted,
    Cancelled, // the cancel flag read "stop"
    TooLong,   // its output passed the bound
};

struct TToolResult
{
    TToolEnd End = TToolEnd::NotStarted;
    int ExitCode = -1;
    QByteArray Output;
    QString LastError; // the last "ERROR:" line of its error output, else its last line
};

// One run of a program with an argument list (never a shell) and input as all its input. The cancel flag
// is read every 200 ms; a cancel or an output past outputLimit ends the program (terminated, killed after
// a second). With onLine, each line of the output goes there instead of being kept.
TToolResult RunTool(const QString &program, const QStringList &arguments, const QByteArray &input,
                    const QProcessEnvironment &environment, const char *const *cancel, qint64 outputLimit,
                    const std::function<void(const QByteArray &)> &onLine = {});
