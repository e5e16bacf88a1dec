/*
 * Checks the path from the locale variables to a country code and from there to the language the
 * program proposes. The fixture puts a fake system under the form, so a test sets the variables,
 * has DetectCountryCode read them, and then calls GuessLanguage, which also weighs the installer's
 * saved choice and the installed language files. Two tests build their own form, as they depend on
 * what happens while it starts.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "fakes/FakeSystemFacilities.h"
#include "mainwindow/LanguageGuess.h"

namespace {

using Environment = QMap<QString, QString>;

const QString ruRU = QStringLiteral("ru_RU.UTF-8");
const QString ukUA = QStringLiteral("uk_UA.UTF-8");

// The program's window over a system whose environment the test sets.
class LanguageGuess : public ::testing::Test
{
protected:
    // Start-up has already stored a code for the empty environment, so it has to be detected again
    // and put into CoreState, where GuessLanguage finds it.
    void useEnvironment(const Environment &variables)
    {
        system.Environment = variables;
        CoreState().CountryCode = DetectCountryCode();
    }
    void installOnly(const QStringList &languages) const
    {
        // Clears what CreatedForm installed, so that an empty list leaves a folder that exists but
        // holds no language.
        const QString folder = created.programDir + QStringLiteral("Languages/");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const QString &language : languages)
            QFile(folder + language + QStringLiteral(".lng")).open(QIODevice::WriteOnly);
    }

    // Declared before created, so the form starts on this fake and is destroyed before it.
    FakeSystemFacilities system;
    CreatedForm created;
    TMainForm &form = created.form();
};

} // namespace

TEST_F(LanguageGuess, TheCountryComesFromTheLocalesTerritory)
{
    struct Case
    {
        Environment variables;
        const char *country;
    };
    // The code set and the modifier after the territory are ignored, and an empty LC_MESSAGES
    // counts as unset. LC_ADDRESS or LC_TELEPHONE overrules the territory in LANG.
    const Case cases[] = {
        {{{"LANG", ruRU}}, "RUS"},
        {{{"LANG", "de_DE.UTF-8"}}, "GER"},
        {{{"LANG", "sl_SI.UTF-8"}}, "SLO"},
        {{{"LANG", "sk_SK"}}, "SLO"},
        {{{"LANG", "kk_KZ.UTF-8"}}, "RUS"},
        {{{"LANG", "en_US.UTF-8"}}, "ENG"},
        {{{"LANG", "uk_UA.UTF-8@euro"}}, "UKR"},
        {{{"LANG", ruRU}, {"LC_ADDRESS", ukUA}}, "UKR"},
        {{{"LANG", ruRU}, {"LC_TELEPHONE", ukUA}}, "UKR"},
        // LC_ALL stands for every category, LC_MESSAGES for the user's own locale.
        {{{"LC_ALL", "de_DE.UTF-8"}, {"LANG", ruRU}, {"LC_ADDRESS", ukUA}}, "GER"},
        {{{"LC_MESSAGES", "it_IT.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "ITA"},
        {{{"LC_MESSAGES", ""}, {"LANG", "fr_FR.UTF-8"}}, "FRE"},
        {{{"LANG", "C"}}, "ENG"},
        {{}, "ENG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringList(c.variables.values()).join(u' ').toStdString());
        system.Environment = c.variables;
        EXPECT_EQ(DetectCountryCode(), c.country);
    }
}

TEST(LanguageGuessAtStartUp, TheCountryIsKnownBeforeTheOptionsLoad)
{
    FakeSystemFacilities system;
    // Has to be set before the form is created, because detection runs during its start-up.
    system.Environment = {{"LANG", "de_DE.UTF-8"}};
    CreatedForm created;
    EXPECT_EQ(CoreState().CountryCode, "GER");
    EXPECT_EQ(created.form().ProgrammOptions->CountryCode, "GER");
}

TEST_F(LanguageGuess, TheProposalFollowsTheInstallerThenTheLocaleThenItsDiallingCode)
{
    struct Case
    {
        const char *installerChoice;
        Environment variables;
        QStringList installed;
        const char *proposal;
    };
    // With no language file at all the answer is English. Otherwise a proposal need not be
    // installed: German, Ukrainian and Italian are proposed without their files. An installer's
    // choice of English gives way to the locale, and so does Russian under a Ukrainian one.
    const Case cases[] = {
        {"German", {}, {}, "English"},
        {"German", {}, {"English"}, "German"},
        {"English", {{"LANG", "zh_CN.UTF-8"}}, {"Chinese(Simplified)", "English"}, "Chinese(Simplified)"},
        {"", {{"LANG", ruRU}, {"LC_ADDRESS", ukUA}}, {"English", "Russian"}, "Ukrainian"},
        {"", {{"LANG", ruRU}}, {"English", "Russian"}, "Russian"},
        {"Russian", {{"LANG", ukUA}}, {"English"}, "Ukrainian"},
        {"", {{"LANG", "it_IT.UTF-8"}}, {"English"}, "Italian"},
        {"", {{"LANG", "pt_BR.UTF-8"}}, {"English"}, "English"},
        // The C locale names no language, so no installed name starts with it.
        {"", {{"LANG", "C"}}, {"Chinese(Simplified)", "Czech", "English"}, "English"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.proposal);
        form.Settings->WriteSetting(QStringLiteral("InstallLanguage"), QLatin1String(c.installerChoice));
        useEnvironment(c.variables);
        installOnly(c.installed);
        EXPECT_EQ(form.GuessLanguage(), c.proposal);
    }
}

TEST(LanguageGuessPortable, ThePortableCopyStillReadsTheInstallersChoiceFromTheUsersSettings)
{
    CreatedForm created({}, {}, true);
    TMainForm &form = created.form();
    // The same key goes into both stores with different values, so the answer shows which one was
    // read: the last argument true picks the user's settings, not the portable copy's own.
    form.Settings->WriteSetting(QStringLiteral("InstallLanguage"), QStringLiteral("Polish"), true);
    form.Settings->WriteSetting(QStringLiteral("InstallLanguage"), QStringLiteral("Dutch"));
    EXPECT_EQ(form.GuessLanguage(), "Polish");
}
