/*
 * Builds the favourites menu and carries out its commands. Two fixed commands and a separator come
 * first, followed by items made from the flat list in Favorites, whose entries form a tree through
 * their parent IDs. Adding and organising each open a dialog on that list and then rebuild the
 * menu. An item keeps just its entry's ID and looks it up again on a click, so replacing the whole
 * list leaves no stale pointer in the menu.
 */
#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <tuple>

#include "widgets/FormParts.h"
#include "foundation/AppContext.h"
#include "foundation/NumberTexts.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"
#include "siteexplorer/AddFavoriteF.h"
#include "siteexplorer/ArrangeFavoritesF.h"
#include "siteexplorer/FileFolder.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

constexpr int siteExplorerFavoritesResultOK = 1;
// Add, organise and the separator stay when the favourites are listed again.
constexpr int fixedFavoriteItems = 3;

} // namespace

// Must run before RebuildFavoritesMenu and ApplyLanguage, which use the menu without a null test.
// fixedFavoriteItems counts the three items made here, so the two must change together.
void TSiteExplorerForm::buildFavoritesMenu()
{
    AddFavoriteAction =
        NewNamedAction(this, "AddFavoriteAction", &TSiteExplorerForm::AddFavoriteActionExecute);
    ArrangeFavoritesAction =
        NewNamedAction(this, "ArrangeFavoritesAction", &TSiteExplorerForm::ArrangeFavoritesActionExecute);
    FavoritesMenuItem = NewNamed<QMenu>(this, "FavoritesMenuItem");
    FavoritesMenuItem->addActions({AddFavoriteAction, ArrangeFavoritesAction});
    FavoritesMenuItem->addSeparator();
}

void TSiteExplorerForm::RebuildFavoritesMenu()
{
    // A copy of the action list keeps the indexes steady while items are removed: 0 to 2 stay, and
    // removal starts at 3.
    const QList<QAction *> items = FavoritesMenuItem->actions();
    for (qsizetype index = fixedFavoriteItems; index < items.size(); ++index) {
        FavoritesMenuItem->removeAction(items[index]);
        // A folder's item is its submenu's own action and goes with the submenu.
        if (QMenu *folder = items[index]->menu())
            delete folder;
        else
            delete items[index];
    }
    if (Favorites)
        addFavoriteItems(FavoritesMenuItem, 0);
}

// Adds the entries whose parent is the given ID, in list order, and calls itself for each folder:
// a folder with ID 5 receives the entries whose ParentID is 5. The top level is parent 0.
void TSiteExplorerForm::addFavoriteItems(QMenu *menu, qint32 parentID)
{
    for (const auto &entry : Favorites->Items) {
        if (entry->ParentID != parentID)
            continue;
        QAction *item = nullptr;
        if (entry->FavoriteType == FavoriteFolder) {
            auto *folder = new QMenu(entry->Name, menu);
            folder->setIcon(FTPExpTreeViewImageList.value(ImageFolderListed));
            item = menu->addMenu(folder);
            addFavoriteItems(folder, entry->ID);
        } else {
            item = menu->addAction(FTPExpTreeViewImageList.value(ImageFavorite), entry->Name);
        }
        item->setData(entry->ID);
        connect(item, &QAction::triggered, this, [this, id = entry->ID] { FavoriteMenuItemClick(id); });
    }
}

void TSiteExplorerForm::FavoriteMenuItemClick(qint32 id)
{
    // The && binds before the ?:, so a missing list or an ID of 0 or less gives null, and nothing
    // opens.
    if (const TMyFavorite *favorite = id > 0 && Favorites ? Favorites->FindByID(id) : nullptr)
        OpenURL(favorite->URL, favorite->User, favorite->Password);
}

void TSiteExplorerForm::AddFavoriteActionExecute()
{
    QString name, url, user, password;
    const TFileFolder *folder = NodeFolder(TreeView->currentItem());
    // With no host behind the current node the four texts stay empty, and the dialog opens all the
    // same.
    if (const TMainHost *host = folder ? folder->MainHost() : nullptr) {
        name = host->ServerName();
        // The password goes with the login, never inside the stored address.
        url = folder->GetShownURL();
        std::tie(user, password) = ListingLogin(*host);
    }
    TAddFavoriteForm window(mainForm, this);
    window.ExecuteAdd(Favorites.get(), name, url, user, password);
    RebuildFavoritesMenu();
}

void TSiteExplorerForm::ArrangeFavoritesActionExecute()
{
    TArrangeFavoritesForm window(mainForm, this);
    // The dialog works on the live list, so after a failed save the changes are still in memory
    // and in the menu.
    if (window.Execute(Favorites.get()) == siteExplorerFavoritesResultOK) {
        if (!Favorites->SaveToFile())
            ShowMainWindowMessageBox(TMessageBox{
                .Caption = general(13053),
                .Text = FormatTemplate(mainForm.LanguageText(TLanguageSection::DownloadMessages, 20011),
                                       Favorites->FileName),
                .CountdownSeconds = 60,
                .Owner = this});
    } else {
        // What the file holds, also when there is none: the organiser's changes must not survive a cancel.
        Favorites = std::make_unique<TMyFavoriteList>(Favorites->FileName);
    }
    RebuildFavoritesMenu();
}
