#include <QObject>
#include <gtest/gtest.h>
#include <optional>

#include "platform/ProcessEndWatch.h"
#include "support/EventLoop.h"

// A program started watched leads a session of its own, as a detached one does, and its end comes with its
// exit code; an end by a signal comes without one, and a program that is not there does not start.
TEST(WatchedProgram, ItsEndComesWithItsExitCode)
{
    const struct
    {
        const char *what;
        QString script;
        std::optional<int> exitCode;
    } cases[] = {
        {"ends well", QStringLiteral("exit 0"), 0},
        {"fails", QStringLiteral("exit 3"), 3},
        {"is killed", QStringLiteral("kill -9 $$"), std::nullopt},
        {"leads its own session",
         QStringLiteral("read -r _ _ _ _ _ sid _ < /proc/$$/stat; test \"$sid\" = $$"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QObject context;
        std::optional<std::optional<int>> end;
        ASSERT_TRUE(StartWatchedProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), c.script}, &context,
                                        [&end](std::optional<int> exitCode) { end = exitCode; }));
        ASSERT_TRUE(waitUntil([&] { return end.has_value(); }, 30000));
        EXPECT_EQ(*end, c.exitCode);
    }
    QObject context;
    EXPECT_FALSE(
        StartWatchedProgram(QStringLiteral("/nonexistent/program"), {}, &context, [](std::optional<int>) {
            ADD_FAILURE() << "a program that did not start ended";
        }));
}
