/*
 * Checks how a download record chooses its file name, changes state, reports progress, takes in
 * new properties and drives its progress window. Tests build records through the fixture, call one
 * method, then compare the record's fields with the text of the calls that the fake main window,
 * dialogs, integration layer and list have collected. Those call logs are shared by the records of
 * a test, so they are emptied after set-up and between steps to leave just the calls under test.
 * Options, the list, CoreState and AppContext act as shared inputs, and a test changes them
 * directly to select a branch.
 */
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "FakeServices.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/Mirrors.h"
#include "downloads/MyNodes.h"
#include "foundation/ExtFunc.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "transfer/DownloadFile.h"

namespace {

// A list that records the commands its records request instead of carrying them out.
class RecordingList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;

    void Schedule(bool Startup, qint32 PreferredID) override
    {
        // QString::arg prints a bool as 0 or 1, so the expected text "Schedule(0, -999)" stands
        // for Startup false and PreferredID -999.
        Requests.append(QStringLiteral("Schedule(%1, %2)").arg(Startup).arg(PreferredID));
    }
    bool DeleteByIDs(const QString &IDs, bool OnlyCompleted, bool DeleteFiles) override
    {
        Requests.append(
            QStringLiteral("DeleteByIDs(%1, %2, %3)").arg(IDs).arg(OnlyCompleted).arg(DeleteFiles));
        // Reports success but leaves Items untouched, so a test can go on using its reference to a
        // record after that record has asked to be deleted.
        return true;
    }

    // Kept in call order, which lets a test check which request came first as well as whether it
    // was made.
    QStringList Requests;
};

// Gives each test fresh fakes, options and an empty list. GoogleTest builds a new fixture object
// per test, so the fields below carry nothing over from one test to the next.
class DownloadRecord : public ::testing::Test
{
protected:
    // Adds a record to the list and returns a reference to it. The list holds it through a
    // unique_ptr, so the reference stays good when more records are added. Loops that call this
    // repeatedly with the default ID put several records numbered 7 in the list, so look a record
    // up by ID only where the IDs were given explicitly.
    TDownloadFileData &addRecord(const QString &url, qint32 id = 7, bool hidden = false)
    {
        // The size is read before the push, so the first record gets 0, the second 1, matching
        // their positions in Items.
        list.Items.push_back(
            std::make_unique<TDownloadFileData>(int(list.Items.size()), &list, &options, hidden));
        TDownloadFileData &record = *list.Items.back();
        record.ID = id;
        record.SaveDir = QStringLiteral("/dl/");
        record.SetURL(url);
        return record;
    }
    // Opens the record's progress window and forgets the calls made so far.
    void showProgressWindow(TDownloadFileData &record)
    {
        record.ShowProgressWindow(false);
        forgetCalls();
    }
    // Resets the recorded calls and the Modified flag only. AnyDownloading, CounterStale and the
    // CoreState flags keep their values, so a test that checks one of those must set it up itself.
    void forgetCalls()
    {
        services.MainWindow.Calls.clear();
        services.Dialogs.Calls.clear();
        services.Integration.Calls.clear();
        list.Requests.clear();
        list.Modified = false;
    }

    // Declaration order matters: list takes the address of options, so options has to come first.
    // Destruction runs in reverse, so the list and its records go while the options, clock and
    // services still exist.
    TestFolders folders;
    FakeServices services;
    FakeClock clock;
    TProgrammOptions options;
    RecordingList list{&options};
};

// --- Names and paths ---

TEST_F(DownloadRecord, InitFileNameTakesTheNameFromUserHeaderOrURL)
{
    struct Case
    {
        const char *what;
        QString saveAs;
        QString headerName;
        QString expected;
    };
    // Each row shows one source of the name. The last two also show the cleaning of header names:
    // the colon is dropped from "Report: v1.pdf", and the slashes are dropped from
    // "../../etc/passwd", leaving "....etcpasswd" as one plain name inside /dl/.
    const Case cases[] = {
        {"URL", "", "", "/dl/file.zip"},
        {"user's choice", "mine.bin", "", "/dl/mine.bin"},
        {"header name", "", "Report: v1.pdf", "/dl/Report v1.pdf"},
        {"header name that climbs out", "", "../../etc/passwd", "/dl/....etcpasswd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new record is needed per row because InitFileName leaves a name that is already set
        // alone.
        TDownloadFileData &record = addRecord("http://host.example/a/file.zip");
        record.SetSaveAs(c.saveAs);
        // Cleared after SetSaveAs so that the final check can be satisfied only by InitFileName
        // itself.
        list.Modified = false;
        record.InitFileName(c.headerName);
        EXPECT_EQ(record.FileName, c.expected);
        EXPECT_EQ(record.FileNameLower, c.expected.toLower());
        EXPECT_TRUE(list.Modified);
    }
}

TEST_F(DownloadRecord, InitFileNameKeepsAnExistingNameAndShowsTheNewOne)
{
    TDownloadFileData &record = addRecord("http://host.example/file.zip");
    record.SetFileName("/elsewhere/kept.zip");
    record.InitFileName("other.zip");
    EXPECT_EQ(record.FileName, "/elsewhere/kept.zip");

    // The second record has no name yet, so InitFileName works one out and passes the full path to
    // the open window.
    TDownloadFileData &shown = addRecord("http://host.example/shown.zip", 8);
    showProgressWindow(shown);
    shown.InitFileName();
    EXPECT_EQ(services.Dialogs.callsStartingWith("ProgressWindow.SetInfo"),
              QStringList{"ProgressWindow.SetInfo(/dl/shown.zip)"});
}

TEST_F(DownloadRecord, CloudCategoryDownloadsGoToTheTemporaryFolder)
{
    TMyNodeList categories(folders.root() + "nodelist.xml", AppContext().ProgramDir, "/dl/");
    // The clouds root has to exist before a child can be attached to it; it is added only if the
    // new tree lacks it.
    if (!categories.FindNode(TReservedNodeID::CloudsRoot))
        categories.AddNode(TReservedNodeID::CloudsRoot, 2, 0, "Clouds", "", "", 0, 0);
    const TMyNode *drive = categories.AddNode(-1, TReservedNodeID::CloudsRoot, 2, "My Drive", "", "", 0, 0);
    // The category tree is reached through the main window, so it must be hooked up before the
    // record is given its category and asked for a path.
    services.MainWindow.CategoryTree = &categories;

    TDownloadFileData &record = addRecord("http://host.example/file.zip");
    TDownloadProperties values;
    // ApplyProperties takes the URL from the values too, so the record's own URL is copied in to
    // keep it unchanged.
    values.URL = record.URL;
    values.NodeID = drive->ID;
    record.ApplyProperties(values);
    record.InitFileName();
    // The category's name becomes a subfolder of the temporary folder, and the record's SaveDir of
    // /dl/ is not used.
    EXPECT_EQ(record.FileName, AppContext().TempDir + "My Drive/file.zip");
}

TEST_F(DownloadRecord, TargetPathCutsALongNameInItsMiddle)
{
    TDownloadFileData &record = addRecord("http://host.example/file.zip");
    // 150 + 146 + 4 for ".zip" gives 300. The two different letters make it possible to tell which
    // part of the name survived the cut.
    const QString longName = QString(150, u'a') + QString(146, u'b') + ".zip"; // 300 characters
    record.SetSaveAs(longName);
    const QString folder = "/123456789/"; // an 11-character folder
    const QString path = record.GetTargetPath(QString(), false, folder);

    // The limit covers the file name alone, counted in UTF-8 bytes; the 11 bytes of the folder
    // come on top of it.
    EXPECT_EQ(path.toUtf8().size(), folder.size() + MaxFileNameBytes);
    // GetTargetPath also writes the shortened name back to SaveAs, so the stored name and the path
    // on disk agree.
    EXPECT_EQ(path, folder + record.SaveAs);
    EXPECT_TRUE(record.SaveAs.startsWith(QString(100, u'a')));
    EXPECT_TRUE(record.SaveAs.contains("..."));
    EXPECT_TRUE(record.SaveAs.endsWith(QString(100, u'b') + ".zip"));
    EXPECT_EQ(record.SaveAsLower, record.SaveAs.toLower());
}

TEST_F(DownloadRecord, DisplayNameAndTargetPathFollowSaveAsThenServerThenURL)
{
    // The steps build on each other: the record starts with just its URL, then gains a server
    // name, then a user's choice, and each new source outranks the one before.
    TDownloadFileData &record = addRecord("http://host.example/path/url-name.zip");
    EXPECT_EQ(record.GetFileName(), "url-name.zip");
    EXPECT_EQ(record.GetTargetPath(), "/dl/url-name.zip");

    // Passing a server name is not a pure query: it is stored in RemoteFileName, which is why the
    // display name checked below changes as well.
    EXPECT_EQ(record.GetTargetPath("Server.ZIP"), "/dl/Server.ZIP");
    EXPECT_EQ(record.RemoteFileName, "Server.ZIP");
    EXPECT_EQ(record.GetFileNameLower(), "server.zip");

    record.SetSaveAs("Chosen.zip");
    EXPECT_EQ(record.GetFileName(), "Chosen.zip");
    // With true as the second argument the given name replaces even a chosen SaveAs, and the third
    // argument is used in place of SaveDir.
    EXPECT_EQ(record.GetTargetPath("again.zip", true, "/other/"), "/other/again.zip");
    EXPECT_EQ(record.SaveAs, "again.zip");

    // Without a parsed URL the display name is empty, even though SaveAs is set.
    TDownloadFileData withoutURL(0, nullptr, &options, false);
    withoutURL.SetSaveAs("name.zip");
    EXPECT_EQ(withoutURL.GetFileName(), "");
}

TEST_F(DownloadRecord, SetURLCarriesTheLoginIntoTheParsedURL)
{
    TDownloadFileData record(0, nullptr, &options, false);
    // An empty address on a record that has no parsed URL yet fails and creates nothing.
    EXPECT_FALSE(record.SetURL(""));
    EXPECT_EQ(record.ParsedURL, nullptr);

    // The login fields must be filled before SetURL, which copies them into the parsed URL.
    record.User = "ann";
    record.Password = "secret";
    record.UseLogin = LoginGiven;
    ASSERT_TRUE(record.SetURL("ftp://host.example/a.bin"));
    EXPECT_EQ(record.ParsedURL->User, "ann");
    EXPECT_EQ(record.ParsedURL->Password, "secret");
    EXPECT_TRUE(record.ParsedURL->HasUserInfo);

    const TURL *parsed = record.ParsedURL.get();
    record.UseLogin = 0;
    // Once a parsed URL exists, an empty address succeeds: it keeps the same object and only
    // brings its login up to date, here removing it because UseLogin is now 0.
    EXPECT_TRUE(record.SetURL(""));
    EXPECT_EQ(record.ParsedURL.get(), parsed);
    EXPECT_FALSE(record.ParsedURL->HasUserInfo);
}

// --- State changes ---

TEST_F(DownloadRecord, EnteringDownloadingTellsEveryone)
{
    TDownloadFileData &record = addRecord("http://host.example/file.zip");
    record.TaskTag = "task1";
    record.State = StateQueued;
    record.PausedForOthers = true;
    // Must follow the set-up, since Modified is checked below and has to start out false.
    forgetCalls();

    record.SetState(StateDownloading, SubStateReceiving, 0);

    EXPECT_EQ(record.State, StateDownloading);
    EXPECT_FALSE(record.PausedForOthers);
    EXPECT_TRUE(list.Modified);
    EXPECT_TRUE(list.AnyDownloading);
    // The record's address differs from run to run, so the expected text is built from the
    // pointer, printed in hexadecimal as the fake does.
    EXPECT_EQ(services.MainWindow.Calls, QStringList({"UpdateDownloadRow(0, false)", "RequestListRefresh()",
                                                      QStringLiteral("RepaintSectionsIfSelected(0x%1)")
                                                          .arg(reinterpret_cast<quintptr>(&record), 0, 16)}));
    // The 7 is the default ID from addRecord. The task event carries the same two numbers followed
    // by the TaskTag and the display name.
    EXPECT_EQ(services.Integration.Calls,
              QStringList({"RunPendingUpdateCheck()", "BroadcastEvent(qk_download_state, 7 3)",
                           "SendEventTo(zintrop.so, qk_download_state_task, 7 3 task1 file.zip)"}));
}

TEST_F(DownloadRecord, RepeatedStateOnlyRefreshes)
{
    TDownloadFileData &record = addRecord("http://host.example/file.zip");
    record.State = StatePaused;
    // Start with no counter marked stale, so that a mark found below must come from SetState.
    list.CounterStale.fill(false);
    forgetCalls();

    record.SetState(StatePaused, 0, 0);

    EXPECT_FALSE(list.Modified);
    EXPECT_TRUE(list.CounterStale[TDownloadFileList::QueuedCounter]);
    // Repeating a stopped state still asks for a queue pass and redraws the row, while the list
    // refresh, the broadcast and the Modified mark are kept for a real change.
    EXPECT_EQ(list.Requests, QStringList{"Schedule(0, -999)"});
    EXPECT_TRUE(services.MainWindow.wasCalled("UpdateDownloadRow"));
    EXPECT_FALSE(services.MainWindow.wasCalled("RequestListRefresh"));
    EXPECT_FALSE(services.Integration.wasCalled("BroadcastEvent"));
}

TEST_F(DownloadRecord, CompletedVideoPageLeavesEverythingAlone)
{
    TDownloadFileData &record = addRecord("http://host.example/watch");
    record.State = StateDownloading;
    // A resolved media URL makes SetState ignore StateDownloaded. It returns before touching the
    // state, the counters, the window or the queue, so nothing takes the finished page for a
    // finished video.
    record.ResolvedMediaURL = "http://media.example/v.mp4";
    list.CounterStale.fill(false);
    forgetCalls();

    record.SetState(StateDownloaded, 0, 0);

    EXPECT_EQ(record.State, StateDownloading);
    EXPECT_FALSE(list.CounterStale[TDownloadFileList::ActiveCounter]);
    EXPECT_TRUE(services.MainWindow.Calls.isEmpty());
    EXPECT_TRUE(list.Requests.isEmpty());
}

TEST_F(DownloadRecord, ProgressWindowShowsTheStatusText)
{
    struct Case
    {
        quint8 state;
        quint8 subState;
        qint32 section;
        QString text;
    };
    const QString sending = DownloadSubStateNames[SubStateSendingRequest];
    // Sections are numbered from 0 inside and from 1 on screen, so section 4 reads №5. The number
    // appears while connecting or sending a request; the receiving and error texts come without
    // it.
    const Case cases[] = {
        {StateDownloading, SubStateSendingRequest, 0, sending + QStringLiteral(" №1")},
        {StateDownloading, SubStateConnecting, 4,
         DownloadSubStateNames[SubStateConnecting] + QStringLiteral(" №5")},
        {StateDownloading, SubStateReceiving, 4, DownloadSubStateNames[SubStateReceiving]},
        {StateError, 0, 2, DownloadStateNames[StateError]},
    };
    TDownloadFileData &record = addRecord("http://host.example/file.zip");
    showProgressWindow(record);
    for (const Case &c : cases) {
        services.Dialogs.Calls.clear();
        record.SetState(c.state, c.subState, c.section);
        EXPECT_EQ(services.Dialogs.callsStartingWith("ProgressWindow.SetState"),
                  QStringList{QStringLiteral("ProgressWindow.SetState(%1, %2)").arg(c.state).arg(c.text)});
    }
}

TEST_F(DownloadRecord, StoppedStatesAskForAQueuePass)
{
    struct Case
    {
        const char *what;
        quint8 state;
        qint32 gate;
        QString nextURL;
        qint32 nextPage;
        bool passRequested;
    };
    // A stop normally frees a place in the queue, so a pass is requested. A completed record with
    // a following part or playlist page is the exception, as is a move to queued. The value -1 in
    // nextPage means that no page follows. A closed gate does not hold back the request; dealing
    // with it is left to the list.
    const Case cases[] = {
        {"paused", StatePaused, 1, "", -1, true},
        {"error", StateError, 1, "", -1, true},
        {"completed", StateDownloaded, 1, "", -1, true},
        {"gate held (the list keeps the request)", StatePaused, 0, "", -1, true},
        {"next video part follows", StateDownloaded, 1, "http://host.example/part2", -1, false},
        {"next playlist page follows", StateDownloaded, 1, "", 1, false},
        {"queued", StateQueued, 1, "", -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDownloadFileData &record = addRecord("http://host.example/file.zip");
        record.State = StateDownloading;
        record.Sheduled = 1;
        record.Speed = 5000;
        record.nextturl = c.nextURL;
        record.NextPageState = c.nextPage;
        list.SchedulerGate = c.gate;
        forgetCalls();

        record.SetState(c.state, 0, 0);

        EXPECT_EQ(list.Requests.contains("Schedule(0, -999)"), c.passRequested);
        // Stopping clears the speed, but queuing leaves the 5000 in place.
        EXPECT_EQ(record.Speed, c.state == StateQueued ? 5000 : 0);
        // Only completion resets this mark; a paused or failed record keeps it.
        EXPECT_EQ(record.Sheduled, c.state == StateDownloaded ? 0 : 1);
    }
}

TEST_F(DownloadRecord, ErrorWithDeleteOnErrorAsksForDeletion)
{
    TDownloadFileData &record = addRecord("http://host.example/file.zip", 12);
    record.deliferr = 1;
    record.SetState(StateError, 0, 0);
    // The ID is followed by a space in the text handed over. StateError also asks for a queue
    // pass, so first() verifies that the deletion request goes out ahead of it.
    EXPECT_EQ(list.Requests.first(), "DeleteByIDs(12 , 0, 0)");

    // Completing clears the flag, so a later error would not delete the finished download.
    record.SetState(StateDownloaded, 0, 0);
    EXPECT_EQ(record.deliferr, 0);

    TDownloadFileData &hidden = addRecord("http://host.example/update.xml", 13, true);
    hidden.deliferr = 1;
    forgetCalls();
    // A hidden record is not deleted on error even with the flag set.
    hidden.SetState(StateError, 0, 0);
    EXPECT_FALSE(list.Requests.join(' ').contains("DeleteByIDs"));
}

TEST_F(DownloadRecord, ErroringPlaysTheSoundAndShowsABalloon)
{
    options.BaloonTrayDownloadError = true;
    // The balloon's text is looked up by section and number, then joined with the file name,
    // giving "Download error: file.zip".
    services.MainWindow.LanguageTexts[{int(TLanguageSection::DownloadMessages), 20054}] = "Download error";

    TDownloadFileData &record = addRecord("http://host.example/file.zip");
    record.SetState(StateErroring, 0, 0);
    EXPECT_TRUE(services.MainWindow.wasCalled("QueueEventSound"));
    EXPECT_EQ(services.MainWindow.callsStartingWith("QueueEventSound"), QStringList{"QueueEventSound(3)"});
    EXPECT_EQ(services.MainWindow.callsStartingWith("ShowTrayBalloon"),
              QStringList{"ShowTrayBalloon(Tarvelo, Download error: file.zip, 3, 10)"});

    // Unlike the first record, this one is built with a log handler and points to a folder. The
    // sound is still played, but there is no balloon.
    TDownloadFileData siteExplorerRecord(0, &list, &options, false, [](const TLogItem &) {});
    siteExplorerRecord.SetURL("ftp://host.example/dir/");
    forgetCalls();
    siteExplorerRecord.SetState(StateErroring, 0, 0);
    EXPECT_TRUE(services.MainWindow.wasCalled("QueueEventSound"));
    EXPECT_FALSE(services.MainWindow.wasCalled("ShowTrayBalloon"));

    TDownloadFileData &hidden = addRecord("http://host.example/update.xml", 8, true);
    forgetCalls();
    // Hidden records fail silently.
    hidden.SetState(StateErroring, 0, 0);
    EXPECT_FALSE(services.MainWindow.wasCalled("QueueEventSound"));
}

TEST_F(DownloadRecord, HiddenErrorsCountTowardsAnUpdateCheck)
{
    TDownloadFileData &hidden = addRecord("http://host.example/update.xml", 8, true);
    // Starting at 3 makes the next hidden error the fourth, the one that raises UpdateCheckPending
    // and hides the check window.
    CoreState().HiddenDownloadErrorCounter = 3;
    hidden.SetState(StateError, 0, 0);
    EXPECT_EQ(CoreState().HiddenDownloadErrorCounter, 4);
    EXPECT_TRUE(CoreState().UpdateCheckPending);
    EXPECT_TRUE(services.Integration.wasCalled("HideUpdateCheckWindow"));

    // Cleared by hand to show that the fifth error does not raise it again but sets the counter
    // back to 0. The state is StateError both times, so repeated errors are counted too.
    CoreState().UpdateCheckPending = false;
    hidden.SetState(StateError, 0, 0);
    EXPECT_EQ(CoreState().HiddenDownloadErrorCounter, 0);
    EXPECT_FALSE(CoreState().UpdateCheckPending);
}

TEST_F(DownloadRecord, QueuedRecordAsksForAQueuePassWhenWanted)
{
    TDownloadFileData &record = addRecord("http://host.example/file.zip");
    record.SetState(StateQueued, 0, 0);
    // Queuing alone asks for nothing; QueuePassWanted has to be set on the list.
    EXPECT_FALSE(CoreState().QueuePassRequested);

    list.QueuePassWanted = true;
    record.SetState(StateQueued, 0, 0);
    EXPECT_TRUE(CoreState().QueuePassRequested);
    // With a main window present the wish is only noted in CoreState, and Schedule is not called
    // from inside SetState.
    EXPECT_TRUE(list.Requests.isEmpty());

    AppContext().MainWindow = nullptr; // without a main window the pass runs at once
    record.SetState(StateQueued, 0, 0);
    EXPECT_EQ(list.Requests, QStringList{"Schedule(0, -999)"});
}

TEST_F(DownloadRecord, LeavingDownloadingRestoresTheFirstURL)
{
    TDownloadFileData &record = addRecord("http://mirror.example/file.zip");
    record.RestoreURL = "http://host.example/file.zip";
    record.MirrorRotationStarted = true;

    record.SetState(StateDownloading, SubStateConnecting, 0);
    // Entering the downloading state must keep the mirror's address, as that is the one being
    // downloaded from.
    EXPECT_EQ(record.URL, "http://mirror.example/file.zip");

    record.SetState(StatePausing, 0, 0);
    // Any move out of downloading, here to pausing, puts the first address back, parses it again
    // and forgets the rotation, so the next start begins from the original host.
    EXPECT_EQ(record.URL, "http://host.example/file.zip");
    EXPECT_EQ(record.ParsedURL->Host, "host.example");
    EXPECT_TRUE(record.RestoreURL.isEmpty());
    EXPECT_FALSE(record.MirrorRotationStarted);
}

// --- Progress ---

TEST_F(DownloadRecord, ProgressRepaintsOncePerTick)
{
    TDownloadFileData &record = addRecord("http://host.example/file.zip");
    record.State = StateDownloading;
    record.extdid = "ext1"; // an external download counts as active without a transfer
    record.extdstate = 1;
    list.GetActiveCount();
    showProgressWindow(record);
    CoreState().TickCount = 5;

    // Both calls fall in tick 5. The second one still updates the record and the total speed, but
    // the window and the row keep showing the first call's figures until the tick changes.
    record.UpdateProgress(1000, 10, 5000, 100, 0.5, 50);
    record.UpdateProgress(2000, 0, 5000, 200, 0.25, 0);

    // The newer speed replaces the older one: 2000, not 1000 + 2000.
    EXPECT_EQ(CoreState().TotalSpeed, 2000);
    EXPECT_EQ(record.DownloadedSize, 200);
    EXPECT_EQ(record.UploadedSize, 50);
    // The remaining time is given in days and shown in seconds: 0.5 * 86400 = 43200.
    EXPECT_EQ(services.Dialogs.callsStartingWith("ProgressWindow.SetProgress"),
              QStringList{"ProgressWindow.SetProgress(1000, 0, true, 43200, 100, 5000)"});
    EXPECT_EQ(services.MainWindow.callsStartingWith("UpdateDownloadRow").size(), 1);

    CoreState().TickCount = 6;
    record.UpdateProgress(3000, 0, 5000, 300, 0.1, 0);
    // The new tick lets one more update through, making two out of three calls.
    EXPECT_EQ(services.Dialogs.callsStartingWith("ProgressWindow.SetProgress").size(), 2);
    EXPECT_EQ(services.MainWindow.callsStartingWith("RepaintSectionsIfSelected").size(), 2);
}

TEST_F(DownloadRecord, LogErrorsBecomeTheLastError)
{
    // Declared before the record because the handler keeps a reference to it and must not outlive
    // it.
    std::vector<QString> handed;
    TDownloadFileData record(0, nullptr, &options, false,
                             [&](const TLogItem &item) { handed.push_back(item.Text); });
    // With Filter at 0 both lines are kept, the information line as well as the error.
    record.LogList.Filter = 0;
    record.Log(DownloadLogOwner, TLogKind::Information, "Connecting");
    record.Log(2, TLogKind::Error, "Connection refused");
    // Only an entry of kind Error sets LastError; its owner, here section 2, makes no difference
    // to that.
    EXPECT_EQ(record.LastError, "Connection refused");
    EXPECT_EQ(record.LogList.Items.size(), 2u);
    EXPECT_EQ(handed, (std::vector<QString>{"Connecting", "Connection refused"}));
}

// --- Properties ---

TEST_F(DownloadRecord, ApplyPropertiesStoresTheValuesThenRefreshes)
{
    TDownloadFileData &record = addRecord("http://host.example/file.zip");
    // These starting values differ from what is applied below, so the checks can tell a field that
    // was overwritten from one that was left alone.
    record.UseLogin = LoginGiven;
    record.Referer = "http://old.example/";
    record.ExtraCookies = "a=1";
    record.aropt = "--run";
    record.videoq = 3;
    showProgressWindow(record);

    TDownloadProperties values;
    values.URL = "http://host.example/new.zip";
    values.SaveDir = "/new";
    values.Comment = "note";
    values.SaveAs = "chosen.zip";
    values.User = "bob";
    values.Password = "pw";
    values.MaxSections = 4;
    values.NodeID = 1;
    // Special values steer single fields: ClearRefererText empties the referer, while
    // NotChangeText and a videoq of -2 keep what the record had. ProxyID -1, by contrast, is
    // stored as it stands.
    values.Referer = ClearRefererText;
    values.Mirrors = "http://m1.example/new.zip\r\nhttp://m2.example/new.zip";
    values.Priority = PriorityHigh;
    values.ProxyID = -1;
    values.FTPSSLType = 3;
    values.videoq = -2;
    values.aropt = NotChangeText;
    values.TaskTag = "t";
    values.videotids = "137";
    values.UserAgent = "Agent/1";
    record.ApplyProperties(values);

    // The missing slash at the end is added, so file names can be appended directly to SaveDir.
    EXPECT_EQ(record.SaveDir, "/new/");
    EXPECT_EQ(record.Comment, "note");
    EXPECT_EQ(record.Referer, "");
    EXPECT_EQ(record.SaveAs, "chosen.zip");
    // UseLogin is taken from the values, where it was not set, so the record's earlier LoginGiven
    // is lost; the user name still reaches the parsed URL.
    EXPECT_EQ(record.UseLogin, 0);
    EXPECT_EQ(record.ParsedURL->URL, "http://host.example/new.zip");
    EXPECT_EQ(record.ParsedURL->User, "bob");
    EXPECT_EQ(record.MaxSections, 4);
    EXPECT_EQ(record.Priority, PriorityHigh);
    EXPECT_EQ(record.ProxyID, -1);
    EXPECT_EQ(record.FTPSSLType, 3);
    EXPECT_EQ(record.ExtraCookies, "a=1");
    EXPECT_EQ(record.videoq, 3);
    EXPECT_EQ(record.aropt, "--run");
    EXPECT_EQ(record.TaskTag, "t");
    EXPECT_EQ(record.videotids, "137");
    EXPECT_EQ(record.UserAgent, "Agent/1");
    ASSERT_NE(record.Mirrors, nullptr);
    EXPECT_EQ(record.Mirrors->GetCount(), 2);
    EXPECT_TRUE(list.Modified);
    // The unchanged category only repaints the row; the progress window gets one full refresh.
    EXPECT_EQ(services.MainWindow.Calls, QStringList{"UpdateDownloadRow(0, true)"});
    EXPECT_EQ(services.Dialogs.Calls, QStringList{"ProgressWindow.UpdateAll()"});

    // An empty mirror text removes the whole mirror object instead of leaving an empty one, so
    // code that reads Mirrors must allow for null.
    values.Mirrors.clear();
    values.NodeID = 9;
    forgetCalls();
    record.ApplyProperties(values);
    EXPECT_EQ(record.Mirrors, nullptr);
    EXPECT_EQ(record.NodeID, 9);
    // A changed category may move the record in or out of the shown rows, so the rows are
    // refreshed together instead of just one being redrawn.
    EXPECT_EQ(services.MainWindow.Calls, QStringList{"RefreshDownloadRows()"});
}

TEST_F(DownloadRecord, ApplyPropertiesKeepsAReportedStatisticsState)
{
    struct Case
    {
        qint32 before;
        qint32 given;
        QString url;
        qint32 after;
    };
    // A given 2 replaces 0 and 1. A given 0 clears 2 but leaves 1 alone, and a given 1 does not
    // lower a 2. The value -1 is ignored for an ordinary address and stored only for
    // GroupPropertiesURL.
    const Case cases[] = {
        {0, 2, "http://host.example/f", 2},  {1, 2, "http://host.example/f", 2},
        {2, 0, "http://host.example/f", 0},  {1, 0, "http://host.example/f", 1},
        {0, -1, "http://host.example/f", 0}, {0, -1, GroupPropertiesURL, -1},
        {2, 1, "http://host.example/f", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 given %2 on %3").arg(c.before).arg(c.given).arg(c.url).toStdString());
        TDownloadFileData record(0, nullptr, &options, false);
        record.stodt = c.before;
        TDownloadProperties values;
        values.URL = c.url;
        values.stodt = c.given;
        record.ApplyProperties(values);
        EXPECT_EQ(record.stodt, c.after);
    }
}

TEST_F(DownloadRecord, PluginPropertiesChangeOnlyWhatIsGiven)
{
    TDownloadFileData &record = addRecord("http://host.example/file.zip");
    record.SetSaveAs("kept.zip");
    record.MaxSections = 3;
    record.Comment = "old";
    record.Mirrors = std::make_unique<TMirrors>();
    record.Mirrors->SetFromText("http://m.example/file.zip", false);

    // Empty strings and zeros mean "leave as is", so only the folder changes. This differs from
    // ApplyProperties, where an empty mirror text drops the mirrors.
    record.ApplyPluginProperties("", "/plug", "", "_EMPTY_", 0, 0, "", "", "");

    EXPECT_EQ(record.SaveDir, "/plug/");
    EXPECT_EQ(record.SaveAs, "kept.zip");
    EXPECT_EQ(record.MaxSections, 3);
    EXPECT_EQ(record.Comment, "old");
    EXPECT_EQ(record.NodeID, 1);
    EXPECT_EQ(record.URL, "http://host.example/file.zip");
    ASSERT_NE(record.Mirrors, nullptr);
    EXPECT_EQ(record.Mirrors->GetCount(), 1);
}

// --- State helpers ---

TEST_F(DownloadRecord, SectionLimitFollowsRecordSiteAndOptions)
{
    struct Case
    {
        const char *what;
        qint32 own;
        qint32 site;
        qint32 speedMode;
        quint8 gzip;
        qint32 expected;
    };
    options.MaxNumberSections = 5;
    options.SpeedModePar11 = 2;
    options.SpeedModePar21 = 1;
    // The record's own limit wins over the site's, and the site's over the options' 5. The speed
    // mode then lowers the result: 8 becomes 2 through SpeedModePar11 or 1 through SpeedModePar21.
    // A gzip body is limited to one section whatever the record asks for.
    const Case cases[] = {
        {"own limit", 8, 3, SpeedModeUnlimited, 0, 8},
        {"site rule", 0, 3, SpeedModeUnlimited, 0, 3},
        {"options", 0, 0, SpeedModeUnlimited, 0, 5},
        {"average speed lowers it", 8, 0, SpeedModeAverage, 0, 2},
        {"slow speed lowers it", 8, 0, SpeedModeSlow, 0, 1},
        {"gzip body", 8, 0, SpeedModeUnlimited, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDownloadFileData record(0, nullptr, &options, false);
        record.MaxSections = c.own;
        record.SiteMaxSections = c.site;
        record.isgzip = c.gzip;
        options.SpeedMode = c.speedMode;
        EXPECT_EQ(record.GetMaxSections(false), c.expected);
    }
}

TEST_F(DownloadRecord, FtpsModeComesFromRecordOrOptions)
{
    options.FTPSSLType = 2;
    TDownloadFileData record(0, nullptr, &options, false);
    // Own values 0 and 1 give the 2 from the options. The other rows match the own value less two:
    // 2 gives 0 and 4 gives 2.
    const std::pair<quint8, quint8> cases[] = {{0, 2}, {1, 2}, {2, 0}, {4, 2}};
    for (const auto &[own, mode] : cases) {
        record.FTPSSLType = own;
        // The cast makes a failure print a number; a quint8 would be written as a character.
        EXPECT_EQ(record.GetFTPSSLMode(), mode) << int(own);
    }
}

TEST_F(DownloadRecord, HoldSchedulerGatesTheQueuePass)
{
    TDownloadFileData &record = addRecord("http://host.example/file.zip");
    // The argument works the opposite way to the method's name: false closes the gate and true
    // opens it again.
    record.HoldScheduler(false);
    EXPECT_EQ(list.SchedulerGate, 0);
    EXPECT_TRUE(list.Requests.isEmpty());

    record.HoldScheduler(true);
    EXPECT_EQ(list.SchedulerGate, 1);
    EXPECT_EQ(list.Requests, QStringList{"Schedule(0, -999)"});
    // Opening an open gate does not raise it above 1, so calls need not be paired, but each one
    // still asks for a queue pass.
    record.HoldScheduler(true);
    EXPECT_EQ(list.SchedulerGate, 1);
    EXPECT_EQ(list.Requests.size(), 2);
}

TEST_F(DownloadRecord, TouchDateAddedMovesTheRecordToTheNewestEnd)
{
    TDownloadFileData &first = addRecord("http://host.example/1", 1);
    addRecord("http://host.example/2", 2);
    addRecord("http://host.example/3", 3);
    first.ReplaceOnRestart = true;
    clock.setNow(46000.25);

    first.TouchDateAdded();
    // The order is now 2, 3, 1. Only the owning pointers move, so the reference in first still
    // refers to the same record.
    EXPECT_EQ(list.Items.back()->ID, 1);
    EXPECT_EQ(first.Date, 46000.25);
    EXPECT_FALSE(first.ReplaceOnRestart);
    EXPECT_TRUE(list.Modified);

    // New items now go to the front, so that is the end record 3 moves to. The order becomes 3, 2,
    // 1, which puts record 1 at index 2.
    options.IAddItemToBegin = true;
    list.FindByID(3)->TouchDateAdded();
    EXPECT_EQ(list.Items.front()->ID, 3);
    EXPECT_EQ(list.IndexOfID(1), 2);
}

TEST_F(DownloadRecord, WindowHelpersReachOnlyAVisibleWindow)
{
    TDownloadFileData &record = addRecord("http://host.example/file.zip");
    // Without a window the helpers still store their values and merely skip the display.
    record.AddDownloadTime(5);
    record.SetResumeMode(ResumeSupported);
    EXPECT_EQ(record.DownloadTime, 5);
    EXPECT_TRUE(services.Dialogs.Calls.isEmpty());

    showProgressWindow(record);
    record.AddDownloadTime(3);
    record.SetResumeMode(ResumeNotSupported);
    record.SetCommentIfEmpty("3:15");
    // The comment is already "3:15", so this call changes nothing and does not reach the window
    // either.
    record.SetCommentIfEmpty("ignored");
    EXPECT_EQ(record.Comment, "3:15");
    // The time shown is the running total, 5 + 3 = 8, not the last step added.
    EXPECT_EQ(services.Dialogs.Calls,
              QStringList({"ProgressWindow.SetElapsedTime(8)", "ProgressWindow.SetResumeSupport(1)",
                           "ProgressWindow.SetComment(3:15)"}));

    record.CloseProgressWindow();
    EXPECT_FALSE(record.IsProgressWindowVisible());
    // Closing and releasing are separate steps: the window object is destroyed here, once it is no
    // longer visible.
    record.FreeHiddenProgressWindow();
    EXPECT_EQ(record.ProgressForm, nullptr);
}

TEST_F(DownloadRecord, NewProgressWindowOpensNearTheForegroundOne)
{
    TDownloadFileData &first = addRecord("http://host.example/1", 1);
    TDownloadFileData &second = addRecord("http://host.example/2", 2);
    first.ShowProgressWindow(false);
    // No window is in front yet, so there is none to be placed beside and null is passed.
    EXPECT_EQ(services.Dialogs.callsStartingWith("ProgressWindow.PlaceNear"),
              QStringList{"ProgressWindow.PlaceNear(null)"});

    services.Dialogs.ForegroundWindow = first.ProgressForm.get();
    services.Dialogs.Calls.clear();
    second.ShowProgressWindow(false);
    EXPECT_EQ(services.Dialogs.callsStartingWith("ProgressWindow.PlaceNear"),
              QStringList{QStringLiteral("ProgressWindow.PlaceNear(0x%1)")
                              .arg(reinterpret_cast<quintptr>(first.ProgressForm.get()), 0, 16)});
    EXPECT_TRUE(second.IsProgressWindowVisible());

    // With true, a window that is already open is closed instead of being shown again.
    second.ShowProgressWindow(true);
    EXPECT_FALSE(second.IsProgressWindowVisible());

    TDownloadFileData outsideList(0, nullptr, &options, false);
    // A record that belongs to no list gets no window at all, so ProgressForm stays null.
    outsideList.ShowProgressWindow(false);
    EXPECT_EQ(outsideList.ProgressForm, nullptr);
}

TEST_F(DownloadRecord, MarkAsReadHonoursTheChosenAction)
{
    options.IReadType = 2;
    // The record becomes read only when the action equals IReadType, here 2; actions 1 and -1
    // leave it unread.
    const std::pair<qint32, bool> cases[] = {{1, true}, {2, false}, {-1, false}};
    for (const auto &[action, stillUnread] : cases) {
        TDownloadFileData record(0, nullptr, &options, false);
        record.MarkAsUnread();
        record.MarkAsRead(action);
        EXPECT_EQ(record.NotRead, stillUnread) << action;
    }
}

TEST_F(DownloadRecord, IdleLogIsReleasedAfterHalfADay)
{
    TDownloadFileData &record = addRecord("http://host.example/file.zip");
    const std::pair<int, bool> cases[] = {{11, true}, {13, false}};
    for (const auto &[hours, kept] : cases) {
        // Each round starts with one fresh line, so the idle time is measured from that line and
        // not from the previous round. The limit lies between the 11 and 13 hours tried.
        record.LogList.Clear();
        record.Log(DownloadLogOwner, TLogKind::Information, "line");
        clock.advanceMs(qint64(hours) * 3600 * 1000);
        record.ReleaseIdleLog(nullptr);
        EXPECT_EQ(!record.LogList.Items.empty(), kept) << hours;
    }
    record.Log(DownloadLogOwner, TLogKind::Information, "line");
    clock.advanceMs(qint64(20) * 3600 * 1000);
    // The log passed in is spared however long it has been idle, here 20 hours, so a log still in
    // use is not emptied.
    record.ReleaseIdleLog(&record.LogList);
    EXPECT_FALSE(record.LogList.Items.empty());
}

TEST_F(DownloadRecord, SocketCleanupIsRequestedOnlyWithAMainWindow)
{
    RequestSocketCleanup();
    EXPECT_TRUE(CoreState().SocketCleanupRequested);

    // Reset by hand, or the flag left by the first call would hide the result of the second.
    CoreState().SocketCleanupRequested = false;
    AppContext().MainWindow = nullptr;
    RequestSocketCleanup();
    EXPECT_FALSE(CoreState().SocketCleanupRequested);
}

} // namespace
