/*
 * Drives the add-download and properties window with real Qt widgets and checks what the user
 * would see: captions, focus, sizes, texts, folders and categories. A base fixture builds the
 * window on a fake main form, and a derived one adds a category tree and site rules. Tests set
 * widget or option state, call a handler or send a synthetic event, then read the widgets, the
 * settings store or the call lists kept by the fakes. Several form fields are read and set
 * directly, because they carry state from one handler to the next. Loops over cases reuse one
 * window, so each pass first resets what the earlier one may have left.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/MessageF.h"
#include "dialogs/SettingBoxes.h"
#include "downloads/DownloadFileData.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "fakes/FakeMainForm.h"
#include "foundation/Language.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"

using namespace Qt::StringLiterals;

namespace {

// Indexed by the numeric value of TLanguageSection, so the order here has to follow the enum. A
// swapped pair would put the wrong section name into the filled texts.
const char *const sectionNames[] = {"General",     "MainMenu",   "MainForm",   "GeneralMessages",
                                    "UserMessages", "OptionsForm", "DialUpForm", "DownloadMessages",
                                    "OtherForms",  "DownloadProgressForm"};

// Every text of the window's id ranges reads "<section>.<id>", so a wrong id shows.
void fillIdTexts(FakeMainForm &mainForm)
{
    // Both ends are included, so {30300, 30700} fills 401 ids. UserMessages is not filled here;
    // tests that need one of its texts set it themselves.
    const std::pair<TLanguageSection, std::pair<int, int>> ranges[] = {
        {TLanguageSection::MainMenu, {11000, 11300}},     {TLanguageSection::MainForm, {12000, 12200}},
        {TLanguageSection::GeneralMessages, {13000, 13100}}, {TLanguageSection::OptionsForm, {15100, 15500}},
        {TLanguageSection::OtherForms, {30300, 30700}},
    };
    for (const auto &[section, range] : ranges) {
        for (int id = range.first; id <= range.second; ++id)
            mainForm.LanguageTexts[{section, id}] =
                QLatin1String(sectionNames[int(section)]) + u'.' + QString::number(id);
    }
}

// Sends the press straight to the target and returns after it was handled, so the caller can check
// the effect at once. The widget needs no focus for this, and no key release follows.
void press(QWidget *target, int key)
{
    // Return carries the text "\r", as it does from a keyboard, while other keys carry no text and
    // so type nothing.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
    QApplication::sendEvent(target, &event);
}

// Sends a release without a press before it, so a widget that is toggled this way reacts to the
// release alone.
void click(QWidget *target)
{
    // On a release the button that went up is named first, and the set of buttons still held is
    // empty.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

} // namespace

// Members are built in the order they are declared and destroyed in reverse, so the form, which
// holds on to mainForm, comes last and goes first.
class FileInfoFormTest : public ::testing::Test
{
protected:
    FileInfoFormTest()
    {
        // The form member is already built when this body runs. Texts set here therefore reach it
        // through the ApplyLanguage call at the end, and a test that changes a text has to call it
        // again.
        mainForm.ProgrammOptions = &options;
        mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30300}] = QStringLiteral("Add download");
        mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30301}] = QStringLiteral("Properties");
        mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30302}] = QStringLiteral("Group properties");
        form.ApplyLanguage();
    }
    // Asks the settings store and not the form, so an expectation on it covers what was really
    // written.
    QString stored(const QString &name) { return AppSettingsStore().ReadSetting(name); }

    TestFolders folders;
    TProgrammOptions options;
    FakeMainForm mainForm;
    TFileInfoForm form{mainForm};
};

TEST_F(FileInfoFormTest, IsATopLevelWindowAboveTheOthersThatEnterStartsFrom)
{
    EXPECT_EQ(form.parentWidget(), nullptr);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    // The default button of a dialog is the one that Enter presses.
    EXPECT_TRUE(form.StartSpeedButton->isDefault());
    // The window is not shown yet, so isVisible() would be false for any child. isVisibleTo()
    // tells whether the box would appear once the window does.
    EXPECT_FALSE(form.VideoQualityComboBox->isVisibleTo(&form));
    EXPECT_FALSE(form.VideoQualityComboBox->isEnabled());
}

TEST_F(FileInfoFormTest, TheCommentTakesDroppedTextAndTheMirrorListDroppedLinks)
{
    // Scrolling widgets receive drops on their viewport, so that is where acceptance has to be
    // switched on.
    EXPECT_TRUE(form.CommentEdit->viewport()->acceptDrops());
    EXPECT_TRUE(form.MirrorsListView->viewport()->acceptDrops());
    EXPECT_TRUE(form.OptionsText.isEmpty());
    EXPECT_FALSE(form.Closed);
}

// A caption can get its file name from three places: the record, the probed name or the last part
// of the URL. A group shows its fixed caption even when the URL is empty, while a blank URL
// without a group leaves the title as it was.
TEST_F(FileInfoFormTest, CaptionNamesTheFileOnlyForKnownTypes)
{
    TDownloadFileData record(0, nullptr, &options, false);
    record.SetURL(QStringLiteral("http://example.org/files/setup.bin"));
    struct Case
    {
        const char *url;
        TDownloadFileData *data;
        bool group;
        const char *probeName;
        const char *caption;
    };
    // In the first row %20 is decoded to a space. In the second the query is dropped and the
    // upper-case ending still counts as known. The .html row gives no name, and in the dl.php row
    // the probed name real.zip stands in for the script's own name. With a record, setup.bin comes
    // from the record and not from the URL typed in the box.
    const Case cases[] = {
        {"http://example.org/get/Tool%20Kit.exe", nullptr, false, "", "Add download - Tool Kit.exe"},
        {"http://example.org/Clip.MKV?x=1", nullptr, false, "", "Add download - Clip.MKV"},
        {"http://example.org/page.html", nullptr, false, "", "Add download"},
        {"http://example.org/dl.php?id=7", nullptr, false, "real.zip", "Add download - real.zip"},
        {"http://example.org/other.html", &record, false, "", "Properties - setup.bin"},
        {"http://example.org/other.html", &record, true, "", "Group properties"},
        {"", &record, true, "", "Group properties"},
        {"", nullptr, false, "", "unchanged"},
        {"   ", &record, false, "", "unchanged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        // A marker text set before each call tells a title that was left alone from one that was
        // worked out anew.
        form.setWindowTitle(QStringLiteral("unchanged"));
        form.URLComboBox->setEditText(QLatin1String(c.url));
        form.DownloadData = c.data;
        form.GroupMode = c.group;
        form.ProbeFileName = QLatin1String(c.probeName);
        // The size label is visible exactly when a probed name is given, so the two change
        // together in these cases.
        form.SizeLabel->setVisible(!form.ProbeFileName.isEmpty());
        form.UpdateCaption();
        EXPECT_EQ(form.windowTitle(), QLatin1String(c.caption));
    }
}

// Focus follows an order of preference. A given name leads to the name box, or to the comment if
// that box is disabled. Properties go to the comment, a new download with a URL to the category,
// and an empty URL to the URL box. The start button comes last, when the URL box cannot be used.
TEST_F(FileInfoFormTest, ShowingFocusesTheFirstUsableControl)
{
    TDownloadFileData record(0, nullptr, &options, false);
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        QWidget *expected;
    };
    // The lambdas run later, inside the loop, and change the shared form and record by reference.
    // The expected widget pointers are taken right away, which works because the form's widgets
    // stay the same throughout.
    const Case cases[] = {
        {"name given", [&] { form.ShowNameAndPanel(QStringLiteral("a.zip")); form.DownloadData = &record; },
         form.NameEdit},
        {"name given, box disabled",
         [&] {
             form.ShowNameAndPanel(QStringLiteral("a.zip"));
             form.NameEdit->setEnabled(false);
             form.DownloadData = &record;
         },
         form.CommentEdit},
        {"properties", [&] { form.DownloadData = &record; }, form.CommentEdit},
        {"URL present", [&] { form.URLComboBox->setEditText(QStringLiteral("http://example.org/a")); },
         form.CategoryComboBoxEx},
        {"URL present, category hidden",
         [&] {
             form.URLComboBox->setEditText(QStringLiteral("http://example.org/a"));
             form.CategoryComboBoxEx->hide();
         },
         form.URLComboBox},
        {"empty URL", [] {}, form.URLComboBox},
        {"URL box disabled", [&] { form.URLComboBox->setEnabled(false); }, form.StartSpeedButton},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty name undoes the ShowNameAndPanel call of an earlier case; without this the name
        // box would still count as filled for the cases after it.
        form.ShowNameAndPanel(QString());
        form.NameEdit->setEnabled(true);
        form.URLComboBox->setEnabled(true);
        form.URLComboBox->setEditText(QString());
        form.CategoryComboBoxEx->show();
        form.DownloadData = nullptr;
        // Set to 1 so that the 0 expected after showing proves that a fresh show resets it.
        form.SaveToComboBoxTag = 1;
        c.arrange();
        form.show();
        EXPECT_EQ(form.focusWidget(), c.expected);
        EXPECT_FALSE(form.Closed);
        EXPECT_EQ(form.SaveToComboBoxTag, 0);
        form.close();
        EXPECT_TRUE(form.Closed);
    }
}

// The form hides itself while its own folder or category dialog is open and then shows itself
// again. Such a return must not start over: the focus stays on the start button and
// SaveToComboBoxTag keeps its 1, where a fresh show would move the first and clear the second.
TEST_F(FileInfoFormTest, ReShowingAroundItsOwnDialogOnlyClearsClosed)
{
    form.show();
    form.StartSpeedButton->setFocus();
    form.hide();
    form.Closed = true;
    // Stands for a hide around an own dialog. The folder dialog test further down finds the chosen
    // category's ID, 22, in this same field after such a hide.
    form.CommentEditTag = 21;
    form.SaveToComboBoxTag = 1;
    form.show();
    EXPECT_FALSE(form.Closed);
    EXPECT_EQ(form.SaveToComboBoxTag, 1);
    EXPECT_EQ(form.focusWidget(), form.StartSpeedButton);
}

// Either a given name or a saved "yes" is enough to open the panel. Opening it for a name must not
// count as the user's own choice, so the saved value is compared at the end and has to be the same
// as before.
TEST_F(FileInfoFormTest, LowerPanelOpensForAGivenNameAndOtherwiseFollowsTheSavedState)
{
    struct Case
    {
        const char *saved;
        const char *fileName;
        bool open;
    };
    const Case cases[] = {
        {"yes", "", true}, {"", "", false}, {"", "file.zip", true}, {"yes", "file.zip", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.saved) + "/" + c.fileName);
        AppSettingsStore().WriteSetting(QStringLiteral("AddURLFormOpened"), QLatin1String(c.saved));
        form.NameEdit->clear();
        form.ShowNameAndPanel(QLatin1String(c.fileName));
        EXPECT_EQ(form.LowerPanelOpen(), c.open);
        EXPECT_EQ(form.AdditionalPageControl->isEnabled(), c.open);
        EXPECT_EQ(form.NameEdit->text(), QLatin1String(c.fileName));
        // The tag records whether the name was handed in: 1 for "file.zip", 0 for an empty name.
        EXPECT_EQ(form.NameEditTag, *c.fileName ? 1 : 0);
        EXPECT_EQ(stored(QStringLiteral("AddURLFormOpened")), QLatin1String(c.saved));
    }
}

// Plain functions of the pixel density, so no window is built for them.
TEST(AddFormSizes, ScaleWithThePixelDensityRoundingHalfToEven)
{
    struct Case
    {
        int ppi, width, leastWidth, height, openMinimum;
    };
    // At 144 the factor is 1.5: 391 gives 586.5 and becomes 586, and 475 gives 712.5 and becomes
    // 712, both going to the even neighbour. At 120 the factor is 1.25, and 391 gives 488.75, so
    // 489. The last column does not scale as a whole: 514 times 1.25 would be 642.5, not 590.
    const Case cases[] = {{96, 660, 391, 475, 514}, {120, 825, 489, 594, 590}, {144, 990, 586, 712, 665}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ppi);
        EXPECT_EQ(DefaultAddFormWidth(c.ppi), c.width);
        EXPECT_EQ(MinimumAddFormWidth(c.ppi), c.leastWidth);
        EXPECT_EQ(DefaultAddFormHeight(c.ppi), c.height);
        EXPECT_EQ(OpenPanelMinimumHeight(c.ppi), c.openMinimum);
    }
}

TEST_F(FileInfoFormTest, WithoutRememberedSizesTheWindowTakesTheDefaultsAndOpensThePanelOnlyWhenSaved)
{
    // The pixel counts below hold at 96 dots per inch, so on another density the test stops here
    // instead of failing on each size.
    ASSERT_EQ(form.logicalDpiY(), 96);
    // The third pass goes back from closed to open and shows that the fixed height of the closed
    // window does not stick.
    for (const char *opened : {"yes", "", "yes"}) {
        SCOPED_TRACE(opened);
        AppSettingsStore().WriteSetting(QStringLiteral("AddURLFormOpened"), QLatin1String(opened));
        form.ShowNameAndPanel(QString());
        EXPECT_EQ(form.width(), 660);
        EXPECT_EQ(form.minimumWidth(), 391);
        // An empty C string starts with its terminating zero, so this is true for "yes" and false
        // for "".
        EXPECT_EQ(form.LowerPanelOpen(), *opened != 0);
        if (*opened) {
            EXPECT_EQ(form.height(), 475);
            EXPECT_EQ(form.maximumHeight(), 800);
        } else {
            // Equal minimum and maximum heights keep the user from stretching the window while
            // there is no panel to fill the space.
            EXPECT_EQ(form.minimumHeight(), form.maximumHeight()) << "no room to grow while closed";
            EXPECT_LT(form.height(), 475);
        }
    }
}

// The height worth remembering is the one with the panel open. The window is resized to 530 while
// open and then shrinks when the panel closes, yet 530 has to be stored and not the smaller height
// it has at the end.
TEST_F(FileInfoFormTest, ClosingRemembersTheWidthAndTheLastOpenHeightWritingAChangeOnly)
{
    AppSettingsStore().WriteSetting(QStringLiteral("AddURLFormOpened"), QStringLiteral("yes"));
    AppSettingsStore().WriteSetting(QStringLiteral("AddURLFormWidth"), QStringLiteral("450"));
    AppSettingsStore().WriteSetting(QStringLiteral("AddURLFormHeight"), QStringLiteral("500"));
    form.show();
    form.ShowNameAndPanel(QString());
    ASSERT_EQ(form.size(), QSize(450, 500));
    form.resize(470, 530);
    click(form.AdditionalLabel); // closed: the open height is kept for the next opening
    ASSERT_FALSE(form.LowerPanelOpen());
    form.close();
    EXPECT_EQ(stored(QStringLiteral("AddURLFormWidth")), u"470");
    EXPECT_EQ(stored(QStringLiteral("AddURLFormHeight")), u"530");

    // The same height again, stored in another spelling, is not written over.
    AppSettingsStore().WriteSetting(QStringLiteral("AddURLFormHeight"), QStringLiteral("0530"));
    // The click above also saved the panel as closed. The window therefore comes back closed, and
    // the next click opens it at the remembered height, since "0530" reads as 530.
    form.show();
    form.ShowNameAndPanel(QString());
    click(form.AdditionalLabel);
    ASSERT_EQ(form.height(), 530);
    form.close();
    // The values are compared as numbers. Had the form written again, the text would now be "530"
    // without the leading zero.
    EXPECT_EQ(stored(QStringLiteral("AddURLFormHeight")), u"0530");
}

// The label and the image next to it work as one switch: the first opens the panel and the second
// closes it again. The closed state is stored as an empty string, not as "no".
TEST_F(FileInfoFormTest, ClickingTheLabelOrImageTogglesThePanelAndRecordsIt)
{
    form.ShowNameAndPanel(QString());
    ASSERT_FALSE(form.LowerPanelOpen());
    click(form.AdditionalLabel);
    EXPECT_TRUE(form.LowerPanelOpen());
    EXPECT_EQ(stored(QStringLiteral("AddURLFormOpened")), u"yes");
    click(form.AdditionalImage);
    EXPECT_FALSE(form.LowerPanelOpen());
    EXPECT_EQ(stored(QStringLiteral("AddURLFormOpened")), u"");
}

TEST_F(FileInfoFormTest, NoControlIsBlankLabelsNeverOverlapAndTheGrownWindowStaysOnTheScreen)
{
    fillIdTexts(mainForm);
    form.ApplyLanguage();
    AppSettingsStore().WriteSetting(QStringLiteral("AddURLFormOpened"), QString());
    // A modeless call returns while the window is still open, so the test can go on working with
    // it.
    form.Execute(TAddRequest{.URL = u"http://127.0.0.1/a.zip"_s, .Modeless = true, .LastOfBatch = true});
    ASSERT_TRUE(form.isVisible());
    // Low on the screen, where the panel's growth would reach past its bottom.
    const QRect area = form.screen()->availableGeometry();
    // bottom() is the last row inside the area, so the frame ends one row above it. With an area
    // of rows 0 to 599 and a frame 300 high, the window starts at 299 and ends at 598, and the
    // opened panel has to push it upwards to fit.
    form.move(form.x(), area.bottom() - form.frameGeometry().height());
    click(form.AdditionalLabel);
    ASSERT_TRUE(form.LowerPanelOpen());

    for (QAbstractButton *button : form.findChildren<QAbstractButton *>()) {
        // The scroll buttons that a tab bar makes for itself draw an arrow and have neither text
        // nor icon, so they are passed over.
        if (button->isVisibleTo(&form) && !qobject_cast<QTabBar *>(button->parentWidget())) {
            EXPECT_TRUE(!button->text().isEmpty() || !button->icon().isNull())
                << button->objectName().toStdString();
        }
    }
    QList<QLabel *> labels;
    for (QLabel *label : form.findChildren<QLabel *>())
        if (label->isVisibleTo(&form) && !label->text().isEmpty())
            labels.append(label);
    // Starting j after i compares each pair once and no label with itself.
    for (qsizetype i = 0; i < labels.size(); ++i)
        for (qsizetype j = i + 1; j < labels.size(); ++j) {
            // Labels may sit in different parents, so their places are first turned into window
            // coordinates; their own geometry could not be compared.
            const QRect first(labels[i]->mapTo(&form, QPoint()), labels[i]->size());
            const QRect second(labels[j]->mapTo(&form, QPoint()), labels[j]->size());
            EXPECT_FALSE(first.intersects(second))
                << labels[i]->objectName().toStdString() << " and " << labels[j]->objectName().toStdString();
        }
    EXPECT_TRUE(area.contains(form.frameGeometry()))
        << form.frameGeometry().y() << "+" << form.frameGeometry().height();
    form.close();
}

// Return means "start" in the single-line URL box but is an ordinary line break in the comment, so
// the form must not take the key for the whole window.
TEST_F(FileInfoFormTest, ReturnInTheURLBoxStartsButNotInTheComment)
{
    int started = 0;
    QObject::connect(form.OKAction, &QAction::triggered, [&started] { ++started; });
    form.show();
    form.URLComboBox->setEditText(QStringLiteral("http://example.org/a.zip"));
    // The editable combo box types through its inner line edit, so the key goes there.
    press(form.URLComboBox->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(started, 1);
    // An editable QComboBox by default adds the typed text to its list on Return. The list has to
    // stay empty here.
    EXPECT_EQ(form.URLComboBox->count(), 0);

    form.CommentEdit->setPlainText(QStringLiteral("first"));
    // Setting the text leaves the cursor at the start, where the break would give "\nfirst".
    form.CommentEdit->moveCursor(QTextCursor::End);
    press(form.CommentEdit, Qt::Key_Return);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(form.CommentEdit->toPlainText(), u"first\n");
}

TEST_F(FileInfoFormTest, EscapeCancelsF1OpensTheHelpAndTheButtonEnterWouldPressIsBold)
{
    form.show();
    form.activateWindow();
    // Focus changes and key clicks depend on the window being active, and the window system may
    // need a moment for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.URLComboBox, Qt::Key_F1);
    EXPECT_EQ(mainForm.Calls, QStringList{"ContentsActionExecute()"});

    struct Step
    {
        QWidget *focus;
        bool startBold, laterBold;
    };
    // The bold font marks the button that Enter would press. With the focus in the comment Enter
    // makes a new line, so neither button is bold there.
    const Step steps[] = {
        {form.URLComboBox, true, false},
        {form.LaterSpeedButton, false, true},
        {form.CommentEdit, false, false},
        {form.StartSpeedButton, true, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.focus->objectName().toStdString());
        step.focus->setFocus();
        // Lets pending events run, so the fonts are read after the focus change has been dealt
        // with.
        QApplication::processEvents();
        EXPECT_EQ(form.StartSpeedButton->font().bold(), step.startBold);
        EXPECT_EQ(form.LaterSpeedButton->font().bold(), step.laterBold);
    }

    // The pointer itself does not move in the test, so entering and leaving are sent as events.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(form.AdditionalLabel, &enter);
    EXPECT_TRUE(form.AdditionalLabel->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(form.AdditionalLabel, &leave);
    EXPECT_FALSE(form.AdditionalLabel->font().underline());

    QTest::keyClick(form.URLComboBox, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    // Escape ends the window with 2 and not with QDialog::Rejected, which is 0. Callers that read
    // the result have to expect this.
    EXPECT_EQ(form.result(), 2);
    EXPECT_TRUE(form.Closed);
}

// With each text spelled as its own section and id, a text fetched under a wrong id shows up as,
// say, MainMenu.11228 where MainMenu.11229 was expected. The table is thus the map from widget to
// id, and a widget with a new text needs a row here.
TEST_F(FileInfoFormTest, ApplyLanguageTakesEveryTextFromItsId)
{
    fillIdTexts(mainForm);
    form.ApplyLanguage();
    // The texts are copied while the table is built, so ApplyLanguage has to run before it. Group
    // box titles come with a space on both sides, the entry "Implicit SSL" is a fixed text without
    // an id, and the last rows are texts that the form keeps for later use.
    const std::pair<QString, const char *> texts[] = {
        {form.windowTitle(), "OtherForms.30300"},
        {form.URLLabel->text(), "OtherForms.30310"},
        {form.URLLabel->toolTip(), "OtherForms.30335"},
        {form.VideoLabel->text(), "OtherForms.30391"},
        {form.VideoLabel->toolTip(), "OtherForms.30392"},
        {form.CategoryLabel->text(), "OtherForms.30317"},
        {form.CategoryLabel->toolTip(), "OtherForms.30336"},
        {form.CategorySpeedButton->toolTip(), "OtherForms.30322"},
        {form.AddCategoryMenuItem->text(), "OtherForms.30319"},
        {form.EditCategoryMenuItem->text(), "OtherForms.30318"},
        {form.UseSetLastCategoryFolderAsDefaultAction->text(), "OtherForms.30331"},
        {form.AdditionalPageControl->tabText(0), "OtherForms.30330"},
        {form.AdditionalPageControl->tabText(1), "OtherForms.30340"},
        {form.AdditionalPageControl->tabText(2), "GeneralMessages.13086"},
        {form.SaveToLabel->text(), "OtherForms.30311"},
        {form.SaveToLabel->toolTip(), "OtherForms.30337"},
        {form.ChangeDirSpeedButton->text(), "GeneralMessages.13081"},
        {form.ChangeDirSpeedButton->toolTip(), "OtherForms.30338"},
        {form.CommentLabel->text(), "OtherForms.30312"},
        {form.CommentLabel->toolTip(), "OtherForms.30339"},
        {form.CommentEdit->toolTip(), "OtherForms.30325"},
        {form.NameLabel->text(), "OtherForms.30313"},
        {form.NameEdit->toolTip(), "OtherForms.30323"},
        {form.LoginCheckBox->text(), "OtherForms.30314"},
        {form.UserLabel->text(), "GeneralMessages.13017"},
        {form.PasswordLabel->text(), "GeneralMessages.13018"},
        {form.UseMaxSectionsCheckBox->text(), "OtherForms.30315"},
        {form.StartSpeedButton->text(), "OtherForms.30320"},
        {form.LaterSpeedButton->text(), "OtherForms.30321"},
        {form.UseAutoGetSizeCheckBox->text(), "OptionsForm.15131"},
        {form.LocalUseZIPCheckBox->text(), "OtherForms.30326"},
        {form.AdditionalLabel->text(), "GeneralMessages.13086"},
        {form.AdditionalLabel->toolTip(), "OtherForms.30333"},
        {form.AdditionalImage->toolTip(), "OtherForms.30333"},
        {form.RefererLabel->text(), "OtherForms.30327"},
        {form.RefererLabel->toolTip(), "OtherForms.30328"},
        {form.PriorityLabel->text(), "OtherForms.30329"},
        {form.PriorityComboBox->itemText(0), "MainMenu.11229"},
        {form.PriorityComboBox->itemText(1), "MainMenu.11228"},
        {form.PriorityComboBox->itemText(2), "MainMenu.11248"},
        {form.MirrorsListView->headerItem()->text(0), "MainForm.12132"},
        {form.MirrorsListView->headerItem()->text(1), "OtherForms.30341"},
        {form.MirrorsListView->headerItem()->text(2), "OtherForms.30351"},
        {form.MirrorsListView->toolTip(), "OtherForms.30350"},
        {form.AddMirrorAction->text(), "GeneralMessages.13084"},
        {form.DeleteMirrorAction->text(), "GeneralMessages.13085"},
        {form.EditMirrorAction->text(), "GeneralMessages.13091"},
        {form.CopyMirrorAction->text(), "MainMenu.11025"},
        {form.ExchangeMirrorAction->text(), "OtherForms.30342"},
        {form.ExchangeMirrorAction->toolTip(), "OtherForms.30343"},
        {form.UpMirrorAction->toolTip(), "OtherForms.30344"},
        {form.DownMirrorAction->toolTip(), "OtherForms.30345"},
        {form.PingAction->toolTip(), "OtherForms.30352"},
        {form.FindMirrorsAction->toolTip(), "OtherForms.30353"},
        {form.ProxyGroupBox->title(), " OtherForms.30619 "},
        {form.ProxyManagerBitBtn->text(), "OtherForms.30361"},
        {form.FTPGroupBox->title(), " OptionsForm.15469 "},
        {form.FTPoverSSLLabel->text(), "OtherForms.30371"},
        {form.FTPoverSSLComboBox->itemText(0), "OtherForms.30373"},
        {form.FTPoverSSLComboBox->itemText(1), "OtherForms.30372"},
        {form.FTPoverSSLComboBox->itemText(4), "Implicit SSL"},
        {form.GroupBoxQKTop->title(), " OtherForms.30380 "},
        {form.DontSendToQKTopCheckBox->text(), "OtherForms.30381"},
        {form.VideoQualityComboBox->toolTip(), "OptionsForm.15138"},
        {form.VideoListSpeedButton->toolTip(), "OptionsForm.15142"},
        {form.NewCaption, "OtherForms.30300"},
        {form.PropertiesCaption, "OtherForms.30301"},
        {form.GroupCaption, "OtherForms.30302"},
        {form.DefaultFolderHint, "OtherForms.30316"},
        {form.CategoryFolderHint, "OtherForms.30334"},
        {form.PlaylistText, "OtherForms.30390"},
    };
    for (const auto &[shown, expected] : texts)
        EXPECT_EQ(shown, QLatin1String(expected));
}

// Changing the language while the window is in use renews the entries of the combo boxes, and that
// must not lose what the user chose in them.
TEST_F(FileInfoFormTest, TextsKeepTheChoiceFillThePortalNamesAndCutTheURLLabel)
{
    mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30310}] = QStringLiteral("Address (URL):");
    mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30380}] = QStringLiteral("Mirror search on %1");
    mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30381}] = QStringLiteral("Do not report to %1");
    form.PriorityComboBox->setCurrentIndex(2);
    form.FTPoverSSLComboBox->setCurrentIndex(3);
    form.ApplyLanguage();
    // The label is cut before the bracket, so "Address (URL):" becomes "Address".
    EXPECT_EQ(form.URLLabel->text(), u"Address");
    // Two spaces end this title, while the text without %1 in the test above got one, so filling
    // in the portal's name brings one more.
    EXPECT_EQ(form.GroupBoxQKTop->title(), QStringLiteral(" Mirror search on ") + PortalSite().PortalShortName + QStringLiteral("  "));
    EXPECT_EQ(form.DontSendToQKTopCheckBox->text(), QStringLiteral("Do not report to ") + PortalSite().PortalTitle);
    // No text is set for id 30390 in this test, so the built-in English word is used.
    EXPECT_EQ(form.PlaylistText, u"Playlist");
    EXPECT_EQ(form.PriorityComboBox->currentIndex(), 2);
    EXPECT_EQ(form.FTPoverSSLComboBox->currentIndex(), 3);
}

// A message box that belongs to a normal window would open behind the form, which stays above the
// others. The box therefore drops its owner and goes on top too, but just while the form is
// visible: the same form, still hidden, changes nothing.
TEST_F(FileInfoFormTest, AMessageBoxAskedWhileTheStartUpWindowShowsStaysOnTop)
{
    QWidget owner;
    mainForm.Windows.StartUpWindow = &form;
    const TMessageForm hiddenWindowBox(mainForm, &owner, false);
    form.show();
    const TMessageForm shownWindowBox(mainForm, &owner, false);
    // Both boxes settled their parent and flags while they were built, so clearing the pointer
    // does not affect the checks below.
    mainForm.Windows.StartUpWindow = nullptr;

    EXPECT_FALSE(hiddenWindowBox.StayOnTop);
    EXPECT_EQ(hiddenWindowBox.parentWidget(), &owner);
    EXPECT_TRUE(shownWindowBox.StayOnTop);
    EXPECT_TRUE(shownWindowBox.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(shownWindowBox.parentWidget(), nullptr);
}

// Adds a small category tree and a site rule list. The base part, with the form in it, is built
// first, so the form has no categories until this constructor hands them over.
class FileInfoCategoryTest : public FileInfoFormTest
{
protected:
    FileInfoCategoryTest()
    {
        options.DefaultSaveFolder = QStringLiteral("/dl/");
        // Tools (1000) hangs below 21 and has its own folder. Small tools (1001) hangs below Tools
        // and has none, so it can show how a folder is taken over from the parent.
        categories.AddNode(1000, 21, 2, QStringLiteral("Tools"), QStringLiteral("/dl/tools/"), QString(), 0, 0);
        categories.AddNode(1001, 1000, 2, QStringLiteral("Small tools"), QString(), QString(), 0, 0);
        services.MainWindow.CategoryTree = &categories;
        services.MainWindow.SiteRules = &rules;
        // Comes after the tree has been set, since the box is filled from it. 1 is the default
        // category and starts out selected.
        form.FillCategories(1);
    }
    // Pairs each entry's ID with its indent, in the order of the box, so one comparison covers
    // content, order and depth.
    QList<std::pair<qint32, int>> entries() const
    {
        QList<std::pair<qint32, int>> shown;
        for (int i = 0; i < form.CategoryComboBoxEx->count(); ++i)
            shown.append({form.CategoryComboBoxEx->itemData(i).toInt(),
                          form.CategoryComboBoxEx->itemData(i, CategoryIndentRole).toInt()});
        return shown;
    }
    // QLineEdit sends textEdited for the user's typing and not for setText(), so the signal is
    // sent by hand to reach the handler behind it.
    void typeURL(const QString &url)
    {
        form.URLComboBox->lineEdit()->setText(url);
        emit form.URLComboBox->lineEdit()->textEdited(url);
    }

    FakeServices services;
    TMyNodeList categories{folders.root() + QStringLiteral("nodelist.xml"),
                           QStringLiteral(TARVELO_SOURCE_DIR "/data/"), QStringLiteral("/dl/")};
    TSitePasswordList rules{folders.root() + QStringLiteral("rules.spl")};
};

TEST_F(FileInfoCategoryTest, DefaultCategoryFirstThenTheDownloadTreeIndentedByDepth)
{
    // Each level adds 2 to the indent: 1000 below 21 gets 2, and 1001 below 1000 gets 4. Entry 1
    // comes first, ahead of the tree.
    const QList<std::pair<qint32, int>> expected = {{1, 0},  {21, 0}, {1000, 2}, {1001, 4}, {22, 0},
                                                    {23, 0}, {24, 0}, {5, 0},    {51, 2}};
    EXPECT_EQ(entries(), expected);
    form.FillCategories(1000);
    EXPECT_EQ(form.SelectedCategoryID(), 1000);
    EXPECT_TRUE(form.EditCategoryMenuItem->isEnabled());
    // 31 is not among the entries, so the selection stays where it was.
    form.SelectCategory(31);
    EXPECT_EQ(form.SelectedCategoryID(), 1000);
    form.SelectCategory(1);
    EXPECT_FALSE(form.EditCategoryMenuItem->isEnabled());
}

// The folder belonging to a category replaces even a typed one, whether the user or the program
// made the change. The argument tells the two apart, and true also sets CategoryChangedByUser.
TEST_F(FileInfoCategoryTest, PickingACategoryTakesItsFolderAndHint)
{
    mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30334}] = QStringLiteral("Default of %1");
    mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30316}] = QStringLiteral("Default folder");
    form.ApplyLanguage();
    form.SaveToComboBox->setEditText(QStringLiteral("/typed/"));

    form.SelectCategory(1000);
    form.CategoryComboBoxExChange(true);
    EXPECT_EQ(form.SaveToComboBox->currentText(), u"/dl/tools/");
    EXPECT_EQ(form.SetAsDefaultFolderSpeedButton->toolTip(), u"Default of Tools");
    EXPECT_TRUE(form.CategoryChangedByUser);
    EXPECT_EQ(form.SaveToComboBoxTag, 1);
    EXPECT_EQ(form.LastSaveToText, u"/dl/tools/");

    // Small tools has no folder of its own and so takes "/dl/tools/" from its parent.
    form.SelectCategory(1001);
    form.CategoryComboBoxExChange(false);
    EXPECT_EQ(form.SaveToComboBox->currentText(), u"/dl/tools/");

    form.SelectCategory(1);
    form.CategoryComboBoxExChange(false);
    EXPECT_EQ(form.SaveToComboBox->currentText(), u"/dl/");
    EXPECT_EQ(form.SetAsDefaultFolderSpeedButton->toolTip(), u"Default folder");

    // A disabled folder box means the folder is not to be changed, so it keeps "/dl/" although
    // Tools has a folder.
    form.SaveToComboBox->setEnabled(false);
    form.SelectCategory(1000);
    form.CategoryComboBoxExChange(false);
    EXPECT_EQ(form.SaveToComboBox->currentText(), u"/dl/");
}

// A rule can name a category, a folder or both, and its own folder wins over the category's. A URL
// without a rule leaves both the category and the folder alone.
TEST_F(FileInfoCategoryTest, ASiteRuleChoosesCategoryAndFolderAsTheURLIsTyped)
{
    rules.AddSite(QStringLiteral("tools.example.org"), {}, {}, {}, 0, 0, 1000, 0);
    rules.AddSite(QStringLiteral("media.example.org"), {}, {}, QStringLiteral("/media/"), 0, 0, 1, 0);
    rules.AddSite(QStringLiteral("both.example.org"), {}, {}, QStringLiteral("/both/"), 0, 0, 22, 0);
    struct Case
    {
        const char *url;
        qint32 category;
        const char *folder;
        int folderTag;
    };
    // The tools rule has no folder, so the category's "/dl/tools/" is used and the tag stays 1. A
    // folder given by the rule itself, such as "/media/", sets the tag to 0.
    const Case cases[] = {
        {"http://tools.example.org/a.exe", 1000, "/dl/tools/", 1},
        {"http://media.example.org/b.mp3", 1, "/media/", 0},
        {"http://both.example.org/c.zip", 22, "/both/", 0},
        {"http://other.example.org/d.zip", 24, "/kept/", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        form.SelectCategory(24);
        form.SaveToComboBox->setEditText(QStringLiteral("/kept/"));
        form.SaveToComboBoxTag = 1;
        typeURL(QLatin1String(c.url));
        EXPECT_EQ(form.SelectedCategoryID(), c.category);
        EXPECT_EQ(form.SaveToComboBox->currentText(), QLatin1String(c.folder));
        EXPECT_EQ(form.SaveToComboBoxTag, c.folderTag);
        EXPECT_EQ(form.LastURLText, QLatin1String(c.url));
    }
}

TEST_F(FileInfoCategoryTest, AnAutoCompletedTailIsNotPartOfTheURLForTheSiteRule)
{
    rules.AddSite(QStringLiteral("tools.example.org"), {}, {}, {}, 0, 0, 1000, 0);
    form.URLComboBox->lineEdit()->setText(QStringLiteral("http://tools.example.org.evil/"));
    form.URLComboBox->lineEdit()->setSelection(24, 6);
    form.URLComboBoxChange(true);
    EXPECT_EQ(form.SelectedCategoryID(), 1000);
    EXPECT_EQ(form.LastURLText, u"http://tools.example.org.evil/");
}

TEST_F(FileInfoCategoryTest, AChosenFolderReplacesTheFolderAndACancelledOneKeepsIt)
{
    mainForm.LanguageTexts[{TLanguageSection::UserMessages, 14117}] = QStringLiteral("Choose the folder");
    form.FillCategories(22);
    form.SaveToComboBox->setEditText(QStringLiteral("/dl/archives/"));
    form.Tag = 1;
    form.show();
    // The double slash is folded into one and a closing slash is added, which makes
    // "/srv/picked/". The dialog in turn is given the current folder without its closing slash.
    services.Dialogs.ChosenFolder = QStringLiteral("/srv//picked");
    // Drops whatever showing the form may have recorded, so the list compared below holds the
    // calls of the click.
    services.Dialogs.Calls.clear();
    form.ChangeDirSpeedButtonClick();
    EXPECT_EQ(form.SaveToComboBox->currentText(), u"/srv/picked/");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.SelectedCategoryID(), 22);
    // The chosen category's ID stays here after the window hid around the dialog, and the
    // selection is the same as before.
    EXPECT_EQ(form.CommentEditTag, 22);
    EXPECT_EQ(form.SaveToComboBoxTag, 1);
    EXPECT_EQ(services.Dialogs.Calls, QStringList{u"ChooseFolder(Choose the folder, /dl/archives)"_s});

    // An empty answer from the fake is how a cancelled dialog looks to the form.
    services.Dialogs.ChosenFolder.clear();
    form.ChangeDirSpeedButtonClick();
    EXPECT_EQ(form.SaveToComboBox->currentText(), u"/srv/picked/");
}

// Entry 5 is a container that cannot stay chosen. Near the end the box holds 24, 5, 51: coming
// from 24 the selection moves on to 51, and coming from 51 it goes back to 24. The form has to
// remember the entry before the change to know the direction.
TEST_F(FileInfoCategoryTest, TheContainerOfUpdatedCategoriesIsPassedOverInTheDirectionOfTheMove)
{
    // Sets the index directly, as the box itself would, so that the container becomes current and
    // CategoryComboBoxExChange has to move off it.
    const auto select = [this](qint32 id) {
        form.CategoryComboBoxEx->setCurrentIndex(form.CategoryComboBoxEx->findData(id));
    };
    // In the middle: down from the entry before it, up from the entry after it.
    select(24);
    select(5);
    form.CategoryComboBoxExChange(true);
    EXPECT_EQ(form.SelectedCategoryID(), 51);
    select(5);
    form.CategoryComboBoxExChange(true);
    EXPECT_EQ(form.SelectedCategoryID(), 24);
    select(5);
    form.CategoryComboBoxExChange(false);
    EXPECT_EQ(form.SelectedCategoryID(), 1) << "without the user the default category";

    // As the last entry it is passed backwards.
    ASSERT_TRUE(categories.DeleteNode(51));
    // The box is a copy of the tree and has to be filled again after the node is gone. 5 is now
    // its last entry, with nothing below to move on to.
    form.FillCategories(24);
    select(5);
    form.CategoryComboBoxExChange(true);
    EXPECT_EQ(form.SelectedCategoryID(), 24);
}

TEST_F(FileInfoCategoryTest, TypingALetterWalksTheCategoriesStartingWithItButNeverToTheDefault)
{
    // The default category now starts with D as well, so a plain search by letter would land on
    // it. The search ignores case, as "docs" and "Drivers" are both found.
    categories.FindNode(1)->Name = QStringLiteral("Downloads");
    categories.AddNode(1002, 2, 2, QStringLiteral("docs"), QString(), QString(), 0, 0);
    categories.AddNode(1003, 2, 2, QStringLiteral("Drivers"), QString(), QString(), 0, 0);
    form.FillCategories(1);
    form.CategoryChangedByUser = false;
    // The first two presses go from 1002 to 1003. The third stays at 1003 and does not wrap round
    // to the start of the list.
    const qint32 walk[] = {1002, 1003, 1003};
    for (const qint32 expected : walk) {
        QTest::keyClick(form.CategoryComboBoxEx, Qt::Key_D);
        EXPECT_EQ(form.SelectedCategoryID(), expected);
    }
    // A choice made by key counts as the user's own, just like one made with the mouse.
    EXPECT_TRUE(form.CategoryChangedByUser);
    QTest::keyClick(form.CategoryComboBoxEx, Qt::Key_Q);
    EXPECT_EQ(form.SelectedCategoryID(), 1003) << "no category starts with it";
}

// The form sees just the text before and after an edit. A quoted path that appears in one step
// must have been pasted and is unwrapped; one that grows letter by letter is left as typed,
// because changing it would disturb the typing.
TEST_F(FileInfoCategoryTest, APastedQuotedFolderLosesItsQuotesButTypedQuotesStay)
{
    // The signal is sent by hand for the same reason as in typeURL.
    const auto edit = [this](const QString &text) {
        form.SaveToComboBox->lineEdit()->setText(text);
        emit form.SaveToComboBox->lineEdit()->textEdited(text);
    };
    form.SaveToComboBox->setEditText(QString());
    // LastSaveToText is the "before" of the comparison, so it is emptied together with the box.
    form.LastSaveToText.clear();
    edit(u"\"/srv/my files\""_s);
    EXPECT_EQ(form.SaveToComboBox->currentText(), u"/srv/my files");

    form.SaveToComboBox->setEditText(QString());
    form.LastSaveToText.clear();
    QString typed;
    for (const QChar c : u"\"/srv/a\""_s) {
        typed += c;
        edit(typed);
    }
    EXPECT_EQ(form.SaveToComboBox->currentText(), u"\"/srv/a\"");
}

TEST_F(FileInfoCategoryTest, TheFoldersLengthLimitsTheNameBox)
{
    EXPECT_EQ(NameLengthLimit(u"/dl/"_s), 200);
    // 1 slash and 4079 letters make 4080 bytes, which leaves 10 for the name. A short folder gives
    // 200, the most seen here.
    EXPECT_EQ(NameLengthLimit(u'/' + QString(4079, u'a')), 10);
    // Each of the 1990 letters takes 2 bytes, so the folder is 3981 bytes long although it has
    // 1991 characters.
    EXPECT_EQ(NameLengthLimit(u'/' + QString(1990, QChar(0x0444))), 107) << "counted in bytes of UTF-8";

    form.SaveToComboBox->setEditText(u'/' + QString(4079, u'a'));
    form.SaveToComboBoxChange();
    EXPECT_EQ(form.NameEdit->maxLength(), 10);
    form.SaveToComboBox->setEditText(u"/dl/"_s);
    form.SaveToComboBoxChange();
    EXPECT_EQ(form.NameEdit->maxLength(), 200);

    // A name longer than the new limit is not cut.
    form.NameEdit->setText(QString(50, u'n'));
    form.SaveToComboBox->setEditText(u'/' + QString(4079, u'a'));
    form.SaveToComboBoxChange();
    EXPECT_EQ(form.NameEdit->text().size(), 50);
}

// With the default category selected, the button changes the default folder in the options and
// moves the category folders below it along. With another category selected it changes that
// category's folder alone.
TEST_F(FileInfoCategoryTest, SetAsDefaultStoresTheFolderForTheDefaultOrTheChosenCategory)
{
    mainForm.LanguageTexts[{TLanguageSection::UserMessages, 14135}] = u"Default %1?"_s;
    mainForm.LanguageTexts[{TLanguageSection::UserMessages, 14137}] = u"%1 for %2?"_s;
    categories.FindNode(1000)->SaveTo = u"/dl/tools/"_s;
    categories.FindNode(22)->SaveTo = u"/dl/old/sub/"_s;
    FakeMainWindow &window = services.MainWindow;

    form.SelectCategory(1);
    form.SaveToComboBox->setEditText(u"/dl/"_s);
    form.UpdateSetDefaultButton();
    EXPECT_FALSE(form.SetAsDefaultFolderSpeedButton->isEnabled()) << "the category's own folder";

    // This makes "/dl/old/sub/" of category 22 lie below the default folder, so it is rebased
    // later, while "/dl/tools/" of category 1000 lies outside it.
    options.DefaultSaveFolder = u"/dl/old/"_s;
    form.SaveToComboBox->setEditText(u"/new"_s);
    // click() does nothing on a disabled button, so its state has to be brought up to date first.
    form.UpdateSetDefaultButton();
    EXPECT_TRUE(form.SetAsDefaultFolderSpeedButton->isEnabled());
    window.MessageBoxAnswers = {MessageBoxNo};
    form.SetAsDefaultFolderSpeedButton->click();
    EXPECT_EQ(options.DefaultSaveFolder, u"/dl/old/");

    // Forgets the question that was answered with No, so exactly one question is expected below.
    window.Calls.clear();
    window.MessageBoxAnswers = {MessageBoxYes};
    form.SetAsDefaultFolderSpeedButton->click();
    // "/new" was typed and "/new/" is stored. The closing slash also lets "/dl/old/sub/" turn into
    // "/new/sub/" by changing its beginning.
    EXPECT_EQ(options.DefaultSaveFolder, u"/new/");
    EXPECT_EQ(categories.FindNode(22)->SaveTo, u"/new/sub/") << "the category folders follow";
    EXPECT_EQ(window.callsStartingWith(u"ShowMessageBox("_s),
              QStringList{u"ShowMessageBox(3, , Default /new/?, 60, YES NO, YES)"_s});
    EXPECT_TRUE(QFileInfo::exists(categories.FileName)) << "rebased and saved";

    // The answers are set anew for each question the form will ask.
    window.MessageBoxAnswers = {MessageBoxYes};
    categories.FindNode(22)->SaveTo = u"/elsewhere/"_s;
    form.SetAsDefaultFolderSpeedButton->click(); // the same folder again
    EXPECT_EQ(categories.FindNode(22)->SaveTo, u"/elsewhere/");

    form.SelectCategory(1000);
    form.SaveToComboBox->setEditText(u"/srv/tools"_s);
    window.Calls.clear();
    window.MessageBoxAnswers = {MessageBoxYes};
    form.SetAsDefaultFolderSpeedButton->click();
    EXPECT_EQ(categories.FindNode(1000)->SaveTo, u"/srv/tools/");
    EXPECT_EQ(window.callsStartingWith(u"ShowMessageBox("_s),
              QStringList{u"ShowMessageBox(3, , /srv/tools/ for Tools?, 60, YES NO, YES)"_s});
    EXPECT_EQ(options.DefaultSaveFolder, u"/new/");
}

TEST_F(FileInfoCategoryTest, AddingAndEditingGoThroughTheMainWindowAndRefillTheBox)
{
    form.SelectCategory(1);
    form.AddCategoryMenuItem->trigger(); // cancelled: the parent again, nothing rebuilt
    // With the default category selected, a new one goes below 2 and not below 1, as the default
    // entry takes no children.
    EXPECT_EQ(mainForm.Calls, QStringList{u"AddCategory(2)"_s});
    EXPECT_EQ(form.SelectedCategoryID(), 1);

    mainForm.Calls.clear();
    form.SelectCategory(1000);
    // Plays the main window's dialog: it adds the node below the given parent and returns its ID.
    // Without this hook the add counts as cancelled.
    mainForm.AddedCategory = [this](qint32 parent) {
        return categories.AddNode(1010, parent, 2, u"New"_s, u"/dl/new/"_s, QString(), 0, 0)->ID;
    };
    form.AddCategoryMenuItem->trigger();
    // The node has to exist before the tree is rebuilt around it. After that the box is filled
    // again, the new category is chosen and its folder taken over.
    EXPECT_EQ(mainForm.Calls, QStringList({u"AddCategory(1000)"_s, u"RebuildCategoryTree(1010)"_s}));
    EXPECT_EQ(form.SelectedCategoryID(), 1010);
    EXPECT_EQ(form.SaveToComboBox->currentText(), u"/dl/new/");

    mainForm.Calls.clear();
    form.SelectCategory(1);
    form.EditCategoryMenuItem->trigger();
    EXPECT_TRUE(mainForm.Calls.isEmpty()) << "the default category is not edited";
    form.SelectCategory(1010);
    // 1 stands for an edit that was confirmed, and it is followed by the same rebuild as an
    // addition.
    mainForm.EditResult = 1;
    form.EditCategoryMenuItem->trigger();
    EXPECT_EQ(mainForm.Calls, QStringList({u"EditCategory(1010, true)"_s, u"RebuildCategoryTree(1010)"_s}));
    EXPECT_EQ(form.SelectedCategoryID(), 1010);
}

TEST_F(FileInfoCategoryTest, TheLastFolderOptionIsOfferedOffTheDefaultAndAskedWhenSwitchedOn)
{
    FakeMainWindow &window = services.MainWindow;
    form.SelectCategory(1);
    // Works out whether the action can be used for the category now selected; it is called by hand
    // after each change of the selection.
    form.UseSetLastCategoryFolderAsDefaultActionUpdate();
    EXPECT_FALSE(form.UseSetLastCategoryFolderAsDefaultAction->isEnabled());
    form.SelectCategory(1000);
    form.UseSetLastCategoryFolderAsDefaultActionUpdate();
    ASSERT_TRUE(form.UseSetLastCategoryFolderAsDefaultAction->isEnabled());

    // No comes first on purpose. It has to put the check mark back, or the second trigger would
    // switch the option off instead of asking again.
    for (const int answer : {MessageBoxNo, MessageBoxYes}) {
        window.MessageBoxAnswers = {answer};
        form.UseSetLastCategoryFolderAsDefaultAction->trigger();
        EXPECT_EQ(options.UseSetLastCategoryFolderAsDefault, answer == MessageBoxYes);
        EXPECT_EQ(form.UseSetLastCategoryFolderAsDefaultAction->isChecked(), answer == MessageBoxYes);
    }
    window.Calls.clear();
    form.UseSetLastCategoryFolderAsDefaultAction->trigger(); // switched off: nothing asked
    EXPECT_FALSE(options.UseSetLastCategoryFolderAsDefault);
    EXPECT_TRUE(window.callsStartingWith(u"ShowMessageBox("_s).isEmpty());
}

TEST_F(FileInfoCategoryTest, ASiteRuleBlinksTheLabelsOfWhatItChoseTenTogglesEach)
{
    rules.AddSite(QStringLiteral("tools.example.org"), {}, {}, {}, 0, 0, 21, 0);
    rules.AddSite(QStringLiteral("both.example.org"), {}, {}, QStringLiteral("/both/"), 0, 0, 22, 0);
    // Taken from the application's palette and not from the label, whose own palette changes while
    // it blinks.
    const QColor normal = QApplication::palette(form.CategoryLabel).color(QPalette::WindowText);
    const auto colours = [&] {
        return std::pair{form.CategoryLabel->palette().color(QPalette::WindowText) == normal,
                         form.SaveToLabel->palette().color(QPalette::WindowText) == normal};
    };
    struct Case
    {
        const char *url;
        int categoryToggles, folderToggles;
    };
    // The first rule names a category but no folder, so just the category label blinks. The second
    // names both, and both labels blink.
    const Case cases[] = {{"http://tools.example.org/a", 10, 0}, {"http://both.example.org/b", 10, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        typeURL(QLatin1String(c.url));
        ASSERT_TRUE(form.MigTimer->isActive());
        EXPECT_EQ(form.MigTimer->interval(), 500);
        // If this call were accepted, the count would start over, and 10 ticks might no longer end
        // the blinking.
        form.StartBlink(10); // ignored while blinking
        int categoryToggles = 0, folderToggles = 0;
        for (int tick = 0; tick < 10; ++tick) {
            ASSERT_TRUE(form.MigTimer->isActive()) << tick;
            const auto before = colours();
            // The ticks are called directly and no event loop runs meanwhile, so the test does not
            // wait for the 500 ms interval. An even number of toggles, 10, brings a label back to
            // the colour it started with.
            form.MigTimerTimer();
            categoryToggles += colours().first != before.first;
            folderToggles += colours().second != before.second;
        }
        EXPECT_EQ(categoryToggles, c.categoryToggles);
        EXPECT_EQ(folderToggles, c.folderToggles);
        EXPECT_FALSE(form.MigTimer->isActive());
        EXPECT_EQ(form.MigTimerTag, 0);
        EXPECT_EQ(colours(), std::pair(true, true)) << "ends in the normal colours";
    }
}

TEST_F(FileInfoCategoryTest, ATypedURLTakesItsFileNameIntoTheCaption)
{
    // Typing alone renews the caption, and the second URL shows that an earlier file name does not
    // linger.
    typeURL(u"http://example.org/setup.exe"_s);
    EXPECT_EQ(form.windowTitle(), u"Add download - setup.exe");
    typeURL(u"http://example.org/page.html"_s);
    EXPECT_EQ(form.windowTitle(), u"Add download");
}

// Hiding a dialog normally ends its exec(). The form hides around each of its own dialogs, so
// exec() has to carry on until the window is really done.
TEST_F(FileInfoCategoryTest, AModalWindowRunsOnAfterHidingAroundItsOwnDialogs)
{
    services.Dialogs.ChosenFolder = QStringLiteral("/srv/picked");
    form.Tag = 1;
    form.SelectCategory(1000);
    int ended = 0;
    // A timer of 0 fires once exec() has its event loop running, which is the only way to act on
    // the window while the call blocks.
    QTimer::singleShot(0, &form, [&] {
        form.ChangeDirSpeedButtonClick();
        form.AddCategorySpeedButtonClick();
        mainForm.EditResult = 1;
        form.EditCategorySpeedButtonClick();
        // Queued after three rounds of hiding and showing. If one of them had ended the run,
        // exec() would return before this block calls done().
        QTimer::singleShot(0, &form, [&] {
            EXPECT_TRUE(form.isVisible());
            ++ended;
            // The cast calls done() through the base class; it is virtual, so an override in the
            // form would still run. 7 differs from the 2 that Escape gives, so the result can be
            // traced to this call.
            static_cast<QDialog &>(form).done(7);
        });
    });
    EXPECT_EQ(form.exec(), 7) << "the run ended only when the window was done";
    EXPECT_EQ(ended, 1);
}
