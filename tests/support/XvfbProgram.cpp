/*
 * Starts the real program on an X server and a session bus of its own, finds its windows by title
 * and ends it all again. The constructor does the work in a fixed order: bus, X server, program,
 * then the Enter key for the first start's question. A failed step is remembered rather than
 * thrown: an empty displayName or firstStartUnanswered makes started() fail, with describe()
 * giving the details. The window search and outside tools join the same display through
 * environment(), which is useful only once startServer() has set displayName.
 */
#include "XvfbProgram.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

#include "DesktopTools.h"
#include "EndsWithTheTest.h"
#include "foundation/ConnectionTypes.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Regk4z.h"

namespace {

constexpr int serverStartBoundMs = 30000;
// Used twice: as the longest wait for output between two looks at the X server, and as the pause
// between two window searches.
constexpr int xvfbProgramPollIntervalMs = 100;

} // namespace

QString programPath()
{
    return QStringLiteral(TARVELO_TEST_TOOLS_DIR "/tarvelo");
}

XvfbProgram::XvfbProgram(const QStringList &arguments, FirstStart firstStart)
{
    // environment() reads displayName, so the server has to be up before the program's environment
    // is built. Returning here leaves displayName empty, which started() reports as a failure.
    if (sessionBus.Address.isEmpty() || !startServer())
        return;
    programProcess.setProcessEnvironment(environment());
    endWithTheTest(programProcess);
    programProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    // Read before the program starts, since the program may store the setting itself. An empty
    // value is what counts as a fresh settings store.
    const bool asked = AppSettingsStore().ReadSetting(QStringLiteral("MaxNumberSections")).isEmpty();
    programProcess.start(programPath(), arguments);
    // Clearing the name of a display that did come up is how a program that could not be started
    // is told to started().
    if (!programProcess.waitForStarted())
        displayName.clear();
    else if (asked && firstStart == AnswerFirstStart)
        firstStartUnanswered = !answerFirstStart();
}

bool XvfbProgram::answerFirstStart()
{
    const QString title = ConnectionTypeWindowTexts(QStringLiteral("English")).Caption;
    // The title is escaped and anchored at both ends, so characters such as brackets count
    // literally and a longer title that merely contains it does not match.
    const QStringList windows = waitForWindows(u'^' + QRegularExpression::escape(title) + u'$');
    // The key goes out only when the window is beyond doubt: none within the bound, or two of the
    // same title, leaves the question unanswered.
    if (windows.size() != 1)
        return false;
    pressKeys(*this, windows[0], QStringLiteral("Return"));
    return true;
}

XvfbProgram::~XvfbProgram()
{
    // The program ends before its X server, so it does not lose its display while still running.
    if (programProcess.state() != QProcess::NotRunning) {
        programProcess.kill();
        programProcess.waitForFinished();
    }
    server.terminate();
    if (!server.waitForFinished(10000)) {
        server.kill();
        server.waitForFinished();
    }
}

::testing::AssertionResult XvfbProgram::started() const
{
    if (!displayName.isEmpty() && !firstStartUnanswered)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe().toStdString();
}

QString XvfbProgram::describe() const
{
    const QString programState =
        programProcess.state() == QProcess::NotRunning
            ? QStringLiteral("the program is not running (exit code %1, %2)")
                  .arg(programProcess.exitCode())
                  .arg(programProcess.errorString())
            : QStringLiteral("the program runs");
    const QString firstStart =
        firstStartUnanswered ? QStringLiteral("; the first start's connection-type window never showed") : QString();
    const QString sessionBusState =
        sessionBus.Address.isEmpty() ? QStringLiteral("; the session bus did not start") : QString();
    // The texts go into one arg() call, which fills all places in a single pass: a "%1" inside
    // Xvfb's messages or an error text is not taken for a place to fill.
    return QStringLiteral("display \"%1\"; %2%3%4; Xvfb said: %5")
        .arg(displayName, programState, firstStart, sessionBusState, QString::fromLocal8Bit(serverMessages));
}

bool XvfbProgram::startServer()
{
    // The server picks a free display itself and names it once it listens: parallel test runs never
    // race for one number, as they do with xvfb-run -a. By default it would start afresh whenever its last
    // client leaves and close a connection that came in at that moment: the program, starting while a
    // tool that looks for its windows ends, would find no display.
    endWithTheTest(server);
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                                          QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    if (!server.waitForStarted())
        return false;
    QDeadlineTimer deadline(serverStartBoundMs);
    // Xvfb writes the display number as a line to descriptor 1, its standard output. Each turn
    // also collects standard error, so that describe() can tell why a start failed, and gives up
    // when the bound has passed or the process has ended.
    while (!server.canReadLine()) {
        serverMessages += server.readAllStandardError();
        if (deadline.hasExpired() || server.state() == QProcess::NotRunning)
            return false;
        server.waitForReadyRead(xvfbProgramPollIntervalMs);
    }
    const QString number = QString::fromUtf8(server.readLine()).trimmed();
    if (number.isEmpty())
        return false;
    // Xvfb's line "99" becomes the display name ":99".
    displayName = u':' + number;
    return true;
}

QProcessEnvironment XvfbProgram::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    // Without a bus of its own the program would start one through the display (dbus-launch), and that
    // bus's processes would outlive the test.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.Address);
    // An authority file or a Wayland display inherited from the developer's session belongs to
    // another display, so neither is passed on.
    environment.remove(QStringLiteral("XAUTHORITY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

QString XvfbProgram::MainWindowTitlePattern()
{
    return u'^' + QRegularExpression::escape(QStringLiteral("Tarvelo ") + ProductVersion) + u'$';
}

QStringList XvfbProgram::waitForWindows(const QString &titlePattern, int boundMs) const
{
    QDeadlineTimer deadline(boundMs);
    // The search runs at least once, even with a bound of 0. The bound is looked at only between
    // searches, so one slow xdotool may overrun it by up to its own 10 seconds.
    do {
        QProcess search;
        search.setProcessEnvironment(environment());
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      titlePattern});
        if (search.waitForFinished(10000) && search.exitCode() == 0) {
            // xdotool prints one id to a line. Without trimming, the last line break would add an
            // empty id to the list: "41\n42\n" has to give two entries, not three.
            const QString ids = QString::fromUtf8(search.readAllStandardOutput()).trimmed();
            if (!ids.isEmpty())
                return ids.split(u'\n');
        }
        QThread::msleep(xvfbProgramPollIntervalMs);
    } while (!deadline.hasExpired());
    return {};
}
