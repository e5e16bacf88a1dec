#include <gtest/gtest.h>

#include "TestFolders.h"
#include "XvfbProgram.h"

TEST(ProgramUnderXvfb, FirstStartMapsTheMainWindowTitledTarvelo)
{
    TestFolders folders;
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.waitForWindows("^Tarvelo$").size(), 1);
}
