// The media of a video: its paired audio and video downloads, its subtitles and the formats its page
// offers.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/VideoLinks.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/TagStrings.h"
#include "services/IntegrationServices.h"
#include "transfer/HTTPSGET.h"
#include "transfer/ProxyDeclarations.h"

namespace {

// Stands in for a media address in ApplyNewVideoLinks. VideoPageResolve.cpp sends the same text
// from a constant of its own, so the two must stay equal or the word would be taken for an
// address.
const QString RestartOnly = QStringLiteral("RestartOnly");
const QString Crlf = QStringLiteral("\r\n");
constexpr qint32 PageTimeoutMs = 5000;
constexpr qint32 ManifestTimeoutMs = 3000;
constexpr qsizetype FormatPageMinLength = 20000;

// hh:mm:ss,mmm of a time in seconds; a time that is no number or out of range is 0 or the largest.
QString srtTime(double seconds)
{
    // Caps the value before the cast, because converting a double beyond the range of qint64 is
    // undefined. The cap itself prints as 277777:46:40,000.
    constexpr double longestMs = 1e12;
    const double rounded = std::nearbyint(seconds * 1000);
    // The comparison is false for NaN as well as for negative times, so both give 0. For example,
    // 3661.5 seconds becomes 3661500 ms and prints as 01:01:01,500.
    const qint64 ms = rounded > 0 ? qint64(std::min(rounded, longestMs)) : 0;
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// The name with a copy number: "clip.mp4" becomes "clip[1].mp4", "clip[1].mp4" becomes "clip[2].mp4".
QString nextCopyName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    // This call must come before base is used below, since it also takes an existing copy number
    // off base. Only the last dot starts the extension, so "a.tar.gz" becomes "a.tar[1].gz".
    const qint64 number = SplitCopyNumber(base);
    return base + u'[' + QString::number(number) + u']' + extension;
}

// Callers judge the outcome by the returned text alone: its length for a page or manifest, the
// status code for a HEAD request.
QString fetch(const QString &url, TOneShotMethod method, qint32 timeoutMs, const TProxySettings *proxy)
{
    QString result;
    THTTPSGET::Get(url, method, QString(), 1, timeoutMs, proxy, result);
    return result;
}

// The first quoted value after marker, with its escaped slashes restored.
QString quotedValueAfter(const QString &text, const QString &marker)
{
    const qsizetype at = text.indexOf(marker);
    // Each step hands -1 on, so a missing marker or quote ends in an empty string. The search
    // starts behind the marker because the marker contains quotes itself.
    const qsizetype open = at < 0 ? -1 : text.indexOf(u'"', at + marker.size());
    const qsizetype close = open < 0 ? -1 : text.indexOf(u'"', open + 1);
    if (close < 0)
        return QString();
    return text.mid(open + 1, close - open - 1).replace(QStringLiteral("\\/"), QStringLiteral("/")).trimmed();
}

} // namespace

QByteArray TimedTextToSrtBytes(const QByteArray &timedText)
{
    // Bytes in, bytes out: whatever the encoding, the text passes through unchanged.
    const QString text = QString::fromLatin1(timedText);
    // The back-references \1 and \3 make each attribute close with the quote that opened it. An
    // element matches only if start is its first attribute and dur follows; the dot option lets a
    // caption span several lines.
    static const QRegularExpression element(
        QStringLiteral(R"re(<text\s+start=(["'])([^"']*)\1[^>]*?dur=(["'])([^"']*)\3[^>]*>(.*?)</text>)re"),
        QRegularExpression::DotMatchesEverythingOption);
    QString srt;
    qint32 entry = 0;
    for (QRegularExpressionMatchIterator it = element.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const double start = match.captured(2).toDouble();
        const double duration = match.captured(4).toDouble();
        // Three Latin-1 characters that toLatin1 turns into the UTF-8 byte order mark. They are
        // added only with the first entry, so input without entries stays empty, which
        // TimedTextToSrt relies on.
        if (++entry == 1)
            srt += QStringLiteral("\xEF\xBB\xBF");
        // SRT wants an end time where the source has a duration: start 1.5 and dur 2 give
        // 00:00:01,500 --> 00:00:03,500. A number that cannot be parsed counts as 0.
        srt += QString::number(entry) + Crlf + srtTime(start) + QStringLiteral(" --> ") +
               srtTime(start + duration) + Crlf + XMLUnescape(match.captured(5)) + Crlf + Crlf;
    }
    return srt.toLatin1();
}

QString TimedTextToSrt(const QString &path)
{
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray srt = TimedTextToSrtBytes(input.readAll());
    if (srt.isEmpty())
        return QString();
    const QString srtPath = MakeUniqueFileName(path.left(path.size() - 3) + QStringLiteral("srt"));
    QFile output(srtPath);
    // NewOnly makes the open fail rather than overwrite a file that appeared after the free name
    // was chosen.
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly) || output.write(srt) != srt.size())
        return QString();
    return srtPath;
}

QString ExtractDashBaseURL(const QString &FormatID, const QString &Text)
{
    // The closing quote is part of the search, so format 13 does not match id="137".
    const qsizetype id = Text.indexOf(QStringLiteral("id=\"") + FormatID + u'"');
    const qsizetype open = id < 0 ? -1 : Text.indexOf(QStringLiteral("<BaseURL>"), id);
    const qsizetype close = open < 0 ? -1 : Text.indexOf(QStringLiteral("</BaseURL>"), open);
    if (close < 0)
        return QString();
    return Text.mid(open + 9, close - open - 9).trimmed();
}

bool ProbeURLIsOK(const QString &URL, const TProxySettings *Proxy)
{
    return fetch(URL, TOneShotMethod::Head, ManifestTimeoutMs, Proxy) == u"200";
}

void TDownloadFileData::AttachSubtitle(const QString &Path)
{
    QString subtitle = Path;
    if (QFileInfo::exists(Path)) {
        const QString srt = TimedTextToSrt(Path);
        if (!srt.isEmpty() && QFileInfo::exists(srt)) {
            // The timed-text file is deleted only once its SRT exists; if the conversion fails,
            // srtfile keeps the original path.
            QFile::remove(Path);
            subtitle = srt;
        }
    }
    srtfile = subtitle;
}

void TDownloadFileData::ApplyNewVideoLinks(const QString &MediaURL, const QString &Name, const QString &NextURL,
                                           const QString &NextName, const QString &SubtitleURL)
{
    if (MediaURL.isEmpty())
        return;
    const bool restartOnly = MediaURL == RestartOnly;
    QString media = MediaURL;
    QString mediaName = Name;
    QString next = NextURL;
    QString nextName = NextName;
    TDownloadFileData *audio = PairedAudioID > 0 && List ? List->FindByID(PairedAudioID) : nullptr;
    // A download that resolves a page for another one never starts a paired audio itself, so
    // takeAudioStream hands over the audio first and the video as next. Here the audio goes to the
    // existing paired download, and next is cleared so that no second part is set below.
    if (!restartOnly && pdvvid == 0 && audio) {
        // The first pair of a resolution is the audio stream; this download goes on with the video.
        audio->ApplyNewVideoLinks(MediaURL, Name, QString(), QString(), QString());
        media = NextURL;
        mediaName = NextName;
        next.clear();
        nextName.clear();
    }
    if (!restartOnly) {
        ResolvedSubtitleURL = SubtitleURL;
        MoveToURL(media);
    }
    // Without a paired audio download, this one fetches both streams in turn: media under its new
    // name, then nextturl as the second part.
    if (!next.isEmpty() && !nextName.isEmpty() && pdvvid == 0) {
        ChangeSaveAs(mediaName);
        nextturl = next;
        nexttsaveas = nextName;
    }
    if (List)
        List->MarkModified();
    RefreshURLView();
    // Queued last, when the address, name and second part are already in place. A restart-only
    // call reaches this point with its address unchanged.
    Queue(false);
}

bool TDownloadFileList::MakeUniquePairNames(QString &Name, QString &NextName)
{
    bool changed = false;
    // Each rename ends the pass and starts a new one, because the new name may clash with a record
    // already checked. With "clip.mp4" and "clip[1].mp4" taken, "clip.mp4" ends as "clip[2].mp4"
    // after two renames.
    for (bool conflict = true; conflict;) {
        conflict = false;
        for (auto it = Items.rbegin(); it != Items.rend() && !conflict; ++it) {
            const TDownloadFileData &record = **it;
            if (isInTrash(record))
                continue;
            if (!Name.isEmpty() &&
                (record.ResolvedSaveAs == Name || QFileInfo(record.aftvfile).fileName() == Name)) {
                Name = nextCopyName(Name);
                conflict = true;
            } else if (!NextName.isEmpty() && (record.nexttsaveas == NextName || record.SaveAs == NextName)) {
                NextName = nextCopyName(NextName);
                conflict = true;
            }
        }
        changed = changed || conflict;
    }
    return changed;
}

QString TDownloadFileList::FetchVideoFormats(const QString &PageURL)
{
    TProxySettings proxy;
    const bool viaProxy = Options && ChooseProxyOutsideDownload(PageURL, *Options, proxy);
    QString page = fetch(PageURL, TOneShotMethod::Get, PageTimeoutMs, viaProxy ? &proxy : nullptr);
    IIntegrationServices *plugins = AppContext().Integration;
    if (page.size() <= FormatPageMinLength || !plugins)
        return QString();
    // Must run before the plugin call, which reads the formats from the page text, including those
    // appended here.
    AddDashManifestFormats(page, nullptr);
    return plugins->CallGetListAvailableYTFormats(page, 1);
}

void TDownloadFileList::AddDashManifestFormats(QString &Text, const TProxySettings *Proxy)
{
    // Text is left untouched on every early return; formats are added only to a page that names a
    // manifest but has no adaptive list of its own.
    if (Text.contains(QStringLiteral("\"adaptive_fmts\":")) || !Text.contains(QStringLiteral("\"dashmpd\":")))
        return;
    const QString manifestURL = quotedValueAfter(Text, QStringLiteral("\"dashmpd\":"));
    if (manifestURL.size() <= 20 || !manifestURL.startsWith(QStringLiteral("https://")))
        return;
    const QString manifest = fetch(manifestURL, TOneShotMethod::Get, ManifestTimeoutMs, Proxy);
    if (manifest.size() <= 3)
        return;

    // The setting only decides which id is tried first; the other remains the fallback.
    const bool sixtyFrames = !Options || Options->Settings().ReadSetting(QStringLiteral("VideoFreq")) != u"0";
    QString mp4Video;
    QString mp4VideoID;
    for (const QString &id : sixtyFrames ? QStringList{QStringLiteral("299"), QStringLiteral("137")}
                                        : QStringList{QStringLiteral("137"), QStringLiteral("299")}) {
        const QString address = ExtractDashBaseURL(id, manifest);
        // An empty address is not probed. The id is kept with the address so that the entry's itag
        // names the stream actually chosen.
        if (!address.isEmpty() && ProbeURLIsOK(address, Proxy)) {
            mp4Video = address;
            mp4VideoID = id;
            break;
        }
    }
    const QString webmVideo = ExtractDashBaseURL(QStringLiteral("248"), manifest);
    const QString mp4Audio = ExtractDashBaseURL(QStringLiteral("140"), manifest);
    const QString webmAudio = ExtractDashBaseURL(QStringLiteral("171"), manifest);
    // At least one video and one audio stream are needed, in either container: mp4 video with webm
    // audio is enough, video alone is not.
    if ((mp4Video.isEmpty() && webmVideo.isEmpty()) || (mp4Audio.isEmpty() && webmAudio.isEmpty()))
        return;

    // The "\u0026" are six characters, as the page's own format lists write them.
    const QString amp = QStringLiteral("\\u0026");
    const QString video1080 = QStringLiteral("size=1920x1080") + amp + QStringLiteral("quality_label=1080p") + amp +
                              QStringLiteral("url=");
    QString entries;
    if (!mp4Video.isEmpty())
        entries += video1080 + mp4Video + amp + QStringLiteral("type=video%2Fmp4%3B") + amp + QStringLiteral("itag=") +
                   mp4VideoID + Crlf;
    if (!webmVideo.isEmpty())
        entries += video1080 + webmVideo + amp + QStringLiteral("type=video%2Fwebm%3B+codecs%3D%22vp9%22") + amp +
                   QStringLiteral("itag=248") + Crlf;
    if (!mp4Audio.isEmpty())
        entries += QStringLiteral("url=") + mp4Audio + amp + QStringLiteral("itag=140") + amp +
                   QStringLiteral("bitrate=128000") + amp +
                   QStringLiteral("type=audio%2Fmp4%3B+codecs%3D%22mp4a.40.2%22") + Crlf;
    if (!webmAudio.isEmpty())
        entries += QStringLiteral("url=") + webmAudio + amp + QStringLiteral("itag=171") + amp +
                   QStringLiteral("type=audio%2Fwebm%3B+codecs%3D%22vorbis%22");
    // Trimming drops the line break left at the end when there is no webm audio entry, the only
    // one written without a break.
    Text += Crlf + QStringLiteral("<manifest_fmts_qk_tag>") + entries.trimmed() +
            QStringLiteral("</manifest_fmts_qk_tag>");
}
