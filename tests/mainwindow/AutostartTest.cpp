/*
 * Checks the desktop entry files that start the program at login: first the text and the writing
 * of an entry by themselves, then the main window's SetAutorun, which creates and removes one.
 * Entries are read back through a separate reader and compared with the values given, so escaping
 * is tested by its effect and not by its spelling. The window tests work in the configuration
 * folder of their own CreatedForm.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "DesktopEntryReading.h"
#include "LogCapture.h"
#include "SecondStartProcess.h"
#include "platform/gui/DesktopEntry.h"

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A blank ends an argument in an Exec line unless it is quoted, and a percent sign starts a field
// code unless it is doubled, so this path comes back whole only if both are handled.
const QString programWithBlankAndPercent = QStringLiteral("/opt/my apps/tar%velo");

} // namespace

TEST(DesktopEntry, EveryValueReadsBackAsItWasGiven)
{
    // A leading blank, real line breaks and a line that looks like a group header, then a
    // backslash followed by the letter n, which must not come back as a line break.
    const QString name = QStringLiteral(" Two\nlines\n[Desktop Action evil]\nExec=rm -rf ~\\n");
    // The third argument holds characters that are special inside quotes, and the last is empty,
    // so it would vanish if it were not written as a quoted blank argument.
    const QStringList exec = {programWithBlankAndPercent, QStringLiteral("-autorun"),
                              QStringLiteral("a\"b$c`d\\e'f"), QStringLiteral("plain"), QString()};
    const TDesktopEntry entry{{{QStringLiteral("Type"), QStringLiteral("Application")}, {QStringLiteral("Name"), name}},
                              exec,
                              {{QStringLiteral("add"), QStringLiteral("Add\nURL"), {QStringLiteral("/usr/bin/tarvelo"),
                                                                                     QStringLiteral("-addurl")}}}};
    const DesktopEntryGroups groups = readDesktopEntry(DesktopEntryText(entry));
    // The main group and the one action; a third would mean that a line of the name had become a
    // group of its own.
    ASSERT_EQ(groups.size(), 2u);
    const auto &main = groups.at(QStringLiteral("Desktop Entry"));
    // Type and Name as given, plus Exec and Actions, which are made from the other two parts of
    // the entry.
    EXPECT_EQ(main.size(), 4u);
    EXPECT_EQ(main.at(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(main.at(QStringLiteral("Name")), name);
    EXPECT_EQ(desktopExecArguments(main.at(QStringLiteral("Exec"))), exec);
    EXPECT_EQ(main.at(QStringLiteral("Actions")), QStringLiteral("add;"));
    const auto &action = groups.at(QStringLiteral("Desktop Action add"));
    EXPECT_EQ(action.at(QStringLiteral("Name")), QStringLiteral("Add\nURL"));
    EXPECT_EQ(desktopExecArguments(action.at(QStringLiteral("Exec"))),
              (QStringList{QStringLiteral("/usr/bin/tarvelo"), QStringLiteral("-addurl")}));
}

TEST(DesktopEntry, WritingTheSameEntryAgainLeavesTheFileUntouched)
{
    TestFolders folders;
    const QString path = folders.root() + QStringLiteral("entry.desktop");
    TDesktopEntry entry{{{QStringLiteral("Name"), QStringLiteral("One")}}, {QStringLiteral("/bin/true")}, {}};
    ASSERT_TRUE(WriteDesktopEntry(path, entry));
    // The file is dated three days back, so a rewrite would show as a new modification time
    // without the test having to wait.
    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(WriteDesktopEntry(path, entry));
    EXPECT_EQ(QFileInfo(path).lastModified(), past);

    // The counterpart: a changed value must be written, or the check above would also pass for a
    // function that never writes twice.
    entry.Keys[0].second = QStringLiteral("Two");
    ASSERT_TRUE(WriteDesktopEntry(path, entry));
    EXPECT_NE(QFileInfo(path).lastModified(), past);
    EXPECT_EQ(fileText(path), DesktopEntryText(entry));
}

TEST(Autostart, TheOptionWritesAndRemovesTheEntryAndUninstallRemovesIt)
{
    CreatedForm created;
    TMainForm &form = created.form();
    // The first tick's first-run set-up writes the entry too; it must not run while the second start is
    // awaited.
    form.Timer->stop();
    const QString path = created.folders.configDir() + QStringLiteral("autostart/Tarvelo.desktop");
    // Ends the test unless the program uses the test's own folder, before anything is written or
    // removed.
    ASSERT_EQ(AutostartEntryPath(), path);
    AppContext().ProgramFile = programWithBlankAndPercent;

    form.SetAutorun(true);
    const DesktopEntryGroups groups = readDesktopEntry(fileText(path));
    ASSERT_EQ(groups.size(), 1u);
    const auto &main = groups.at(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(main.at(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(main.at(QStringLiteral("Name")), QStringLiteral("Tarvelo"));
    EXPECT_EQ(desktopExecArguments(main.at(QStringLiteral("Exec"))),
              (QStringList{programWithBlankAndPercent, QStringLiteral("-autorun")}));

    form.SetAutorun(false);
    EXPECT_FALSE(QFile::exists(path));
    form.SetAutorun(false); // nothing to remove is no failure

    // Written again so that the uninstalling process has an entry to remove.
    form.SetAutorun(true);
    ASSERT_TRUE(QFile::exists(path));
    SecondStart uninstall({QStringLiteral("-uninstall")});
    ASSERT_TRUE(uninstall.endsWith(0));
    EXPECT_FALSE(QFile::exists(path));
}

// A plain file takes the place of the autostart folder, so the folder cannot be created and the
// entry cannot be written.
TEST(Autostart, AFolderThatCannotBeWrittenIsLoggedAndChangesNothingElse)
{
    CreatedForm created;
    TMainForm &form = created.form();
    // The first start wrote the entry of the factory setting.
    QDir(created.folders.configDir() + QStringLiteral("autostart")).removeRecursively();
    created.folders.writeFile(QStringLiteral("config/autostart"), "a file in the folder's place");
    // Taken before the call, so the test holds whichever value the option starts with.
    const bool launch = form.ProgrammOptions->LaunchOnStartup;
    const QString stored = created.setting(QStringLiteral("LaunchOnStartup"));

    LogCapture log;
    form.SetAutorun(true);
    EXPECT_TRUE(log.contains(QStringLiteral("autostart entry")));
    // The file in the way must not be replaced or removed to make room for the folder.
    EXPECT_EQ(fileText(created.folders.configDir() + QStringLiteral("autostart")),
              QStringLiteral("a file in the folder's place"));
    EXPECT_EQ(form.ProgrammOptions->LaunchOnStartup, launch);
    EXPECT_EQ(created.setting(QStringLiteral("LaunchOnStartup")), stored);
}
