/*
 * Builds the site explorer's menu bar from commands owned by the form, its toolbar and the main
 * window, so a menu entry and a tool button can share one QAction. The constructor fixes the order
 * of menus and entries but gives no titles; ApplyLanguage sets those, so it must run after
 * construction and again when the language changes. The form's UpdateActions runs whenever File,
 * Server or Tools is about to open. The help contents entry is an action of its own that triggers
 * the main window's command and copies its look.
 */
#include "siteexplorer/ExplorerMenus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "widgets/FormParts.h"
#include "widgets/ActionTexts.h"
#include "widgets/IMainForm.h"
#include "siteexplorer/ExplorerToolBar.h"
#include "siteexplorer/SiteExplorerF.h"

TExplorerMenus::TExplorerMenus(TSiteExplorerForm &form, IMainForm &mainForm) : form(form), mainForm(mainForm)
{
    form.menuBar()->setObjectName(QStringLiteral("MainMenu"));
    FileMenuItem = newMenu("FileMenuItem");
    FileMenuItem->addActions({form.AddURLsAction, form.OpenInBrowserAction, form.CopyURLAction});
    FileMenuItem->addSeparator();
    FileMenuItem->addAction(form.ExitAction);
    ServerMenuItem = newMenu("ServerMenuItem");
    ServerMenuItem->addActions({form.RefreshAction, form.OpenAllSubfoldersAction});
    ServerMenuItem->addSeparator();
    ServerMenuItem->addActions({form.StopAction, form.DeleteAction});
    ViewMenuItem = newMenu("ViewMenuItem");
    ViewMenuItem->addAction(form.ExplorerToolBar->ToolBarAdjustAction);
    // Made directly rather than by newMenu, which would also put it in the menu bar.
    ColumnsMenuItem = NewNamed<QMenu>(ViewMenuItem, "ColumnsMenuItem");
    ColumnsMenuItem->addActions({form.LVCTypeAction, form.LVCSizeAction, form.LVCDateTimeAction, form.LVCURLAction});
    ViewMenuItem->addMenu(ColumnsMenuItem);
    // The column names are the list's headers too, so their access letters are given here, not written.
    connect(ColumnsMenuItem, &QMenu::aboutToShow, this,
            [this] { TActionTexts::GiveAccessLetters(*ColumnsMenuItem); });
    ToolsMenuItem = newMenu("ToolsMenuItem");
    ToolsMenuItem->addActions({form.FilterAction, form.ClearLogAction, form.ClearURLHistoryListAction});
    ToolsMenuItem->addSeparator();
    ToolsMenuItem->addActions({form.FTPExpOptionsAction, form.OptionsAction});
    // The favourites menu is made elsewhere and just placed here: the order of the calls sets the
    // order in the bar, so it stands between Tools and Help.
    form.menuBar()->addMenu(form.FavoritesMenuItem);
    buildHelpMenu();
    for (QMenu *menu : {FileMenuItem, ServerMenuItem, ToolsMenuItem})
        connect(menu, &QMenu::aboutToShow, &form, &TSiteExplorerForm::UpdateActions);
}

QMenu *TExplorerMenus::newMenu(const char *name)
{
    auto *menu = NewNamed<QMenu>(&form, name);
    form.menuBar()->addMenu(menu);
    return menu;
}

void TExplorerMenus::buildHelpMenu()
{
    HelpMenuItem = newMenu("HelpMenuItem");
    QAction *contents = mainForm.HelpContentsCommand();
    // Help then stays in the bar without entries, and ContentsMenuItem stays null, which
    // ApplyLanguage tests before using it.
    if (!contents)
        return;
    ContentsMenuItem = NewNamed<QAction>(HelpMenuItem, "ContentsMenuItem");
    connect(ContentsMenuItem, &QAction::triggered, contents, &QAction::trigger);
    HelpMenuItem->addActions({ContentsMenuItem, mainForm.HomePageCommand()});
    HelpMenuItem->addSeparator();
    HelpMenuItem->addAction(mainForm.AboutCommand());
}

void TExplorerMenus::ApplyLanguage()
{
    const auto menuText = [this](int id) { return form.LanguageText(TLanguageSection::MainMenu, id); };
    FileMenuItem->setTitle(menuText(11020));
    ServerMenuItem->setTitle(form.other(31920));
    ViewMenuItem->setTitle(menuText(11050));
    ColumnsMenuItem->setTitle(menuText(11051));
    ToolsMenuItem->setTitle(form.other(31940));
    HelpMenuItem->setTitle(menuText(11080));
    if (ContentsMenuItem) {
        const QAction *contents = mainForm.HelpContentsCommand();
        // The entry holds a copy, so the main window's command must have its new text before this
        // runs, or the old caption and hint are taken over.
        ContentsMenuItem->setText(TActionTexts::ActionCaption(contents));
        ContentsMenuItem->setIcon(contents->icon());
        TActionTexts::SetActionHint(ContentsMenuItem, contents->toolTip());
    }
}
