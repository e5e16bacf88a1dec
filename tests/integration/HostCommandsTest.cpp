/*
 * Sends named host commands through a test plug-in and checks both the text that comes back and
 * what changed in a main form built for the test. A command travels from the fixture's run() to
 * runHostCommand(), into the plug-in as an event, and back into the program through the interface
 * the plug-in was attached to. The fixtures install the plug-in while the form is being created,
 * so a form has to exist before a command is sent. Tests that touch power actions, dial-up or the
 * desktop put a fake or recording object in place first and then read what it collected.
 */
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "mainwindow/ModalScript.h"
#include "EventLoop.h"
#include "PluginFolders.h"
#include "TestBytes.h"
#include "fakes/FakeSystemFacilities.h"
#include "fakes/RecordingLauncher.h"
#include "downloads/DownloadTypes.h"
#include "downloads/Mirrors.h"
#include "downloads/MyNodes.h"
#include "foundation/TagStrings.h"
#include "integration/DialUpF.h"
#include "mainwindow/DialUp.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/MainToolBar.h"
#include "services/IntegrationServices.h"
#include "transfer/DownloadFilesLock.h"

namespace {

// A variant of the test plug-in beside the program, as "host.so".
void installHostPlugin(TMainFormParts &, const QString &variant = QStringLiteral("sound"))
{
    // The program folder is joined without a separator, so ProgramDir has to end with a slash.
    // Whatever the variant, the library is installed under the name host.so, because
    // runHostCommand() addresses the plug-in by that name.
    const QString pluginDir = AppContext().ProgramDir + QStringLiteral("Plugins/");
    makePluginFolder(pluginDir);
    installTestPlugin(variant, pluginDir + QStringLiteral("host.so"));
}

// Runs a host command through the plug-in, which runs it through the interface it was attached to.
QString runHostCommand(const QString &action, const QString &parameters)
{
    // The action is the first line of the message and the parameters follow the line break, so an
    // action must not contain a line break itself.
    return AppContext().Integration->SendEventTo(QStringLiteral("host.so"), QStringLiteral("host_command"),
                                                 action + u'\n' + parameters);
}

// The program's window over the program's own list, with a plug-in that runs the host commands it is
// asked for through the interface it was attached to.
class HostCommands : public ::testing::Test
{
protected:
    explicit HostCommands(const QString &pluginVariant = QStringLiteral("sound"))
        : created(Settings{}, QStringList{}, false, nullptr,
                  [this, pluginVariant](TMainFormParts &parts) {
                      useRealDownloadList(parts);
                      installHostPlugin(parts, pluginVariant);
                      // Commands reported through this callback are kept by name, which lets a
                      // test assert that the ones it ran were not among them.
                      parts.PendingCommandCalled = [this](const QString &command) { pending << command; };
                  }),
          form(created.form())
    {
        // Queued downloads stay queued: no test here wants a transfer.
        form.DownloadList->SchedulerGate = 0;
    }

    QString run(const QString &action, const QString &parameters = {}) { return runHostCommand(action, parameters); }
    // Tests hold several of these references at once and go on using them after later add() calls
    // and commands, so a download must stay at its address while the list grows. By default it is
    // paused and lies in node 1.
    TDownloadFileData &add(quint8 state = StatePaused, qint32 nodeID = 1) { return addDownload(form, nodeID, state); }
    // The states of the list's downloads in list order.
    QList<int> states() const
    {
        // No node is filtered out, so a download in the trash takes its place in the result too.
        // Since the order is that of the list, expected values follow the order of the add()
        // calls.
        QList<int> states;
        for (const auto &download : form.DownloadList->Items)
            states << download->State;
        return states;
    }
    static QString idTag(const TDownloadFileData &download)
    {
        // Used for the commands that read their id from a tag. The get...byid queries take the
        // bare number instead and answer an empty string when given this form.
        return QStringLiteral("<id>%1</id>").arg(download.ID);
    }

    QStringList pending; // the main window's commands still waiting for their areas
    // Members are built in the order of their declaration. This one comes after pending, because
    // the callback passed to it stores a function that appends to pending, and before form, which
    // is bound to what created.form() returns. Destruction runs the other way, so pending outlives
    // the window that may still write to it.
    CreatedForm created;
    TMainForm &form;
};

TEST_F(HostCommands, SingleDownloadQueriesAnswerForABareKnownIdOnly)
{
    TDownloadFileData &download = add();
    download.Comment = QStringLiteral("Überblick – 日本");
    download.TaskTag = QStringLiteral("<task>7</task>");
    download.MaxSections = 3;
    // The expected answer comes from the download itself, so it must be taken after the fields
    // above are set. The check for the comment makes sure the text holds characters outside
    // Latin-1, which then have to survive the way through the plug-in and back.
    QString status;
    download.GetStatusXml(status);
    ASSERT_TRUE(status.contains(u"Überblick – 日本"));
    const QString id = QString::number(download.ID);

    // Upper and lower case in a command name make no difference, but a space inside it makes the
    // command unknown. An unknown command, an unknown id and an id that is no number give the same
    // empty answer, so a caller cannot tell them apart.
    struct Case
    {
        QString action;
        QString parameters;
        QString answer;
    } cases[] = {
        {"getdownloadinfobyid", id, status},
        {"GetDownloadInfoByID", id, status},
        {"getdownloadinfobyid", idTag(download), ""},
        {"getdownloadinfobyid", "abc", ""},
        {"getdownloadinfobyid", "999", ""},
        {"getdownloadinfobyid", "0", ""},
        {"getdownloadtaskbyid", id, "<task>7</task>"},
        {"getmaxsectionsbyid", id, "3"},
        {"getmaxsectionsbyid", "-1", ""},
        {"get downloadinfobyid", id, ""},
        {"nosuchcommand", id, ""},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(qPrintable(test.action + u' ' + test.parameters));
        EXPECT_EQ(run(test.action, test.parameters), test.answer);
    }
}

TEST_F(HostCommands, SetDownloadInfoChangesWhatTheTagsGive)
{
    form.Categories()->AddNode(40, TReservedNodeID::CategoriesRoot, 0, "Music", {}, {}, 0, 0);
    TDownloadFileData &download = add();
    download.SetSaveAs(QStringLiteral("kept.bin"));
    const QString url = download.URL;

    // Only the id: nothing changes, and the name stays without a filename tag.
    EXPECT_EQ(run("setdownloadinfobyid", idTag(download)), "1");
    EXPECT_EQ(download.SaveAs, "kept.bin");
    EXPECT_EQ(download.URL, url);

    // The save path is sent without a final slash and is stored with one. The mirror tags arrive
    // in the order 2, 1 and both are counted.
    EXPECT_EQ(run("setdownloadinfobyid",
                  idTag(download) +
                      "<url>http://127.0.0.1/new.bin</url><savepath>/srv/in</savepath>"
                      "<description>from plug-in</description><filename>named.bin</filename>"
                      "<sectionslimit>5</sectionslimit><category>40</category><referer>http://ref/</referer>"
                      "<cookies>a=1</cookies><mirror2>http://127.0.0.2/m.bin</mirror2>"
                      "<mirror1>http://127.0.0.3/m.bin</mirror1>"),
              "1");
    EXPECT_EQ(download.URL, "http://127.0.0.1/new.bin");
    EXPECT_EQ(download.SaveDir, "/srv/in/");
    EXPECT_EQ(download.Comment, "from plug-in");
    EXPECT_EQ(download.SaveAs, "named.bin");
    EXPECT_EQ(download.MaxSections, 5);
    EXPECT_EQ(download.NodeID, 40);
    EXPECT_EQ(download.Referer, "http://ref/");
    EXPECT_EQ(download.ExtraCookies, "a=1");
    ASSERT_NE(download.Mirrors, nullptr);
    EXPECT_EQ(download.Mirrors->GetCount(), 2);

    // An empty filename tag clears the name.
    EXPECT_EQ(run("setdownloadinfobyid", idTag(download) + "<filename></filename>"), "1");
    EXPECT_EQ(download.SaveAs, "");

    // An unknown id and blank parameters are answered with 0. The last check shows that the
    // description meant for id 999 did not reach the existing download, and that the filename-only
    // command before it left the comment alone.
    EXPECT_EQ(run("setdownloadinfobyid", "<id>999</id><description>x</description>"), "0");
    EXPECT_EQ(run("setdownloadinfobyid", "  "), "0");
    EXPECT_EQ(download.Comment, "from plug-in");
}

TEST_F(HostCommands, AddStringToLogAddsOneLineOfAValidKind)
{
    TDownloadFileData &download = add();
    // A missing type, or one that is no number, is logged as Information and answered with 1. Type
    // 7 and an empty text are refused with 0, and kind is left empty for them to say that no line
    // may appear.
    struct Case
    {
        QString tags;
        QString answer;
        std::optional<TLogKind> kind; // of the line added
    } cases[] = {
        {"<logstring>sent</logstring><type>0</type>", "1", TLogKind::Sent},
        {"<logstring>failed</logstring><type>3</type>", "1", TLogKind::Error},
        {"<logstring>plain</logstring>", "1", TLogKind::Information},
        {"<logstring>odd</logstring><type>x</type>", "1", TLogKind::Information},
        {"<logstring>far</logstring><type>7</type>", "0", std::nullopt},
        {"<logstring></logstring><type>2</type>", "0", std::nullopt},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(qPrintable(test.tags));
        // The cases share one download and its log keeps growing, so the size is read anew before
        // each command instead of being compared with a fixed number.
        const size_t before = download.LogList.Items.size();
        EXPECT_EQ(run("addstringtolog", idTag(download) + test.tags), test.answer);
        // This has to stop the test on a mismatch: the checks below call back(), which is
        // undefined on an empty list.
        ASSERT_EQ(download.LogList.Items.size(), before + (test.kind ? 1 : 0));
        if (test.kind) {
            EXPECT_EQ(download.LogList.Items.back().Kind, *test.kind);
            EXPECT_EQ(download.LogList.Items.back().Owner, 0);
            EXPECT_EQ(download.LogList.Items.back().Text, GetTagValue(test.tags, "logstring"));
        }
    }
    EXPECT_EQ(run("addstringtolog", "<id>999</id><logstring>x</logstring>"), "0");
}

TEST_F(HostCommands, DeleteIdMovesTheDownloadToTheTrash)
{
    TDownloadFileData &paused = add();
    TDownloadFileData &done = add(StateDownloaded);

    EXPECT_EQ(run("deleteid", "<id>999</id>"), "0");
    // With completedonly set, a download that is not finished is refused and stays in node 1. The
    // same id without the tag is accepted two steps later, so it was the tag that held it back.
    EXPECT_EQ(run("deleteid", idTag(paused) + "<completedonly>1</completedonly>"), "0");
    EXPECT_EQ(paused.NodeID, 1);
    EXPECT_EQ(run("deleteid", idTag(paused)), "1");
    // Deleting changes the node and keeps the object, which is why the reference can still be read
    // here.
    EXPECT_EQ(paused.NodeID, TReservedNodeID::Trash);
    EXPECT_EQ(run("DeleteID", idTag(done) + "<completedonly>1</completedonly>"), "1");
    EXPECT_EQ(done.NodeID, TReservedNodeID::Trash);
}

TEST_F(HostCommands, WindowsOfADownloadOpenForAKnownId)
{
    TDownloadFileData &download = add();
    EXPECT_EQ(run("showdownloadwindow", "<id>999</id>"), "0");
    EXPECT_EQ(run("showdownloadwindow", idTag(download)), "1");
    EXPECT_TRUE(download.IsProgressWindowVisible());

    // Created before the properties command, so that the window the command brings up is recorded
    // in Others.
    ModalScript script;
    EXPECT_EQ(run("showdownloadproperties", idTag(download)), "1");
    EXPECT_EQ(script.Others.size(), 1);
    EXPECT_EQ(run("showdownloadproperties", "<id>999</id>"), "0");
}

TEST_F(HostCommands, ExternalDownloaderReportsAreQueuedAndItsLimitsTaken)
{
    // The answer 0 is no refusal here: the report is queued with its text unchanged, although this
    // test has added no download with id 3.
    const QString report = "<id>3</id><status>active</status>";
    EXPECT_EQ(run("setdownloadinfofromextdownloaderbyid", report), "0");
    {
        // The list of notifications is shared with commands that may come from a plug-in's
        // threads, so it is read under the lock. The inner block releases the lock before the next
        // command runs.
        QMutexLocker lock(&DownloadFilesLock());
        EXPECT_EQ(form.DownloadList->ExternalNotifications, QStringList({report}));
    }

    EXPECT_EQ(run("setoptionsfromextdownloader", "<maxnumseed>4</maxnumseed><maxratio>25</maxratio>"), "");
    EXPECT_EQ(form.DownloadList->ExternalMax, 4);
    EXPECT_EQ(form.DownloadList->ExternalRatioLimit, 25);
    // A limit that is missing or unreadable goes back to 10 instead of keeping its last value: the
    // seed limit falls from 4 to 10 because its tag is absent, the ratio from 25 to 10 because x
    // is no number.
    run("setoptionsfromextdownloader", "<maxratio>x</maxratio>");
    EXPECT_EQ(form.DownloadList->ExternalMax, 10);
    EXPECT_EQ(form.DownloadList->ExternalRatioLimit, 10);
}

TEST_F(HostCommands, StartAndStopDownloadsByIdList)
{
    TDownloadFileData &first = add();
    TDownloadFileData &second = add();
    TDownloadFileData &third = add();

    // Spaces around the ids do no harm. The second download is left out of the list on purpose, so
    // that starting too much would show. The two started ones remain queued because the fixture
    // has closed the scheduler's gate.
    EXPECT_EQ(run("startdownloads", QStringLiteral(" %1 %2 ").arg(first.ID).arg(third.ID)), "");
    EXPECT_EQ(states(), QList<int>({StateQueued, StatePaused, StateQueued}));
    // A blank list starts nothing; it does not stand for the whole list.
    run("startdownloads", "  ");
    EXPECT_EQ(second.State, StatePaused);
    run("stopdownloads", QString::number(third.ID));
    EXPECT_EQ(states(), QList<int>({StateQueued, StatePaused, StatePaused}));
}

TEST_F(HostCommands, DownloadIdsListByStateLeavesTheTrashOut)
{
    const TDownloadFileData &paused = add();
    const TDownloadFileData &done = add(StateDownloaded);
    // This one is in state StateDownloaded like the one before it, so the filter for that state
    // would return it too if the trash were not left out.
    add(StateDownloaded, TReservedNodeID::Trash);
    const QString all = QStringLiteral("%1 %2 ").arg(paused.ID).arg(done.ID);
    // A text that is no number and -1 both switch the filter off. With 2 the answer holds just the
    // finished download, and 4 matches none of these. A space follows every id, the last one
    // included, as the expected strings show.
    struct Case
    {
        QString parameters;
        QString answer;
    } cases[] = {
        {"abc", all}, {"-1", all}, {"2", QStringLiteral("%1 ").arg(done.ID)}, {"4", ""},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(qPrintable(test.parameters));
        EXPECT_EQ(run("getdownloadidslist", test.parameters), test.answer);
    }
}

TEST_F(HostCommands, QueueCommandsTakeScheduledOrAllDownloads)
{
    TDownloadFileData &scheduled = add();
    scheduled.Sheduled = 1;
    TDownloadFileData &failedScheduled = add(StateError);
    failedScheduled.Sheduled = 1;
    // Not scheduled, so it has to stay paused through startsheduled and is queued once StartAll
    // runs.
    add();

    // A scheduled download that failed is queued again as well. Stopping it afterwards leaves it
    // paused; it does not return to its error state.
    run("startsheduled");
    EXPECT_EQ(states(), QList<int>({StateQueued, StateQueued, StatePaused}));
    run("stopsheduled");
    EXPECT_EQ(states(), QList<int>({StatePaused, StatePaused, StatePaused}));
    run("StartAll");
    EXPECT_EQ(states(), QList<int>({StateQueued, StateQueued, StateQueued}));
    run("stopall");
    EXPECT_EQ(states(), QList<int>({StatePaused, StatePaused, StatePaused}));
}

TEST_F(HostCommands, CategoryCommandsFollowTheSubcategoryOption)
{
    form.Categories()->AddNode(40, TReservedNodeID::CategoriesRoot, 0, "Music", {}, {}, 0, 0);
    form.Categories()->AddNode(41, 40, 0, "Rock", {}, {}, 0, 0);
    add(StatePaused, 40);
    add(StateError, 41);
    add(StatePaused, 1);
    // Must remain paused in every list below, whichever category is started.
    add(StatePaused, TReservedNodeID::Trash);

    // With the option off a category command stops at the category's own downloads: starting 40
    // queues the first one and leaves the failed one in its child 41 as it was.
    form.ProgrammOptions->ShowDownloadsFromSubNodes = false;
    run("startnode", "40");
    EXPECT_EQ(states(), QList<int>({StateQueued, StateError, StatePaused, StatePaused}));
    run("startnode", "abc"); // the default category
    EXPECT_EQ(states(), QList<int>({StateQueued, StateError, StateQueued, StatePaused}));
    run("stopnode", "1");
    EXPECT_EQ(states(), QList<int>({StateQueued, StateError, StatePaused, StatePaused}));

    // With the option on the command reaches into child categories. Starting 40 now queues the
    // failed download in 41 too, and stopping 40 pauses both, while the download in category 1 is
    // not touched.
    form.ProgrammOptions->ShowDownloadsFromSubNodes = true;
    run("startnode", "40");
    EXPECT_EQ(states(), QList<int>({StateQueued, StateQueued, StatePaused, StatePaused}));
    run("stopnode", "40");
    EXPECT_EQ(states(), QList<int>({StatePaused, StatePaused, StatePaused, StatePaused}));
}

TEST_F(HostCommands, SpeedAndDownloadLimitCommandsSetAndSaveTheOptions)
{
    form.ProgrammOptions->MaxNumberSimultaneouslyDownloads = 3;
    // The cases build on one another, so their order matters. The limit starts at 3; 11, 0 and x
    // are refused and leave it there, then 5 and 2 are taken. The answer is empty either way, so a
    // caller learns of a refusal only from the option.
    struct Case
    {
        QString parameters;
        qint32 limit;
    } limits[] = {{"11", 3}, {"0", 3}, {"x", 3}, {"3", 3}, {"5", 5}, {"2", 2}};
    for (const Case &test : limits) {
        SCOPED_TRACE(qPrintable(test.parameters));
        EXPECT_EQ(run("changemaxdownloads", test.parameters), "");
        EXPECT_EQ(form.ProgrammOptions->MaxNumberSimultaneouslyDownloads, test.limit);
    }
    // The value of the last accepted case has to be in the saved settings and on the toolbar as
    // well, not just in the options.
    EXPECT_EQ(created.setting("MaxNumberSimultaneouslyDownloads"), "2");
    EXPECT_TRUE(form.MainToolBar->MaxNumberSimultaneouslyDownloadsAction->iconText().endsWith(": 2"))
        << form.MainToolBar->MaxNumberSimultaneouslyDownloadsAction->iconText().toStdString();

    // The unlimited mode's notice was shown before.
    form.Settings->WriteSetting("SpeedHotKeyInfo", "1");
    // The limit field holds the expected speed mode here. Both 9 and x lead to mode 0, and the 3
    // between them puts the mode back to something else, so that x has to cause a change to pass.
    const Case modes[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"9", 0}, {"3", 3}, {"x", 0}};
    for (const Case &test : modes) {
        SCOPED_TRACE(qPrintable(test.parameters));
        run("changespeed", test.parameters);
        EXPECT_EQ(form.ProgrammOptions->SpeedMode, test.limit);
        EXPECT_EQ(created.setting("SpeedMode"), QString::number(test.limit));
    }
}

TEST_F(HostCommands, ChangeSpeedRunsTheSpeedModeActionItsNumberNames)
{
    ModalScript script;
    QList<bool> trackBar;
    for (const char *number : {"1", "2", "3", "4", "9", "x"}) {
        run("changespeed", number);
        // The track bar counts as shown while this panel has a width. It is sampled after every
        // number because the state passes: 4 opens the panel and the 9 that follows closes it
        // again.
        trackBar << (form.MainStatusBar->Panels[2].Width > 0);
    }
    // An entry here would mean that a speed command went to the pending callback instead of
    // running its action.
    EXPECT_TRUE(pending.isEmpty());
    // As the commands do: the manual mode's track bar, and the unlimited mode's notice once.
    EXPECT_EQ(trackBar, QList<bool>({false, false, false, true, false, false}));
    EXPECT_EQ(script.Boxes.size(), 1);
}

// One download the external downloader runs, one waiting, one paused and one seeding.
class HostStatus : public HostCommands
{
protected:
    // The order of the four matters: the answers name the running one file1.bin and the seeding
    // one file4.bin, and the tests reach the running one as Items[0].
    HostStatus()
    {
        form.ExtDownloaderActive = true;
        TDownloadFileData &running = add(StateDownloading);
        running.extdid = "g1";
        running.extdstate = 1;
        running.Size = 2000;
        running.DownloadedSize = 500;
        running.Speed = 1024;
        add(StateQueued).Size = 2000;
        // Large enough to be noticed if it were counted in the progress. The total in the status
        // is the running 2000 plus the queued 2000 bytes, 4000 or 3.9 KB, of which 1500 and 2000
        // are still to come.
        add(StatePaused).Size = 7000;
        TDownloadFileData &seeding = add(StateDownloaded);
        seeding.extdid = "g2";
        seeding.extdstate = ExternalStateSeeding;
        seeding.Size = 4096;
        seeding.ShareRatio = 1.5;
        seeding.UploadSpeed = 2048;
        // The states were written straight into the downloads, so the counters are rebuilt first,
        // and the number of active downloads is then copied from the list to the tick by hand. A
        // test that changes a state later has to repeat this.
        form.DownloadList->ResetCounters();
        form.Tick->ActiveDownloads = form.DownloadList->GetActiveCount();
    }
};

TEST_F(HostStatus, StatusSummarisesCountsProgressSpeedsAndSeeding)
{
    // Seeding does not count as active, although the external downloader handles that download
    // too.
    ASSERT_EQ(form.Tick->ActiveDownloads, 1);
    // 3500 of 4000 bytes are still to come: 88% remaining, so 12% done.
    EXPECT_EQ(run("getstatus"), "Downloading: 1\r\nPaused: 1\r\nWaiting: 1\r\nDownloaded: 12% of 3.9 KB\r\n"
                                "1.0 KB/s\r\n\r\nSeeding: 1\r\n-2.0 KB/s");

    // The running download becomes a second paused one. With nothing active the answer ends after
    // the paused count: the queued download is still in the list, yet its line is gone, as are the
    // progress and the seeding part.
    form.ExtDownloaderActive = false;
    form.DownloadList->Items[0]->State = StatePaused;
    form.DownloadList->ResetCounters();
    form.Tick->ActiveDownloads = 0;
    EXPECT_EQ(run("GETSTATUS"), "Downloading: 0\r\nPaused: 2");
}

TEST_F(HostStatus, DownloadingListsEachRunningAndSeedingDownload)
{
    // 500 of 2000 bytes make 25%, and 2000 / 1024 is shown rounded as 2.0 KB. The upload speed
    // carries a minus sign to set it apart from a download speed, and numbering starts again at 1
    // for the seeding part.
    EXPECT_EQ(run("getdownloading"), "\r\n1. file1.bin - 25%  of 2.0 KB. 1.0 KB/s"
                                     "\r\n\r\nSeeding: 1\r\n1. file4.bin - 4.0 KB [R=1.50]. -2.0 KB/s");

    TDownloadFileData &running = *form.DownloadList->Items[0];
    // The answer begins with a line break, so section 0 is empty and section 1 is the first entry.
    // With a size of 0 the entry gives the bytes received in place of a percentage; with -1 it
    // gives 0% and no size.
    running.Size = 0;
    EXPECT_EQ(run("getdownloading").section("\r\n", 1, 1), "1. file1.bin - 500 bytes. 1.0 KB/s");
    running.Size = -1;
    EXPECT_EQ(run("getdownloading").section("\r\n", 1, 1), "1. file1.bin - 0% . 1.0 KB/s");

    form.ExtDownloaderActive = false;
    form.Tick->ActiveDownloads = 0;
    EXPECT_EQ(run("getdownloading"), "Downloading: 0");
}

TEST_F(HostCommands, InformationCommandsAnswerTheProgramsFoldersNamesAndSettings)
{
    form.ProgrammOptions->Language = QStringLiteral("English");
    // The value contains an equals sign, so the test also shows that it is stored and read back
    // whole.
    form.Settings->WriteSetting(QStringLiteral("PluginProbe"), QStringLiteral("v=1"));
    const TAppContext &context = AppContext();
    // The language is answered in lower case whatever the option holds. Option names match
    // regardless of case, and an option that was never written gives the same empty answer as an
    // empty name.
    struct Case
    {
        QString action;
        QString parameters;
        QString answer;
    } cases[] = {
        {"gettempdir", "", context.TempDir},
        {"getlistdir", "", context.DataDir + "lists/"},
        {"getlogdir", "", context.DataDir + "logs/"},
        {"getplugindir", "", created.programDir + "Plugins/"},
        {"getprogramdir", "", created.programDir},
        {"getprogramexename", "", QFileInfo(QCoreApplication::applicationFilePath()).fileName()},
        {"getprogramnameacronym", "", "QK"},
        {"getappdatadir", "", context.DataDir},
        {"getlanguage", "", "english"},
        {"getprogramname", "", "Tarvelo"},
        {"getportableinifilename", "", ""},
        {"getspeedslist", "", "Unlimited\r\nAverage\r\nSlow\r\nAutomatic\r\nManual"},
        {"getconnectionslist", "", ""},
        {"getoptionvalue", "<optionname>PluginProbe</optionname>", "v=1"},
        {"GetOptionValue", "<optionname>pluginprobe</optionname>", "v=1"},
        {"getoptionvalue", "<optionname></optionname>", ""},
        {"getoptionvalue", "<optionname>NeverWritten</optionname>", ""},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(qPrintable(test.action + u' ' + test.parameters));
        EXPECT_EQ(run(test.action, test.parameters), test.answer);
    }
    // The expected list and log folders above are built by plain joining, which is right only if
    // the data folder ends with a slash.
    EXPECT_TRUE(context.DataDir.endsWith(u'/'));
}

TEST_F(HostCommands, CategoriesListShowsTheUserCategoriesIndentedByDepth)
{
    TMyNodeList &categories = *form.Categories();
    categories.AddNode(40, TReservedNodeID::CategoriesRoot, 0, "Music", {}, {}, 0, 0);
    categories.AddNode(41, 40, 0, "Rock", {}, {}, 0, 0);
    categories.AddNode(42, 41, 0, "Live", {}, {}, 0, 0);

    const QString list = run("getcategorieslist");
    // One space follows the id, and every level below the first adds two more before the name:
    // none for Music, two for Rock, four for Live. Only the end of the list is compared, so
    // entries ahead of these would not fail here.
    EXPECT_TRUE(list.endsWith("40 Music\r\n41   Rock\r\n42     Live\r\n")) << qPrintable(list);
    // A reserved id is looked for at the start of the text and after a line break. Searching for
    // the number and a space alone would find "1 " inside "41 ".
    for (const qint32 reserved : {1, 3, 4, 5})
        EXPECT_FALSE(list.startsWith(QStringLiteral("%1 ").arg(reserved)) ||
                     list.contains(QStringLiteral("\n%1 ").arg(reserved)))
            << reserved;
}

// An add-download window that keeps what it was opened with.
class SeenAddWindow final : public IAddDownloadWindow
{
public:
    // Keeps references to the fixture's list and to the main form, so both have to outlive the
    // window.
    SeenAddWindow(QStringList &seen, IMainForm &mainForm) : seen(seen), mainForm(mainForm) {}
    bool IsClosed() const override { return !shown; }
    bool IsShown() const override { return shown; }
    QString ShownURL() const override { return url; }
    void SetOptionsText(const QString &) override {}
    void SetWindowName(const QString &) override {}
    void Focus() override {}
    void ApplyLanguage() override {}
    int Execute(const TAddRequest &request) override
    {
        url = request.URL;
        shown = true;
        // The request brings the address, but the options are fetched from the main form's
        // hand-over values. Both are stored as one string with a space between them, the form in
        // which the test compares them.
        seen << url + u' ' + mainForm.HandOverValues().Take(QStringLiteral("AddingURLOptions"));
        return 0;
    }

private:
    QStringList &seen;
    IMainForm &mainForm;
    QString url;
    bool shown = false;
};

// Unlike HostCommands, this fixture swaps the add window and does not call useRealDownloadList()
// or close the scheduler's gate.
class HostHandOver : public ::testing::Test
{
protected:
    HostHandOver()
        : created(Settings{}, QStringList{}, false, nullptr,
                  [this](TMainFormParts &parts) {
                      installHostPlugin(parts);
                      parts.NewAddWindow = [this](TMainForm &mainForm) {
                          return std::make_unique<SeenAddWindow>(opened, mainForm);
                      };
                  })
    {
    }
    QString run(const QString &action, const QString &parameters = {}) { return runHostCommand(action, parameters); }

    // Declared before created for the same reason as pending in HostCommands: the windows made by
    // the form append to it.
    QStringList opened;
    CreatedForm created;
};

TEST_F(HostHandOver, AddingUrlOpensTheAddWindowWithTheUrlAndItsOptions)
{
    // The options handed over are the complete tag string, address tag included, and not just what
    // is left after the address is removed.
    const QString tags = "<url>http://127.0.0.1/a.zip</url><comment>x</comment>";
    EXPECT_EQ(run("addingurl", tags), "");
    EXPECT_EQ(opened, QStringList({"http://127.0.0.1/a.zip " + tags}));
    // Without an address no window is opened, so the count stays at 1.
    run("addingurl", "<comment>no address</comment>");
    EXPECT_EQ(opened.size(), 1);
    // Nothing of the hand-over is left in the settings file.
    EXPECT_EQ(created.setting("AddingURL"), "");
    EXPECT_EQ(created.setting("AddingURLOptions"), "");
}

// The plug-in runs the host commands from threads of its own.
class HostCommandsFromThreads : public HostCommands
{
protected:
    HostCommandsFromThreads() : HostCommands(QStringLiteral("threaded")) {}

    // Runs the command from count threads, repeat times each; the first thread's last answer.
    static QString runFromThreads(int count, int repeat, const QString &action, const QString &parameters)
    {
        IIntegrationServices *plugins = AppContext().Integration;
        // The first line carries the count, the repeats and the action, as in "8 1000 name", and
        // the parameters follow on the next. Action and parameters are filled in by one call, so a
        // percent sign with a digit inside the action is not taken for a placeholder.
        plugins->SendEventTo(QStringLiteral("host.so"), QStringLiteral("threads_start"),
                             QStringLiteral("%1 %2 %3\n%4").arg(count).arg(repeat).arg(action, parameters));
        QString answer;
        // The threads are polled, not joined, because some commands are carried out on the GUI
        // thread and would never finish if it were blocked. When the time runs out the check fails
        // and the text "running" is returned.
        EXPECT_TRUE(waitUntil(
            [&] {
                // The word "running" is reserved for unfinished threads, so a command that really
                // answered it could not be told from one still at work.
                answer = plugins->SendEventTo(QStringLiteral("host.so"), QStringLiteral("threads_collect"), {});
                return answer != QStringLiteral("running");
            },
            60000));
        return answer;
    }
};

TEST_F(HostCommandsFromThreads, ACommandFromAPluginsThreadAnswersAsOnTheGUIThread)
{
    TDownloadFileData &download = add();
    download.Comment = QStringLiteral("from a thread");
    for (const auto &[action, parameters] : {std::pair{QStringLiteral("getprogramname"), QString()},
                                             std::pair{QStringLiteral("getdownloadinfobyid"), QString::number(download.ID)}}) {
        SCOPED_TRACE(action.toStdString());
        const QString onTheGUIThread = run(action, parameters);
        // Guards the comparison below: two empty answers would be equal without proving anything.
        EXPECT_FALSE(onTheGUIThread.isEmpty());
        EXPECT_EQ(runFromThreads(1, 1, action, parameters), onTheGUIThread);
    }
    // A window can only be made on the GUI thread, and the desktop's services are reached from there.
    EXPECT_EQ(runFromThreads(1, 1, QStringLiteral("showdownloadwindow"), idTag(download)), "1");
    EXPECT_TRUE(download.IsProgressWindowVisible());
    FakeSystemFacilities system;
    runFromThreads(1, 1, QStringLiteral("shutdown"), {});
    // One shutdown makes two requests, the first without and the second with the user's
    // authorisation, and both have to arrive on the application's own thread.
    ASSERT_EQ(system.CallingThreads.size(), 2);
    EXPECT_EQ(system.CallingThreads, QList<QThread *>(2, QCoreApplication::instance()->thread()));
}

TEST_F(HostCommandsFromThreads, ReportsFromManyThreadsAreAllQueued)
{
    const QString report = QStringLiteral("<id>3</id><status>active</status>");
    // 8 threads times 1000 repeats make 8000 entries. The reports are identical, so the number
    // also shows that equal ones are not merged; an append lost between threads would leave fewer.
    EXPECT_EQ(runFromThreads(8, 1000, QStringLiteral("setdownloadinfofromextdownloaderbyid"), report), "0");
    QMutexLocker lock(&DownloadFilesLock());
    EXPECT_EQ(form.DownloadList->ExternalNotifications.size(), 8000);
}

TEST_F(HostCommands, RunAppStartsAProgramWithItsParametersAndHandsTheRestToTheDesktop)
{
    RecordingLauncher launcher;
    const QString written = created.folders.root() + QStringLiteral("arguments.txt");
    // The script writes its arguments to a side file and renames it when done. The test waits for
    // the final name to exist, so it cannot read a half-written list.
    const QString script = created.folders.writeFile(
        "args.sh", QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                       .arg(written)
                       .toUtf8());
    // Without the execute permission the script could not be started as a program.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Single quotes, double quotes with escaped quotes inside, and a backslash before a space each
    // keep an argument together, which gives five in all. The last one arrives as the literal text
    // $HOME;x, so no shell expands the variable or splits at the semicolon.
    run("runapp", "<app>" + script + "</app><param>a 'b c' \"d \\\"e\\\"\" f\\ g $HOME;x</param>");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(written); }, 20000));
    EXPECT_EQ(fileContent(written), "a\nb c\nd \"e\"\nf g\n$HOME;x\n");
    EXPECT_TRUE(launcher.Opened.isEmpty());

    // An address with the javascript scheme is neither started nor handed to the desktop.
    run("runapp", "<app>javascript:alert(1)</app>");
    EXPECT_TRUE(launcher.Opened.isEmpty());
    const QString document = created.folders.writeFile("notes.txt", "x");
    // A document is opened by the desktop, and the parameters given with it are dropped.
    run("runapp", "<app>" + document + "</app><param>ignored</param>");
    EXPECT_EQ(launcher.Opened, QList<QUrl>({QUrl::fromLocalFile(document)}));
}

TEST_F(HostCommands, SystemCommandsReachTheDesktopAndThePowerActions)
{
    FakeSystemFacilities system;
    RecordingLauncher launcher;
    // Given no execute permission here, unlike args.sh in the test above, which is started as a
    // program.
    const QString app = created.folders.writeFile("tool.sh", "");

    run("runapp", "<app>" + app + "</app><param>-x</param>");
    // A script the desktop would run is shown in its folder rather than opened.
    EXPECT_TRUE(launcher.Opened.isEmpty());
    EXPECT_EQ(launcher.Shown, QStringList{app});
    run("shutdown");
    run("standbymode");
    run("hibernatemode");
    // Each action is asked without, then with, the user's authorisation.
    const auto asked = [](TPowerAction action) {
        return QStringList({QStringLiteral("RequestPowerAction(%1, false)").arg(int(action)),
                            QStringLiteral("RequestPowerAction(%1, true)").arg(int(action))});
    };
    // Three commands with two requests each make six calls in the order they were sent. The runapp
    // command before them adds nothing to this list.
    EXPECT_EQ(system.Calls, asked(TPowerAction::PowerOff) + asked(TPowerAction::Suspend) +
                                asked(TPowerAction::Hibernate));
}

TEST_F(HostCommands, DisconnectStopsTheQueueOnlyWhileAutoReconnectIsOn)
{
    TDownloadFileData &queued = add(StateQueued);
    // The case with the option off has to come first: once the download is paused, it could no
    // longer show that the queue was left alone.
    form.ProgrammOptions->AutoReconnect = false;
    run("disconnectras");
    EXPECT_EQ(queued.State, StateQueued);
    form.ProgrammOptions->AutoReconnect = true;
    run("disconnectras", "office");
    EXPECT_EQ(queued.State, StatePaused);
}

// Where the system has a dial-up service, the commands reach its phone book and the dial window.
TEST_F(HostCommands, DialUpCommandsListThePhoneBookAndDialAnEntryInTheDialWindow)
{
    FakeSystemFacilities system;
    // Before the fake offers dial-up, the list is empty and connectras does not even create the
    // dial window.
    EXPECT_EQ(run("getconnectionslist"), QString());
    run("connectras", "<connection>Office</connection>");
    EXPECT_EQ(form.DialUp->DialUpForm, nullptr);

    system.DialUp = true;
    system.RefusesDial = true;
    system.PhoneBook[QStringLiteral("Office")] = {};
    system.PhoneBook[QStringLiteral("Home")] = {};
    // The names come back in alphabetical order although Office was entered first, and a line
    // break follows the last one too.
    EXPECT_EQ(run("getconnectionslist"), QStringLiteral("Home\r\nOffice\r\n"));

    // With no period given the next attempt is announced in 10 seconds, and a period of 3 makes it
    // 3. A limit of one attempt is used up by the first refusal, so no countdown starts.
    struct Case
    {
        QString parameters;
        QString lastLine; // the dial is refused: the window counts down, or gives up after one attempt
    } cases[] = {
        {"<connection>Office</connection>", "Dialling again in 10 s"},
        {"<connection>Home</connection><attempts>2</attempts><period>3</period>", "Dialling again in 3 s"},
        {"<connection>Home</connection><attempts>1</attempts>", "No more attempts: dialling stopped."},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(qPrintable(test.parameters));
        run("connectras", test.parameters);
        // The window is looked up again in every round, and the cast throws if it is of another
        // kind.
        auto &window = dynamic_cast<TDialUpForm &>(*form.DialUp->DialUpForm);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.DialUpLogMemo->toPlainText().endsWith(u' ' + test.lastLine));
        EXPECT_EQ(system.Dials.last().EntryName, GetTagValue(test.parameters, QStringLiteral("connection")));
        const qsizetype dials = system.Dials.size();
        run("connectras", test.parameters);
        EXPECT_EQ(system.Dials.size(), dials) << "the shown window dials nothing more";
        // A window left open would keep the next case from dialling, since connectras dials
        // nothing while one is shown.
        window.close();
    }
}

TEST_F(HostCommands, ExitAndReloadOptionsActOnTheMainWindow)
{
    // The command marks the exit as pending and leaves the form alive, so the rest of the test can
    // go on using it.
    run("exit");
    EXPECT_TRUE(form.ExitCommandPending);

    // Stored as text first; reloadoptions then has to bring it into the options as the number 7.
    form.Settings->WriteSetting(QStringLiteral("MaxNumberSimultaneouslyDownloads"), QStringLiteral("7"));
    run("reloadoptions");
    EXPECT_EQ(form.ProgrammOptions->MaxNumberSimultaneouslyDownloads, 7);
}

} // namespace
