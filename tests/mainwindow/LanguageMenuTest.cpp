/*
 * Clicks through the language submenu of a whole main window and checks what a switch reaches: the
 * saved option, the captions, the plug-ins, the check marks and the open windows. The languages
 * are copies of the English file with a marker before each text, so a caption's first letters tell
 * which language it came from. They are written before the form is built, since the submenu is
 * made at start-up. The last test uses a form with English alone to check how language files are
 * found and named.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/LoginDialogF.h"
#include "dialogs/ReportF.h"
#include "downloads/SitePasswordList.h"
#include "fakes/FakeIntegration.h"
#include "fakes/FakeSiteExplorerForm.h"
#include "foundation/Language.h"
#include "foundation/PortalSite.h"
#include "integration/FastUpdateF.h"
#include "mainwindow/DialUp.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/ExplorerCommands.h"
#include "mainwindow/LanguageFiles.h"
#include "mainwindow/LanguageMenu.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/UpdateCheck.h"
#include "mainwindow/WindowCommands.h"

namespace {

// The installed English texts with marker before each of them, all but the section dropSection and the
// name English gives itself: a language that holds every id English holds, or one that lacks a section.
void installLanguage(const QString &fileName, const QString &marker, const QString &dropSection = {})
{
    QFile english(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
    // ASSERT_TRUE leaves only this function, not the test that called it, and it compiles only
    // because the function returns void.
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(english.readAll());
    // A line "12=File" becomes "12=Zz File" for the marker "Zz ". The ids stay as they are, so the
    // language is as complete as English.
    text.replace(QRegularExpression(QStringLiteral("(?m)^(\\d+)=")), QStringLiteral("\\1=") + marker);
    // Without a NAME of its own a language is shown by its file name; otherwise each copy would
    // call itself what English does.
    text.remove(QRegularExpression(QStringLiteral("(?m)^NAME=.*\n")));
    // A section runs from its opening to its closing tag over many lines, so the dot has to match
    // line ends too.
    if (!dropSection.isEmpty())
        text.remove(QRegularExpression(u'<' + dropSection + QStringLiteral(">.*</") + dropSection + u'>',
                                       QRegularExpression::DotMatchesEverythingOption));
    QFile file(AppContext().ProgramDir + QStringLiteral("Languages/") + fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Open windows that take a new language, all noted in one list.
class NotedDialUpWindow final : public IDialUpWindow
{
public:
    // Keeps a reference, so the list has to outlive the window. The three noted windows share one
    // list, which therefore also shows the order in which they were told.
    explicit NotedDialUpWindow(QStringList &noted) : noted(noted) {}
    // The dial-up window reports itself hidden and is still expected to receive the new texts.
    bool IsVisible() const override { return false; }
    void StartDial(const QString &, IRemoteAccess &, const QString &, int, int) override {}
    void PressCancel() override {}
    void ApplyLanguage() override { noted.append(QStringLiteral("dial-up")); }
    int Tag() const override { return 0; }
    void SetTag(int) override {}

private:
    QStringList &noted;
};

class NotedAddWindow final : public IAddDownloadWindow
{
public:
    explicit NotedAddWindow(QStringList &noted) : noted(noted) {}
    bool IsClosed() const override { return false; }
    bool IsShown() const override { return true; }
    QString ShownURL() const override { return {}; }
    void SetOptionsText(const QString &) override {}
    void SetWindowName(const QString &) override {}
    int Execute(const TAddRequest &) override { return 0; }
    void Focus() override {}
    void ApplyLanguage() override { noted.append(QStringLiteral("add window")); }

private:
    QStringList &noted;
};

class NotedBasket final : public IDropBasketWindow
{
public:
    explicit NotedBasket(QStringList &noted) : noted(noted) {}
    void PaintIndicator(const QImage &, int, const TDownloadingFileInfoArray *) override {}
    void Show() override {}
    void Hide() override {}
    bool IsShown() const override { return true; }
    bool ShowsLines() const override { return true; }
    int ShownLineCount() const override { return 0; }
    void KeepPositionOnDesktop() override {}
    void ApplyLanguage() override { noted.append(QStringLiteral("basket")); }

private:
    QStringList &noted;
};

// The program's window with English and four more languages installed; the plug-ins are a fake.
class LanguageMenu : public ::testing::Test
{
protected:
    // The members are set up in the order of their declaration: created runs the callback and
    // builds the form, and only then can form and menu refer into it.
    LanguageMenu()
        : created({}, {}, false, {}, [](TMainFormParts &) {
              installLanguage(QStringLiteral("Marked.lng"), QStringLiteral("Zz "));
              installLanguage(QStringLiteral("R&D.lng"), QStringLiteral("RD "));
              installLanguage(QStringLiteral("Broken.lng"), QStringLiteral("Broken "), QStringLiteral("OtherForms"));
              installLanguage(QStringLiteral("Russian.lng"), QStringLiteral("Ru "));
          }),
          form(created.form()), menu(*form.LanguageMenu)
    {
        // Keeps the main timer's ticks from changing the form in the middle of a test.
        form.Timer->blockSignals(true);
        // Set after the form is built, so the fake records nothing of the start-up. As plugins is
        // declared before created, it outlives the form that calls it.
        AppContext().Integration = &plugins;
    }

    QAction *item(const QString &language) const
    {
        // Compares the data, which holds the plain language name; the caption has "&" marks added.
        for (QAction *entry : menu.LanguageMenuItem->actions())
            if (entry->data().toString() == language)
                return entry;
        // ASSERT macros cannot be used in a function that returns a value, so the failure is noted
        // and null is returned.
        ADD_FAILURE() << "no item for " << language.toStdString();
        return nullptr;
    }
    // The languages that carry the check mark once the View menu opens.
    QStringList checkedLanguages() const
    {
        // The marks are brought up to date when the menu is about to open, so the signal is sent
        // by hand in place of opening it.
        emit form.MainMenu->ViewMenu->aboutToShow();
        QStringList checked;
        for (const QAction *entry : menu.LanguageMenuItem->actions())
            if (entry->isChecked())
                checked.append(entry->data().toString());
        return checked;
    }
    QString fileMenuCaption() const { return form.MainMenu->FileMenu->title(); }

    FakeIntegration plugins;
    CreatedForm created;
    TMainForm &form;
    TLanguageMenu &menu;
};

} // namespace

TEST_F(LanguageMenu, TheSubmenuEndsTheViewMenuWithTheLanguagesInOrderShownByTheirNames)
{
    ASSERT_TRUE(menu.LanguageMenuItem);
    EXPECT_EQ(form.MainMenu->ViewMenu->actions().last(), menu.LanguageMenuItem->menuAction());
    EXPECT_EQ(menu.LanguageMenuItem->title(), QStringLiteral("&Language"));
    QStringList captions;
    QStringList names;
    for (const QAction *entry : menu.LanguageMenuItem->actions()) {
        captions.append(entry->text());
        names.append(entry->data().toString());
    }
    // The letters for Alt are given out in list order: "R&D" takes R, and its own "&" is doubled
    // to be shown as text. R is then gone for Russian, which gets its next letter, u.
    EXPECT_EQ(captions, (QStringList{"&Broken", "&English", "&Marked", "&R&&D", "R&ussian"}))
        << "\"&&\" shows one \"&\"; each name has a letter of its own for Alt";
    EXPECT_EQ(names, (QStringList{"Broken", "English", "Marked", "R&D", "Russian"}));
    EXPECT_EQ(checkedLanguages(), QStringList{"English"});
}

TEST_F(LanguageMenu, ASwitchSavesTheOptionShowsTheTextsTellsThePluginsAndMovesTheCheckMark)
{
    // The handler runs inside trigger(), so the results can be checked on the following lines.
    item("Marked")->trigger();
    EXPECT_EQ(created.setting("Language"), "Marked");
    EXPECT_TRUE(fileMenuCaption().startsWith("Zz ")) << fileMenuCaption().toStdString();
    // The event carries the name in lower case, while the saved option keeps it as the file is
    // written.
    EXPECT_EQ(plugins.callsStartingWith("BroadcastEvent(qk_changelanguage"),
              QStringList{"BroadcastEvent(qk_changelanguage, marked)"});
    EXPECT_EQ(checkedLanguages(), QStringList{"Marked"});
    // Compares the pointers themselves: a switch puts a new TLanguage in place of the old one, so
    // whoever keeps a plain pointer to it has to be given the new one.
    EXPECT_EQ(form.SitePasswords()->Language, form.Language.get()) << "the site rules read the new texts";

    item("R&D")->trigger();
    EXPECT_EQ(created.setting("Language"), "R&D");
    EXPECT_TRUE(fileMenuCaption().startsWith("RD ")) << fileMenuCaption().toStdString();
    // Both switches have sent an event by now, so the last one is taken. The "&" reaches the event
    // and the option as a single character, unlike in the caption.
    EXPECT_EQ(plugins.callsStartingWith("BroadcastEvent(qk_changelanguage").last(),
              "BroadcastEvent(qk_changelanguage, r&d)");
    EXPECT_EQ(checkedLanguages(), QStringList{"R&D"});
}

TEST_F(LanguageMenu, AFileThatLacksASectionChangesNothingNowOrLater)
{
    item("Marked")->trigger();
    const QString caption = fileMenuCaption();
    // Counts the calls the good switch made, so that the failed one can be shown to add none.
    const qsizetype events = plugins.Calls.size();

    item("Broken")->trigger();
    // Qt toggles a checkable action before its handler runs, so a refused switch has to take the
    // mark back itself. This is checked before checkedLanguages(), which would refresh the marks.
    EXPECT_FALSE(item("Broken")->isChecked()) << "the click's own mark goes at once";
    EXPECT_EQ(created.setting("Language"), "Marked");
    EXPECT_EQ(form.ProgrammOptions->Language, "Marked");
    EXPECT_EQ(checkedLanguages(), QStringList{"Marked"});
    EXPECT_EQ(plugins.Calls.size(), events);
    // Had the refused file replaced the texts in memory, the captions would change only now.
    form.ApplyLanguage(); // a later pass over the texts
    EXPECT_EQ(fileMenuCaption(), caption);
}

TEST_F(LanguageMenu, ASwitchCarriesTheTextsToEveryOpenWindow)
{
    QStringList noted;
    form.DialUp->DialUpForm = std::make_unique<NotedDialUpWindow>(noted);
    form.AddWindows().Put(4, std::make_unique<NotedAddWindow>(noted));
    form.DropBasket->DropBasketForm = std::make_unique<NotedBasket>(noted);
    auto explorer = std::make_unique<FakeSiteExplorerForm>();
    // The reference is taken before the pointer is moved away. Moving a unique_ptr leaves the
    // object where it is, so the reference stays valid while the form owns it.
    const FakeSiteExplorerForm &explorerCalls = *explorer;
    form.Explorer->SiteExplorerForm = std::move(explorer);
    TDownloadFileData &download = addDownload(form);
    download.ShowLoginDialog(QStringLiteral("login"));
    // The download holds its dialog through an interface, and the caption can be read only from
    // the real form behind it.
    auto *login = dynamic_cast<TLoginDialogForm *>(download.LoginDialog.get());
    ASSERT_TRUE(login);
    const QString englishReport = form.WindowCommands->ReportForm->windowTitle();
    // The English value is checked first, so that the different name after the switch is known to
    // come from the switch.
    ASSERT_EQ(PortalSite().HelpFileName, "qk.chm");

    item("Russian")->trigger();
    EXPECT_EQ(noted, (QStringList{"dial-up", "add window", "basket"}));
    EXPECT_EQ(explorerCalls.Calls, QStringList{"ApplyLanguage()"});
    // The start-up window belongs to the add windows too and has to be reached besides the one put
    // in above.
    EXPECT_TRUE(form.AddWindows().StartUpWindow->windowTitle().startsWith("Ru "));
    EXPECT_TRUE(login->windowTitle().startsWith("Ru ")) << "the download's own windows";
    // Russian is no foreign interface: the Russian portal set and report texts.
    EXPECT_FALSE(form.Language->ForeignUI);
    EXPECT_EQ(PortalSite().HelpFileName, "qk_rus.chm");
    EXPECT_NE(form.WindowCommands->ReportForm->windowTitle(), englishReport);
    form.AddWindows().FreeAll();
}

TEST_F(LanguageMenu, TheUpdateCheckWindowTakesTheNewTextsWhileItIsOpen)
{
    // The window exists from the start of the program without an update check having run, so
    // showing it is enough to have it open.
    TFastUpdateForm *update = form.UpdateCheck->Window;
    ASSERT_TRUE(update);
    update->show();
    item("Marked")->trigger();
    EXPECT_TRUE(update->windowTitle().startsWith("Zz ")) << update->windowTitle().toStdString();
    EXPECT_TRUE(update->InfoLabel->text().startsWith("Zz ")) << update->InfoLabel->text().toStdString();
    update->hide();
}

TEST(LanguageFiles, TheLanguagesAreTheLngFilesInAnyCaseNamedUpToTheirExtensionAndSorted)
{
    CreatedForm created;
    TMainForm &form = created.form();
    EXPECT_FALSE(form.LanguageMenu->LanguageMenuItem) << "one language: no submenu";
    EXPECT_NE(form.MainMenu->ViewMenu->actions().last()->text(), "Language");
    const QString folder = created.programDir + QStringLiteral("Languages/");
    EXPECT_EQ(form.ListLanguages(), QStringList{"English"});

    // With its only file gone the list is empty; English is not added as a stand-by.
    QFile::remove(folder + QStringLiteral("English.lng"));
    EXPECT_EQ(form.ListLanguages(), QStringList());
    // Only "notes.txt" is to be passed over. "b.lng.lng" is listed as "b", so the name ends at the
    // first extension and not at the last.
    for (const char *name : {"english.LNG", "Chinese(Simplified).lng", "notes.txt", "b.lng.lng"})
        created.folders.writeFile(QStringLiteral("program/Languages/") + QLatin1String(name), "<General>\n");
    // A folder with a fitting name is no language and must not be listed.
    QDir().mkpath(folder + QStringLiteral("Folder.lng"));
    // Sorted without regard to case: by character codes "Chinese(Simplified)" would come before
    // "b", as capitals precede small letters.
    EXPECT_EQ(form.ListLanguages(), (QStringList{"b", "Chinese(Simplified)", "english"}));
    // Where file names are case-sensitive, the name with ".lng" added would miss this file, so the
    // spelling on disk has to be found.
    EXPECT_EQ(LanguageFileName(QStringLiteral("english")), folder + QStringLiteral("english.LNG"))
        << "a listed language is loaded from its own file";

    // A folder that does not exist gives an empty list, just as an empty one does.
    QDir(folder).removeRecursively();
    EXPECT_EQ(form.ListLanguages(), QStringList());
}
