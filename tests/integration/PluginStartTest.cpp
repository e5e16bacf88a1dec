/*
 * Follows one plug-in through the whole life of the program: attached and started with the window,
 * driven through three ticks, asked a question through the integration layer, and released when
 * the window is destroyed. The journal is taken once after the start and once after the exit, so
 * the second list covers everything between in order.
 */
#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "PluginFolders.h"
#include "foundation/CoreState.h"
#include "mainwindow/CreatedForm.h"

namespace {

// The program's own start and exit, with a plug-in installed beside it.
TEST(PluginStartTest, APlugInSeesTheProgramsStartTicksAndExit)
{
    // A fixed time set before the window exists keeps the ticks independent of the real time of
    // day.
    FakeClock clock{toDateTimeValue(QDateTime(QDate(2026, 3, 2), QTime(12, 0, 30)))};
    // Outside the program's folders, which go with the window.
    const QTemporaryDir journalDir;
    PluginJournal journal(journalDir.filePath(QStringLiteral("journal.txt")));
    auto created = std::make_unique<CreatedForm>(Settings{}, QStringList{}, false, nullptr,
                                                 [&](TMainFormParts &) {
        const QString pluginDir = AppContext().ProgramDir + QStringLiteral("Plugins/");
        makePluginFolder(pluginDir);
        installTestPlugin(QStringLiteral("sound"), pluginDir + QStringLiteral("zintrop.so"));
    });
    // The host has to be attached before plugin_start, so that a plug-in can already call it while
    // starting.
    EXPECT_EQ(journal.take(), QStringList({"zintrop AttachHost", "zintrop plugin_start "}));

    CoreState().TickCount = 0;
    for (int tick = 1; tick <= 3; ++tick) {
        // The clock moves before the tick is run by hand, so TimerTimer sees a new second on each
        // pass. The three passes together must yield qk_start, qk_timer_5 and qk_timer_10, once
        // each.
        clock.advanceMs(1000);
        created->form().TimerTimer();
    }
    // The core's events reach the plug-in through the program's integration layer.
    EXPECT_EQ(AppContext().Integration->SendEventTo(QStringLiteral("zintrop.so"), QStringLiteral("ask_host"),
                                                    QStringLiteral("7")),
              "host:[]");
    EXPECT_TRUE(AppContext().Integration->IsPluginEnabled(QStringLiteral("zintrop.so")));
    // Destroying the window is the exit under test: qk_exit must arrive while the library is still
    // loaded, followed by the release and the unloading.
    created.reset();

    EXPECT_EQ(journal.take(),
              QStringList({"zintrop qk_start ", "zintrop qk_timer_5 ", "zintrop qk_timer_10 ", "zintrop ask_host 7",
                           "zintrop qk_exit ", "zintrop release", "zintrop unloaded"}));
}

} // namespace
