#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <stdexcept>

#include "CreatedForm.h"
#include "dialogs/OptionsF.h"
#include "downloads/HistoryFileList.h"
#include "foundation/Clock.h"
#include "foundation/SettingsCatalogue.h"
#include "mainwindow/MainMenu.h"

namespace {

// A settings window that logs its life; what the user does while it is shown is the test's.
class LoggingOptionsWindow final : public IOptionsWindow
{
public:
    LoggingOptionsWindow(int number, QStringList &log, const std::function<void(int number)> &whileShown)
        : number(number), log(log), whileShown(whileShown)
    {
        log.append(QStringLiteral("made %1").arg(number));
    }
    ~LoggingOptionsWindow() override { log.append(QStringLiteral("freed %1").arg(number)); }

    void Execute(TProgrammOptions &, int startPage) override
    {
        log.append(QStringLiteral("shown %1 on %2").arg(number).arg(startPage));
        // This window may be freed inside: nothing of it is touched after.
        const auto &shown = whileShown;
        const int shownNumber = number;
        shown(shownNumber);
    }

private:
    int number;
    QStringList &log;
    const std::function<void(int number)> &whileShown;
};

class OptionsDialog : public ::testing::Test
{
protected:
    OptionsDialog()
        : created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      parts.NewOptionsWindow = [this](TMainForm &, QWidget *) -> std::unique_ptr<IOptionsWindow> {
                          return std::make_unique<LoggingOptionsWindow>(++made, log, whileShown);
                      };
                  }),
          form(created.form())
    {
    }

    QStringList log;
    int made = 0;
    std::function<void(int number)> whileShown = [](int) {};
    CreatedForm created;
    TMainForm &form;
};

} // namespace

TEST_F(OptionsDialog, ASecondShowingFreesTheHeldWindowFirstAndEachIsFreedAfter)
{
    whileShown = [this](int number) {
        if (number == 1)
            form.ShowOptionsDialog(12);
    };
    form.MainMenu->OptionsAction->trigger();
    EXPECT_EQ(log, (QStringList{"made 1", "shown 1 on -1", "freed 1", "made 2", "shown 2 on 12", "freed 2"}));
    EXPECT_EQ(form.OptionsWindow, nullptr);
}

TEST_F(OptionsDialog, TheWindowIsFreedWhenItsShowingFails)
{
    whileShown = [](int) { throw std::runtime_error("failed"); };
    EXPECT_THROW(form.ShowOptionsDialog(3), std::runtime_error);
    EXPECT_EQ(log, (QStringList{"made 1", "shown 1 on 3", "freed 1"}));
    EXPECT_EQ(form.OptionsWindow, nullptr);
}

TEST_F(OptionsDialog, TheVideoStampValuesAreReadAgainAfterTheWindowCloses)
{
    struct Case
    {
        const char *use;
        bool expected;
    };
    const Case cases[] = {{"1", true}, {"7", true}, {"0", false}, {"yes", false}, {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.use);
        form.ProgrammOptions->VideoUseResolutionStamp = !c.expected;
        whileShown = [&](int) {
            form.Settings->WriteSetting(QStringLiteral("VideoUseResolutionStamp"), QLatin1String(c.use));
            form.Settings->WriteSetting(QStringLiteral("VideoStampFormat"), QStringLiteral("%h"));
        };
        form.ShowOptionsDialog(7);
        EXPECT_EQ(form.ProgrammOptions->VideoUseResolutionStamp, c.expected);
        EXPECT_EQ(form.ProgrammOptions->VideoStampFormat, u"%h");
    }
}

TEST_F(OptionsDialog, TheSettingsCommandRebuildsTheRowsOnlyWhenTheSubCategoryRuleChanged)
{
    TDownloadFileData &download = addDownload(form);
    form.DownloadView->RefreshDownloadRows();
    const auto caption = [this] { return form.DownloadView->DownloadRows->index(0, 0).data().toString(); };
    const QString shown = caption();
    download.SetURL(QStringLiteral("http://127.0.0.1/renamed.bin"));
    form.MainMenu->OptionsAction->trigger();
    EXPECT_EQ(caption(), shown) << "nothing changed: the rows stay as they were";

    whileShown = [this](int) {
        form.ProgrammOptions->ShowDownloadsFromSubNodes = !form.ProgrammOptions->ShowDownloadsFromSubNodes;
    };
    form.MainMenu->OptionsAction->trigger();
    EXPECT_EQ(caption(), "renamed.bin");
}

// The real settings window over the main window: OK makes the running history take the record limit it
// saves, so this run's exit trims the history to it.
TEST(RealOptionsWindow, OKGivesTheRunningHistoryItsNewRecordLimit)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &parts) {
        parts.NewOptionsWindow = [](TMainForm &form, QWidget *owner) -> std::unique_ptr<IOptionsWindow> {
            return std::make_unique<TOptionsForm>(form, form, owner);
        };
    });
    TMainForm &form = created.form();
    for (int record = 0; record < 700; ++record)
        form.History->AddItem(QStringLiteral("/nowhere/file%1.bin").arg(record),
                              QStringLiteral("http://127.0.0.1/file%1.bin").arg(record), QString(), 10,
                              Clock().Now());
    form.History->Flush(QByteArray(), true);
    ASSERT_TRUE(form.History->BuildIndex()); // as a download's look-up in the history builds it

    int pressed = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *window = qobject_cast<TOptionsForm *>(QApplication::activeModalWidget());
        if (!window || pressed > 0)
            return;
        ++pressed;
        window->findChild<QComboBox *>(QStringLiteral("MaxNumberRecordsInHistoryComboBox"))
            ->setCurrentText(QStringLiteral("500"));
        window->OkSpeedButton->click();
    });
    user.start(5);
    form.MainMenu->OptionsAction->trigger();
    ASSERT_EQ(pressed, 1);
    EXPECT_EQ(created.setting(QStringLiteral("MaxNumberRecordsInHistory")), "500");

    const QString historyFile = form.History->FileName;
    created.windows.reset();
    THistoryInterface history(historyFile, 10000);
    QList<THistoryFileData> records;
    history.GetItemsByDate(records, true, 0, 0);
    EXPECT_EQ(records.size(), 500);
}

namespace {

// What a settings file may hold that no control offers: no number, no text, a number beyond every list.
// Flags have no such value; a float is shown by no page.
std::optional<QString> oddStoredValue(TSettingKind kind, bool beyondTheLists)
{
    switch (kind) {
    case TSettingKind::Byte:
    case TSettingKind::Word:
    case TSettingKind::Int:
        // 67 is in no list, beyond every index list, and the letter C the start key's list leaves out.
        return beyondTheLists ? QStringLiteral("67") : QStringLiteral("0");
    case TSettingKind::String:
    case TSettingKind::HotKey:
        return beyondTheLists ? std::nullopt : std::optional(QString());
    case TSettingKind::Time:
        return beyondTheLists ? std::nullopt : std::optional(QStringLiteral("00:00:00"));
    case TSettingKind::Date:
        return beyondTheLists ? std::nullopt : std::optional(QStringLiteral("0"));
    case TSettingKind::PartSounds:
        return beyondTheLists ? std::nullopt : std::optional(QStringLiteral("0000"));
    case TSettingKind::Flag:
    case TSettingKind::Float:
        break;
    }
    return std::nullopt;
}

} // namespace

// Every setting of the catalogue stored with an odd value goes through the real settings window, opened by
// its command, as it was: Cancel and an untouched OK leave the settings file as the program had it.
TEST(RealOptionsWindow, AnUntouchedWindowLeavesEveryOddStoredSettingAsTheFileHasIt)
{
    for (const bool beyondTheLists : {false, true}) {
        SCOPED_TRACE(beyondTheLists ? "numbers beyond the lists" : "zeros and empty texts");
        Settings stored;
        for (const TSettingRow &row : SettingsCatalogue())
            if (const auto value = oddStoredValue(row.Kind, beyondTheLists))
                stored[QLatin1String(row.Name)] = *value;
        CreatedForm created(stored, {}, false, {}, [](TMainFormParts &parts) {
            parts.NewOptionsWindow = [](TMainForm &form, QWidget *owner) -> std::unique_ptr<IOptionsWindow> {
                return std::make_unique<TOptionsForm>(form, form, owner);
            };
        });
        TMainForm &form = created.form();
        // What loading itself makes of a value is the program's stored state before the window opens.
        form.ProgrammOptions->Save();
        const auto file = [&] {
            Settings values;
            for (const TSettingRow &row : SettingsCatalogue())
                values[QLatin1String(row.Name)] = created.setting(QLatin1String(row.Name));
            return values;
        };
        const Settings before = file();
        for (const bool ok : {false, true}) {
            SCOPED_TRACE(ok ? "OK" : "Cancel");
            bool closed = false;
            QTimer user;
            QObject::connect(&user, &QTimer::timeout, [&] {
                auto *window = qobject_cast<TOptionsForm *>(QApplication::activeModalWidget());
                if (!window || closed)
                    return;
                (ok ? window->OkSpeedButton : window->CancelSpeedButton)->click();
                closed = !window->isVisible();
                if (!closed)
                    window->CancelSpeedButton->click();
            });
            user.start(5);
            form.MainMenu->OptionsAction->trigger();
            EXPECT_TRUE(closed) << "nothing was refused";
            const Settings after = file();
            for (const auto &[name, value] : before)
                EXPECT_EQ(after.at(name), value) << name.toStdString();
        }
    }
}
