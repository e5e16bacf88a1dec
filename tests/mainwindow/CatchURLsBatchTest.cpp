/*
 * Plays a user through a batch of caught links: a hand-off file is written, the main form opens
 * the caught-links window on it, and the marked links go one by one to add windows. AddLog records
 * those add requests and supplies the results, while BatchModalScript clicks through the modal
 * windows from a timer. Both must be prepared before AddingURLsActionExecute is called, because
 * that call returns only after the windows are done. The tests then read the recorded requests,
 * the questions asked and the state left on the form.
 */
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/MessageF.h"
#include "downloads/MyNodes.h"
#include "foundation/HandOffFile.h"
#include "foundation/URLFilterContext.h"
#include "dialogs/AddWindows.h"
#include "widgets/ProgressF.h"

namespace {

// The batch's add window: records each opening and answers with the results given in turn (applied once
// none is left).
struct AddLog
{
    QList<TAddRequest> Requests;
    // Used up from the front. 1 means the window was applied and 2 that it was cancelled, and the
    // batch asks a different question after each.
    QList<int> Results;
    // Whether the form still counted the caught-links window as open during the latest opening.
    bool CatchUrlsOpenWhenApplied = false;
};

class RecordingAddWindow final : public IAddDownloadWindow
{
public:
    RecordingAddWindow(AddLog &log, IMainForm &mainForm) : log(log), mainForm(mainForm) {}
    // Execute below finishes at once, so by the time the batch looks, the window is already closed
    // and not shown.
    bool IsClosed() const override { return true; }
    bool IsShown() const override { return false; }
    QString ShownURL() const override { return {}; }
    void SetOptionsText(const QString &) override {}
    void SetWindowName(const QString &) override {}
    void Focus() override {}
    void ApplyLanguage() override {}
    int Execute(const TAddRequest &request) override
    {
        log.Requests.append(request);
        log.CatchUrlsOpenWhenApplied = mainForm.CatchUrlsOpen();
        return log.Results.isEmpty() ? 1 : log.Results.takeFirst();
    }

private:
    AddLog &log;
    IMainForm &mainForm;
};

// Acts on the modal windows as they open: the caught-links windows through the acts given in turn
// (cancelled once none is left), message boxes with the answers given in turn (yes once none is left).
class BatchModalScript
{
public:
    BatchModalScript()
    {
        // A modal window runs its own event loop, and the timer keeps firing inside it. That is
        // how the script can act although the test itself is blocked in the call that opened the
        // window.
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { act(); });
        timer.start();
    }

    QList<std::function<void(TCatchURLsForm &)>> CatchActs;
    QList<bool> Answers;
    QStringList Boxes;
    // Whether each box's check box opened ticked; TickCheckBoxes ticks it before the answer.
    QList<bool> CheckBoxesShown;
    bool TickCheckBoxes = false;

private:
    void act()
    {
        // Null while no modal window is open; both casts then fail and the tick does nothing.
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<TMessageForm *>(modal)) {
            Boxes.append(box->InfoLabel->text());
            // Asks whether the box would be visible within its window, so message boxes that do
            // not offer the choice leave no entry in CheckBoxesShown.
            if (box->DontShowCheckBox->isVisibleTo(box)) {
                CheckBoxesShown.append(box->DontShowCheckBox->isChecked());
                if (TickCheckBoxes)
                    box->DontShowCheckBox->setChecked(true);
            }
            // An answer is consumed only when there is one. True presses the default button and
            // false the other, so an unexpected question gets a yes and can still be noticed in
            // Boxes.
            if (Answers.isEmpty() || Answers.takeFirst())
                box->DefaultButton->click();
            else
                box->BitBtn3->click();
        } else if (auto *catchForm = qobject_cast<TCatchURLsForm *>(modal)) {
            // An act is removed from the list before it runs, so a tick that comes while it is
            // still working cannot start it again.
            if (CatchActs.isEmpty())
                catchForm->CancelSpeedButton->click();
            else
                CatchActs.takeFirst()(*catchForm);
        }
    }

    QTimer timer;
};

// Marks exactly these rows, whatever the filter marked.
void markRows(TCatchURLsForm &form, const QList<int> &rows)
{
    // Sets each row one way or the other, so marks that the filter made beforehand do not leak
    // into the result.
    for (int row = 0; row < form.ListView->topLevelItemCount(); ++row)
        form.ListView->topLevelItem(row)->setCheckState(0, rows.contains(row) ? Qt::Checked : Qt::Unchecked);
}

class CatchURLsBatch : public ::testing::Test
{
protected:
    CatchURLsBatch() : form(created.form()) {}

    // Numbers start at 1 while rows start at 0, so row 2 is the link f3. The links have no referer
    // of their own and fall back to the page's.
    static THandOffList links(int count)
    {
        THandOffList list;
        for (int n = 1; n <= count; ++n)
            list.Links.append({.URL = QStringLiteral("http://127.0.0.1/f%1.bin").arg(n)});
        list.PageReferer = QStringLiteral("http://127.0.0.1/page.htm");
        return list;
    }
    QStringList addedURLs() const
    {
        QStringList urls;
        for (const TAddRequest &request : log.Requests)
            urls.append(request.URL);
        return urls;
    }

    // The order of the members matters. The log comes before the form whose windows write to it,
    // the reference follows the form it is bound to, and the script comes last so that its timer
    // is gone first.
    AddLog log;
    CreatedForm created{{}, {}, false, {}, [this](TMainFormParts &parts) {
                            parts.NewAddWindow = [this](TMainForm &mainForm) {
                                return std::make_unique<RecordingAddWindow>(log, mainForm);
                            };
                        }};
    TMainForm &form;
    BatchModalScript script;
};

} // namespace

TEST_F(CatchURLsBatch, AfterAnAppliedWindowYesAddsTheRestWithoutWindows)
{
    ASSERT_TRUE(writeHandOffFile(links(4)));
    script.CatchActs = {[](TCatchURLsForm &catchForm) {
        // Rows 0, 2 and 3 are f1, f3 and f4. The first opens in a window, and the yes that follows
        // lets the other two be applied at once, with only the final one flagged as the last of
        // the batch.
        markRows(catchForm, {0, 2, 3});
        catchForm.OkSpeedButton->click();
    }};
    script.Answers = {true};
    form.AddingURLsActionExecute();

    EXPECT_EQ(addedURLs(), QStringList({"http://127.0.0.1/f1.bin", "http://127.0.0.1/f3.bin", "http://127.0.0.1/f4.bin"}));
    ASSERT_EQ(log.Requests.size(), 3);
    EXPECT_FALSE(log.Requests[0].ApplyNow);
    EXPECT_EQ(log.Requests[0].Referer, "http://127.0.0.1/page.htm");
    EXPECT_TRUE(log.Requests[1].ApplyNow);
    EXPECT_FALSE(log.Requests[1].LastOfBatch);
    EXPECT_TRUE(log.Requests[2].ApplyNow);
    EXPECT_TRUE(log.Requests[2].LastOfBatch);
    EXPECT_EQ(script.Boxes.size(), 1);
    EXPECT_TRUE(script.Boxes.value(0).contains("without showing the window"));
    EXPECT_EQ(form.CatchURLsWindow, nullptr);
    EXPECT_FALSE(form.CatchUrlsOpen());
}

TEST_F(CatchURLsBatch, AfterACancelledWindowYesEndsTheBatchAndNoGoesOn)
{
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop);
        // The fixture is shared by both rounds, so the requests of the first must be cleared
        // before the second is counted.
        log.Requests.clear();
        ASSERT_TRUE(writeHandOffFile(links(3)));
        script.CatchActs = {[](TCatchURLsForm &catchForm) {
            catchForm.MarkAllAction->trigger();
            catchForm.OkSpeedButton->click();
        }};
        // The first window is cancelled and the second applied. A yes after the cancelled one ends
        // the batch with one request. A no goes on to the second window, and the yes after that
        // one applies the third link without asking.
        log.Results = {2, 1};
        script.Answers = {stop, true};
        form.AddingURLsActionExecute();
        EXPECT_EQ(log.Requests.size(), stop ? 1 : 3);
        if (!stop) {
            EXPECT_TRUE(log.Requests[2].ApplyNow) << "yes after the applied second window";
        }
    }
}

TEST_F(CatchURLsBatch, MirrorsBoxMakesOneDownloadOfTheMarkedLinks)
{
    ASSERT_TRUE(writeHandOffFile(links(5)));
    script.CatchActs = {[](TCatchURLsForm &catchForm) {
        // The first marked link, f1, becomes the download. The remaining marked ones, f2, f4 and
        // f5, become its mirrors, joined by CR LF, and with a single add window there is nothing
        // to ask.
        markRows(catchForm, {0, 1, 3, 4});
        catchForm.AsMirrorsOrToAutoupdateCheckBox->setChecked(true);
        catchForm.OkSpeedButton->click();
    }};
    form.AddingURLsActionExecute();
    ASSERT_EQ(log.Requests.size(), 1);
    EXPECT_EQ(log.Requests[0].URL, "http://127.0.0.1/f1.bin");
    EXPECT_EQ(log.Requests[0].MirrorsText,
              "http://127.0.0.1/f2.bin\r\nhttp://127.0.0.1/f4.bin\r\nhttp://127.0.0.1/f5.bin");
    EXPECT_TRUE(script.Boxes.isEmpty());
}

TEST_F(CatchURLsBatch, SortedRowsHandTheirOwnValuesToTheirWindows)
{
    THandOffList list = links(3);
    // The comments are out of order on purpose: sorted by them, the rows run f3, f1, f2, so values
    // looked up by the old row number would land on the wrong link.
    const char *comments[] = {"b", "c", "a"};
    for (int n = 0; n < 3; ++n) {
        list.Links[n].Comment = comments[n];
        list.Links[n].Referer = QStringLiteral("http://127.0.0.1/ref%1").arg(n + 1);
        list.Links[n].SaveAs = QStringLiteral("name%1.bin").arg(n + 1);
        list.Links[n].SaveTo = QStringLiteral("/dl/%1/").arg(n + 1);
    }
    // The first link loses its own referer and must get the page's instead. The folder set for the
    // whole list, in turn, must give way to each link's own folder.
    list.Links[0].Referer.clear();
    list.SaveToFolder = "/dl/list/";
    ASSERT_TRUE(writeHandOffFile(list));
    script.CatchActs = {[](TCatchURLsForm &catchForm) {
        // Emits the signal that a click on the column heading would send, which sorts the rows
        // before they are marked.
        catchForm.ListView->header()->sectionClicked(TCatchURLsForm::CommentColumn);
        catchForm.MarkAllAction->trigger();
        catchForm.OkSpeedButton->click();
    }};
    script.Answers = {false, false};
    form.AddingURLsActionExecute();

    ASSERT_EQ(log.Requests.size(), 3);
    const struct
    {
        const char *url, *comment, *referer, *name, *folder;
    } expected[] = {
        {"http://127.0.0.1/f3.bin", "a", "http://127.0.0.1/ref3", "name3.bin", "/dl/3/"},
        {"http://127.0.0.1/f1.bin", "b", "http://127.0.0.1/page.htm", "name1.bin", "/dl/1/"},
        {"http://127.0.0.1/f2.bin", "c", "http://127.0.0.1/ref2", "name2.bin", "/dl/2/"},
    };
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const TAddRequest &request = log.Requests[n];
        EXPECT_EQ(request.URL, expected[n].url);
        EXPECT_EQ(request.Comment, expected[n].comment);
        EXPECT_EQ(request.Referer, expected[n].referer);
        EXPECT_EQ(request.FileName, expected[n].name);
        EXPECT_EQ(request.SaveFolder, expected[n].folder);
    }
}

TEST_F(CatchURLsBatch, CancelledListStillResetsTheContextAndTheDescriptionSetting)
{
    // Set to 0 beforehand so that the 1 read at the end shows that the form put it back.
    created.windows->mainForm().Settings->WriteSetting("UseAutoGetDescriptionFromIE", "0");
    ASSERT_TRUE(writeHandOffFile(links(2)));
    form.CatchListContext = FilterContextGroup;
    // No act was given, so the script cancels the window. Even then the context must return to 0,
    // or the next list would be filtered as a group's.
    form.AddingURLsActionExecute();
    EXPECT_TRUE(log.Requests.isEmpty());
    EXPECT_EQ(form.CatchListContext, 0);
    EXPECT_EQ(created.setting("UseAutoGetDescriptionFromIE"), "1");
}

TEST_F(CatchURLsBatch, ListHandedOverDuringAnOpenWindowWaitsWithItsOwnContext)
{
    ASSERT_TRUE(writeHandOffFile(links(1)));
    QList<int> contexts;
    // The first act hands over a second list while its own window is still open, and the second
    // act belongs to the window that opens after it. The recorded contexts show that each list
    // kept its own, and in the right order.
    script.CatchActs = {[&](TCatchURLsForm &catchForm) {
                            contexts.append(catchForm.Context);
                            ASSERT_TRUE(writeHandOffFile(links(2)));
                            form.CatchListContext = FilterContextGroup;
                            THandOverFrame frame;
                            frame.Message = AddUrlsMessageName;
                            form.DispatchHandOverFrame(frame);
                            EXPECT_EQ(QApplication::activeModalWidget(), &catchForm) << "no window opens inside";
                            catchForm.CancelSpeedButton->click();
                        },
                        [&](TCatchURLsForm &catchForm) {
                            contexts.append(catchForm.Context);
                            catchForm.OkSpeedButton->click();
                        }};
    form.CatchListContext = FilterContextImported;
    form.AddingURLsActionExecute();
    EXPECT_EQ(contexts, QList<int>({FilterContextImported, FilterContextGroup}));
    // The group list marks every link, and the batch adds both.
    EXPECT_EQ(log.Requests.size(), 2);
    EXPECT_EQ(form.CatchListContext, 0);
}

TEST_F(CatchURLsBatch, CountdownConfirmsAndTheBatchAddsWithoutShowing)
{
    ASSERT_TRUE(writeHandOffFile(links(1)));
    form.CatchListContext = FilterContextGroup;
    form.CatchAutoAcceptSeconds = 1;
    script.CatchActs = {[](TCatchURLsForm &catchForm) {
        // The countdown is ticked by hand rather than waited for; with one second set, two ticks
        // are enough to confirm the window.
        catchForm.TimerTimer();
        catchForm.TimerTimer();
    }};
    form.AddingURLsActionExecute();
    ASSERT_EQ(log.Requests.size(), 1);
    // The form still counts the caught links as open while the download is added and stops doing
    // so only after the batch. The countdown setting is used up as well, so it does not confirm
    // the next list.
    EXPECT_TRUE(log.CatchUrlsOpenWhenApplied);
    EXPECT_FALSE(form.CatchUrlsOpen());
    EXPECT_EQ(form.CatchAutoAcceptSeconds, 0);
}

TEST(CatchURLsCommandLine, OwnAddUrlsSwitchShowsTheListOnceShown)
{
    CreatedForm created({}, {"-addurls"});
    ASSERT_TRUE(writeHandOffFile({.Links = {{.URL = "http://127.0.0.1/a.bin"}}}));
    // Has to be ready before the form is shown, since showing it is what leads to the list.
    BatchModalScript script;
    QString title;
    script.CatchActs = {[&](TCatchURLsForm &catchForm) {
        title = catchForm.windowTitle();
        catchForm.CancelSpeedButton->click();
    }};
    created.form().show();
    // The list opens later from the event loop, so the title is awaited; it is set just before the
    // window is cancelled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }, 30000));
    // The hand-off file is consumed by showing the list, even though the window was cancelled.
    EXPECT_FALSE(QFileInfo::exists(HandOffFilePath()));
}

TEST_F(CatchURLsBatch, PlaylistDownloadMovesIntoAndOutOfTheUpdatedCategories)
{
    const qint32 daily = form.Categories()->FindDailyUpdateNode();
    ASSERT_GT(daily, 0);
    ASSERT_NE(form.Categories()->FindNode(24), nullptr);
    TDownloadFileData &playlist = addDownload(form);
    const QString listFile = created.folders.writeFile("lists/Songs - YouTube Playlist.txt", "x");
    THandOffList list = links(1);
    list.PageReferer = listFile;
    // In place of a folder the list names an existing download by its ID, which ties the caught
    // links to the playlist that they came from.
    list.SaveToFolder = QStringLiteral("<rID>%1</rID>").arg(playlist.ID);
    // The order matters: the first round moves the playlist into the daily category, and only then
    // can the second show it being moved out again, to category 24.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        ASSERT_TRUE(writeHandOffFile(list));
        script.CatchActs = {[keep](TCatchURLsForm &catchForm) {
            // The box opens showing where the playlist is now, unticked in the first round and
            // ticked in the second. Each round then sets the opposite.
            EXPECT_EQ(catchForm.AsMirrorsOrToAutoupdateCheckBox->isChecked(), !keep);
            catchForm.AsMirrorsOrToAutoupdateCheckBox->setChecked(keep);
            catchForm.OkSpeedButton->click();
        }};
        form.CatchListContext = FilterContextImported;
        form.AddingURLsActionExecute();
        EXPECT_EQ(playlist.NodeID, keep ? daily : 24);
    }
    EXPECT_EQ(log.Requests.size(), 2) << "the links are added in either case";
}

TEST_F(CatchURLsBatch, TheMainWindowsProgressWindowCountsDownUntilClosed)
{
    form.SetupProgressWindow("Reading folder listing", "Please wait", true, 300);
    auto *progress = form.findChild<TProgressForm *>();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->windowTitle(), "Reading folder listing");
    form.SetProgressWindowPosition(120);
    // The bar counts down from the maximum: 300 less the position 120 leaves 180.
    EXPECT_EQ(progress->ProgressBar->value(), 180);
    form.CloseProgressWindow();
    // Closing must delete the window, not just hide it, or it would still be found among the
    // form's children.
    EXPECT_EQ(form.findChild<TProgressForm *>(), nullptr);
}

// "Do not ask again for these links" opens unticked; ticked, the rest of the batch goes on unasked, each
// link in its window.
TEST_F(CatchURLsBatch, DoNotAskAgainOpensUntickedAndTickedItAsksNoMore)
{
    ASSERT_TRUE(writeHandOffFile(links(4)));
    script.CatchActs = {[](TCatchURLsForm &catchForm) {
        catchForm.MarkAllAction->trigger();
        catchForm.OkSpeedButton->click();
    }};
    // Each window is cancelled, so without the tick a question would follow one after another. The
    // single no goes on with the batch. A second question would get the script's default yes and
    // end it early, so four requests show that none was asked.
    log.Results = {2, 2, 2, 2};
    script.Answers = {false};
    script.TickCheckBoxes = true;
    form.AddingURLsActionExecute();

    EXPECT_EQ(script.CheckBoxesShown, QList<bool>{false});
    EXPECT_EQ(script.Boxes.size(), 1);
    ASSERT_EQ(log.Requests.size(), 4);
    for (const TAddRequest &request : log.Requests)
        EXPECT_FALSE(request.ApplyNow);
}
