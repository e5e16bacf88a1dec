/*
 * Drives the settings window as a user would and checks its pages, controls and texts and the
 * state it leaves in the options and the host. Tests of what the constructor builds make a form
 * directly; those that need loaded options, closing or focus run a callback through execute.
 * Values wanted afterwards are copied out of the callback, since the form is gone by then. Cases
 * in a table share one fixture, so calls and settings that would carry over are reset in the loop.
 * Checks over the OptionControls table also take in controls listed there later.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <gtest/gtest.h>

#include "OptionsFormFixture.h"
#include "dialogs/OptionsControls.h"
#include "dialogs/OptionsF.h"
#include "dialogs/SetHotKeyF.h"
#include "fakes/FakeMainForm.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"

using namespace Qt::StringLiterals;

namespace {

// Name of the setting that holds the tree's expansion as one character for each page, in page
// order.
const QString expandedSetting = QStringLiteral("OptExpanded");

class OptionsFormTest : public OptionsFormFixture
{
protected:
    // Nodes is indexed by page number, so the result lists the pages whose nodes are open, in
    // ascending order and as text.
    static QStringList expansion(const TOptionsForm &form)
    {
        QStringList expanded;
        for (int page = 0; page < form.Nodes.size(); ++page) {
            if (form.Nodes[page]->isExpanded())
                expanded.append(QString::number(page));
        }
        return expanded;
    }
};

} // namespace

TEST_F(OptionsFormTest, TheTreeHoldsEveryPageUnderItsParentAndFollowsThePageShown)
{
    // Built without Execute: the tree, the pages and their texts must be complete after the
    // constructor, before any options are loaded.
    TOptionsForm form(mainForm, host, &owner);
    ASSERT_EQ(form.Nodes.size(), 22);
    ASSERT_EQ(form.OptionsPageControl->count(), 22);
    // Twelve of the 22 pages hang under a parent in the map below, which leaves ten at the top: 0,
    // 2, 5, 9, 10, 12, 13, 14, 18 and 21.
    EXPECT_EQ(form.TreeView->topLevelItemCount(), 10);
    const std::map<int, QList<int>> children = {
        {0, {1}}, {2, {3, 4}}, {5, {6, 7, 8}}, {10, {11}}, {14, {15, 16, 17}}, {18, {19, 20}}};
    for (const auto &[parent, pages] : children) {
        // An assertion that stops the test, as a wrong count here makes the comparisons of the
        // single pages pointless.
        ASSERT_EQ(form.Nodes[parent]->childCount(), pages.size()) << parent;
        for (int page : pages)
            EXPECT_EQ(form.Nodes[page]->parent(), form.Nodes[parent]) << page;
    }
    EXPECT_EQ(form.Nodes[9]->parent(), nullptr);
    EXPECT_EQ(form.Nodes[21]->parent(), nullptr);

    // Tree and pages follow each other in both directions: first the tree item is chosen and the
    // page must follow, then the page is set and the tree must follow.
    form.TreeView->setCurrentItem(form.Nodes[16]);
    EXPECT_EQ(form.OptionsPageControl->currentWidget()->objectName(), u"SoundsTabSheet");
    // The caption above the page carries a leading space that the tree's own text does not have.
    EXPECT_EQ(form.CaptionPanel->text(), u" Sounds");
    EXPECT_EQ(form.Nodes[16]->text(0), u"Sounds");
    form.OptionsPageControl->setCurrentIndex(9);
    EXPECT_EQ(form.TreeView->currentItem(), form.Nodes[9]);
    EXPECT_EQ(form.CaptionPanel->text(), u" Proxy servers");
    // The portal's name is not fixed in the language text but put in from PortalSite.
    EXPECT_EQ(form.Nodes[20]->text(0), QStringLiteral("%1 top downloads").arg(PortalSite().PortalShortName));
    EXPECT_EQ(form.windowTitle(), u"Settings");
    EXPECT_EQ(form.HelpSpeedButton->text(), u"Help");
}

TEST_F(OptionsFormTest, WithoutALanguageTheDesignedTextsStay)
{
    // Set before the form is made, because the texts are taken over in its constructor.
    host.HasLanguage = false;
    TOptionsForm form(mainForm, host, &owner);
    EXPECT_TRUE(form.windowTitle().isEmpty());
    EXPECT_TRUE(form.Nodes[0]->text(0).isEmpty());
}

TEST_F(OptionsFormTest, TheStoredExpansionIsHonouredOnlyWhenItFitsTheTree)
{
    // The nodes that open when no usable expansion is stored.
    const QStringList designed = {"0", "2", "5"};
    struct Case
    {
        const char *stored;
        QStringList expanded;
    };
    // A stored text counts when it has 22 characters, one for each page. Each of them is then read
    // for itself: in the last case 1, 9 and 2 open pages 0, 14, 18 and 20, while the x at page 1
    // leaves that one closed.
    const Case cases[] = {
        {"", designed},
        {"abc", designed},
        {"000000000000000000001", designed}, // 21 characters
        {"1x00000000000010009020", {"0", "14", "18", "20"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Written anew for each case, since the window of the case before stored its own expansion
        // on closing.
        host.Store.WriteSetting(expandedSetting, QLatin1String(c.stored));
        QStringList expanded;
        execute(-1, [&](TOptionsForm &form) { expanded = expansion(form); });
        EXPECT_EQ(expanded, c.expanded);
    }
}

TEST_F(OptionsFormTest, TheStartPageAndTheClosingStateFollowThePageShownLast)
{
    struct Case
    {
        // The page the host remembers from an earlier window. Values outside the 22 pages, such as
        // -3 and 30, lead to page 0.
        int lastPage;
        // The page asked for by the caller; -1 asks for none and falls back to the remembered
        // page. An impossible page such as 40 opens page 0, not the remembered one.
        int startPage;
        int movedTo; // -1: stays
        int shown;
        // Whether closing stores the page and the expansion. Nothing is stored when the window
        // stays on the valid page it was asked to open, so such a visit does not replace the
        // remembered page 4.
        bool written;
    };
    const Case cases[] = {
        {0, -1, -1, 0, true},   {-3, -1, -1, 0, true}, {4, -1, -1, 4, true},  {30, -1, -1, 0, true},
        {4, 11, -1, 11, false}, {4, 11, 12, 11, true}, {4, 40, -1, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lastPage << " " << c.startPage << " " << c.movedTo);
        // An empty setting gives the designed expansion at the start and lets the end of the case
        // tell "not written" from "written".
        host.Store.WriteSetting(expandedSetting, QString());
        host.LastPage = c.lastPage;
        int shown = -1;
        execute(c.startPage, [&](TOptionsForm &form) {
            shown = form.ActivePage();
            if (c.movedTo >= 0)
                form.TreeView->setCurrentItem(form.Nodes[c.movedTo]);
        });
        EXPECT_EQ(shown, c.shown);
        // The page the window is on when it closes: the one moved to, or else the one it opened
        // on. For 4, 11, 12 the host must end with 12.
        const int closedOn = c.movedTo >= 0 ? c.movedTo : c.shown;
        EXPECT_EQ(host.LastPage, c.written ? closedOn : c.lastPage);
        const QString stored = host.Store.ReadSetting(expandedSetting);
        // Showing a page under a collapsed node opens that node.
        const QString expected = c.startPage == 11 ? u"1010010000100000000000"_s : u"1010010000000000000000"_s;
        // Pages 0, 2 and 5 are open by design. Starting on 11 adds a 1 at position 10, its parent,
        // and this stays after the move to page 12.
        EXPECT_EQ(stored, c.written ? expected : QString());
    }
}

TEST_F(OptionsFormTest, EscapeAndF1WorkFromAnyControlAndHelpFollowsThePage)
{
    struct Case
    {
        int page;
        // Set on the host's language. For the same page 20 it switches the help topic from one
        // file to the other.
        bool foreignUI;
        QString topic;
    };
    const Case cases[] = {
        {0, false, "settings_general.htm"},
        {19, false, "settings_ftpex.htm"},
        {20, false, "settings_qktop.htm"},
        {20, true, "settings_vaqtop.htm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        host.Language.ForeignUI = c.foreignUI;
        mainForm.Calls.clear();
        bool closedByEscape = false;
        execute(c.page, [&](TOptionsForm &form) {
            // The keys go to three different controls, so they must work at window level and not
            // depend on which control has the focus.
            QTest::keyClick(form.TreeView, Qt::Key_F1);
            QTest::keyClick(form.ApplySpeedButton, Qt::Key_F1);
            QTest::keyClick(form.HelpSpeedButton, Qt::Key_Escape);
            // Read inside the callback, because execute would otherwise close the window itself
            // and hide a failure of Escape.
            closedByEscape = !form.isVisible();
        });
        // The whole list is compared: two F1 presses give two equal calls, and Escape adds none.
        EXPECT_EQ(mainForm.Calls, QStringList(2, QStringLiteral("ShowHelpTopic(%1)").arg(c.topic)));
        EXPECT_TRUE(closedByEscape);
    }
}

TEST_F(OptionsFormTest, ApplyIsEnabledOnlyByAChangeAndOkCloses)
{
    // Each flag starts with the opposite of the expected value, so the test also fails if the
    // callback does not run.
    bool enabledAtOpen = true, enabledByChange = false, enabledAfterApply = true, closedByOk = false;
    execute(-1, [&](TOptionsForm &form) {
        enabledAtOpen = form.ApplySpeedButton->isEnabled();
        // Called directly, so that this test does not depend on the wiring of any one control.
        form.ApplyBtnStateChange();
        enabledByChange = form.ApplySpeedButton->isEnabled();
        form.ApplySpeedButton->click();
        enabledAfterApply = form.ApplySpeedButton->isEnabled();
        form.OkSpeedButton->click();
        closedByOk = !form.isVisible();
    });
    EXPECT_FALSE(enabledAtOpen);
    EXPECT_TRUE(enabledByChange);
    EXPECT_FALSE(enabledAfterApply);
    EXPECT_TRUE(closedByOk);
}

TEST_F(OptionsFormTest, TheVideoServicesPageOpensThePluginsSettingsOnlyOnceTheWindowIsShown)
{
    // Opening straight on page 7 must not start the plug-in's settings. Leaving the page and
    // coming back to it while the window is shown does, and exactly once.
    execute(7, [&](TOptionsForm &form) {
        EXPECT_TRUE(host.PluginOptionsShown.isEmpty());
        form.TreeView->setCurrentItem(form.Nodes[0]);
        form.TreeView->setCurrentItem(form.Nodes[7]);
    });
    EXPECT_EQ(host.PluginOptionsShown, QStringList{QStringLiteral("videoserv.so")});
}

namespace {

// What a control shows: a caption, a group box's title or an action's text.
QString captionOf(const QObject *control)
{
    // A group box has a title and no text, so it cannot be read through the property at the end,
    // which serves labels and buttons. An object without a text property gives an empty string
    // there.
    if (const auto *group = qobject_cast<const QGroupBox *>(control))
        return group->title();
    if (const auto *action = qobject_cast<const QAction *>(control))
        return action->text();
    return control->property("text").toString();
}

// A list's items, or a list view's column captions.
QStringList itemsOf(const QObject *control)
{
    QStringList items;
    if (const auto *box = qobject_cast<const QComboBox *>(control)) {
        for (int index = 0; index < box->count(); ++index)
            items.append(box->itemText(index));
    } else if (const auto *list = qobject_cast<const QListWidget *>(control)) {
        // A QListWidget is an item view as well, so it is tested before the general view; in the
        // other order its column headers would be returned in place of its items.
        for (int index = 0; index < list->count(); ++index)
            items.append(list->item(index)->text());
    } else if (const auto *view = qobject_cast<const QAbstractItemView *>(control)) {
        // Reads the headers from the model, which needs no rows: a list view without entries still
        // has its captions.
        for (int column = 0; column < view->model()->columnCount(); ++column)
            items.append(view->model()->headerData(column, Qt::Horizontal).toString());
    }
    return items;
}

// A refusing apply: OK must then leave the window open.
class RefusingOptionsForm final : public TOptionsForm
{
public:
    using TOptionsForm::TOptionsForm;
    int Applies = 0;
    // Returning false tells the window that the apply was refused. The count shows how often it
    // was tried.
    bool ApplyOptions() override
    {
        ++Applies;
        return false;
    }
};

} // namespace

TEST_F(OptionsFormTest, EveryControlStandsOnItsPageAsDesigned)
{
    TOptionsForm form(mainForm, host, &owner);
    for (const TOptionControl &control : OptionControls()) {
        SCOPED_TRACE(control.Name);
        auto *object = form.findChild<QObject *>(QLatin1String(control.Name));
        // Stops the whole test at the first missing name, which SCOPED_TRACE gives.
        ASSERT_NE(object, nullptr);
        // Actions are in the table too. They are no widgets and stand on no page, so for them
        // being found is enough.
        if (auto *widget = qobject_cast<QWidget *>(object)) {
            // The page may be an ancestor at any depth, while Parent, where the table gives one,
            // must be the direct parent.
            EXPECT_TRUE(form.OptionsPageControl->widget(control.Page)->isAncestorOf(widget));
            if (control.Parent) {
                EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(control.Parent));
            }
        }
    }

    const QStringList hiddenAndDisabled = {"StartMinimizedToTrayCheckBox", "MoreFirefoxBitBtn",
                                           "EditDialUpSpeedButton"};
    // Both states are asked for: a control that is merely hidden could still count as enabled
    // elsewhere.
    for (const QString &name : hiddenAndDisabled) {
        const auto *widget = form.findChild<QWidget *>(name);
        EXPECT_TRUE(widget->isHidden() && !widget->isEnabled()) << name.toStdString();
    }
    // isVisible is false for anything on a page that is not shown, so the page is brought to the
    // front and the form opened first. The visible label below then proves that the two lists are
    // hidden on their own account.
    form.OptionsPageControl->setCurrentIndex(7);
    form.show();
    for (const char *name : {"VideoQualityComboBox", "VideoFormatComboBox"})
        EXPECT_FALSE(form.findChild<QWidget *>(QLatin1String(name))->isVisible()) << name;
    EXPECT_TRUE(form.findChild<QWidget *>(u"VideoservLabel1"_s)->isVisible());

    const QStringList hotKeyButtons = {"OpenCloseHKBitBtn", "StartStopHKBitBtn", "MaxSpHKBitBtn",
                                       "MedSpHKBitBtn",     "LowSpHKBitBtn",     "AutoSpHKBitBtn",
                                       "ManSpHKBitBtn"};
    // The tag is the number under which a hot key is registered, counted from 1 in the order of
    // the list above, so OpenCloseHKBitBtn has 1 and ManSpHKBitBtn has 7.
    for (int id = 1; id <= 7; ++id)
        EXPECT_EQ(form.findChild<QPushButton *>(hotKeyButtons[id - 1])->property("Tag").toInt(), id);

    struct Range
    {
        const char *spin;
        int minimum;
        int maximum;
    };
    for (const Range &range :
         {Range{"NumberRedialSpinEdit", 1, 1000000}, Range{"PauseBetweenRedialSpinEdit", 2, 1000000},
          Range{"SMMaxSpeedSpinEdit", 0, 10000000}}) {
        const auto *spin = form.findChild<QSpinBox *>(QLatin1String(range.spin));
        EXPECT_EQ(spin->minimum(), range.minimum) << range.spin;
        EXPECT_EQ(spin->maximum(), range.maximum) << range.spin;
    }
    const QStringList restarts =
        itemsOf(form.findChild<QComboBox *>(u"MaxNumberRestartAttemptFTPExpComboBox"_s));
    EXPECT_EQ(restarts.size(), 22);
    // From index 8 the entries run 9, 10, 20, 30: after 10 the list goes on in tens, so an index
    // cannot be turned into a number of attempts by adding one.
    EXPECT_EQ(restarts.mid(8, 4), (QStringList{"9", "10", "20", "30"}));
    EXPECT_EQ(itemsOf(form.MinSectionSizeComboBox).constLast(), u"10000000");
    EXPECT_TRUE(form.MaxSectionsComboBox->isEditable());
    // The drive letters leave out C, which makes 25 entries.
    EXPECT_EQ(itemsOf(form.findChild<QComboBox *>(u"ForceStartLetterComboBox"_s)).join(QString()),
              u"ABDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST_F(OptionsFormTest, TheLanguageReachesTheControlsOfEveryPage)
{
    TOptionsForm form(mainForm, host, &owner);
    const QString portalTitle = PortalSite().PortalTitle;
    // An action and the check box that shows it, such as the pair for the system proxy settings,
    // are both listed, since the box takes its text from the action. Some captions have a leading
    // space that belongs to the text.
    const std::map<QString, QString> captions = {
        {"StartUpCheckBox", "Start with the system"},
        {"ShowQKBarCheckBox", "Show the Tarvelo toolbar in Internet Explorer"},
        {"OtherBrowsersGroupBox", " Browser extensions "},
        {"NMIntegrCheckBox", "Firefox"},
        {"OtherBrowsersButton", "More browsers..."},
        {"SpeedModeGroupBox", " Speed mode "},
        {"SMMaxSpeedLabel", "Maximum speed (KB/s):"},
        {"DialUpUserLabel", "User:"},
        {"SecLabel", "seconds"},
        {"FTPoverSSLLabel", "FTP over SSL:"},
        {"FTPOptionsGroupBox", " FTP "},
        {"DFolderGroupBox", " Folder for downloads "},
        {"ChangeDirSpeedButton", "Browse..."},
        {"UseCloudsCheckBox", "Show the cloud storage folders among the categories"},
        {"VideoservLabel1", "The video services are set up on the page"},
        {"VideoServLabel2", "Plug-ins"},
        {"UseZIPCheckBox", "Read the contents of a ZIP archive when its download starts"},
        {"UseIEProxySettingsAction", " Use the system proxy settings"},
        {"UseIEProxySettingsCheckBox", " Use the system proxy settings"},
        {"UseHTTPProxyCheckBox", " Proxy server for HTTP:"},
        {"ProxyManagerGroupBox", " Proxy server list "},
        {"AddHTTPProxyBitBtn", "Add"},
        {"ProxyMoveUpBitBtn", "Up"},
        {"FastUpdateGroupBox", " Updates of Tarvelo "},
        {"CheckForUpdateBitBtn", "Check for updates now"},
        {"FastUpdateDaysLabel", "days"},
        {"FindAVPathSpeedButton", "Find..."},
        {"EditSPSpeedButton", "Edit"},
        {"ChangeSPAction", "Browse..."},
        {"StartShCheckBox", "Start downloads at"},
        {"AdvSchedulerBitBtn", "Advanced scheduler"},
        {"WhenSuccessShGroupBox", " When the schedule is done "},
        {"PodtverGroupBox", " Confirmations "},
        {"BaloonTrayLastNewsCheckBox", "News from " + portalTitle},
        {"PlaySoundButton", "Play"},
        {"OpenCloseHKLabel", "Show/Minimize Tarvelo"},
        {"GlobalHotKeysGroupBox", " Global hot keys "},
        {"ImportExportGroupBox", " Settings "},
        {"UseHistoryCheckBox", "Keep a history of downloads"},
        {"ExportBitBtn", "Export settings..."},
        {"MaxNumberRestartAttemptFTPExpLabel", "Attempts on errors:"},
        {"QKTopIgnoreListsGroupBox", " Sites never reported "},
        {"PluginOptionsBitBtn", " Settings..."},
    };
    // Works over plain objects rather than widgets, as some of the names are actions.
    for (const auto &[name, caption] : captions)
        EXPECT_EQ(captionOf(form.findChild<QObject *>(name)), caption) << name.toStdString();

    const std::map<QString, QString> hints = {
        {"UseAltCtrlCheckBox",
         "Alt+click downloads the link with the program, Ctrl+click leaves it to the browser"},
        {"SmartRadioButton", "Slows the downloads down while the network or the computer is busy"},
        {"AddSPSpeedButton", "Add a site rule"},
        {"StopShCheckBox", mainForm.LanguageText(TLanguageSection::OptionsForm, 15331)},
        {"PluginsFolderBitBtn",
         "Show the plug-in's file, or the plug-ins folder when no plug-in is selected"},
    };
    for (const auto &[name, hint] : hints)
        EXPECT_EQ(form.findChild<QWidget *>(name)->toolTip(), hint) << name.toStdString();

    // For combo boxes these are the entries, for the list views the column captions in their
    // order.
    const std::map<QString, QStringList> lists = {
        {"SmartModeComboBox",
         {"Slow down while the watched programs use the network", "Slow down while the user is working"}},
        {"FTPoverSSLComboBox", {"Do not use", "Explicit SSL", "Explicit TSL", "Implicit SSL"}},
        {"IReadTypeComboBox", {"When its file is opened", "When its row is selected"}},
        {"ShedulerWhenComboBox", {"Once", "On the days of the week", "Daily"}},
        {"ProxyListView", {"Server", "Port", "Type", "User"}},
        {"SPListView",
         {"Site", "User", "Password", "Category", "Save to", "Sections", "Downloads", "Proxy server"}},
        {"PluginsListView", {"Plug-in", "File name", "Version", "Enabled"}},
        {"SoundsListView", {"Event", "Sound file"}},
    };
    for (const auto &[name, items] : lists)
        EXPECT_EQ(itemsOf(form.findChild<QObject *>(name)), items) << name.toStdString();
    // The week starts with Sunday at index 0.
    const QStringList days = itemsOf(form.findChild<QListWidget *>(u"DayShRxCheckListBox"_s));
    EXPECT_EQ(days.size(), 7);
    EXPECT_EQ(days.first(), u"Sunday");
    const QStringList subFolders = itemsOf(form.findChild<QComboBox *>(u"UseSubFolderTypeComboBox"_s));
    EXPECT_EQ(subFolders.size(), 6);
    EXPECT_EQ(subFolders[3], u"The folder chosen last becomes the default");
    EXPECT_EQ(itemsOf(form.findChild<QComboBox *>(u"LastNewsPeriodComboBox"_s)).constLast(), u"72 hours");

    EXPECT_EQ(form.StartShCaption, u"Start downloads at");
    // The placeholder is kept unfilled in the form, ready for the number of downloads to be put in
    // later.
    EXPECT_EQ(form.StartShCountFormat, u"(downloads: %1)");
    EXPECT_EQ(form.StopShCaption, u"Stop downloads at");
}

TEST_F(OptionsFormTest, TheUserAgentListOffersTheSystemsAgentOnlyWhenThereIsOne)
{
    for (const bool systemAgent : {false, true}) {
        SCOPED_TRACE(systemAgent);
        // Set before the form is made, as the list is filled without the window being executed.
        options.UserAgents[8] = systemAgent ? u"Mozilla/5.0 (X11; Linux x86_64)"_s : QString();
        TOptionsForm form(mainForm, host, &owner);
        const QStringList items = itemsOf(form.UserAgentComboBox);
        // Without a system agent its entry is left out, so "Own user agent" moves from index 9 to
        // index 8. Its position must be taken from the end of the list and not from a fixed index.
        ASSERT_EQ(items.size(), systemAgent ? 10 : 9);
        EXPECT_EQ(items[0], u"Tarvelo");
        EXPECT_EQ(items[1], u"Internet Explorer 11");
        EXPECT_EQ(items[7], u"No user agent");
        EXPECT_EQ(items[8], systemAgent ? u"The system browser's user agent"_s : u"Own user agent"_s);
        EXPECT_EQ(items.constLast(), u"Own user agent");
    }
}

TEST_F(OptionsFormTest, EveryPlainControlsChangeEnablesApply)
{
    TOptionsForm form(mainForm, host, &owner);
    // Makes a real change in whatever control it gets, because setting the value already there
    // emits no signal. A combo box at 0 goes to 1 and at any other index, -1 included, to 0.
    const auto change = [](QObject *control) {
        if (auto *box = qobject_cast<QAbstractButton *>(control))
            box->toggle();
        else if (auto *combo = qobject_cast<QComboBox *>(control))
            combo->setCurrentIndex(combo->currentIndex() == 0 ? 1 : 0);
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->setText(u"x"_s);
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
            memo->setPlainText(u"x"_s);
        else if (auto *spin = qobject_cast<QSpinBox *>(control))
            spin->setValue(spin->value() + 1);
        else if (auto *picker = qobject_cast<QDateTimeEdit *>(control))
            picker->setDateTime(picker->dateTime().addDays(1).addSecs(1));
        else if (auto *list = qobject_cast<QListWidget *>(control))
            list->item(2)->setCheckState(Qt::Checked);
    };
    // The kinds a user can change; labels, group boxes, buttons and the like are passed over.
    const QList<TOptionKind> editable = {
        TOptionKind::CheckBox,   TOptionKind::RadioButton, TOptionKind::ComboBox, TOptionKind::EditComboBox,
        TOptionKind::Edit,       TOptionKind::Memo,        TOptionKind::SpinBox,  TOptionKind::TimePicker,
        TOptionKind::DatePicker, TOptionKind::CheckListBox};
    int plain = 0;
    for (const TOptionControl &control : OptionControls()) {
        // Entries marked OwnChange are left out, as they do not count among the plain controls
        // this test is about.
        if (!editable.contains(control.Kind) || control.OwnChange)
            continue;
        SCOPED_TRACE(control.Name);
        ++plain;
        // Cleared before each change, or the first control to enable the button would make the
        // later ones pass.
        form.ApplySpeedButton->setEnabled(false);
        change(form.findChild<QObject *>(QLatin1String(control.Name)));
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
    }
    // Guards against an empty or wrongly filtered table, with which the loop would pass without
    // checking anything.
    EXPECT_GT(plain, 80);

    // The browser boxes act at once and leave nothing to apply.
    form.ApplySpeedButton->setEnabled(false);
    for (const char *name :
         {"NMIntegrCheckBox", "ChromeIntegrCheckBox", "EdgeIntegrCheckBox", "OtherIntegrCheckBox"})
        form.findChild<QCheckBox *>(QLatin1String(name))->toggle();
    EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
}

TEST_F(OptionsFormTest, ACheckBoxShowsAndRunsItsAction)
{
    TOptionsForm form(mainForm, host, &owner);
    auto *action = form.findChild<QAction *>(u"UseHTTPProxyAction"_s);
    auto *box = form.findChild<QCheckBox *>(u"UseHTTPProxyCheckBox"_s);
    int runs = 0;
    // One click must run the action once: a box and an action that answered each other would count
    // more.
    QObject::connect(action, &QAction::triggered, &form, [&] { ++runs; });
    box->click();
    EXPECT_EQ(runs, 1);
    // The box follows its action's state without being touched itself, so code that wants the box
    // off disables the action.
    action->setEnabled(false);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->text(), u" Proxy server for HTTP:");
}

TEST_F(OptionsFormTest, AConnectionTypeReplacesTheLimitsOnlyWhenTheUserAgrees)
{
    // The three speed texts are written in different ways, with a unit and without. The speed
    // label must repeat them as they are, while the step of the speed box is derived from them.
    options.ConnectionTypes = {
        {.Name = "Modem",
         .SpeedText = "56000 bit/s",
         .MaxSections = 2,
         .MaxDownloads = 1,
         .MinSectionSize = 20000,
         .AverageSpeedLimit = 2048,
         .AverageMaxSections = 1,
         .SlowSpeedLimit = 1024,
         .SlowMaxSections = 1},
        {.Name = "Fibre",
         .SpeedText = "1000000 KB/s",
         .MaxSections = 6,
         .MaxDownloads = 11,
         .MinSectionSize = 500000,
         .AverageSpeedLimit = 65536,
         .AverageMaxSections = 4,
         .SlowSpeedLimit = 32768,
         .SlowMaxSections = 3},
        {.Name = "Cable",
         .SpeedText = "200000",
         .MaxSections = 9,
         .MaxDownloads = 4,
         .MinSectionSize = 300000,
         .AverageSpeedLimit = 8192,
         .AverageMaxSections = 2,
         .SlowSpeedLimit = 4096,
         .SlowMaxSections = 2},
    };
    struct Case
    {
        // Index in the list, where 0 is the prompt. Type n of ConnectionTypes therefore stands at
        // n + 1, and 2 is "Fibre".
        int chosen;
        int answer; // 0: no question expected
        int typeShown;
        // Empty when the box does not show the type's value: the 9 sections of "Cable" and the 11
        // downloads of "Fibre" leave their boxes blank, while 6 and 4 appear as they are.
        QString sections;
        QString downloads;
        QString minimumSize;
        // Kept in a field of the form and not in a control, which is why it is compared apart from
        // the boxes.
        qint32 averageLimit;
        QString speedText;
        int step;
    };
    // The window shows "Modem" with 3 sections, 2 downloads, 50000 bytes and an average limit of 777; the
    // speed label stays as the load left it for the options' unknown type.
    const Case cases[] = {
        {1, 0, 1, "3", "2", "50000", 777, "Unknown", 512},
        {2, MessageBoxCancel, 1, "3", "2", "50000", 777, "Unknown", 512},
        {2, MessageBoxOK, 2, "6", "", "500000", 65536, "1000000 KB/s", 10},
        {3, MessageBoxOK, 3, "", "4", "300000", 8192, "200000", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        services.MainWindow.Calls.clear();
        // The answer the fake gives to the question. For the first case no question is expected,
        // since "Modem" is chosen again, and the expected calls are empty.
        services.MainWindow.MessageBoxAnswers = {c.answer};
        execute(2, [&](TOptionsForm &form) {
            form.TypeSpeedComboBox->addItems({u"-= prompt =-"_s, u"Modem"_s, u"Fibre"_s, u"Cable"_s});
            form.TypeSpeedComboBox->setCurrentIndex(1);
            // The index the window goes back to when the user declines. It is set by hand because
            // setCurrentIndex in code does not emit activated.
            form.LastConnectionTypeIndex = 1;
            form.MaxSectionsComboBox->setCurrentText(u"3"_s);
            form.MaxDownloadsComboBox->setCurrentText(u"2"_s);
            form.MinSectionSizeComboBox->setCurrentText(u"50000"_s);
            form.AverageSpeedLimit = 777;
            form.TypeSpeedComboBox->setCurrentIndex(c.chosen);
            // A choice by the user emits activated after the index has changed; the two calls
            // together imitate that.
            emit form.TypeSpeedComboBox->activated(c.chosen);

            // After Cancel both the list and the remembered index are back at 1, so the next
            // choice is again compared with "Modem".
            EXPECT_EQ(form.TypeSpeedComboBox->currentIndex(), c.typeShown);
            EXPECT_EQ(form.LastConnectionTypeIndex, c.typeShown);
            EXPECT_EQ(form.MaxSectionsComboBox->currentText(), c.sections);
            EXPECT_EQ(form.MaxDownloadsComboBox->currentText(), c.downloads);
            EXPECT_EQ(form.MinSectionSizeComboBox->currentText(), c.minimumSize);
            EXPECT_EQ(form.AverageSpeedLimit, c.averageLimit);
            EXPECT_EQ(form.SpeedLabel->text(), c.speedText);
            // The step changes together with the accepted type: 10 for 1000000 and 5 for 200000.
            // Without an accepted change it stays at 512.
            EXPECT_EQ(form.SMMaxSpeedSpinEdit->singleStep(), c.step);
        });
        // The question is built from the language text by its id, so a rewording in the language
        // file does not break the test.
        const QStringList question = {"ShowMessageBox(3, Question, " +
                                      mainForm.LanguageText(TLanguageSection::OptionsForm, 15067) +
                                      ", 60, OK CANCEL, OK)"};
        EXPECT_EQ(services.MainWindow.callsStartingWith(u"ShowMessageBox"_s),
                  c.answer == 0 ? QStringList() : question);
    }
}

TEST_F(OptionsFormTest, TheSpeedOfAConnectionTypeSetsTheSpeedBoxsStep)
{
    // The step depends on the number in the speed text: 1000000 gives 10, 200000 gives 5, and both
    // 56000 and "3.75 MB/s" give 1.
    options.ConnectionTypes = {{.Name = "Slow", .SpeedText = "56000 ..."},
                               {.Name = "Middle", .SpeedText = "200000 ..."},
                               {.Name = "Fast", .SpeedText = "1000000 ..."},
                               {.Name = "Odd", .SpeedText = "3.75 MB/s"}};
    execute(2, [&](TOptionsForm &form) {
        // "Gone" stands for a type the options no longer hold.
        form.TypeSpeedComboBox->addItems(
            {u"-= prompt =-"_s, u"Slow"_s, u"Middle"_s, u"Fast"_s, u"Odd"_s, u"Gone"_s});
        // The order goes down, up again and down once more, so a step that was merely left over
        // from the type before would be noticed.
        const std::pair<int, int> steps[] = {{3, 10}, {2, 5}, {1, 1}, {3, 10}, {4, 1}};
        for (const auto &[index, step] : steps) {
            form.TypeSpeedComboBox->setCurrentIndex(index);
            // With false the type is shown without asking the user, which the empty list of
            // message boxes at the end confirms.
            form.TypeSpeedComboBoxChange(false);
            EXPECT_EQ(form.SMMaxSpeedSpinEdit->singleStep(), step) << index;
            EXPECT_EQ(form.LastConnectionTypeIndex, index);
        }
        // Index 0 is the prompt and 5 lies past the four types held in the options. Neither may be
        // used to index ConnectionTypes; both show "Unknown".
        for (const int unknown : {0, 5}) {
            form.TypeSpeedComboBox->setCurrentIndex(unknown);
            form.TypeSpeedComboBoxChange(false);
            EXPECT_EQ(form.SpeedLabel->text(), u"Unknown");
        }
    });
    EXPECT_TRUE(services.MainWindow.callsStartingWith(u"ShowMessageBox"_s).isEmpty());
}

// The connection page names the shipped connection types and their speeds in the language in use; the
// speed texts the program reads stay as the file writes them.
TEST_F(OptionsFormTest, TheConnectionPageNamesTheShippedConnectionTypesInEachLanguage)
{
    const struct
    {
        const char *language;
        const char *modem;
        const char *cable;
        const char *speed;
    } cases[] = {
        {"English", "Modem 33.6 Kbit/s", "DSL or cable 8 Mbit/s", "1 MB/s"},
        {"German", "Modem 33.6 kbit/s", "DSL oder Kabel 8 Mbit/s", "1 MB/s"},
        {"Russian", "Модем 33.6 Кбит/с", "DSL или кабель 8 Мбит/с", "1 MB/с"},
        {"Ukrainian", "Модем 33.6 Кбіт/с", "DSL або кабель 8 Мбіт/с", "1 MB/с"},
    };
    options.ConnectionTypes = LoadConnectionTypesFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/typeconn.cfg"));
    // value gives an empty type when the list is too short, so a file that failed to load ends the
    // test here and not with an access out of range.
    ASSERT_EQ(options.ConnectionTypes.value(7).Name, u"DSL or cable 8 Mbit/s"_s);
    // Counted from 1, so 8 is the type at index 7. It equals the index in the list, where the
    // prompt takes place 0.
    options.ConnectionType = 8;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        useLanguage(QLatin1String(c.language));
        execute(2, [&](TOptionsForm &form) {
            // The expected names hold Cyrillic letters in UTF-8, which QLatin1String would
            // misread.
            EXPECT_EQ(form.TypeSpeedComboBox->itemText(1), QString::fromUtf8(c.modem));
            EXPECT_EQ(form.TypeSpeedComboBox->currentText(), QString::fromUtf8(c.cable));
            EXPECT_EQ(form.SpeedLabel->text(), QString::fromUtf8(c.speed));
        });
        // Checked after each window, because the translated speed may go to the label but not into
        // the options, which the next language starts from.
        EXPECT_EQ(options.ConnectionTypes.value(7).SpeedText, u"1 MB/s"_s);
    }
}

// A shipped type's speed is written with the decimal sign of the locale the program runs under.
TEST_F(OptionsFormTest, TheConnectionPageWritesATypesSpeedWithTheLocalesDecimalSign)
{
    const struct
    {
        const char *language;
        // Set apart from the language, as the decimal sign comes from the locale: the same 33.6 of
        // the file is written 33,6 for Germany and Russia and 33.6 for the United Kingdom.
        QLocale locale;
        const char *modem;
    } cases[] = {
        {"German", QLocale(QLocale::German, QLocale::Germany), "Modem 33,6 kbit/s"},
        {"Russian", QLocale(QLocale::Russian, QLocale::Russia), "Модем 33,6 Кбит/с"},
        {"English", QLocale(QLocale::English, QLocale::UnitedKingdom), "Modem 33.6 Kbit/s"},
    };
    options.ConnectionTypes = LoadConnectionTypesFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/typeconn.cfg"));
    // A default-made QLocale is a copy of the current default, kept here to be put back at the
    // end.
    const QLocale before;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // Changes the default of the whole process for QLocale objects made from now on, so it has
        // to come before the window is built.
        QLocale::setDefault(c.locale);
        useLanguage(QLatin1String(c.language));
        execute(2, [&](TOptionsForm &form) { EXPECT_EQ(form.TypeSpeedComboBox->itemText(1), QString::fromUtf8(c.modem)); });
    }
    // Without this, later tests in the same process would run with the locale of the last case.
    // The loop uses no assertion that returns early, so this line is reached.
    QLocale::setDefault(before);
}

TEST_F(OptionsFormTest, TheChosenDownloadFolderReplacesTheFolderBoxsText)
{
    // An empty folder stands for a dialog the user cancelled; text, index and the Apply button
    // must then stay as they were.
    for (const QString &chosen : {u"/home/user/Videos"_s, QString()}) {
        SCOPED_TRACE(chosen.toStdString());
        services.Dialogs.Calls.clear();
        services.Dialogs.ChosenFolder = chosen;
        execute(5, [&](TOptionsForm &form) {
            form.SaveToComboBox->addItems({u"/data/a/"_s, u"/data/b/"_s});
            form.SaveToComboBox->setCurrentIndex(1);
            // Filling the list may itself count as a change, so the button is cleared to make the
            // click the sole cause.
            form.ApplySpeedButton->setEnabled(false);
            form.ChangeDirSpeedButton->click();
            EXPECT_EQ(form.SaveToComboBox->currentText(), chosen.isEmpty() ? u"/data/b/"_s : chosen);
            // The chosen folder is not one of the list's items, so the box holds it as free text
            // at index -1.
            EXPECT_EQ(form.SaveToComboBox->currentIndex(), chosen.isEmpty() ? 1 : -1);
            EXPECT_EQ(form.ApplySpeedButton->isEnabled(), !chosen.isEmpty());
        });
        // The dialog opens at the folder shown in the box, and it is asked once whether or not a
        // folder is chosen.
        EXPECT_EQ(services.Dialogs.Calls,
                  QStringList{u"ChooseFolder(Choose the folder for downloads, /data/b/)"_s});
    }
}

TEST_F(OptionsFormTest, TheSilentUpdateFollowsTheUpdateCheckExceptInPortableMode)
{
    struct Case
    {
        bool portable;
        bool silentOption;
        bool check;
        bool silentEnabled;
        bool silentTicked;
    };
    // The silent box is enabled when the check is on and the mode is not portable, and it is then
    // ticked as the stored option says. In the other cases it is disabled and cleared, even with
    // the option set.
    const Case cases[] = {
        {false, true, true, true, true},    {false, false, true, true, false},
        {false, true, false, false, false}, {true, true, true, false, false},
        {true, false, true, false, false},  {true, true, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.portable << c.silentOption << c.check);
        AppContext().PortableMode = c.portable;
        options.UseSilentUpdate = c.silentOption;
        execute(10, [&](TOptionsForm &form) {
            // Put to the opposite first, so that the click brings the box to c.check and runs its
            // handler.
            form.UseFastUpdateCheckBox->setChecked(!c.check);
            // Ticked by hand beforehand, so a cleared box at the end is the handler's work. In the
            // second case it must follow the stored option and lose its tick.
            form.UseSilentUpdateCheckBox->setChecked(true);
            form.ApplySpeedButton->setEnabled(false);
            form.UseFastUpdateCheckBox->click();
            EXPECT_EQ(form.FUIntervalComboBox->isEnabled(), c.check);
            EXPECT_EQ(form.UseSilentUpdateCheckBox->isEnabled(), c.silentEnabled);
            EXPECT_EQ(form.UseSilentUpdateCheckBox->isChecked(), c.silentTicked);
            EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
        });
    }
}

TEST_F(OptionsFormTest, OkStaysOpenWhileTheApplyRefuses)
{
    // Made here because execute builds a plain TOptionsForm; the queued callback takes the same
    // path through the modal loop.
    RefusingOptionsForm form(mainForm, host, &owner);
    bool openAfterOk = false;
    QTimer::singleShot(0, &form, [&] {
        form.OkSpeedButton->click();
        // Read before the cancel, which must still be able to close a window whose apply is
        // refused.
        openAfterOk = form.isVisible();
        form.CancelSpeedButton->click();
    });
    form.Execute(options, 0);
    // One apply for the OK; the cancel adds none.
    EXPECT_EQ(form.Applies, 1);
    EXPECT_TRUE(openAfterOk);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(OptionsFormTest, OpeningOnAPageWithAFirstControlFocusesIt)
{
    const std::pair<int, const char *> cases[] = {{11, "AntiVirusCheckBox"},
                                                  {12, "AddSPSpeedButton"},
                                                  {13, "UseSheduleForAllDownloadsCheckBox"},
                                                  {19, "MaxNumberRestartAttemptFTPExpComboBox"}};
    for (const auto &[page, control] : cases) {
        SCOPED_TRACE(page);
        QString focused;
        execute(page, [&](TOptionsForm &form) {
            // focusWidget gives the child that last took the focus within the form, so the check
            // does not need the window to be active on the desktop. No focus gives an empty name
            // and fails the comparison.
            focused = form.focusWidget() ? form.focusWidget()->objectName() : QString();
        });
        EXPECT_EQ(focused, QLatin1String(control));
    }
}

TEST_F(OptionsFormTest, AHotKeyButtonEditsItsKeyInPlaceAndOnlyOKRetitlesTheButtonsForTheNextApply)
{
    // The fixture fills the main form's texts but not the host's own language object, so that is
    // loaded here.
    host.Language.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
    // A key is stored as modifier letters and a decimal key code: "SC 79" is Shift+Ctrl and the
    // letter O, "SW 65" is Shift+Win and A. An empty text means no key and shows as "None".
    options.OpenCloseHK = QStringLiteral("SC 79");
    options.StartStopHK = QStringLiteral("SC 80");
    options.MaxSpHK = QStringLiteral("SC 72");
    options.MedSpHK = QString();
    options.LowSpHK = QStringLiteral("SC 76");
    options.AutoSpHK = QStringLiteral("SW 65");
    options.ManSpHK = QString();
    const auto choose = [](int modifier, int letter) {
        // Captures by value, since the arguments of choose are gone by the time the script runs
        // the step.
        return [=](TSetHotKeyForm &window) {
            window.ModComboBox->setCurrentIndex(modifier);
            window.KeyCodeComboBox->setCurrentIndex(letter);
            window.OkSpeedButton->click();
        };
    };
    const auto cancel = [](TSetHotKeyForm &window) { window.CancelSpeedButton->click(); };
    // One step for each of the four clicks below, in their order: cancel, Ctrl+Alt+D, cancel, no
    // key. It is made before the window, because each click blocks until its hot-key window is
    // closed.
    HotKeyWindowScript script({cancel, choose(3, 'D' - 'A'), cancel, choose(5, 0)});
    QStringList captions;
    QWidget *settingsWindow = nullptr;
    execute(17, [&](TOptionsForm &form) {
        // Kept for comparing addresses later; the form no longer exists then, so it must not be
        // dereferenced.
        settingsWindow = &form;
        const auto button = [&form](const char *name) { return form.findChild<QPushButton *>(QLatin1String(name)); };
        const auto buttonTexts = [&] {
            QStringList texts;
            for (const char *name : {"OpenCloseHKBitBtn", "StartStopHKBitBtn", "MaxSpHKBitBtn", "MedSpHKBitBtn",
                                     "LowSpHKBitBtn", "AutoSpHKBitBtn", "ManSpHKBitBtn"})
                texts.append(button(name)->text());
            return texts;
        };
        form.ShowHotKeyTexts(); // as the load shows them
        captions = buttonTexts();

        button("OpenCloseHKBitBtn")->click(); // cancelled: nothing changes
        EXPECT_EQ(options.OpenCloseHK, QStringLiteral("SC 79"));
        EXPECT_FALSE(form.HotKeysChanged);
        EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
        EXPECT_EQ(buttonTexts(), captions);

        button("OpenCloseHKBitBtn")->click(); // Ctrl+Alt+D
        // The option changes as soon as the hot-key window is accepted, before any apply: the
        // letter at index 3 is D with key code 68.
        EXPECT_EQ(options.OpenCloseHK, QStringLiteral("CA 68"));
        EXPECT_TRUE(form.HotKeysChanged);
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
        EXPECT_EQ(button("OpenCloseHKBitBtn")->text(), QStringLiteral("Ctrl+Alt+D"));

        button("StartStopHKBitBtn")->click(); // a later cancel keeps the first change to register
        EXPECT_EQ(options.StartStopHK, QStringLiteral("SC 80"));
        EXPECT_TRUE(form.HotKeysChanged);

        button("MaxSpHKBitBtn")->click(); // none
        // The modifier at index 5 stands for no key, so the letter chosen with it is dropped and
        // the option becomes empty.
        EXPECT_EQ(options.MaxSpHK, QString());
        EXPECT_EQ(button("MaxSpHKBitBtn")->text(), QStringLiteral("None"));
    });
    EXPECT_EQ(captions, QStringList({"Shift+Ctrl+O", "Shift+Ctrl+P", "Shift+Ctrl+H", "None", "Shift+Ctrl+L",
                                     "Shift+Win+A", "None"}));
    // Stops here on a wrong count, as the next lines index into the list.
    ASSERT_EQ(script.Titles.size(), 4);
    EXPECT_EQ(script.Titles[0], QStringLiteral("Show/Minimize Tarvelo"));
    // The third window belongs to the second button, because the first button was clicked twice.
    EXPECT_EQ(script.Titles[2], mainForm.LanguageText(TLanguageSection::OptionsForm, 15473));
    EXPECT_EQ(script.Owners.value(0), settingsWindow);

    // The edited keys are what the options save and register.
    options.Save();
    // The settings window was cancelled by execute, yet the new key is saved: it was written to
    // the options in place.
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("OpenCloseHK")), QStringLiteral("CA 68"));
    // An empty key is stored as "0" and not as an empty text.
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("MaxSpHK")), QStringLiteral("0"));
    options.RegisterHotKeys();
    // The arguments are the button's tag, the modifiers and the key code. The modifiers are 3 for
    // Ctrl+Alt, 6 for Shift+Ctrl and 12 for Shift+Win. Numbers 3, 4 and 7 are missing because
    // their keys are empty.
    EXPECT_EQ(services.MainWindow.callsStartingWith(QStringLiteral("RegisterGlobalHotKey")),
              QStringList({"RegisterGlobalHotKey(1, 3, 68)", "RegisterGlobalHotKey(2, 6, 80)",
                           "RegisterGlobalHotKey(5, 6, 76)", "RegisterGlobalHotKey(6, 12, 65)"}));
}
