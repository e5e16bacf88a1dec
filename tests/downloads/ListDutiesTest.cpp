// The list's maintenance duties, each called directly as often as a case needs (one call per simulated
// second or tick); downloads run on transfers without sections, or as external downloads.
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "FakeServices.h"
#include "ObservedList.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "fakes/BareTransfer.h"
#include "foundation/ExtFunc.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "services/DialogServices.h"
#include "transfer/DownloadFile.h"

namespace {

// Builds downloads in an ObservedList, calls one maintenance duty and then reads the records,
// their logs and the calls that the fake services noted. add() makes a bare record in a given
// state; addRunning() and addExternal() build on it, with a transfer of its own or with the
// external downloader's fields. The records and the list point to options, which is therefore
// declared before the list and outlives it. State written straight into a record bypasses the
// list, so its counters are reset afterwards where a duty depends on them.
class ListDuties : public ::testing::Test
{
protected:
    // The stall tests count from this value: it is where YtdlCountdown starts and the number in
    // the external downloader's timeout line.
    ListDuties() { options.AntiFreezeTimerInterval = 90; }

    // IDs come from NextID in the order of the calls, starting at 1, and some tests rely on that
    // when they name downloads by number. The list owns the record; the reference stays valid
    // until Items is cleared.
    TDownloadFileData &add(quint8 state)
    {
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        TDownloadFileData &record = *owned;
        record.ID = list.NextID++;
        record.SetURL(QStringLiteral("http://files.example/f%1.bin").arg(record.ID));
        record.FileName = folders.root() + QStringLiteral("f%1.bin").arg(record.ID);
        record.State = state;
        list.Items.push_back(std::move(owned));
        list.ItemsChanged();
        list.ResetCounters();
        return record;
    }

    // A download that runs on a transfer of its own.
    TDownloadFileData &addRunning(quint8 priority = PriorityNormal, quint8 resumeMode = ResumeSupported)
    {
        // The record starts as paused and gets to StateDownloading through its transfer, so the
        // transfer has to be attached to the record before it is started and changes state.
        TDownloadFileData &record = add(StatePaused);
        record.Priority = priority;
        record.ResumeMode = resumeMode;
        auto *transfer = new BareTransfer(&record.AsTransferOwner());
        record.Transfer = transfer;
        transfer->SetSource(*record.ParsedURL, nullptr, record.FileName, 0, {}, {}, 0, false);
        transfer->Start();
        transfer->SetState(TransferStates::Downloading);
        return record;
    }

    // A download that the external downloader reports running.
    TDownloadFileData &addExternal()
    {
        // No transfer is attached, so nothing moves DownloadedSize by itself; a test sets it by
        // hand to imitate progress.
        TDownloadFileData &record = add(StateDownloading);
        record.extdid = QStringLiteral("job%1").arg(record.ID);
        record.extdstate = 1;
        return record;
    }

    TestFolders folders;
    FakeServices services;
    FakeClock clock;
    TProgrammOptions options;
    ObservedList list{&options};
};

QStringList logTexts(const TDownloadFileData &record)
{
    QStringList texts;
    for (const TLogItem &item : record.LogList.Items)
        texts << item.Text;
    return texts;
}

} // namespace

TEST_F(ListDuties, StallWatchdogTimesOutOnlyTheVideoToolAfterItsCountdown)
{
    struct Case
    {
        const char *name;
        bool videoTool;
        bool countdownCleared; // the countdown was reset to 0 after the last data, as a stop does
        qint32 byteAtCall;     // one more byte arrives before this call; 0: none
        qint32 timeoutAtCall;  // 0: never within the run
    };
    // Five quiet calls pass without effect and the next 90 each take one off, so a timeout comes
    // 95 calls after the last data. A byte before call 50 is taken as progress by that call, which
    // gives 50 + 95 = 145. A countdown at 0 is not taken further down, and new data sets it to 90
    // again.
    const Case cases[] = {
        {"no data: six calls start the countdown, 89 more end it", true, false, 0, 95},
        {"one byte restarts the count", true, false, 50, 50 + 95},
        {"a countdown at 0 never ends", true, true, 0, 0},
        {"until data arrives again", true, true, 150, 150 + 95},
        {"a plain download is left to its transfer", false, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Records of earlier cases stay in the list, but stopped, so the results below must carry
        // the ID of this case's own record.
        TDownloadFileData &record = addRunning();
        if (c.videoTool)
            record.dbyytdl = 1;
        record.DownloadedSize = 1000;
        // This call is not among those counted below; it makes the 1000 bytes known, so that the
        // loop starts from a full countdown.
        list.CheckStalledDownloads(); // takes the data that arrived as progress
        ASSERT_EQ(record.YtdlCountdown, 90);
        if (c.countdownCleared)
            record.YtdlCountdown = 0;
        list.ytdlResults.clear();
        qint32 timedOutAt = 0;
        // The limit of 300 leaves room for the latest expected timeout, at call 150 + 95 = 245, so
        // 0 afterwards means that none came.
        for (qint32 call = 1; call <= 300 && timedOutAt == 0; ++call) {
            if (call == c.byteAtCall)
                ++record.DownloadedSize;
            list.CheckStalledDownloads();
            if (!list.ytdlResults.isEmpty())
                timedOutAt = call;
        }
        EXPECT_EQ(timedOutAt, c.timeoutAtCall);
        if (timedOutAt != 0) {
            EXPECT_EQ(list.ytdlResults, QStringList{QString::number(record.ID) + QStringLiteral(" timeout_by_qk")});
        }
        // The check reports a timeout and leaves the download running.
        EXPECT_EQ(record.State, StateDownloading);
        record.Stop(false);
    }
}

TEST_F(ListDuties, StalledExternalDownloadYieldsItsSlotOnlyWhenOthersWait)
{
    TDownloadFileData &external = addExternal();
    external.DownloadedSize = 500;
    list.CheckStalledDownloads();
    // The call before the loop takes the 500 bytes as progress, so these are 95 quiet calls, just
    // enough for the first timeout.
    for (int call = 1; call <= 95; ++call)
        list.CheckStalledDownloads();
    const QString timeoutLine = QStringLiteral("No data from External Downloader [timeout 90sec. exceeded]");
    EXPECT_EQ(logTexts(external), QStringList{timeoutLine});
    EXPECT_EQ(external.State, StateDownloading);
    EXPECT_EQ(external.YtdlCountdown, 90) << "nobody waits: the countdown starts again";
    EXPECT_FALSE(services.Integration.Calls.join(u'\n').contains(u"PauseExternal"));

    // A queued download is what makes the next timeout cost the external one its slot. The
    // counters are reset so that the list knows of it.
    add(StateQueued);
    list.ResetCounters();
    // This time 90 calls are enough: no data has come since the last timeout, so the five calls
    // without effect are not repeated and each call takes one off the restarted countdown.
    for (int call = 1; call <= 90; ++call)
        list.CheckStalledDownloads();
    // The log keeps the first timeout's line, so the second adds another copy, followed by the
    // reason for the pause.
    EXPECT_EQ(logTexts(external),
              QStringList({timeoutLine, timeoutLine, QStringLiteral("Temporarily pause downloading to download other")}));
    // It goes back to the queue instead of being paused, so it can run again later, and
    // PausedForOthers records why it gave way.
    EXPECT_EQ(external.State, StateQueued);
    EXPECT_TRUE(external.PausedForOthers);
    EXPECT_TRUE(services.Integration.Calls.contains(QStringLiteral("PauseExternal(%1, false)").arg(external.ID)));
    EXPECT_TRUE(list.ytdlResults.isEmpty());
}

TEST_F(ListDuties, TrimLogsKeepsTheNewestFiftyOrFiveAndTheShownLog)
{
    struct Case
    {
        const char *name;
        bool logTabEnabled;
        qint32 keptBeforeShown; // the first downloads with logs, in list order, that are cleared
    };
    const Case cases[] = {{"log tab enabled", true, 50}, {"log tab disabled", false, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Dropping the records of the case before keeps their logs from counting towards this
        // one's limit.
        list.Items.clear();
        list.ItemsChanged();
        services.MainWindow.LogTabsEnabled = c.logTabEnabled;
        QList<TDownloadFileData *> withLogs;
        TDownloadFileData *shown = nullptr;
        for (int i = 0; i < 61; ++i) {
            TDownloadFileData &record = add(StatePaused);
            record.Log(0, TLogKind::Information, QStringLiteral("line"));
            // The shown log belongs to the fourth download, well inside the stretch at the front
            // that gets cleared, so it survives because it is shown and not because of its place.
            if (i == 3)
                shown = &record;
            else
                withLogs << &record;
        }
        // As the newest record it would take up one of the kept places if downloads without a log
        // were counted.
        add(StatePaused); // without a log
        list.TrimLogs(&shown->LogList);

        // Of the 60 other logs, 50 or 5 stay, so the first 10 or 55 in list order are cleared. The
        // shown log takes none of the kept places; if it did, one more of the others would be
        // empty.
        const qsizetype cleared = withLogs.size() - c.keptBeforeShown;
        for (qsizetype i = 0; i < withLogs.size(); ++i)
            EXPECT_EQ(withLogs[i]->LogList.Items.empty(), i < cleared) << "download " << i;
        EXPECT_EQ(shown->LogList.Items.size(), 1u);
    }
}

TEST_F(ListDuties, TrimLogsClearsALogIdleForOverTwelveHoursWhateverTheCount)
{
    TDownloadFileData &older = add(StatePaused);
    TDownloadFileData &newer = add(StatePaused);
    older.Log(0, TLogKind::Information, QStringLiteral("old line"));
    clock.advanceMs(2 * 3600 * 1000);
    newer.Log(0, TLogKind::Information, QStringLiteral("newer line"));
    clock.advanceMs(11 * 3600 * 1000);

    // No log is shown, and two logs are below even the smaller limit of five, so age alone decides
    // here.
    list.TrimLogs(nullptr);
    EXPECT_TRUE(older.LogList.Items.empty()) << "13 hours idle";
    EXPECT_EQ(newer.LogList.Items.size(), 1u) << "11 hours idle";
}

TEST_F(ListDuties, EnforceMaxDownloadsStopsFromTheNewestEndByPriority)
{
    // Running downloads in list order: L low, N normal, H high; lower case cannot resume. The result shows
    // the ones still running and "-" for the ones put back into the queue.
    struct Case
    {
        const char *running;
        qint32 limit;
        bool askFirst;
        int answer; // 0: no question expected
        const char *after;
    };
    // Low priority goes first, then normal, then high, and within a priority the later download
    // goes first. "LNLNN" to 2 has to lose three: the L at the third place, the L at the first,
    // then the last N, which leaves "-N-N-". Answering No spares those that cannot resume even if
    // the limit stays exceeded: "nNn" to 1 gives up just its N. With askFirst off they are stopped
    // without a question.
    const Case cases[] = {
        {"LNLNN", 3, true, 0, "-N-NN"},
        {"LNLNN", 4, true, 0, "LN-NN"},
        {"LNLNN", 2, true, 0, "-N-N-"},
        {"HLN", 1, true, 0, "H--"},
        {"HNN", 0, true, 0, "---"},
        {"LNN", 3, true, 0, "LNN"},
        {"nnn", 1, true, MessageBoxNo, "nnn"},
        {"nNn", 1, true, MessageBoxNo, "n-n"},
        {"nnn", 1, true, MessageBoxYes, "n--"},
        {"nnn", 1, false, 0, "n--"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 to %2").arg(QLatin1String(c.running)).arg(c.limit).toStdString());
        list.Items.clear();
        list.ItemsChanged();
        services.MainWindow.Calls.clear();
        services.MainWindow.MessageBoxAnswers = {c.answer};
        options.IAskWhenStopUnsupportedResumeFiles = c.askFirst;
        options.MaxNumberSimultaneouslyDownloads = c.limit;
        // The letter picks the priority and its case the resume mode, so the order of the string
        // becomes the order of the list.
        for (const char kind : QByteArray(c.running)) {
            const char upper = char(QChar::toUpper(kind));
            addRunning(upper == 'L' ? PriorityLow : upper == 'H' ? PriorityHigh : PriorityNormal,
                       kind == upper ? ResumeSupported : ResumeNotSupported);
        }
        // The duty compares the number of running downloads with the limit, so the counters must
        // match the list just built.
        list.ResetCounters();

        list.EnforceMaxDownloads();
        QString after;
        for (const auto &record : list.Items) {
            // The length of the text so far is the index of the current record, which works
            // because the list keeps the order of c.running.
            after += record->State == StateDownloading ? QChar::fromLatin1(c.running[after.size()]) : u'-';
            if (record->State != StateDownloading) {
                EXPECT_EQ(record->State, StateQueued);
            }
        }
        EXPECT_EQ(after, QLatin1String(c.after));
        const QStringList questions = services.MainWindow.Calls.filter(QStringLiteral("ShowMessageBoxDontAsk"));
        if (c.answer == 0) {
            EXPECT_TRUE(questions.isEmpty()) << questions.join(u'\n').toStdString();
        } else {
            // Exactly one question is expected, although "nnn" to 1 has two downloads to stop: one
            // answer covers them all.
            EXPECT_EQ(questions, QStringList{QStringLiteral(
                                     "ShowMessageBoxDontAsk(3, 3.13054, 4.14170, 30, YES NO, YES, 4.14082, true, true)")});
        }
    }
}

TEST_F(ListDuties, ApplyCategoryFolderMovesOnlyUnfinishedDownloadsOfTheCategory)
{
    TMyNodeList categories(folders.root() + QStringLiteral("nodelist.xml"), AppContext().ProgramDir,
                           QStringLiteral("/dl/"));
    // The doubled slash and the trailing space make the folder differ from its normalized form, so
    // the check at the end shows that the stored path was cleaned up.
    const qint32 music = categories.AddNode(-1, 1, 0, QStringLiteral("Music"), QStringLiteral("/music//new "),
                                            QString(), 0, 0)
                             ->ID;
    services.MainWindow.CategoryTree = &categories;
    TDownloadFileData &done = add(StateDownloaded);
    TDownloadFileData &elsewhere = add(StatePaused);
    for (TDownloadFileData *record : {&done, &elsewhere})
        record->SaveDir = QStringLiteral("/old/");
    done.NodeID = music;

    // With true the call just tells whether a download would change; with false it makes the
    // change. Both say no while the category holds nothing but a completed download.
    EXPECT_FALSE(list.ApplyCategoryFolder(music, true)) << "only completed downloads in it";
    EXPECT_FALSE(list.ApplyCategoryFolder(music, false));

    TDownloadFileData &waiting = add(StateQueued);
    waiting.NodeID = music;
    waiting.SaveDir = QStringLiteral("/old/");
    EXPECT_TRUE(list.ApplyCategoryFolder(music, true));
    EXPECT_EQ(waiting.SaveDir, QStringLiteral("/old/")) << "a check changes nothing";
    // Adding records or setting fields may have marked the list already, so the flag is cleared to
    // tie it to the call that follows.
    list.Modified = false;
    EXPECT_TRUE(list.ApplyCategoryFolder(music, false));
    EXPECT_EQ(waiting.SaveDir, NormalizeDir(QStringLiteral("/music//new ")));
    EXPECT_TRUE(list.Modified);
    // Each of these two fails one condition: the first is in the category but completed, the
    // second is unfinished but outside it.
    EXPECT_EQ(done.SaveDir, QStringLiteral("/old/"));
    EXPECT_EQ(elsewhere.SaveDir, QStringLiteral("/old/"));
}

TEST_F(ListDuties, ReadMarksChangeOnlyListedCompletedDownloadsUpToABadToken)
{
    options.IReadType = 1;
    TDownloadFileData &first = add(StateDownloaded);
    TDownloadFileData &paused = add(StatePaused);
    TDownloadFileData &afterBadToken = add(StateDownloaded);
    for (TDownloadFileData *record : {&first, &paused, &afterBadToken})
        record->NotRead = true;
    // The row number has to be known for the repaint expected below to be recognized.
    first.RowIndex = 7;

    // Reading stops at "x", so the 3 after it is not reached. ID 2 is reached but is not
    // completed, so its mark stays as well.
    list.MarkAsReadByIDs(QStringLiteral("1 2 x 3 "));
    EXPECT_FALSE(first.NotRead) << "the explicit command, whatever IReadType says";
    EXPECT_TRUE(paused.NotRead);
    EXPECT_TRUE(afterBadToken.NotRead);

    services.MainWindow.Calls.clear();
    // Clearing the mark by hand makes a wrong change visible, since the next call must leave a
    // paused download alone.
    paused.NotRead = false;
    // ID 1 appears twice, but the second time its mark is already set, and 3 is still unread from
    // before. That leaves one change and therefore one repaint, for row 7.
    list.MarkAsUnreadByIDs(QStringLiteral("1 2 3 1 "));
    EXPECT_TRUE(first.NotRead);
    EXPECT_FALSE(paused.NotRead);
    EXPECT_EQ(services.MainWindow.callsStartingWith(QStringLiteral("UpdateDownloadRow")),
              QStringList{QStringLiteral("UpdateDownloadRow(7, true)")})
        << "only a mark that changed repaints its row";
}

TEST_F(ListDuties, ApplySiteRulesGivesRunningDownloadsTheRuleSectionLimit)
{
    TSitePasswordList rules(folders.dataDir() + QStringLiteral("1.SPL"));
    // The 3 is the rule's section limit, the value expected in SiteMaxSections below.
    ASSERT_TRUE(rules.AddSite(QStringLiteral("files.example"), {}, {}, {}, 3, 0, 1, 0));
    TDownloadFileData &running = addRunning();
    TDownloadFileData &paused = add(StatePaused);
    TDownloadFileData &otherSite = addRunning();
    // It is running but its host has no rule, while the paused download has the right host but
    // does not run. Both must keep 0.
    otherSite.SetURL(QStringLiteral("http://other.example/a.bin"));

    list.ApplySiteRules(rules);
    EXPECT_EQ(running.SiteMaxSections, 3);
    EXPECT_EQ(paused.SiteMaxSections, 0);
    EXPECT_EQ(otherSite.SiteMaxSections, 0);
}

TEST_F(ListDuties, OnlyVisibleProgressWindowsAreTicked)
{
    TDownloadFileData &visible = add(StateDownloading);
    TDownloadFileData &hidden = add(StatePaused);
    visible.ProgressForm = services.Dialogs.CreateProgressWindow(&visible);
    visible.ProgressForm->Show();
    hidden.ProgressForm = services.Dialogs.CreateProgressWindow(&hidden);
    // Creating and showing the windows is noted too, so the calls are cleared to leave those of
    // the duties.
    services.Dialogs.Calls.clear();

    list.TickProgressWindows();
    list.SetProgressWindowsState(0);
    list.SetProgressWindowsState(1);
    list.SetProgressWindowsState(2);
    // The entries do not say which window was called, but a hidden window that was ticked as well
    // would add entries and break the exact match.
    EXPECT_EQ(services.Dialogs.Calls,
              QStringList({QStringLiteral("ProgressWindow.RotateBanner()"),
                           QStringLiteral("ProgressWindow.PaintSections(true)"),
                           QStringLiteral("ProgressWindow.SyncTaskbarProgress()")}));
}

TEST_F(ListDuties, FreeIdleTransfersAlsoFreesHiddenWindowsAndTheUpdateCheckTransfer)
{
    TDownloadFileData &running = addRunning();
    TDownloadFileData &stopped = addRunning();
    // Stopping leaves the transfer attached but idle, which is the state the duty looks for.
    stopped.Stop(false);
    TDownloadFileData &shown = add(StatePaused);
    for (TDownloadFileData *record : {&running, &stopped, &shown})
        record->ProgressForm = services.Dialogs.CreateProgressWindow(record);
    shown.ProgressForm->Show();
    // This record belongs to no list, so the duty can find it only through the pointer that the
    // dialog services hold. Its transfer has not been started and therefore counts as idle.
    TDownloadFileData updateCheck(0, nullptr, &options, true);
    updateCheck.SetURL(QStringLiteral("http://files.example/version.txt"));
    updateCheck.Transfer = new BareTransfer(&updateCheck.AsTransferOwner());
    services.Dialogs.UpdateCheckDownload = &updateCheck;

    // A single call frees both the transfer and the hidden window of the stopped download. A
    // hidden window stays while its download has a transfer, and a visible one stays even without.
    list.FreeIdleTransfers();
    EXPECT_NE(running.Transfer, nullptr);
    EXPECT_NE(running.ProgressForm, nullptr) << "its download still has a transfer";
    EXPECT_EQ(stopped.Transfer, nullptr);
    EXPECT_EQ(stopped.ProgressForm, nullptr);
    EXPECT_NE(shown.ProgressForm, nullptr);
    EXPECT_EQ(updateCheck.Transfer, nullptr);
}
