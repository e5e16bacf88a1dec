/*
 * Turns yt-dlp's JSON description of a page into the tagged text the program reads, and the text
 * of a page into a list of formats to choose from. ChooseMedia gathers addresses, cookies, file
 * name and subtitles in a TChosenMedia; its Streamed flag decides in the caller between
 * LinksAnswer, which hands over the links, and a download by yt-dlp. FormatListFromPage stands
 * apart, as it reads page text and not a description.
 */
#include "YtdlAnswers.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

bool isPlainFile(const QJsonObject &format)
{
    const QString protocol = format.value(u"protocol").toString();
    return (protocol == u"http" || protocol == u"https") && IsWebAddress(format.value(u"url").toString());
}

bool hasVideo(const QJsonObject &format)
{
    // A format without a vcodec field counts as video; it takes an explicit "none" to make it
    // audio.
    return format.value(u"vcodec").toString() != u"none";
}

// The tool numbers the videos it finds in a page's HTML5 media even when there is just one ("<page>-1",
// "<title> (1)"): that one takes the page's title alone, so its name clashes with nothing.
QString titleOf(const QJsonObject &info)
{
    QString title = info.value(u"title").toString();
    const QString numbered = QStringLiteral(" (1)");
    if (info.value(u"extractor").toString() == u"html5" && info.value(u"id").toString().endsWith(u"-1") &&
        title.endsWith(numbered))
        title.chop(numbered.size());
    return title;
}

QString nameOf(const QJsonObject &info, const TYtdlRequest &request)
{
    QString name = CleanName(titleOf(info));
    const int height = info.value(u"height").toInt();
    // With the stamp format "_%1p" and a height of 720, "_720p" follows the title. An unknown
    // height reads as 0 and adds no stamp. The format is copied first because replace() changes
    // its string in place.
    if (!request.StampFormat.isEmpty() && height > 0)
        name += CleanName(QString(request.StampFormat).replace(QStringLiteral("%1"), QString::number(height)));
    const QString ext = CleanName(info.value(u"ext").toString());
    // CleanName answers "noname" for an empty extension, so that word here means there is none to
    // add.
    return ext == u"noname" ? name : name + u'.' + ext;
}

QString subtitleURL(const QJsonObject &info, const TYtdlRequest &request)
{
    const QJsonObject subtitles = info.value(u"subtitles").toObject();
    // The languages are tried in the order of the request, so the alternative one counts only when
    // the first has no track with a web address.
    for (const QString &language : request.SubtitleLanguages) {
        for (const QJsonValue track : subtitles.value(language).toArray()) {
            const QString url = track.toObject().value(u"url").toString();
            if (IsWebAddress(url))
                return url;
        }
    }
    return QString();
}

} // namespace

TChosenMedia ChooseMedia(const QJsonObject &info, const TYtdlRequest &request)
{
    TChosenMedia media;
    QList<QJsonObject> formats;
    for (const QJsonValue format : info.value(u"requested_formats").toArray())
        formats << format.toObject();
    // Without a list of formats to merge, the description itself carries the url, protocol and
    // codec fields of the single file.
    if (formats.isEmpty())
        formats << info;
    for (const QJsonObject &format : std::as_const(formats)) {
        // One format that is not a plain file is enough to make the whole choice streamed.
        media.Streamed = media.Streamed || !isPlainFile(format);
        // A lone audio file still goes to VideoURL, since that is the link LinksAnswer writes in
        // any case.
        const bool separateAudio = formats.size() > 1 && !hasVideo(format);
        (separateAudio ? media.AudioURL : media.VideoURL) = format.value(u"url").toString();
        if (media.Cookies.isEmpty())
            media.Cookies = format.value(u"cookies").toString();
    }
    media.Name = nameOf(info, request);
    media.SubtitleURL = subtitleURL(info, request);
    return media;
}

QString LinksAnswer(const TChosenMedia &media)
{
    QString answer = Tag(QStringLiteral("new_Tube_UURRLL"), media.VideoURL);
    if (!media.AudioURL.isEmpty())
        answer += Tag(QStringLiteral("new_Tube_AAUURRLL"), media.AudioURL);
    answer += Tag(QStringLiteral("newSaveAAss"), media.Name);
    if (!media.Cookies.isEmpty())
        answer += Tag(QStringLiteral("newCCookies"), media.Cookies);
    if (!media.SubtitleURL.isEmpty())
        answer += Tag(QStringLiteral("new_Tube_SRTUURRLL"), media.SubtitleURL);
    return answer;
}

QString ErrorAnswer(const QString &text)
{
    return Tag(QStringLiteral("error"), text.isEmpty() ? QStringLiteral("failed") : text);
}

QString FormatListFromPage(const QString &pageText)
{
    // Entries are "\u0026"-joined fields, written literally, separated by commas, quotes or line ends.
    static const QRegularExpression entries(QStringLiteral(R"([^",\r\n]*itag=[^",\r\n]*)"));
    QStringList lines;
    QStringList listed;
    for (const QRegularExpressionMatch &match : entries.globalMatch(pageText)) {
        // Traced: "itag=22", "quality_label=720p" and
        // "type=video%2Fmp4%3B+codecs%3D%22avc1%2C+mp4a%22" give the mime "video/mp4", the
        // container "mp4" and the line "720p mp4 v&&a|22". The commas and quotes inside the type
        // are percent-encoded on the page, so they do not split the entry.
        const QUrlQuery fields(match.captured().replace(QStringLiteral("\\u0026"), QStringLiteral("&")));
        const QString itag = fields.queryItemValue(QStringLiteral("itag"));
        const QString type = fields.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded).replace(u'+', u' ');
        const QString mime = type.section(u';', 0, 0).trimmed();
        const QString container = mime.section(u'/', 1);
        // A format the page lists twice (its own list and the manifest's) is offered once.
        if (itag.toInt() <= 0 || container.isEmpty() || listed.contains(itag))
            continue;
        listed << itag;
        if (mime.startsWith(u"audio/")) {
            lines << QStringLiteral("audio ") + container + u'|' + itag;
        } else if (mime.startsWith(u"video/")) {
            const QString label = fields.queryItemValue(QStringLiteral("quality_label"));
            // Two codecs name a video with its sound; "&&" shows as one "&" in the format menu.
            const bool withSound = type.section(u';', 1).contains(u',');
            lines << (label.isEmpty() ? QStringLiteral("video") : label) + u' ' + container +
                         (withSound ? QStringLiteral(" v&&a") : QString()) + u'|' + itag;
        }
    }
    return lines.join(u'\n');
}
