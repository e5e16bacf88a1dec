#include <QFileDialog>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "support/TestFolders.h"

// Qt keeps its own settings (a file dialog's folders and view) where the running test's folders are, so no
// test writes them into an earlier test's folder, which that test removed.
TEST(QtOwnSettings, StayInTheFoldersOfTheTestThatWritesThem)
{
    QString firstRoot;
    {
        const TestFolders first;
        firstRoot = first.root();
        const QFileDialog dialog;
    }
    const TestFolders second;
    {
        const QFileDialog dialog;
    }
    EXPECT_TRUE(QFileInfo::exists(second.configDir() + QStringLiteral("QtProject.conf")));
    EXPECT_FALSE(QFileInfo::exists(firstRoot));
}
