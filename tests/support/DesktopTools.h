#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class XvfbProgram;

// What the desktop tests do on the program's X server: run a tool there, wait for a window, take its
// picture.

// What a run of a program on the X server gave; exit code -1 when it did not end normally in time.
struct ToolResult
{
    int ExitCode = -1;
    QString Output;
};

ToolResult runOn(const XvfbProgram &server, const QString &program, const QStringList &arguments);
// The output of xdotool with the arguments on the server.
QString xdotool(const XvfbProgram &server, const QStringList &arguments);

// Gives window the keyboard (without a window manager only windowfocus does) and presses keys in it. A
// window that closes on the press can make xdotool fail before the release: the key would stay down, and
// its repeats would press on in the next window that takes the keyboard, so it is released once more.
void pressKeys(const XvfbProgram &server, const QString &window, const QString &keys);

// Polls until condition holds or the bound passes; returns whether it held.
bool pollUntil(const std::function<bool()> &condition, int boundMs);

// Takes a screenshot of the window into folder, checks that it has the window's size and shows more
// than a blank area, and leaves a copy under the build folder for people to look at.
void takeScreenshot(const XvfbProgram &server, const QString &window, const QString &folder, const QString &name);

// Where the window is on the screen, with its size.
QRect windowGeometry(const XvfbProgram &server, const QString &window);

// The X server's whole screen, as one window.
QString rootWindow(const XvfbProgram &server);

// The window's id once it is the only one titled by the pattern.
QString onlyWindow(const XvfbProgram &server, const QString &titlePattern);
