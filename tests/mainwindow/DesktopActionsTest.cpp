/*
 * Checks the desktop launcher entry that the main window writes, and what its actions do when they
 * start the program. The entry is read back from the test's own folder and compared with the
 * category tree: which nodes become actions, how names and command lines are written, and when the
 * file is left alone, removed or not written. For the actions, LauncherActionAtStart prepares a
 * stored list with a running download and a server, then builds the window with the action as
 * argument, and the tests wait in the event loop for the effect.
 */
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "DesktopEntryReading.h"
#include "EventLoop.h"
#include "ModalScript.h"
#include "ScriptedServer.h"
#include "SecondStartProcess.h"
#include "downloads/MyNodes.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "mainwindow/DesktopActions.h"
#include "mainwindow/TemporaryStop.h"
#include "platform/gui/DesktopEntry.h"

namespace {

// Children of parentID, in order, in place of those the tree had.
void replaceChildren(TMyNodeList &nodes, qint32 parentID, const QList<std::pair<qint32, QString>> &children)
{
    // The ids are collected first because NextChild goes on from the child last returned; deleting
    // inside the loop would take that child away from under it.
    QList<qint32> old;
    for (TMyNode *child = nodes.NextChild(parentID, -1); child;
         child = nodes.NextChild(parentID, child->ID)) {
        // The tree text leaves the default category out anyway.
        if (child->ID != TReservedNodeID::DefaultCategory)
            old.append(child->ID);
    }
    for (const qint32 id : old)
        ASSERT_TRUE(nodes.DeleteNode(id));
    for (const auto &[id, name] : children)
        ASSERT_TRUE(nodes.AddNode(id, parentID, 2, name, {}, {}, 3, 0));
}

QString actionIds(const DesktopEntryGroups &entry)
{
    return entry.at(QStringLiteral("Desktop Entry")).at(QStringLiteral("Actions"));
}

// The line break is followed by text that reads as an Exec key. If the entry held it unescaped,
// the action would get a second command line.
const QString evilName = QStringLiteral("x\nExec=rm -rf ~");

// The program started by a launcher action while none ran, over a list whose one download still ran at the
// last exit. Its server sends a little and then holds the connection, so the download runs until stopped;
// the start's question whether to resume is answered yes.
class LauncherActionAtStart
{
public:
    // CreatedForm runs the last lambda once the data folder and the settings exist and before it
    // builds the window, so the window finds the list already on disk.
    LauncherActionAtStart(const QString &action, Settings stored)
        : created(storedAfterFirstRun(std::move(stored)), {action}, false, {}, [this](TMainFormParts &parts) {
              useRealDownloadList(parts);
              writeListWithRunningDownload();
          })
    {
    }

    TMainForm &form() const { return created.form(); }
    const TDownloadFileData &download() const { return *form().DownloadList->Items.at(0); }

    // server and script must be declared before created: building created uses the server's port
    // and asks the question the script answers. Of the 1048576 bytes, 65536 go out before the
    // server holds.
    ScriptedServer server{ServerScript().expectRequest().serve(QByteArray(1 << 20, 'x'), true, 64 * 1024)};
    ModalScript script;
    CreatedForm created;

private:
    static Settings storedAfterFirstRun(Settings stored)
    {
        stored.emplace("MaxNumberSections", "5");
        stored.emplace("ai", "1");
        stored.emplace("Version", ProductVersion);
        return stored;
    }
    // The record points at the test server's port. An assertion that fails here leaves this
    // function but doesn't stop the construction around it.
    void writeListWithRunningDownload() const
    {
        const QString dataDir = AppContext().DataDir;
        QDir().mkpath(dataDir + QStringLiteral("lists"));
        QFile list(dataDir + QStringLiteral("lists/default.xml"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DownloadList Version=\"6\" "
                                  "NextID=\"2\">\r\n <DownloadFile>\r\n<ID>1</ID>\r\n"
                                  "<URL>http://127.0.0.1:%1/film.bin</URL>\r\n<FileName></FileName>\r\n"
                                  "<State>3</State>\r\n<Size>0</Size>\r\n<escnames>1</escnames>\r\n"
                                  "<SaveDir>%2</SaveDir>\r\n </DownloadFile>\r\n</DownloadList>\r\n")
                       .arg(server.port())
                       .arg(dataDir)
                       .toUtf8());
    }
};

} // namespace

TEST(DesktopActions, TheLauncherEntryOffersTheFirstCategoriesAndWebPagesAndTheTwoTasks)
{
    CreatedForm created;
    TMainForm &form = created.form();
    const QString path = created.folders.root() + QStringLiteral("share/applications/tarvelo.desktop");
    ASSERT_EQ(LauncherEntryPath(), path);
    const QString program = AppContext().ProgramFile;
    TMyNodeList &nodes = *form.Categories();
    // Eight categories, 12 to 19, are offered and the entry takes the first five. With the four
    // fixed tasks that is nine actions, and ten groups once the main one is counted.
    QList<std::pair<qint32, QString>> categories{{12, evilName}};
    for (qint32 id = 13; id < 20; ++id)
        categories.append({id, QStringLiteral("Category %1").arg(id)});
    replaceChildren(nodes, TReservedNodeID::CategoriesRoot, categories);
    replaceChildren(nodes, TReservedNodeID::PortalRoot, {});

    form.DesktopActions->BuildJumpList();
    DesktopEntryGroups entry = readDesktopEntryFile(path);
    const auto &main = entry.at(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(main.at(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(main.at(QStringLiteral("Name")), QStringLiteral("Tarvelo"));
    EXPECT_EQ(desktopExecArguments(main.at(QStringLiteral("Exec"))), QStringList{program});
    EXPECT_EQ(actionIds(entry), QStringLiteral("node-12;node-13;node-14;node-15;node-16;add-url;add-group;"
                                               "temporary-stop;next-speed-mode;"));
    EXPECT_EQ(entry.size(), 10u) << "no group beyond the entry and its actions";
    const auto &evil = entry.at(QStringLiteral("Desktop Action node-12"));
    EXPECT_EQ(evil.size(), 2u) << "the name adds no key";
    // The name comes back whole, line break included, so it was escaped on writing; the leading
    // space is put there by the build.
    EXPECT_EQ(evil.at(QStringLiteral("Name")), u' ' + evilName);
    EXPECT_EQ(desktopExecArguments(evil.at(QStringLiteral("Exec"))),
              (QStringList{program, QStringLiteral("-showcat"), QStringLiteral("12")}));
    const auto &addUrl = entry.at(QStringLiteral("Desktop Action add-url"));
    EXPECT_EQ(addUrl.at(QStringLiteral("Name")), WithoutMnemonic(form.MainText(11011)));
    EXPECT_EQ(desktopExecArguments(addUrl.at(QStringLiteral("Exec"))),
              (QStringList{program, QStringLiteral("-addurl")}));
    const auto &addGroup = entry.at(QStringLiteral("Desktop Action add-group"));
    EXPECT_EQ(addGroup.at(QStringLiteral("Name")), WithoutMnemonic(form.MainText(11019)));
    EXPECT_EQ(desktopExecArguments(addGroup.at(QStringLiteral("Exec"))),
              (QStringList{program, QStringLiteral("-addgurls")}));

    replaceChildren(nodes, TReservedNodeID::CategoriesRoot, {{13, QStringLiteral("Only")}});
    // Four web pages follow a single category and 70104 is left out: the pages stop at three even
    // though fewer categories are listed than before.
    replaceChildren(nodes, TReservedNodeID::PortalRoot,
                    {{70101, QStringLiteral("A")},
                     {70102, QStringLiteral("B")},
                     {70103, QStringLiteral("C")},
                     {70104, QStringLiteral("D")}});
    form.DesktopActions->BuildJumpList();
    entry = readDesktopEntryFile(path);
    EXPECT_EQ(actionIds(entry),
              QStringLiteral("node-13;node-70101;node-70102;node-70103;add-url;add-group;temporary-stop;"
                             "next-speed-mode;"));
    EXPECT_EQ(desktopExecArguments(
                  entry.at(QStringLiteral("Desktop Action node-70102")).at(QStringLiteral("Exec"))),
              (QStringList{program, QStringLiteral("-showcat"), QStringLiteral("70102")}));
}

TEST(DesktopActions, ABuildWithTheSameCategoriesLeavesTheEntryUntouchedAndUninstallRemovesIt)
{
    CreatedForm created;
    TMainForm &form = created.form();
    // The main timer is stopped so that its duties can't touch the file between the two looks at
    // its time.
    form.Timer->stop();
    const QString path = LauncherEntryPath();
    ASSERT_TRUE(QFile::exists(path)) << "written at construction";
    // A rewrite would give the file the present time, so a date three days back shows whether the
    // build wrote.
    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    form.DesktopActions->BuildJumpList();
    EXPECT_EQ(QFileInfo(path).lastModified(), past);

    SecondStart uninstall({QStringLiteral("-uninstall")});
    ASSERT_TRUE(uninstall.endsWith(0));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(DesktopActions, APortableCopyWritesNoLauncherEntry)
{
    CreatedForm created({}, {}, true);
    // The window has been built by now, so neither its construction nor this explicit build wrote
    // the file.
    created.form().DesktopActions->BuildJumpList();
    EXPECT_FALSE(QFile::exists(LauncherEntryPath()));
}

// The launcher's "stop all for a while" starts the program, which resumes the unfinished download once the
// user says yes; the action then stops it for a while, with the notice, as it would in a running program.
TEST(DesktopActions, TheLaunchersTemporaryStopAtAStartStopsTheResumedDownloads)
{
    LauncherActionAtStart start(QStringLiteral("-temporarystop"), {});
    TMainForm &form = start.form();
    ASSERT_EQ(start.script.Boxes, QStringList{form.LanguageText(TLanguageSection::DownloadMessages, 20113)});
    ASSERT_EQ(start.download().State, StateDownloading);

    // The download is still running right after the start; the stop comes later from the event
    // loop, so the test waits for it. The ids are kept as text with a space after each, here "1 ".
    ASSERT_TRUE(waitUntil([&] { return !form.TemporaryStop->TemporaryStoppedIDs.isEmpty(); }));
    EXPECT_EQ(form.TemporaryStop->TemporaryStoppedIDs, QStringLiteral("%1 ").arg(start.download().ID));
    const TMessageForm *notice = visibleWindow<TMessageForm>();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->InfoLabel->text().startsWith(u"All downloads are stopped for a while."));
    // The id is noted before the download has to have stopped, so the state and the caption's
    // count are waited for separately.
    EXPECT_TRUE(waitUntil([&] { return start.download().State == StatePaused; }));
    EXPECT_TRUE(waitUntil([&] {
        return WithoutMnemonic(TMainForm::ActionCaption(form.TemporaryStop->TemporaryStartStopAction)) ==
               u"Start the stopped downloads again (1)";
    }));
}

TEST(DesktopActions, TheLaunchersNextSpeedModeAtAStartStepsTheModeOfTheResumedDownloads)
{
    LauncherActionAtStart start(QStringLiteral("-nextspeedmode"), {{"SpeedMode", "0"}});
    TMainForm &form = start.form();
    ASSERT_EQ(start.script.Boxes.size(), 1);
    ASSERT_EQ(start.download().State, StateDownloading);

    // The mode steps from the stored 0 to 1 and is saved, while the resumed download keeps
    // running.
    EXPECT_TRUE(waitUntil([&] { return form.ProgrammOptions->SpeedMode == 1; }));
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("SpeedMode")), QStringLiteral("1"));
    EXPECT_EQ(start.download().State, StateDownloading);
}
