// The favourites organiser over a favourites list of a test, and the explorer's commands around it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>

#include "ExplorerFormFixture.h"
#include "FakeServices.h"
#include "TestFolders.h"
#include "fakes/FakeMainForm.h"
#include "siteexplorer/AddFavoriteF.h"
#include "siteexplorer/ArrangeFavoritesF.h"
#include "siteexplorer/MyFavorites.h"

namespace {

// The in-place editor of a node's caption, while one is open.
QLineEdit *captionEditor(const QTreeWidget *tree)
{
    return tree->viewport()->findChild<QLineEdit *>();
}

// Work (1) holding Mirror (2), Deeper (3) holding Inner (5); Loose (4) at the top level.
void addSampleEntries(TMyFavoriteList &favorites)
{
    favorites.Add(-1, 0, FavoriteFolder, QStringLiteral("Work"), {}, {}, {});
    favorites.Add(-1, 1, FavoritePlace, QStringLiteral("Mirror"), QStringLiteral("ftp://127.0.0.1/m/"), {},
                  {});
    favorites.Add(-1, 1, FavoriteFolder, QStringLiteral("Deeper"), {}, {}, {});
    favorites.Add(-1, 0, FavoritePlace, QStringLiteral("Loose"), QStringLiteral("ftp://127.0.0.1/l/"), {},
                  {});
    favorites.Add(-1, 3, FavoriteFolder, QStringLiteral("Inner"), {}, {}, {});
}

class ArrangeFavorites : public ::testing::Test
{
protected:
    ArrangeFavorites()
    {
        mainForm.LanguageTexts.insert({TLanguageSection::OtherForms, 31980}, QStringLiteral("Favourites"));
        mainForm.LanguageTexts.insert({TLanguageSection::OtherForms, 31998}, QStringLiteral("Name taken"));
        addSampleEntries(favorites);
        form.Favorites = &favorites;
        form.ApplyLanguage();
        form.BuildTree(0, false);
        form.show();
    }
    QTreeWidgetItem *node(qint32 id) const
    {
        for (QTreeWidgetItemIterator it(form.TreeView); *it; ++it)
            if (const TMyFavorite *entry = TArrangeFavoritesForm::NodeEntry(*it); entry && entry->ID == id)
                return *it;
        return nullptr;
    }
    QTreeWidgetItem *top() const { return form.TreeView->topLevelItem(0); }
    void select(qint32 id)
    {
        form.TreeView->setCurrentItem(id ? node(id) : top());
        form.UpdateActions();
    }
    QStringList boxes() const
    {
        return services.MainWindow.callsStartingWith(QStringLiteral("ShowMessageBox"));
    }

    TestFolders folders;
    FakeServices services;
    FakeMainForm mainForm;
    TMyFavoriteList favorites{folders.root() + QStringLiteral("favorites.xml")};
    TArrangeFavoritesForm form{mainForm, nullptr};
};

TEST_F(ArrangeFavorites, TheTreeShowsEveryEntryUnderTheTopNodeAndKeepsTheFoldersState)
{
    ASSERT_EQ(form.TreeView->topLevelItemCount(), 1);
    EXPECT_EQ(top()->text(0), "Favourites");
    EXPECT_TRUE(top()->isExpanded());
    EXPECT_FALSE(top()->flags() & Qt::ItemIsEditable);
    QStringList children;
    for (int i = 0; i < top()->childCount(); ++i)
        children.append(top()->child(i)->text(0));
    EXPECT_EQ(children, (QStringList{"Work", "Loose"}));
    ASSERT_NE(node(5), nullptr);
    EXPECT_EQ(node(5)->parent(), node(3));

    node(1)->setExpanded(true);
    EXPECT_TRUE(favorites.FindByID(1)->Expanded);
    form.BuildTree(2, false);
    EXPECT_TRUE(node(1)->isExpanded());
    EXPECT_FALSE(node(3)->isExpanded());
    EXPECT_EQ(form.TreeView->currentItem(), node(2));
}

TEST_F(ArrangeFavorites, ANewFolderTakesTheFirstFreeNumberAndGoesIntoEditing)
{
    favorites.Add(-1, 1, FavoriteFolder, QStringLiteral("new folder #1"), {}, {}, {});
    favorites.Add(-1, 1, FavoriteFolder, QStringLiteral("New folder #2"), {}, {}, {});
    form.BuildTree(0, false);
    select(2);
    EXPECT_FALSE(form.NewFolderAction->isEnabled()); // a favourite holds nothing
    select(1);
    ASSERT_TRUE(form.NewFolderAction->isEnabled());
    form.NewFolderAction->trigger();
    const TMyFavorite *made = favorites.Items.back().get();
    EXPECT_EQ(made->Name, "New folder #3");
    EXPECT_EQ(made->ParentID, 1);
    EXPECT_EQ(made->FavoriteType, FavoriteFolder);
    EXPECT_EQ(form.TreeView->currentItem(), node(made->ID));
    EXPECT_TRUE(node(1)->isExpanded());
    EXPECT_TRUE(captionEditor(form.TreeView));

    select(0);
    form.NewFolderAction->trigger();
    EXPECT_EQ(favorites.Items.back()->Name, "New folder #1");
    EXPECT_EQ(favorites.Items.back()->ParentID, 0);
}

TEST_F(ArrangeFavorites, RenamingInPlaceRefusesASiblingsNameAndAnEmptyOne)
{
    node(3)->setText(0, QStringLiteral("mirror"));
    EXPECT_EQ(boxes(), QStringList{"ShowMessageBox(1, , Name taken, 60, OK, OK)"});
    EXPECT_EQ(node(3)->text(0), "Deeper");
    EXPECT_EQ(favorites.FindByID(3)->Name, "Deeper");

    node(3)->setText(0, QString());
    EXPECT_EQ(node(3)->text(0), "Deeper");

    node(3)->setText(0, QStringLiteral("Loose")); // a name of another folder's entry is free here
    EXPECT_EQ(favorites.FindByID(3)->Name, "Loose");
    EXPECT_EQ(boxes().size(), 1);
}

TEST_F(ArrangeFavorites, DropsFollowTheFavouritesRules)
{
    struct Case
    {
        const char *name;
        qint32 dragged; // 0: the top node
        qint32 target;  // 0: the top node
        bool allowed;
    };
    const Case cases[] = {
        {"a folder onto its own subfolder", 1, 5, false},
        {"a folder onto a favourite", 3, 4, false},
        {"a folder onto the folder it is in", 3, 1, false},
        {"a folder onto itself", 3, 3, false},
        {"the top node onto a folder", 0, 1, false},
        {"a top-level folder onto the top node", 1, 0, false},
        {"a folder into a folder of another branch", 5, 1, true},
        {"a nested folder onto the top node", 3, 0, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        select(test.dragged);
        EXPECT_EQ(form.DropAllowed(test.target ? node(test.target) : top()), test.allowed);
    }

    // A top-level entry of the same name keeps a folder from moving up.
    favorites.Add(-1, 0, FavoritePlace, QStringLiteral("inner"), {}, {}, {});
    form.BuildTree(0, false);
    select(5);
    EXPECT_FALSE(form.DropAllowed(top()));

    select(3);
    form.DropOn(top());
    EXPECT_EQ(favorites.FindByID(3)->ParentID, 0);
    EXPECT_EQ(node(3)->parent(), top());
    EXPECT_EQ(form.TreeView->currentItem(), node(3));
    EXPECT_EQ(node(5)->parent(), node(3));
}

TEST_F(ArrangeFavorites, UpAndDownMoveAmongSiblingsOnlyAndDeleteTakesTheSubtree)
{
    select(2); // first in Work, though Work itself comes before it in the list
    EXPECT_FALSE(form.UpAction->isEnabled());
    EXPECT_FALSE(form.UpButton->isEnabled());
    EXPECT_TRUE(form.DownAction->isEnabled());
    form.DownAction->trigger();
    EXPECT_EQ(node(1)->child(0)->text(0), "Deeper");
    EXPECT_EQ(node(1)->child(1)->text(0), "Mirror");
    EXPECT_EQ(form.TreeView->currentItem(), node(2));

    select(0);
    EXPECT_FALSE(form.DeleteAction->isEnabled());
    EXPECT_FALSE(form.UpAction->isEnabled());
    select(1);
    form.DeleteAction->trigger();
    EXPECT_EQ(favorites.Items.size(), 1u);
    EXPECT_EQ(favorites.Items.front()->Name, "Loose");
    EXPECT_EQ(top()->childCount(), 1);
}

TEST_F(ArrangeFavorites, EditingAFavouriteGoesThroughTheAddWindowAndAFolderIntoPlace)
{
    select(2);
    QTimer::singleShot(0, [] {
        auto *editor = qobject_cast<TAddFavoriteForm *>(QApplication::activeModalWidget());
        ASSERT_TRUE(editor);
        editor->NameEdit->setText(QStringLiteral("Renamed"));
        editor->FillFolders(0);
        editor->OkSpeedButton->click();
    });
    form.EditAction->trigger();
    EXPECT_EQ(favorites.FindByID(2)->Name, "Renamed");
    EXPECT_EQ(node(2)->parent(), top());
    EXPECT_EQ(form.TreeView->currentItem(), node(2));
    EXPECT_FALSE(QFile::exists(favorites.FileName)); // the organiser's caller saves

    select(3);
    form.EditAction->trigger();
    EXPECT_TRUE(captionEditor(form.TreeView));
}

class ExplorerFavorites : public ExplorerForm
{
protected:
    // Runs the organiser, deletes the first entry in it and leaves it with OK or Cancel.
    void organise(bool ok)
    {
        QTimer::singleShot(0, [ok] {
            auto *organiser = qobject_cast<TArrangeFavoritesForm *>(QApplication::activeModalWidget());
            ASSERT_TRUE(organiser);
            organiser->TreeView->setCurrentItem(organiser->TreeView->topLevelItem(0)->child(0));
            organiser->DeleteAction->trigger();
            (ok ? organiser->OkButton : organiser->CancelSpeedButton)->click();
        });
        form->ArrangeFavoritesAction->trigger();
    }
    QStringList menuCaptions() const
    {
        QStringList captions;
        for (const QAction *item : form->FavoritesMenuItem->actions())
            captions.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        return captions;
    }
};

TEST_F(ExplorerFavorites, CancellingTheOrganiserDropsItsChangesWithOrWithoutAFile)
{
    addSampleEntries(*form->Favorites);
    form->RebuildFavoritesMenu();
    organise(false);
    EXPECT_TRUE(form->Favorites->Items.empty()); // no file: no favourites
    EXPECT_EQ(menuCaptions().size(), 3);

    addSampleEntries(*form->Favorites);
    ASSERT_TRUE(form->Favorites->SaveToFile());
    organise(false);
    EXPECT_EQ(form->Favorites->Items.size(), 5u);
    EXPECT_EQ(menuCaptions().mid(3), (QStringList{"Work", "Loose"}));

    organise(true);
    TMyFavoriteList stored(form->Favorites->FileName);
    ASSERT_EQ(stored.Items.size(), 1u);
    EXPECT_EQ(stored.Items.front()->Name, "Loose");
    EXPECT_EQ(menuCaptions().mid(3), QStringList{"Loose"});
}

TEST_F(ExplorerFavorites, TheMenuListsTheTreeAndOpensAFavouritesPlace)
{
    addSampleEntries(*form->Favorites);
    form->Favorites->FindByID(2)->User = QStringLiteral("anna");
    form->RebuildFavoritesMenu();
    form->RebuildFavoritesMenu(); // listed once, however often rebuilt
    ASSERT_EQ(menuCaptions().mid(3), (QStringList{"Work", "Loose"}));
    QMenu *work = form->FavoritesMenuItem->actions().at(3)->menu();
    ASSERT_NE(work, nullptr);
    QAction *mirror = work->actions().at(0);
    EXPECT_EQ(mirror->text(), "Mirror");
    ASSERT_NE(work->actions().at(1)->menu(), nullptr); // Deeper, a folder

    mirror->trigger();
    EXPECT_TRUE(started.contains(QStringLiteral("login anna  999999"))) << started.join(u'|').toStdString();
    EXPECT_TRUE(started.contains(QStringLiteral("/m"))) << started.join(u'|').toStdString();
}

// The favourites as the menu shows them: "name" for a place, "name{...}" for a folder and its entries.
QString favoritesMenuTree(const QMenu *menu, qsizetype from)
{
    QStringList entries;
    const QList<QAction *> items = menu->actions();
    for (qsizetype index = from; index < items.size(); ++index) {
        const QAction *item = items[index];
        entries.append(item->menu() ? item->text() + u'{' + favoritesMenuTree(item->menu(), 0) + u'}'
                                    : item->text());
    }
    return entries.join(QStringLiteral(", "));
}

TEST_F(ExplorerFavorites, ADamagedFileKeepsEveryEntryInItsFolderAndTheListCanBeSavedAgain)
{
    struct Case
    {
        const char *file;
        QString tree;
    };
    const Case cases[] = {
        // A stray entry without an ID comes before the folder holding the ID it would take, and a place
        // holds the ID of the folder after it.
        {"stray-before-folder.xml", QStringLiteral("Stray, Work{Mirror}, Link, Tools{Tool}")},
        // Beside the highest ID there is, two entries need a fresh one.
        {"top-id.xml", QStringLiteral("Top{Inside}, Zero, Again")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString stored = form->Favorites->FileName;
        QFile::remove(stored);
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARVELO_FIXTURES_DIR "/favorites/") + QLatin1String(c.file), stored));
        form = makeForm();
        EXPECT_EQ(favoritesMenuTree(form->FavoritesMenuItem, 3), c.tree);
        QSet<qint32> ids;
        for (const auto &entry : form->Favorites->Items) {
            EXPECT_GT(entry->ID, 0) << entry->Name.toStdString();
            ids.insert(entry->ID);
        }
        EXPECT_EQ(ids.size(), qsizetype(form->Favorites->Items.size()));

        // A favourite added afterwards is saved with the others and read back in place.
        QTimer::singleShot(0, [] {
            auto *window = qobject_cast<TAddFavoriteForm *>(QApplication::activeModalWidget());
            ASSERT_TRUE(window);
            window->NameEdit->setText(QStringLiteral("Added"));
            window->URLEdit->setText(QStringLiteral("ftp://127.0.0.1/added/"));
            window->OkSpeedButton->click();
        });
        form->AddFavoriteAction->trigger();
        form = makeForm();
        EXPECT_EQ(favoritesMenuTree(form->FavoritesMenuItem, 3), c.tree + QStringLiteral(", Added"));
    }
}

} // namespace
