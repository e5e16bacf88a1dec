// The site explorer's log view and commands over host engines whose listing jobs only record.
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include "EventLoop.h"
#include "ExplorerFormFixture.h"
#include "foundation/HandOffFile.h"
#include "foundation/URLFilterContext.h"

namespace {

// Each test here reads the window's rows back as texts and numbers, so an expected log is written
// as a range. The helpers work on the form the base fixture builds and on logs that the test owns.
// Such a log must outlive its time as the shown one.
class ExplorerCommands : public ExplorerForm
{
protected:
    QList<int> rowNumbers() const
    {
        QList<int> numbers;
        for (int i = 0; i < form->LogListView->topLevelItemCount(); ++i)
            numbers.append(form->LogListView->topLevelItem(i)->text(0).toInt());
        return numbers;
    }
    static QList<int> range(int first, int last)
    {
        QList<int> numbers;
        for (int n = first; n <= last; ++n)
            numbers.append(n);
        return numbers;
    }
    // A log whose new lines reach the window, as a listing job's log does.
    TLogList shownLog()
    {
        // The callback looks form up for each line added, so lines go to the form of that moment.
        // Filling a log before ShowLog() also sends its lines to the window, where the row checks
        // expect no trace of them.
        return TLogList([this](const TLogItem &item) { form->LogLineAdded(item); });
    }
    static void fill(TLogList &log, int lines)
    {
        for (int n = 1; n <= lines; ++n)
            log.Add(0, TLogKind::Information, QStringLiteral("line %1").arg(n));
    }
    // A listed folder shown in the list, all items selected.
    TFileFolder *shownFolder(const QStringList &names)
    {
        go(QStringLiteral("ftp://files.test/pub/"));
        TFileFolder *folder = selectedFolder();
        listed(folder, names, QList<qint64>(names.size(), 10));
        form->ListView->selectAll();
        return folder;
    }
};

TEST_F(ExplorerCommands, ALongLogShowsItsLastLinesAndTheEarlierOnesAtTheNextTickOnce)
{
    TLogList log = shownLog();
    fill(log, 500);
    ASSERT_LE(log.Items.front().Number, 299); // the log keeps its newest lines only
    form->ShowLog(&log, false);
    // Filter tells here whether a log is the shown one: 0 while it is in the window, and -1 again
    // once ShowLog() has put another in its place.
    EXPECT_EQ(log.Filter, 0);
    EXPECT_EQ(rowNumbers(), range(470, 500));
    // The first fill gives 31 rows, 470 to 500, so a count above 31 shows that the earlier lines
    // have arrived. They come from the event loop, which is why the test has to wait. With 299 to
    // 500 there are then 202 rows.
    ASSERT_TRUE(waitUntil([this] { return form->LogListView->topLevelItemCount() > 31; }, 3000));
    EXPECT_EQ(rowNumbers(), range(299, 500));
    // A further call for the same earlier lines must change nothing: the first row stays 299 and
    // no line is put in twice.
    form->LoadEarlierLogLines(170);
    EXPECT_EQ(rowNumbers().first(), 299);

    TLogList shorter = shownLog();
    fill(shorter, 20);
    form->ShowLog(&shorter, false);
    EXPECT_EQ(log.Filter, -1);
    EXPECT_EQ(rowNumbers(), range(1, 20));
    // A log of 20 lines is shown whole from the start, so there are no earlier ones to add and the
    // rows remain 1 to 20.
    form->LoadEarlierLogLines(170);
    EXPECT_EQ(rowNumbers(), range(1, 20));

    // Earlier lines stop at the oldest the log still holds.
    TLogList trimmed = shownLog();
    fill(trimmed, 420);
    ASSERT_GT(trimmed.Trimmed, 0);
    form->ShowLog(&trimmed, false);
    // The request is larger than what is left of 420 lines after trimming, so the expected range
    // starts at the number of the oldest item held instead of at 1.
    form->LoadEarlierLogLines(500);
    EXPECT_EQ(rowNumbers(), range(trimmed.Items.front().Number, 420));

    // New lines of the shown log are appended.
    trimmed.Add(0, TLogKind::Sent, QStringLiteral("next"));
    EXPECT_EQ(rowNumbers().last(), 421);
    form->ShowLog(nullptr, false);
    EXPECT_EQ(form->LogListView->topLevelItemCount(), 0);
}

TEST_F(ExplorerCommands, ALineOfSeveralTextLinesGivesContinuationRowsThatCopyIndented)
{
    TLogList log = shownLog();
    form->ShowLog(&log, false);
    // One log item becomes two rows. The first carries number and time, the second leaves the
    // number empty and loses the blanks around its text, so "  b  " is shown as "b".
    log.Add(0, TLogKind::Received, QStringLiteral("a\r\n  b  "));
    ASSERT_EQ(form->LogListView->topLevelItemCount(), 2);
    QTreeWidgetItem *main = form->LogListView->topLevelItem(0);
    QTreeWidgetItem *further = form->LogListView->topLevelItem(1);
    EXPECT_EQ(main->text(0), "1");
    EXPECT_EQ(main->text(2), "a");
    EXPECT_EQ(further->text(0), "");
    EXPECT_EQ(further->text(2), "b");

    form->LogListView->selectAll();
    form->CopyLogMenuItem->trigger();
    // The copied text puts one blank between number, time and text. The continuation row gets
    // head.size() + 1 blanks, which places "b" right under "a". On the clipboard each row ends in
    // CR LF, while the lines handed over for saving carry no line end.
    const QString head = "1 " + main->text(1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              head + " a\r\n" + QString(head.size() + 1, u' ') + "b\r\n");
    form->SaveSelectedToFileLogMenuItem->trigger();
    EXPECT_EQ(mainForm.Calls.last(), "SaveLinesToLogFile([" + head + " a, " + QString(head.size() + 1, u' ') +
                                         "b], default.log)");
    form->SaveToFileLogMenuItem->trigger();
    EXPECT_EQ(mainForm.Calls.last(), "SaveLogToFile(1, default.log)");
}

TEST_F(ExplorerCommands, LogRowsTakeTheirKindsColoursUnlessTheMainWindowShowsTheHistory)
{
    // In mode 2 the kind of a line picks its background: Sent takes PauseColor and Error takes
    // ErrorColor.
    options.LVColorMode = 2;
    TLogList log = shownLog();
    form->ShowLog(&log, false);
    log.Add(0, TLogKind::Sent, QStringLiteral("USER"));
    log.Add(0, TLogKind::Error, QStringLiteral("refused"));
    EXPECT_EQ(form->LogListView->topLevelItem(0)->background(2).color(), form->ListColors.PauseColor);
    EXPECT_EQ(form->LogListView->topLevelItem(1)->background(2).color(), form->ListColors.ErrorColor);
    // The flag is read when a line is added: this third row gets no brush, although the same kind
    // was coloured one line earlier.
    services.MainWindow.HistoryView = true;
    log.Add(0, TLogKind::Error, QStringLiteral("again"));
    EXPECT_EQ(form->LogListView->topLevelItem(2)->background(2).style(), Qt::NoBrush);

    // HistoryView is still on, yet the alternating colours of mode 1 apply. Row 0 takes
    // AlternateColor2 and row 1 AlternateColor1.
    options.LVColorMode = 1;
    form->ShowLog(&log, true);
    EXPECT_EQ(form->LogListView->topLevelItem(0)->background(0).color(), form->ListColors.AlternateColor2);
    EXPECT_EQ(form->LogListView->topLevelItem(1)->background(0).color(), form->ListColors.AlternateColor1);
}

TEST_F(ExplorerCommands, SeveralItemsGoToTheCaughtLinksWithoutTheParentEntryAndOneToTheAddWindowWithTheLogin)
{
    // The login is passed beside the address. It must stay out of the addresses of the caught
    // links and reach the add window as arguments of its own.
    form->OpenURL(QStringLiteral("ftp://files.test/pub/"), QStringLiteral("ann"), QStringLiteral("pw"));
    TFileFolder *folder = selectedFolder();
    listed(folder, {"..", "sub/", "a.txt", "b.txt"});
    form->ListView->selectAll();
    form->UpdateActions();
    EXPECT_TRUE(form->AddURLsAction->isEnabled());
    form->AddURLsAction->trigger();
    EXPECT_EQ(mainForm.callsStartingWith(QStringLiteral("PostCatchList")), QStringList{"PostCatchList(2)"});
    // The call to the main window carries no addresses. They travel in the hand-off file, which is
    // read back here to see that ".." was dropped and the order of the list was kept.
    const std::optional<THandOffList> list = readHandOffFile(FilterContextGroup, options);
    ASSERT_TRUE(list);
    QStringList urls;
    for (const THandOffLink &link : list->Links)
        urls.append(link.URL);
    EXPECT_EQ(urls, (QStringList{"ftp://files.test/pub/sub/", "ftp://files.test/pub/a.txt",
                                 "ftp://files.test/pub/b.txt"}));

    form->ListView->clearSelection();
    // Row 2 is a.txt, as ".." and sub stand in rows 0 and 1.
    form->ListView->topLevelItem(2)->setSelected(true);
    form->AddURLsAction->trigger();
    EXPECT_EQ(mainForm.Calls.last(), "AddUrlFromSiteExplorer(ftp://files.test/pub/a.txt, ann, pw)");

    // Only ".." selected: nothing to add.
    form->ListView->clearSelection();
    form->ListView->topLevelItem(0)->setSelected(true);
    form->UpdateActions();
    EXPECT_FALSE(form->AddURLsAction->isEnabled());
}

TEST_F(ExplorerCommands, RefreshAndStopFollowTheFoldersStateAndTheJob)
{
    go(QStringLiteral("ftp://files.test/pub/"));
    TFileFolder *folder = selectedFolder();
    FakeListingJob *job = jobOf(*folder->MainHost());
    ASSERT_EQ(folder->ListState(), lsListing);
    form->UpdateActions();
    EXPECT_FALSE(form->RefreshAction->isEnabled());
    // A folder in state lsListing is not enough for Stop: the job must also say that it is
    // downloading, which the fake does only once the test sets the flag.
    EXPECT_FALSE(form->StopAction->isEnabled());
    job->downloading = true;
    form->UpdateActions();
    EXPECT_TRUE(form->StopAction->isEnabled());

    folder->MainHost()->OnFolderListFailed(folder, 1);
    form->UpdateActions();
    EXPECT_TRUE(form->RefreshAction->isEnabled());
    form->RefreshAction->trigger();
    // The first "/pub" is from opening the address, the second from Refresh, which asks for the
    // same folder again.
    EXPECT_EQ(started, (QStringList{"/pub", "/pub"}));
    EXPECT_EQ(folder->ListState(), lsListing);

    form->UpdateActions();
    EXPECT_TRUE(form->StopAction->isEnabled());
    form->StopAction->trigger();
    EXPECT_EQ(started.last(), "stop");
    // The fake's Stop() only records the call, so the folder's return to lsNotListed is the work
    // of the code under test.
    EXPECT_EQ(folder->ListState(), lsNotListed);
}

TEST_F(ExplorerCommands, LoginAsksOnlyForAnFTPAddress)
{
    form->URLComboBox->setCurrentText(QStringLiteral("http://files.test/"));
    form->LoginAction->trigger();
    EXPECT_TRUE(form->Hosts.empty());
    EXPECT_TRUE(started.isEmpty());

    form->URLComboBox->setCurrentText(QStringLiteral("ftp://files.test/pub/"));
    form->LoginAction->trigger();
    ASSERT_EQ(form->Hosts.size(), 1u);
    // The host is made and its job asks for the login, but no path is recorded: nothing is listed
    // before the question has been answered.
    EXPECT_EQ(started, QStringList{"ask Your login"});
    EXPECT_EQ(form->TreeView->topLevelItemCount(), 1);
}

TEST_F(ExplorerCommands, DeletingAHostAfterTheQuestionsCountdownEmptiesTreeListAndLog)
{
    go(QStringLiteral("ftp://files.test/pub/"));
    listed(selectedFolder(), {"a.txt"});
    // The line reaches the window through the callback of the job's own log, which is the log
    // being shown for the selected host.
    jobOf(*form->Hosts[0])->log.Add(0, TLogKind::Information, QStringLiteral("listed"));
    ASSERT_EQ(form->LogListView->topLevelItemCount(), 1);
    ASSERT_EQ(form->ListView->topLevelItemCount(), 1);

    form->DeleteAction->trigger();
    EXPECT_EQ(services.MainWindow.Calls.last(), "ShowMessageBox(3, Question, Forget files.test?, 30, YES NO, YES)");
    EXPECT_TRUE(form->Hosts.empty());
    EXPECT_EQ(form->TreeView->topLevelItemCount(), 0);
    EXPECT_EQ(form->ListView->topLevelItemCount(), 0);
    EXPECT_EQ(form->LogListView->topLevelItemCount(), 0);
    // The shown log is a member of the job, and the job belongs to the host. Both pointers must be
    // cleared with the host, or they would point at destroyed objects.
    EXPECT_EQ(form->ShownLog, nullptr);
    EXPECT_EQ(form->ShownFolder, nullptr);
}

TEST_F(ExplorerCommands, OpenAllSubfoldersQueuesTheUnlistedOnesAndCopyTakesTheShownAddresses)
{
    form->OpenURL(QStringLiteral("ftp://files.test/pub/"), QStringLiteral("ann"), QStringLiteral("pw"));
    TFileFolder *folder = selectedFolder();
    listed(folder, {"x/", "y/", "f.txt"});
    form->UpdateActions();
    EXPECT_TRUE(form->OpenAllSubfoldersAction->isEnabled());
    form->OpenAllSubfoldersAction->trigger();
    ASSERT_TRUE(waitUntil([this] { return started.size() == 3; }, 3000));
    // mid(1) leaves out what was recorded before the first listing. After /pub only x/ is started;
    // y/ waits as the single entry of the queue, and f.txt is no folder.
    EXPECT_EQ(started.mid(1), (QStringList{"/pub", "/pub/x/"}));
    EXPECT_EQ(form->Hosts[0]->Queue.size(), 1);

    form->ListView->selectAll();
    form->CopyURLAction->trigger();
    // Addresses are joined by CR LF with none after the last, unlike copied log rows, and they
    // show no login although the host was opened with one.
    const QString copied = "ftp://files.test/pub/x/\r\nftp://files.test/pub/y/\r\nftp://files.test/pub/f.txt";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);
    EXPECT_EQ(mainForm.OwnClipboardText, copied);
}

} // namespace
