#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "PrivateSessionBus.h"

// The real program started on an X server of its own (Xvfb on a display it picks) with QT_QPA_PLATFORM=xcb,
// whatever the suite's platform is, and on a session bus of its own. It takes its folders from the
// environment, so a test sets up TestFolders first. On a fresh settings store the program first asks for
// the connection type; unless the test answers it itself, that question is answered with Enter, its
// proposed answer, before the program counts as started. All of them end when it goes.
class XvfbProgram
{
public:
    enum FirstStart
    {
        AnswerFirstStart,
        LeaveFirstStartOpen,
    };
    explicit XvfbProgram(const QStringList &arguments = {}, FirstStart firstStart = AnswerFirstStart);
    ~XvfbProgram();
    XvfbProgram(const XvfbProgram &) = delete;
    XvfbProgram &operator=(const XvfbProgram &) = delete;

    // Success once the X server came up and the program was started on it; otherwise why not.
    ::testing::AssertionResult started() const;
    // The program's state and the X server's messages, for a failure that needs explaining.
    QString describe() const;
    // The environment of a program on the same display (a second start, a screenshot tool).
    QProcessEnvironment environment() const;
    // Ids of the visible windows whose title matches the regular expression titlePattern, as soon as
    // there is one; empty when none came within boundMs.
    QStringList waitForWindows(const QString &titlePattern, int boundMs = 30000) const;
    // The main window's title, the program's name and version, as a whole-title pattern.
    static QString MainWindowTitlePattern();
    QProcess &program() { return programProcess; }

private:
    bool startServer();
    bool answerFirstStart();

    PrivateSessionBus sessionBus;
    QProcess server;
    QProcess programProcess;
    QString displayName;
    QByteArray serverMessages;
    bool firstStartUnanswered = false;
};

// The program that the build made beside the tests.
QString programPath();
