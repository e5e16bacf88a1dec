/*
 * Drives the progress window of one download and checks its caption, labels, buttons, menu,
 * section map, comment box, banner strip and place on the screen. The fixture puts a record into a
 * list that does not schedule, binds the window to that record and hands it English texts through
 * a fake main form. The tests change the record or call the window's setters, then read the
 * widgets or the calls that the fakes recorded. Record and window affect each other: clicks change
 * the record's state and comment, and the record can own its window and frees it when it is hidden
 * and idle. Several fakes hold plain pointers to objects local to a test, which are cleared before
 * the test ends.
 */
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <gtest/gtest.h>
#include <optional>

#include "FakeServices.h"
#include "TestFolders.h"
#include "FakeClock.h"
#include "dialogs/BannerK4Z.h"
#include "dialogs/DownloadProgressF.h"
#include "dialogs/SectionMap.h"
#include "widgets/CutLabel.h"
#include "dialogs/FileInfoF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "fakes/FakeMainForm.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/NumberTexts.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/ZIP.h"
#include "widgets/WindowHelpers.h"

namespace {

class QuietList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    // Does nothing, so a record queued by a click stays queued and the tests can check that state.
    void Schedule(bool, qint32) override {}
};

// The English texts the window shows, as the main window hands them out.
void downloadProgressFormLoadEnglish(FakeMainForm &mainForm)
{
    TLanguage english;
    english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
    // Grouped by section because a text is found by section and id together. A text the window
    // newly shows needs its id here.
    const std::pair<TLanguageSection, QList<int>> used[] = {
        {TLanguageSection::DownloadProgressForm,
         {17010, 17011, 17012, 17013, 17014, 17016, 17017, 17018, 17019, 17020, 17023, 17025, 17026, 17027,
          17028, 17029, 17030}},
        {TLanguageSection::MainMenu,
         {11021, 11022, 11023, 11024, 11025, 11036, 11099, 11121, 11122, 11199, 11223, 11225, 11226}},
        {TLanguageSection::MainForm, {12071, 12143}},
        {TLanguageSection::GeneralMessages, {13054, 13072, 13086}},
        {TLanguageSection::UserMessages, {14080, 14082, 14091}},
        {TLanguageSection::OtherForms, {30353}},
    };
    for (const auto &[section, ids] : used)
        for (int id : ids)
            mainForm.LanguageTexts[{section, id}] = english.GetText(section, id);
}

// Sends the press alone, straight to the widget, so neither focus nor an active window is needed
// for it to arrive.
void sendKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
}

// One record in one list, and a window bound to it that is not shown until a test asks for it.
class DownloadProgressFormTest : public ::testing::Test
{
protected:
    DownloadProgressFormTest()
    {
        // Fixes the number format, so the expected texts do not depend on the machine's locale.
        // The destructor sets the system's locale again.
        QLocale::setDefault(QLocale::c());
        mainForm.ProgrammOptions = &options;
        downloadProgressFormLoadEnglish(mainForm);
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        // Taken before the move below, which leaves the local pointer empty. From then on the list
        // owns the record.
        record = owned.get();
        list.Items.push_back(std::move(owned));
        list.ItemsChanged();
        record->SetURL(QStringLiteral("http://127.0.0.1:9/file.bin"));
        // The id and the row come back in the expected calls, for instance "PreviewDownload(7)"
        // and "UpdateDownloadRow(3, false)".
        record->ID = 7;
        record->RowIndex = 3;
        form.SetFileData(record);
        form.ApplyLanguage();
        form.SetFileName(QStringLiteral("file.bin"));
    }
    ~DownloadProgressFormTest() override { QLocale::setDefault(QLocale::system()); }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    QuietList list{&options};
    TDownloadFileData *record = nullptr;
    // Declared last and so destroyed first, while the record it points to, the list that owns the
    // record and the main form still exist.
    TDownloadProgressForm form{mainForm};
};

} // namespace

TEST_F(DownloadProgressFormTest, CaptionAndLabelsShowTheSizesTheTotalAllows)
{
    struct Case
    {
        const char *name;
        bool byteSizes;
        qint64 total;
        qint64 downloaded;
        int speed;
        QString caption, label, labelHint, speedLabel;
    };
    // The caption shows a percentage once the total is known, 1048576 of 2097152 being 50%.
    // Otherwise it shows the size with finer digits than the label: 5000 / 1024 is "4.88 KB" in
    // the caption and "4.9 KB" in the label. With nothing downloaded it is the bare name.
    const Case cases[] = {
        {"nothing yet", false, 0, 0, 0, "file.bin", "0 bytes", "0 bytes", ""},
        {"no total: the size in the caption", false, 0, 1048576, 2048, "1.000 MB file.bin", "1.00 MB",
         "1048576 bytes", "2.0 KB/s"},
        {"an open total counts as none", false, OpenEnd, 5000, 0, "4.88 KB file.bin", "4.9 KB", "5000 bytes", ""},
        {"half done in bytes", true, 2097152, 1048576, 2048, "50% file.bin", "1 048 576 of 2 097 152",
         "1 048 576 bytes of 2 097 152 bytes", "2 048 bytes/s"},
        {"an open total in bytes", true, OpenEnd, 0, 0, "file.bin", "0", "0 bytes", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        options.IUseByteSizes = c.byteSizes;
        form.SetProgress(c.speed, 0, false, 0, c.downloaded, c.total);
        EXPECT_EQ(form.windowTitle(), c.caption);
        EXPECT_EQ(form.DownloadedLabel->text(), c.label);
        EXPECT_EQ(form.DownloadedLabel->toolTip(), c.labelHint);
        EXPECT_EQ(form.SpeedLabel->text(), c.speedLabel);
        // The hint gives the exact speed even at 0, where the label itself is empty.
        EXPECT_EQ(form.SpeedLabel->toolTip(), FormatThousands(c.speed) + QStringLiteral(" bytes/s"));
    }
}

TEST_F(DownloadProgressFormTest, PauseButtonOffersWhatTheStateAndTheResumeSupportAllow)
{
    struct Case
    {
        int state;
        qint64 downloaded;
        TResumeMode resume;
        QString caption; // empty: the button is disabled
    };
    // A stopped download offers Resume when it has bytes and resuming is not known to be
    // impossible; undetermined support still counts as Resume. Otherwise it offers Start.
    // Downloading and queued offer Pause, and the passing, finished and seeding states disable the
    // button.
    const Case cases[] = {
        {StatePaused, 0, ResumeSupported, "Start"},          {StatePaused, 100, ResumeNotSupported, "Start"},
        {StatePaused, 100, ResumeUndetermined, "Resume"},    {StatePaused, 100, ResumeSupported, "Resume"},
        {StateError, 100, ResumeSupported, "Resume"},        {StateError, 0, ResumeUndetermined, "Start"},
        {StateDownloading, 100, ResumeSupported, "Pause"},   {StateQueued, 0, ResumeUndetermined, "Pause"},
        {StatePausing, 100, ResumeSupported, ""},            {StateDownloaded, 100, ResumeSupported, ""},
        {StateErroring, 100, ResumeSupported, ""},           {StateSeeding, 100, ResumeSupported, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", " << c.downloaded << " bytes, resume "
                                        << int(c.resume));
        // Enables the button first, so a case that expects it disabled cannot pass on what the
        // previous case left.
        form.SetState(StateDownloading, QString()); // enabled in between
        // Set before SetState, which chooses the caption from the size and the resume mode.
        record->DownloadedSize = c.downloaded;
        record->ResumeMode = c.resume;
        form.SetState(c.state, QStringLiteral("status"));
        EXPECT_EQ(form.StatusLabel->text(), "status");
        EXPECT_EQ(form.PauseResumeButton->isEnabled(), !c.caption.isEmpty());
        if (!c.caption.isEmpty()) {
            EXPECT_EQ(form.PauseResumeButton->text(), c.caption);
        }
    }
}

TEST_F(DownloadProgressFormTest, ALanguageChangeKeepsThePauseButtonsRole)
{
    const std::pair<int, TDownloadProgressForm::TPauseRole> roles[] = {
        {StatePaused, TDownloadProgressForm::TPauseRole::Start},
        {StateError, TDownloadProgressForm::TPauseRole::Resume},
        {StateDownloading, TDownloadProgressForm::TPauseRole::Pause},
    };
    record->DownloadedSize = 100;
    for (const auto &[state, role] : roles) {
        SCOPED_TRACE(state);
        // The previous pass replaced three texts, so each pass starts from English again.
        downloadProgressFormLoadEnglish(mainForm);
        form.ApplyLanguage();
        // With 100 bytes present the resume mode alone decides between Start and Resume.
        record->ResumeMode = role == TDownloadProgressForm::TPauseRole::Start ? ResumeNotSupported : ResumeSupported;
        form.SetState(state, QString());
        mainForm.LanguageTexts[{TLanguageSection::MainMenu, 11021}] = "Los";
        mainForm.LanguageTexts[{TLanguageSection::MainMenu, 11099}] = "Weiter";
        mainForm.LanguageTexts[{TLanguageSection::MainMenu, 11022}] = "Halt";
        // The state is not set again, so the window must find the new caption from the role it
        // already has.
        form.ApplyLanguage();
        const QString expected = role == TDownloadProgressForm::TPauseRole::Start    ? "Los"
                                 : role == TDownloadProgressForm::TPauseRole::Resume ? "Weiter"
                                                                                    : "Halt";
        EXPECT_EQ(form.PauseResumeButton->text(), expected);
    }
}

TEST_F(DownloadProgressFormTest, AnExternalDownloadCarriesItsMarkBeforeThePercentage)
{
    record->extdid = QStringLiteral("e1");
    // The mark follows the record's field in both directions: it is there while the field is
    // filled and gone after it is cleared. 500 of 1000 bytes give the 50%.
    form.SetState(StateDownloading, QString());
    form.SetProgress(0, 0, false, 0, 500, 1000);
    EXPECT_EQ(form.windowTitle(), "[t] 50% file.bin");
    record->extdid.clear();
    form.SetState(StateDownloading, QString());
    form.SetProgress(0, 0, false, 0, 500, 1000);
    EXPECT_EQ(form.windowTitle(), "50% file.bin");
}

TEST_F(DownloadProgressFormTest, ResumeSupportShowsItsTextColourAndImage)
{
    const struct
    {
        int mode;
        QColor colour;
        // The index of the image beside the text, where -1 means none.
        int image;
    } cases[] = {{0, Qt::black, -1}, {1, Qt::red, 1}, {2, QColor(0, 0x80, 0), 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        form.SetResumeSupport(c.mode);
        EXPECT_EQ(form.ResumeLabel->text(), ResumeModeNames[c.mode]);
        EXPECT_EQ(form.ResumeLabel->palette().color(QPalette::WindowText), c.colour);
        EXPECT_EQ(form.ResumeImageIndex, c.image);
    }
}

TEST_F(DownloadProgressFormTest, PauseButtonStaysDisabledAfterAClickUntilTheNextState)
{
    record->State = StatePaused;
    form.SetState(StatePaused, QString());
    // The click queues the record and disables the button. The window is hidden and is not told of
    // the new state, so the button waits for the SetState call below.
    form.PauseResumeButton->click();
    EXPECT_EQ(record->State, StateQueued);
    EXPECT_FALSE(form.PauseResumeButton->isEnabled()) << "a hidden window hears of no state change";
    form.SetState(record->State, record->StatusText());
    EXPECT_TRUE(form.PauseResumeButton->isEnabled());
    EXPECT_EQ(form.PauseResumeButton->text(), "Pause");
}

TEST_F(DownloadProgressFormTest, AChangedCommentIsStoredOnLeavingTheMemoAndOnClosing)
{
    form.SetComment(QStringLiteral("old"));
    form.show();

    // The focus events are sent by hand, so this part does not depend on the window system giving
    // the window real focus.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(form.CommentMemo, &in);
    EXPECT_EQ(form.CommentMemo->toolTip(), form.EditCommentHint);
    form.CommentMemo->setPlainText(QStringLiteral("new"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(form.CommentMemo, &out);
    EXPECT_EQ(record->Comment, "new");
    EXPECT_TRUE(list.Modified);
    // One call so far. The count is checked again below to show that leaving the memo unchanged
    // adds none.
    EXPECT_EQ(services.MainWindow.Calls, QStringList{"UpdateDownloadRow(3, false)"});

    // Leaving it unchanged stores nothing.
    QApplication::sendEvent(form.CommentMemo, &out);
    EXPECT_EQ(services.MainWindow.Calls.size(), 1);

    // Closing has to store the text by itself, without a focus-out event sent by the test, so here
    // the memo must really be the window's focus widget.
    form.CommentMemo->setFocus();
    ASSERT_EQ(form.focusWidget(), form.CommentMemo);
    form.CommentMemo->setPlainText(QStringLiteral("typed, then closed"));
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(record->Comment, "typed, then closed");
    EXPECT_EQ(services.MainWindow.Calls.size(), 2);
}

TEST_F(DownloadProgressFormTest, TheStatusReadsAsTextAndAnEmptyCommentIsNoEmptyBox)
{
    form.SetState(StateDownloading, record->StatusText());
    EXPECT_EQ(form.StatusLabel->palette().color(QPalette::WindowText), form.palette().color(QPalette::Active, QPalette::WindowText));

    form.SetComment(QString());
    form.show();
    // The frame is off while an empty comment is idle, on while it is edited, and off again after
    // the focus leaves.
    EXPECT_EQ(form.CommentMemo->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(form.CommentMemo->placeholderText(), form.EmptyCommentHint);
    EXPECT_FALSE(form.EmptyCommentHint.isEmpty());
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(form.CommentMemo, &in);
    EXPECT_NE(form.CommentMemo->frameShape(), QFrame::NoFrame) << "a memo being edited shows where it ends";
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(form.CommentMemo, &out);
    EXPECT_EQ(form.CommentMemo->frameShape(), QFrame::NoFrame);
}

// A reason longer than the window is cut in the status line and shows whole as its hint: the window keeps
// its width and its buttons stay on it and on the screen.
TEST_F(DownloadProgressFormTest, ALongReasonIsCutInTheStatusAndWholeInItsHintAndTheWindowKeepsItsWidth)
{
    // Asks for the hint as a resting mouse would. The old tip is hidden first so that it cannot be
    // taken for the answer, and an empty string means that no tip came up.
    const auto hint = [this] {
        QToolTip::hideText();
        const QPoint at = form.StatusLabel->rect().center();
        QHelpEvent event(QEvent::ToolTip, at, form.StatusLabel->mapToGlobal(at));
        QApplication::sendEvent(form.StatusLabel, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // A layout's change climbs one level of widgets for each pass of the posted events.
    const auto settle = [] {
        for (int level = 0; level < 4; ++level)
            QCoreApplication::sendPostedEvents();
    };
    form.SetState(StateError, QStringLiteral("Error: short"));
    form.show();
    settle();
    // Measured after the short status has settled, as the width that the long reason must not
    // change.
    const int width = form.width();
    EXPECT_EQ(hint(), "Status") << "a status that fits keeps the label's own hint";

    // The sentence is repeated twelve times to be far longer than the status line.
    const QString reason =
        QStringLiteral("Error: ") +
        QStringLiteral("the download cannot be resumed without its control file; ").repeated(12);
    form.SetState(StateError, reason);
    settle();
    EXPECT_EQ(form.width(), width);
    const QRect screen = form.screen()->availableGeometry();
    for (const QPushButton *button : {form.PropertiesSpeedButton, form.PauseResumeButton}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // The button's corner is mapped through its parents, because its own geometry is relative
        // to its direct parent and not to the window.
        const QRect onWindow(button->mapTo(&form, QPoint(0, 0)), button->size());
        EXPECT_TRUE(form.rect().contains(onWindow));
        EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
    }
    // The label keeps the whole text; the cut concerns what is painted.
    EXPECT_EQ(form.StatusLabel->text(), reason);
    EXPECT_EQ(hint(), reason);
}

TEST_F(DownloadProgressFormTest, DeleteAsksAsTheOptionSaysAndLeavesTheDeletionToTheNextTick)
{
    struct Case
    {
        const char *name;
        bool ask;
        bool ctrl, shift;
        QList<int> answers;
        int questionId; // 0: no question
        // The ids handed to the main form, each followed by a space, so record 7 gives "7 ". Empty
        // when the delete was cancelled.
        QString pendingIds;
        bool withFiles;
    };
    // Shift takes the file along and, with the option off, asks nothing. Ctrl brings the other
    // question, 14091, and the answer No leaves nothing pending and the window open.
    const Case cases[] = {
        {"Shift without asking", false, false, true, {}, 0, "7 ", true},
        {"asked and confirmed", true, false, false, {MessageBoxYes}, 14080, "7 ", false},
        {"Ctrl asks about the file too, and No cancels", true, true, false, {MessageBoxNo}, 14091, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mainForm.PendingDeleteIDs.clear();
        services.MainWindow.Calls.clear();
        options.IAskWhenDelete = c.ask;
        services.MainWindow.CtrlHeld = c.ctrl;
        services.MainWindow.ShiftHeld = c.shift;
        services.MainWindow.MessageBoxAnswers = c.answers;
        // A confirmed delete in the previous case closed the window, so it is shown again.
        form.show();
        form.DeleteMenuItem->trigger();
        const QStringList asked = services.MainWindow.callsStartingWith("ShowMessageBoxDontAsk(");
        if (c.questionId) {
            ASSERT_EQ(asked.size(), 1);
            const QString question = mainForm.LanguageText(TLanguageSection::UserMessages, c.questionId);
            EXPECT_EQ(asked[0], "ShowMessageBoxDontAsk(3, Question, " + question +
                                    ", 30, YES NO, YES, Do not ask again, true, true)");
        } else {
            EXPECT_TRUE(asked.isEmpty());
        }
        // The window just leaves the id with the main form. Deleting at once would free the
        // record, and with it possibly the window, inside its own handler.
        EXPECT_EQ(mainForm.PendingDeleteIDs, c.pendingIds);
        EXPECT_EQ(mainForm.PendingDeleteWithFiles, c.withFiles);
        EXPECT_EQ(form.isVisible(), c.pendingIds.isEmpty()) << "a confirmed delete closes the window";
    }
}

TEST_F(DownloadProgressFormTest, AWindowIsFreedOnlyWhenHiddenAndIdle)
{
    auto owned = std::make_unique<TDownloadProgressForm>(mainForm);
    TDownloadProgressForm *window = owned.get();
    window->SetFileData(record);
    // The record becomes the owner as in the program, while the plain pointer is kept to work with
    // the window.
    record->ProgressForm = std::move(owned);
    window->show();

    bool idleInside = true;
    bool keptInside = false;
    // Tries to free the window from inside its own code. It notes whether the window called itself
    // idle there and whether the record still held it afterwards.
    const auto freeFromInside = [&] {
        // Once false it stays false, so it tells whether the window reported itself busy in at
        // least one nested call.
        idleInside = idleInside && window->IsIdle();
        window->hide();
        record->FreeHiddenProgressWindow();
        keptInside = record->ProgressForm != nullptr;
    };
    // Inside an update: the refresh that showing runs asks whether the file can be played.
    mainForm.WhilePreviewQueried = freeFromInside;
    window->UpdateAll();
    // Removed so that later updates do not run the attempt again.
    mainForm.WhilePreviewQueried = {};
    EXPECT_FALSE(idleInside);
    EXPECT_TRUE(keptInside);
    EXPECT_TRUE(window->IsIdle());

    // Inside a handler: the delete question.
    options.IAskWhenDelete = true;
    services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
    services.MainWindow.WhileMessageBoxOpen = [&](const TMessageBox &) { freeFromInside(); };
    // Back to true, or the second part would pass on the result of the first.
    idleInside = true;
    window->DeleteMenuItem->trigger();
    EXPECT_FALSE(idleInside);
    EXPECT_TRUE(keptInside);

    // Now the window is hidden and none of its code is running, so the same call does free it. The
    // plain pointer must not be used after this.
    record->FreeHiddenProgressWindow();
    EXPECT_EQ(record->ProgressForm, nullptr);
}

TEST_F(DownloadProgressFormTest, CopyCommandsPutTheAddressOnTheClipboardAndRememberItAsOurOwn)
{
    record->Comment = QStringLiteral("the manual");
    form.SetURL(record->URL);
    const QString url = record->URL;
    struct Case
    {
        const char *name;
        std::function<void()> act;
        // The two differ for the commands with a description: the clipboard gets address and
        // comment, but the address alone is remembered as our own.
        QString clipboard, own;
    };
    const Case cases[] = {
        {"Copy URL", [&] { form.CopyURLMenuItem->trigger(); }, url, url},
        {"Copy URL with description", [&] { form.CopyURLDescriptionMenuItem->trigger(); }, url + " the manual",
         url},
        {"Ctrl+Shift+C", [&] { sendKey(&form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier); },
         url + " the manual", url},
        {"Ctrl+C in the address",
         [&] {
             form.UrlLabel->setFocus();
             // Selects the first four characters, "http", and the copy must take the selection and
             // not the whole address.
             form.UrlLabel->setSelection(0, 4);
             sendKey(form.UrlLabel, Qt::Key_C, Qt::ControlModifier);
         },
         "http", "http"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both are cleared, so a command that copies nothing cannot pass on the previous text.
        services.MainWindow.Clipboard.clear();
        mainForm.OwnClipboardText.clear();
        c.act();
        EXPECT_EQ(services.MainWindow.Clipboard, c.clipboard);
        EXPECT_EQ(mainForm.OwnClipboardText, c.own);
    }
}

TEST_F(DownloadProgressFormTest, MenuOffersWhatTheDownloadAllows)
{
    form.SetComment(QString());
    // The items are brought up to date when the menu is about to show. Emitting the signal does
    // that without opening the menu, which would wait for the user.
    emit form.AdditionalPopupMenu->aboutToShow();
    EXPECT_FALSE(form.CopyURLDescriptionMenuItem->isEnabled());
    EXPECT_FALSE(form.ShowLogMenuItem->isEnabled());
    EXPECT_FALSE(form.GetZIPContentsMenuItem->isVisible());

    form.SetComment(QStringLiteral("c"));
    record->Log(0, TLogKind::Information, QStringLiteral("line"));
    // The capital extension shows that the test for a ZIP ignores case.
    form.SetFileName(QStringLiteral("archive.ZIP"));
    record->Sheduled = 1;
    emit form.AdditionalPopupMenu->aboutToShow();
    EXPECT_TRUE(form.CopyURLDescriptionMenuItem->isEnabled());
    EXPECT_TRUE(form.ShowLogMenuItem->isEnabled());
    EXPECT_TRUE(form.SaveFullLogToFileMenuItem->isEnabled());
    EXPECT_TRUE(form.SheduleMenuItem->isChecked());
    EXPECT_TRUE(form.GetZIPContentsMenuItem->isVisible());

    record->ResumeMode = ResumeNotSupported;
    emit form.AdditionalPopupMenu->aboutToShow();
    EXPECT_FALSE(form.GetZIPContentsMenuItem->isVisible()) << "a ZIP that cannot resume offers no contents";
}

TEST_F(DownloadProgressFormTest, AZipFetchedByMembersOffersItsContentsAndShowsItsRangesOnTheMap)
{
    form.SetFileName(QStringLiteral("archive.zip"));
    record->ZIP = std::make_unique<TZIP>(folders.root() + QStringLiteral("archive.rng"));
    TZIP &zip = *record->ZIP;
    // Refreshes the menu and returns whether the contents item and the item to choose members are
    // visible, in that order.
    const auto menuShows = [&] {
        emit form.AdditionalPopupMenu->aboutToShow();
        return std::pair{form.PreviewZIPMenuItem->isVisible(), form.GetZIPContentsMenuItem->isVisible()};
    };
    // Counts the pieces of the map drawn with the image for skipped parts.
    const auto skippedDraws = [&] {
        const QList<TSectionMapDraw> draws = form.SectionDraws(false);
        return std::count_if(draws.begin(), draws.end(),
                             [](const TSectionMapDraw &d) { return d.Image == TSectionMapImage::Skipped; });
    };
    form.SetProgress(0, 0, false, 0, 500000, 1000000);
    EXPECT_EQ(menuShows(), std::pair(false, true)) << "members can still be chosen";
    EXPECT_EQ(skippedDraws(), 0);

    zip.MemberMode = true;
    zip.State = ZipStates::RangesReady;
    zip.CDOffset = 900000;
    // There is a gap from 0 to 200000 before the first range and one from 400000 to 600000 before
    // the second, which makes the two skipped pieces expected below.
    zip.Ranges = {{0, 200000, 400000, 0}, {400000, 600000, 800000, 1}};
    EXPECT_EQ(menuShows(), std::pair(true, false)) << "fetched by members: its contents, no new choice";
    EXPECT_EQ(skippedDraws(), 2) << "each gap before a range is marked";
    record->ZIP.reset();
}

// A download that had 15 % of 2 MB and then failed with nothing kept, as its record refreshes the window: the
// map shows nothing done, as the label says.
TEST_F(DownloadProgressFormTest, AFailedDownloadWithNothingKeptShowsNothingDoneOnItsMap)
{
    const QImage &done = SectionMapImages().Done;
    // The middle pixel of the "done" image serves as the colour to look for on the map.
    const QRgb doneColour = done.pixel(done.width() / 2, done.height() / 2);
    const auto doneColumns = [&] {
        int columns = 0;
        // Walks along one row of the drawn map and counts the columns in that colour, so 0 means
        // that nothing is shown as done.
        for (int x = 0; x < form.MapCanvas.width(); ++x)
            columns += form.MapCanvas.pixel(x, 1 + done.height() / 2) == doneColour ? 1 : 0;
        return columns;
    };
    TDownloadParts openEnded;
    // A section from 0 with 314572 bytes done and an open end, which is 15% of 2097152 rounded
    // down.
    openEnded.Parts[0] = {0, 314572, OpenEnd, 0};
    const struct
    {
        const char *name;
        std::optional<TDownloadParts> parts; // the map of a running transfer, else one bar
    } cases[] = {{"one bar", std::nullopt}, {"the map of one open-ended section", openEnded}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record->State = StateDownloading;
        record->Size = 2097152;
        record->DownloadedSize = 314572;
        // The first way draws the sections of a running transfer and the second a single bar from
        // the record's sizes. Both must be gone after the failure.
        if (c.parts)
            form.SetProgressWithSections(*c.parts, 0, 0, 0, record->DownloadedSize, record->Size);
        else
            form.UpdateAll();
        // Proves that the colour is found when there is something done; without it the 0 below
        // would mean little.
        ASSERT_GT(doneColumns(), 0);

        record->State = StateError;
        record->DownloadedSize = 0;
        form.UpdateAll();
        EXPECT_EQ(form.DownloadedLabel->text(), QStringLiteral("0 bytes of 2.00 MB"));
        EXPECT_EQ(doneColumns(), 0);
    }
}

TEST_F(DownloadProgressFormTest, PlayButtonFollowsWhatThePlayerSays)
{
    struct Case
    {
        bool playable;
        QString caption;
        bool shown, enabled;
    };
    // An empty caption hides the button, a caption without a playable file shows it disabled, and
    // both together enable it.
    const Case cases[] = {{false, "", false, false}, {false, "Player", true, false}, {true, "Play video", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        mainForm.Playable = c.playable;
        mainForm.PlayerCaption = c.caption;
        form.SetProgress(0, 0, false, 0, 0, 0);
        // The window itself is not shown, so isVisible would be false in every case. isVisibleTo
        // tells whether the button would show with its window.
        EXPECT_EQ(form.PlaySpeedButton->isVisibleTo(&form), c.shown);
        EXPECT_EQ(form.PlaySpeedButton->isEnabled(), c.enabled);
        if (!c.caption.isEmpty()) {
            EXPECT_EQ(form.PlaySpeedButton->text(), c.caption);
        }
    }
    // Uses the state left by the last case, where the button is enabled.
    form.PlaySpeedButton->click();
    EXPECT_EQ(mainForm.Calls, QStringList{"PreviewDownload(7)"});
}

TEST_F(DownloadProgressFormTest, ANewWindowGoesBesideTheForegroundOneAndStaysOnTheScreen)
{
    const QRect screen = form.screen()->availableGeometry();
    TDownloadProgressForm other(mainForm);
    other.show();
    form.show();
    // Taken after showing, when the frame around the window can be counted in.
    const QSize size = form.frameGeometry().size();
    struct Case
    {
        const char *name;
        QPoint otherAt;
        QPoint expected;
    };
    // Leaves 10 pixels to the right and bottom edges. The usual step of 25 both ways, as from 100
    // to 125, would cross them, so the window is expected at the other one's own place.
    const QPoint nearEnd(screen.right() - size.width() - 10, screen.bottom() - size.height() - 10);
    const Case cases[] = {
        {"beside", screen.topLeft() + QPoint(100, 100), screen.topLeft() + QPoint(125, 125)},
        {"back where it would leave the screen", nearEnd, nearEnd},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        other.move(c.otherAt);
        form.PlaceNear(&other);
        EXPECT_EQ(form.pos(), c.expected);
    }
}

TEST_F(DownloadProgressFormTest, PropertiesOpenTheAddWindowForThisDownloadWithoutWaiting)
{
    TFileInfoForm properties(mainForm);
    // The main form hands out this window instead of making one. It is a local object, so the
    // pointer is cleared right after the click.
    mainForm.Windows.StartUpWindow = &properties;
    form.PropertiesSpeedButton->click();
    mainForm.Windows.StartUpWindow = nullptr;
    // A modal window would have kept the click from returning until it was closed.
    EXPECT_TRUE(properties.isVisible()) << "modeless: the click came back while it shows";
    EXPECT_TRUE(properties.PropertiesMode());
    EXPECT_EQ(properties.DownloadData, record);
    EXPECT_EQ(properties.URLComboBox->currentText(), record->URL);
}

TEST_F(DownloadProgressFormTest, LogPortalAndZipItemsHandTheDownloadToTheMainWindow)
{
    // Two lines, which come back as the 2 in "SaveLogToFile(2, file.bin.log)".
    record->Log(0, TLogKind::Information, QStringLiteral("one"));
    record->Log(0, TLogKind::Error, QStringLiteral("two"));
    form.ShowLogMenuItem->trigger();
    form.SaveFullLogToFileMenuItem->trigger();
    // The label acts on the release of the left button, so no press is sent.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(form.OpinionLabel, &release);
    form.FindMirrorsMenuItem->trigger();
    form.GetZIPContentsMenuItem->trigger();
    // The calls are compared in the order in which the items were used, and no other recorded call
    // may come between them.
    EXPECT_EQ(mainForm.Calls, (QStringList{"ShowDownloadLog(7)", "SaveLogToFile(2, file.bin.log)",
                                           "OpenReadCommentsPage(7)", "OpenFindMirrorsPage(7)",
                                           "ConfirmDownloadWholeFile(7)"}));
}

TEST_F(DownloadProgressFormTest, AClickOnTheMapOpensTheMainWindowsMapMenuWhereItWas)
{
    QMenu mapMenu;
    mapMenu.addAction(QStringLiteral("Standard Green"));
    mainForm.MapMenu = &mapMenu;
    form.show();
    // The global position is worked out from the map itself, because the menu opens at a place on
    // the screen.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), form.SIPaintBox->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.SIPaintBox, &press);
    EXPECT_TRUE(mapMenu.isVisible());
    mapMenu.close();
    // The menu is local to this test, so the main form must not keep its address.
    mainForm.MapMenu = nullptr;
}

TEST_F(DownloadProgressFormTest, ABannerStripShowsOnlyWithBannersAndOpensOnlyWebLinks)
{
    EXPECT_FALSE(form.bnrPanel->isVisibleTo(&form)) << "no banners, no strip";
    SetupPortalSite(QString(), false);
    const QString bannerFolder = folders.root() + QStringLiteral("banners/");
    // Three banners, each for one extension: BIN with a web link, EXE with a file link and ISO
    // with no link at all.
    folders.writeFile(QStringLiteral("banners/dbans.lnk"),
                      "<banner><file>b.png</file><url>https://example.org/offer</url><extensions>BIN</extensions>"
                      "</banner><banner><file>c.png</file><url>file:///etc/passwd</url><extensions>EXE</extensions>"
                      "</banner><banner><file>d.png</file><extensions>ISO</extensions></banner>");
    for (const char *name : {"b.png", "c.png", "d.png"})
        QImage(8, 8, QImage::Format_RGB32).save(bannerFolder + QLatin1String(name), "PNG");
    // Made after the list file and the pictures are written, since it is built from that folder.
    TBannerList banners(bannerFolder, QStringLiteral("ENG"), QString());
    mainForm.BannerList = &banners;
    // A second window is needed because the fixture's was built while the main form had no
    // banners.
    TDownloadProgressForm withBanners(mainForm);
    withBanners.SetFileData(record);
    withBanners.show();
    EXPECT_TRUE(withBanners.bnrPanel->isVisible());
    EXPECT_EQ(withBanners.BannerLink, "https://example.org/offer") << "chosen for the file's extension";

    struct Case
    {
        const char *fileName;
        QStringList opened;
    };
    // The web link is opened as it stands, the file link opens nothing, and the banner without a
    // link leads to the portal's news page with the language added.
    const Case cases[] = {
        {"file.bin", {"OpenWithApplication(https://example.org/offer, )"}},
        {"file.exe", {}},
        {"file.iso", {"OpenWithApplication(" + PortalSite().PortalNewsURL + "?lng=English, )"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName);
        record->SetSaveAs(QLatin1String(c.fileName));
        withBanners.ChooseBanner();
        // Cleared after the banner is chosen, so that what remains comes from the click.
        services.MainWindow.Calls.clear();
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(withBanners.BannerImage, &release);
        EXPECT_EQ(services.MainWindow.Calls, c.opened);
    }
    mainForm.BannerList = nullptr;
}

TEST_F(DownloadProgressFormTest, AnotherBannerComesAfterSevenMinutesTheUserHasSeenItIn)
{
    const QString bannerFolder = folders.root() + QStringLiteral("banners/");
    folders.writeFile(QStringLiteral("banners/dbans.lnk"), "<banner><file>b.png</file><url>https://a/</url></banner>");
    QImage(8, 8, QImage::Format_RGB32).save(bannerFolder + QStringLiteral("b.png"), "PNG");
    TBannerList banners(bannerFolder, QStringLiteral("ENG"), QString());
    mainForm.BannerList = &banners;
    // The clock is replaced before the window is built, so the time of its first banner is already
    // counted on the fake clock.
    FakeClock clock;
    TDownloadProgressForm withBanners(mainForm);
    withBanners.SetFileData(record);
    withBanners.show();
    ASSERT_EQ(withBanners.BannerLink, "https://a/");
    // The list has a single banner, so a change would not show in the link. An emptied link that
    // is filled again proves that a banner was chosen.
    withBanners.BannerLink.clear();
    clock.advanceMs(6 * 60 * 1000);
    withBanners.RotateBanner();
    EXPECT_EQ(withBanners.BannerLink, "") << "too early";
    // Together 6 + 2 = 8 minutes, past the limit of seven.
    clock.advanceMs(2 * 60 * 1000);
    withBanners.RotateBanner();
    EXPECT_EQ(withBanners.BannerLink, "https://a/");
    EXPECT_FALSE(withBanners.BannerSeen);
    withBanners.BannerLink.clear();
    // Eight minutes would be enough again, but the banner has not been seen since the last change,
    // so it stays.
    clock.advanceMs(8 * 60 * 1000);
    withBanners.RotateBanner();
    EXPECT_EQ(withBanners.BannerLink, "") << "unseen since the last change";
    mainForm.BannerList = nullptr;
}

TEST_F(DownloadProgressFormTest, WordStepsInTheAddressFollowItsParts)
{
    const QString url = QStringLiteral("http://127.0.0.1:9/dir/file.bin?x=1");
    form.SetURL(url);
    form.UrlLabel->setCursorPosition(0);
    sendKey(form.UrlLabel, Qt::Key_Right, Qt::ControlModifier);
    // The expected place comes from the word-break function itself, so the test checks that the
    // address box uses it and not where the first part ends.
    EXPECT_EQ(form.UrlLabel->cursorPosition(), UrlWordBreakProc(url, 0, TWordBreakAction::MoveRight, 0));
}
