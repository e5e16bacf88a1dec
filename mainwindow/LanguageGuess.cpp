/*
 * Works out the user's country code and a first interface language from the locale. The territory
 * is turned into a dialling code, and that number is the key to both the country letters and the
 * language name. A new territory therefore needs an entry in diallingCode before either table can
 * answer for it. GuessLanguage also reads CoreState().CountryCode, which is not set here, so it
 * must be filled beforehand for the Ukrainian choice to take effect.
 */
#include "mainwindow/LanguageGuess.h"

#include <QLocale>
#include <QStringList>
#include <map>

#include "foundation/CoreState.h"
#include "foundation/Regk4z.h"
#include "mainwindow/LanguageFiles.h"
#include "platform/UserLocale.h"

namespace {

const QString English = QStringLiteral("English");
const QString Ukraine = QStringLiteral("UKR");

// The international dialling codes of the territories the program has a code or a language for.
int diallingCode(QLocale::Territory territory)
{
    // Russia and Kazakhstan share 7, so both lead to "RUS" and "Russian". A territory not listed
    // gives 0, a key that neither of the other tables has, and so ends at "ENG" and English.
    static const std::map<QLocale::Territory, int> codes = {
        {QLocale::Russia, 7},      {QLocale::Kazakhstan, 7}, {QLocale::Greece, 30},    {QLocale::Netherlands, 31},
        {QLocale::France, 33},     {QLocale::Spain, 34},     {QLocale::Hungary, 36},   {QLocale::Italy, 39},
        {QLocale::Sweden, 46},     {QLocale::Poland, 48},    {QLocale::Germany, 49},   {QLocale::Japan, 81},
        {QLocale::China, 86},      {QLocale::Turkey, 90},    {QLocale::Portugal, 351}, {QLocale::Belarus, 375},
        {QLocale::Ukraine, 380},   {QLocale::Serbia, 381},   {QLocale::Croatia, 385},  {QLocale::Slovenia, 386},
        {QLocale::Czechia, 420},   {QLocale::Slovakia, 421},
    };
    const auto found = codes.find(territory);
    return found == codes.end() ? 0 : found->second;
}

int userDiallingCode()
{
    return diallingCode(UserLocale().territory());
}

QString countryOfDiallingCode(int code)
{
    // The codes 30, 34, 36 and 81 stand only in the language table: a user in Spain gets "ENG"
    // here but "Spanish" there.
    static const std::map<int, QString> countries = {
        {7, QStringLiteral("RUS")},   {31, QStringLiteral("DUT")},  {33, QStringLiteral("FRE")},
        {39, QStringLiteral("ITA")},  {46, QStringLiteral("SWE")},  {48, QStringLiteral("POL")},
        {49, QStringLiteral("GER")},  {86, QStringLiteral("CHI")},  {90, QStringLiteral("TUR")},
        {351, QStringLiteral("POR")}, {375, QStringLiteral("BEL")}, {380, Ukraine},
        {381, QStringLiteral("SER")}, {385, QStringLiteral("CRO")}, {386, QStringLiteral("SLO")},
        {420, QStringLiteral("CZE")}, {421, QStringLiteral("SLO")},
    };
    const auto found = countries.find(code);
    return found == countries.end() ? QStringLiteral("ENG") : found->second;
}

QString languageOfDiallingCode(int code)
{
    // A proposal finds its file only when it equals the file's name before ".lng", so the spelling
    // here matters, brackets included.
    static const std::map<int, QString> languages = {
        {7, QStringLiteral("Russian")},      {30, QStringLiteral("Greek")},     {31, QStringLiteral("Dutch")},
        {33, QStringLiteral("French")},      {34, QStringLiteral("Spanish")},   {36, QStringLiteral("Hungarian")},
        {39, QStringLiteral("Italian")},     {46, QStringLiteral("Swedish")},   {48, QStringLiteral("Polish")},
        {49, QStringLiteral("German")},      {81, QStringLiteral("Japanese")},  {86, QStringLiteral("Chinese(Simplified)")},
        {90, QStringLiteral("Turkish")},     {351, QStringLiteral("Portuguese")}, {375, QStringLiteral("Belarusian")},
        {380, QStringLiteral("Ukrainian")},  {381, QStringLiteral("Serbian")},  {385, QStringLiteral("Croatian")},
        {386, QStringLiteral("Slovenian")},  {420, QStringLiteral("Czech")},    {421, QStringLiteral("Slovak")},
    };
    const auto found = languages.find(code);
    return found == languages.end() ? English : found->second;
}

// The first installed language whose name begins with the English name of the user's language; empty
// when none does. The C locale names no language.
QString installedUserLanguage(const QStringList &installed)
{
    const QLocale::Language language = UserLocale().language();
    // Without this test the C locale's name, "C", would match as a prefix of
    // "Chinese(Simplified)", "Croatian" or "Czech".
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return {};
    const QString name = QLocale::languageToString(language).trimmed().toLower();
    // Comparing the beginning lets "Chinese" find "Chinese(Simplified)"; of several matches the
    // first in list order wins.
    for (const QString &candidate : installed)
        if (candidate.toLower().startsWith(name))
            return candidate;
    return {};
}

QString proposedLanguage(TK4ZRegistry *settings)
{
    const QStringList installed = ListLanguages();
    if (installed.isEmpty())
        return English;
    // The installer writes its choice to the user's own settings, which a portable copy does not read.
    const QString chosen = settings ? settings->ReadSetting(QStringLiteral("InstallLanguage"), true) : QString();
    // English from the installer counts as no choice, so the locale is still asked. Another choice
    // is returned without a look at the installed list.
    if (!chosen.isEmpty() && chosen != English)
        return chosen;
    const QString named = installedUserLanguage(installed);
    // The locale's language comes before its territory: for French in Germany an installed French
    // is proposed, and without it code 49 gives "German".
    return named.isEmpty() ? languageOfDiallingCode(userDiallingCode()) : named;
}

} // namespace

QString DetectCountryCode()
{
    // A code other than "UKR" is still checked against the further locales: a German territory
    // gives "GER", but a Ukrainian address locale turns it into "UKR".
    const QString code = countryOfDiallingCode(userDiallingCode());
    return code == Ukraine ? code : CheckUkraineLocale(code);
}

// A locale variable that is unset or names no territory is a sign that does not hold.
QString CheckUkraineLocale(const QString &code)
{
    if (code == Ukraine)
        return code;
    // The first test serves callers that bring a code from elsewhere, since DetectCountryCode has
    // already made "UKR" of that territory. One sign of the three is enough.
    const bool inUkraine = UserLocale().territory() == QLocale::Ukraine ||
                           CategoryLocale(QStringLiteral("LC_ADDRESS")).territory() == QLocale::Ukraine ||
                           CategoryLocale(QStringLiteral("LC_TELEPHONE")).territory() == QLocale::Ukraine;
    return inUkraine ? Ukraine : code;
}

QString GuessLanguage(TK4ZRegistry *settings)
{
    // The exchange below applies wherever the proposal came from, the installer's choice included:
    // "Russian" with country "UKR" becomes "Ukrainian", and other proposals pass unchanged.
    const QString proposal = proposedLanguage(settings);
    if (proposal == QStringLiteral("Russian") && CoreState().CountryCode == Ukraine)
        return QStringLiteral("Ukrainian");
    return proposal;
}
