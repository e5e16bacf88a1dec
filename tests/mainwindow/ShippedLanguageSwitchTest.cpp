#include <QAction>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>
#include <utility>

#include "CreatedForm.h"
#include "downloads/MyNodes.h"
#include "fakes/RecordingLauncher.h"
#include "foundation/Language.h"
#include "integration/DragForm.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/ExplorerCommands.h"
#include "mainwindow/HelpCommands.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/LanguageMenu.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/TrayArea.h"
#include "siteexplorer/ExplorerMenus.h"
#include "siteexplorer/SiteExplorerF.h"
#include "widgets/ActionTexts.h"
#include "widgets/TimeSpeedInd.h"

namespace {

// The shipped help pages, English and Russian, installed in the test's program folder.
void installShippedHelp()
{
    const QString shipped = QStringLiteral(TARVELO_SOURCE_DIR "/data/help/");
    for (const QString &folder : QStringList{"", "ru/"}) {
        const QString installed = AppContext().ProgramDir + QStringLiteral("help/") + folder;
        QDir().mkpath(installed);
        for (const QString &page : QDir(shipped + folder).entryList({QStringLiteral("*.htm")}, QDir::Files))
            QFile::copy(shipped + folder + page, installed + page);
    }
}

// What the open windows' menus show: each item's caption, and the letters two shown items of one menu
// share.
struct TShownMenus
{
    QHash<const QAction *, QString> Captions;
    QStringList SharedLetters;
};

void walkShownMenu(const QString &menuName, const QList<QAction *> &items, TShownMenus &shown)
{
    QSet<QChar> letters;
    for (const QAction *item : items) {
        if (item->isSeparator())
            continue;
        shown.Captions.insert(item, item->text());
        const QChar letter = TActionTexts::AccessLetter(item->text());
        if (item->isVisible() && !letter.isNull()) {
            if (letters.contains(letter))
                shown.SharedLetters.append(menuName + QStringLiteral(": ") + letter);
            letters.insert(letter);
        }
        if (item->menu())
            walkShownMenu(item->text(), item->menu()->actions(), shown);
    }
}

TShownMenus shownMenus(const QList<QMainWindow *> &windows)
{
    TShownMenus shown;
    for (QMainWindow *window : windows)
        walkShownMenu(window->windowTitle(), window->menuBar()->actions(), shown);
    return shown;
}

// The items that showed a caption in English and show none now: a text the language lacks.
QStringList blankedCaptions(const TShownMenus &english, const TShownMenus &now)
{
    QStringList blanked;
    for (auto caption = english.Captions.begin(); caption != english.Captions.end(); ++caption)
        if (!caption.value().isEmpty() && now.Captions.value(caption.key(), caption.value()).isEmpty())
            blanked.append(caption.value());
    return blanked;
}

QAction *languageItem(const TMainForm &form, const QString &language)
{
    for (QAction *item : form.LanguageMenu->LanguageMenuItem->actions())
        if (item->data().toString() == language)
            return item;
    return nullptr;
}

// The menus as the user opens them: each shown item, submenus included, that has no access letter or
// shares one with an item of its menu.
void checkAccessLetters(const QString &path, QMenu &menu, QStringList &faults)
{
    emit menu.aboutToShow();
    QHash<QChar, QString> letters;
    for (QAction *item : menu.actions()) {
        if (item->isSeparator() || !item->isVisible())
            continue;
        const QString where = path + QStringLiteral(" > ") + item->text();
        const QChar letter = TActionTexts::AccessLetter(item->text());
        if (letter.isNull())
            faults.append(where + QStringLiteral(": no letter"));
        else if (letters.contains(letter))
            faults.append(where + QStringLiteral(": ") + letter + QStringLiteral(" as ") +
                          letters.value(letter));
        letters.insert(letter, item->text());
        if (item->menu())
            checkAccessLetters(where, *item->menu(), faults);
    }
}

QStringList accessLetterFaults(const QList<std::pair<QString, QMenu *>> &menus)
{
    QStringList faults;
    for (const auto &[name, menu] : menus)
        checkAccessLetters(name, *menu, faults);
    return faults;
}

} // namespace

// The shipped languages, chosen one after another in the View menu of the running window while the
// site explorer is open, and English again at the end.
TEST(ShippedLanguageSwitch, EachLanguageReachesTheMenusOfEveryOpenWindowAndEnglishComesBack)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &) { installShippedLanguages(); });
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    form.Explorer->FTPExplorerAction->trigger();
    TSiteExplorerForm *explorer = TSiteExplorerForm::Open();
    ASSERT_NE(explorer, nullptr);
    const QList<QMainWindow *> windows = {&form, explorer};
    ASSERT_TRUE(form.LanguageMenu->LanguageMenuItem);
    EXPECT_EQ(form.ListLanguages(), (QStringList{"English", "German", "Russian", "Ukrainian"}));
    const TShownMenus english = shownMenus(windows);
    EXPECT_EQ(english.SharedLetters, QStringList());

    for (const QString &language : QStringList{"German", "Russian", "Ukrainian", "English"}) {
        SCOPED_TRACE(language.toStdString());
        QAction *item = languageItem(form, language);
        ASSERT_NE(item, nullptr);
        item->trigger();
        ASSERT_EQ(form.ProgrammOptions->Language, language) << "the file loads whole";
        TLanguage texts;
        ASSERT_TRUE(texts.LoadFromFile(created.programDir + QStringLiteral("Languages/") + language + ".lng"));
        EXPECT_EQ(form.MainMenu->FileMenu->title(), texts.GetText(TLanguageSection::MainMenu, 11020));
        EXPECT_EQ(explorer->ExplorerMenus->ToolsMenuItem->title(), texts.GetText(TLanguageSection::OtherForms, 31940));
        const TShownMenus shown = shownMenus(windows);
        EXPECT_EQ(shown.SharedLetters, QStringList());
        EXPECT_EQ(blankedCaptions(english, shown), QStringList());
        if (language != QStringLiteral("English")) {
            EXPECT_NE(form.MainMenu->FileMenu->title(), english.Captions.value(form.MainMenu->FileMenu->menuAction()));
        }
    }
    const TShownMenus back = shownMenus(windows);
    for (auto caption = english.Captions.begin(); caption != english.Captions.end(); ++caption)
        EXPECT_EQ(back.Captions.value(caption.key(), caption.value()), caption.value());
}

// Each language is named in itself, so that a user who reads only his own finds it, whichever language
// is in use.
TEST(ShippedLanguageSwitch, TheLanguageMenuNamesEachLanguageInItself)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &) { installShippedLanguages(); });
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    const auto shownNames = [&form] {
        QStringList names;
        for (const QAction *item : form.LanguageMenu->LanguageMenuItem->actions())
            names.append(WithoutMnemonic(item->text()));
        return names;
    };
    const QStringList ownNames = {"English", "Deutsch", "Русский", "Українська"};
    ASSERT_TRUE(form.LanguageMenu->LanguageMenuItem);
    EXPECT_EQ(shownNames(), ownNames);
    languageItem(form, QStringLiteral("Russian"))->trigger();
    ASSERT_EQ(form.ProgrammOptions->Language, "Russian");
    EXPECT_EQ(shownNames(), ownNames);
}

// The help follows the interface language: the Russian interface reads the Russian pages, every other one
// the English pages, and a page the Russian set lacks is read in English.
TEST(ShippedLanguageSwitch, TheHelpOpensInTheLanguagesOwnSetOfPages)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &) {
        installShippedLanguages();
        installShippedHelp();
    });
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    form.Explorer->FTPExplorerAction->trigger();
    TSiteExplorerForm *explorer = TSiteExplorerForm::Open();
    ASSERT_NE(explorer, nullptr);
    QAction *explorerHelp = explorer->findChild<QAction *>(QStringLiteral("HelpAction"));
    ASSERT_NE(explorerHelp, nullptr);
    RecordingLauncher launcher;
    const QString help = created.programDir + QStringLiteral("help/");
    const auto openedPages = [&] {
        QStringList opened;
        for (const QUrl &url : std::exchange(launcher.Opened, {}))
            opened.append(url.toLocalFile().mid(help.size()));
        return opened;
    };
    const auto chooseLanguage = [&form](const QString &language) {
        QAction *item = languageItem(form, language);
        ASSERT_NE(item, nullptr);
        item->trigger();
        ASSERT_EQ(form.ProgrammOptions->Language, language);
    };

    form.HelpCommands->ContentsAction->trigger();
    explorerHelp->trigger();
    EXPECT_EQ(openedPages(), (QStringList{"index.htm", "tutorial_ftp.htm"}));

    chooseLanguage(QStringLiteral("Russian"));
    form.HelpCommands->ContentsAction->trigger();
    explorerHelp->trigger();
    EXPECT_EQ(openedPages(), (QStringList{"ru/index.htm", "ru/tutorial_ftp.htm"}));
    ASSERT_TRUE(QFile::remove(help + QStringLiteral("ru/tutorial_ftp.htm")));
    explorerHelp->trigger();
    EXPECT_EQ(openedPages(), QStringList{"tutorial_ftp.htm"});

    chooseLanguage(QStringLiteral("Ukrainian"));
    form.HelpCommands->ContentsAction->trigger();
    EXPECT_EQ(openedPages(), QStringList{"index.htm"});
}

// Every menu of the running window, its rows, its tray and basket and the open site explorer, in every
// shipped language chosen in the View menu: each shown item has a letter for Alt of its own in its menu.
TEST(ShippedLanguageSwitch, EveryMenuItemHasAnAccessLetterOfItsOwnInEachLanguage)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &) { installShippedLanguages(); });
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    form.Explorer->FTPExplorerAction->trigger();
    TSiteExplorerForm *explorer = TSiteExplorerForm::Open();
    ASSERT_NE(explorer, nullptr);
    auto *basket = dynamic_cast<TLinkDragDropForm *>(form.DropBasket->DropBasketForm.get());
    ASSERT_NE(basket, nullptr);
    QMenu bar(QStringLiteral("Main menu"));
    bar.addActions(form.menuBar()->actions());
    QMenu explorerBar(QStringLiteral("Site explorer menu"));
    explorerBar.addActions(explorer->menuBar()->actions());
    const QList<std::pair<QString, QMenu *>> menus = {
        {QStringLiteral("Main menu"), &bar},
        {QStringLiteral("Rows"), form.ListCommands->ListViewPopupMenu},
        {QStringLiteral("History rows"), form.ListCommands->ListViewHistoryPopupMenu},
        {QStringLiteral("Tray"), &form.Tray->TrayMenu()},
        {QStringLiteral("Basket"), basket->BasketPopupMenu},
        {QStringLiteral("Site explorer menu"), &explorerBar},
        {QStringLiteral("Site explorer files"), explorer->ListViewPopupMenu},
        {QStringLiteral("Site explorer folders"), explorer->TreeViewPopupMenu},
        {QStringLiteral("Site explorer log"), explorer->LogPopupMenu},
    };

    for (const QString &language : QStringList{"English", "German", "Russian", "Ukrainian"}) {
        SCOPED_TRACE(language.toStdString());
        QAction *item = languageItem(form, language);
        ASSERT_NE(item, nullptr);
        item->trigger();
        ASSERT_EQ(form.ProgrammOptions->Language, language);
        EXPECT_EQ(accessLetterFaults(menus), QStringList());
    }
}

// The speed graph says "per second" in the language in use, as the status bar does.
TEST(ShippedLanguageSwitch, TheSpeedGraphSaysPerSecondInTheLanguageInUse)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &) { installShippedLanguages(); });
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    ASSERT_NE(form.IndicatorPanel->Indicator, nullptr);
    const std::pair<const char *, QString> cases[] = {
        {"Russian", QStringLiteral("/с ")}, {"German", QStringLiteral("/s ")},
        {"Ukrainian", QStringLiteral("/с ")}, {"English", QStringLiteral("/s ")}};
    for (const auto &[language, perSecond] : cases) {
        SCOPED_TRACE(language);
        QAction *item = languageItem(form, QLatin1String(language));
        ASSERT_NE(item, nullptr);
        item->trigger();
        const QString scale = form.IndicatorPanel->Indicator->ScaleText();
        EXPECT_TRUE(scale.endsWith(perSecond)) << scale.toStdString();
        EXPECT_TRUE(scale.startsWith(u' ') && scale.size() > perSecond.size() + 1) << scale.toStdString();
    }
}

// A switch of the language renames the categories a first start made while they keep the names the
// language before gave them; a category the user renamed keeps the user's name, and no folder moves.
TEST(ShippedLanguageSwitch, TheDefaultCategoriesFollowTheLanguageUnlessTheUserRenamedThem)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &) { installShippedLanguages(); });
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    TMyNodeList &categories = *form.Categories();
    ASSERT_EQ(categories.FindNode(21)->Name, QStringLiteral("Programs"));
    categories.FindNode(22)->Name = QStringLiteral("My archives");
    const QString programsFolder = categories.FindNode(21)->SaveTo;
    const struct
    {
        const char *language;
        const char *programs;
        const char *music;
    } cases[] = {
        {"German", "Programme", "Musik"},
        {"Russian", "Программы", "Музыка"},
        {"English", "Programs", "Music"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        languageItem(form, QLatin1String(c.language))->trigger();
        EXPECT_EQ(categories.FindNode(21)->Name, QString::fromUtf8(c.programs));
        EXPECT_EQ(categories.FindNode(23)->Name, QString::fromUtf8(c.music));
        EXPECT_EQ(categories.FindNode(22)->Name, QStringLiteral("My archives"));
        EXPECT_EQ(categories.FindNode(21)->SaveTo, programsFolder);
        // The category file keeps them.
        TMyNodeList saved(categories.FileName, AppContext().ProgramDir, categories.DefaultFolder);
        EXPECT_EQ(saved.FindNode(21)->Name, QString::fromUtf8(c.programs));
    }
}

// The user's own "Musik" beside the default "Music": German gives the default category no second "Musik",
// and the category file holds no two siblings of one name.
TEST(ShippedLanguageSwitch, ADefaultCategoryKeepsItsNameWhereASiblingHoldsTheNewOne)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &) { installShippedLanguages(); });
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    TMyNodeList &categories = *form.Categories();
    const TMyNode &music = *categories.FindNode(23);
    ASSERT_EQ(music.Name, QStringLiteral("Music"));
    const TMyNode *own = categories.AddNode(-1, music.ParentID, quint8(TNodeType::UserCategory),
                                            QStringLiteral("Musik"), categories.DefaultFolder, QString(), 0, 0);
    ASSERT_NE(own, nullptr);
    const qint32 ownID = own->ID;

    languageItem(form, QStringLiteral("German"))->trigger();
    EXPECT_EQ(categories.FindNode(21)->Name, QStringLiteral("Programme")) << "the others follow the language";
    EXPECT_EQ(music.Name, QStringLiteral("Music"));
    TMyNodeList saved(categories.FileName, AppContext().ProgramDir, categories.DefaultFolder);
    for (const qint32 id : {23, ownID}) {
        const TMyNode &node = *saved.FindNode(id);
        EXPECT_FALSE(saved.SiblingNameExists(node.Name, id, node.ParentID)) << node.Name.toStdString();
    }
    // It is still the default category: the next language names it.
    languageItem(form, QStringLiteral("Russian"))->trigger();
    EXPECT_EQ(music.Name, QString::fromUtf8("Музыка"));
}
