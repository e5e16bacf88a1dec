/*
 * Creates the main window's command areas and keeps the texts of its actions in order. buildMenus
 * makes the areas one after another, and a constructor that is given the form can use only those
 * members that were assigned before it. Actions made through NewAction or newAction are collected
 * in MainActionList. An action's text can hold a caption and a hot-key label parted by a tab:
 * SetActionCaption joins the two and ActionCaption takes the caption back out.
 */
#include "mainwindow/MainF.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeView>

#include "dialogs/FormParts.h"
#include "mainwindow/ArchiveCommands.h"
#include "mainwindow/FormShortcuts.h"
#include "mainwindow/OptionToggles.h"
#include "mainwindow/MalwareScan.h"
#include "mainwindow/AutoActions.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/CopyMoveSortCommands.h"
#include "mainwindow/DeleteWithFile.h"
#include "mainwindow/DesktopActions.h"
#include "mainwindow/DialUp.h"
#include "mainwindow/FileShellMenu.h"
#include "mainwindow/LauncherProgress.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/ExplorerCommands.h"
#include "mainwindow/OpenCommands.h"
#include "mainwindow/SectionCommands.h"
#include "mainwindow/SiteRuleCommands.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/ColourModeMenu.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/ListExport.h"
#include "mainwindow/ListFileCommands.h"
#include "mainwindow/SettingsBackup.h"
#include "mainwindow/MainFont.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/FindInList.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/PluginsMenu.h"
#include "mainwindow/PortalNews.h"
#include "mainwindow/QuickSearch.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/ProgramNotices.h"
#include "mainwindow/SpeedModes.h"
#include "mainwindow/AntivirusCommands.h"
#include "mainwindow/EventSounds.h"
#include "mainwindow/CategoryAutoUpdate.h"
#include "mainwindow/HelpCommands.h"
#include "mainwindow/LanguageMenu.h"
#include "mainwindow/CategoryTreeDrops.h"
#include "mainwindow/Scheduler.h"
#include "mainwindow/Skin.h"
#include "mainwindow/SkinPictures.h"
#include "mainwindow/SkinsMenu.h"
#include "mainwindow/TemporaryStop.h"
#include "mainwindow/TrayArea.h"
#include "mainwindow/WindowCommands.h"
#include "mainwindow/UserActivity.h"
#include "mainwindow/WebPanel.h"
#include "integration/NetActivity.h"
#include "mainwindow/StatisticsReport.h"
#include "mainwindow/ConverterHandOff.h"
#include "mainwindow/ToolPrograms.h"
#include "mainwindow/UpdateCheck.h"
#include "foundation/Language.h"

void TMainForm::SetActionHint(QAction *action, const QString &hint)
{
    // A hint taken from a caption is read, not pressed.
    const QString shown = WithoutMnemonic(hint);
    // An action without a tool tip of its own falls back on its text, so the hint is set outright.
    action->setToolTip(shown);
    action->setStatusTip(shown);
}

// Changes the caption without losing the hot-key label. The label is kept in a property because
// setText replaces the whole text, and it goes after a tab, where menus show the shortcut. Caption
// "Start" with label "F5" gives "Start", a tab, then "F5". Without a label the text is the caption
// alone, and the icon text is cleared so that Qt derives it from the text.
void TMainForm::SetActionCaption(QAction *action, const QString &caption)
{
    const QString label = action->property(HotKeyLabelProperty).toString();
    action->setText(label.isEmpty() ? caption : caption + u'\t' + label);
    // Buttons show the caption alone.
    action->setIconText(label.isEmpty() ? QString() : caption);
}

// Gives the part before the first tab, or the whole text when there is no tab, so the result can
// go back into SetActionCaption without doubling the label.
QString TMainForm::ActionCaption(const QAction *action)
{
    return action->text().section(u'\t', 0, 0);
}

// For areas that connect the triggered signal themselves, as TMainMenu does; hence no method of
// the form is passed on.
QAction *TMainForm::NewAction(const char *name)
{
    return newAction(name, nullptr);
}

// The common way to make a command: both kinds of caller end here, so the action is entered in
// MainActionList whether or not it comes with a method of the form.
QAction *TMainForm::newAction(const char *name, void (TMainForm::*execute)())
{
    QAction *action = NewNamedAction(this, name, execute);
    MainActionList.append(action);
    return action;
}

// Meant to run once: a second call would replace the areas and enter TMainMenu's actions in
// MainActionList again. CategoryView has to exist beforehand, since TMainMenu reads it.
void TMainForm::buildMenus()
{
    ListCommands = std::make_unique<TListCommands>(*this);
    ListFiles = std::make_unique<TListFileCommands>(*this);
    ListExport = std::make_unique<TListExport>(*this);
    Backup = std::make_unique<TSettingsBackup>(*this);
    Tray = std::make_unique<TTrayArea>(*this, parts.SystemTrayAvailable);
    // TMainMenu takes actions out of ListCommands, ListFiles, ListExport, Backup and Tray while it
    // is being built. Moved above one of these, it would dereference a null pointer.
    MainMenu = std::make_unique<TMainMenu>(*this);
    ListColumns = std::make_unique<TListColumns>(*this);
    ColourModeMenu = std::make_unique<TColourModeMenu>(*this);
    MainFont = std::make_unique<TMainFont>(*this);
    DropBasket = std::make_unique<TDropBasket>(*this, parts.NewDropBasketWindow);
    AutoUpdate = std::make_unique<TCategoryAutoUpdate>(*this);
    WindowCommands = std::make_unique<TWindowCommands>(*this, parts.NewAboutForm);
    HelpCommands = std::make_unique<THelpCommands>(*this);
    Antivirus = std::make_unique<TAntivirusCommands>(*this);
    EventSounds = std::make_unique<TEventSounds>(*this);
    UserActivity = std::make_unique<TUserActivity>(*this);
    // The one area built without the form, so its constructor does not depend on the members set
    // before it.
    NetworkActivity = std::make_unique<TNetworkActivity>();
    StatisticsReport = std::make_unique<TStatisticsReport>(*this);
    Scheduler = std::make_unique<TScheduler>(*this);
    AutoActions = std::make_unique<TAutoActions>(*this);
    TemporaryStop = std::make_unique<TTemporaryStop>(*this);
    Explorer = std::make_unique<TExplorerCommands>(*this, parts.NewSiteExplorer);
    SiteRules = std::make_unique<TSiteRuleCommands>(*this, parts.NewSiteRuleWindow);
    TreeDrops = std::make_unique<TCategoryTreeDrops>(*this);
    // Two entries of parts are needed here, so they travel together in one TDialUpParts.
    DialUp = std::make_unique<TDialUp>(*this, TDialUpParts{parts.NewRemoteAccess, parts.NewDialUpWindow});

    CopyMoveSort = std::make_unique<TCopyMoveSortCommands>(*this);
    SectionCommands = std::make_unique<TSectionCommands>(*this);
    OpenCommands = std::make_unique<TOpenCommands>(*this);
    DeleteWithFile = std::make_unique<TDeleteWithFile>(*this);
    FileShellMenu = std::make_unique<TFileShellMenu>(*this);
    LauncherProgress = std::make_unique<TLauncherProgress>(*this);
    DesktopActions = std::make_unique<TDesktopActions>(*this);

    Archives = std::make_unique<TArchiveCommands>(*this);
    MalwareScan = std::make_unique<TMalwareScan>(*this);
    UpdateCheck = std::make_unique<TUpdateCheck>(*this);
    Tools = std::make_unique<TToolPrograms>(*this);
    Converter = std::make_unique<TConverterHandOff>(*this);
    PluginsMenu = std::make_unique<TPluginsMenu>(*this);
    MainToolBar = std::make_unique<TMainToolBar>(*this);
    QuickSearch = std::make_unique<TQuickSearch>(*this);
    SpeedModes = std::make_unique<TSpeedModes>(*this);
    IndicatorPanel = std::make_unique<TIndicatorPanel>(*this);
    Notices = std::make_unique<TProgramNotices>(*this);
    ListFind = std::make_unique<TFindInList>(*this, parts.RunFindWindow);
    Skin = std::make_unique<TMySkin>(*this);
    SkinsMenu = std::make_unique<TSkinsMenu>(*this);
    LanguageMenu = std::make_unique<TLanguageMenu>(*this);
    SkinPictures = std::make_unique<TSkinPictures>(*this);
    News = std::make_unique<TPortalNews>(*this);
    WebPanel = std::make_unique<TWebPanel>(*this, parts.NewWebBrowser);
    OptionToggles = std::make_unique<TOptionToggles>(*this);
    FormShortcuts = std::make_unique<TFormShortcuts>(*this);
    // Made once MainMenu, Tray and TemporaryStop exist: the first supplies the menu, and the
    // handler dereferences the other two.
    connect(MainMenu->ActionMenu, &QMenu::aboutToShow, this, &TMainForm::ActionMenuItemClick);
}

// Runs on aboutToShow, so both updates are finished before the menu is on the screen.
void TMainForm::ActionMenuItemClick()
{
    // The Action menu holds the tray menu's temporary-stop submenu itself, so updating it is enough.
    Tray->TrayIconPopupMenuPopup();
    TemporaryStop->TimeTemporaryStartStopMenuClick();
}
