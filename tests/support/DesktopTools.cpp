#include "DesktopTools.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QThread>
#include <gtest/gtest.h>

#include "KeptScreenshots.h"
#include "XvfbProgram.h"

namespace {

constexpr int processBoundMs = 60000;
constexpr int pollIntervalMs = 200;
constexpr int paintBoundMs = 20000;
// A window that shows anything at all has more colours than this.
constexpr int blankColourCount = 8;

// The width, height and colour count of a screenshot of the window written to path; empty when none
// was taken.
QStringList screenshotFigures(const XvfbProgram &server, const QString &window, const QString &path)
{
    if (runOn(server, QStringLiteral("import"), {QStringLiteral("-window"), window, path}).ExitCode != 0)
        return {};
    const ToolResult identified =
        runOn(server, QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %k"), path});
    const QStringList figures = identified.Output.split(u' ');
    return figures.size() == 3 ? figures : QStringList();
}

} // namespace

ToolResult runOn(const XvfbProgram &server, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(server.environment());
    process.start(program, arguments);
    if (!process.waitForFinished(processBoundMs) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

QString xdotool(const XvfbProgram &server, const QStringList &arguments)
{
    return runOn(server, QStringLiteral("xdotool"), arguments).Output;
}

void pressKeys(const XvfbProgram &server, const QString &window, const QString &keys)
{
    xdotool(server, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool(server, {QStringLiteral("key"), QStringLiteral("--window"), window, keys});
    xdotool(server, {QStringLiteral("keyup"), keys});
}

bool pollUntil(const std::function<bool()> &condition, int boundMs)
{
    QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pollIntervalMs);
    }
    return true;
}

void takeScreenshot(const XvfbProgram &server, const QString &window, const QString &folder, const QString &name)
{
    const QString path = folder + name + QStringLiteral(".png");
    // A window is mapped a moment before it has painted itself.
    QStringList figures;
    pollUntil(
        [&] {
            figures = screenshotFigures(server, window, path);
            return figures.size() == 3 && figures[2].toInt() > blankColourCount;
        },
        paintBoundMs);
    ASSERT_EQ(figures.size(), 3) << name.toStdString();
    EXPECT_EQ(QSize(figures[0].toInt(), figures[1].toInt()), windowGeometry(server, window).size())
        << name.toStdString();
    EXPECT_GT(figures[2].toInt(), blankColourCount) << name.toStdString();

    const QString kept = KeptScreenshotPath(name);
    QFile::remove(kept);
    QFile::copy(path, kept);
}

QRect windowGeometry(const XvfbProgram &server, const QString &window)
{
    const QString shell = xdotool(server, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    const auto figure = [&shell](const char *name) {
        return QRegularExpression(QLatin1String(name) + QStringLiteral("=(-?\\d+)")).match(shell).captured(1).toInt();
    };
    return {figure("X"), figure("Y"), figure("WIDTH"), figure("HEIGHT")};
}

QString rootWindow(const XvfbProgram &server)
{
    const QString info = runOn(server, QStringLiteral("xwininfo"), {QStringLiteral("-root")}).Output;
    return QRegularExpression(QStringLiteral("Window id: (0x[0-9a-f]+)")).match(info).captured(1);
}

QString onlyWindow(const XvfbProgram &server, const QString &titlePattern)
{
    const QStringList windows = server.waitForWindows(titlePattern);
    EXPECT_EQ(windows.size(), 1) << titlePattern.toStdString() << ": " << server.describe().toStdString();
    return windows.value(0);
}
