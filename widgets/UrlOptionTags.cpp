/*
 * Fills a download's options from a text of named tags. Most tags are copied when they have a
 * value and otherwise leave the option as the caller set it. A title does more: it strips parts of
 * the address, may exchange the address for the video's page, or else gives the file name. The
 * order of reading therefore matters: address, referer and file name come before the title, the
 * cookie rule and the mirrors after it. The last function prepares a tag text by taking out the
 * tags a link may not set.
 */
#include "widgets/UrlOptionTags.h"

#include <QStringList>

#include "foundation/NetDeclarations.h"
#include "foundation/Numbers.h"
#include "foundation/TagStrings.h"
#include "foundation/TextCodec.h"
#include "foundation/URL.h"

namespace {

// An empty value leaves field unchanged, so a default set by the caller survives.
void readText(const QString &tags, const QString &key, QString &field)
{
    if (const QString value = GetTagValue(tags, key); !value.isEmpty())
        field = value;
}

// There are two fallbacks: without a value the field keeps what it had, while a value that is no
// number sets whenNoNumber. A category of "abc" thus becomes 1.
template <typename T>
void readNumber(const QString &tags, const QString &key, T &field, qint32 whenNoNumber)
{
    if (const QString value = GetTagValue(tags, key); !value.isEmpty())
        field = T(parseInt32Strict(value).value_or(whenNoNumber));
}

// The title arrives as UTF-8 bytes carried in a text; one that is no UTF-8 is taken as it stands.
QString decodedTitle(const QString &raw)
{
    // A character above 0xFF cannot be a carried byte, and toLatin1 would lose it, so such a title
    // is already proper text.
    for (const QChar c : raw) {
        if (c.unicode() > 0xFF)
            return raw;
    }
    const QString decoded = decodeUtf8Strict(raw.toLatin1());
    return decoded.isEmpty() ? raw : decoded;
}

QString videoHostPath(const QString &path)
{
    return VideoHost.Domain + path;
}

// Expects the address in lower case; the slash after the domain keeps longer host names that
// merely begin with it from matching.
bool isVideoHostStream(const QString &lowerURL)
{
    return lowerURL.contains(VideoHost.Domain + u'/') || lowerURL.contains(VideoHost.StreamDomain + u'/');
}

// An embedded player's page stands for the video's own page.
QString watchPageOfEmbed(const QString &referer, qsizetype afterMarker)
{
    QString id = referer.mid(afterMarker);
    // When the character is not found, indexOf gives -1 and left then returns the whole text. Both
    // "abc/x" and "abc?rel=0" come down to "abc".
    id = id.left(id.indexOf(u'/'));
    id = id.left(id.indexOf(u'?'));
    return QStringLiteral("http://") + VideoHost.WatchPageHost + QStringLiteral("/watch?v=") + id;
}

void applyTitle(const QString &tags, const QString &title, TUrlOptions &options)
{
    StripUrlSegment(options.URL, videoHostPath(QStringLiteral("/videoplayback")), QStringLiteral("&range="), u'&',
                    QString());
    StripUrlSegment(options.URL, VideoHost.StreamDomain + QStringLiteral("/videoplayback"),
                    QStringLiteral("&range="), u'&', QString());
    // This site may be known by the referer alone, so the referer is searched for the domain too;
    // the cut is still made in the address.
    StripUrlSegment(options.URL, VideoHost.SecondSiteDomain, QStringLiteral("/frag("), u'/', options.Referer);
    StripUrlSegment(options.URL, VideoHost.ThirdSiteDomain, QStringLiteral("&fs="), u'&', QString());

    const QString lowerReferer = options.Referer.toLower();
    const QString embedMarker = videoHostPath(QStringLiteral("/embed/"));
    // On a watch page the page itself becomes the address and the address given so far is kept as
    // a mirror. No file name is made from the title in this case, nor for an embedded player.
    if (lowerReferer.contains(videoHostPath(QStringLiteral("/watch?")))) {
        options.Mirrors = options.URL;
        options.URL = options.Referer;
    } else if (const qsizetype embed = lowerReferer.indexOf(embedMarker); embed >= 0) {
        options.URL = watchPageOfEmbed(options.Referer, embed + embedMarker.size());
        // The embedding player's address is dropped, since the download now starts from the watch
        // page.
        options.Referer.clear();
    } else {
        const QString mimeType = GetTagValue(tags, QStringLiteral("mimetype"));
        // Replaces a name that the "filename" tag gave, which was read earlier.
        options.FileName =
            FileNameFromTitle(options.URL, title, mimeType, isVideoHostStream(options.URL.toLower()));
        options.IsMp3 = mimeType.toLower() == QLatin1String("mp3");
    }
}

void readMirrors(const QString &tags, QString &mirrors)
{
    // Without a first mirror the field is left alone, so a mirror set by applyTitle stays.
    if (GetTagValue(tags, QStringLiteral("mirror1")).isEmpty())
        return;
    QString lines;
    for (int k = 1; k <= 10; ++k) {
        const QString mirror = GetTagValue(tags, QStringLiteral("mirror%1").arg(k));
        // The first gap ends the list: with mirror1, mirror2 and mirror4 only two are taken.
        if (mirror.isEmpty())
            break;
        lines += mirror + QStringLiteral("\r\n");
    }
    mirrors = lines.trimmed();
}

// The words of title before the first one that is the site's own name.
QString wordsBeforeSiteName(const QString &url, const QString &title)
{
    const QStringList labels = TURL(url).Host.toLower().split(u'.');
    QString siteWord;
    QString siteDomain;
    // For the host "a.b.c" the site's word is "b" and its domain "b.c". A host of a single label
    // has neither, and no word of the title then stops the loop below.
    if (labels.size() >= 2) {
        siteWord = labels[labels.size() - 2];
        siteDomain = siteWord + u'.' + labels.last();
    }
    const QStringList words = title.split(u' ');
    // A title of one word gives no name at all.
    if (words.size() < 2)
        return QString();
    QString result;
    for (const QString &word : words) {
        const QString lower = word.toLower();
        // Only a whole word counts, in any case of letters. If the title begins with the site's
        // name, the result is empty.
        if (!siteWord.isEmpty() && (lower == siteWord || lower == siteDomain))
            break;
        result += word + u' ';
    }
    return result;
}

// Cuts a site slogan that follows the title proper.
QString withoutSlogan(const QString &name)
{
    static const QStringList markers = {QStringLiteral("| "), QStringLiteral(" смотри "),
                                        QStringLiteral(" смотреть "), QStringLiteral(" - видео")};
    const QString lower = name.toLower();
    // The markers are tried in list order, so an earlier marker in the list wins even where a
    // later one stands further left in the name. A marker before position 10 is passed over, which
    // keeps the cut from leaving a mere stub.
    for (const QString &marker : markers) {
        const qsizetype at = lower.indexOf(marker);
        if (at >= 10) {
            QString cut = name.left(at).trimmed();
            if (cut.endsWith(u'.'))
                cut.chop(1);
            return cut;
        }
    }
    return name;
}

} // namespace

void ParseUrlOptions(const QString &tags, TUrlOptions &options, qint32 keepVideoHostCookies)
{
    // Reset before the test for empty tags, so a value from an earlier use of options never
    // remains.
    options.IsMp3 = false;
    if (tags.isEmpty())
        return;
    // An address the caller already has takes precedence over the tag.
    if (options.URL.isEmpty())
        readText(tags, QStringLiteral("url"), options.URL);
    readText(tags, QStringLiteral("referer"), options.Referer);
    readNumber(tags, QStringLiteral("category"), options.Category, 1);
    readText(tags, QStringLiteral("description"), options.Description);
    if (const QString savePath = GetTagValue(tags, QStringLiteral("savepath")); !savePath.isEmpty())
        options.SavePath = savePath.trimmed();
    readText(tags, QStringLiteral("filename"), options.FileName);
    readText(tags, QStringLiteral("taskid"), options.TaskID);
    readText(tags, QStringLiteral("fileExtension"), options.FileExtension);

    // Must follow the referer and the file name, which applyTitle reads and replaces, and precede
    // the cookie rule, which looks at the address applyTitle leaves.
    if (const QString title = decodedTitle(GetTagValue(tags, QStringLiteral("title"))); !title.isEmpty())
        applyTitle(tags, title, options);

    readText(tags, QStringLiteral("user"), options.User);
    readText(tags, QStringLiteral("password"), options.Password);
    readNumber(tags, QStringLiteral("sectionslimit"), options.SectionsLimit, 0);
    readNumber(tags, QStringLiteral("priority"), options.Priority, -1);
    readText(tags, QStringLiteral("cookies"), options.Cookies);
    const QString lowerURL = options.URL.toLower();
    // Clears cookies the caller had set as well as those from the tag, unless keepVideoHostCookies
    // is other than 0.
    if ((lowerURL.contains(VideoHost.Domain + u'/') || lowerURL.contains(VideoHost.ShortLinkDomain + u'/')) &&
        keepVideoHostCookies == 0)
        options.Cookies.clear();

    readText(tags, QStringLiteral("post"), options.PostData);
    readNumber(tags, QStringLiteral("hidden"), options.Hidden, 0);
    readNumber(tags, QStringLiteral("start"), options.Start, 1);
    readNumber(tags, QStringLiteral("did"), options.DownloadID, 0);
    readNumber(tags, QStringLiteral("videoquality"), options.VideoQuality, -1);
    readText(tags, QStringLiteral("user-agent"), options.UserAgent);
    // Comes after the title, so mirrors named in the tags replace the one applyTitle may have set.
    readMirrors(tags, options.Mirrors);
}

void ReadRefererAndCookies(const QString &tags, qint32 keepVideoHostCookies, QString &referer, QString &cookies)
{
    TUrlOptions options;
    // Parses everything for two values, because the title may clear the referer and the address
    // may clear the cookies.
    ParseUrlOptions(tags, options, keepVideoHostCookies);
    referer = options.Referer;
    cookies = options.Cookies;
}

QString FileNameFromTitle(const QString &url, const QString &title, const QString &mimeType, bool appendExtension)
{
    static const QStringList soundTypes = {QStringLiteral("mp3"), QStringLiteral("mpeg"), QStringLiteral("ogg"),
                                           QStringLiteral("m4a")};
    // For these sound types the title gives no name, and the caller gets an empty one.
    if (title.isEmpty() || soundTypes.contains(mimeType.toLower()))
        return QString();
    QString name = wordsBeforeSiteName(url, title).trimmed();
    // Cutting at the site's name often leaves its separator behind: "My clip - Site" on that site
    // becomes "My clip -" and then "My clip".
    if (name.size() > 1 && (name.endsWith(u'-') || name.endsWith(u'|'))) {
        name.chop(1);
        name = name.trimmed();
    }
    // A shorter name cannot hold a marker at position 10 or later.
    if (name.size() > 10)
        name = withoutSlogan(name);
    // Three characters or fewer are too little for a name.
    if (name.size() <= 3)
        return QString();
    // Without a type no bare "." ends the name (the Windows file system drops it; Linux would keep it).
    return appendExtension && !mimeType.isEmpty() ? name + u'.' + mimeType.toLower() : name;
}

void StripUrlSegment(QString &url, const QString &siteMarker, const QString &cutMarker, QChar terminator,
                     const QString &altText)
{
    // Only the searched texts are lowered, so both markers must be passed in lower case.
    if (!url.toLower().contains(siteMarker) && !altText.toLower().contains(siteMarker))
        return;
    const qsizetype at = url.toLower().indexOf(cutMarker);
    if (at < 0)
        return;
    // The cut marker may itself begin with the terminator, as "&range=" does, so one character
    // goes before the first test. "a=1&range=0-9&b=2" becomes "a=1&b=2"; without a further
    // terminator the rest of the address goes. Only the first match is cut.
    do {
        url.remove(at, 1);
    } while (at < url.size() && url[at] != terminator);
}

QString PageLinkTags(QString tags, bool mayNameDownload, const char *who)
{
    const QString given = tags;
    for (const char *key : {"savepath", "hidden"})
        tags = WithoutTag(tags, QLatin1String(key));
    // Comparing with the copy shows whether anything was taken out, so links without these tags
    // log nothing.
    if (tags != given)
        qInfo("%s: a link's own save folder or hidden mark was left out", who);
    if (mayNameDownload)
        return tags;
    const QString withID = tags;
    // Without the tag, ParseUrlOptions leaves DownloadID as its caller set it.
    tags = WithoutTag(tags, QStringLiteral("did"));
    if (tags != withID)
        qInfo("%s: the download id of a link outside the portal was left out", who);
    return tags;
}
