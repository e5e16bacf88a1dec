// Small things of the main window a user reads: the File menu's submenus and the About window's credits.
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "dialogs/AboutF.h"
#include "foundation/Language.h"
#include "mainwindow/LanguageMenu.h"
#include "mainwindow/ListExport.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/SettingsBackup.h"
#include "mainwindow/WindowCommands.h"

using namespace Qt::StringLiterals;

// The File menu's export and import submenus are named for what they hold, downloads first and settings
// after, in each shipped language.
TEST(SmallWindows, TheFileMenusExportAndImportSubmenusAreNamedForWhatTheyHold)
{
    CreatedForm created;
    installShippedLanguages();
    const struct
    {
        QString language;
        QString exporting;
        QString importing;
    } cases[] = {{u"English"_s, u"&Export"_s, u"&Import"_s},
                 {u"German"_s, u"&Exportieren"_s, u"&Importieren"_s},
                 {u"Russian"_s, u"&Экспорт"_s, u"&Импорт"_s}};
    TMainForm &form = created.form();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        QAction choice;
        choice.setData(c.language);
        form.LanguageMenu->LanguageMenuItemClick(&choice);
        const TMainMenu &menu = *form.MainMenu;
        EXPECT_EQ(menu.ExportMenu->title(), c.exporting);
        EXPECT_EQ(menu.ImportMenu->title(), c.importing);
        EXPECT_EQ(menu.ExportMenu->actions().first(), form.ListExport->ExportSelectedAction);
        EXPECT_EQ(menu.ExportMenu->actions().last(), form.Backup->ExportDataAction);
        EXPECT_EQ(menu.ImportMenu->actions().last(), form.Backup->ImportDataAction);
    }
}

// The About window credits what the program is built with, and no tool only its tests use.
TEST(SmallWindows, TheAboutWindowCreditsOnlyWhatTheProgramIsBuiltWith)
{
    CreatedForm created;
    TMainForm &form = created.form();
    form.show();
    QString credits;
    QTimer::singleShot(0, &form, [&credits] {
        if (auto *about = qobject_cast<TAboutForm *>(QApplication::activeModalWidget())) {
            credits = about->AuthorsMemo->toPlainText();
            about->OkBitBtn->click();
        }
    });
    form.WindowCommands->AboutAction->trigger();
    EXPECT_TRUE(credits.endsWith(u"Built with Qt, OpenSSL, zlib, libarchive and TagLib."_s)) << credits.toStdString();
    for (const QString &language : ShippedLanguageNames) {
        TLanguage texts;
        ASSERT_TRUE(texts.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/") + language + u".lng"_s));
        EXPECT_FALSE(texts.GetText(TLanguageSection::OtherForms, 32731).contains(u"GoogleTest"_s))
            << language.toStdString();
    }
}
