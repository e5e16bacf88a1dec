#include "YtdlCalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
#include <cstring>

#include "ToolRun.h"
#include "YtdlAnswers.h"
#include "YtdlRequest.h"

namespace {

// yt-dlp's description of one page is far smaller; a larger one is not read.
constexpr qint64 DescriptionLimit = 4 * 1024 * 1024;
// The lines of a download are handed on one by one; nothing is kept.
constexpr qint64 LineLimit = 1024 * 1024;

// The page's address, login and all, goes to the tool as its input: a command line shows in every process
// list.
const QStringList AddressOnInput{QStringLiteral("--batch-file"), QStringLiteral("-")};
const QStringList DescriptionOnInput{QStringLiteral("--load-info-json"), QStringLiteral("-")};

QByteArray toolInput(const QString &address)
{
    return address.toUtf8() + '\n';
}

// The cookies the run that reads the page got, for the runs after it, in a folder of the call's own.
QStringList cookieArguments(const QTemporaryDir &session)
{
    if (!session.isValid())
        return {};
    return {QStringLiteral("--cookies"), session.filePath(QStringLiteral("cookies.txt"))};
}

const QString PausedAnswer = QStringLiteral("<state>pause</state>");
const QString ProgressMark = QStringLiteral("qkprogress");

// The published status stays valid until this thread calls again; a plain pointer, so that no destructor
// of thread storage keeps the library loaded.
thread_local char *publishedStatus;

void publish(const char **status, const QString &text)
{
    char *previous = publishedStatus;
    publishedStatus = strdup(text.toUtf8().constData());
    if (status)
        __atomic_store_n(status, publishedStatus, __ATOMIC_RELEASE);
    std::free(previous);
}

// Why a run gave no usable output, as an answer; empty when it did.
QString failure(const TToolResult &run)
{
    switch (run.End) {
    case TToolEnd::Cancelled:
        return PausedAnswer;
    case TToolEnd::TooLong:
        return ErrorAnswer(QStringLiteral("yt-dlp answered more than expected"));
    case TToolEnd::NotStarted:
        return ErrorAnswer(QStringLiteral("yt-dlp did not start"));
    case TToolEnd::Finished:
        return run.ExitCode == 0 ? QString() : ErrorAnswer(run.LastError);
    }
    return QString();
}

QString sizeText(double bytes)
{
    const char *unit = "K";
    double value = bytes / 1024;
    if (value >= 1024 * 1024) {
        value /= 1024 * 1024;
        unit = "G";
    } else if (value >= 1024) {
        value /= 1024;
        unit = "M";
    }
    return QString::number(value, 'f', 2) + QLatin1String(unit) + QStringLiteral("iB");
}

// "qkprogress <downloaded> <total> <estimate>" as the program's progress line; empty while unknown.
QString progressLine(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() != 4 || fields[0] != ProgressMark.toLatin1())
        return QString();
    bool haveDone = false;
    bool exact = false;
    bool estimated = false;
    const double done = fields[1].toDouble(&haveDone);
    double total = fields[2].toDouble(&exact);
    if (!exact)
        total = fields[3].toDouble(&estimated);
    if (!haveDone || (!exact && !estimated) || total <= 0)
        return QString();
    const double percent = qMin(100.0, done * 100 / total);
    return QStringLiteral("[download] %1% of %2%3\n")
        .arg(QString::number(percent, 'f', 1).rightJustified(5), exact ? QString() : QStringLiteral("~"), sizeText(total));
}

bool moveInto(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::rename(from, to) || (QFile::copy(from, to) && QFile::remove(from));
}

// The one run that reads the page, with its login: the page's description. Every later run of the call
// works from that description without the login, so that none of its requests names it.
TToolResult describePage(const QString &tool, const TToolAddress &address, const QStringList &selection,
                         const TYtdlRequest &request, const QTemporaryDir &session, const char *const *cancel,
                         const QString &ffmpeg)
{
    return RunTool(tool,
                   BaseArguments(ffmpeg)
                       << cookieArguments(session) << QStringLiteral("-J") << selection << AddressOnInput,
                   toolInput(address.Address), request.ToolEnvironment(), cancel, DescriptionLimit);
}

QString downloadStreamed(const QByteArray &description, const QTemporaryDir &session, const QString &tool,
                         const TYtdlRequest &request, const QString &format, const TChosenMedia &media,
                         const QJsonObject &info, const char *const *cancel, const char **status,
                         const QString &ffmpeg)
{
    const bool intoFolder = request.SaveTo.endsWith(u'/');
    const QString target = intoFolder ? request.SaveTo + media.Name + request.SaveExt : request.SaveTo;
    const QString workDir = request.TempDir.isEmpty() ? QFileInfo(target).absolutePath() + u'/' : request.TempDir;
    const QString id = request.DownloadId.isEmpty() ? QStringLiteral("video") : CleanName(request.DownloadId);
    const QString working = workDir + id + u'.' + CleanName(info.value(u"ext").toString());
    QFile progress(request.TempDir.isEmpty() ? QString() : request.TempDir + id + QStringLiteral(".ytdp"));
    if (!progress.fileName().isEmpty())
        progress.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The download takes the name of the file the tool writes; a target file of the program's own keeps its.
    if (intoFolder)
        publish(status, media.Name);
    const QStringList arguments =
        BaseArguments(ffmpeg) << cookieArguments(session) << QStringLiteral("-f") << format
                              << QStringLiteral("--newline") << QStringLiteral("--progress-template")
                              << QStringLiteral("download:") + ProgressMark +
                                     QStringLiteral(" %(progress.downloaded_bytes)s %(progress.total_bytes)s "
                                                    "%(progress.total_bytes_estimate)s")
                              << QStringLiteral("-o") << LiteralOutputTemplate(working) << DescriptionOnInput;
    const TToolResult run = RunTool(tool, arguments, description, request.ToolEnvironment(), cancel,
                                    LineLimit, [&](const QByteArray &line) {
                                        const QString shaped = progressLine(line);
                                        if (!shaped.isEmpty() && progress.isOpen()) {
                                            progress.write(shaped.toUtf8());
                                            progress.flush();
                                        }
                                    });
    if (const QString failed = failure(run); !failed.isEmpty())
        return failed;
    if (!QFileInfo::exists(working) || !moveInto(working, target))
        return ErrorAnswer(QStringLiteral("yt-dlp's file could not be moved to ") + target);
    return Tag(QStringLiteral("downloadedFile"), target);
}

// The yt-dlp for a call on url, and the address it is handed in address; empty, with the answer that
// refuses the call, when there is none or the address is not one to hand on.
QString toolFor(const QString &url, const TYtdlRequest &request, TToolAddress &address, QString &refusal)
{
    address = ToolAddress(url);
    if (address.Address.isEmpty()) {
        const QString withoutLogin = QUrl(url, QUrl::TolerantMode).adjusted(QUrl::RemoveUserInfo).toString();
        refusal = ErrorAnswer(ToolAddress(withoutLogin).Address.isEmpty()
                                  ? QStringLiteral("not an http or https address")
                                  : QStringLiteral("yt-dlp cannot take the login of this address"));
        return QString();
    }
    const QString tool = request.ToolProgram();
    if (tool.isEmpty())
        refusal = ErrorAnswer(QStringLiteral("nofile"));
    return tool;
}

} // namespace

QString ResolveWithTool(const QString &url, const QString &parameters, const char *const *cancel,
                        const char **status, const QString &ffmpeg)
{
    const TYtdlRequest request = TYtdlRequest::FromParameters(parameters);
    TToolAddress address;
    QString refusal;
    const QString tool = toolFor(url, request, address, refusal);
    if (tool.isEmpty())
        return refusal;
    const QString format = request.FormatSelector();
    const QTemporaryDir session;
    const TToolResult run =
        describePage(tool, address, {QStringLiteral("-f"), format}, request, session, cancel, ffmpeg);
    if (const QString failed = failure(run); !failed.isEmpty())
        return failed;
    const QJsonObject info = QJsonDocument::fromJson(run.Output).object();
    if (info.isEmpty())
        return ErrorAnswer(QStringLiteral("yt-dlp's description is not readable"));
    const TChosenMedia media = ChooseMedia(info, request);
    if (!media.Streamed)
        return LinksAnswer(media);
    if (request.SaveTo.isEmpty())
        return ErrorAnswer(QStringLiteral("streamed media need a target file"));
    return downloadStreamed(DescriptionWithoutLogin(run.Output, address.Login), session, tool, request,
                            format, media, info, cancel, status, ffmpeg);
}

QString FetchSubtitles(const QString &url, const QString &parameters, const QString &ffmpeg)
{
    const TYtdlRequest request = TYtdlRequest::FromParameters(parameters);
    TToolAddress address;
    QString refusal;
    const QString tool = toolFor(url, request, address, refusal);
    if (tool.isEmpty())
        return refusal;
    if (request.TempDir.isEmpty())
        return ErrorAnswer(QStringLiteral("no folder for the subtitles"));
    const QTemporaryDir session;
    const TToolResult description = describePage(tool, address, {}, request, session, nullptr, ffmpeg);
    if (const QString failed = failure(description); !failed.isEmpty())
        return failed;
    QStringList languages;
    for (const QString &language : request.SubtitleLanguages) {
        if (IsPlainWord(language))
            languages << language;
    }
    const QString base = request.TempDir + (request.DownloadId.isEmpty() ? QStringLiteral("video") : CleanName(request.DownloadId));
    QStringList arguments = BaseArguments(ffmpeg)
                            << cookieArguments(session) << QStringLiteral("--skip-download")
                            << QStringLiteral("--write-subs");
    if (!languages.isEmpty())
        arguments << QStringLiteral("--sub-langs") << languages.join(u',');
    arguments << QStringLiteral("--convert-subs") << QStringLiteral("srt") << QStringLiteral("-o")
              << LiteralOutputTemplate(base) + QStringLiteral(".%(ext)s") << DescriptionOnInput;
    const TToolResult run =
        RunTool(tool, arguments, DescriptionWithoutLogin(description.Output, address.Login),
                request.ToolEnvironment(), nullptr, DescriptionLimit);
    if (const QString failed = failure(run); !failed.isEmpty())
        return failed;
    QStringList files;
    for (const QString &language : std::as_const(languages)) {
        if (QFileInfo::exists(base + u'.' + language + QStringLiteral(".srt")))
            files << base + u'.' + language + QStringLiteral(".srt");
    }
    const QFileInfo baseInfo(base);
    for (const QFileInfo &file : QDir(baseInfo.absolutePath()).entryInfoList({baseInfo.fileName() + QStringLiteral(".*.srt")}, QDir::Files, QDir::Name)) {
        if (!files.contains(file.absoluteFilePath()))
            files << file.absoluteFilePath();
    }
    QString answer;
    for (int index = 0; index < qMin(2, int(files.size())); ++index)
        answer += Tag(QStringLiteral("subTitle%1").arg(index + 1), files[index]);
    return answer;
}
