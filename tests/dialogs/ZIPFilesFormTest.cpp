/*
 * Drives the window that lists an archive's members and lets the user tick which ones to download.
 * The fixture writes a small archive, loads its central directory into a TZIP and attaches that to
 * a download record, so no transfer is needed. Fill turns the members into rows, and OK writes the
 * ticks back to each member's Selected flag. Tests either call Fill and inspect the window
 * directly, or go through execute, which runs it modally and acts from inside its event loop.
 * Helpers address rows by their place on screen, which matches the archive's order only until a
 * column is sorted.
 */
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "ZipFixtures.h"
#include "dialogs/AllFilterF.h"
#include "dialogs/ZIPFilesF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "fakes/FakeMainForm.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URLFilterContext.h"
#include "transfer/ZIP.h"

using namespace Qt::StringLiterals;

namespace {

// The rows' member names in the archive's order.
enum Row
{
    // These values index zip->Members as well as the rows, so they must follow the order of
    // sampleMembers and hold only for an unsorted list.
    Folder,
    Readme,
    Picture,
    Notes,
};

// A folder, a compressible text inside it, a stored picture and a file without extension.
std::vector<ZipMember> sampleMembers()
{
    // The sizes are picked for the texts they produce: 3000 equal bytes shrink to a 99% ratio, the
    // stored members give 0%, and 1234567 needs two thousands separators.
    return {{u"docs/"_s, {}, false},
            {u"docs/readme.txt"_s, QByteArray(3000, 'a'), true},
            {u"image.png"_s, randomBytes(1500, 7), false},
            {u"NOTES"_s, randomBytes(1234567, 8), false}};
}

// The form is declared after its owner and is therefore destroyed first. A parent widget deletes
// its children, which must not happen to a child that is a plain member.
class ZIPFilesFormTest : public ::testing::Test
{
protected:
    ZIPFilesFormTest()
    {
        mainForm.ProgrammOptions = &options;
        TLanguage english;
        english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
        // Only these texts are known to the fake main form; a test that compares another caption
        // needs its ID added here.
        const std::pair<TLanguageSection, QList<int>> texts[] = {
            {TLanguageSection::OtherForms,
             {30910, 30920, 30921, 30922, 30923, 30930, 30940, 30941, 30942, 30943, 31800, 31810, 31811,
              31812}},
            {TLanguageSection::MainForm, {12011, 12013, 12020, 12133}},
            {TLanguageSection::GeneralMessages, {13011, 13014, 13054, 13072}},
            {TLanguageSection::UserMessages, {14145}},
        };
        for (const auto &[section, ids] : texts) {
            for (const int id : ids)
                mainForm.LanguageTexts[{section, id}] = english.GetText(section, id);
        }

        const QString path = folders.root() + u"sample.zip"_s;
        EXPECT_TRUE(writeZipArchive(path, sampleMembers()));
        const QByteArray archive = fileContent(path);
        const QByteArray directory = zipCentralDirectory(archive);
        // The directory is taken to end right where the end record begins, which holds as long as
        // the fixture's archive carries no comment. Both values must describe the same bytes that
        // LoadCentralDirectory gets below.
        zip->CDOffset = archive.size() - ZipEndRecordSize - directory.size();
        zip->CDSize = directory.size();
        EXPECT_TRUE(zip->LoadCentralDirectory(directory, QString()));
        zip->State = ZipStates::RangesReady;
        record.URL = u"http://127.0.0.1/sample.zip"_s;
        record.ZIP = zip;
    }

    // Reads the rows from top to bottom as displayed, so after a sort the result shows the new
    // order.
    QStringList column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < form.ListView->topLevelItemCount(); ++row)
            texts.append(form.ListView->topLevelItem(row)->text(column));
        return texts;
    }
    QTreeWidgetItem *row(int index) const { return form.ListView->topLevelItem(index); }
    void tick(int index, bool ticked) const
    {
        row(index)->setCheckState(TZIPFilesForm::CheckColumn, ticked ? Qt::Checked : Qt::Unchecked);
    }
    QList<bool> selected() const
    {
        QList<bool> flags;
        for (const TZIPFileEntry &member : zip->Members)
            flags.append(member.Selected);
        return flags;
    }
    // Runs the window modally; user acts from inside its loop. Whether the window was still open after
    // user's actions is kept, and such a window is then cancelled.
    int execute(const std::function<void()> &user)
    {
        // The timer is queued before Execute blocks, so the action fires inside the modal loop.
        // Capturing by reference works because Execute returns only after the window has closed.
        QTimer::singleShot(0, &form, [&] {
            user();
            // Must be read before the Cancel click below, which would hide the difference between
            // a window that closed itself and one that stayed open. Without that click Execute
            // would never return.
            stayedOpen = form.isVisible();
            if (stayedOpen)
                form.CancelSpeedButton->click();
        });
        return form.Execute(&record);
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    TDownloadFileList list{&options};
    TDownloadFileData record{0, &list, &options, false};
    std::shared_ptr<TZIP> zip = std::make_shared<TZIP>(QString());
    QWidget owner;
    TZIPFilesForm form{mainForm, &owner};
    bool stayedOpen = false;
};

} // namespace

TEST_F(ZIPFilesFormTest, RowsShowEveryMemberOfTheDirectory)
{
    zip->Members[Picture].Selected = false;
    ASSERT_TRUE(form.Fill(&record));

    EXPECT_EQ(form.windowTitle(), u"Files in the archive http://127.0.0.1/sample.zip"_s);
    // The names are split at the last slash: "docs/readme.txt" gives "readme.txt" and "docs/", and
    // the folder itself has a path but an empty name.
    EXPECT_EQ(column(TZIPFilesForm::NameColumn),
              QStringList({u""_s, u"readme.txt"_s, u"image.png"_s, u"NOTES"_s}));
    EXPECT_EQ(column(TZIPFilesForm::PathColumn), QStringList({u"docs/"_s, u"docs/"_s, u""_s, u""_s}));
    EXPECT_EQ(column(TZIPFilesForm::SizeColumn),
              QStringList({u"0"_s, u"3 000"_s, u"1 500"_s, u"1 234 567"_s}));
    EXPECT_EQ(column(TZIPFilesForm::PackedColumn)[Picture], u"1 500"_s);
    EXPECT_EQ(column(TZIPFilesForm::RatioColumn), QStringList({u""_s, u"99%"_s, u"0%"_s, u"0%"_s}));
    EXPECT_FALSE(column(TZIPFilesForm::DateColumn)[Readme].isEmpty());
    EXPECT_EQ(row(Picture)->checkState(TZIPFilesForm::CheckColumn), Qt::Unchecked);
    EXPECT_EQ(row(Notes)->checkState(TZIPFilesForm::CheckColumn), Qt::Checked);
    EXPECT_EQ(form.ListView->headerItem()->text(TZIPFilesForm::PackedColumn), u"Packed"_s);

    // The status bar: the selected member, the ticked ones with their packed bytes, the count.
    row(Notes)->setSelected(true);
    EXPECT_EQ(form.StatusPanels[0]->text(), u"NOTES  (1 234 567 bytes)"_s);
    tick(Readme, false);
    // Picture started unticked and Readme has just been unticked, which leaves the folder and
    // NOTES: two members with 0 + 1234567 packed bytes.
    EXPECT_EQ(form.StatusPanels[1]->text(), u"2  (1 234 567 bytes)"_s);
    EXPECT_EQ(form.StatusPanels[2]->text(), u"4"_s);
}

TEST_F(ZIPFilesFormTest, NothingIsShownWithoutAMemberList)
{
    zip->Members.clear();
    bool shown = false;
    // Runs only if Execute enters an event loop after all. It then records that the window was
    // visible and closes it, so that the test fails instead of hanging.
    QTimer::singleShot(0, &form, [&] {
        shown = form.isVisible();
        form.close();
    });
    EXPECT_EQ(form.Execute(&record), 2);
    EXPECT_FALSE(shown);
    // A record without any archive gets the same answer as an archive with an empty member list.
    record.ZIP.reset();
    EXPECT_EQ(form.Execute(&record), 2);
}

TEST_F(ZIPFilesFormTest, OkWritesTheTicksBackAndAnswersHowTheChoiceChanged)
{
    // Result 10 means every member is wanted, 1 a changed choice, 2 no choice made. Where the
    // window stays open, the 2 comes from the Cancel click in execute. A folder's own tick doesn't
    // decide: {false, true, false, true} keeps docs/ because its readme is wanted, and {true,
    // false, true, true} drops it because nothing inside is.
    const struct
    {
        const char *name;
        QList<bool> ticks; // in row order; the members start all selected
        qint64 downloaded;
        // Answer 6 lets the change go ahead, while 7 leaves the window open and the members
        // untouched. An empty list also states that no question may be asked, since the number of
        // message boxes is compared with its length.
        QList<int> answers; // of the question about bytes already fetched
        int result;
        QList<bool> selected;
        bool stayedOpen;
    } cases[] = {
        {"nothing changed, all ticked", {true, true, true, true}, 0, {}, 10, {true, true, true, true}, false},
        {"a member dropped", {true, true, false, true}, 0, {}, 1, {true, true, false, true}, false},
        {"a folder follows its members",
         {false, true, false, true},
         0,
         {},
         1,
         {true, true, false, true},
         false},
        {"a folder alone is not kept",
         {true, false, true, true},
         0,
         {},
         1,
         {false, false, true, true},
         false},
        {"nothing sized ticked", {true, false, false, false}, 0, {}, 2, {true, true, true, true}, true},
        {"the fetched bytes are kept",
         {true, true, false, true},
         60000,
         {7},
         2,
         {true, true, true, true},
         true},
        {"the fetched bytes are given up",
         {true, true, false, true},
         60000,
         {6},
         1,
         {true, true, false, true},
         false},
        {"little fetched yet", {true, true, false, true}, 50000, {}, 1, {true, true, false, true}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have written its choice into the members, so each case starts
        // again from all selected.
        for (TZIPFileEntry &member : zip->Members)
            member.Selected = true;
        // The directory's size is added because those bytes don't count as fetched content: the
        // 50000 of the last case stays below the limit for asking, 60000 is above it.
        record.DownloadedSize = c.downloaded + zip->CDSize;
        services.MainWindow.Calls.clear();
        services.MainWindow.MessageBoxAnswers = c.answers;
        QList<Qt::CheckState> ticksWhenDeclined;
        const int result = execute([&] {
            for (int index = 0; index < c.ticks.size(); ++index)
                tick(index, c.ticks[index]);
            form.OkSpeedButton->click();
            // Read inside the loop, right after the OK click, while a window that stayed open
            // still shows the user's ticks. The values are compared only for the declined
            // question.
            for (int index = 0; index < c.ticks.size(); ++index)
                ticksWhenDeclined.append(row(index)->checkState(TZIPFilesForm::CheckColumn));
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(selected(), c.selected);
        EXPECT_EQ(stayedOpen, c.stayedOpen);
        EXPECT_EQ(services.MainWindow.callsStartingWith(u"ShowMessageBox"_s).size(), c.answers.size());
        if (!c.answers.isEmpty() && c.answers.front() != 6) {
            const QList<Qt::CheckState> kept{Qt::Checked, Qt::Checked, Qt::Unchecked, Qt::Checked};
            EXPECT_EQ(ticksWhenDeclined, kept) << "the ticks stay as they were";
        }
    }
}

TEST_F(ZIPFilesFormTest, CancelAndAClosingTransferLeaveTheChoiceAlone)
{
    // Three ways out: the button, the Escape key, and the archive closing the window itself. The
    // last needs ContentsWindow set first, as that is how the archive finds the window.
    const std::function<void()> leaves[] = {
        [&] { form.CancelSpeedButton->click(); },
        [&] { QTest::keyClick(form.ListView, Qt::Key_Escape); },
        [&] {
            zip->ContentsWindow = &form;
            zip->CloseContentsWindow();
        },
    };
    for (const auto &leave : leaves) {
        const int result = execute([&] {
            // Makes a change before leaving, so that the check for untouched members has something
            // to detect.
            tick(Picture, false);
            leave();
        });
        EXPECT_EQ(result, 2);
        EXPECT_FALSE(stayedOpen);
        EXPECT_EQ(selected(), QList<bool>({true, true, true, true}));
    }
    EXPECT_EQ(zip->ContentsWindow, &form) << "the window is left to its owner";
    EXPECT_EQ(form.FileData, nullptr);
    // The form is destroyed before the fixture's zip, so the pointer is cleared while both still
    // exist.
    zip->ContentsWindow = nullptr;
}

TEST_F(ZIPFilesFormTest, OkIsOfferedOnlyForARealChoice)
{
    ASSERT_TRUE(form.Fill(&record));
    // Tag is 11 only in the case where everything is ticked. Each case sets all four rows, so it
    // doesn't depend on the ticks left by the one before.
    const struct
    {
        QList<bool> ticks;
        bool enabled;
        int tag;
    } cases[] = {
        {{true, true, true, true}, true, 11},
        {{false, true, true, true}, false, 0}, // only the folder changed
        {{true, true, false, true}, true, 0},
        {{false, false, false, false}, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(&c - cases);
        for (int index = 0; index < c.ticks.size(); ++index)
            tick(index, c.ticks[index]);
        EXPECT_EQ(form.OkButtonAction->isEnabled(), c.enabled);
        EXPECT_EQ(form.OkSpeedButton->isEnabled(), c.enabled);
        EXPECT_EQ(form.Tag(), c.tag);
    }
}

TEST_F(ZIPFilesFormTest, ColumnsSortByTheirValues)
{
    const auto member = [](const char *name, qint64 size, qint64 packed, double date) {
        return TZIPFileEntry{
            .Name = QString::fromUtf8(name), .Size = size, .CompressedSize = packed, .Date = date};
    };
    // The numbers make each column sort differently. The first two members tie at size 100 but
    // pack to 55 and 91, which gives the ratios 45% and 9%; the empty folder has no ratio.
    zip->Members = {member("b/one.txt", 100, 55, 45000), member("a.bin", 100, 91, 44000),
                    member("C.iso", 9000, 9000, 46000), member("empty/", 0, 0, 43000)};
    zip->Members[0].Selected = false;
    ASSERT_TRUE(form.Fill(&record));
    const auto names = [&] { return column(TZIPFilesForm::NameColumn); };
    // Emits the header's signal directly, so the sort runs without a simulated mouse click.
    const auto click = [&](int column) { form.ListView->header()->sectionClicked(column); };

    click(TZIPFilesForm::SizeColumn);
    // The two members of size 100 are expected in the archive's order, b/one.txt before a.bin.
    EXPECT_EQ(names(), QStringList({u""_s, u"one.txt"_s, u"a.bin"_s, u"C.iso"_s}));
    EXPECT_EQ(form.SortColumn, 4);
    click(TZIPFilesForm::SizeColumn);
    EXPECT_EQ(names()[0], u"C.iso"_s);
    // A second click on the same column reverses the order, and the negative number records that.
    // Clicking another column starts ascending again, as the date check below shows.
    EXPECT_EQ(form.SortColumn, -4);
    click(TZIPFilesForm::DateColumn);
    EXPECT_EQ(names(), QStringList({u""_s, u"a.bin"_s, u"one.txt"_s, u"C.iso"_s}));
    click(TZIPFilesForm::PackedColumn);
    EXPECT_EQ(names(), QStringList({u""_s, u"one.txt"_s, u"a.bin"_s, u"C.iso"_s}));
    // The ratio compares its texts: "9%" after "45%", the empty one first.
    click(TZIPFilesForm::RatioColumn);
    EXPECT_EQ(column(TZIPFilesForm::RatioColumn), QStringList({u""_s, u"0%"_s, u"45%"_s, u"9%"_s}));
    click(TZIPFilesForm::NameColumn);
    // Upper and lower case sort together; by character code C.iso would come before a.bin.
    EXPECT_EQ(names(), QStringList({u""_s, u"a.bin"_s, u"C.iso"_s, u"one.txt"_s}));
    click(TZIPFilesForm::CheckColumn);
    EXPECT_EQ(names().last(), u"one.txt"_s) << "ticked rows first";
    EXPECT_EQ(form.SortColumn, 1);

    // Rows keep their members: OK writes each tick into the right one.
    const int rowOfC = int(names().indexOf(u"C.iso"_s));
    tick(rowOfC, false);
    form.OkButtonActionExecute();
    EXPECT_EQ(form.result(), 1);
    // The flags are in the archive's order: one.txt was off from the start, a.bin stays, C.iso was
    // unticked in its sorted row.
    EXPECT_EQ(selected(), QList<bool>({false, true, false, false})) << "the empty folder is dropped as well";
}

TEST_F(ZIPFilesFormTest, ExtensionFilterTicksTheRowsOfItsList)
{
    // The list is separated by spaces and compared without regard to case. Only the part after the
    // last dot counts, and it must match an entry in full, so "tx" is not "TXT".
    EXPECT_TRUE(MatchesExtensionList(u"a.txt"_s, u"ZIP TXT"_s));
    EXPECT_TRUE(MatchesExtensionList(u"a.tar.Zip"_s, u"ZIP"_s));
    EXPECT_FALSE(MatchesExtensionList(u"TXT"_s, u"TXT"_s)) << "a name without extension";
    EXPECT_FALSE(MatchesExtensionList(u"a.tx"_s, u"TXT"_s));

    options.DownloadExtensions = u"PNG"_s;
    // NOTES is listed to show that a member's whole name is not taken for an extension: that row
    // stays unticked in every filtered mode.
    options.ZIPDownloadExtensions = u"TXT NOTES"_s;
    const struct
    {
        int mode;
        QList<Qt::CheckState> ticks;
    } cases[] = {
        {FilterModeNone, {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Checked}},
        {FilterModeGeneral, {Qt::Unchecked, Qt::Unchecked, Qt::Checked, Qt::Unchecked}},
        {FilterModeOwn, {Qt::Unchecked, Qt::Checked, Qt::Unchecked, Qt::Unchecked}},
    };
    for (const auto &c : cases) {
        options.UseFilterModeZIP = c.mode;
        ASSERT_TRUE(form.Fill(&record));
        // Unticking a row by hand separates the modes: without a filter it stays unticked, while
        // the archive's own list ticks it again. Fill resets the rows to the members' flags before
        // each case.
        tick(Readme, false);
        form.ApplyExtensionFilter();
        QList<Qt::CheckState> ticks;
        for (int index = 0; index < 4; ++index)
            ticks.append(row(index)->checkState(TZIPFilesForm::CheckColumn));
        EXPECT_EQ(ticks, c.ticks) << c.mode;
    }
}

TEST_F(ZIPFilesFormTest, KeysAndCommandsTickTheSelectedRows)
{
    ASSERT_TRUE(form.Fill(&record));
    form.show();
    QTreeWidget &view = *form.ListView;
    const auto ticks = [&] {
        QList<bool> flags;
        for (int index = 0; index < 4; ++index)
            flags.append(row(index)->checkState(TZIPFilesForm::CheckColumn) == Qt::Checked);
        return flags;
    };

    // Space toggles the selected rows other than the focused one, which the list toggles itself.
    view.setCurrentItem(row(Readme));
    row(Picture)->setSelected(true);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(ticks(), QList<bool>({true, false, false, true}));

    // The enabled states are recomputed by this call, so it is repeated after the ticks change.
    // Both selected rows are unticked now, which leaves nothing to unmark.
    form.UpdateActions();
    EXPECT_TRUE(form.MarkAction->isEnabled());
    EXPECT_FALSE(form.UnMarkAction->isEnabled());
    form.MarkAction->trigger();
    EXPECT_EQ(ticks(), QList<bool>({true, true, true, true}));
    form.UpdateActions();
    EXPECT_FALSE(form.MarkAllAction->isEnabled());
    form.UnMarkAllAction->trigger();
    EXPECT_EQ(ticks(), QList<bool>({false, false, false, false}));

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedItems().size(), 4);
}

TEST_F(ZIPFilesFormTest, TheFilterWindowSetsTheArchivesOwnList)
{
    options.DownloadExtensions = u"PNG"_s;
    ASSERT_TRUE(form.Fill(&record));
    form.show();
    // Queued before the click below, which doesn't return until the filter window has closed. The
    // action therefore runs in that window's own loop and finds it as a child of the form.
    QTimer::singleShot(0, &form, [&] {
        auto *filter = form.findChild<TAllFilterForm *>();
        ASSERT_NE(filter, nullptr);
        filter->UseFilterRadioButton->setChecked(true);
        filter->ExtentionsMemo->setPlainText(u"txt"_s);
        filter->OkSpeedButton->click();
    });
    form.FilterSpeedButton->click();

    EXPECT_EQ(options.UseFilterModeZIP, FilterModeOwn);
    QList<Qt::CheckState> ticks;
    for (int index = 0; index < 4; ++index)
        ticks.append(row(index)->checkState(TZIPFilesForm::CheckColumn));
    // The lower-case "txt" ticks only the readme. Picture would be ticked instead if the general
    // PNG list were still in use.
    EXPECT_EQ(ticks, QList<Qt::CheckState>({Qt::Unchecked, Qt::Checked, Qt::Unchecked, Qt::Unchecked}));
    EXPECT_EQ(form.StatusPanels[3]->toolTip(), u"The extension filter is on"_s);
}
