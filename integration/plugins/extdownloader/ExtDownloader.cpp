#include "ExtDownloader.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include "ConfinedPaths.h"
#include "KeptTorrents.h"
#include "StatusText.h"
#include "foundation/ProgramChoice.h"
#include "foundation/TagStrings.h"
#include "platform/PrivateFolder.h"

namespace {

// Bounds of the calls that answer a command, so that a hung aria2c cannot freeze the program.
constexpr int CommandCallMs = 4000;
constexpr int StartWaitMs = 2000;
constexpr int PauseWaitMs = 3000;
constexpr int StatusPollMs = 50;
constexpr qint64 FoldersKeptMs = 1000;
constexpr qint64 UnansweredFoldersKeptMs = 30000;
constexpr qint64 MaxTorrentBytes = 32 * 1024 * 1024;
const QString ControlSuffix = QStringLiteral(".aria2");

// A kept job's data as aria2c would find them. Its control file lies beside the job's top entry in its
// folder: the file of a one-file torrent, the folder of any other.
struct TKeptData
{
    QString Control;
    QDateTime Newest;  // the last write to any file; invalid while none is there
    bool Whole = true; // every file there at its length
};

TKeptData keptDataOf(const QString &folder, const QJsonArray &files)
{
    TKeptData data;
    QString top;
    for (const QJsonValue &entry : files) {
        const QJsonObject file = entry.toObject();
        const QString path = file.value(QStringLiteral("path")).toString();
        if (path.isEmpty())
            continue;
        if (top.isEmpty())
            top = QDir(folder).filePath(QDir(folder).relativeFilePath(path).section(u'/', 0, 0));
        const QFileInfo info(path);
        data.Whole = data.Whole && info.isFile() &&
                     info.size() == file.value(QStringLiteral("length")).toString().toLongLong();
        if (info.isFile() && info.lastModified() > data.Newest)
            data.Newest = info.lastModified();
    }
    data.Control = top + ControlSuffix;
    return data;
}

const QString SeedAsTheyAre = QStringLiteral("bt-seed-unverified");

// The option aria2c takes a kept job's data with; none where a control file written after them tells what
// is done. Without one (a complete job's goes once it stops seeding), or with one older than the data (a
// killed aria2c saves it only now and then), data seen complete and untouched since are seeded as they are,
// and others are hashed again.
QString keptDataOption(const TKeptData &data, const QDateTime &seenComplete)
{
    // Written within the same millisecond as the data, it may be the older of the two.
    const QFileInfo control(data.Control);
    if (!data.Newest.isValid() || (control.isFile() && control.lastModified() > data.Newest))
        return {};
    return seenComplete.isValid() && data.Whole && data.Newest <= seenComplete
               ? SeedAsTheyAre
               : QStringLiteral("check-integrity");
}

QString value(const QString &data, const QString &key)
{
    return XMLUnescape(GetTagValue(data, key));
}

bool isGid(const QString &text)
{
    static const QRegularExpression gid(QStringLiteral("^[0-9a-fA-F]{16}$"));
    return gid.match(text).hasMatch();
}

// The host reads "runapp"'s path up to the first "</app>", unescaped: a torrent's name holding it would have
// another file opened, or a program started.
bool fitsAppTag(const QString &path)
{
    return !path.contains(QStringLiteral("</app>"));
}

QByteArray readTorrent(const QString &path)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || info.suffix().compare(QStringLiteral("torrent"), Qt::CaseInsensitive) != 0 ||
        info.size() > MaxTorrentBytes || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void deleteFile(const QString &path, bool toTrash)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    if (toTrash)
        QFile::moveToTrash(path);
    else if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace

TExtDownloader::TExtDownloader(THostCommand host)
    : host(std::move(host)), aria2([this](const QString &text) { log({}, text); }),
      worker([this](const QString &report) { this->host("setdownloadinfofromextdownloaderbyid", report); })
{
    worker.start();
}

TExtDownloader::~TExtDownloader()
{
    worker.Finish();
    aria2.Stop();
}

QString TExtDownloader::HandleEvent(const QString &name, const QString &data)
{
    using TCommand = QString (TExtDownloader::*)(const QString &);
    static const QHash<QString, TCommand> commands = {
        {QStringLiteral("ext_download_add"), &TExtDownloader::add},
        {QStringLiteral("ext_download_getinfo"), &TExtDownloader::getInfo},
        {QStringLiteral("ext_download_unpause"), &TExtDownloader::unpause},
        {QStringLiteral("ext_download_pause"), &TExtDownloader::pause},
        {QStringLiteral("ext_download_delete"), &TExtDownloader::remove},
        {QStringLiteral("ext_download_fileordirexists"), &TExtDownloader::fileExists},
        {QStringLiteral("ext_download_filemoveto"), &TExtDownloader::moveFile},
        {QStringLiteral("ext_download_fileordirexecute"), &TExtDownloader::execute},
        {QStringLiteral("ext_download_openfolder"), &TExtDownloader::openFolder},
        {QStringLiteral("ext_download_shutdown"), &TExtDownloader::shutdown},
        {QStringLiteral("plugin_stop"), &TExtDownloader::shutdown},
        {QStringLiteral("qk_exit"), &TExtDownloader::shutdown},
    };
    const TCommand command = commands.value(name);
    return command ? (this->*command)(data) : QString();
}

QString TExtDownloader::add(const QString &data)
{
    const QString id = value(data, QStringLiteral("id"));
    const QString url = value(data, QStringLiteral("url"));
    const QString folder = value(data, QStringLiteral("savedir"));
    const QString gid = value(data, QStringLiteral("gid"));
    if (!QDir::isAbsolutePath(folder))
        return refusal(QStringLiteral("No save folder for ") + url);
    if (!ready(id))
        return refusal(QStringLiteral("aria2c is not running"));
    QJsonObject options{{QStringLiteral("dir"), folder}, {QStringLiteral("pause"), QStringLiteral("true")}};
    if (isGid(gid))
        options.insert(QStringLiteral("gid"), gid);
    TRpcAnswer answer;
    QByteArray torrent;
    if (url.startsWith(QStringLiteral("magnet:"), Qt::CaseInsensitive)) {
        answer = call(QStringLiteral("aria2.addUri"), {QJsonArray{url}, options});
    } else {
        torrent = readTorrent(url);
        if (torrent.isEmpty())
            return refusal(QStringLiteral("Not a readable torrent file: ") + url);
        answer = call(QStringLiteral("aria2.addTorrent"),
                      {QString::fromLatin1(torrent.toBase64()), QJsonArray{}, options});
    }
    if (!answer.Answered)
        return refusal(QStringLiteral("aria2c did not answer"));
    if (!answer.Succeeded())
        return refusal(answer.Error);
    const QString job = answer.Result.toString();
    // aria2c's session keeps a magnet job; a torrent job lives on in the plug-in's copy.
    if (!torrent.isEmpty() && !KeepTorrent(keptStore(), {job, folder, torrent, {}}))
        log(id, QStringLiteral("The torrent could not be kept for aria2c's next start: ") + keptStore());
    addedJobs.insert(job, folder);
    unpausedJobs.remove(job);
    foldersAge.invalidate();
    return XMLTextElement(QStringLiteral("extdid"), job);
}

// The reply to a job that was not added: no extdid, and why, in aria2c's words where it gave any. The
// program logs the reason with the download.
QString TExtDownloader::refusal(const QString &reason)
{
    log({}, reason);
    return XMLTextElement(QStringLiteral("errorMessage"), reason);
}

QString TExtDownloader::getInfo(const QString &data)
{
    const QString id = value(data, QStringLiteral("id"));
    if (ready(id))
        worker.Request(id, value(data, QStringLiteral("extdid")));
    return {};
}

QString TExtDownloader::unpause(const QString &data)
{
    const QString id = value(data, QStringLiteral("id"));
    const QString gid = value(data, QStringLiteral("extdid"));
    if (!ready(id))
        return {};
    // A job that runs already cannot be unpaused: its status still answers.
    const TRpcAnswer answer = call(QStringLiteral("aria2.unpause"), {gid});
    if (answer.UnknownJob())
        return MissingJobText(id, gid);
    if (!answer.Answered)
        return noStatus(id, gid);
    unpausedJobs.insert(gid);
    waitForStatus(gid, {QStringLiteral("active"), QStringLiteral("paused"), QStringLiteral("complete"),
                        QStringLiteral("error"), QStringLiteral("removed")},
                  StartWaitMs);
    return statusReply(id, gid);
}

QString TExtDownloader::pause(const QString &data)
{
    const QString id = value(data, QStringLiteral("id"));
    const QString gid = value(data, QStringLiteral("extdid"));
    if (!ready(id))
        return {};
    const TRpcAnswer answer = call(QStringLiteral("aria2.pause"), {gid});
    if (answer.UnknownJob())
        return MissingJobText(id, gid);
    if (!answer.Answered)
        return noStatus(id, gid);
    unpausedJobs.remove(gid);
    const QStringList stopped{QStringLiteral("paused"), QStringLiteral("complete"), QStringLiteral("error"),
                              QStringLiteral("removed")};
    // A graceful pause waits for the peers and trackers; one that takes too long is forced.
    if (answer.Succeeded() && !stopped.contains(waitForStatus(gid, stopped, PauseWaitMs))) {
        call(QStringLiteral("aria2.forcePause"), {gid});
        waitForStatus(gid, stopped, PauseWaitMs);
    }
    return statusReply(id, gid);
}

QString TExtDownloader::remove(const QString &data)
{
    const QString id = value(data, QStringLiteral("id"));
    const QString gid = value(data, QStringLiteral("extdid"));
    const QString withFile = value(data, QStringLiteral("withfile"));
    if (!ready(id))
        return {};
    const QString name = value(data, QStringLiteral("filename"));
    // Without a name (no report named the files yet) only the job goes.
    const bool deleting = (withFile == u"full" || withFile == u"bin") && !name.isEmpty();
    const QString target =
        name.isEmpty() ? QString() : removableTarget(gid, value(data, QStringLiteral("filedir")), name);
    if (deleting && target.isEmpty()) {
        log(id, QStringLiteral("Refused to delete files outside the job's folder"));
        return {};
    }
    const QString follower = value(data, QStringLiteral("extfdid"));
    // A job aria2c did not hear about is still running: its files stay and the download keeps its job.
    if (!removeJob(gid) || (!follower.isEmpty() && !removeJob(follower))) {
        log(id, QStringLiteral("aria2c did not remove job ") + gid);
        return {};
    }
    if (deleting)
        deleteFile(target, withFile == u"bin");
    // A kept file's control file serves no job any more.
    if (!target.isEmpty())
        deleteFile(target + ControlSuffix, withFile == u"bin");
    return XMLTextElement(QStringLiteral("status"), QStringLiteral("removed"));
}

QString TExtDownloader::fileExists(const QString &data)
{
    const QString path = allowedPath(value(data, QStringLiteral("filename")));
    return !path.isEmpty() && QFileInfo::exists(path) ? QStringLiteral("1") : QStringLiteral("0");
}

QString TExtDownloader::moveFile(const QString &data)
{
    const QString source = allowedPath(value(data, QStringLiteral("filename")));
    const QString target = allowedPath(value(data, QStringLiteral("movetofn")));
    const bool moved = !source.isEmpty() && !target.isEmpty() && QFile::rename(source, target);
    return moved ? QStringLiteral("1") : QStringLiteral("0");
}

QString TExtDownloader::execute(const QString &data)
{
    const QFileInfo file(allowedPath(value(data, QStringLiteral("filename"))));
    if (!file.exists())
        return QStringLiteral("0");
    // A downloaded program is never started from here, nor a file whose name the host would read cut short:
    // the folder is shown instead.
    const bool showFolder = file.isFile() && (file.isExecutable() || !fitsAppTag(file.filePath()));
    return openOnDesktop(showFolder ? file.absolutePath() : file.filePath());
}

QString TExtDownloader::openFolder(const QString &data)
{
    const QFileInfo file(allowedPath(value(data, QStringLiteral("filename"))));
    return file.exists() ? openOnDesktop(file.absolutePath()) : QStringLiteral("0");
}

// "1": the request is taken, as the program's open commands expect.
QString TExtDownloader::openOnDesktop(const QString &path)
{
    if (!fitsAppTag(path)) {
        log({}, QStringLiteral("Not opened, since its name would reach the program cut short: ") + path);
        return QStringLiteral("0");
    }
    host("runapp", QStringLiteral("<app>") + path + QStringLiteral("</app>"));
    return QStringLiteral("1");
}

QString TExtDownloader::shutdown(const QString &)
{
    const bool ended = aria2.Stop();
    worker.SetEndpoint(aria2.Endpoint(), keptStore());
    return ended ? QStringLiteral("1") : QString();
}

// Starts aria2c when it is not running: an aria2c that died comes back with its session's jobs and the
// kept torrent jobs, before any command reaches it.
bool TExtDownloader::ready(const QString &id)
{
    if (aria2.IsRunning())
        return true;
    const QString runtime = InstanceFolder(host("getprogramname", {})) + QStringLiteral("aria2c/");
    if (const TPrivateFolderState state = PreparePrivateFolder(runtime); state != TPrivateFolderState::Ready) {
        log(id, PrivateFolderProblem(state, runtime));
        return false;
    }
    const TAria2Setup setup{
        ChosenProgram(host("getoptionvalue", QStringLiteral("<optionname>aria2cPath</optionname>")),
                      QStringLiteral("aria2c")),
        host("getappdatadir", {}), runtime};
    const bool running = aria2.EnsureRunning(setup);
    worker.SetEndpoint(aria2.Endpoint(), keptStore());
    foldersAge.invalidate();
    if (running)
        addKeptJobs();
    else
        log(id, QStringLiteral("aria2c is not running"));
    return running;
}

// Each kept job is added as the program knew it: same GID and folder, running if this run left it running,
// its data taken as they are where no control file tells what is done (keptDataOption).
void TExtDownloader::addKeptJobs()
{
    const QList<TKeptTorrent> jobs = KeptTorrents(keptStore());
    for (const TKeptTorrent &job : jobs) {
        const QJsonObject options{{QStringLiteral("dir"), job.Folder},
                                  {QStringLiteral("gid"), job.Gid},
                                  {QStringLiteral("pause"), QStringLiteral("true")}};
        const TRpcAnswer added = call(QStringLiteral("aria2.addTorrent"),
                                      {QString::fromLatin1(job.Torrent.toBase64()), QJsonArray{}, options});
        if (!added.Succeeded()) {
            log({}, QStringLiteral("aria2c did not take the kept job ") + job.Gid + QStringLiteral(": ") +
                        added.Error);
            continue;
        }
        const TKeptData data =
            keptDataOf(job.Folder, call(QStringLiteral("aria2.getFiles"), {job.Gid}).Result.toArray());
        const QString option = keptDataOption(data, job.SeenComplete);
        // A stale control file would have aria2c fetch again what it says is missing.
        if (option == SeedAsTheyAre)
            QFile::remove(data.Control);
        if (!option.isEmpty())
            call(QStringLiteral("aria2.changeOption"),
                 {job.Gid, QJsonObject{{option, QStringLiteral("true")}}});
        if (unpausedJobs.contains(job.Gid))
            call(QStringLiteral("aria2.unpause"), {job.Gid});
    }
}

// Only in the program's data folder: unknown, the copies are kept nowhere, never beside the working folder.
QString TExtDownloader::keptStore()
{
    const QString data = host("getappdatadir", {});
    return QDir::isAbsolutePath(data) ? data + QStringLiteral("aria2c-torrents/") : QString();
}

TRpcAnswer TExtDownloader::call(const QString &method, const QJsonArray &params)
{
    const TRpcAnswer answer = CallAria2(aria2.Endpoint(), method, params, CommandCallMs);
    if (!answer.Answered)
        log({}, QStringLiteral("aria2c did not answer ") + method + QStringLiteral(" in time"));
    return answer;
}

QString TExtDownloader::statusReply(const QString &id, const QString &gid)
{
    const TRpcAnswer answer = call(QStringLiteral("aria2.tellStatus"), {gid, StatusKeys()});
    if (answer.UnknownJob())
        return MissingJobText(id, gid);
    if (!answer.Succeeded())
        return noStatus(id, gid);
    return StatusText(id, gid, answer.Result.toObject());
}

// The empty answer of a command that aria2c did not serve, logged with the download.
QString TExtDownloader::noStatus(const QString &id, const QString &gid)
{
    log(id, QStringLiteral("No status of job ") + gid + QStringLiteral(" from aria2c"));
    return {};
}

// The job's status once it is one of passing or boundMs have passed; empty when aria2c does not know it.
QString TExtDownloader::waitForStatus(const QString &gid, const QStringList &passing, int boundMs)
{
    const QDeadlineTimer deadline(boundMs);
    QString status;
    do {
        const TRpcAnswer answer = call(QStringLiteral("aria2.tellStatus"), {gid, QJsonArray{QStringLiteral("status")}});
        status = answer.Result.toObject().value(QStringLiteral("status")).toString();
        if (!answer.Succeeded() || passing.contains(status))
            return status;
        QThread::msleep(StatusPollMs);
    } while (!deadline.hasExpired());
    return status;
}

bool TExtDownloader::removeJob(const QString &gid)
{
    if (!call(QStringLiteral("aria2.forceRemove"), {gid}).Answered)
        return false;
    // The result can be removed, and the files touched, once aria2c has closed them.
    waitForStatus(gid, {QStringLiteral("removed"), QStringLiteral("complete"), QStringLiteral("error")},
                  PauseWaitMs);
    call(QStringLiteral("aria2.removeDownloadResult"), {gid});
    ForgetTorrent(keptStore(), gid);
    addedJobs.remove(gid);
    unpausedJobs.remove(gid);
    foldersAge.invalidate();
    return true;
}

QString TExtDownloader::jobFolder(const QString &gid)
{
    const TRpcAnswer answer = call(QStringLiteral("aria2.tellStatus"), {gid, QJsonArray{QStringLiteral("dir")}});
    const QString folder = answer.Result.toObject().value(QStringLiteral("dir")).toString();
    return folder.isEmpty() ? addedJobs.value(gid) : folder;
}

// The file or folder name inside folder, once folder is the job's own folder or one inside it.
QString TExtDownloader::removableTarget(const QString &gid, const QString &folder, const QString &name)
{
    const QString job = jobFolder(gid);
    if (job.isEmpty())
        return {};
    const QString canonicalJob = QFileInfo(job).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const bool inJob = !canonicalJob.isEmpty() &&
                       (canonicalFolder == canonicalJob || !ConfinedPath(folder, {job}).isEmpty());
    return inJob ? ConfinedPath(QDir(folder).filePath(name), {folder}) : QString();
}

// The folders of aria2c's jobs and of the jobs added in this run, kept for a moment, since the program asks
// about files as it paints its rows.
QStringList TExtDownloader::jobFolders()
{
    if (foldersAge.isValid() && foldersAge.elapsed() < foldersKeptMs)
        return folders;
    folders = addedJobs.values();
    foldersKeptMs = FoldersKeptMs;
    const QJsonValue dirKey = QJsonArray{QStringLiteral("dir")};
    const QList<QPair<QString, QJsonArray>> listings = {
        {QStringLiteral("aria2.tellActive"), QJsonArray{dirKey}},
        {QStringLiteral("aria2.tellWaiting"), QJsonArray{0, 1000, dirKey}},
        {QStringLiteral("aria2.tellStopped"), QJsonArray{0, 1000, dirKey}}};
    for (const auto &[method, params] : listings) {
        const TRpcAnswer answer = call(method, params);
        // A hung aria2c is not asked again while rows are painted: each call would hold the program.
        if (!answer.Answered) {
            foldersKeptMs = UnansweredFoldersKeptMs;
            break;
        }
        for (const QJsonValue job : answer.Result.toArray())
            folders << job.toObject().value(QStringLiteral("dir")).toString();
    }
    foldersAge.start();
    return folders;
}

// The jobs' folders and the lists' service folders. Those sit in "a2/" beside the list files, the usual
// folder's and the open list's; they are asked each time, so that a list saved under a new name has its
// own at once.
QStringList TExtDownloader::allowedFolders()
{
    QStringList allowed = jobFolders();
    const QString openList = host("getoptionvalue", QStringLiteral("<optionname>DefaultDownloadList</optionname>"));
    allowed << host("getlistdir", {}) + QStringLiteral("a2/");
    if (QDir::isAbsolutePath(openList))
        allowed << QFileInfo(openList).absolutePath() + QStringLiteral("/a2/");
    allowed.removeAll(QString());
    allowed.removeDuplicates();
    return allowed;
}

// path made canonical when it lies in an allowed folder; empty, and logged, otherwise.
QString TExtDownloader::allowedPath(const QString &path)
{
    if (!ready({}))
        return {};
    const QString confined = ConfinedPath(path, allowedFolders());
    if (confined.isEmpty())
        log({}, QStringLiteral("Refused a path outside the jobs' folders: ") + path);
    return confined;
}

void TExtDownloader::log(const QString &id, const QString &text)
{
    qWarning("extdownloader: %s", qPrintable(text));
    if (id.toInt() > 0)
        host("addstringtolog", XMLTextElement(QStringLiteral("id"), id) + QStringLiteral("<logstring>") +
                                   text + QStringLiteral("</logstring><type>3</type>"));
}
