#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "dialogs/OptionsF.h"
#include "fakes/FakeMainForm.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "mainwindow/OptionsWindow.h"

class FakeOptionsHost final : public IOptionsHost
{
public:
    int LastPage = 0;
    TK4ZRegistry Store{QStringLiteral("Tarvelo"), false, QString()};
    TLanguage Language;
    bool HasLanguage = true;
    QStringList PluginOptionsShown;
    bool NetworkWatching = false;
    bool DropBasket = false;
    QStringList FixedIgnored;
    QStringList Ignored;

    int ShownLastOptionsPage() const override { return LastPage; }
    void SetShownLastOptionsPage(int page) override { LastPage = page; }
    TK4ZRegistry &SettingsStore() override { return Store; }
    const TLanguage *CurrentLanguage() const override { return HasLanguage ? &Language : nullptr; }
    void ShowEnabledPluginOptions(const QString &fileName) override { PluginOptionsShown.append(fileName); }
    QString UpdateCheckCaption() const override { return QStringLiteral("Check for updates now"); }
    bool NetworkActivityAvailable() const override { return NetworkWatching; }
    bool DropBasketShown() const override { return DropBasket; }
    QStringList QKTopFixedIgnoreList() const override { return FixedIgnored; }
    QStringList QKTopIgnoreList() const override { return Ignored; }
};

// The settings window over a fake main window and host, with the English texts of its sections.
class OptionsFormFixture : public ::testing::Test
{
protected:
    OptionsFormFixture()
    {
        mainForm.ProgrammOptions = &options;
        TLanguage english;
        english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
        struct Range
        {
            TLanguageSection section;
            int first;
            int last;
        };
        const Range used[] = {
            {TLanguageSection::OptionsForm, 15000, 15600},  {TLanguageSection::GeneralMessages, 13011, 13100},
            {TLanguageSection::UserMessages, 14078, 14078}, {TLanguageSection::MainMenu, 11017, 11064},
            {TLanguageSection::MainForm, 12011, 12081},     {TLanguageSection::OtherForms, 30371, 30372},
            {TLanguageSection::OtherForms, 30619, 30619},   {TLanguageSection::OtherForms, 31311, 31312},
        };
        for (const Range &range : used) {
            for (int id = range.first; id <= range.last; ++id)
                mainForm.LanguageTexts[{range.section, id}] = english.GetText(range.section, id);
        }
    }

    // Opens the window on startPage; user acts on it once it is shown modally, then it is cancelled
    // unless user closed it.
    void execute(int startPage, const std::function<void(TOptionsForm &)> &user)
    {
        TOptionsForm form(mainForm, host, &owner);
        QTimer::singleShot(0, &form, [&] {
            user(form);
            if (form.isVisible())
                form.CancelSpeedButton->click();
        });
        form.Execute(options, startPage);
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    FakeOptionsHost host;
    QWidget owner;
};
