/*
 * Checks that p= and v= arguments standing side by side are written as one setting, and that the
 * result tells whether a pair was written.
 */
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "foundation/Regk4z.h"
#include "mainwindow/CommandLineOptions.h"

TEST(CommandLineOptions, ApplyOptionSwitchesWritesTheMatchingPairsOnly)
{
    TestFolders folders;
    // autoshutdown comes last with no value after it, and x=1 is no value for ieint, so both
    // settings stay empty.
    const QStringList arguments = {"p=speedmode", "v=2",    "P=AutoQuit", "V=Yes", "p=unknown",
                                   "v=1",         "p=ieint", "x=1",       "p=autoshutdown"};
    EXPECT_TRUE(ApplyOptionSwitches(arguments));
    TK4ZRegistry settings = AppSettingsStore();
    EXPECT_EQ(settings.ReadSetting("SpeedMode"), "2");
    EXPECT_EQ(settings.ReadSetting("AutoQuit"), "yes"); // the value is taken lower-cased
    EXPECT_TRUE(settings.ReadSetting("IEInt").isEmpty());
    EXPECT_TRUE(settings.ReadSetting("AutoShutDown").isEmpty());

    EXPECT_FALSE(ApplyOptionSwitches({"p=unknown", "v=1"}));
    EXPECT_FALSE(ApplyOptionSwitches({"p=speedmode"}));
}
