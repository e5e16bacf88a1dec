/*
 * Translates between the program's tagged parameters and what yt-dlp takes: format selector,
 * arguments, environment, address and file names. FromParameters fills a TYtdlRequest, whose
 * methods then derive the tool's settings from it. ToolAddress takes the login out of an address
 * and puts it back in clear form; the same login later goes to DescriptionWithoutLogin, which
 * strips it from the page's description before further runs read that. The other functions check
 * or rewrite text that ends up in arguments, answers or file names.
 */
#include "YtdlRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

#include "foundation/ProgramChoice.h"

namespace {

constexpr qsizetype MaxNameBytes = 200;

// Heights by the program's video quality codes.
int qualityHeight(int quality)
{
    // An unlisted code gives 0, for which FormatSelector sets no height limit. It handles the
    // codes 5 and 100 itself before it asks here.
    switch (quality) {
    case 11:
        return 4320;
    case 10:
        return 2160;
    case 0:
        return 1080;
    case 1:
        return 720;
    case 2:
        return 480;
    case 3:
        return 360;
    case 4:
        return 240;
    case 7:
        return 144;
    default:
        return 0;
    }
}

// yt-dlp splits the clear login from the host at the last "@", the user from the password at the first
// ":", and ends the host part at "/", "?" or "#"; it names that part's dot-separated pieces by IDNA, which
// takes ASCII pieces of 1 to 63 characters only.
bool toolTakesLogin(const QString &user, const QString &password, const QString &host)
{
    static const QRegularExpression unfit(QStringLiteral("[^\\x21-\\x7e ]|[/?#]"));
    // A ":" in the user would move the split to the wrong place, while one in the password does no
    // harm because the first one counts. An "@" is fine in either, as the last one counts.
    if (user.contains(u':') || user.contains(unfit) || password.contains(unfit))
        return false;
    // The dots of the login split pieces too: "a.b", "c" and "example.com" give "a", "b:c@example"
    // and "com". A login with two dots in a row leaves an empty piece and is refused.
    const QStringList pieces = (user + u':' + password + u'@' + host).split(u'.');
    return std::all_of(pieces.cbegin(), std::prev(pieces.cend()),
                       [](const QString &piece) { return !piece.isEmpty() && piece.size() < 64; });
}

// value with every one of texts removed from every text within it.
QJsonValue withoutTexts(const QJsonValue &value, const QStringList &texts)
{
    if (value.isString()) {
        QString text = value.toString();
        for (const QString &unwanted : texts)
            text.remove(unwanted);
        return text;
    }
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &item : value.toArray())
            array.append(withoutTexts(item, texts));
        return array;
    }
    if (value.isObject()) {
        // Values are replaced in place and the field names stay as they are, so the iteration
        // remains valid.
        QJsonObject object = value.toObject();
        for (auto field = object.begin(); field != object.end(); ++field)
            *field = withoutTexts(*field, texts);
        return object;
    }
    return value;
}

} // namespace

QString TagValue(const QString &text, const QString &key)
{
    // The brackets belong to the search text, so "needItag" does not match "<needItag1>". For
    // "<saveto>/tmp/a.mp4</saveto>" the value starts at 8, the closing tag at 18, and 10
    // characters are returned.
    const QString open = u'<' + key + u'>';
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return QString();
    const qsizetype end = text.indexOf(QStringLiteral("</") + key + u'>', start + open.size());
    return end < 0 ? QString() : text.mid(start + open.size(), end - start - open.size());
}

QString Tag(const QString &key, const QString &value)
{
    return u'<' + key + u'>' + value + QStringLiteral("</") + key + u'>';
}

TYtdlRequest TYtdlRequest::FromParameters(const QString &parameters)
{
    TYtdlRequest request;
    request.DownloadId = TagValue(parameters, QStringLiteral("dvID"));
    request.VideoFormatId = TagValue(parameters, QStringLiteral("needItag"));
    request.AudioFormatId = TagValue(parameters, QStringLiteral("needItag1"));
    // A missing or unreadable number becomes 0, which is itself the code for 1080 lines.
    request.VideoQuality = TagValue(parameters, QStringLiteral("videoQuality")).toInt();
    request.VideoFormat = TagValue(parameters, QStringLiteral("videoFormat"));
    request.SixtyFrames = TagValue(parameters, QStringLiteral("videoFreq")) == u"60";
    if (TagValue(parameters, QStringLiteral("UseResolutionStampInFileName")) == u"1")
        request.StampFormat = TagValue(parameters, QStringLiteral("ResolutionStampFormat"));
    request.ToolFile = TagValue(parameters, QStringLiteral("ytDlFileName"));
    request.TempDir = TagValue(parameters, QStringLiteral("vsTempDir"));
    // File names are appended to TempDir directly, so it must end in a slash whenever it is set.
    if (!request.TempDir.isEmpty() && !request.TempDir.endsWith(u'/'))
        request.TempDir += u'/';
    request.Proxy = TagValue(parameters, QStringLiteral("proxySettings"));
    request.SaveTo = TagValue(parameters, QStringLiteral("saveto"));
    request.SaveExt = TagValue(parameters, QStringLiteral("saveext"));
    for (const QString &key : {QStringLiteral("SubLangCode"), QStringLiteral("AltSubLangCode")}) {
        const QString language = TagValue(parameters, key);
        if (!language.isEmpty())
            request.SubtitleLanguages << language;
    }
    return request;
}

QString TYtdlRequest::FormatSelector() const
{
    // yt-dlp tries the choices from left to right and takes the first that the page can satisfy,
    // so they go from the most to the least specific.
    QStringList choices;
    // The plain-word test keeps selector syntax such as "/" or "[" out of the ids. Ids 137 and 140
    // give "137+140/137/bv*+ba/b".
    if (IsPlainWord(VideoFormatId)) {
        if (IsPlainWord(AudioFormatId))
            choices << VideoFormatId + u'+' + AudioFormatId;
        choices << VideoFormatId;
    } else if (VideoQuality == 5) {
        choices << QStringLiteral("ba");
    } else if (VideoQuality == 100) {
        choices << QStringLiteral("b");
    } else if (const int height = qualityHeight(VideoQuality); height > 0) {
        // "?": a format that does not tell its height or rate still qualifies.
        QString filter = QStringLiteral("[height<=?%1]").arg(height);
        const QString ext = VideoFormat == u"mp4" || VideoFormat == u"flv" || VideoFormat == u"webm"
                                ? QStringLiteral("[ext=%1]").arg(VideoFormat)
                                : QString();
        const QString rate = SixtyFrames ? QStringLiteral("[fps<=?60]") : QStringLiteral("[fps<=?30]");
        // For code 1 with mp4 and no 60 frames, the first choice is
        // "bv*[height<=?720][ext=mp4][fps<=?30]+ba". The last two of these four drop container and
        // rate but keep the height.
        choices << QStringLiteral("bv*%1%2%3+ba").arg(filter, ext, rate) << QStringLiteral("b%1%2%3").arg(filter, ext, rate)
                << QStringLiteral("bv*%1+ba").arg(filter) << QStringLiteral("b%1").arg(filter);
    }
    // These two close every selector, so an id or a filter that matches nothing still leads to
    // some format.
    choices << QStringLiteral("bv*+ba") << QStringLiteral("b");
    return choices.join(u'/');
}

QString TYtdlRequest::ToolProgram() const
{
    return ChosenProgram(ToolFile, QStringLiteral("yt-dlp"));
}

QProcessEnvironment TYtdlRequest::ToolEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a proxy in the request, the settings inherited from the system environment stay in
    // force. Both spellings are set so that an inherited one cannot contradict the request's.
    if (!Proxy.isEmpty()) {
        for (const QString &name : {QStringLiteral("http_proxy"), QStringLiteral("https_proxy"),
                                    QStringLiteral("HTTP_PROXY"), QStringLiteral("HTTPS_PROXY")})
            environment.insert(name, Proxy);
    }
    return environment;
}

bool IsPlainWord(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return plain.match(text).hasMatch();
}

bool IsWebAddress(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && (parsed.scheme() == u"http" || parsed.scheme() == u"https") &&
           !parsed.host().isEmpty() && !url.contains(QRegularExpression(QStringLiteral("[\\x00-\\x20]")));
}

TToolAddress ToolAddress(const QString &url)
{
    // Tolerant: blanks and other characters that a typed address holds are escaped, not refused.
    const QUrl parsed(url, QUrl::TolerantMode);
    // An empty Address tells the caller that the address is refused.
    if (!parsed.isValid() || (parsed.scheme() != u"http" && parsed.scheme() != u"https") ||
        parsed.host().isEmpty())
        return {};
    const QString bare = QString::fromLatin1(parsed.adjusted(QUrl::RemoveUserInfo).toEncoded());
    const QString user = parsed.userName(QUrl::FullyDecoded);
    const QString password = parsed.password(QUrl::FullyDecoded);
    if (user.isEmpty() && password.isEmpty())
        return {IsWebAddress(bare) ? bare : QString(), {}};
    const QString host = QUrl(bare).authority(QUrl::FullyEncoded);
    if (!IsWebAddress(bare) || !toolTakesLogin(user, password, host))
        return {};
    const QString login = user + (password.isEmpty() ? QString() : u':' + password) + u'@';
    const qsizetype hostFrom = bare.indexOf(QLatin1String("://")) + 3;
    return {bare.left(hostFrom) + login + bare.mid(hostFrom), login};
}

QByteArray DescriptionWithoutLogin(const QByteArray &description, const QString &login)
{
    if (login.isEmpty())
        return description;
    // Escaped as in an address: blanks and what is not ASCII.
    const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(login, "!$&'()*+,;=:@"));
    // The login is removed both in clear and escaped, as "a b:c@" and as "a%20b:c@". Going through
    // the parsed JSON means the strings are compared without their JSON escapes.
    const QJsonValue clean = withoutTexts(QJsonDocument::fromJson(description).object(), {login, escaped});
    return QJsonDocument(clean.toObject()).toJson(QJsonDocument::Compact);
}

QStringList BaseArguments(const QString &ffmpeg)
{
    // Every run starts with these: the user's own yt-dlp configuration must not change the output
    // that is parsed here, and an address that names both a video and a playlist means the video.
    QStringList arguments{QStringLiteral("--ignore-config"), QStringLiteral("--no-playlist")};
    if (!ffmpeg.isEmpty())
        arguments << QStringLiteral("--ffmpeg-location") << ffmpeg;
    return arguments;
}

QString LiteralOutputTemplate(const QString &path)
{
    QString escaped = path;
    // yt-dlp reads "%" in an output path as the start of a field; "100% live" is passed as "100%%
    // live" and written as "100% live".
    return escaped.replace(u'%', QStringLiteral("%%"));
}

QString CleanName(const QString &name)
{
    QString clean;
    for (const QChar c : name) {
        // Unfit characters are dropped and not replaced: "a/b: c" becomes "ab c".
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f && !QStringLiteral("/\\:*?\"<>|").contains(c))
            clean += c;
    }
    clean = clean.trimmed();
    // Room for the extension and the program's suffixes within a file name's 255 bytes.
    while (clean.toUtf8().size() > MaxNameBytes) {
        // The bound counts UTF-8 bytes, so 150 Cyrillic letters, 300 bytes, are cut to 100. A
        // character outside the basic plane takes two units, and its first half must go with the
        // second.
        clean.chop(1);
        if (!clean.isEmpty() && clean.back().isHighSurrogate())
            clean.chop(1);
    }
    // "." and ".." name folders, so they are no use as file names. nameOf compares with "noname",
    // so the two must stay the same.
    return clean.isEmpty() || clean == u"." || clean == u".." ? QStringLiteral("noname") : clean;
}
