/*
 * Tests the window that lists caught links, fed the way the program feeds it: a THandOffList is
 * written to the hand-off file and the form reads it with Fill. The context passed along decides
 * the title, the first marks and the referer. After that the tests work on the tree's rows through
 * actions, header clicks, keys and mouse, and read the results from the form's row-ordered lists.
 * The last part covers the countdown, the stored window size, the progress window and how escaped
 * addresses are displayed.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "dialogs/CatchURLsF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "fakes/FakeMainForm.h"
#include "foundation/HandOffFile.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/URLFilterContext.h"
#include "widgets/ProgressF.h"

using namespace Qt::StringLiterals;

// The form is a member and is built before the constructor's body runs, so the options, the
// download list and the language texts are not yet connected at that time. The window has to read
// them later, when it is filled.
class CatchURLsFormTest : public ::testing::Test
{
protected:
    CatchURLsFormTest()
    {
        mainForm.ProgrammOptions = &options;
        mainForm.Downloads = &list;
        services.MainWindow.CategoryTree = &categories;
        // The general filter list: a link ending in zip passes it, in either case, and txt, bin or
        // iso do not.
        options.DownloadExtensions = u"ZIP"_s;
        TLanguage english;
        english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
        for (int id = 30900; id <= 30943; ++id)
            mainForm.LanguageTexts[{TLanguageSection::OtherForms, id}] = english.GetText(TLanguageSection::OtherForms, id);
        mainForm.LanguageTexts[{TLanguageSection::GeneralMessages, 13011}] = u"OK"_s;
    }

    // Takes plain literals as UTF-8 and fills only the three fields most tests need. SaveAs and
    // SaveTo are set on the finished link where a test wants them.
    static THandOffLink link(const char *url, const char *comment = "", const char *referer = "")
    {
        return THandOffLink{.URL = QString::fromUtf8(url), .Comment = QString::fromUtf8(comment),
                            .Referer = QString::fromUtf8(referer)};
    }
    // Hands list over and fills the window from it as Execute does.
    void handOver(const THandOffList &handOff, int context)
    {
        // Fill removes the file it reads, so each call has to write it again. A failed assertion
        // here leaves only this helper, not the test that called it.
        ASSERT_TRUE(writeHandOffFile(handOff));
        ASSERT_TRUE(form.Fill(context));
    }
    // Reads the rows from top to bottom as displayed, so the result also shows the current sort
    // order.
    QStringList column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < form.ListView->topLevelItemCount(); ++row)
            texts.append(form.ListView->topLevelItem(row)->text(column));
        return texts;
    }
    // The mark is the check box in column 0. The order is that of the rows on screen, not that of
    // the links handed over.
    QList<bool> marks() const
    {
        QList<bool> marked;
        for (int row = 0; row < form.ListView->topLevelItemCount(); ++row)
            marked.append(form.ListView->topLevelItem(row)->checkState(0) == Qt::Checked);
        return marked;
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    TDownloadFileList list{&options};
    TMyNodeList categories{folders.root() + u"nodelist.xml"_s, QStringLiteral(TARVELO_SOURCE_DIR "/data/"),
                           u"/dl/"_s};
    QWidget owner;
    // Declared last, so it is destroyed first, while the main form, the lists and the owner it was
    // given still exist.
    TCatchURLsForm form{mainForm, &owner};
};

TEST_F(CatchURLsFormTest, WithoutAFileNothingIsShown)
{
    // A file left behind would open the window and defeat the test, so the starting state is made
    // certain.
    QFile::remove(HandOffFilePath());
    bool shown = false;
    // If the window did open, this records it and closes it, so the test fails instead of
    // blocking. Normally Execute returns before the timer has a chance to fire, and shown stays
    // false.
    QTimer::singleShot(0, &form, [&] {
        shown = form.isVisible();
        form.close();
    });
    EXPECT_EQ(form.Execute(FilterContextBrowser), 2);
    EXPECT_FALSE(shown);
}

TEST_F(CatchURLsFormTest, ContextDecidesTitleMarksAndReferer)
{
    // One link passes the "ZIP" filter and one does not, so the marks show whether the filter was
    // applied. Both lie in the same folder, which the FTP case shows as title and referer in place
    // of the page's address.
    const THandOffList handOff{.Links = {link("ftp://127.0.0.1/a/b/one.zip"), link("ftp://127.0.0.1/a/b/two.txt")},
                               .PageReferer = u"http://127.0.0.1/page.htm"_s};
    const struct
    {
        int context;
        int filterMode;
        const char *title;
        QList<bool> marks;
        // Without a filter the group context marks everything, while the browser and FTP folder
        // contexts mark nothing. With the general filter the browser context marks only the zip
        // row.
        const char *referer;
    } cases[] = {
        {FilterContextGroup, FilterModeNone, "Links to download", {true, true}, "http://127.0.0.1/page.htm"},
        {FilterContextFTPFolder, FilterModeNone, "Files in the FTP folder ftp://127.0.0.1/a/b/", {false, false},
         "ftp://127.0.0.1/a/b/"},
        {FilterContextBrowser, FilterModeNone, "Links from http://127.0.0.1/page.htm", {false, false},
         "http://127.0.0.1/page.htm"},
        {FilterContextBrowser, FilterModeGeneral, "Links from http://127.0.0.1/page.htm", {true, false},
         "http://127.0.0.1/page.htm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        // Each context reads its own mode field, so all three get the case's value and the test
        // need not know which one applies.
        options.UseFilterMode = options.UseFilterModeGroup = options.UseFilterModeFTP = c.filterMode;
        handOver(handOff, c.context);
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(marks(), c.marks);
        EXPECT_EQ(form.PageReferer, QString::fromUtf8(c.referer));
        EXPECT_EQ(column(2), QStringList({u"zip"_s, u"txt"_s}));
        // Reading uses up the hand-off file, so the same links cannot be offered twice.
        EXPECT_FALSE(QFileInfo::exists(HandOffFilePath()));
    }
}

TEST_F(CatchURLsFormTest, PlaylistListOffersToKeepItsDownloadUpdated)
{
    // The first argument is the node's number, which the records below refer to through NodeID.
    categories.AddNode(1001, 5, 2, u"Daily"_s, u"/dl/daily/"_s, QString(), 0, 0);
    const QString listFile = folders.writeFile(u"lists/Songs - YouTube Playlist.txt"_s, "x");
    // The same playlist is tried with its download inside the added node and then in node 1. Only
    // the first may open with the box ticked.
    for (qint32 category : {1001, 1}) {
        SCOPED_TRACE(category);
        auto record = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        // Must equal the number in the rID tag handed over below, as that is how the window finds
        // the download the playlist belongs to.
        record->ID = 12;
        record->NodeID = category;
        // The record of the previous round is destroyed here, otherwise two records would carry
        // the number 12.
        list.Items.clear();
        list.Items.push_back(std::move(record));
        // Items was changed directly, so the list has to be told before it is searched.
        list.ItemsChanged();
        handOver({.Links = {link("http://127.0.0.1/v1")}, .PageReferer = listFile,
                  .SaveToFolder = u"<rID>12</rID><savepath>/dl/</savepath>"_s},
                 FilterContextImported);
        // The one check box has two meanings, told apart by this tag: 1 for keeping a playlist
        // updated and 0 for adding the links as mirrors.
        EXPECT_EQ(form.AsMirrorsOrToAutoupdateCheckBoxTag, 1);
        EXPECT_EQ(form.AsMirrorsOrToAutoupdateCheckBox->text(), u"Keep this playlist updated automatically"_s);
        EXPECT_EQ(form.AsMirrorsOrToAutoupdateCheckBox->isChecked(), category == 1001);
        EXPECT_EQ(form.windowTitle(), u"Links from the list file "_s + listFile);
        // The hand-off carried the list file's path in the referer field. It appears in the title
        // but must not be used as the referer of a download.
        EXPECT_EQ(form.PageReferer, u""_s);
        EXPECT_EQ(marks(), QList<bool>{true});
    }

    // Any other list keeps the mirrors meaning.
    handOver({.Links = {link("http://127.0.0.1/v1")}, .FromText = true}, FilterContextImported);
    EXPECT_EQ(form.AsMirrorsOrToAutoupdateCheckBoxTag, 0);
    EXPECT_EQ(form.AsMirrorsOrToAutoupdateCheckBox->text(), u"Add as one download with mirrors"_s);
    EXPECT_EQ(form.windowTitle(), u"Links found in the text"_s);
}

TEST_F(CatchURLsFormTest, SortingCarriesEachRowsOwnValues)
{
    // Each value is present on some rows and missing on others, so a value that stays behind when
    // rows move would turn up beside the wrong link.
    THandOffList handOff{.Links = {link("http://127.0.0.1/1.zip", "b", "http://r1/"),
                                   link("http://127.0.0.1/2.bin", "C"),
                                   link("http://127.0.0.1/3.zip", "a", "http://r3/")}};
    handOff.Links[1].SaveAs = u"two.bin"_s;
    handOff.Links[2].SaveTo = u"/dl/three/"_s;
    options.UseFilterMode = FilterModeGeneral;
    // The first and third links are zip files and so are marked. They move above the bin link and
    // keep their order among themselves, giving b, a, C.
    handOver(handOff, FilterContextBrowser);
    // Marked by the filter: those rows come first by themselves.
    EXPECT_EQ(column(3), QStringList({u"b"_s, u"a"_s, u"C"_s}));
    // The value is the column's index plus one, and its sign gives the direction: 1 is column 0
    // ascending, and -4 below is column 3 descending. Counting from one is needed because 0 has no
    // sign.
    EXPECT_EQ(form.SortColumn, 1);

    // Emits the header's own signal, which has the effect of a click on the comment column without
    // needing a shown window.
    form.ListView->header()->sectionClicked(3);
    // Upper and lower case sort together: by character code "C" would come before "a" and "b".
    EXPECT_EQ(column(3), QStringList({u"a"_s, u"b"_s, u"C"_s}));
    // These lists run in row order with an empty text for each row that has no value, so the same
    // index in every list belongs to the same link.
    EXPECT_EQ(form.Referers(), QStringList({u"http://r3/"_s, u"http://r1/"_s, u""_s}));
    EXPECT_EQ(form.SaveAsNames(), QStringList({u""_s, u""_s, u"two.bin"_s}));
    EXPECT_EQ(form.SaveToFolders(), QStringList({u"/dl/three/"_s, u""_s, u""_s}));
    EXPECT_TRUE(form.HasReferers && form.HasSaveAsNames && form.HasSaveToFolders);

    form.ListView->header()->sectionClicked(3);
    EXPECT_EQ(form.SortColumn, -4);
    EXPECT_EQ(column(3), QStringList({u"C"_s, u"b"_s, u"a"_s}));
    EXPECT_EQ(form.Referers(), QStringList({u""_s, u"http://r1/"_s, u"http://r3/"_s}));
}

TEST_F(CatchURLsFormTest, CommandsMarkCopyAndFollowTheExtension)
{
    handOver({.Links = {link("http://127.0.0.1/a.zip"), link("http://127.0.0.1/b.ZIP"), link("http://127.0.0.1/c.iso"),
                        link("http://127.0.0.1/noext")}},
             FilterContextBrowser);
    // The mouse click, the row positions and the keyboard focus used below need a window that is
    // shown.
    form.show();
    QTreeWidget &view = *form.ListView;

    // Selecting and marking are separate things: the row is now highlighted but its box is still
    // empty, so there is nothing to unmark.
    view.topLevelItem(0)->setSelected(true);
    form.UpdateActions();
    EXPECT_FALSE(form.UnMarkAction->isEnabled());
    EXPECT_TRUE(form.MarkURLWithSameExtentionAction->isEnabled());
    EXPECT_EQ(form.MarkURLWithSameExtentionAction->text(), u"Mark all zip links"_s);
    form.MarkURLWithSameExtentionAction->trigger();
    // "b.ZIP" is marked together with "a.zip", so extensions are compared without regard to case.
    EXPECT_EQ(marks(), QList<bool>({true, true, false, false}));
    EXPECT_EQ(form.StatusPanels[1]->text(), u"2 links marked"_s);
    EXPECT_EQ(form.StatusPanels[2]->text(), u"4 links in the list"_s);

    // Alt-click on a marked row clears every row of its type, and only those.
    services.MainWindow.AltHeld = true;
    const QPoint onRow = view.visualItemRect(view.topLevelItem(1)).center();
    // The rectangle is in the viewport's coordinates, so the click goes to the viewport and not to
    // the tree itself.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::AltModifier, onRow);
    EXPECT_EQ(marks(), QList<bool>({false, false, false, false}));
    services.MainWindow.AltHeld = false;

    // Space toggles the selected rows other than the focused one, which the list toggles itself.
    view.clearSelection();
    // Row 2 has the focus and row 3 is only selected. Were the focused row toggled by both the
    // tree and the form, it would end up unmarked again.
    view.setCurrentItem(view.topLevelItem(2));
    view.topLevelItem(2)->setSelected(true);
    view.topLevelItem(3)->setSelected(true);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(marks(), QList<bool>({false, false, true, true}));

    form.CopyURLAction->trigger();
    // The selected addresses are joined by CR LF with none after the last. The main form gets the
    // same text, so the program knows its own copy when it meets it on the clipboard.
    EXPECT_EQ(mainForm.OwnClipboardText, u"http://127.0.0.1/c.iso\r\nhttp://127.0.0.1/noext"_s);
    EXPECT_EQ(QApplication::clipboard()->text(), mainForm.OwnClipboardText);
    form.UpdateActions();
    EXPECT_FALSE(form.OpenInBrowserAction->isEnabled());
    EXPECT_FALSE(form.MarkURLWithSameExtentionAction->isEnabled()) << "the current row is marked";

    // Typing in the search box selects the rows that hold the text; its button marks them.
    form.SearchComboBox->setEditText(u" .ZIP"_s);
    EXPECT_EQ(view.selectedItems().size(), 2);
    form.CheckBitBtn->click();
    EXPECT_EQ(marks(), QList<bool>({true, true, true, true}));
}

TEST_F(CatchURLsFormTest, TheMarkButtonBesideFindShowsAPictureAndItsCommandsName)
{
    handOver({.Links = {link("http://127.0.0.1/a.zip")}}, FilterContextBrowser);
    form.show();
    // A picture or a caption is enough, but a button with neither would be blank on screen.
    EXPECT_TRUE(!form.CheckBitBtn->icon().isNull() || !form.CheckBitBtn->text().trimmed().isEmpty());
    form.ListView->topLevelItem(0)->setSelected(true);
    form.UpdateActions();
    EXPECT_EQ(form.CheckBitBtn->toolTip(), form.MarkAction->text());
}

TEST_F(CatchURLsFormTest, CountdownConfirmsOnTheTickAfterOne)
{
    handOver({.Links = {link("http://127.0.0.1/a.zip")}}, FilterContextBrowser);
    // Must be set before show(), because the timer starts when the window appears with a count
    // waiting.
    form.TimerTag = 3;
    form.show();
    EXPECT_TRUE(form.Timer->isActive());
    QStringList captions;
    for (int tick = 0; tick < 3; ++tick) {
        // The handler is called directly, so the test neither waits for real seconds nor depends
        // on the timer's accuracy.
        form.TimerTimer();
        captions.append(form.OkSpeedButton->text());
    }
    // The caption shows the count before it is lowered, so a start value of 3 gives 3, 2, 1 and
    // the window is confirmed on the fourth tick.
    EXPECT_EQ(captions, QStringList({u"OK 3"_s, u"OK 2"_s, u"OK 1"_s}));
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(mainForm.CatchingUrls);
    form.TimerTimer();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), 1);
    // This flag is set only by confirming. It was still false while the count was running.
    EXPECT_TRUE(mainForm.CatchingUrls);
}

TEST_F(CatchURLsFormTest, StoredSizeIsRestoredOnlyInsideItsRange)
{
    const struct
    {
        int width;
        int height;
        // The limits are scaled with the screen's DPI. A width of exactly 1200 scaled units is
        // refused and one pixel less is accepted, so the upper limit is exclusive. The last case
        // has an acceptable width but too great a height.
        bool restored;
    } cases[] = {{ScaleByDPI(1200), ScaleByDPI(500), false},
                 {ScaleByDPI(1200) - 1, ScaleByDPI(500), true},
                 {ScaleByDPI(800), ScaleByDPI(1000), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << 'x' << c.height);
        TK4ZRegistry settings = AppSettingsStore();
        settings.WriteSetting(u"CFCWidth"_s, QString::number(c.width));
        settings.WriteSetting(u"CFCHeight"_s, QString::number(c.height));
        // The fixture's form was built before these settings were written, so a new one is needed.
        // Its width is checked before it is shown, so the size must be restored while it is being
        // built.
        TCatchURLsForm sized(mainForm, &owner);
        EXPECT_EQ(sized.width() == c.width, c.restored);
        sized.show();
        sized.resize(ScaleByDPI(700), ScaleByDPI(400));
        // Leaving with Cancel also stores the size, even when the stored one was refused at the
        // start.
        sized.CancelSpeedButton->click();
        EXPECT_EQ(settings.ReadSetting(u"CFCWidth"_s), QString::number(ScaleByDPI(700)));
    }
}

TEST(ProgressForm, CountDownShowsWhatIsLeft)
{
    TProgressForm progress(nullptr);
    // The third argument selects counting down: with a maximum of 200, progress 50 leaves the bar
    // at 200 - 50 = 150. Without it the bar stands at 50.
    progress.Setup(u"Reading"_s, u"Please wait"_s, true, 200);
    progress.SetProgress(50);
    EXPECT_EQ(progress.ProgressBar->value(), 150);
    progress.Setup(u"Reading"_s, u"Please wait"_s, false, 200);
    progress.SetProgress(50);
    EXPECT_EQ(progress.ProgressBar->value(), 50);
    EXPECT_EQ(progress.ProgressLabel->text(), u"Please wait"_s);
}

// A row names its address with the escapes of printable text decoded: an escaped direction mark or invisible
// character stays as written, so "report%E2%80%AEfdp.exe" never reads as a document, and the row still takes
// the address as handed over.
TEST_F(CatchURLsFormTest, ARowShowsAnEscapedInvisibleOrDirectionCharacterAsWritten)
{
    // "%20" becomes a blank in the row, while "%E2%80%AE" and "%E2%80%8B" stay escaped, so one
    // address can hold both decoded and untouched parts.
    const THandOffList handOff{.Links = {link("http://127.0.0.1/Some%20Folder/report%E2%80%AEfdp.exe"),
                                         link("http://127.0.0.1/Some%20Folder/a%E2%80%8Bb.txt")},
                               .PageReferer = u"http://127.0.0.1/%D0%A2%E2%80%8F/"_s};
    handOver(handOff, FilterContextBrowser);
    EXPECT_EQ(column(1), QStringList({u"http://127.0.0.1/Some Folder/report%E2%80%AEfdp.exe"_s,
                                      u"http://127.0.0.1/Some Folder/a%E2%80%8Bb.txt"_s}));
    // The title follows the same rule as the rows: the escaped letter is decoded and the direction
    // mark after it is not.
    EXPECT_EQ(form.windowTitle(), u"Links from http://127.0.0.1/Т%E2%80%8F/"_s);
    // Only the display is changed. The download must get the original address, since a decoded one
    // may no longer name the same file.
    EXPECT_EQ(form.URLs().value(0), handOff.Links[0].URL);
}
