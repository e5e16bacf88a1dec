/*
 * Decides whether a download may be reported to the statistics and which address stands for it.
 * For files of the video site or a game portal that address is the page where one is known,
 * otherwise the plain URL. The check looks at the chosen address, at the parsed URL and at the
 * address the transfer is using, and the first rule that fails refuses the report.
 */
#include "downloads/DownloadFileData.h"

#include <algorithm>

#include "foundation/AppContext.h"
#include "foundation/LinkCatching.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFile.h"

namespace {

constexpr qint64 smallestReportedSize = 200000;
constexpr qsizetype longestAddress = 255;
constexpr qsizetype longestFileName = 127;

// Pages, images and videos are not files the statistics are about.
const char16_t *const unreportedExtensions[] = {
    u".htm", u".php", u".phtml", u".asp", u".jpg", u".gif", u".tif", u".ico", u".jpeg", u".dll", u".avi",
    u".mpg", u".mpeg", u".flv", u".iflv", u".qt", u".wmv", u".mov", u".vob", u".asf", u".mp4", u".3gp"};

bool isLocalHost(const QString &host)
{
    // Expects a lower-case host. A name without a dot, such as "nas", counts as local, and so does
    // an empty host.
    return host.startsWith(u"10.") || host.startsWith(u"127.") || host.startsWith(u"169.254.") || host.startsWith(u"local.") ||
           host.contains(u"192.168.") || host.endsWith(u".local") || host.endsWith(u".lan") || !host.contains(u'.');
}

bool isUnreportedExtension(const QString &lowerFileName)
{
    const qsizetype dot = lowerFileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString extension = lowerFileName.mid(dot);
    return std::any_of(std::begin(unreportedExtensions), std::end(unreportedExtensions),
                       [&](const char16_t *unreported) { return extension == QStringView(unreported); });
}

// A game portal's file names end in "_<tag>" before the extension; the report names the product only.
QString withoutLastNameTag(const QString &address)
{
    const qsizetype nameStart = address.lastIndexOf(u'/') + 1;
    const qsizetype tag = address.lastIndexOf(u'_');
    if (tag < nameStart)
        return address;
    const qsizetype dot = address.indexOf(u'.', tag);
    return dot < 0 ? address.left(tag) : address.left(tag) + address.mid(dot);
}

} // namespace

QString TDownloadFileData::TopReportAddress() const
{
    const bool pageGiven = !rurlfdt.isEmpty() && (MentionsGamePortal(rurlfdt) || rurlfdt.contains(VideoHost.Domain));
    // URL is considered as a page only while rurlfdt is empty; a filled rurlfdt decides alone.
    const bool urlIsPage = rurlfdt.isEmpty() && (MentionsGamePortal(URL) || URL.contains(VideoHost.WatchPath));
    if (!pageGiven && !urlIsPage)
        return URL;
    const QString page = rurlfdt.isEmpty() ? URL : rurlfdt;
    // A page keeps its underscores when the file comes from the video domain.
    return URL.contains(VideoHost.Domain) ? page : withoutLastNameTag(page);
}

bool TDownloadFileData::CanReportToTop(bool IgnoreSettings) const
{
    if (DontReport)
        return false;
    // IgnoreSettings lifts only this group of conditions; DontReport and the size, address and
    // host rules hold regardless.
    if (!IgnoreSettings && (stodt != 0 || (Options && (Options->dontSendLinks || Options->UseHTTPProxy)) ||
                            ResumeMode != ResumeSupported))
        return false;
    if (Size <= smallestReportedSize)
        return false;
    const QString address = TopReportAddress();
    const bool videoPage = address.contains(VideoHost.WatchPath);
    const TURL parsed(URL);
    // A video page may have a query and a long file name, but the limit of 255 characters for the
    // address applies to it too.
    if (address.size() > longestAddress || (parsed.FileName.size() > longestFileName && !videoPage) ||
        (address.contains(u'?') && !videoPage))
        return false;
    if (isLocalHost(parsed.Host.toLower()) || parsed.HasUserInfo)
        return false;
    if (!videoPage && isUnreportedExtension(parsed.LowerFileName))
        return false;
    // The transfer's address can differ from URL, so user info and the excluded hosts are checked
    // on it as well.
    const TURL current = Transfer && Transfer->CurrentURL() ? *Transfer->CurrentURL() : TURL(URL);
    if (current.HasUserInfo)
        return false;
    const IMainWindowServices *window = AppContext().MainWindow;
    return !(window && window->IsExcludedFromQKTop(current.Host));
}
