// The download-complete window: what it shows of the finished file and what its buttons do.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "app/ProgramWindows.h"
#include "dialogs/DownloadCompleteDialogF.h"
#include "downloads/DownloadFileData.h"
#include "fakes/FakeMainForm.h"
#include "fakes/RecordingLauncher.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/MainF.h"

namespace {

// Copies the real English texts into the fake main form, so the tests compare against the wording
// of the language file. A text the window newly needs must have its id added here.
void downloadCompleteDialogLoadEnglish(FakeMainForm &mainForm)
{
    TLanguage english;
    english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
    for (int id : {30000, 30001, 30010, 30011, 30012, 30013, 30016, 30017, 32306})
        mainForm.LanguageTexts[{TLanguageSection::OtherForms, id}] =
            english.GetText(TLanguageSection::OtherForms, id);
    mainForm.LanguageTexts[{TLanguageSection::GeneralMessages, 13072}] =
        english.GetText(TLanguageSection::GeneralMessages, 13072);
}

// Loads a fresh options object, so the answer tells what was saved and not what the fixture's
// options hold in memory.
bool storedShowOption()
{
    TProgrammOptions stored;
    stored.Load();
    return stored.ShowDownloadCompleteDialog;
}

// Gives each test a finished, unread download and a window bound to it, with the option to show
// the window switched on in memory and in storage.
class DownloadCompleteDialog : public ::testing::Test
{
protected:
    DownloadCompleteDialog()
    {
        mainForm.ProgrammOptions = &options;
        downloadCompleteDialogLoadEnglish(mainForm);
        options.ShowDownloadCompleteDialog = true;
        options.IReadType = 1;
        // Saved as well, because storedShowOption reads the stored value and an earlier test may
        // have left it off.
        options.Save();
        record.SetURL(QStringLiteral("http://127.0.0.1:9/setup.exe"));
        record.SetFileName(folders.writeFile(QStringLiteral("dl/setup.exe"), "MZ"));
        record.State = StateDownloaded;
        record.NotRead = true;
    }

    // The default size is 1.5 * 1024 * 1024 bytes. The path lies under the test folder, but the
    // fixture creates just setup.exe there.
    void showFor(const QString &name, qint64 size = 1572864)
    {
        form.ShowForDownload(name, folders.root() + QStringLiteral("dl/") + name,
                             QStringLiteral("http://127.0.0.1:9/") + name, size);
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    // Declared after the options it points to and before the window that gets its address. Members
    // are destroyed in reverse, so the window goes first; keep this order.
    TDownloadFileData record{0, nullptr, &options, false};
    TDownloadCompleteDialogForm form{mainForm, &record};
};

} // namespace

// Tests the placing by itself, without a window. All lengths pass through ScaleByDPI, so the
// checks hold at other screen scales.
TEST(DownloadCompleteLayout, TheSizeGoesUnderTheNameOnlyWhenBothDoNotFitOnOneLine)
{
    const int client = ScaleByDPI(380);
    const QSize name(ScaleByDPI(100), ScaleByDPI(16));
    const TCompleteLabelsPlace oneLine = PlaceCompleteLabels(name, ScaleByDPI(60), client);
    // The 48 are 40 from the icon's left edge to the name and 8 between name and size. Unscaled
    // the group is 48 + 100 + 60 = 208 wide, so the icon starts at (380 - 208 + 1) / 2 = 86, the
    // name at 126 and the size at 234.
    const int groupWidth = ScaleByDPI(48) + name.width() + ScaleByDPI(60);
    EXPECT_EQ(oneLine.IconLeft, (client - groupWidth + 1) / 2);
    EXPECT_EQ(oneLine.FileLeft, oneLine.IconLeft + ScaleByDPI(40));
    EXPECT_EQ(oneLine.FileTop, ScaleByDPI(41));
    EXPECT_EQ(oneLine.SizeTop, oneLine.FileTop);
    EXPECT_EQ(oneLine.SizeLeft, oneLine.FileLeft + name.width() + ScaleByDPI(8));

    // Now 48 + 300 + 60 = 408 exceeds 380. The icon moves to the left margin of 8, the name up to
    // 36, and the size goes to 36 + 16 + 1 = 53, under the name.
    const QSize longName(ScaleByDPI(300), ScaleByDPI(16));
    const TCompleteLabelsPlace twoLines = PlaceCompleteLabels(longName, ScaleByDPI(60), client);
    EXPECT_EQ(twoLines.IconLeft, ScaleByDPI(8));
    EXPECT_EQ(twoLines.FileTop, ScaleByDPI(36));
    EXPECT_EQ(twoLines.SizeLeft, twoLines.FileLeft);
    EXPECT_EQ(twoLines.SizeTop, twoLines.FileTop + longName.height() + ScaleByDPI(1));
}

TEST_F(DownloadCompleteDialog, ShowsTheWholeNameTheSizeAndTheFileInItsHint)
{
    struct Case
    {
        QString name;
        QString shown;
    };
    // A name without a dot and one with two dots show that no part of the name is cut off or taken
    // for an extension.
    for (const Case &c : {Case{"setup.exe", "setup.exe"}, Case{"README", "README"}, Case{"a.tar.gz", "a.tar.gz"}}) {
        SCOPED_TRACE(c.name.toStdString());
        showFor(c.name);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.windowTitle(), c.name + QStringLiteral(" - Download complete"));
        EXPECT_EQ(form.FileLabel->text(), c.shown);
        EXPECT_TRUE(form.FileLabel->font().bold());
        EXPECT_EQ(form.SizeLabel->text(), QStringLiteral("(1572864)")); // the main window's size text
        EXPECT_EQ(form.OpenSpeedButton->text(), QStringLiteral("Open ") + c.name);
        EXPECT_EQ(form.OpenSpeedButton->toolTip(), QStringLiteral("Opens ") + c.name);
        // One hint of three lines, path, address and exact size, which the name, the size and the
        // icon share.
        const QString hint = form.FileLabel->toolTip();
        EXPECT_EQ(hint, QStringLiteral("Saved to: ") + form.FilePath + QStringLiteral("\nAddress: ") + form.URL +
                            QStringLiteral("\nSize: 1572864 bytes"));
        EXPECT_EQ(form.SizeLabel->toolTip(), hint);
        EXPECT_EQ(form.IconImage->toolTip(), hint);
    }
}

TEST_F(DownloadCompleteDialog, ANameTooLongForOneLinePutsTheSizeUnderIt)
{
    showFor(QStringLiteral("short.zip"));
    EXPECT_EQ(form.SizeLabel->y(), form.FileLabel->y());
    EXPECT_GT(form.SizeLabel->x(), form.FileLabel->geometry().right());

    // 84 characters, too many for one line beside the size.
    showFor(QString(80, u'n') + QStringLiteral(".zip"));
    EXPECT_EQ(form.SizeLabel->x(), form.FileLabel->x());
    EXPECT_GT(form.SizeLabel->y(), form.FileLabel->geometry().bottom());
    // The long name must still end inside the window.
    EXPECT_LE(form.FileLabel->geometry().right(), form.width());
}

TEST_F(DownloadCompleteDialog, AFileTypeWithoutAThemeIconShowsTheProgramsIcon)
{
    // A plain red icon is easy to recognise again by a single pixel.
    QPixmap own(16, 16);
    own.fill(Qt::red);
    const QIcon saved = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(own));
    showFor(QStringLiteral("data.zqxwv"));
    const QImage shown = form.IconImage->pixmap().toImage();
    // Put back before the assertions, so a failure cannot leave the red icon to later tests.
    QApplication::setWindowIcon(saved);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
}

TEST_F(DownloadCompleteDialog, TheButtonsTurnTheWindowOffOnlyWhenTheBoxIsTicked)
{
    struct Case
    {
        const char *name;
        bool ticked;
        // The button handlers are called directly through a member pointer, without a click.
        void (TDownloadCompleteDialogForm::*press)();
        bool balloon, opened, shownInFolder;
    };
    // The balloon is expected in one case alone, opening the file with the box ticked. Showing the
    // folder with the box ticked turns the window off without it.
    const Case cases[] = {
        {"open, box ticked", true, &TDownloadCompleteDialogForm::OpenSpeedButtonClick, true, true, false},
        {"open", false, &TDownloadCompleteDialogForm::OpenSpeedButtonClick, false, true, false},
        {"open folder, box ticked", true, &TDownloadCompleteDialogForm::OpenFolderSpeedButtonClick, false, false,
         true},
        {"cancel, box ticked", true, &TDownloadCompleteDialogForm::CancelSpeedButtonClick, false, false, false},
        {"cancel", false, &TDownloadCompleteDialogForm::CancelSpeedButtonClick, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A ticked case leaves the option off in memory and in storage, so both are set back
        // before the next one.
        options.ShowDownloadCompleteDialog = true;
        options.Save();
        record.NotRead = true;
        mainForm.Calls.clear();
        services.MainWindow.Calls.clear();
        showFor(QStringLiteral("setup.exe"));
        EXPECT_FALSE(form.DontShowCheckBox->isChecked()); // every showing starts unticked
        form.DontShowCheckBox->setChecked(c.ticked);
        (form.*c.press)();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(options.ShowDownloadCompleteDialog, !c.ticked);
        EXPECT_EQ(storedShowOption(), !c.ticked);
        EXPECT_EQ(mainForm.wasCalled("EnableCompleteBalloonOnce"), c.balloon);
        EXPECT_EQ(services.MainWindow.wasCalled("OpenWithApplication"), c.opened);
        EXPECT_EQ(services.MainWindow.wasCalled("ShowInExplorer"), c.shownInFolder);
        // Opening the file or its folder marks the download as read, while cancelling leaves it
        // unread.
        EXPECT_EQ(record.NotRead, !(c.opened || c.shownInFolder));
    }
}

TEST_F(DownloadCompleteDialog, EscapeIsCancelAndF1OpensTheHelp)
{
    showFor(QStringLiteral("setup.exe"));
    // Ticked first, so that the stored option shows whether Escape took the same path as the
    // Cancel button.
    form.DontShowCheckBox->setChecked(true);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&form, &f1);
    EXPECT_TRUE(mainForm.wasCalled("ContentsActionExecute"));
    EXPECT_TRUE(form.isVisible());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(storedShowOption());
    EXPECT_FALSE(services.MainWindow.wasCalled("OpenWithApplication"));
    EXPECT_FALSE(mainForm.wasCalled("EnableCompleteBalloonOnce"));
}

TEST_F(DownloadCompleteDialog, ClosingTheWindowOnlyHidesIt)
{
    showFor(QStringLiteral("setup.exe"));
    form.DontShowCheckBox->setChecked(true);
    form.close();
    EXPECT_FALSE(form.isVisible());
    // The ticked box is ignored here: closing by the window frame does not store it, unlike Cancel
    // and Escape.
    EXPECT_TRUE(storedShowOption());
}

// Through the program's own windows: the record that completes opens the window, which runs the program
// it downloaded.
TEST(DownloadCompleteProgram, AFinishedDownloadOpensTheWindowAndItsOpenButtonRunsTheFile)
{
    TestFolders folders;
    TProgramWindows windows;
    RecordingLauncher launcher;
    // A reference to the main window's own options, so the record and the window work on the same
    // object.
    TProgrammOptions &options = windows.mainForm().Options();
    options.ShowDownloadCompleteDialog = true;
    TDownloadFileData record(0, nullptr, &options, false);
    record.SetURL(QStringLiteral("http://127.0.0.1:9/setup.exe"));
    record.SetFileName(folders.writeFile(QStringLiteral("dl/setup.exe"), "MZ"));
    record.State = StateDownloaded;
    record.Size = 1572864;

    record.CompletionNotice(true, false);
    // The record holds the window. The cast gives null when no window was made or when it is of
    // another class.
    auto *window = dynamic_cast<TDownloadCompleteDialogForm *>(record.CompleteDialog.get());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->OpenSpeedButton->text(), QStringLiteral("Run"));
    // 1572864 / 1048576 = 1.5. The real main window formats the size here, where the fake one gave
    // the bare number.
    EXPECT_EQ(window->SizeLabel->text(), QStringLiteral("(1.50 MB)"));

    window->OpenSpeedButton->click();
    EXPECT_FALSE(window->isVisible());
    // A program is never run by its open button: it is shown in its folder.
    EXPECT_TRUE(launcher.Opened.isEmpty());
    EXPECT_EQ(launcher.Shown, QStringList{record.FileName});

    record.CompletionNotice(true, false); // a later completion reuses the window
    // The same pointer proves that the hidden window was shown again and no second one was made.
    EXPECT_EQ(record.CompleteDialog.get(), window);
    EXPECT_TRUE(window->isVisible());
}
