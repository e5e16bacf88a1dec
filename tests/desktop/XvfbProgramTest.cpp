// The harness that starts the real program for the desktop tests.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <algorithm>
#include <gtest/gtest.h>

#include "DesktopTools.h"
#include "TestFolders.h"
#include "XvfbProgram.h"

namespace {

constexpr int harnessBoundMs = 60000;

} // namespace

// A server that started afresh whenever its last client left would forget what that client left on it,
// and close a connection arriving at that moment: a program starting just as a tool that looked for its
// windows ended would find no display.
TEST(XvfbProgramDisplay, KeepsWhatItsLastClientLeftOnIt)
{
    TestFolders folders;
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    ASSERT_EQ(runOn(program, programPath(), {QStringLiteral("-exit")}).ExitCode, 0);
    ASSERT_TRUE(program.program().waitForFinished(harnessBoundMs));

    ASSERT_EQ(runOn(program, QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("TARVELO_LEFT"), QStringLiteral("8s"),
                     QStringLiteral("-set"), QStringLiteral("TARVELO_LEFT"), QStringLiteral("kept")})
                  .ExitCode,
              0);
    EXPECT_EQ(runOn(program, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("TARVELO_LEFT")}).Output,
              QStringLiteral("TARVELO_LEFT(STRING) = \"kept\""));
}

// Without a bus of its own the program starts one through its display, whose processes outlive the test.
TEST(XvfbProgramSessionBus, TheProgramTalksOnTheTestsOwnBus)
{
    TestFolders folders;
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    const QString watcherName = QStringLiteral("watcher");
    QDBusConnection bus = QDBusConnection::connectToBus(
        program.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), watcherName);
    ASSERT_TRUE(bus.isConnected());
    const auto programOnTheBus = [&] {
        const QStringList names = bus.interface()->registeredServiceNames().value();
        return std::any_of(names.begin(), names.end(), [&](const QString &name) {
            return bus.interface()->servicePid(name).value() == uint(program.program().processId());
        });
    };
    EXPECT_TRUE(pollUntil(programOnTheBus, harnessBoundMs));
    QDBusConnection::disconnectFromBus(watcherName);
}
