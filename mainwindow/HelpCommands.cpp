/*
 * Creates the help, forum, terms, social and search commands, places them in the menus and runs
 * them. Most of them open a page in another program or the web-search window. The Pages member
 * decides which page commands are visible, and UpdateCommands applies it at construction and each
 * time the Help menu opens. The constructor relies on the form's window commands, Help menu and
 * menu bar being there already.
 */
#include "mainwindow/HelpCommands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "dialogs/SearchNewF.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/QuickSearch.h"
#include "mainwindow/WindowCommands.h"

namespace {

// The position in this list is the category number passed to the search window, from 0 for files
// to 5 for documents, so the order must not change on its own.
constexpr const char *searchActionNames[] = {"SearchFilesAction", "SearchProgramsAction",
                                             "SearchGamesAction", "SearchMusicAction",
                                             "SearchVideoAction", "SearchDocumentsAction"};
// The position here is the index into Pages.SocialPages; both lists have to keep the same order.
constexpr const char *socialActionNames[] = {"FaceBookPageAction", "TwitterPageAction", "InstagramPageAction",
                                             "VkontaktePageAction", "OdnoklassnikiPageAction"};
const QStringList forumLanguages{QStringLiteral("Ukrainian"), QStringLiteral("Russian"),
                                 QStringLiteral("Belarusian")};

} // namespace

THelpCommands::THelpCommands(TMainForm &form) : form(form)
{
    // Takes a member function or a lambda. Connecting with this object as context ends the
    // connection when it is destroyed.
    const auto command = [&](const char *name, auto execute) {
        QAction *action = form.NewAction(name);
        connect(action, &QAction::triggered, this, execute);
        return action;
    };
    ContentsAction = command("ContentsAction", &THelpCommands::ContentsActionExecute);
    ContentsAction->setShortcut(QKeySequence(Qt::Key_F1));
    ForumPageAction = command("ForumPageAction", &THelpCommands::ForumPageActionExecute);
    TermsOfUseAction = command("TermsOfUseAction", &THelpCommands::TermsOfUseActionExecute);
    SocialPageAction = command("SocialPageAction", &THelpCommands::SocialPageActionExecute);
    SocialPopupMenu = new QMenu(&form);
    SocialPopupMenu->setObjectName(QStringLiteral("SocialPopupMenu"));
    for (int page = 0; page < int(std::size(socialActionNames)); ++page) {
        QAction *action = command(socialActionNames[page], [this, page] {
            // Pages is public and may hold fewer addresses than there are actions, so the index is
            // checked when the action is triggered. The page number is captured by value because
            // the loop variable is gone by then.
            if (page < Pages.SocialPages.size())
                ShellOpen(&this->form, Pages.SocialPages[page], QString());
        });
        SocialPageActions.append(action);
        SocialPopupMenu->addAction(action);
    }
    for (int category = 0; category < int(std::size(searchActionNames)); ++category)
        SearchActions.append(command(searchActionNames[category], [this, category] { SearchActionExecute(category); }));

    QMenu *help = form.WindowCommands->HelpMenu;
    // For an empty menu this is null, and Qt then appends instead of inserting. The finished order
    // is contents, separator, the earlier entries, forum, social pages, separator, about.
    QAction *first = help->actions().value(0);
    help->insertActions(first, {ContentsAction});
    help->insertSeparator(first);
    help->insertActions(form.WindowCommands->AboutAction,
                        {ForumPageAction, SocialPageAction});
    help->insertSeparator(form.WindowCommands->AboutAction);
    connect(help, &QMenu::aboutToShow, this, &THelpCommands::UpdateCommands);
    SearchMenu = new QMenu(&form);
    SearchMenu->setObjectName(QStringLiteral("SearchMenuItem"));
    SearchMenu->addActions(SearchActions);
    form.menuBar()->insertMenu(help->menuAction(), SearchMenu);
    // Called last because it touches the forum, terms and social actions, which must all exist.
    UpdateCommands();
}

// The forum needs both a listed language and an address. A social page beyond the end of the list
// reads as empty and is hidden, and the common social command shows as soon as one page has an
// address.
void THelpCommands::UpdateCommands()
{
    const QString language = form.ProgrammOptions ? form.ProgrammOptions->Language : QString();
    ForumPageAction->setVisible(forumLanguages.contains(language) && !Pages.ForumPage.isEmpty());
    TermsOfUseAction->setVisible(!Pages.TermsPage.isEmpty());
    bool anySocialPage = false;
    for (int page = 0; page < SocialPageActions.size(); ++page) {
        const bool shown = !Pages.SocialPages.value(page).isEmpty();
        SocialPageActions[page]->setVisible(shown);
        anySocialPage = anySocialPage || shown;
    }
    SocialPageAction->setVisible(anySocialPage);
}

void THelpCommands::ContentsActionExecute()
{
    form.ContentsActionExecute();
}

THelpCommands::~THelpCommands() = default;

// The window is built on the first call and reused, which lets -1 find the last query again.
void THelpCommands::SearchActionExecute(int category)
{
    if (!SearchWindow)
        SearchWindow = std::make_unique<TNewSearchForm>(form, form.SearchHistory, &form);
    SearchWindow->Execute(category);
    // The window may have searched or removed queries.
    form.QuickSearch->FillQuickSearchBox();
}

void THelpCommands::ForumPageActionExecute()
{
    if (!Pages.ForumPage.isEmpty())
        ShellOpen(&form, form.AddLanguageParam(Pages.ForumPage), QString());
}

void THelpCommands::TermsOfUseActionExecute()
{
    if (!Pages.TermsPage.isEmpty())
        ShellOpen(&form, form.AddLanguageParam(Pages.TermsPage), QString());
}

// The button exists only while the command is on the toolbar. The menu opens at the button's lower
// edge, 3 pixels in from its left side, in screen coordinates as popup expects.
void THelpCommands::SocialPageActionExecute()
{
    QToolBar *toolBar = form.MainToolBar->ToolBar;
    QWidget *button = toolBar ? toolBar->widgetForAction(SocialPageAction) : nullptr;
    if (!button)
        return;
    SocialPopupMenu->popup(button->mapToGlobal(QPoint(3, button->height())));
}
