/*
 * Checks how the program's folders are set up: whether portable mode follows portable.txt, and
 * when a private folder is accepted, narrowed or refused. The tests work on real files and
 * permissions below a TestFolders root. InitAppContext refreshes the shared AppContext, so each
 * test calls it after preparing the files whose effect it reads.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestFolders.h"
#include "foundation/AppContext.h"
#include "platform/PrivateFolder.h"

TEST(PortableDetection, FollowsPortableTxtBesideTheProgram)
{
    TestFolders folders;
    struct Case
    {
        QString programFolder;
        bool portableTxt;
        bool portable;
        QString iniPath;
        QString exeDir;
    };
    const QString apps = folders.root() + "apps/tarvelo/bin/";
    // The order matters: the first two rows share a folder, so the second one has to remove the
    // portable.txt that the first one wrote. The last field is the parent of the program folder,
    // without a trailing slash.
    const Case cases[] = {
        {apps, true, true, apps + "tarvelo.ini", folders.root() + "apps/tarvelo"},
        {apps, false, false, "", folders.root() + "apps/tarvelo"},
        // A program folder directly under the root keeps the root as its parent.
        {"/", false, false, "", "/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.programFolder.toStdString());
        QDir().mkpath(c.programFolder);
        if (c.portableTxt)
            folders.writeFile("apps/tarvelo/bin/portable.txt", "");
        else if (c.programFolder != "/")
            QFile::remove(c.programFolder + "portable.txt");
        InitAppContext(c.programFolder + "tarvelo");
        EXPECT_EQ(AppContext().PortableMode, c.portable);
        EXPECT_EQ(AppContext().PortableIniPath, c.iniPath);
        EXPECT_EQ(AppContext().PortableExeDir, c.exeDir);
        EXPECT_EQ(AppContext().ProgramDir, c.programFolder);
    }
}

TEST(PrivateFolder, CreatesNarrowsOrRefuses)
{
    TestFolders folders;
    const QString fresh = folders.root() + "a/b/private";
    EXPECT_EQ(PreparePrivateFolder(fresh), TPrivateFolderState::Ready);
    EXPECT_EQ(fileModeOf(fresh), 0700u);

    const QString wide = folders.root() + "wide";
    QDir().mkpath(wide);
    ::chmod(QFile::encodeName(wide).constData(), 0755);
    // The trailing slash checks that this spelling of the path is accepted too, and 0755 must come
    // out as 0700.
    EXPECT_EQ(PreparePrivateFolder(wide + "/"), TPrivateFolderState::Ready);
    EXPECT_EQ(fileModeOf(wide), 0700u);

    // Owned by "another user": the folder is refused and left as it is.
    const QString foreign = folders.root() + "foreign";
    QDir().mkpath(foreign);
    ::chmod(QFile::encodeName(foreign).constData(), 0755);
    // Changing a folder's owner needs special rights, so the test passes a different expected
    // owner instead.
    EXPECT_EQ(PreparePrivateFolder(foreign, ::getuid() + 1), TPrivateFolderState::ForeignOwner);
    EXPECT_EQ(fileModeOf(foreign), 0755u);

    const QString link = folders.root() + "link";
    ASSERT_TRUE(QFile::link(foreign, link));
    EXPECT_EQ(PreparePrivateFolder(link), TPrivateFolderState::SymbolicLink);
    // A chmod follows links, so the target's mode shows whether the link was refused before
    // anything was changed.
    EXPECT_EQ(fileModeOf(foreign), 0755u);

    const QString file = folders.writeFile("plain", "x");
    EXPECT_EQ(PreparePrivateFolder(file), TPrivateFolderState::NotAFolder);
}

TEST(PrivateFolder, ALinkedRuntimeFolderIsNotUsedForHandOffFiles)
{
    TestFolders folders;
    const QString target = folders.root() + "elsewhere";
    QDir().mkpath(target);
    ::chmod(QFile::encodeName(target).constData(), 0755);
    const QString runtimeFolder = folders.runtimeDir() + AppContext().ApplicationTitle;
    // The folder has to go first, since QFile::link fails when something already has the link's
    // name.
    QDir(runtimeFolder).removeRecursively();
    ASSERT_TRUE(QFile::link(target, runtimeFolder));

    // Run again with the same program folder so that the context meets the link. It must fall back
    // to the ordinary temporary folder and leave the link's target at 0755.
    InitAppContext(AppContext().ProgramDir + "tarvelo");
    EXPECT_EQ(AppContext().ProtectedTempDir, AppContext().TempDir);
    EXPECT_EQ(fileModeOf(target), 0755u);
}
