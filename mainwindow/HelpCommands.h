#pragma once

#include <QList>
#include <QObject>
#include <memory>

#include "foundation/NetDeclarations.h"

class QAction;
class QMenu;
class TMainForm;
class TNewSearchForm;

// Commands that leave the download list for the user's browser or another window: the help pages, the
// web search by category and the maker's forum, terms and social pages.
class THelpCommands final : public QObject
{
public:
    // Builds the commands into the Help menu, which exists already, and the Search menu before it.
    explicit THelpCommands(TMainForm &form);
    ~THelpCommands() override;

    void UpdateCommands();

    QAction *ContentsAction = nullptr;
    QMenu *SearchMenu = nullptr; // SearchMenuItem
    // SearchFilesAction, SearchProgramsAction, SearchGamesAction, SearchMusicAction, SearchVideoAction,
    // SearchDocumentsAction: the search window's categories 0 to 5.
    QList<QAction *> SearchActions;
    QAction *ForumPageAction = nullptr;
    QAction *TermsOfUseAction = nullptr; // in no menu: the about window's link runs it
    QAction *SocialPageAction = nullptr;
    QMenu *SocialPopupMenu = nullptr;
    // FaceBookPageAction, TwitterPageAction, InstagramPageAction, VkontaktePageAction,
    // OdnoklassnikiPageAction.
    QList<QAction *> SocialPageActions;

    // The maker's pages; an empty address hides its command.
    TMakerPages Pages = MakerPages;

    void ContentsActionExecute();
    // The web-search window on category (-1 keeps its last query and category).
    void SearchActionExecute(int category);
    // Made on first use and kept.
    std::unique_ptr<TNewSearchForm> SearchWindow;
    void ForumPageActionExecute();
    void TermsOfUseActionExecute();
    // Pops the social pages up below the toolbar's button of the command; nothing without that button.
    void SocialPageActionExecute();

private:
    TMainForm &form;
};
