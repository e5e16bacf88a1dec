#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

// Caption tables indexed by number. They hold built-in texts until the main window applies a language
// (ApplyCaptionLanguage); the ids are the language texts of section 3 that replace them.
extern std::array<QString, 8> DownloadStateNames; // by download state 0..7
inline constexpr std::array<int, 8> DownloadStateNameIds = {13021, 13022, 13023, 13024,
                                                            13025, 13026, 13027, 13029};
extern std::array<QString, 3> DownloadSubStateNames; // connecting, sending the request, downloading
inline constexpr std::array<int, 3> DownloadSubStateNameIds = {13031, 13032, 13033};
extern std::array<QString, 3> ResumeModeNames; // undetermined, not supported, supported
inline constexpr std::array<int, 3> ResumeModeNameIds = {13041, 13042, 13043};
extern std::array<QString, 9> MessageButtonCaptions;
inline constexpr std::array<int, 9> MessageButtonCaptionIds = {13011, 13012, 13013, 13014, 13089,
                                                               13090, 13201, 13202, 13203};
// The months' names in dates shown to the user, January first.
extern std::array<QString, 12> ShortMonthNames;
inline constexpr std::array<int, 12> ShortMonthNameIds = {13500, 13501, 13502, 13503, 13504, 13505,
                                                          13506, 13507, 13508, 13509, 13510, 13511};
extern std::array<QString, 12> LongMonthNames;
inline constexpr std::array<int, 12> LongMonthNameIds = {13520, 13521, 13522, 13523, 13524, 13525,
                                                         13526, 13527, 13528, 13529, 13530, 13531};
// The units of sizes shown to the user: kilobytes, megabytes, gigabytes.
extern std::array<QString, 3> SizeUnitNames;
inline constexpr std::array<int, 3> SizeUnitNameIds = {13540, 13541, 13542};
// A speed shown to the user: its template ("%1" the amount) and the unit of an amount in bytes.
extern std::array<QString, 2> SpeedTexts;
inline constexpr std::array<int, 2> SpeedTextIds = {12035, 13072};

// Replaces every caption by the text languageText gives for its id.
void ApplyCaptionLanguage(const std::function<QString(int id)> &languageText);

// Display names of the proxy kinds by proxy type; not translated.
extern const std::array<QString, 5> ProxyTypeNames;

// Known virus scanners and their command lines; "[FileName]" stands for the file to check.
extern const std::array<QString, 20> AntivirusPrograms;
extern const std::array<QString, 20> AntivirusParams;
// The parameters for a scanner the user picked: those of the first known program whose name occurs in
// the path (compared in lower case); "[FileName]" for an empty path; nothing for an unknown program.
std::optional<QString> AntivirusParamsForPath(const QString &scannerPath);

// Help pages of download errors, in this order: 400, 403, 404, 414, 500, 501, 502, 503, NTLM, error
// code, other.
enum TErrorHelpPage
{
    ErrorHelp400,
    ErrorHelp403,
    ErrorHelp404,
    ErrorHelp414,
    ErrorHelp500,
    ErrorHelp501,
    ErrorHelp502,
    ErrorHelp503,
    ErrorHelpNtlm,
    ErrorHelpCode,
    ErrorHelpOther,
};
extern const std::array<QString, 11> ErrorHelpURLs;

// Keys of the download options that a second start hands over as a tag string.
extern const std::array<QString, 27> AddURLOptionKeys;

inline const QString LanguageFileExt = QStringLiteral(".lng");
inline const QString SkinFileExt = QStringLiteral(".skn");
inline const QString TempSubfolder = QStringLiteral("temp/");
inline const QString SettingsBackupFolderName = QStringLiteral("QKBackUp");
inline const QString ProductVersion = QStringLiteral("7.1.4.1737");
inline const QString ProductBuild = QStringLiteral("1737");
inline const QString AnonymousFTPPassword = QStringLiteral("pokvan@");
inline const QString MakerSite = QStringLiteral("https://www.tarvelo.net");

// The maker's own pages; an empty entry hides its command.
struct TMakerPages
{
    QString HomePage;
    QString SupportMail;
    QString StartPage;  // opened by the first run of a version
    QString PlayerPage; // offers the media player that plays unfinished videos
    QString SupportPage;
    // The forum, the terms of use and the social pages; none yet, so their commands stay hidden.
    QString ForumPage;
    QString TermsPage;
    QStringList SocialPages;
    QString PluginCataloguePage; // offers the plug-ins, among them the advanced scheduler
    // The page about browser integration; none yet, so the settings window's button for it stays hidden.
    QString BrowserIntegrationPage;
    QString WhatsNewPage; // what the latest version brought
    // The catalogue of skins; none yet, so the Skins menu's item for it stays hidden.
    QString SkinCataloguePage;
    // The program's extension page of each browser, by the browser's lower-case name; none yet, so the
    // browsers are shown the extension's local install page.
    QMap<QString, QString> BrowserExtensionPages;
};
inline const TMakerPages MakerPages{MakerSite + u'/', QStringLiteral("support@tarvelo.net"), QString(), QString(),
                                    MakerSite + QStringLiteral("/support/"), QString(), QString(), QStringList(),
                                    QString(), QString(), MakerSite + QStringLiteral("/qk/new"), QString(),
                                    QMap<QString, QString>()};

// The video sites the video helpers know by name: the video-hosting site with its roles, and two
// further sites whose stream addresses carry parts to strip.
struct TVideoHostConfig
{
    QString Domain;           // any of its addresses contains it
    QString ShortLinkDomain;  // its short links to a video
    QString WatchPath;        // the path and query start of a video page, in lower case
    QString DataAPIHost;      // the host of its data interface
    QString StreamDomain;     // the servers its streams come from
    QString WatchPageHost;    // the host of its video pages
    QString SecondSiteDomain; // a site whose stream addresses hold fragment parts
    QString ThirdSiteDomain;  // a site whose stream addresses hold a start offset
    QString PreviewFragment;  // a video page address holding it turns on planning for previews
};
extern const TVideoHostConfig VideoHost;

// Whether url (any case) belongs to the video-hosting site or its short-link domain.
bool IsVideoHostURL(const QString &url);
// The video id of a page address: the text after "?v=", else after "&v=", up to the next "&", trimmed;
// an address with neither gives itself up to its first "&".
QString VideoIdFromURL(const QString &url);
