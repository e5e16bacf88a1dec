// The category window: the checks of OK, what it writes into the category, and the schedule of an
// automatically updated category with its automatic name.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "FakeServices.h"
#include "TestFolders.h"
#include "dialogs/EditNodeF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "fakes/FakeMainForm.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"

using namespace Qt::StringLiterals;

namespace {

// Categories of the installed category file.
constexpr qint32 Music = 23;
constexpr qint32 Video = 24;

// Every test runs on a newly built fixture, so what one test writes into Music, Video or the
// options is gone for the next one.
class EditNodeForm : public ::testing::Test
{
protected:
    // The window is a member and is already built when this body runs. Options, texts and folders
    // set here therefore reach it only through the later Fill and the clicks of a test.
    EditNodeForm()
    {
        mainForm.ProgrammOptions = &options;
        mainForm.Downloads = &downloads;
        TLanguage english;
        english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
        // Both ends of a range are included. A check on a text with an id outside these ranges
        // needs its range added here first.
        const std::tuple<TLanguageSection, int, int> ranges[] = {
            {TLanguageSection::GeneralMessages, 13011, 13081},
            {TLanguageSection::UserMessages, 14112, 14132},
            {TLanguageSection::OptionsForm, 15304, 15326},
            {TLanguageSection::OtherForms, 31400, 31432},
        };
        for (const auto &[section, first, last] : ranges) {
            for (int id = first; id <= last; ++id)
                mainForm.LanguageTexts[{section, id}] = english.GetText(section, id);
        }
        // Fixed values replace those of the category file, so the expectations below can name
        // them. The two extension lists share no entry, which lets a plain OK on Video pass
        // without a question about Music.
        node(Music).ExtList = u"mp3 ogg"_s;
        node(Video).ExtList = u"avi mkv"_s;
        node(Video).SaveTo = folder("video/");
        node(Video).ImageIndex = 4;
        services.MainWindow.CategoryTree = &categories;
    }
    // The argument is appended as it stands, so root() has to end in a slash. A slash at the end
    // of the argument is kept too: "chosen" and "chosen/" give different texts, and several tests
    // rely on that difference.
    QString folder(const char *relative) const { return folders.root() + QString::fromUtf8(relative); }
    // The id must exist, since the result of FindNode is dereferenced unchecked. The reference
    // leads into the list itself, so a test sees what OK wrote there.
    TMyNode &node(qint32 id) { return *categories.FindNode(id); }
    // The texts of the boxes shown, by id.
    QStringList boxes() const
    {
        QStringList texts;
        // The list grows until a test clears Calls; loops do that in each round so that an earlier
        // box can't satisfy a later check.
        for (const QString &call : services.MainWindow.callsStartingWith(u"ShowMessageBox"_s))
            texts.append(call);
        return texts;
    }
    bool boxShown(TLanguageSection section, int id) const
    {
        // Only the part before the first percent sign is compared, because the placeholders after
        // it are already filled in when the box is shown. A text that begins with a percent sign
        // can't be checked this way, as its empty part would be found everywhere. The test for an
        // empty text keeps an id without a text from matching.
        const QString text = mainForm.LanguageText(section, id);
        return !text.isEmpty() && boxes().join(u'\n').contains(text.section(u'%', 0, 0));
    }
    // A new category under the automatically updated ones, as the tree's add command makes it.
    TMyNode newScheduled()
    {
        TMyNode fresh;
        fresh.ParentID = TReservedNodeID::AutoUpdateRoot;
        fresh.SaveTo = folder("updates/");
        fresh.ImageIndex = 36;
        fresh.Schedule = std::make_unique<TNodeSheduleData>();
        return fresh;
    }
    void tickDays(std::initializer_list<int> days)
    {
        // All seven days are set, not just the listed ones, so ticks left by an earlier case are
        // removed.
        for (int day = 0; day < 7; ++day)
            window.DayShRxCheckListBox->item(day)->setCheckState(
                std::find(days.begin(), days.end(), day) != days.end() ? Qt::Checked : Qt::Unchecked);
    }

    // The order of the members matters: they are built from top to bottom and destroyed in
    // reverse. The list of downloads needs the options, the categories need the folders, and the
    // window needs the main form and the images, so it comes last.
    TestFolders folders;
    FakeServices services;
    FakeClock clock;
    TProgrammOptions options;
    FakeMainForm mainForm;
    TDownloadFileList downloads{&options};
    TMyNodeList categories{folders.root() + u"nodelist.xml"_s, QStringLiteral(TARVELO_SOURCE_DIR "/data/"),
                           folders.root()};
    // Five empty icons cover the indexes 0 to 4, just enough for the ImageIndex 4 given to Video.
    QList<QIcon> images{QIcon(), QIcon(), QIcon(), QIcon(), QIcon()};
    TEditNodeForm window{mainForm, images};
};

} // namespace

TEST_F(EditNodeForm, ANewCategorysFolderFollowsItsNameUntilAFolderIsChosen)
{
    TMyNode fresh;
    fresh.ParentID = 2;
    fresh.SaveTo = folder("Downloads/");
    // An accepted OK writes into the very object passed to Fill, so that object has to outlive the
    // click.
    window.Fill(fresh, false);
    EXPECT_EQ(window.windowTitle(), mainForm.LanguageText(TLanguageSection::OtherForms, 31401));

    // A colon is dropped on the way from name to folder: "a:b" becomes "ab", appended to the
    // folder the new category started with.
    window.NameEdit->setText(u"a:b"_s);
    EXPECT_EQ(window.SaveToComboBox->currentText(), folder("Downloads/ab"));

    // The answer has to be in place before the click. It has no slash at the end; the window adds
    // it.
    services.Dialogs.ChosenFolder = folder("chosen");
    window.ChangeDirSpeedButton->click();
    EXPECT_EQ(window.SaveToComboBox->currentText(), folder("chosen/"));
    window.NameEdit->setText(u"other"_s);
    EXPECT_EQ(window.SaveToComboBox->currentText(), folder("chosen/"));
    ASSERT_TRUE(window.OkSpeedButtonClick());
    EXPECT_EQ(window.result(), 1);
    EXPECT_EQ(fresh.Name, u"other"_s);
    EXPECT_EQ(fresh.SaveTo, folder("chosen/"));
    EXPECT_TRUE(QDir(folder("chosen")).exists());
}

TEST_F(EditNodeForm, AFolderTypedByHandNoLongerFollowsTheName)
{
    TMyNode fresh;
    fresh.ParentID = 2;
    fresh.SaveTo = folder("Downloads/");
    window.Fill(fresh, false);
    // Selecting everything first makes the typed text replace the old path. Key clicks count as
    // editing by the user in Qt, which setting the text from code does not.
    window.SaveToComboBox->lineEdit()->selectAll();
    QTest::keyClicks(window.SaveToComboBox->lineEdit(), folder("typed"));
    window.NameEdit->setText(u"Books"_s);
    EXPECT_EQ(window.SaveToComboBox->currentText(), folder("typed"));
}

TEST_F(EditNodeForm, OnlyExactlyTheNameOfASiblingIsRefused)
{
    window.Fill(node(Video), false);
    EXPECT_EQ(window.windowTitle(), mainForm.LanguageText(TLanguageSection::OtherForms, 31400));
    // An empty name and a name already used by a sibling are refused with the same message.
    for (const QString &name : {u""_s, u"Music"_s}) {
        SCOPED_TRACE(name.toStdString());
        window.NameEdit->setText(name);
        EXPECT_FALSE(window.OkSpeedButtonClick());
        EXPECT_TRUE(boxShown(TLanguageSection::UserMessages, 14130));
        EXPECT_EQ(node(Video).Name, u"Video"_s) << "nothing is written before every check passed";
        services.MainWindow.Calls.clear();
    }
    // The comparison is case-sensitive, so "music" may stand beside "Music".
    window.NameEdit->setText(u"music"_s);
    EXPECT_TRUE(window.OkSpeedButtonClick());
    EXPECT_EQ(node(Video).Name, u"music"_s);
}

TEST_F(EditNodeForm, TheFolderMustBeAbsoluteIsNormalisedAndAMissingOneCreatedUnlessRefused)
{
    struct Case
    {
        QString typed;
        bool ask;
        int answer;
        bool accepted;
        QString stored;
        bool created;
    };
    // The first two paths are refused before any question. In the third the doubled slash is
    // folded and one is added at the end. Answering No to the question still accepts and stores
    // the path; only the folder isn't created.
    const Case cases[] = {
        {u"relative/dir"_s, false, 0, false, {}, false},
        {u"  "_s, false, 0, false, {}, false},
        {folder("x//y"), false, 0, true, folder("x/y/"), true},
        {folder("asked"), true, MessageBoxNo, true, folder("asked/"), false},
        {folder("yes"), true, MessageBoxYes, true, folder("yes/"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        options.IAskWhenForceFolder = c.ask;
        services.MainWindow.MessageBoxAnswers = {c.answer};
        services.MainWindow.Calls.clear();
        // Filled anew for each case, since an accepted one has changed the folder of Video.
        window.Fill(node(Video), false);
        window.SaveToComboBox->setEditText(c.typed);
        EXPECT_EQ(window.OkSpeedButtonClick(), c.accepted);
        EXPECT_EQ(boxShown(TLanguageSection::UserMessages, 14112), !c.accepted);
        EXPECT_EQ(boxShown(TLanguageSection::UserMessages, 14113), c.ask);
        if (c.accepted) {
            EXPECT_EQ(node(Video).SaveTo, c.stored);
        }
        // The test for an empty path is needed because QDir takes an empty path as the current
        // directory, which exists.
        EXPECT_EQ(!c.stored.isEmpty() && QDir(c.stored).exists(), c.created);
    }
}

TEST_F(EditNodeForm, AnExtensionOfAnotherCategoryMovesOnlyWhenTheUserSaysSo)
{
    window.Fill(node(Video), false);
    // "MP3" in capitals still collides with the "mp3" of Music, so the search for the owner
    // ignores case.
    window.ExtListEdit->setText(u"avi MP3"_s);

    // Cancel makes OK fail and leaves both lists as they were. The window keeps its input, so the
    // second attempt needs no new Fill.
    services.MainWindow.MessageBoxAnswers = {MessageBoxCancel};
    EXPECT_FALSE(window.OkSpeedButtonClick());
    EXPECT_TRUE(boxShown(TLanguageSection::UserMessages, 14132));
    EXPECT_TRUE(boxes().join(u'\n').contains(u"MP3"_s) && boxes().join(u'\n').contains(u"Music"_s));
    EXPECT_EQ(node(Music).ExtList, u"mp3 ogg"_s);
    EXPECT_EQ(node(Video).ExtList, u"avi mkv"_s);

    services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
    EXPECT_TRUE(window.OkSpeedButtonClick());
    // Music loses just the moved extension. Splitting and lowering the text keeps spacing and case
    // out of the comparison, while Video stores its list exactly as typed.
    EXPECT_EQ(node(Music).GetPlainExtensions().toLower().split(u' ', Qt::SkipEmptyParts), QStringList{u"ogg"_s});
    EXPECT_EQ(node(Video).ExtList, u"avi MP3"_s);
}

TEST_F(EditNodeForm, AChangedFolderAsksAboutUnfinishedDownloadsAfterTheCategoryWasWritten)
{
    auto owned = std::make_unique<TDownloadFileData>(0, &downloads, &options, false);
    // The reference stays valid after the move below, because only the owning pointer changes
    // hands and the object stays where it is.
    TDownloadFileData &waiting = *owned;
    waiting.ID = downloads.NextID++;
    waiting.NodeID = Video;
    waiting.State = StateQueued;
    waiting.SaveDir = folder("video/");
    downloads.Items.push_back(std::move(owned));

    // The order of the answers matters. After No the category is at "no/" while the download still
    // has "video/"; the second round starts from there, and Yes takes the download to "yes/" all
    // the same.
    for (const int answer : {MessageBoxNo, MessageBoxYes}) {
        SCOPED_TRACE(answer);
        QString folderWhileAsked;
        // Runs while the question is open and notes the folder of the category at that moment,
        // which shows that it was written before the answer came.
        services.MainWindow.WhileMessageBoxOpen = [&](const TMessageBox &) { folderWhileAsked = node(Video).SaveTo; };
        services.MainWindow.MessageBoxAnswers = {answer};
        services.MainWindow.Calls.clear();
        const QString moved = folder(answer == MessageBoxNo ? "no/" : "yes/");
        window.Fill(node(Video), false);
        window.SaveToComboBox->setEditText(moved);
        EXPECT_TRUE(window.OkSpeedButtonClick());
        EXPECT_TRUE(boxShown(TLanguageSection::UserMessages, 14131));
        EXPECT_EQ(folderWhileAsked, moved);
        EXPECT_EQ(waiting.SaveDir, answer == MessageBoxYes ? moved : folder("video/"));
    }
}

TEST_F(EditNodeForm, CancelLeavesTheCategoryUntouched)
{
    window.Fill(node(Video), false);
    window.NameEdit->setText(u"Films"_s);
    window.SaveToComboBox->setEditText(folder("films"));
    window.ExtListEdit->setText(u"mp4"_s);
    window.ImageComboBoxEx->setCurrentIndex(1);
    window.CancelSpeedButton->click();
    // Cancel ends with result 2, where an accepted OK gives 1.
    EXPECT_EQ(window.result(), 2);
    const TMyNode &video = node(Video);
    EXPECT_EQ(std::tuple(video.Name, video.SaveTo, video.ExtList, video.ImageIndex),
              std::tuple(u"Video"_s, folder("video/"), u"avi mkv"_s, 4));
    EXPECT_FALSE(QDir(folder("films")).exists());
}

TEST_F(EditNodeForm, AScheduleStoresOnlyTheFieldsItsTypeAndTriggerUse)
{
    struct Case
    {
        int type;
        int trigger;
        std::initializer_list<int> days;
        TDateTime time;
        qint32 period;
        const char *daysOfWeek;
    };
    // A time is a fraction of a day: 630 of 1440 minutes is 0.4375.
    const TDateTime tenThirty = (10 * 60 + 30) / 1440.0;
    // Days are stored as their list index plus one, so indexes 0 and 6 become "17" and 0 and 2
    // become "13". The period of 45 survives only for type 0 with trigger 0, and the time only
    // where trigger 0 belongs to type 1 or 2.
    const Case cases[] = {
        {0, 0, {}, 0, 45, ""},
        {1, 1, {0, 6}, 0, 0, "17"},
        {2, 0, {0, 2}, tenThirty, 0, "13"},
        {1, 0, {}, tenThirty, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.trigger);
        TMyNode fresh = newScheduled();
        window.Fill(fresh, false);
        // The window is never shown here, so isVisible would be false for every control.
        // isVisibleTo tells whether the control would appear along with the window.
        EXPECT_FALSE(window.ExtListEdit->isVisibleTo(&window));
        window.ShedulerTypeComboBox->setCurrentIndex(c.type);
        window.ShedulerWhenComboBox->setCurrentIndex(c.trigger);
        tickDays(c.days);
        // Period and time are set in every case, also where they aren't used; a stored 0 then
        // proves that OK left the value out.
        window.PeriodSpinEdit->setValue(45);
        window.TimeStartShPicker->setTime(QTime(10, 30));
        ASSERT_TRUE(window.OkSpeedButtonClick());
        const TNodeSheduleData &stored = *fresh.Schedule;
        EXPECT_EQ(stored.SType, c.type);
        EXPECT_EQ(stored.SActionType, c.trigger);
        EXPECT_DOUBLE_EQ(stored.STime, c.time);
        EXPECT_EQ(stored.SPeriod, c.period);
        EXPECT_EQ(stored.SDaysOfWeek, QString::fromLatin1(c.daysOfWeek));
        EXPECT_TRUE(fresh.ExtList.isEmpty());
    }
}

TEST_F(EditNodeForm, TheScheduleControlsFollowTypeTriggerAndTheActiveBox)
{
    TMyNode fresh = newScheduled();
    fresh.Schedule->SActive = 0;
    fresh.Schedule->STime = 0;
    // Has to be set before Fill, which reads the clock when the schedule has no time. The fraction
    // .75 of a day is 18:00.
    clock.setNow(45000.75); // 18:00
    window.Fill(fresh, false);
    EXPECT_FALSE(window.StartShCheckBox->isChecked());
    EXPECT_FALSE(window.ShedulerTypeComboBox->isEnabled());
    EXPECT_EQ(window.TimeStartShPicker->time(), QTime(18, 0)) << "an unset time shows the current one";
    EXPECT_EQ(window.PeriodSpinEdit->value(), 60);

    window.StartShCheckBox->setChecked(true);
    EXPECT_TRUE(window.ShedulerTypeComboBox->isEnabled());
    struct Case
    {
        int type;
        int trigger;
        bool period;
        bool time;
        bool days;
        int firstTrigger;
        int label;
    };
    // With trigger 0, type 0 asks for a period and the other types for a time. Trigger 3 of type 2
    // needs neither, but keeps the days and the same label.
    const Case cases[] = {
        {0, 0, true, false, false, 31426, 31424},
        {1, 0, false, true, false, 31427, 31425},
        {2, 0, false, true, true, 31427, 31425},
        {2, 3, false, false, true, 31427, 31425},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.trigger);
        // The type goes first, because it decides the texts of the trigger list: its first entry
        // is 31426 for type 0 and 31427 for the others.
        window.ShedulerTypeComboBox->setCurrentIndex(c.type);
        window.ShedulerWhenComboBox->setCurrentIndex(c.trigger);
        EXPECT_EQ(window.PeriodSpinEdit->isVisibleTo(&window), c.period);
        EXPECT_EQ(window.TimeStartShPicker->isVisibleTo(&window), c.time);
        EXPECT_EQ(window.CurrTimeSh1SpeedButton->isEnabled(), c.time);
        EXPECT_EQ(window.DayShRxCheckListBox->isVisibleTo(&window), c.days);
        EXPECT_EQ(window.ShedulerWhenComboBox->itemText(0),
                  mainForm.LanguageText(TLanguageSection::OtherForms, c.firstTrigger));
        EXPECT_EQ(window.TimeShLabel->text(), mainForm.LanguageText(TLanguageSection::OtherForms, c.label));
    }
}

TEST_F(EditNodeForm, TheAutomaticNameDescribesTheScheduleUntilTheUserTypesOne)
{
    TMyNode fresh = newScheduled();
    window.Fill(fresh, false);
    const auto text = [this](TLanguageSection section, int id) { return mainForm.LanguageText(section, id); };
    window.ShedulerTypeComboBox->setCurrentIndex(2);
    window.ShedulerWhenComboBox->setCurrentIndex(0);
    tickDays({0, 2});
    window.TimeStartShPicker->setTime(QTime(10, 30));
    // Each of the seven days has one place: the first letter of its name if ticked, otherwise an
    // underscore. Indexes 0 and 2 give letter, underscore, letter and four underscores.
    const QString days = text(TLanguageSection::OptionsForm, 15311).left(1) + u'_' +
                         text(TLanguageSection::OptionsForm, 15313).left(1) + u"____"_s;
    EXPECT_EQ(window.NameEdit->text(), text(TLanguageSection::OptionsForm, 15304) + u' ' +
                                           text(TLanguageSection::OtherForms, 31427).toLower() + u" ("_s + days +
                                           u", 10:30)"_s);
    // The folder follows the automatic name as well, but through CleanFileName, since the colon in
    // "10:30" can't go into a folder name.
    EXPECT_EQ(window.SaveToComboBox->currentText(),
              folder("updates/") + CleanFileName(window.NameEdit->text(), false));

    // The bracket now holds the period, still the 60 shown by Fill, in place of days and time.
    // Trigger 1 of this type has no bracket at all.
    window.ShedulerTypeComboBox->setCurrentIndex(0);
    EXPECT_EQ(window.NameEdit->text(), text(TLanguageSection::OtherForms, 31428) + u' ' +
                                           text(TLanguageSection::OtherForms, 31426).toLower() + u" (60 "_s +
                                           text(TLanguageSection::OtherForms, 31432) + u')');
    window.ShedulerWhenComboBox->setCurrentIndex(1);
    EXPECT_EQ(window.NameEdit->text(), text(TLanguageSection::OtherForms, 31428) + u' ' +
                                           text(TLanguageSection::OtherForms, 31429).toLower());

    // From here on the name belongs to the user, so neither a new trigger nor a new period may
    // overwrite it.
    window.NameEdit->setText(u"Nightly"_s);
    window.ShedulerWhenComboBox->setCurrentIndex(2);
    window.PeriodSpinEdit->setValue(90);
    EXPECT_EQ(window.NameEdit->text(), u"Nightly"_s);
}
