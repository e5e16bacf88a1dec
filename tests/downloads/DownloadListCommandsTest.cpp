// Commands on downloads by id list over a real list and real records: starting, stopping, the trash,
// downloading again, flags, saving, group properties and copying or moving the files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "DownloadFileTestAccess.h"
#include "EventLoop.h"
#include "FakeServices.h"
#include "KeptFTPTransferFactory.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"

namespace {

// Runs as soon as it starts, without a connection; stops at once unless its sections are held open.
class InstantTransfer final : public TDownloadFile
{
public:
    using TDownloadFile::TDownloadFile;
    // The base start comes first and the state is forced afterwards, so a started record reads as
    // downloading at once, with no server and no event loop turn.
    void Start() override
    {
        TDownloadFile::Start();
        SetState(TransferStates::Downloading);
    }
    // While HoldSections is true the request to close the sections is swallowed, which leaves a
    // stopped record in StatePausing until the test itself sets the transfer to Paused.
    void StopSections(qint32 exceptSlot) override
    {
        if (!HoldSections)
            TDownloadFile::StopSections(exceptSlot);
    }
    bool HoldSections = false;

protected:
    // No section is ever opened, so nothing touches the network; the overrides after it leave the
    // error timer, the mirrors and connection reuse without effect.
    void OpenRequestedSection() override {}
    void OnErrorSecond() override {}
    qint32 ErrorLimit() const override { return 0; }
    qint32 RestartWithMirror(const QString &) override { return 0; }
    bool CanReuseConnection() override { return false; }
};

// Counts the queue passes that would run (the gate open, no bulk stop) without running any: what the
// commands themselves do stays in view.
class DownloadListCommandsPassCountingList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    // The base pass is deliberately not called. A queued record therefore stays queued unless the
    // command under test starts it directly, and no depth count is needed because no pass can
    // nest.
    void Schedule(bool, qint32) override
    {
        if (SchedulerGate >= 1 && !BulkStop)
            ++Passes;
    }
    int Passes = 0;
};

// Creates the missing parent folders and replaces any earlier content. A file that cannot be
// opened is skipped silently, so a wrong path shows up later as a failed expectation in the test.
void writeFile(const QString &path, const QByteArray &content = "data")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

} // namespace

class DownloadListCommands : public ::testing::Test
{
protected:
    DownloadListCommands()
    {
        QDir().mkpath(saveDir());
        // The box for a file that cannot be deleted is recognised by its text, so the fake window
        // needs this entry; %1 takes the path.
        services.MainWindow.LanguageTexts[{int(TLanguageSection::UserMessages), 14350}] =
            QStringLiteral("The file %1 could not be deleted or moved.");
        // Replaces the process-wide factory for FTP transfers. The records made by add have ftp
        // addresses, so starting one yields an InstantTransfer, which is what the cast in the
        // pausing test relies on.
        FTPTransferFactory() = [](TDownloadFileData &record) -> TDownloadFile * {
            return new InstantTransfer(&record.AsTransferOwner());
        };
    }
    QString saveDir() const { return folders.root() + QStringLiteral("dl/"); }
    // A record named label (its comment and file name) in state, in category nodeID.
    TDownloadFileData &add(const QString &label, quint8 state,
                           qint32 nodeID = TReservedNodeID::DefaultCategory)
    {
        // The record is built and listed by hand instead of through AddDownload, so it can begin
        // in any state and category and no command has run on it yet.
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        TDownloadFileData &record = *owned;
        record.SetURL(QStringLiteral("ftp://files.example/") + label + QStringLiteral(".bin"));
        record.SaveDir = saveDir();
        record.Comment = label;
        record.ID = list.NextID++;
        record.State = state;
        record.NodeID = nodeID;
        record.ResumeMode = ResumeSupported;
        record.SetFileName(saveDir() + label + QStringLiteral(".bin"));
        // The list owns the record from here on. The returned reference survives later additions,
        // since only the pointers move when Items grows, but it dangles once Items is cleared or
        // the record is removed.
        list.Items.push_back(std::move(owned));
        // Items was changed directly, so the list has to be told; each place in these tests that
        // edits Items by hand does the same.
        list.ItemsChanged();
        return record;
    }
    // Gives a running record its transfer, as a start does.
    static void run(TDownloadFileData &record)
    {
        // The record is put in the queue first whatever state add gave it, and DoStart then
        // creates the transfer. With InstantTransfer the record is downloading when this returns.
        record.State = StateQueued;
        record.DoStart();
    }
    // Builds the form the commands read: decimal ids, each followed by a space, so records 3 and 4
    // give "3 4 ". StopAll reports its ids in the same form, which lets results be compared
    // directly.
    static QString idsOf(std::initializer_list<const TDownloadFileData *> records)
    {
        QString ids;
        for (const TDownloadFileData *record : records)
            ids += QString::number(record->ID) + u' ';
        return ids;
    }
    // Forgets what the setup caused, so later expectations see the command alone. The calls
    // recorded by the fake dialogs are not cleared here.
    void clearCalls()
    {
        services.MainWindow.Calls.clear();
        services.Integration.Calls.clear();
        list.Passes = 0;
        list.Modified = false;
    }

    KeptFTPTransferFactory keptFactory;
    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    // Last member, so it is destroyed first, while the options it points to and the fake services
    // are still there.
    DownloadListCommandsPassCountingList list{&options};
};

TEST_F(DownloadListCommands, AnEmptyIdListDoesNothingAndRunsNoPass)
{
    TDownloadFileData &paused = add(QStringLiteral("p"), StatePaused);
    TDownloadFileData &waiting = add(QStringLiteral("w"), StateQueued);
    TDownloadFileData &done = add(QStringLiteral("d"), StateDownloaded);
    // Each command gets no ids at all, the stop command only spaces. The records cover a paused, a
    // waiting and a completed download, so a command that took "no ids" for "all" would change one
    // of them.
    const std::pair<const char *, std::function<void()>> commands[] = {
        {"start", [&] { list.StartByIDs(QString(), true, false); }},
        {"stop", [&] { list.StopByIDs(QStringLiteral("  ")); }},
        {"delete", [&] { list.DeleteByIDs(QString(), false, true); }},
        {"redownload", [&] { list.RedownloadByIDs(QString(), true); }},
        {"schedule", [&] { list.ToggleScheduleByIDs(QString()); }},
        {"priority", [&] { list.SetPriorityByIDs(QString(), PriorityHigh); }},
    };
    for (const auto &[name, command] : commands) {
        SCOPED_TRACE(name);
        clearCalls();
        command();
        EXPECT_EQ(list.Passes, 0);
        EXPECT_FALSE(list.Modified);
        EXPECT_EQ(paused.State, StatePaused);
        EXPECT_EQ(waiting.State, StateQueued);
        EXPECT_EQ(done.NodeID, TReservedNodeID::DefaultCategory);
        EXPECT_EQ(paused.Sheduled, 0);
        EXPECT_EQ(paused.Priority, PriorityNormal);
        EXPECT_TRUE(services.MainWindow.Calls.isEmpty());
    }
    clearCalls();
    // Restoring is the exception among the commands: even with no ids it marks the list as
    // modified and refreshes the rows.
    list.RestoreFromTrash(QString());
    EXPECT_TRUE(list.Modified);
    EXPECT_TRUE(services.MainWindow.wasCalled(QStringLiteral("RefreshDownloadRows")));
}

TEST_F(DownloadListCommands, ATokenThatIsNoNumberEndsTheCommandAfterTheIdsBeforeIt)
{
    TDownloadFileData &first = add(QStringLiteral("a"), StatePaused);
    TDownloadFileData &second = add(QStringLiteral("b"), StatePaused);
    // Reading stops at the first token that is not a whole number. "1 12x 2 " gives only 1: 12x is
    // not cut down to 12, and the 2 behind it is never reached. Complete tells the caller that the
    // text was broken off.
    const TDownloadIDList read = ReadDownloadIDs(QStringLiteral("1 12x 2 "));
    EXPECT_EQ(read.IDs, QList<qint32>({1}));
    EXPECT_FALSE(read.Complete);
    EXPECT_TRUE(ReadDownloadIDs(QStringLiteral("1 2")).Complete);

    // The same rule seen through a command: the id before the bad token is started, the one behind
    // it is not, and the pass for the started one still runs.
    list.StartByIDs(QString::number(first.ID) + QStringLiteral(" 12x ") + QString::number(second.ID) + u' ',
                    false, false);
    EXPECT_EQ(first.State, StateQueued);
    EXPECT_EQ(second.State, StatePaused);
    EXPECT_EQ(list.Passes, 1);
}

TEST_F(DownloadListCommands, StartTreatsEachStateAsTheCommandAsks)
{
    // Each row gives a starting state, the two flags of the command and the expected result. With
    // both flags set the size query wins: the record stays queued and only its size is asked for.
    const struct
    {
        const char *name;
        quint8 state;
        bool inTrash, startNow, sizeOnly;
        quint8 expectedState;
        bool sizeQuery;
    } cases[] = {
        {"paused is queued", StatePaused, false, false, false, StateQueued, false},
        {"failed is queued", StateError, false, false, false, StateQueued, false},
        {"in the trash stays", StatePaused, true, false, false, StatePaused, false},
        {"downloading stays", StateDownloading, false, true, false, StateDownloading, false},
        {"waiting stays without start-now", StateQueued, false, false, false, StateQueued, false},
        {"waiting starts with start-now", StateQueued, false, true, false, StateDownloading, false},
        {"waiting becomes a size query", StateQueued, false, true, true, StateQueued, true},
        {"paused asks only its size", StatePaused, false, false, true, StatePaused, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Records of the previous row are destroyed here, so their references must not outlive a
        // turn of the loop; a fresh record is added for each row.
        list.Items.clear();
        list.ItemsChanged();
        TDownloadFileData &record =
            add(QStringLiteral("r"), c.state,
                c.inTrash ? TReservedNodeID::Trash : TReservedNodeID::DefaultCategory);
        // Setting the state alone would leave a downloading record without a transfer, so this row
        // gets a real one.
        if (c.state == StateDownloading)
            run(record);
        clearCalls();
        list.StartByIDs(idsOf({&record}), c.startNow, c.sizeOnly);
        // The list in this fixture runs no passes, so a record that ends as downloading was
        // started by the command itself and not by the queue.
        EXPECT_EQ(record.State, c.expectedState);
        EXPECT_EQ(record.SizeQuery.Active != 0, c.sizeQuery);
        // The right to bypass the limit is expected to go together with the query: both are set
        // for the two size-only rows and neither for the others.
        EXPECT_EQ(record.SizeQuery.MayBypassLimit != 0, c.sizeQuery);
        // One pass is asked for even where the record stays as it was, as in the trash row.
        EXPECT_EQ(list.Passes, 1);
        EXPECT_FALSE(list.QueuePassWanted);
    }
}

TEST_F(DownloadListCommands, StartOfAPausingDownloadWantsAPassOnceItIsQueued)
{
    TDownloadFileData &record = add(QStringLiteral("r"), StatePaused);
    run(record);
    // With the sections held, Stop cannot finish at once and the record stays in StatePausing,
    // which is the state this test needs.
    static_cast<InstantTransfer *>(record.Transfer)->HoldSections = true;
    record.Stop(false);
    ASSERT_EQ(record.State, StatePausing);
    list.StartByIDs(idsOf({&record}), false, false);
    // A pausing record cannot enter the queue yet. The command only notes in the list that a pass
    // is wanted; the request to the main timer must not be set before the record is really queued.
    EXPECT_TRUE(list.QueuePassWanted);
    EXPECT_FALSE(CoreState().QueuePassRequested);

    record.Transfer->SetState(TransferStates::Paused); // the sections have closed
    // The start given during the pause is remembered: when the transfer reports Paused, the record
    // goes to the queue instead of staying paused.
    EXPECT_EQ(record.State, StateQueued);
    EXPECT_TRUE(CoreState().QueuePassRequested) << "the main timer runs the pass";
}

TEST_F(DownloadListCommands, StartSeedsACompletedExternalDownload)
{
    TDownloadFileData &record = add(QStringLiteral("t"), StateDownloaded);
    // A completed record with an external id has nothing left to download, so start means seeding.
    // The whole list of calls is compared, so any further call to the integration would fail the
    // test.
    record.extdid = QStringLiteral("gid1");
    list.StartByIDs(idsOf({&record}), false, false);
    EXPECT_EQ(services.Integration.Calls, QStringList{QStringLiteral("StartSeeding(%1)").arg(record.ID)});
}

TEST_F(DownloadListCommands, ThreeStopsRunOnePassAndSeedingStops)
{
    TDownloadFileData &a = add(QStringLiteral("a"), StateQueued);
    TDownloadFileData &b = add(QStringLiteral("b"), StateQueued);
    TDownloadFileData &c = add(QStringLiteral("c"), StateQueued);
    TDownloadFileData &seeding = add(QStringLiteral("s"), StateDownloaded);
    seeding.extdid = QStringLiteral("gid");
    seeding.extdstate = ExternalStateSeeding;
    clearCalls();
    list.StopByIDs(idsOf({&a, &b, &c}));
    EXPECT_EQ(a.State, StatePaused);
    EXPECT_EQ(c.State, StatePaused);
    // The counter ignores passes while BulkStop is set. A count of 1 therefore shows that the pass
    // was asked for after the flag had been dropped, and that the three records share it.
    EXPECT_EQ(list.Passes, 1);
    EXPECT_FALSE(list.BulkStop);

    // A seeding record is already completed, so it has no transfer of its own to stop; the stop
    // has to reach the integration instead.
    list.StopByIDs(idsOf({&seeding}));
    EXPECT_TRUE(services.Integration.wasCalled(QStringLiteral("StopSeeding")));
}

TEST_F(DownloadListCommands, StopAllAsksBeforeStoppingADownloadThatCannotResume)
{
    // Both answers run over the same three records: one that can resume, one that cannot and one
    // still waiting. Only the second may cause a question, whatever the answer is.
    for (const int answer : {int(MessageBoxNo), int(MessageBoxYes)}) {
        SCOPED_TRACE(answer);
        list.Items.clear();
        list.ItemsChanged();
        TDownloadFileData &resumable = add(QStringLiteral("r"), StatePaused);
        TDownloadFileData &unresumable = add(QStringLiteral("u"), StatePaused);
        TDownloadFileData &waiting = add(QStringLiteral("w"), StateQueued);
        run(resumable);
        run(unresumable);
        unresumable.ResumeMode = ResumeNotSupported;
        clearCalls();
        services.MainWindow.MessageBoxAnswers = {answer};
        QString ids;
        // The last argument is filled by StopAll with the ids of the downloads it stopped.
        list.StopAll(false, false, false, ids);
        EXPECT_EQ(services.MainWindow.callsStartingWith(QStringLiteral("ShowMessageBoxDontAsk")).size(), 1);
        EXPECT_NE(resumable.State, StateDownloading);
        EXPECT_EQ(waiting.State, StatePaused);
        EXPECT_EQ(unresumable.State == StateDownloading, answer == MessageBoxNo);
        EXPECT_EQ(ids.contains(QString::number(unresumable.ID) + u' '), answer == MessageBoxYes);
        // The download that needs a question comes after the others although it stands between
        // them in the list. With ids 1, 2 and 3 the text begins "1 3 ", and only the answer Yes
        // puts "2 " into it.
        EXPECT_TRUE(ids.startsWith(idsOf({&resumable, &waiting})));
        EXPECT_TRUE(list.BulkStop) << "the main window clears it";
        // After the answer No this download is still running, so it is stopped before the next
        // turn clears the list.
        unresumable.Stop(false);
    }
}

TEST_F(DownloadListCommands, StopAllStopsSeedingOnlyWhenNothingElseStopped)
{
    TDownloadFileData &seeding = add(QStringLiteral("s"), StateDownloaded);
    seeding.extdid = QStringLiteral("gid");
    seeding.extdstate = ExternalStateSeeding;
    QString ids;
    list.StopAll(false, false, false, ids);
    // The seeding record is the only one here, so its id alone is reported. A plain stop of a
    // running or waiting download would take precedence over it.
    EXPECT_EQ(ids, idsOf({&seeding}));
    EXPECT_TRUE(services.Integration.wasCalled(QStringLiteral("StopSeeding")));
}

// --- Deleting ---

TEST_F(DownloadListCommands, DeletingFilesWithShiftIsForGoodAndWithoutItGoesToTheDesktopTrash)
{
    for (const bool shift : {true, false}) {
        SCOPED_TRACE(shift);
        list.Items.clear();
        list.ItemsChanged();
        // The label ends in 1 or 0, giving f1.bin and f0.bin, so a file that one turn leaves in
        // the desktop trash cannot be taken for the other's.
        TDownloadFileData &record = add(QStringLiteral("f") + QString::number(shift), StateDownloaded);
        record.srtfile = saveDir() + record.Comment + QStringLiteral(".srt");
        for (const QString &path :
             {record.FileName, record.FileName + QStringLiteral(".txt"), record.srtfile})
            writeFile(path);
        services.MainWindow.ShiftHeld = shift;
        clearCalls();
        EXPECT_TRUE(list.DeleteByIDs(idsOf({&record}), false, true));
        // Two trashes are involved. The record goes to the list's own trash category in both
        // turns; the Shift key decides only what becomes of the files.
        EXPECT_EQ(record.NodeID, TReservedNodeID::Trash);
        for (const QString &path :
             {record.FileName, record.FileName + QStringLiteral(".txt"), record.srtfile})
            EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
        // Desktop trashes keep their content under Trash/files, and the name is expected unchanged
        // because no file of that name was there before. Only the main file is looked up, not the
        // description or the subtitles.
        const QString inDesktopTrash =
            folders.root() + QStringLiteral("share/Trash/files/") + QFileInfo(record.FileName).fileName();
        EXPECT_EQ(QFile::exists(inDesktopTrash), !shift);
        EXPECT_TRUE(services.Integration.Calls.contains(
            QStringLiteral("BroadcastEvent(qk_download_deleted, %1)").arg(record.ID)));
        EXPECT_EQ(list.Passes, 1);
        // The gate is back at 1, so whatever closed it during the deletion has opened it again;
        // left closed, it would hold back later passes.
        EXPECT_EQ(list.SchedulerGate, 1);
        EXPECT_TRUE(list.Modified);
    }
}

TEST_F(DownloadListCommands, DeletingKeepsFilesWhenNotAskedAndNeverALocalTorrentFile)
{
    TDownloadFileData &kept = add(QStringLiteral("k"), StateDownloaded);
    writeFile(kept.FileName);
    TDownloadFileData &torrent = add(QStringLiteral("t"), StateDownloaded);
    const QString torrentPath = saveDir() + QStringLiteral("t.torrent");
    writeFile(torrentPath);
    // The address is itself a local path, so the source and the downloaded file are one and the
    // same: the user's own torrent file.
    torrent.SetURL(torrentPath);
    torrent.SetFileName(torrentPath);
    ASSERT_TRUE(torrent.ParsedURL->IsTorrentFile);
    // With Shift held a deletion would be for good, which makes the survival of both files below
    // the stricter check.
    services.MainWindow.ShiftHeld = true;

    EXPECT_TRUE(list.DeleteByIDs(idsOf({&kept}), false, false));
    // Files are asked to be deleted here, yet the torrent stays on disk while its record still
    // goes to the trash.
    EXPECT_TRUE(list.DeleteByIDs(idsOf({&torrent}), false, true));
    EXPECT_TRUE(QFile::exists(kept.FileName));
    EXPECT_TRUE(QFile::exists(torrentPath));
    EXPECT_EQ(torrent.NodeID, TReservedNodeID::Trash);
}

TEST_F(DownloadListCommands, DeletingAnUnfinishedDownloadTakesItsPartialFiles)
{
    TDownloadFileData &record = add(QStringLiteral("p"), StatePaused);
    // The main file is never written, as for a download that has not finished; only the three
    // companion files exist, and each has to go.
    for (const QString &suffix : {PartialFileSuffix, SectionBackupSuffix, ZipRangeSuffix})
        writeFile(record.FileName + suffix);
    EXPECT_TRUE(list.DeleteByIDs(idsOf({&record}), false, true));
    for (const QString &suffix : {PartialFileSuffix, SectionBackupSuffix, ZipRangeSuffix})
        EXPECT_FALSE(QFile::exists(record.FileName + suffix)) << suffix.toStdString();
}

TEST_F(DownloadListCommands, AFileThatCannotBeDeletedKeepsItsRecordOutOfTheTrash)
{
    TDownloadFileData &blocked = add(QStringLiteral("folder"), StateDownloaded);
    // A folder stands where the file should be, so deleting it as a file fails without any need to
    // change permissions.
    QDir().mkpath(blocked.FileName);
    TDownloadFileData &fine = add(QStringLiteral("fine"), StateDownloaded);
    writeFile(fine.FileName);
    services.MainWindow.ShiftHeld = true;

    // One of the two records could be deleted, which is enough for true. The later call with the
    // blocked one alone returns false.
    EXPECT_TRUE(list.DeleteByIDs(idsOf({&blocked, &fine}), false, true));
    EXPECT_EQ(blocked.NodeID, TReservedNodeID::DefaultCategory);
    EXPECT_EQ(fine.NodeID, TReservedNodeID::Trash);
    // The opening bracket in the prefix keeps ShowMessageBoxDontAsk out of the count, so just the
    // report about the blocked file is left.
    const QStringList boxes = services.MainWindow.callsStartingWith(QStringLiteral("ShowMessageBox("));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("The file %1 could not").arg(blocked.FileName)));
    EXPECT_FALSE(list.DeleteByIDs(idsOf({&blocked}), false, true));
}

TEST_F(DownloadListCommands, AnUnfinishedExternalDownloadIsAlwaysRemovedFull)
{
    list.ServiceFolder = folders.root() + QStringLiteral("a2/list/");
    // Each row gives the state, whether files are to go, whether Shift is held, and the word sent
    // to the plugin. For a completed download the word follows the user's choice: "no" keeps the
    // files, "bin" is a deletion without Shift and "full" one with it.
    const struct
    {
        quint8 state;
        bool deleteFiles, shift;
        const char *mode;
    } cases[] = {
        {StateQueued, false, false, "full"},   {StatePaused, true, false, "full"},
        {StateDownloaded, false, false, "no"}, {StateDownloaded, true, false, "bin"},
        {StateDownloaded, true, true, "full"},
    };
    // The plugin is faked, so its reply has to be supplied here: it reports the download as
    // removed.
    services.Integration.PluginReplies[QStringLiteral("ext_download_delete")] =
        QStringLiteral("<status>removed</status>");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        list.Items.clear();
        list.ItemsChanged();
        TDownloadFileData &record = add(QStringLiteral("x"), c.state);
        record.SetURL(QStringLiteral("http://files.example/x.bin"));
        record.extdid = QStringLiteral("gid7");
        record.ExternalFollowID = QStringLiteral("f9");
        record.SaveAs = QStringLiteral("x.bin");
        // The control file is named after the record's id, not the download, and lies in the
        // list's service folder. It has to go in every row, also where the downloaded files are
        // kept.
        const QString controlFile =
            list.ServiceFolder + QString::number(record.ID) + QStringLiteral(".aria2");
        writeFile(controlFile);
        services.MainWindow.ShiftHeld = c.shift;
        clearCalls();
        list.DeleteByIDs(idsOf({&record}), false, c.deleteFiles);
        const QStringList sent = services.Integration.callsStartingWith(QStringLiteral("SendEventTo"));
        ASSERT_EQ(sent.size(), 1);
        // The placeholders are filled in two steps: the id takes %1, then the mode and the folder
        // take %2 and %3 together. The text is compared whole, so the order of the tags counts as
        // well.
        EXPECT_EQ(sent[0],
                  QStringLiteral("SendEventTo(extdownloader.so, ext_download_delete, <id>%1</id><extdid>gid7"
                                 "</extdid><extfdid>f9</extfdid><withfile>%2</withfile><filedir>%3</filedir>"
                                 "<filename>x.bin</filename>)")
                      .arg(record.ID)
                      .arg(QLatin1String(c.mode), saveDir()));
        // The external id is dropped once the plugin has answered, so the record in the trash no
        // longer refers to a download that the plugin has removed.
        EXPECT_TRUE(record.extdid.isEmpty());
        EXPECT_FALSE(QFile::exists(controlFile));
        EXPECT_EQ(record.NodeID, TReservedNodeID::Trash);
    }
}

// --- The trash ---

TEST_F(DownloadListCommands, EmptyingTheTrashKeepsAPartialFileThatARecordOutsideStillNames)
{
    // Emptying the trash saves the list, which needs a path; the file's existence is checked at
    // the end.
    list.ListPath = folders.root() + QStringLiteral("list.xml");
    TDownloadFileData &shared = add(QStringLiteral("shared"), StatePaused, TReservedNodeID::Trash);
    TDownloadFileData &owner = add(QStringLiteral("owner"), StatePaused);
    // Two records now name the same file, one in the trash and one outside. Deleting the partial
    // files by the trashed record alone would take the data that the other still needs to resume.
    owner.SetFileName(shared.FileName);
    TDownloadFileData &alone = add(QStringLiteral("alone"), StatePaused, TReservedNodeID::Trash);
    for (const QString &suffix : {PartialFileSuffix, SectionBackupSuffix, ZipRangeSuffix}) {
        writeFile(shared.FileName + suffix);
        writeFile(alone.FileName + suffix);
    }
    // The paths are copied because both trashed records are destroyed by EmptyTrash, after which
    // the references shared and alone may not be used.
    const QString sharedPath = shared.FileName;
    const QString alonePath = alone.FileName;
    const QString target = saveDir() + QStringLiteral("target.mp4");
    writeFile(target);
    alone.aftvfile = saveDir() + QStringLiteral("link.mp4");
    // The trashed record points at a symbolic link, not at a real file, so the removal can be told
    // apart from a removal of the link's target.
    ASSERT_TRUE(QFile::link(target, alone.aftvfile));

    list.EmptyTrash(false);
    ASSERT_EQ(list.Items.size(), 1u);
    EXPECT_EQ(list.Items[0].get(), &owner);
    // The lookup by id has to agree with Items after the removal, so that no stale entry leads to
    // a destroyed record.
    EXPECT_EQ(list.FindByID(owner.ID), &owner);
    EXPECT_TRUE(QFile::exists(sharedPath + PartialFileSuffix));
    for (const QString &suffix : {PartialFileSuffix, SectionBackupSuffix, ZipRangeSuffix})
        EXPECT_FALSE(QFile::exists(alonePath + suffix)) << suffix.toStdString();
    EXPECT_FALSE(QFileInfo(saveDir() + QStringLiteral("link.mp4")).isSymLink());
    EXPECT_TRUE(QFile::exists(target)) << "a link goes, never what it points at";
    EXPECT_TRUE(QFile::exists(list.ListPath));
    EXPECT_TRUE(services.MainWindow.wasCalled(QStringLiteral("RefreshDownloadRows")));
}

TEST_F(DownloadListCommands, AtExitTheListEmptiesTheTrashBeforeItSaves)
{
    const QString listPath = folders.root() + QStringLiteral("exit.xml");
    QString partial;
    {
        // The work at exit happens in the list's destructor, so the list lives in a block of its
        // own. It is the plain class here, not the counting one.
        TDownloadFileList exiting(&options);
        exiting.Open(listPath);
        auto owned = std::make_unique<TDownloadFileData>(0, &exiting, &options, false);
        owned->SetURL(QStringLiteral("ftp://files.example/gone.bin"));
        owned->ID = 77;
        owned->NodeID = TReservedNodeID::Trash;
        owned->SetFileName(saveDir() + QStringLiteral("gone.bin"));
        // Taken before the record is moved into the list, since both the record and the list are
        // gone when the file is checked.
        partial = owned->FileName + PartialFileSuffix;
        writeFile(partial);
        exiting.Items.push_back(std::move(owned));
        exiting.ItemsChanged();
    }
    EXPECT_FALSE(QFile::exists(partial));
    QFile saved(listPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The record is missing from the saved text only if the trash was emptied first; saved in the
    // other order, the list would still name it.
    EXPECT_FALSE(saved.readAll().contains("gone.bin"));
}

TEST_F(DownloadListCommands, TrashAndRestore)
{
    TDownloadFileData &done = add(QStringLiteral("d"), StateDownloaded);
    TDownloadFileData &paused = add(QStringLiteral("p"), StatePaused);
    list.ListPath = folders.root() + QStringLiteral("list.xml");
    list.TrashAllCompleted(false);
    EXPECT_EQ(done.NodeID, TReservedNodeID::Trash);
    EXPECT_EQ(paused.NodeID, TReservedNodeID::DefaultCategory);
    EXPECT_TRUE(QFile::exists(list.ListPath));

    // The paused record was never in the trash, and naming it along with the other must not
    // disturb the restore.
    list.RestoreFromTrash(idsOf({&done, &paused}));
    EXPECT_EQ(done.NodeID, TReservedNodeID::DefaultCategory);
    EXPECT_TRUE(list.Modified);
}

// A download that others took the place of (a folder download replaced by its files) leaves the list as a
// deletion does, its files kept, and leaves no row in the trash once the handler of its transfer that dropped
// it has returned; one taken back from the trash meanwhile stays.
TEST_F(DownloadListCommands, ADroppedDownloadLeavesNoRowInTheTrashOnceItsTransfersHandlerReturned)
{
    TDownloadFileData &folder = add(QStringLiteral("folder"), StatePaused);
    TDownloadFileData &restored = add(QStringLiteral("restored"), StatePaused);
    const TDownloadFileData &other = add(QStringLiteral("other"), StateDownloaded);
    writeFile(folder.FileName);
    run(folder);
    ASSERT_TRUE(folder.Transfer);
    TDownloadFile &transfer = *folder.Transfer;
    const qint32 folderID = folder.ID;

    // Pretends that one of the transfer's own handlers is on the stack. Destroying the record now
    // would destroy the transfer under that handler, so the removal has to wait until the depth is
    // back at zero.
    ++TDownloadFileTestAccess::HandlerDepth(transfer);
    folder.AsTransferOwner().DeleteFromList();
    restored.AsTransferOwner().DeleteFromList();
    EXPECT_EQ(folder.NodeID, TReservedNodeID::Trash);
    EXPECT_EQ(restored.NodeID, TReservedNodeID::Trash);
    // Taken back while its removal is still pending. The later removal therefore has to look at
    // the category again and not rely on what it was when the record was dropped.
    list.RestoreFromTrash(idsOf({&restored}));
    // Gives a pending removal its chance to run too early; the record must still be found
    // afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(list.FindByID(folderID), &folder) << "its handler still runs";

    --TDownloadFileTestAccess::HandlerDepth(transfer);
    // The removal comes through the event loop and not in the call that lowers the depth, hence
    // the wait. From here on folder and transfer refer to destroyed objects, so only the copied id
    // is used.
    EXPECT_TRUE(waitUntil([&] { return list.FindByID(folderID) == nullptr; }));
    ASSERT_EQ(list.Items.size(), 2u);
    EXPECT_EQ(list.Items[0].get(), &restored);
    EXPECT_EQ(list.Items[1].get(), &other);
    EXPECT_NE(restored.NodeID, TReservedNodeID::Trash);
    EXPECT_TRUE(QFileInfo::exists(saveDir() + QStringLiteral("folder.bin")));
}

// --- Downloading again, flags, saving ---

TEST_F(DownloadListCommands, DownloadingAgainQueuesTheCompletedOnesWithOnePass)
{
    TDownloadFileData &kept = add(QStringLiteral("k"), StateDownloaded);
    TDownloadFileData &fresh = add(QStringLiteral("f"), StateDownloaded);
    TDownloadFileData &paused = add(QStringLiteral("p"), StatePaused);
    // Sizes that are not zero, so that the reset to 0 in the second part can be seen.
    kept.Size = fresh.Size = 100;
    const QString keptName = kept.FileName;

    // In update mode the old path moves from FileName to PendingFileName, so the old file stays
    // known while the new copy has no name yet.
    list.RedownloadByIDs(idsOf({&kept}), true);
    EXPECT_EQ(kept.PendingFileName, keptName);
    EXPECT_TRUE(kept.FileName.isEmpty());
    EXPECT_EQ(kept.State, StateQueued);
    EXPECT_EQ(list.Passes, 1);

    clearCalls();
    // Without update mode the record starts afresh: size and name are emptied and an existing file
    // is not checked for. The paused record is not completed, so it is passed over.
    list.RedownloadByIDs(idsOf({&fresh, &paused}), false);
    EXPECT_EQ(fresh.Size, 0);
    EXPECT_TRUE(fresh.FileName.isEmpty());
    EXPECT_FALSE(fresh.CheckExistingFile);
    EXPECT_EQ(fresh.State, StateQueued);
    EXPECT_EQ(paused.State, StatePaused);
    EXPECT_EQ(list.Passes, 1);
    EXPECT_EQ(list.SchedulerGate, 1);
}

TEST_F(DownloadListCommands, ScheduleAndPriorityFlags)
{
    TDownloadFileData &paused = add(QStringLiteral("p"), StatePaused);
    TDownloadFileData &done = add(QStringLiteral("d"), StateDownloaded);
    // The row number is set by hand so that the expected window call can name it.
    paused.RowIndex = 3;
    clearCalls();
    // Three ids and one change: the completed record cannot be scheduled and 999 belongs to no
    // record, but neither ends the command.
    list.ToggleScheduleByIDs(idsOf({&paused, &done}) + QStringLiteral("999 "));
    EXPECT_EQ(paused.Sheduled, 1);
    EXPECT_EQ(done.Sheduled, 0);
    EXPECT_TRUE(list.Modified);
    EXPECT_EQ(services.MainWindow.Calls, QStringList{QStringLiteral("UpdateDownloadRow(3, false)")});
    EXPECT_EQ(list.Passes, 1);

    clearCalls();
    list.SetPriorityByIDs(idsOf({&paused}), PriorityLow);
    EXPECT_EQ(paused.Priority, PriorityLow);
    // Unlike scheduling, a change of priority does not mark the list as modified, though it asks
    // for a pass, since the order of the queue may differ now.
    EXPECT_FALSE(list.Modified);
    EXPECT_EQ(list.Passes, 1);

    list.UnscheduleAll();
    EXPECT_EQ(paused.Sheduled, 0);
}

TEST_F(DownloadListCommands, AFailedSaveKeepsTheMarkUntilTheFolderCanBeWritten)
{
    const QString folder = folders.root() + QStringLiteral("lists");
    writeFile(folder); // a regular file where the list's folder should be
    list.ListPath = folder + QStringLiteral("/list.xml");
    add(QStringLiteral("a"), StatePaused);
    list.MarkModified();
    // The mark may be cleared only by a save that succeeded. If it were dropped here, the next
    // SaveIfModified would see nothing to do and the change would be lost.
    EXPECT_FALSE(list.SaveIfModified());
    EXPECT_TRUE(list.Modified);

    QFile::remove(folder);
    QDir().mkpath(folder);
    EXPECT_TRUE(list.SaveIfModified());
    EXPECT_FALSE(list.Modified);
    EXPECT_TRUE(list.ReserveAllowed);
    EXPECT_TRUE(QFile::exists(list.ListPath));
}

// --- Group properties ---

TEST_F(DownloadListCommands, GroupPropertiesCopyBackOnlyWhatTheWindowChanged)
{
    // The three records agree in some fields and differ in others. Categories 5, 6 and 5 are
    // mixed, for example, while the comment and the number of sections are made equal below.
    TDownloadFileData &a = add(QStringLiteral("a"), StatePaused, 5);
    TDownloadFileData &b = add(QStringLiteral("b"), StatePaused, 6);
    TDownloadFileData &c = add(QStringLiteral("c"), StateDownloaded, 5);
    b.SaveDir = folders.root() + QStringLiteral("other/");
    for (TDownloadFileData *record : {&a, &b, &c}) {
        record->Comment = QStringLiteral("shared");
        record->MaxSections = 3;
    }
    a.UseLogin = c.UseLogin = LoginGiven;
    a.User = b.User = c.User = QStringLiteral("u");
    a.Priority = PriorityHigh;
    b.Priority = PriorityLow;
    a.ProxyID = 7;
    b.ProxyID = 8;
    a.FTPSSLType = 2;
    b.FTPSSLType = 3;
    b.stodt = 2;
    c.stodt = 1; // already reported: never mixes

    const TDownloadFileData *shown = nullptr;
    services.Dialogs.FileInfoAnswer = 1;
    // Runs in place of the window, in the middle of EditGroupProperties. Common values are shown
    // as they are; mixed ones appear as a neutral value such as an empty folder, -10 for the proxy
    // or -1 for stodt.
    services.Dialogs.EditFileInfo = [&](TDownloadFileData &group) {
        shown = &group;
        EXPECT_EQ(group.URL, GroupPropertiesURL);
        EXPECT_EQ(group.NodeID, TReservedNodeID::DefaultCategory) << "mixed";
        EXPECT_EQ(group.UseLogin, 0) << "mixed";
        EXPECT_EQ(group.User, u"u");
        EXPECT_EQ(group.MaxSections, 3);
        EXPECT_TRUE(group.SaveDir.isEmpty()) << "mixed";
        EXPECT_EQ(group.Comment, u"shared");
        EXPECT_EQ(group.Priority, 2) << "mixed";
        EXPECT_EQ(group.ProxyID, -10);
        EXPECT_EQ(group.FTPSSLType, 0);
        EXPECT_EQ(group.stodt, -1);
        // Only these two fields are edited. The command has to compare the group before and after,
        // or the neutral values would overwrite what the records hold.
        group.NodeID = 9;
        group.Priority = PriorityHigh;
    };
    clearCalls();
    list.EditGroupProperties(idsOf({&a, &b, &c}));

    ASSERT_NE(shown, nullptr);
    // Only the address is compared: the window must work on a record of its own, which may be gone
    // by now and is not read.
    EXPECT_FALSE(shown == &a || shown == &b || shown == &c);
    for (TDownloadFileData *record : {&a, &b, &c}) {
        EXPECT_EQ(record->NodeID, 9);
        EXPECT_EQ(record->Priority, PriorityHigh);
        EXPECT_EQ(record->Comment, u"shared");
        EXPECT_EQ(record->MaxSections, 3);
    }
    // Mixed fields left alone keep each record's own value: the folders here, and below them the
    // proxies 7, 8 and 0 and the SSL types 2, 3 and 0.
    EXPECT_EQ(b.SaveDir, folders.root() + QStringLiteral("other/"));
    EXPECT_EQ(a.SaveDir, saveDir());
    EXPECT_EQ(QList<qint32>({a.UseLogin, b.UseLogin, c.UseLogin}), QList<qint32>({LoginGiven, 0, LoginGiven}));
    EXPECT_EQ(QList<qint32>({a.ProxyID, b.ProxyID, c.ProxyID}), QList<qint32>({7, 8, 0}));
    EXPECT_EQ(QList<int>({a.FTPSSLType, b.FTPSSLType, c.FTPSSLType}), QList<int>({2, 3, 0}));
    EXPECT_EQ(QList<qint32>({a.stodt, b.stodt, c.stodt}), QList<qint32>({0, 2, 1}));
    EXPECT_TRUE(list.Modified) << "the change is saved";
    EXPECT_TRUE(services.MainWindow.wasCalled(QStringLiteral("RefreshDownloadRows")));

    // The mark left by the first edit has to be cleared, otherwise the check that a cancelled
    // window leaves the list unmodified would fail.
    clearCalls();
    services.Dialogs.FileInfoAnswer = 2;
    services.Dialogs.EditFileInfo = [](TDownloadFileData &group) { group.Priority = PriorityLow; };
    list.EditGroupProperties(idsOf({&a, &b}));
    EXPECT_EQ(a.Priority, PriorityHigh) << "a cancelled window changes nothing";
    EXPECT_FALSE(list.Modified);
}

TEST_F(DownloadListCommands, GroupLoginIsGivenToAllOrTakenFromThoseThatHadIt)
{
    // In the first row the logins are mixed, so the window opens with 0 and LoginGiven is a change
    // for both records. In the second both have a login, so the edit to 0 is the change and takes
    // it from both.
    const struct
    {
        const char *name;
        qint32 loginA, loginB, edited;
        qint32 expected;
    } cases[] = {
        {"mixed, then given", LoginGiven, 0, LoginGiven, LoginGiven},
        {"common, then taken", LoginGiven, LoginGiven, 0, 0},
    };
    services.Dialogs.FileInfoAnswer = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        list.Items.clear();
        list.ItemsChanged();
        TDownloadFileData &a = add(QStringLiteral("a"), StatePaused);
        TDownloadFileData &b = add(QStringLiteral("b"), StatePaused);
        a.UseLogin = c.loginA;
        b.UseLogin = c.loginB;
        services.Dialogs.EditFileInfo = [&](TDownloadFileData &group) {
            group.UseLogin = c.edited;
            group.User = QStringLiteral("name");
        };
        list.EditGroupProperties(idsOf({&a, &b}));
        for (const TDownloadFileData *record : {&a, &b}) {
            EXPECT_EQ(record->UseLogin, c.expected);
            // The login is kept in the record and in its parsed URL, and the two must not drift
            // apart. The user name is written to the parsed URL even when the login is taken away.
            EXPECT_EQ(record->ParsedURL->HasUserInfo, c.expected == LoginGiven) << "the parsed URL follows";
            EXPECT_EQ(record->ParsedURL->User, u"name");
        }
    }
}

// --- Copying and moving the files ---

class FileCommands : public DownloadListCommands
{
protected:
    FileCommands()
    {
        // With this setting a copy or a move is expected to clear NotRead; done sets the flag so
        // that the change can be seen.
        options.IReadType = 1;
        services.MainWindow.LanguageTexts[{int(TLanguageSection::UserMessages), 14211}] =
            QStringLiteral("The file %1 was not found.");
        // The fake chooser answers with this folder. The path ends in a slash, and the tests build
        // expected names by appending to it directly.
        services.Dialogs.ChosenFolder = target();
        QDir().mkpath(target());
    }
    QString target() const { return folders.root() + QStringLiteral("target/"); }
    // A completed download whose file, description and subtitles are on disk.
    TDownloadFileData &done(const QString &label)
    {
        TDownloadFileData &record = add(label, StateDownloaded);
        record.NotRead = true;
        record.srtfile = saveDir() + label + QStringLiteral(".srt");
        // The label serves as the content, so the files of different downloads differ. All three
        // have to exist, because a move takes the companions along by their names.
        for (const QString &path : {record.FileName, record.FileName + QStringLiteral(".txt"), record.srtfile})
            writeFile(path, label.toUtf8());
        return record;
    }
    // Filters by text, so boxes about other matters do not count as reports of a missing file.
    QStringList missingFileBoxes() const
    {
        return services.MainWindow.callsStartingWith(QStringLiteral("ShowMessageBox("))
            .filter(QStringLiteral("was not found"));
    }
};

TEST_F(FileCommands, CopyKeepsTheDownloadsWhereTheyAreAndMarksThemRead)
{
    TDownloadFileData &a = done(QStringLiteral("a"));
    TDownloadFileData &b = done(QStringLiteral("b"));
    const QString aPath = a.FileName;
    list.CopyFilesByIDs(idsOf({&a, &b}));
    // One question serves both downloads, and it opens at the folder where their files are.
    EXPECT_EQ(services.Dialogs.Calls,
              QStringList{QStringLiteral("ChooseFolder(4.14140, %1)").arg(saveDir())});
    for (const TDownloadFileData *record : {&a, &b}) {
        EXPECT_TRUE(QFile::exists(record->FileName));
        EXPECT_TRUE(QFile::exists(target() + QFileInfo(record->FileName).fileName()));
        EXPECT_FALSE(record->NotRead);
    }
    // A copy leaves the record naming the original; only a move may change FileName and SaveDir.
    EXPECT_EQ(a.FileName, aPath);
    EXPECT_EQ(a.SaveDir, saveDir());
}

TEST_F(FileCommands, MoveTakesTheDescriptionAndSubtitlesAlongEvenToAnotherFileSystem)
{
    // On Linux /dev/shm is a file system in memory. A rename cannot cross from one file system to
    // another, so the second turn needs a copy followed by a deletion of the source.
    QTemporaryDir memory(QStringLiteral("/dev/shm/tarvelo-files-XXXXXX"));
    ASSERT_TRUE(memory.isValid());
    for (const QString &destination : {target(), memory.path() + u'/'}) {
        SCOPED_TRACE(destination.toStdString());
        list.Items.clear();
        list.ItemsChanged();
        services.Dialogs.ChosenFolder = destination;
        TDownloadFileData &a = done(QStringLiteral("a"));
        TDownloadFileData &b = done(QStringLiteral("b"));
        const QString aOld = a.FileName;
        clearCalls();
        list.MoveFilesByIDs(idsOf({&a, &b}));
        for (const TDownloadFileData *record : {&a, &b}) {
            const QString name = QFileInfo(record->FileName).fileName();
            EXPECT_EQ(record->FileName, destination + name);
            EXPECT_EQ(record->SaveDir, destination);
            EXPECT_TRUE(QFile::exists(record->FileName));
            EXPECT_TRUE(QFile::exists(record->FileName + QStringLiteral(".txt")));
            // The subtitles have a path of their own in the record, which must follow the move.
            // The description has none and is found by adding .txt to the new file name.
            EXPECT_EQ(record->srtfile, destination + record->Comment + QStringLiteral(".srt"));
            EXPECT_TRUE(QFile::exists(record->srtfile));
            EXPECT_FALSE(record->NotRead);
        }
        // The sources must be gone in both turns, which matters most where the move is really a
        // copy.
        EXPECT_FALSE(QFile::exists(aOld));
        EXPECT_FALSE(QFile::exists(aOld + QStringLiteral(".txt")));
        EXPECT_TRUE(list.Modified);
        EXPECT_TRUE(services.MainWindow.wasCalled(QStringLiteral("RefreshDownloadRows")));
    }
}

TEST_F(FileCommands, AMissingFileIsReportedAndTheOthersStillGo)
{
    TDownloadFileData &gone = done(QStringLiteral("gone"));
    TDownloadFileData &here = done(QStringLiteral("here"));
    // Only the main file is removed. The description and the subtitles stay, and they do not keep
    // the download from counting as missing.
    QFile::remove(gone.FileName);
    list.MoveFilesByIDs(idsOf({&gone, &here}));
    EXPECT_EQ(missingFileBoxes(), QStringList{QStringLiteral("ShowMessageBox(0, 3.13052, The file %1 was not "
                                                             "found., 30, OK, OK)")
                                                  .arg(saveDir() + QStringLiteral("gone.bin"))});
    EXPECT_EQ(here.FileName, target() + QStringLiteral("here.bin"));
    // The record of the missing file keeps its folder, since nothing of it was moved.
    EXPECT_EQ(gone.SaveDir, saveDir());
    EXPECT_EQ(services.Dialogs.Calls,
              QStringList{QStringLiteral("ChooseFolder(4.14141, %1)").arg(saveDir())})
        << "the chooser starts at the first file that exists";
}

TEST_F(FileCommands, ACancelledChooserCopiesAndMovesNothing)
{
    TDownloadFileData &a = done(QStringLiteral("a"));
    const QString path = a.FileName;
    // An empty answer is what a cancelled chooser returns.
    services.Dialogs.ChosenFolder.clear();
    list.CopyFilesByIDs(idsOf({&a}));
    list.MoveFilesByIDs(idsOf({&a}));
    // Each command asks once, so the cancelled copy is not remembered for the move that follows.
    EXPECT_EQ(services.Dialogs.callsStartingWith(QStringLiteral("ChooseFolder")).size(), 2);
    EXPECT_TRUE(QDir(target()).isEmpty());
    EXPECT_EQ(a.FileName, path);
    EXPECT_TRUE(a.NotRead);
    EXPECT_FALSE(list.Modified);
}

// A file moved to where another download's lost file was is named by the moved download only.
TEST_F(FileCommands, AMovedFileTakesTheNameOfAFileAnotherDownloadLost)
{
    TDownloadFileData &moved = done(QStringLiteral("a"));
    // Made with add and not done, so no file of this record exists on disk; only its name stands
    // in the way.
    TDownloadFileData &lost = add(QStringLiteral("other"), StateDownloaded);
    lost.SetFileName(target() + QStringLiteral("a.bin"));
    list.MoveFilesByIDs(idsOf({&moved}));

    EXPECT_EQ(moved.FileName, target() + QStringLiteral("a.bin"));
    // The record that lost its file goes to the trash with its name emptied. Had it kept the name,
    // deleting it later with its files would hit the file that now belongs to the moved download.
    EXPECT_EQ(lost.NodeID, TReservedNodeID::Trash);
    EXPECT_TRUE(lost.FileName.isEmpty());
    EXPECT_TRUE(QFile::exists(moved.FileName));
}

TEST_F(FileCommands, ANameTakenInTheTargetKeepsThatDownloadWhereItWas)
{
    TDownloadFileData &taken = done(QStringLiteral("taken"));
    TDownloadFileData &free = done(QStringLiteral("free"));
    const QString takenPath = taken.FileName;
    // Here the name is taken by a real file that no download in the list names, so it must be
    // neither overwritten nor removed.
    writeFile(target() + QStringLiteral("taken.bin"), "someone else's");
    list.MoveFilesByIDs(idsOf({&taken, &free}));

    EXPECT_EQ(taken.FileName, takenPath);
    EXPECT_EQ(taken.SaveDir, saveDir());
    // The flag stays set because this download was not moved; only a successful move counts as
    // reading it.
    EXPECT_TRUE(taken.NotRead);
    EXPECT_TRUE(QFile::exists(takenPath));
    QFile other(target() + QStringLiteral("taken.bin"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "someone else's");
    // The refused download does not end the command: the next one in the list is still moved.
    EXPECT_EQ(free.FileName, target() + QStringLiteral("free.bin"));
    EXPECT_TRUE(QFile::exists(free.FileName));
}
