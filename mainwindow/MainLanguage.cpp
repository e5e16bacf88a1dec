/*
 * Puts the main window's texts into the loaded language by walking one ordered table.
 * ApplyLanguage refills the kept texts, then for each row either runs a step or finds a control by
 * object name, looks up its text by id and writes it as the row's role says. Rows may build on
 * what earlier ones wrote, so their order is part of the behaviour. After the table come the
 * captions that depend on the selection, the counts and the options. The same table also tells
 * other code which caption a control has in the loaded language.
 */
#include "mainwindow/MainF.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "dialogs/SearchNewF.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/HelpCommands.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/LanguageRows.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/QuickSearch.h"
#include "mainwindow/SectionCommands.h"
#include "mainwindow/TemporaryStop.h"
#include "mainwindow/WebPanel.h"

namespace {

// Text ids carry their section in their thousands.
TLanguageSection sectionOfId(int id)
{
    // Ids from 30000 up share one section, so they are taken out before the division: 34803 / 1000
    // is 34 and would fall into the default. Below that, 11305 gives 11, the main menu, and 15103
    // gives 15, the options form. Thousands without a case of their own, such as 16, go to
    // General.
    if (id >= 30000)
        return TLanguageSection::OtherForms;
    switch (id / 1000) {
    case 11:
        return TLanguageSection::MainMenu;
    case 12:
        return TLanguageSection::MainForm;
    case 13:
        return TLanguageSection::GeneralMessages;
    case 14:
        return TLanguageSection::UserMessages;
    case 15:
        return TLanguageSection::OptionsForm;
    default:
        return TLanguageSection::General;
    }
}

using enum TTextRole;

// The main window's texts in the order they are applied; a control that does not exist is passed over.
const TLanguageRow LanguageRows[] = {
    // The program's caption tables first: the steps below write states, sizes and dates with them.
    {.Step = [](TMainForm &form) { ApplyCaptionLanguage([&form](int id) { return form.MainText(id); }); }},
    // File menu
    {"FileMenuItem", 11020},
    {"AddDownloadAction", 11011, CaptionAndHint},
    {"AddGroupAction", 11019},
    {"DListMenuItem", 11012},
    {"NewDListAction", 11013},
    {"LoadListAction", 11014},
    {"SaveListAsAction", 11015},
    {"ExportMenuItem", 34803},
    {"ExportSelectedAction", 11032},
    {"ExportAllAction", 11033},
    {"ImportMenuItem", 34804},
    {"ImportAction", 11035},
    {"ImportQKFFilesAction", 11092},
    {"ExportDataAction", 11094},
    {"ImportDataAction", 11094},
    {"ExitAction", 11016},
    {"ShowMinimizeAction", 11017, TitleCaption},
    // Download menu
    {"DownloadMenuItem", 11270},
    {.Step = [](TMainForm &form) { form.UpdateSystemMenuClose(); }},
    {"StartAction", 11021},
    {"StartAction", 11121, Hint},
    {"ForceStartAction", 11294},
    {"PauseAction", 11022},
    {"PauseAction", 11122, Hint},
    {"DeleteAction", 11023},
    {"DeleteAction", 11123, HintAndKeys, "", "Del"},
    {"DeleteAction", 11264, HintLine},
    {"DeleteWithFileAction", 11291},
    {"DeleteWithFileAction", 11292, HintAndKeys, "", "Shift+Del"},
    {"WinMenuAction", 11293},
    {"SheduleFileAction", 11024},
    {"PriorityMainMenuItem", 11227},
    {"PriorityMenuItem", 11227},
    {"NormalPriorityAction", 11228},
    {"HighPriorityAction", 11229},
    {"LowPriorityAction", 11248},
    {"CopyURLAction", 11025},
    {"MoveUPAction", 11230},
    {"MoveDownAction", 11231},
    {"MoveToTopAction", 11232},
    {"MoveToBottomAction", 11233},
    {"TemporaryStartStopAction", 11240},
    {"OpenFileAction", 11026},
    {"OpenFolderAction", 11027},
    {"OpenNodeFolderAction", 11027},
    {"FTPExplorerAction", 11243},
    {"SkarnowAction", 12160},
    {"FTPExplorerAction", 0, HintFromCaption},
    {"OpenWithFTPExplorerAction", 11244},
    {"AntiVirusAction", 11028},
    {"RedownloadAction", 11029},
    {"PropertiesAction", 11030},
    {"PropertiesAction", 11030, HintAndKeys, "", "Alt+Return"},
    {"CopyFileAction", 11220},
    {"CopyFileActionTB", 11220},
    {"MoveFileAction", 11221},
    {"MoveFileActionTB", 11221},
    {"RestoreDeletedAction", 11222},
    {"GetSizeAction", 11224},
    {"SiteManagerAction", 11281},
    {"ARCHIVEMenuItem", 11235},
    {"ARCHIVEMainMenuItem", 11235},
    {"MorvexaAction", 11251},
    {"ZIPPreviewAction", 11226},
    {"ZIPPreviewActionTB", 11226},
    {"TestZIPAction", 11234},
    {"TestRARAction", 11242},
    {"UnZIPToAction", 11237},
    {"UnZIPToHereAction", 11239},
    // Action menu
    {"ActionMenuItem", 11040},
    {"StartAllAction", 11041},
    {"StartAllAction", 11141, Hint},
    {"StopAllAction", 11042},
    {"StopAllAction", 11142, Hint},
    {"DeleteAllDownloadedAction", 11043},
    {"DeleteAllDownloadedAction", 11143, Hint},
    {"SortByDateAddedAction", 11044},
    {"SortByExtensionsAction", 11086},
    {"SortMenuItem", 11087},
    {"NeedQueryOnSortAction", 11089},
    {"SortByPriorityAction", 11095},
    {"ShedulerAction", 11045},
    {"OptionsAction", 11046},
    {"SpeedModeAction", 11047},
    // View menu
    {"ViewMenuItem", 11050},
    {"FindAction", 11048},
    {"FindNextAction", 11049},
    {"ColumnsMenuItem", 11051},
    {"DropIndicatorAction", 11052},
    {"ToolBarAdjustAction", 11053},
    {"UseSoundsAction", 11054},
    {"UseCategoryAction", 11055},
    {"SkinsMenuItem", 11056},
    {"OtherSkinsMenuItem", 11057},
    {"AboutSkinMenuItem", 11058},
    {"UseLogAction", 11059},
    {"AdjustListViewMenuItem", 11210},
    {"LVColorModeAction", 11211},
    {"ColorsLVColorModeMenuItem", 11214},
    {"AlternateLVColorModeMenuItem", 11213},
    {"DisabledLVColorModeMenuItem", 11212},
    {"MaxNumberSimultaneouslyDownloadsAction", 15103},
    {"FontDialogAction", 11079},
    {"AvailabilityFileAction", 11295},
    {"ToolsMenuItem", 11280},
    // Automation menu
    {"AutomationMenuItem", 11060},
    {"AutoReconnectAction", 11066},
    {"AutoHangUpAction", 11061},
    {"AutoShutDownAction", 11062},
    {"AntiVirusCheckWhenDownloadAction", 11063},
    {"FastUpdateAction", 11064, TitleTemplate},
    // Search menu
    {"SearchMenuItem", 11070},
    {"SearchFilesAction", 11071, Caption, "", "..."},
    {"SearchProgramsAction", 11072, Caption, "", "..."},
    {"SearchVideoAction", 11215, Caption, "", "..."},
    {"SearchMusicAction", 11074, Caption, "", "..."},
    {"SearchGamesAction", 11075, Caption, "", "..."},
    {"SearchDocumentsAction", 11076, Caption, "", "..."},
    // Help menu
    {"HelpMenuItems", 11080},
    {"ContentsAction", 11081},
    {"HomePageAction", 11082},
    {"OnlineSupportAction", 11093},
    {"BugReportAction", 11083, CaptionAndHint},
    {"SocialPageAction", 11200, TitleCaption},
    {"SocialPageAction", 11084, Hint},
    {"SocialPageAction", 11201, HintLine},
    {"SocialPageAction", 11202, HintLine},
    {"SocialPageAction", 11203, HintLine},
    {"SocialPageAction", 11204, HintLine},
    {"SocialPageAction", 11205, HintLine},
    {"ForumPageAction", 11084},
    {"FaceBookPageAction", 11201},
    {"TwitterPageAction", 11202},
    {"InstagramPageAction", 11203},
    {"VkontaktePageAction", 11204},
    {"OdnoklassnikiPageAction", 11205},
    {"AboutAction", 11085},
    // Tools and portal
    {"DialAction", 11245},
    {"PluginsAction", 15550},
    {"PluginsMainMenuAction", 11282},
    {"HistoryAction", 12110},
    {"QKTopCommentsMenuItem", 11261},
    {"QKTopCommentsMenuItemLV", 11261},
    {"QKTopCommentsHistoryMenuItemLV", 11261},
    {"AddCommentToQKTopAction", 11262},
    {"ReadCommentsOnQKTopAction", 11263},
    {"FindMirrorsAction", 30353},
    // Columns and the list's headers
    {"UseLVGridLinesAction", 12025},
    {"LVResetToDefAction", 13087, Caption, "", "..."},
    {.Step = [](TMainForm &form) { form.ListColumns->ApplyLanguage(); }},
    // Status bar and speed
    {"CopyURLFromStatusBarMenuItem", 12305},
    {"UpdateStatusBarAction", 12019, Hint},
    {.Step = [](TMainForm &form) { form.MainStatusBar->ApplyLanguage(); }},
    {.Step = [](TMainForm &form) { form.IndicatorPanel->ReconfigureSpeedIndicator(); }},
    // Tree and history commands
    {"AddNodeAction", 12070},
    {"EditNodeAction", 12071},
    {"DeleteNodeAction", 12072},
    {"MoveNodeUpAction", 12073},
    {"MoveNodeDownAction", 12074},
    {"ClearDeletedAction", 12075},
    {"ActiveAutoUpdateAction", 12076},
    {"DeleteFromHistoryAction", 12080},
    {"UseHistoryAction", 12081},
    {"HistoryOptionsAction", 12082},
    {"HistorySummaryAction", 12083},
    // Speed modes and hot keys
    {"UnlimitedSMAction", 15061},
    {"AverageSMAction", 15062},
    {"SlowSMAction", 15063},
    {"SmartSMAction", 15064},
    {"ManualSMAction", 15069},
    {.Step = [](TMainForm &form) { form.ApplyHotKeyShortcuts(); }},
    // Search box
    {.Step =
         [](TMainForm &form) {
             TQuickSearch &search = *form.QuickSearch;
             // std::exchange stores the new hint and hands back the one it replaces, so both texts
             // are in place before UpdateSearchBoxHint runs. The new text comes from KeptTexts,
             // which ApplyLanguage has refilled before the first row.
             search.PreviousSearchBoxHint = std::exchange(search.SearchBoxHint, form.KeptTexts[12350]);
             search.UpdateSearchBoxHint();
         }},
    {.Step =
         [](TMainForm &form) {
             if (form.HelpCommands->SearchWindow)
                 form.HelpCommands->SearchWindow->ApplyLanguage();
         }},
    {"SSComboBox_new", 12351, Hint},
    {"FastSearchSpeedButton", 12352, Hint},
    // Temporary stop
    {"min5_TemporaryStartStopMenu", 11305, Caption, "5 "},
    {"min10_TemporaryStartStopMenu", 11305, Caption, "10 "},
    {"min20_TemporaryStartStopMenu", 11305, Caption, "20 "},
    {"min30_TemporaryStartStopMenu", 11305, Caption, "30 "},
    {"min60_TemporaryStartStopMenu", 11306, Caption, "1 "},
    {"min120_TemporaryStartStopMenu", 11306, Caption, "2 "},
    {"UserTimeDialog_TemporaryStartStopMenu", 11307},
    {"TemporaryStartStopActionMenu", 11301},
    {.Step = [](TMainForm &form) { form.TemporaryStop->ApplyLanguage(); }},
    {"SmartSMAction", 15068, Hint},
    {.Step = [](TMainForm &form) { form.WebPanel->ApplyWebPanelLanguage(); }},
    // A hint taken from a caption stays in the language it was taken in.
    {.Step = [](TMainForm &form) { form.HintsFromCaptions(); }},
    // Log panel
    {.Step = [](TMainForm &form) { form.LogPanel->ApplyLanguage(); }},
    {"AddNewSectionAction", 12136},
    {"ClearMaxSectionsLimitAction", 12138},
    {.Step = [](TMainForm &form) { form.SectionCommands->ApplyLanguage(); }},
    // History panel
    {"SFilesSpeedButton", 12120},
    {"CloseHistoryBitBtn", 12182, Hint},
    // Reserved tree nodes
    {.Step = [](TMainForm &form) { form.CategoryView->ApplyLanguage(); }},
};

// Finds out by casts what kind of control it was given: an action, a menu or a button. An object
// of another kind matches no cast and keeps what it shows, without a message, so a caption row for
// such a control has no effect.
void setCaption(QObject *control, const QString &caption)
{
    if (auto *action = qobject_cast<QAction *>(control))
        TMainForm::SetActionCaption(action, caption);
    else if (auto *menu = qobject_cast<QMenu *>(control))
        menu->setTitle(caption);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->setText(caption);
}

// The counterpart of setHint that the HintLine role needs to add to a hint. An action's hint is
// read from its status tip, a widget's from its tool tip, and another object gives an empty
// string.
QString hintOf(const QObject *control)
{
    if (auto *action = qobject_cast<const QAction *>(control))
        return action->statusTip();
    if (auto *widget = qobject_cast<const QWidget *>(control))
        return widget->toolTip();
    return {};
}

// The menu is tested before the widget because a QMenu is itself a QWidget. In the other order the
// hint would go to the menu's own tool tip and not to its action.
void setHint(QObject *control, const QString &hint)
{
    if (auto *action = qobject_cast<QAction *>(control))
        TMainForm::SetActionHint(action, hint);
    else if (auto *menu = qobject_cast<QMenu *>(control))
        TMainForm::SetActionHint(menu->menuAction(), hint);
    else if (auto *widget = qobject_cast<QWidget *>(control))
        widget->setToolTip(hint);
}

// Writes one row's text to its control in the way the role asks. Callers look the text up first; a
// row with a step must not come here, as it names no control.
void applyRow(QObject *control, const TLanguageRow &row, const QString &text)
{
    // Before and After frame the text for a plain caption or hint: the ten minute row puts "10 "
    // in front of text 11305, and the search rows put "..." behind theirs. The other roles work
    // with the bare text, or with no text at all.
    const QString framed = QLatin1String(row.Before) + text + QLatin1String(row.After);
    switch (row.Role) {
    case Caption:
        setCaption(control, framed);
        break;
    case Hint:
        setHint(control, framed);
        break;
    case CaptionAndHint:
        setCaption(control, framed);
        setHint(control, framed);
        break;
    case HintLine:
        // Adds to the hint that is there now, so a row that sets the whole hint must stand earlier
        // in the table. Without it, each change of language would append another line to the old
        // text. SocialPageAction shows the order: a Hint row, then five HintLine rows.
        setHint(control, hintOf(control) + u'\n' + text);
        break;
    case TitleCaption:
        setCaption(control, text + u' ' + AppContext().ApplicationTitle);
        break;
    case TitleTemplate:
        // TitleCaption puts the program's title after the text. Here the text is a template, so
        // each language decides where the title stands.
        setCaption(control, FormatTemplate(text, AppContext().ApplicationTitle));
        break;
    case HintFromCaption:
        // Reads the caption the control has at this moment, so the row must follow the one that
        // sets the caption. FTPExplorerAction gets its caption from 11243 first and its hint from
        // this role later.
        setHint(control, ControlCaption(control));
        break;
    case HintAndKeys:
        // In this role After is a key sequence in Qt's portable form and not text to append. It is
        // converted to the platform's way of writing keys, so "Shift+Del" ends the hint as the
        // user knows it, in brackets. This only describes the keys; no shortcut is set here.
        setHint(control, text + QStringLiteral(" (") +
                             QKeySequence::fromString(QLatin1String(row.After), QKeySequence::PortableText)
                                 .toString(QKeySequence::NativeText) +
                             u')');
        break;
    }
}

} // namespace

// The span looks into the constant table itself, so it is cheap to pass on and stays valid for the
// whole run.
std::span<const TLanguageRow> MainLanguageRows()
{
    return LanguageRows;
}

// Reads back what the control shows now, for the same three kinds that setCaption writes. Another
// kind of object gives an empty string. Unlike LanguageCaption, it does not consult the table, so
// the answer includes changes made since the language was applied.
QString ControlCaption(const QObject *control)
{
    if (auto *action = qobject_cast<const QAction *>(control))
        return TMainForm::ActionCaption(action);
    if (auto *menu = qobject_cast<const QMenu *>(control))
        return menu->title();
    if (auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    return {};
}

// Tells which caption the table gives the control in the loaded language, without touching the
// control. The first row with its object name and a role of Caption or CaptionAndHint wins. Steps
// have no name and are skipped, and so are the title roles: ShowMinimizeAction, captioned through
// TitleCaption, gives an empty string. The control must not be null.
QString LanguageCaption(const TMainForm &form, const QObject *control)
{
    for (const TLanguageRow &row : LanguageRows)
        if (row.Name && control->objectName() == QLatin1String(row.Name) &&
            (row.Role == Caption || row.Role == CaptionAndHint))
            return QLatin1String(row.Before) + form.MainText(row.Id) + QLatin1String(row.After);
    return {};
}

QString TMainForm::LanguageText(TLanguageSection section, int id) const
{
    // Without a loaded language the answer is an empty string, so a caller may ask at any time but
    // must be ready for no text.
    return Language ? Language->GetText(section, id) : QString();
}

QString TMainForm::MainText(int id) const
{
    // The section comes from the id itself: 14211 is looked up among the user messages, 13054
    // among the general ones. A text kept in a section that does not match its number has to be
    // fetched through LanguageText.
    return LanguageText(sectionOfId(id), id);
}

void TMainForm::ApplyLanguage()
{
    // With no language loaded, the rows would overwrite the present captions with empty strings,
    // so the window keeps what it shows.
    if (!Language)
        return;
    // This must come before the rows: the search box step reads a kept text, and the start, stop
    // and delete captions updated after the loop are built from kept texts too. Refilled later,
    // they would still show the previous language.
    KeptTexts.Refill([this](int id) { return MainText(id); });
    for (const TLanguageRow &row : LanguageRows) {
        // A step takes the whole row. Otherwise the control is searched for by object name at any
        // depth below this window, on every call, so one created later gets its text the next
        // time. An object renamed without its row being renamed is passed over silently.
        if (row.Step) {
            row.Step(*this);
        } else if (QObject *control = findChild<QObject *>(QLatin1String(row.Name))) {
            // A HintFromCaption row has id 0 and takes its text from the control, so there is
            // nothing to look up.
            applyRow(control, row, row.Role == HintFromCaption ? QString() : MainText(row.Id));
        }
    }
    // The captions that follow the selection, the counts and the options, from the kept texts.
    UpdateListCommands();
    UpdateWindowCaption();
    // The guard lets a language be applied before the options exist; only this update is then left
    // out.
    if (ProgrammOptions)
        BrwIntActionUpdate();
}

// Gives an action without a hint its own caption as the hint. It has to run after the rows that
// caption those actions, or the hint would repeat an older caption. Only an empty status tip is
// filled, so a hint written by a row is kept.
void TMainForm::HintsFromCaptions()
{
    for (QAction *action : MainActionList)
        if (action->statusTip().isEmpty())
            SetActionHint(action, ControlCaption(action));
}

// Linux's window managers own the window menu, which has no Close item of the program's to rename.
void TMainForm::UpdateSystemMenuClose() {}

void TMainForm::UpdateWindowCaption()
{
    // The word brings its own trailing space. The title thus reads title, "Portable", version, or
    // just title and version, with single spaces in both cases.
    const QString portable = AppContext().PortableMode ? QStringLiteral("Portable ") : QString();
    setWindowTitle(AppContext().ApplicationTitle + u' ' + portable + ProductVersion);
}

// Lends the list out while the window keeps ownership, so a caller must not delete it and has to
// expect null when there is no list. SitePasswords and ProxyServers work in the same way.
TMyNodeList *TMainForm::Categories() const
{
    return categories.get();
}

TSitePasswordList *TMainForm::SitePasswords() const
{
    return sitePasswords.get();
}

TProxyList *TMainForm::ProxyServers() const
{
    return ProxyList.get();
}
