// The site explorer's toolbar, menus, favourites menu and texts with the program's main window behind it.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>

#include "ExplorerFakes.h"
#include "ModalScript.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/ExplorerCommands.h"
#include "mainwindow/LanguageMenu.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/Skin.h"
#include "mainwindow/WindowCommands.h"
#include "siteexplorer/AddFavoriteF.h"
#include "siteexplorer/ExplorerImages.h"
#include "siteexplorer/ExplorerMenus.h"
#include "siteexplorer/ExplorerToolBar.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

// A second language: English with every text marked.
void installMarkedLanguage()
{
    QFile english(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
    QFile marked(AppContext().ProgramDir + QStringLiteral("Languages/Marked.lng"));
    ASSERT_TRUE(english.open(QIODevice::ReadOnly) && marked.open(QIODevice::WriteOnly));
    for (const QByteArray &line : english.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        const bool text = equals > 0 && std::all_of(line.begin(), line.begin() + equals, ::isdigit);
        marked.write(text ? line.left(equals + 1) + "Zz " + line.mid(equals + 1) + '\n' : line + '\n');
    }
}

QPixmap filled(int width, int height, QColor colour)
{
    QPixmap pixmap(width, height);
    pixmap.fill(colour);
    return pixmap;
}

class ExplorerToolBar : public ::testing::Test
{
protected:
    ExplorerToolBar()
        : created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      parts.PendingCommandCalled = [this](const QString &command) { pending.append(command); };
                      installMarkedLanguage();
                  }),
          form(created.form())
    {
        explorer = makeExplorer();
    }

    std::unique_ptr<TSiteExplorerForm> makeExplorer()
    {
        return std::make_unique<TSiteExplorerForm>(form, [this](TMainHost &host, TFileFolder *) {
            return std::make_unique<FakeListingJob>(started, host.Form);
        });
    }
    TExplorerToolBar &bar() const { return *explorer->ExplorerToolBar; }
    // The buttons left to right by their commands' names, "-" for a separator.
    QStringList buttons() const
    {
        QStringList names;
        for (const QAction *action : bar().ToolBar->actions())
            names.append(action->isSeparator() ? QStringLiteral("-") : action->objectName());
        return names;
    }
    QList<QToolButton *> toolButtons() const
    {
        QList<QToolButton *> found;
        for (QAction *action : bar().ToolBar->actions())
            if (auto *button = qobject_cast<QToolButton *>(bar().ToolBar->widgetForAction(action)))
                found.append(button);
        return found;
    }
    QString other(int id) const { return form.Language->GetText(TLanguageSection::OtherForms, id); }

    CreatedForm created;
    TMainForm &form;
    QStringList pending;
    QStringList started;
    std::unique_ptr<TSiteExplorerForm> explorer;
};

const QStringList defaultButtons = {"AddURLsAction", "RefreshAction",     "StopAction", "-",
                                    "FilterAction",  "SiteManagerAction", "-",          "ExitAction"};

} // namespace

TEST_F(ExplorerToolBar, TheStoredValueListsTheButtonsFromTheRightEndAndOnlyEntriesItNames)
{
    struct Case
    {
        const char *value;
        QStringList shown;
    };
    const Case cases[] = {
        {"", defaultButtons},
        {"100 104 105", {"StopAction", "RefreshAction", "AddURLsAction"}},
        {"1 2 3", defaultButtons}, // only hidden entries
        {"100 abc 150 114", {"AddURLsAction"}},
        {"  113 111 112 -100 ", {"AboutAction", "-", "ExitAction"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        form.Settings->WriteSetting(QStringLiteral("ToolButtonsFTPExp"), QLatin1String(c.value));
        bar().BuildToolBar();
        EXPECT_EQ(buttons(), c.shown);
    }
    EXPECT_EQ(bar().ToolBar->actions().value(0), form.WindowCommands->AboutAction) << "the main window's command";
    explorer = makeExplorer();
    EXPECT_EQ(buttons(), QStringList({"AboutAction", "-", "ExitAction"})) << "built at creation";
}

TEST_F(ExplorerToolBar, ADoubleClickBesideTheButtonsOpensTheEditorOnTheExplorersEntriesAndOkRebuilds)
{
    explorer->show();
    QToolBar &toolBar = *bar().ToolBar;
    QStringList rows;
    {
        ModalScript<TToolBarAdjustForm> script({[&rows](TToolBarAdjustForm &editor) {
            for (int row = 0; row < editor.ListView->count(); ++row) {
                const QAction *action = editor.RowEntry(editor.ListView->item(row)).Action;
                rows.append(action ? action->objectName() : QStringLiteral("-"));
            }
            editor.ListView->item(0)->setCheckState(Qt::Unchecked);
            editor.OkButton->click();
        }});
        const QWidget *lastButton = toolBar.widgetForAction(toolBar.actions().last());
        QTest::mouseDClick(&toolBar, Qt::LeftButton, {},
                           QPoint(lastButton->geometry().right() + 20, toolBar.height() / 2));
        EXPECT_EQ(script.StepsTaken, 1);
    }
    EXPECT_EQ(rows.size(), 14) << "the free entries are left out";
    EXPECT_EQ(rows.value(12), "AboutAction");
    EXPECT_EQ(created.setting("ToolButtonsFTPExp"), "113 12 111 110 9 108 107 6 105 104 3 2 1 0 ");
    EXPECT_EQ(buttons(), defaultButtons.mid(1));

    // The View menu's command opens it too; a cancel keeps the toolbar.
    ModalScript<TToolBarAdjustForm> cancelled({});
    explorer->ExplorerMenus->ViewMenuItem->actions().value(0)->trigger();
    EXPECT_EQ(cancelled.Cancelled, 1);
    EXPECT_EQ(buttons(), defaultButtons.mid(1));
}

TEST_F(ExplorerToolBar, CaptionsComeWithTheOptionElseTheButtonsAreSquareAsTheSkinsToolbar)
{
    form.ProgrammOptions->UseFTPExplorerToolButtonCaption = false;
    form.Skin->DrawToolbarByWinXP = false;
    form.MainToolBar->Images.ToolbarBackground = filled(50, 30, Qt::darkBlue);
    bar().BuildToolBar();
    explorer->show();
    EXPECT_FALSE(bar().ShowToolButtonCaptions());
    EXPECT_EQ(bar().ToolBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    for (const QToolButton *button : toolButtons())
        EXPECT_EQ(button->size(), QSize(30, 30)) << button->defaultAction()->objectName().toStdString();
    EXPECT_NE(explorer->AddURLsAction->iconText(), other(31929));
    EXPECT_EQ(explorer->Panel1->height(), 35);

    form.ProgrammOptions->UseFTPExplorerToolButtonCaption = true;
    bar().ApplyToolBarLook();
    EXPECT_EQ(bar().ToolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(explorer->AddURLsAction->iconText(), other(31929));
    EXPECT_EQ(explorer->ExitAction->iconText(), other(31939));
    int tallest = 0;
    for (const QToolButton *button : toolButtons()) {
        EXPECT_EQ(button->maximumWidth(), QWIDGETSIZE_MAX) << "sized to its caption";
        tallest = std::max(tallest, button->sizeHint().height());
    }
    EXPECT_EQ(explorer->Panel1->height(), tallest + 5);
}

TEST_F(ExplorerToolBar, TheButtonsAreDrawnWithTheMainToolbarsPicturesByTheirImageNumbers)
{
    TToolBarImages &images = form.MainToolBar->Images;
    images.ToolBarBgrnImageList = {filled(30, 30, Qt::white), filled(30, 30, Qt::yellow), filled(30, 30, Qt::cyan)};
    for (int image = 0; image < 60; ++image) {
        images.ActionsImageList.append(filled(24, 24, QColor(image, 0, 0)));
        images.DisabledActionsImageList.append(filled(24, 24, QColor(0, image, 0)));
    }
    images.ToolbarBackground = filled(30, 30, Qt::white);
    form.MainToolBar->ApplyActionImages();
    explorer->ApplySkin(false);
    explorer->UpdateActions();
    explorer->show();
    const auto centre = [this](QAction *action) {
        QWidget *button = bar().ToolBar->widgetForAction(action);
        return button->grab().toImage().pixelColor(button->width() / 2, button->height() / 2);
    };
    EXPECT_EQ(centre(explorer->ExitAction), QColor(35, 0, 0));
    EXPECT_FALSE(explorer->AddURLsAction->isEnabled());
    EXPECT_EQ(centre(explorer->AddURLsAction), QColor(0, 51, 0));
    EXPECT_EQ(centre(explorer->StopAction), QColor(0, 54, 0));
    const int siteManagerImage = form.MainMenu->SiteManagerAction->property("ImageIndex").toInt();
    EXPECT_EQ(siteManagerImage, 38);
    EXPECT_EQ(centre(explorer->SiteManagerAction), QColor(siteManagerImage, 0, 0));
}

TEST_F(ExplorerToolBar, TheMenusHoldTheirCommandsInOrderAndHelpRunsTheMainWindowsOnes)
{
    const auto names = [](const QMenu *menu) {
        QStringList found;
        for (const QAction *item : menu->actions())
            found.append(item->isSeparator() ? QStringLiteral("-")
                         : item->menu()       ? item->menu()->objectName()
                                              : item->objectName());
        return found;
    };
    QStringList titles;
    for (const QAction *menu : explorer->menuBar()->actions())
        titles.append(menu->menu()->objectName());
    EXPECT_EQ(titles, QStringList({"FileMenuItem", "ServerMenuItem", "ViewMenuItem", "ToolsMenuItem",
                                   "FavoritesMenuItem", "HelpMenuItem"}));
    const TExplorerMenus &menus = *explorer->ExplorerMenus;
    EXPECT_EQ(names(menus.FileMenuItem),
              QStringList({"AddURLsAction", "OpenInBrowserAction", "CopyURLAction", "-", "ExitAction"}));
    EXPECT_EQ(names(menus.ServerMenuItem),
              QStringList({"RefreshAction", "OpenAllSubfoldersAction", "-", "StopAction", "DeleteAction"}));
    EXPECT_EQ(names(menus.ViewMenuItem), QStringList({"ToolBarAdjustAction", "ColumnsMenuItem"}));
    EXPECT_EQ(names(menus.ColumnsMenuItem),
              QStringList({"LVCTypeAction", "LVCSizeAction", "LVCDateTimeAction", "LVCURLAction"}));
    EXPECT_EQ(names(menus.ToolsMenuItem), QStringList({"FilterAction", "ClearLogAction", "ClearURLHistoryListAction",
                                                        "-", "FTPExpOptionsAction", "OptionsAction"}));
    EXPECT_EQ(names(menus.HelpMenuItem), QStringList({"ContentsMenuItem", "HomePageAction", "-", "AboutAction"}));
    EXPECT_EQ(menus.HelpMenuItem->actions().last(), form.WindowCommands->AboutAction);
    EXPECT_TRUE(menus.ContentsMenuItem->shortcut().isEmpty()) << "F1 is the explorer's own help";

    // The settings commands open the settings window at their pages.
    explorer->FTPExpOptionsAction->trigger();
    explorer->OptionsAction->trigger();
    explorer->SiteManagerAction->trigger();
    EXPECT_EQ(pending.filter(QStringLiteral("ShowOptionsDialog")),
              QStringList({"ShowOptionsDialog(19)", "ShowOptionsDialog(-1)", "ShowOptionsDialog(12)"}));
}

TEST_F(ExplorerToolBar, AFavouritesFolderIsASubmenuInTheListsOrderAndAFavouriteOpensWithItsLogin)
{
    TMyFavoriteList &favorites = *explorer->Favorites;
    favorites.Add(1, 0, FavoriteFolder, QStringLiteral("Work"), {}, {}, {});
    favorites.Add(2, 1, FavoritePlace, QStringLiteral("Alpha"), QStringLiteral("ftp://alpha.test/pub/"),
                  QStringLiteral("ann"), QStringLiteral("secret"));
    favorites.Add(3, 1, FavoriteFolder, QStringLiteral("Old"), {}, {}, {});
    favorites.Add(4, 1, FavoritePlace, QStringLiteral("Beta"), QStringLiteral("ftp://beta.test/"), {}, {});
    favorites.Add(5, 3, FavoritePlace, QStringLiteral("Gamma"), QStringLiteral("ftp://gamma.test/"), {}, {});
    explorer->RebuildFavoritesMenu();
    explorer->RebuildFavoritesMenu(); // no item twice

    const QList<QAction *> top = explorer->FavoritesMenuItem->actions();
    ASSERT_EQ(top.size(), 4);
    QMenu *work = top[3]->menu();
    ASSERT_TRUE(work);
    EXPECT_EQ(work->title(), "Work");
    const QList<QAction *> inside = work->actions();
    ASSERT_EQ(inside.size(), 3);
    EXPECT_EQ(inside[0]->text(), "Alpha");
    ASSERT_TRUE(inside[1]->menu());
    EXPECT_EQ(inside[1]->menu()->title(), "Old");
    EXPECT_EQ(inside[1]->menu()->actions().value(0)->text(), "Gamma");
    EXPECT_EQ(inside[2]->text(), "Beta");
    const qint64 favouriteImage = explorer->FTPExpTreeViewImageList[ImageFavorite].cacheKey();
    for (const QAction *favourite : {inside[0], inside[2]})
        EXPECT_EQ(favourite->icon().cacheKey(), favouriteImage);
    EXPECT_EQ(work->icon().cacheKey(), explorer->FTPExpTreeViewImageList[ImageFolderListed].cacheKey());

    inside[0]->trigger();
    EXPECT_TRUE(explorer->isVisible());
    EXPECT_EQ(explorer->URLComboBox->currentText(), "ftp://alpha.test/pub");
    EXPECT_TRUE(started.contains(QStringLiteral("login ann secret 999999")));
}

TEST_F(ExplorerToolBar, AnAddedFavouriteKeepsThePasswordOutOfItsAddress)
{
    explorer->OpenURL(QStringLiteral("ftp://ann:secret@files.test/pub/"), QStringLiteral("ann"),
                      QStringLiteral("secret"));
    QStringList offered;
    ModalScript<TAddFavoriteForm> script({[&offered](TAddFavoriteForm &window) {
        offered = {window.NameEdit->text(), window.URLEdit->text(), window.UserEdit->text(),
                   window.PasswordEdit->text()};
        window.CancelSpeedButton->click();
    }});
    explorer->AddFavoriteAction->trigger();
    EXPECT_EQ(offered, QStringList({"files.test", "ftp://ann@files.test/pub", "ann", "secret"}));
}

TEST_F(ExplorerToolBar, ALanguageSwitchOfTheMainWindowReachesEveryTextOfTheOpenExplorer)
{
    explorer.reset();
    form.Explorer->FTPExplorerAction->trigger();
    TSiteExplorerForm *open = TSiteExplorerForm::Open();
    ASSERT_TRUE(open);
    form.ProgrammOptions->UseFTPExplorerToolButtonCaption = true;
    QAction *marked = nullptr;
    for (QAction *entry : form.LanguageMenu->LanguageMenuItem->actions())
        if (entry->data().toString() == u"Marked")
            marked = entry;
    ASSERT_TRUE(marked);
    marked->trigger();

    const auto isMarked = [](const QString &text) { return text.startsWith(u"Zz "); };
    for (const QMenu *menu : open->findChildren<QMenu *>()) {
        EXPECT_TRUE(isMarked(menu->title()) || menu->title().isEmpty()) << menu->objectName().toStdString();
        for (const QAction *item : menu->actions())
            EXPECT_TRUE(item->isSeparator() || isMarked(item->text()))
                << menu->objectName().toStdString() << ": " << item->objectName().toStdString();
    }
    for (const QAction *menu : open->menuBar()->actions())
        EXPECT_TRUE(isMarked(menu->text())) << menu->menu()->objectName().toStdString();
    for (const QAction *hinted : {open->AddURLsAction, open->OpenInBrowserAction, open->CopyURLAction, open->ExitAction,
                                  open->RefreshAction, open->StopAction, open->OpenAllSubfoldersAction,
                                  open->DeleteAction, open->CollapseAction, open->FilterAction,
                                  open->FTPExpOptionsAction, open->LoginAction})
        EXPECT_TRUE(isMarked(hinted->toolTip())) << hinted->objectName().toStdString();
    // The settings commands are the main window's, hint and all.
    EXPECT_EQ(open->OptionsAction->text(), TMainForm::ActionCaption(form.MainMenu->OptionsAction));
    EXPECT_EQ(open->SiteManagerAction->toolTip(), form.MainMenu->SiteManagerAction->toolTip());
    EXPECT_TRUE(isMarked(open->LoginAction->text()));
    EXPECT_TRUE(open->windowTitle().endsWith(u" Zz Site Explorer")) << open->windowTitle().toStdString();
    for (const QString &text : {open->URLLabel->text(), open->URLSpeedButton->text(), open->SelectionTemplate,
                                open->FoldersTemplate, open->FilesTemplate, open->SizeTemplate,
                                open->FilteredFilesTemplate, open->LoginMessage})
        EXPECT_TRUE(isMarked(text)) << text.toStdString();
    for (const QTreeWidget *list : {open->ListView, open->LogListView})
        for (int column = 0; column < list->columnCount(); ++column)
            EXPECT_TRUE(isMarked(list->headerItem()->text(column))) << list->objectName().toStdString() << column;
    EXPECT_EQ(open->LogListView->columnCount(), 3);
    EXPECT_EQ(open->AddURLsAction->iconText(), u"Zz Add") << "the toolbar's captions";
}

TEST_F(ExplorerToolBar, ASkinsFolderStripGivesTheTreeAndTheListTheirPicturesAndAShortStripKeepsDrawnOnes)
{
    TImageList &strip = form.Skin->FTPExpTreeViewImageList;
    strip.clear();
    for (int image = 0; image < 9; ++image) // two short of the eleven
        strip.append(filled(16, 16, QColor(10 * image, 200, 0)));
    explorer->OpenURL(QStringLiteral("ftp://files.test/"), {}, {});
    explorer->ApplySkin(false);

    const auto colourOf = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage().pixelColor(8, 8); };
    QList<QColor> list;
    for (const QIcon &icon : explorer->LVIconsImageList)
        list.append(colourOf(icon));
    EXPECT_EQ(list, QList<QColor>({QColor(40, 200, 0), QColor(60, 200, 0), QColor(80, 200, 0), QColor(0, 200, 0),
                                   QColor(10, 200, 0)}));
    EXPECT_EQ(explorer->IconNames,
              QStringList({"folder", "grayfolder", "errorfolder", "SortUP", "SortDown"}));
    const QTreeWidgetItem *host = explorer->TreeView->topLevelItem(0);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->icon(0).cacheKey(), explorer->FTPExpTreeViewImageList[ImageHost].cacheKey());
    EXPECT_EQ(colourOf(explorer->FTPExpTreeViewImageList[ImageHost]), QColor(20, 200, 0));
    EXPECT_FALSE(explorer->FTPExpTreeViewImageList[ImageFavorite].isNull()) << "drawn in place of the missing one";
    EXPECT_NE(colourOf(explorer->FTPExpTreeViewImageList[ImageFavorite]).green(), 200);
}
