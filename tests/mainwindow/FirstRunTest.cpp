// The first start of the program on a fresh settings store asks for the connection type and the
// language in their window; the next start does not ask again.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "dialogs/ConnectionTypeF.h"
#include "dialogs/Dialogs.h"
#include "downloads/MyNodes.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/Language.h"
#include "mainwindow/MainMenu.h"

namespace {

// Brings the real connection-type window back for a test, and the suite's stand-in after it.
class RealConnectionTypeWindow
{
public:
    RealConnectionTypeWindow() : saved(SetConnectionTypeWindowStandIn({})) {}
    ~RealConnectionTypeWindow() { SetConnectionTypeWindowStandIn(std::move(saved)); }
    RealConnectionTypeWindow(const RealConnectionTypeWindow &) = delete;
    RealConnectionTypeWindow &operator=(const RealConnectionTypeWindow &) = delete;

private:
    TConnectionTypeWindowStandIn saved;
};

// A program folder with the shipped connection types and, beside English, the shipped file of each
// language named, installed as the language of the file named after it.
QString installFirstRunProgram(const TestFolders &folders, const QList<std::pair<QString, QString>> &languages)
{
    const QString programDir = installProgram(folders, false);
    const QString data = QStringLiteral(TARVELO_SOURCE_DIR "/data/");
    QFile::copy(data + QStringLiteral("typeconn.cfg"), programDir + QStringLiteral("typeconn.cfg"));
    for (const auto &[shipped, installed] : languages)
        QFile::copy(data + QStringLiteral("Languages/%1.lng").arg(shipped),
                    programDir + QStringLiteral("Languages/%1.lng").arg(installed));
    return programDir;
}

// The user picks the language of the file named; the list names each language in itself.
void chooseLanguage(TConnectionTypeForm &window, const QString &name)
{
    window.LanguageComboBox->setCurrentIndex(window.LanguageComboBox->findData(name));
}

// The user at the real connection-type window, acting on it whenever it is open.
class ConnectionTypeUser
{
public:
    explicit ConnectionTypeUser(const std::function<void(TConnectionTypeForm &)> &act)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [act] {
            auto *window = qobject_cast<TConnectionTypeForm *>(QApplication::activeModalWidget());
            if (window && window->isVisible())
                act(*window);
        });
        timer.start();
    }

private:
    RealConnectionTypeWindow realWindow;
    QTimer timer;
};

} // namespace

TEST(FirstRun, AFreshSettingsStoreAsksOnceInTheConnectionTypeWindowAndTheNextStartDoesNot)
{
    TestFolders folders;
    installFirstRunProgram(folders, {{QStringLiteral("English"), QStringLiteral("German")}});
    QStringList asked;
    const ConnectionTypeUser user([&](TConnectionTypeForm &window) {
        asked.append(window.windowTitle() + QStringLiteral(": ") + window.LanguageComboBox->currentText());
        window.TypeSpeedComboBox->setCurrentIndex(3);
        chooseLanguage(window, QStringLiteral("German"));
        window.OkSpeedButton->click();
    });
    {
        TProgramWindows first;
        EXPECT_EQ(asked, QStringList{QStringLiteral("Select Internet connection type and language: English")});
        const TProgrammOptions &options = *first.mainForm().ProgrammOptions;
        EXPECT_EQ(options.ConnectionType, 3);
        ASSERT_GE(options.ConnectionTypes.size(), 3);
        EXPECT_EQ(options.MaxNumberSections, options.ConnectionTypes[2].MaxSections);
        EXPECT_EQ(options.Language, QStringLiteral("German"));
    }
    TK4ZRegistry store = AppSettingsStore();
    EXPECT_EQ(store.ReadSetting(QStringLiteral("ConnectionType")), QStringLiteral("3"));
    EXPECT_EQ(store.ReadSetting(QStringLiteral("Language")), QStringLiteral("German"));

    TProgramWindows second;
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(second.mainForm().ProgrammOptions->ConnectionType, 3);
    EXPECT_EQ(second.mainForm().ProgrammOptions->Language, QStringLiteral("German"));
}

// Escape on the first start's question answers it as closing the window does: the later starts ask nothing
// more, and the Slow limit the user set in between stays as set.
TEST(FirstRun, AClosedQuestionCountsAsAnsweredAndTheNextStartKeepsTheUsersSpeedLimits)
{
    TestFolders folders;
    installFirstRunProgram(folders, {});
    int asked = 0;
    const ConnectionTypeUser user([&](TConnectionTypeForm &window) {
        // Asked again, the user takes the window's proposal with OK.
        if (++asked > 1) {
            window.OkSpeedButton->click();
            return;
        }
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window, &escape);
    });
    {
        TProgramWindows first;
        EXPECT_EQ(first.mainForm().ProgrammOptions->ConnectionType, 0);
    }
    ASSERT_EQ(asked, 1);
    TK4ZRegistry store = AppSettingsStore();
    EXPECT_EQ(store.ReadSetting(QStringLiteral("ConnectionType")), QStringLiteral("0"));
    const QString slowLimit = QString::number(150 * 1024);
    store.WriteSetting(QStringLiteral("SpeedModePar20"), slowLimit);

    TProgramWindows second;
    EXPECT_EQ(asked, 1);
    const TProgrammOptions &options = *second.mainForm().ProgrammOptions;
    EXPECT_EQ(options.ConnectionType, 0);
    EXPECT_EQ(options.SpeedModePar20, 150 * 1024);
    EXPECT_EQ(store.ReadSetting(QStringLiteral("SpeedModePar20")), slowLimit);
}

// A first start proposes the user's language among the shipped ones, and a Russian-speaking user in
// Ukraine is offered Ukrainian; the proposal taken as it is shows the interface in that language.
TEST(FirstRun, TheWindowProposesTheShippedLanguageOfTheUsersLocaleAndCountry)
{
    const struct
    {
        QMap<QString, QString> environment;
        const char *proposed;
    } cases[] = {
        {{{"LANG", "ru_RU.UTF-8"}}, "Russian"},
        {{{"LANG", "ru_RU.UTF-8"}, {"LC_TELEPHONE", "uk_UA.UTF-8"}}, "Ukrainian"},
        {{{"LANG", "de_AT.UTF-8"}}, "German"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.proposed);
        FakeSystemFacilities system;
        system.Environment = c.environment;
        TestFolders folders;
        QList<std::pair<QString, QString>> shipped;
        for (const QString &language : QStringList{"German", "Russian", "Ukrainian"})
            shipped.append({language, language});
        const QString programDir = installFirstRunProgram(folders, shipped);
        QString proposed;
        const ConnectionTypeUser user([&](TConnectionTypeForm &window) {
            proposed = window.LanguageComboBox->currentData().toString();
            window.OkSpeedButton->click();
        });
        TProgramWindows windows;
        EXPECT_EQ(proposed, c.proposed);
        const TMainForm &form = windows.mainForm();
        EXPECT_EQ(form.ProgrammOptions->Language, c.proposed);
        TLanguage texts;
        ASSERT_TRUE(texts.LoadFromFile(programDir + QStringLiteral("Languages/") + c.proposed + ".lng"));
        EXPECT_EQ(form.MainMenu->ViewMenu->title(), texts.GetText(TLanguageSection::MainMenu, 11050));
    }
}

// The automatically updated categories' folder is named in the chosen language as well, not in English
// beside the Russian ones; the category file keeps it for the next start.
TEST(FirstRun, TheAutomaticallyUpdatedCategoriesFolderTakesTheNameOfTheChosenLanguage)
{
    TestFolders folders;
    installFirstRunProgram(folders, {{QStringLiteral("Russian"), QStringLiteral("Russian")}});
    const ConnectionTypeUser user([](TConnectionTypeForm &window) {
        chooseLanguage(window, QStringLiteral("Russian"));
        window.OkSpeedButton->click();
    });
    for (const bool firstStart : {true, false}) {
        SCOPED_TRACE(firstStart ? "first start" : "next start");
        TProgramWindows windows;
        const TMyNodeList &categories = *windows.mainForm().Categories();
        const TMyNode *root = categories.FindNode(TReservedNodeID::AutoUpdateRoot);
        const TMyNode *everyday = categories.FindNode(TReservedNodeID::EverydayUpdate);
        ASSERT_TRUE(root && everyday);
        EXPECT_EQ(root->Name, QStringLiteral("Обновляемые автоматически"));
        EXPECT_EQ(root->SaveTo, categories.FolderNamedAfter(root->Name));
        EXPECT_EQ(everyday->SaveTo, root->SaveTo);
    }
}

// A first start with Russian chosen makes the default categories with their Russian names, in folders
// named so; the category file keeps them for the next start.
TEST(FirstRun, TheFirstStartsCategoriesTakeTheNamesOfTheChosenLanguage)
{
    TestFolders folders;
    installFirstRunProgram(folders, {{QStringLiteral("Russian"), QStringLiteral("Russian")}});
    const ConnectionTypeUser user([](TConnectionTypeForm &window) {
        window.TypeSpeedComboBox->setCurrentIndex(3);
        chooseLanguage(window, QStringLiteral("Russian"));
        window.OkSpeedButton->click();
    });
    const std::pair<qint32, QString> expected[] = {{21, QStringLiteral("Программы")},
                                                   {22, QStringLiteral("Архивы")},
                                                   {23, QStringLiteral("Музыка")},
                                                   {24, QStringLiteral("Видео")}};
    for (const bool firstStart : {true, false}) {
        SCOPED_TRACE(firstStart ? "first start" : "next start");
        TProgramWindows windows;
        const TMyNodeList &categories = *windows.mainForm().Categories();
        ASSERT_EQ(windows.mainForm().ProgrammOptions->Language, QStringLiteral("Russian"));
        for (const auto &[id, name] : expected) {
            const TMyNode *node = categories.FindNode(id);
            ASSERT_NE(node, nullptr) << id;
            EXPECT_EQ(node->Name, name);
            EXPECT_EQ(node->SaveTo, categories.FolderNamedAfter(name));
        }
    }
}
