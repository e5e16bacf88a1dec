/*
 * Holds the tables of captions, scanner commands, help pages and option keys that other code reads
 * by index, with a few lookups over them. The caption tables start with built-in texts and are
 * overwritten in place when a language is applied; the remaining tables are constant. Position is
 * the contract throughout: an entry's index ties it to a text id, an enum value or the same place
 * in a parallel table, so entries cannot be reordered on their own. The lookups for scanners and
 * video addresses work by plain substring search.
 */
#include "foundation/NetDeclarations.h"

#include <QStringList>

// Each entry is replaced by the text whose id has the same index in DownloadStateNameIds. The ids
// are not a plain count: state 7 uses 13029, not 13021 + 7 = 13028.
std::array<QString, 8> DownloadStateNames = {QStringLiteral("Пауза"),
                                             QStringLiteral("Пауза..."),
                                             QStringLiteral("Закачано"),
                                             QStringLiteral("Закачка"),
                                             QStringLiteral("Ошибка"),
                                             QStringLiteral("Ошибка..."),
                                             QStringLiteral("Ожидание закачки"),
                                             QStringLiteral("Seeding")};

std::array<QString, 3> DownloadSubStateNames = {QStringLiteral("Соединение"),
                                                QStringLiteral("Посылка запроса"), QStringLiteral("Закачка")};

std::array<QString, 3> ResumeModeNames = {QStringLiteral("Неизвестно"), QStringLiteral("Не поддерживается"),
                                          QStringLiteral("Поддерживается")};

// The first four ids run from 13011 to 13014 and the others lie elsewhere, so a new button needs
// its caption and its id at the same index.
std::array<QString, 9> MessageButtonCaptions = {QStringLiteral("OK"),
                                                QStringLiteral("Yes"),
                                                QStringLiteral("No"),
                                                QStringLiteral("Cancel"),
                                                QStringLiteral("Replace"),
                                                QStringLiteral("Rename"),
                                                QStringLiteral("Open in browser"),
                                                QStringLiteral("Replace link"),
                                                QStringLiteral("Download as HTML")};

// Indexed from 0, so month number 5 reads entry 4.
std::array<QString, 12> ShortMonthNames = {
    QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
    QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
    QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};

std::array<QString, 12> LongMonthNames = {
    QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),     QStringLiteral("April"),
    QStringLiteral("May"),     QStringLiteral("June"),     QStringLiteral("July"),      QStringLiteral("August"),
    QStringLiteral("September"), QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};

// Starts at kilobytes: the unit of a plain byte amount is the second entry of SpeedTexts.
std::array<QString, 3> SizeUnitNames = {QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB")};

std::array<QString, 2> SpeedTexts = {QStringLiteral("%1/s"), QStringLiteral("bytes")};

namespace {

// Both arrays share N, so a caption table whose id list has another length does not compile. The
// result is stored as it comes: an empty text from languageText blanks the caption and does not
// keep the built-in one.
template <size_t N>
void applyLanguage(std::array<QString, N> &captions, const std::array<int, N> &ids,
                   const std::function<QString(int)> &languageText)
{
    for (size_t k = 0; k < N; ++k)
        captions[k] = languageText(ids[k]);
}

// Runs while ErrorHelpURLs is being initialised and needs MakerSite ready by then, which holds
// because the header defines it earlier. For "404" the path is "/qk/help/download_error_404.htm".
QString errorHelpURL(const char *page)
{
    return MakerSite + QStringLiteral("/qk/help/download_error_") + QLatin1String(page) +
           QStringLiteral(".htm");
}

} // namespace

// Can be called again for another language, as it overwrites whatever the tables hold. Strings
// copied out of them before the call keep the old language, so the interface has to read its
// captions afterwards.
void ApplyCaptionLanguage(const std::function<QString(int id)> &languageText)
{
    applyLanguage(DownloadStateNames, DownloadStateNameIds, languageText);
    applyLanguage(DownloadSubStateNames, DownloadSubStateNameIds, languageText);
    applyLanguage(ResumeModeNames, ResumeModeNameIds, languageText);
    applyLanguage(MessageButtonCaptions, MessageButtonCaptionIds, languageText);
    applyLanguage(ShortMonthNames, ShortMonthNameIds, languageText);
    applyLanguage(LongMonthNames, LongMonthNameIds, languageText);
    applyLanguage(SizeUnitNames, SizeUnitNameIds, languageText);
    applyLanguage(SpeedTexts, SpeedTextIds, languageText);
}

// Indexed by the proxy type's number. The header's extern declaration gives this const table
// external linkage; without it the name would be private to this source.
const std::array<QString, 5> ProxyTypeNames = {QStringLiteral("HTTP <Get>"),
                                               QStringLiteral("HTTP(S) <Connect>"), QStringLiteral("SOCKS4"),
                                               QStringLiteral("SOCKS5"), QStringLiteral("FTP")};

// Entry k belongs to entry k of AntivirusParams. The order also settles overlaps, since the first
// name contained in the path wins: "n32scan.exe" contains "scan.exe" and therefore has to stand
// before it.
const std::array<QString, 20> AntivirusPrograms = {
    QStringLiteral("avp32.exe"),    QStringLiteral("DrWeb32W.exe"), QStringLiteral("DrWebWCL.exe"),
    QStringLiteral("f-prot.exe"),   QStringLiteral("ibmavsp.exe"),  QStringLiteral("ibmasn.exe"),
    QStringLiteral("im.exe"),       QStringLiteral("navw32.exe"),   QStringLiteral("n32scan.exe"),
    QStringLiteral("n32scanw.exe"), QStringLiteral("navwnt.exe"),   QStringLiteral("scan95.exe"),
    QStringLiteral("scan32.exe"),   QStringLiteral("scan.exe"),     QStringLiteral("stop.exe"),
    QStringLiteral("wfindv32.exe"), QStringLiteral("lguard32.exe"), QStringLiteral("kav.exe"),
    QStringLiteral("avp.exe"),      QStringLiteral("avp.com")};

// Repeated lines are needed, because each scanner has its own slot. A new scanner goes in at the
// same index of both tables with both sizes raised; an array given too few entries would silently
// end in empty strings.
const std::array<QString, 20> AntivirusParams = {QStringLiteral("[FileName] /s /n /q"),
                                                 QStringLiteral("[FileName] /SHELL /NI /AR /UP /QU /SS-"),
                                                 QStringLiteral("[FileName] /NI /AR /OK /UP"),
                                                 QStringLiteral("/NOBOOT /NOMEM /LIST [FileName]"),
                                                 QStringLiteral("-nlog -nmbr [FileName]"),
                                                 QStringLiteral("-nlog -nmbr [FileName]"),
                                                 QStringLiteral("/N /UN /B /VL /CF=[FileName]"),
                                                 QStringLiteral("[FileName] /s"),
                                                 QStringLiteral("[FileName] /s"),
                                                 QStringLiteral("[FileName] /s"),
                                                 QStringLiteral("[FileName] /s"),
                                                 QStringLiteral("[FileName] /autoscan /nosplash"),
                                                 QStringLiteral("[FileName] /autoscan /nosplash"),
                                                 QStringLiteral("[FileName] /nomem /all"),
                                                 QStringLiteral("/NOAUTO /UPDATE /QUITAFTERSCAN [FileName]"),
                                                 QStringLiteral("[FileName]"),
                                                 QStringLiteral("[FileName] /B /Q"),
                                                 QStringLiteral("[FileName] /silent"),
                                                 QStringLiteral("scan [FileName]"),
                                                 QStringLiteral("scan [FileName]")};

std::optional<QString> AntivirusParamsForPath(const QString &scannerPath)
{
    if (scannerPath.isEmpty())
        return QStringLiteral("[FileName]");
    const QString path = scannerPath.toLower();
    // The names are lowered here because the table keeps mixed case such as "DrWeb32W.exe". A path
    // ending in "N32SCAN.EXE" matches at k = 8 and gets "[FileName] /s"; "scan.exe" at 13 is not
    // reached. Folder names are part of the searched text too.
    for (size_t k = 0; k < AntivirusPrograms.size(); ++k)
        if (path.contains(AntivirusPrograms[k].toLower()))
            return AntivirusParams[k];
    return std::nullopt;
}

// Follows the order of TErrorHelpPage, whose values serve as indexes: ErrorHelp404 is 2 and picks
// the third entry, ErrorHelpNtlm is 8.
const std::array<QString, 11> ErrorHelpURLs = {
    errorHelpURL("400"),  errorHelpURL("403"),  errorHelpURL("404"),  errorHelpURL("414"),
    errorHelpURL("500"),  errorHelpURL("501"),  errorHelpURL("502"),  errorHelpURL("503"),
    errorHelpURL("ntlm"), errorHelpURL("code"), errorHelpURL("other")};

// Mirror n stands at index 16 + n, from 17 to 26. "mirror1" is also the beginning of "mirror10",
// so a key has to be compared whole and not as a prefix.
const std::array<QString, 27> AddURLOptionKeys = {
    QStringLiteral("referer"),  QStringLiteral("category"),   QStringLiteral("description"),
    QStringLiteral("savepath"), QStringLiteral("filename"),   QStringLiteral("possiblename"),
    QStringLiteral("user"),     QStringLiteral("password"),   QStringLiteral("sectionslimit"),
    QStringLiteral("priority"), QStringLiteral("cookies"),    QStringLiteral("post"),
    QStringLiteral("hidden"),   QStringLiteral("start"),      QStringLiteral("getsize"),
    QStringLiteral("mimetype"), QStringLiteral("user-agent"), QStringLiteral("mirror1"),
    QStringLiteral("mirror2"),  QStringLiteral("mirror3"),    QStringLiteral("mirror4"),
    QStringLiteral("mirror5"),  QStringLiteral("mirror6"),    QStringLiteral("mirror7"),
    QStringLiteral("mirror8"),  QStringLiteral("mirror9"),    QStringLiteral("mirror10")};

// The values are assigned by position and have to follow the member order of TVideoHostConfig; as
// all are strings, a swap would still compile.
const TVideoHostConfig VideoHost{QStringLiteral("youtube.com"),     QStringLiteral("youtu.be"),
                                 QStringLiteral("/watch?v="),       QStringLiteral("www.googleapis.com"),
                                 QStringLiteral("googlevideo.com"), QStringLiteral("www.youtube.com"),
                                 QStringLiteral("dailymotion.com"), QStringLiteral("vimeo.com"),
                                 QStringLiteral("youtube.")};

bool IsVideoHostURL(const QString &url)
{
    // Only the address is lowered, so Domain and ShortLinkDomain must be kept in lower case. The
    // search covers the whole text, which means that an address carrying the domain in its query
    // counts as well.
    const QString lower = url.toLower();
    return lower.contains(VideoHost.Domain) || lower.contains(VideoHost.ShortLinkDomain);
}

QString VideoIdFromURL(const QString &url)
{
    QString id = url;
    // "?v=" is tried first, and the loop stops at the first marker found. The address keeps its
    // case because video ids depend on it. In "/watch?list=7&v=ab12&t=5" only "&v=" occurs, which
    // leaves "ab12&t=5" for the cut below.
    for (const QLatin1String marker : {QLatin1String("?v="), QLatin1String("&v=")}) {
        if (const qsizetype at = url.indexOf(marker); at >= 0) {
            id = url.mid(at + marker.size());
            break;
        }
    }
    // Without a further "&" indexOf gives -1, and left() with a negative length returns the whole
    // string, so an id at the end of the address survives.
    return id.left(id.indexOf(u'&')).trimmed();
}
