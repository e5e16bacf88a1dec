/*
 * Hands torrents and magnet links to the external downloader plug-in and keeps the download
 * records in step with its jobs. Commands go out as tagged text through send, and
 * ApplyExternalStatus turns a reply into a state according to what was asked. Later reports wait
 * in the list's ExternalNotifications; ProcessExternalNotifications applies them through
 * ApplyExternalInfo, then polls running and seeding jobs and stops surplus seeding. extdid names
 * the job handed over, ExternalFollowID the job that follows it, and extdstate holds the
 * downloader's view beside the record's own State. The job's control file is parked when seeding
 * stops and put back before the job resumes.
 */
#include "integration/ExternalDownloads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/DownloadTypes.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"
#include "widgets/IMainForm.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFilesLock.h"

namespace {

constexpr int DiskFullTextID = 20013;
constexpr int DiskFullCaptionID = 20012;
constexpr int ExternalErrorReasonID = 20520; // "The external downloader reports an error: %1"
const QString ServiceFileSuffix = QStringLiteral(".aria2");

// A status text of the downloader (a pause or unpause reply, or a report), every value unescaped: the
// plug-in escapes what it writes, so no name or message can fake an element.
struct TExternalStatus
{
    QString Status;
    QString ExtdID;
    QString Name;
    QString NameU; // without the three characters that lead it
    qint64 Size = 0;
    qint64 DownloadedSize = 0;
    qint64 UploadLength = 0;
    qint64 DownloadSpeed = 0;
    qint64 UploadSpeed = 0;
    qint64 Seeders = 0;
    qint64 Connections = 0;
    QString FollowedBy;
    QString Referer;
    QString Comment;
    QString ErrorMessage;
    QString ErrorCode;
};

// The value is cut out first and unescaped after, so escaped angle brackets inside a name are
// still plain text while the elements are searched.
QString tagText(const QString &text, const QString &key)
{
    return XMLUnescape(GetTagValue(text, key));
}

// A missing or malformed number reads as 0, which the callers treat as unknown.
qint64 tagNumber(const QString &text, const QString &key)
{
    return GetTagValue(text, key).trimmed().toLongLong();
}

TExternalStatus readStatus(const QString &text)
{
    TExternalStatus status;
    status.Status = tagText(text, QStringLiteral("status"));
    status.ExtdID = tagText(text, QStringLiteral("extdid"));
    status.Name = tagText(text, QStringLiteral("name"));
    status.NameU = tagText(text, QStringLiteral("nameu")).mid(3);
    status.Size = tagNumber(text, QStringLiteral("size"));
    status.DownloadedSize = tagNumber(text, QStringLiteral("downloadedSize"));
    status.UploadLength = tagNumber(text, QStringLiteral("uploadLength"));
    status.DownloadSpeed = tagNumber(text, QStringLiteral("downloadSpeed"));
    status.UploadSpeed = tagNumber(text, QStringLiteral("uploadSpeed"));
    status.Seeders = tagNumber(text, QStringLiteral("numSeeders"));
    status.Connections = tagNumber(text, QStringLiteral("numConnections"));
    status.FollowedBy = tagText(text, QStringLiteral("followedBy"));
    status.Referer = tagText(text, QStringLiteral("referer"));
    status.Comment = tagText(text, QStringLiteral("comment"));
    status.ErrorMessage = tagText(text, QStringLiteral("errorMessage"));
    status.ErrorCode = tagText(text, QStringLiteral("errorCode"));
    return status;
}

// The plug-in can be switched off at run time, so this is asked anew for each command rather than
// remembered.
bool active()
{
    const IIntegrationServices *plugins = AppContext().Integration;
    return plugins && plugins->IsPluginEnabled(ExternalDownloaderPlugin);
}

// The plug-in's reply; empty while it is not enabled.
QString send(const QString &command, const QString &data)
{
    return active() ? AppContext().Integration->SendEventTo(ExternalDownloaderPlugin, command, data) : QString();
}

// A job command ("<id>..</id><extdid>..</extdid>") for the job given, else the active one.
QString sendJobCommand(const TDownloadFileData &record, const QString &command, const QString &job = {})
{
    // Both IDs are sent: the program's own, by which a report finds its record again, and the
    // downloader's job.
    return send(command, XMLTextElement(QStringLiteral("id"), QString::number(record.ID)) +
                             XMLTextElement(QStringLiteral("extdid"),
                                            job.isEmpty() ? record.GetActiveExternalID() : job));
}

void log(TDownloadFileData &record, const QString &text, TLogKind kind = TLogKind::Information)
{
    record.Log(DownloadLogOwner, kind, text);
}

// A record outside a list has nothing that needs saving.
void markModified(const TDownloadFileData &record)
{
    if (record.List)
        record.List->MarkModified();
}

void refreshRow(const TDownloadFileData &record)
{
    if (IMainWindowServices *window = AppContext().MainWindow)
        window->UpdateDownloadRow(record.RowIndex, false);
}

// The downloader keeps the connections of its own: a running job receives as a whole, with no section.
void setState(TDownloadFileData &record, quint8 state)
{
    record.SetState(state, state == StateDownloading ? SubStateReceiving : SubStateConnecting, -1);
}

// Sets the speeds and the time left to 0 and leaves the sizes and the uploaded amount as they are.
void showIdle(TDownloadFileData &record)
{
    record.UpdateProgress(0, 0, record.Size, record.DownloadedSize, 0, record.UploadedSize);
}

// Starts the stall countdown again from the configured interval. A record without options keeps
// its old value.
void resetInactivity(TDownloadFileData &record)
{
    if (record.Options)
        record.YtdlCountdown = record.Options->AntiFreezeTimerInterval;
}

bool isMagnet(const TDownloadFileData &record)
{
    return record.ParsedURL && record.ParsedURL->Protocol == u"magnet";
}

// Without a main form there is no program path to ask for, which counts as missing too.
bool aria2cMissing()
{
    const auto *form = dynamic_cast<const IMainForm *>(AppContext().MainWindow);
    const QString program = form ? form->Aria2cProgram() : QString();
    return program.isEmpty() || !QFileInfo::exists(program);
}

// The ".torrent" file to hand over: a local file address's file, else the file the download fetched.
QString torrentPath(const TDownloadFileData &record)
{
    if (record.ParsedURL && record.ParsedURL->Protocol == u"file")
        return record.ParsedURL->GetLocalFileName();
    return record.FileName;
}

// A hand-over the downloader did not take: its reason (the downloader's words, when it gave any) is logged
// and becomes the download's reason.
TExternalHandOver refused(TDownloadFileData &record, const QString &quoted, const QString &reply)
{
    // The reply is also empty when the plug-in was switched off in the meantime, and that case
    // ends as "no answer".
    QString reason = tagText(reply, QStringLiteral("errorMessage"));
    if (reason.isEmpty())
        reason = QStringLiteral("no answer");
    log(record, QStringLiteral("External Downloader did not take ") + quoted + QStringLiteral(": ") + reason,
        TLogKind::Error);
    record.ShowReason({ExternalErrorReasonID, {reason}});
    return TExternalHandOver::Refused;
}

// "ext_download_add" for url. noun names url in the log lines ("File" or "URL").
TExternalHandOver handOver(TDownloadFileData &record, const QString &url, const QString &noun,
                           bool reportWhenAdded)
{
    const QString quoted = u'"' + url + u'"';
    // Without the program the plug-in cannot work, so its download is started instead and the
    // record keeps its state for a later try.
    if (aria2cMissing()) {
        record.FetchAdditionalModules();
        return TExternalHandOver::NotHanded;
    }
    // With reportWhenAdded a record that already has a job is left alone. StartExternal passes
    // false to hand over again a job the downloader has lost.
    if (!record.extdid.isEmpty() && reportWhenAdded) {
        log(record, QStringLiteral("File ") + quoted + QStringLiteral(" alredy added to External Downloader"));
        return TExternalHandOver::NotHanded;
    }
    const QString sendNoun = noun == u"File" ? QStringLiteral("file") : noun;
    log(record, QStringLiteral("Send ") + sendNoun + u' ' + quoted + QStringLiteral(" to External Downloader"));
    QString data = XMLTextElement(QStringLiteral("id"), QString::number(record.ID)) +
                   XMLTextElement(QStringLiteral("url"), url) +
                   XMLTextElement(QStringLiteral("savedir"), record.SaveDir);
    // On a repeated hand-over the old ID goes along, so the downloader can be asked to reuse it.
    if (!record.extdid.isEmpty())
        data += XMLTextElement(QStringLiteral("gid"), record.extdid);
    const QString reply = send(QStringLiteral("ext_download_add"), data);
    // The job's ID in the reply is the only sign of success, whatever else the reply says.
    const QString id = tagText(reply, QStringLiteral("extdid"));
    if (id.isEmpty())
        return refused(record, quoted, reply);
    record.extdid = id;
    // A job just added counts as paused until a start or a report says otherwise.
    record.extdstate = ExternalPaused;
    // Clearing the name lets applyProgress take the one the downloader reports, since it fills in
    // only an empty SaveAs.
    record.SetSaveAs(QString());
    log(record, noun + u' ' + quoted + QStringLiteral(" added to External Downloader (") + id + u')');
    markModified(record);
    return TExternalHandOver::Taken;
}

// The condition shared by starting seeding, stopping it and parking: the download is complete and
// its job is still known.
bool completedWithID(const TDownloadFileData &record)
{
    return active() && record.State == StateDownloaded && !record.extdid.isEmpty();
}

// The parked control file of the record's job; empty outside a list with a service folder.
QString parkedFile(const TDownloadFileData &record)
{
    // The record's ID makes the name unique within the service folder: ID 12 gives "12.aria2".
    if (!record.List || record.List->ServiceFolder.isEmpty())
        return {};
    return record.List->ServiceFolder + QString::number(record.ID) + ServiceFileSuffix;
}

// Makes room for a parked control file at target; without keep the record counts as parked and the
// downloader gets a moment to close the file.
void prepareParking(TDownloadFileData &record, const QString &target, bool keep)
{
    if (!keep)
        record.RestartSeeding = true;
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::rename does not overwrite, so a copy left from an earlier parking would make the move
    // fail.
    if (QFileInfo::exists(target))
        QFile::remove(target);
    // This blocks the calling thread for 150 ms.
    if (!keep)
        QThread::msleep(150);
}

// The path a file command may act on; empty while the downloader is off or the record has no external
// name, and (with an error line) for a name that leaves the save folder.
QString commandPath(TDownloadFileData &record, const QString &suffix)
{
    if (!active() || record.extdfilename.isEmpty())
        return {};
    return record.CheckedExternalPath(suffix);
}

// Nothing is sent when commandPath gives no path.
void sendFileCommand(TDownloadFileData &record, const QString &command)
{
    if (const QString path = commandPath(record, QString()); !path.isEmpty())
        send(command, XMLTextElement(QStringLiteral("filename"), path));
}

// The plug-in moves the file, and only the reply "1" counts as success.
bool moveExternal(const QString &source, const QString &target)
{
    return send(QStringLiteral("ext_download_filemoveto"),
                XMLTextElement(QStringLiteral("filename"), source) +
                    XMLTextElement(QStringLiteral("movetofn"), target)) == u"1";
}

// The name of an existing target in "File already exists (File /x/y.iso exists, ...": its last component.
QString existingTargetName(const QString &message)
{
    const QString marker = QStringLiteral("File already exists (File");
    // The extra 1 skips the space after the marker. In the example the marker is 25 characters
    // long, so start is 26, the first slash of the path.
    const qsizetype start = message.indexOf(marker) + marker.size() + 1;
    // Searched from start on, so the word "exists" inside the marker itself cannot match. A
    // missing end gives -1, which the next test turns into an empty name.
    const qsizetype end = message.indexOf(QStringLiteral(" exists,"), start);
    if (end < start)
        return {};
    const QString path = message.mid(start, end - start).trimmed();
    // Only the last component is used: "/x/y.iso" gives "y.iso". Without a slash lastIndexOf is -1
    // and the whole text remains.
    return path.mid(path.lastIndexOf(u'/') + 1).trimmed();
}

// Adds up a folder recursively, hidden files included, because a torrent's target may be a folder.
// Symbolic links are left out, so a link back to a parent cannot make it run without end.
qint64 totalSize(const QFileInfo &info)
{
    if (!info.isDir())
        return info.size();
    qint64 total = 0;
    for (const QFileInfo &entry : QDir(info.filePath()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                      QDir::Hidden | QDir::NoSymLinks))
        total += totalSize(entry);
    return total;
}

// The downloader refuses to overwrite a file of the save folder: that copy is taken as the download, which
// completes as any does.
void adoptExistingTarget(TDownloadFileData &record, const QString &message)
{
    const QString name = existingTargetName(message);
    const QFileInfo info(record.SaveDir + name);
    // An empty name or a dot name would make the save folder itself or its parent pass for the
    // download.
    if (name.isEmpty() || name == u"." || name == u".." || !info.exists())
        return;
    record.SetSaveAs(name);
    const qint64 size = totalSize(info);
    // Received and total are both set to the size found on disk, so the row shows the download as
    // whole.
    record.UpdateProgress(0, 0, size, size, 0, record.UploadedSize);
    // Read before setState changes the state, so the completion steps run only for a download that
    // was not finished already.
    const bool completesNow = record.State != StateDownloaded;
    setState(record, StateDownloaded);
    if (completesNow)
        record.CompleteExternalDownload();
}

void showDiskFull(TDownloadFileData &record)
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return;
    TMessageBox box;
    box.Caption = window->LanguageText(TLanguageSection::DownloadMessages, DiskFullCaptionID);
    box.Text = FormatTemplate(window->LanguageText(TLanguageSection::DownloadMessages, DiskFullTextID),
                              record.GetLocalPath(true));
    box.CountdownSeconds = 30;
    window->ShowMessageBox(box);
}

// Steps 1 of a report other than an error: names, sizes, speeds and the completion.
void applyProgress(TDownloadFileData &record, const TExternalStatus &report)
{
    // Only the first job's report may set the follower. The follower's own reports usually name
    // none and would erase it.
    if (report.ExtdID == record.extdid)
        record.ExternalFollowID = report.FollowedBy;
    if (record.State == StateDownloading) {
        // Within this branch the name, referer and comment are only filled in while empty, so
        // values already set survive later reports.
        if (record.SaveAs.isEmpty())
            record.SetSaveAs(report.Name);
        if (record.extdfilename.isEmpty())
            record.extdfilename = report.NameU;
        if (record.Referer.isEmpty())
            record.Referer = report.Referer;
        // A comment that merely repeats the referer is not taken over.
        if (record.Comment.isEmpty() && report.Comment != report.Referer)
            record.Comment = report.Comment;
        if (report.Size > 0)
            record.SetResumeMode(ResumeSupported);
    } else if (record.State == StateDownloaded && report.Status == u"active" && record.SaveAs.isEmpty()) {
        record.SetSaveAs(report.Name);
    }
    // The row keeps the path of the file the downloader writes, as any download keeps its target.
    if (record.FileName.isEmpty() && !record.SaveAs.isEmpty())
        record.SetFileName(record.SaveDir + record.SaveAs);
    // A magnet's first job only fetches the metadata: the job that follows it brings the content.
    const bool contentJob =
        !isMagnet(record) || (!report.ExtdID.isEmpty() && report.ExtdID == record.ExternalFollowID);
    // A finished row keeps its file's size: a metadata job's report, or one of a job that has not read its
    // torrent again yet, knows nothing of it.
    const bool keepSizes =
        record.State == StateDownloaded && record.Size > 0 && (report.Size <= 0 || !contentJob);
    // The download speed is shown as 0 for a row that is not downloading, while the upload speed
    // is still passed on, since a finished row may be seeding.
    const bool idle = record.State == StatePaused || record.State == StateDownloaded || record.State == StateQueued;
    const qint64 speed = idle ? 0 : report.DownloadSpeed;
    // The time left is in days: 86400000 bytes left at 1000000 bytes a second are 86.4 seconds, or
    // 0.001. An unknown size or a speed of 0 gives 0 and avoids a division by zero.
    const double timeLeft = report.Size > 0 && speed > 0
                                ? double(report.Size - report.DownloadedSize) / double(speed) / 86400.0
                                : 0.0;
    // The downloader's speeds are 64-bit; the row shows the largest it holds rather than a wrapped one.
    record.UpdateProgress(clampedNumber<qint32>(speed), clampedNumber<qint32>(report.UploadSpeed),
                          keepSizes ? record.Size : report.Size,
                          keepSizes ? record.DownloadedSize : report.DownloadedSize, timeLeft,
                          report.UploadLength);
    // Completion is judged by the sizes, not by the word "complete". The test for a size above 0
    // keeps a job that knows no size yet from counting 0 of 0 as finished, and contentJob keeps a
    // magnet's metadata from doing so.
    if (record.State == StateDownloading && record.extdstate != ExternalStateSeeding &&
        record.DownloadedSize == record.Size && record.Size > 0 && contentJob) {
        record.UpdateProgress(0, 0, record.Size, record.DownloadedSize, 0, record.UploadedSize);
        setState(record, StateDownloaded);
        record.CompleteExternalDownload();
    }
    // A good report ends the run of errors, so the limits in applyError and applyErrorState count
    // errors in a row.
    record.ExternalErrorCount = 0;
}

// Repairs what the message allows: a job the downloader no longer knows is forgotten, and an
// existing target file is adopted. The error is counted and logged in any case.
void applyError(TDownloadFileData &record, const TExternalStatus &report)
{
    const QString &message = report.ErrorMessage;
    const bool gone = message.compare(QStringLiteral("gidnotexist"), Qt::CaseInsensitive) == 0;
    if (gone && record.ExternalFollowID.isEmpty()) {
        // Without an ID handOver no longer takes the record as already added, so it can be handed
        // over as a new job.
        record.extdid.clear();
        log(record, QStringLiteral("Reset DID"));
    } else if (!record.ExternalFollowID.isEmpty() &&
               (gone || message.compare(QStringLiteral("unknown"), Qt::CaseInsensitive) == 0) &&
               record.ExternalErrorCount % 10 == 5) {
        // The count is tested before it grows, so the follower is given up at the sixth error in a
        // row, or at the sixteenth, and not at a single failed query.
        record.ExternalFollowID.clear();
        log(record, QStringLiteral("Reset FDID"));
    } else if (record.SaveAs.isEmpty() && message.contains(QStringLiteral("File already exists (File")) &&
               message.contains(QStringLiteral(" exists,"))) {
        adoptExistingTarget(record, message);
    }
    ++record.ExternalErrorCount;
    log(record, QStringLiteral("Error (") + QString::number(record.ExternalErrorCount) +
                    QStringLiteral(") in External Downloader \"") + message + u'"',
        TLogKind::Error);
}

// A failed row says the downloader's own words, not the count of its reports.
void showExternalError(TDownloadFileData &record, const QString &message)
{
    if (!message.isEmpty())
        record.ShowReason({ExternalErrorReasonID, {message}});
}

// Lets the downloader go on trying until the errors in a row exceed the restart limit: with a
// limit of 3 the fourth one fails the download. Without options the limit is 0 and the first error
// is enough.
void applyErrorState(TDownloadFileData &record, const TExternalStatus &report)
{
    record.extdstate = ExternalError;
    const qint32 limit = record.Options ? record.Options->MaxNumberRestartAttempt : 0;
    if (record.ExternalErrorCount <= limit)
        return;
    // The pause comes before the error state, because its reply is applied to the record and may
    // set the state to paused.
    PauseExternal(record, false);
    setState(record, StateError);
    log(record, QStringLiteral("Download state changed to Error. Maximum number of errors (") +
                    QString::number(limit) + QStringLiteral(") from External Downloader reached"),
        TLogKind::Error);
    showExternalError(record, report.ErrorMessage);
    // Error code 9 is the downloader's report of too little disk space, so the user also gets a
    // message box.
    if (report.ErrorCode == u"9")
        showDiskFull(record);
}

// Step 3 of a report: the external state, first matching rule.
void applyExternalState(TDownloadFileData &record, const TExternalStatus &report)
{
    const QString &status = report.Status;
    // Read after applyProgress, so a report that has just completed an active job already counts
    // it as seeding here. The rules for completed rows must stay above the general ones, or a
    // finished job on pause would become ExternalPaused.
    const bool completed = record.State == StateDownloaded;
    if (record.State == StateDownloading && status == u"active")
        record.extdstate = ExternalDownloading;
    else if (completed && status == u"active")
        record.extdstate = ExternalStateSeeding;
    else if (completed && status == u"complete") {
        // While the content job seeds, the finished metadata job may still report "complete",
        // which must not end the seeding state.
        if (!(record.extdstate == ExternalStateSeeding && !record.ExternalFollowID.isEmpty()))
            record.extdstate = ExternalComplete;
    } else if (completed && status == u"paused")
        record.extdstate = ExternalComplete;
    else if (status == u"paused")
        record.extdstate = ExternalPaused;
    else if (status == u"waiting")
        record.extdstate = ExternalWaiting;
    else if (status == u"error")
        applyErrorState(record, report);
}

// Step 4: seeders, connections and the share ratio behind the state; seeding stops once as the ratio
// crosses the list's limit.
void applyStatusSuffix(TDownloadFileData &record, const TExternalStatus &report)
{
    // In other states the live counts mean nothing, so the row goes back to its plain ratio text.
    if (record.extdstate != ExternalDownloading && record.extdstate != ExternalStateSeeding) {
        record.UpdateRatioText();
        return;
    }
    QString suffix = QStringLiteral(" [S:") + QString::number(report.Seeders) + QStringLiteral("; C:") +
                     QString::number(report.Connections);
    // The ratio is worked out only once everything is received. Before that it stays 0, and
    // neither the text nor the stored ShareRatio is touched.
    const bool whole = report.UploadLength > 0 && report.Size > 0 && report.DownloadedSize > 0 &&
                       report.DownloadedSize >= report.Size;
    const double ratio = whole ? double(report.UploadLength) / double(report.Size) : 0.0;
    if (ratio > 0) {
        suffix += QStringLiteral("; R:") + FormatDecimals(ratio, 2);
        // The limit is kept in tenths: 15 stands for a ratio of 1.5. Without a list it is 1.0.
        const double limit = record.List ? record.List->ExternalRatioLimit / 10.0 : 1.0;
        // Both the old and the new ratio are needed: going from 1.48 to 1.52 with a limit of 1.5
        // stops the seeding, but a seeding started again at 1.52 runs on, because the old value is
        // no longer below the limit.
        if (ratio >= limit && record.ShareRatio > 0 && record.ShareRatio < limit) {
            log(record, QStringLiteral("Maximum rating reached R=") + QString::number(limit, 'f', 2) +
                            QStringLiteral(". Seeding stopped. (Look: Plugin->Oplions->Maximum R"));
            StopSeeding(record);
        }
        // Stored after the comparison above, which needs the ratio of the previous report.
        record.ShareRatio = ratio;
    }
    record.ExternalStatusText = suffix + u']';
}

// The reply to the pause of the record's job. A magnet's metadata job is done once the job that brings its
// content runs: the pause goes on to that one.
QString pauseReply(TDownloadFileData &record)
{
    const QString reply = sendJobCommand(record, QStringLiteral("ext_download_pause"));
    const TExternalStatus metadata = readStatus(reply);
    // The reply of the first pause stands in the usual case. The pause is repeated only for a
    // magnet whose follower was unknown until this reply named it.
    if (!isMagnet(record) || !record.ExternalFollowID.isEmpty() || metadata.Status != u"complete" ||
        metadata.FollowedBy.isEmpty())
        return reply;
    record.ExternalFollowID = metadata.FollowedBy;
    return sendJobCommand(record, QStringLiteral("ext_download_pause"));
}

// Sends the pause command and applies its reply in context; true, with logLine, once paused or complete.
bool pauseJob(TDownloadFileData &record, TExternalContext context, const QString &logLine)
{
    const QString reply = pauseReply(record);
    const QString status = ApplyExternalStatus(record, reply, context);
    // An empty reply also ends here, so a switched-off or silent plug-in never logs a pause.
    if (status != u"paused" && status != u"complete")
        return false;
    log(record, logLine);
    return true;
}

bool externalDownloadsIsSeeding(const TDownloadFileData &record)
{
    return record.State == StateDownloaded && !record.extdid.isEmpty() &&
           record.extdstate == ExternalStateSeeding;
}

// Takes the oldest queued report; false when none is left. A failure while taking one drops them all.
bool takeNotification(TDownloadFileList &list, QString &text)
{
    // The lock is held only while one report is taken out, not while it is applied, so whoever
    // adds reports is not kept waiting by the work on the records.
    QMutexLocker lock(&DownloadFilesLock());
    try {
        if (list.ExternalNotifications.isEmpty())
            return false;
        text = list.ExternalNotifications.takeFirst();
        return true;
    } catch (...) {
        list.ExternalNotifications.clear();
        return false;
    }
}

void applyNotifications(TDownloadFileList &list)
{
    QString text;
    while (takeNotification(list, text)) {
        // A missing or malformed ID reads as 0 and the report is skipped, as is one whose download
        // has left the list.
        const qint32 id = GetTagValue(text, QStringLiteral("id")).trimmed().toInt();
        TDownloadFileData *record = id > 0 ? FindExternalByID(list, id) : nullptr;
        if (!record || text.trimmed().isEmpty())
            continue;
        try {
            ApplyExternalInfo(*record, text);
        } catch (...) {
            // One bad report must not stop the others or the main timer.
        }
    }
}

} // namespace

// True for a record with a job, and also before any hand-over for addresses that only the
// downloader can fetch: local files, magnet links and torrents.
bool IsExternalDownload(const TDownloadFileData &download)
{
    if (!download.extdid.isEmpty())
        return true;
    const TURL *url = download.ParsedURL.get();
    return url && (url->Protocol == QLatin1String("file") || url->Protocol == QLatin1String("magnet") ||
                   url->LowerFileName.endsWith(QLatin1String(".torrent")));
}

// Hands over the torrent file itself, so it must already be on the disk. Until then, or while the
// plug-in is off, the record is left as it is.
TExternalHandOver SendTorrentToExternal(TDownloadFileData &record, bool reportWhenAdded)
{
    const QString path = torrentPath(record);
    const bool torrent = active() && path.endsWith(QStringLiteral(".torrent"), Qt::CaseInsensitive);
    if (!torrent || !QFileInfo(path).isFile())
        return TExternalHandOver::NotHanded;
    return handOver(record, path, QStringLiteral("File"), reportWhenAdded);
}

TExternalHandOver SendMagnetToExternal(TDownloadFileData &record, bool reportWhenAdded)
{
    if (!active() || !isMagnet(record))
        return TExternalHandOver::NotHanded;
    return handOver(record, record.URL, QStringLiteral("URL"), reportWhenAdded);
}

// Resumes the record's job and returns true once it is waiting or active. False also covers the
// case in which a lost job was handed over again and only queued.
bool StartExternal(TDownloadFileData &record)
{
    if (!active() || record.extdid.isEmpty())
        return false;
    // The control file has to lie beside the download before the job resumes, since the downloader
    // reads its progress from there.
    RestoreServiceFiles(record);
    // Remembered here because a lost follower and a lost first job are repaired in different ways.
    const bool followed = !record.ExternalFollowID.isEmpty();
    QString reply = sendJobCommand(record, QStringLiteral("ext_download_unpause"));
    TExternalStatus status = readStatus(reply);
    if (status.Status == u"error") {
        log(record, status.ErrorMessage, TLogKind::Error);
        if (status.ErrorMessage == u"GIDnotExist") {
            if (!followed) {
                // The first job itself is gone, so the record is handed over afresh, with false
                // because it still has its old ID.
                const TExternalHandOver handed =
                    isMagnet(record) ? SendMagnetToExternal(record, false) : SendTorrentToExternal(record, false);
                // The new job starts from the queue rather than here. NotHanded changes nothing,
                // and a refusal has already logged its reason.
                if (handed == TExternalHandOver::Taken)
                    record.Queue(true);
                else if (handed == TExternalHandOver::Refused)
                    setState(record, StateError);
                return false;
            }
            // Only the follower is gone. The first job is started in its place, and when its reply
            // names a follower, that one is started and its reply is the one applied below.
            record.ExternalFollowID.clear();
            reply = sendJobCommand(record, QStringLiteral("ext_download_unpause"), record.extdid);
            status = readStatus(reply);
            if (!status.FollowedBy.isEmpty()) {
                record.ExternalFollowID = status.FollowedBy;
                reply = sendJobCommand(record, QStringLiteral("ext_download_unpause"), status.FollowedBy);
            }
        }
    }
    const QString result = ApplyExternalStatus(record, reply, TExternalContext::Start);
    if (result != u"waiting" && result != u"active")
        return false;
    resetInactivity(record);
    log(record, QStringLiteral("Started download in External Downloader"));
    return true;
}

// With requeue the record goes back to the queue instead of staying paused. Returns false without
// a job or an enabled plug-in, or when the downloader did not confirm.
bool PauseExternal(TDownloadFileData &record, bool requeue)
{
    return active() && !record.extdid.isEmpty() &&
           pauseJob(record, requeue ? TExternalContext::PauseToRequeue : TExternalContext::Pause,
                    QStringLiteral("Paused download in External Downloader"));
}

bool StartSeeding(TDownloadFileData &record)
{
    if (!completedWithID(record))
        return false;
    // As in StartExternal, the control file parked by StopSeeding must be back before the job is
    // resumed.
    RestoreServiceFiles(record);
    const QString reply = sendJobCommand(record, QStringLiteral("ext_download_unpause"));
    if (ApplyExternalStatus(record, reply, TExternalContext::StartSeeding) != u"active")
        return false;
    log(record, QStringLiteral("Started seeding in External Downloader"));
    return true;
}

bool StopSeeding(TDownloadFileData &record)
{
    if (!completedWithID(record) ||
        !pauseJob(record, TExternalContext::StopSeeding, QStringLiteral("Stop seeding in External Downloader")))
        return false;
    // Parked only after the downloader has confirmed the stop. The result does not count, because
    // seeding has ended either way.
    MoveServiceFilesToTemp(record, false);
    return true;
}

// Sets the record's state from a reply and returns the status word for the caller to judge. The
// first matching rule wins, so the rules tied to a context come before the general ones. An empty
// or unknown status changes no state and only redraws the row.
QString ApplyExternalStatus(TDownloadFileData &record, const QString &statusText, TExternalContext context)
{
    const TExternalStatus report = readStatus(statusText);
    const QString &status = report.Status;
    const bool pausing = context == TExternalContext::Pause || context == TExternalContext::PauseToRequeue;
    // In this case "complete" speaks of the metadata alone and must not reach the rule that
    // finishes the download.
    const bool magnetWithoutFollower = isMagnet(record) && record.ExternalFollowID.isEmpty();
    // Only a magnet's metadata job is done: its content has not begun.
    if (pausing && (status == u"paused" || (status == u"complete" && magnetWithoutFollower))) {
        record.extdstate = ExternalPaused;
        showIdle(record);
        record.UpdateRatioText();
        setState(record, context == TExternalContext::PauseToRequeue ? StateQueued : StatePaused);
    } else if (context == TExternalContext::Start &&
               (status == u"active" || (status == u"complete" && magnetWithoutFollower))) {
        record.extdstate = ExternalDownloading;
        setState(record, StateDownloading);
    } else if (context == TExternalContext::StartSeeding && status == u"active") {
        record.extdstate = ExternalStateSeeding;
        markModified(record);
    } else if ((context == TExternalContext::StopSeeding && status == u"paused") || status == u"complete") {
        // A job that completed while the program asked something else completes the download here.
        const bool completesNow = record.State != StateDownloaded;
        record.extdstate = ExternalComplete;
        setState(record, StateDownloaded);
        record.UpdateRatioText();
        markModified(record);
        // A row that was finished before, as when seeding stops, must not run the completion steps
        // a second time.
        if (completesNow)
            record.CompleteExternalDownload();
    } else if (status == u"paused") {
        record.extdstate = ExternalPaused;
        record.UpdateRatioText();
        setState(record, StatePaused);
    } else if (status == u"waiting") {
        record.extdstate = ExternalWaiting;
        setState(record, StateQueued);
    } else if (status == u"active") {
        record.extdstate = ExternalDownloading;
        setState(record, StateDownloading);
    } else if (status == u"error") {
        record.extdstate = ExternalError;
        setState(record, StateError);
        showExternalError(record, report.ErrorMessage);
        record.UpdateRatioText();
    }
    refreshRow(record);
    return status;
}

// Asks for a report, with at most one request open. ExternalInfoRequests is 0 when none is open,
// and ApplyExternalInfo sets it back to 0 as a report arrives.
void RequestExternalInfo(TDownloadFileData &record)
{
    if (record.extdid.isEmpty() || !active())
        return;
    // Comes before the check for an open request, so the time counts for each poll of a running
    // download, whether or not a request goes out.
    if (record.State == StateDownloading)
        record.AddDownloadTime(1);
    if (record.ExternalInfoRequests >= 1 && record.ExternalInfoRequests <= 9) {
        // Ten polls without a report: the download shows idle, and the stall check waits anew.
        if (++record.ExternalInfoRequests == 10) {
            resetInactivity(record);
            showIdle(record);
        }
        return;
    }
    // Reached with no request open, or after the count has come to 10: the first poll sends, the
    // next nine wait, and the eleventh sends again.
    record.ExternalInfoRequests = 1;
    sendJobCommand(record, QStringLiteral("ext_download_getinfo"));
}

// The steps build on each other: progress or error first, since it may complete the download or
// count the error, then the external state, then the text that depends on that state.
void ApplyExternalInfo(TDownloadFileData &record, const QString &statusText)
{
    record.ExternalInfoRequests = 0;
    TExternalStatus report = readStatus(statusText);
    if (report.Status != u"error") {
        applyProgress(record, report);
    } else {
        applyError(record, report);
        // An error report has no counts to rely on. With zeros the ratio stays 0, so it cannot
        // stop the seeding.
        report.Seeders = report.Connections = report.Size = report.DownloadedSize = report.UploadLength = 0;
    }
    applyExternalState(record, report);
    applyStatusSuffix(record, report);
    // The progress step drew the row before this report's counts were known.
    refreshRow(record);
}

// Moves the control file of a finished job into the service folder. With an external name the
// plug-in does the work, otherwise the file is renamed here. With keep the record is not marked
// for seeding again.
bool MoveServiceFilesToTemp(TDownloadFileData &record, bool keep)
{
    const QString target = parkedFile(record);
    if (!completedWithID(record) || target.isEmpty())
        return false;
    if (!record.extdfilename.isEmpty()) {
        // Checked before prepareParking, which deletes an earlier parked copy: with nothing to
        // move, that copy must survive.
        if (!ExternalFileExists(record, ServiceFileSuffix))
            return false;
        prepareParking(record, target, keep);
        if (!MoveExternalFileTo(record, target, ServiceFileSuffix))
            return false;
        log(record, QStringLiteral("Moved (u) service files to Temp"));
        return true;
    }
    const QString local = record.SaveDir + record.SaveAs + ServiceFileSuffix;
    if (record.SaveAs.isEmpty() || !QFileInfo(local).isFile())
        return false;
    prepareParking(record, target, keep);
    if (!QFile::rename(local, target))
        return false;
    log(record, QStringLiteral("Moved service files to Temp"));
    return true;
}

// The reverse of MoveServiceFilesToTemp, called before a job is resumed. False means that nothing
// was put back, which is normal when nothing was parked, and the callers go on regardless.
bool RestoreServiceFiles(TDownloadFileData &record)
{
    const QString parked = parkedFile(record);
    if (!active() || record.extdid.isEmpty() || parked.isEmpty())
        return false;
    // Cleared even without a parked file, because the job is about to run again in any case.
    record.RestartSeeding = false;
    if (!QFileInfo(parked).isFile())
        return false;
    bool restored = false;
    if (!record.extdfilename.isEmpty()) {
        // The file is moved back only when the plug-in finds none beside the download, so a newer
        // one is not overwritten.
        restored = !ExternalFileExists(record, ServiceFileSuffix) &&
                   MoveExternalFileBack(record, parked, ServiceFileSuffix);
    } else {
        const QString local = record.SaveDir + record.SaveAs + ServiceFileSuffix;
        // A control file already beside the download is the newer one: the parked copy stays.
        restored = QFileInfo::exists(local) || QFile::rename(parked, local);
    }
    if (restored)
        log(record, QStringLiteral("Moved service files to download folder"));
    return restored;
}

bool ExternalFileExists(const TDownloadFileData &record, const QString &suffix)
{
    // Asked as rows are painted: a refused name only answers false here.
    const QString path = record.ExternalPath(suffix);
    return !path.isEmpty() && send(QStringLiteral("ext_download_fileordirexists"),
                                   XMLTextElement(QStringLiteral("filename"), path)) == u"1";
}

// Moves the downloader's file with the given suffix to target. MoveExternalFileBack is its
// counterpart, and in both the path on the downloader's side passes the check in commandPath.
bool MoveExternalFileTo(TDownloadFileData &record, const QString &target, const QString &suffix)
{
    const QString path = commandPath(record, suffix);
    return !path.isEmpty() && moveExternal(path, target);
}

bool MoveExternalFileBack(TDownloadFileData &record, const QString &source, const QString &suffix)
{
    const QString path = commandPath(record, suffix);
    return !path.isEmpty() && moveExternal(source, path);
}

void ExecuteExternalFile(TDownloadFileData &record)
{
    sendFileCommand(record, QStringLiteral("ext_download_fileordirexecute"));
}

void OpenExternalFolder(TDownloadFileData &record)
{
    sendFileCommand(record, QStringLiteral("ext_download_openfolder"));
}

// The regular work of a tick: applies the waiting reports, polls the jobs, and counts the seeding
// ones and their upload speed anew. The reports come first, so the counts rest on the latest
// states.
void ProcessExternalNotifications(TDownloadFileList &list, qint64 tick)
{
    applyNotifications(list);
    list.SeedingCount = 0;
    list.TotalUploadSpeed = 0;
    list.GetActiveCount();
    // A copy, so that a change to the list's own External while jobs are polled or stopped does
    // not disturb the loops.
    const QList<TDownloadFileData *> external = list.External;
    for (TDownloadFileData *record : external) {
        const bool downloading = record->State == StateDownloading;
        if (!downloading && !externalDownloadsIsSeeding(*record))
            continue;
        // Running downloads are polled on each tick and seeding ones on every fourth, as their
        // numbers are less pressing.
        if (downloading || tick % 4 == 0)
            RequestExternalInfo(*record);
        // The speed of the last report applied, since the answer to the request above arrives
        // later as a notification.
        list.TotalUploadSpeed += record->UploadSpeed;
        if (record->extdstate == ExternalStateSeeding)
            ++list.SeedingCount;
    }
    for (TDownloadFileData *record : external) {
        // Stops from the front of the list until the limit holds: with four seeding and an
        // ExternalMax of 2, the first two that confirm the stop. One that does not confirm still
        // counts, and the next is tried.
        if (list.SeedingCount <= list.ExternalMax)
            break;
        if (externalDownloadsIsSeeding(*record) && StopSeeding(*record))
            --list.SeedingCount;
    }
}

// Searches only the list's external downloads and gives null for an unknown ID. GetActiveCount
// runs before External is read, as in ProcessExternalNotifications.
TDownloadFileData *FindExternalByID(TDownloadFileList &list, qint32 id)
{
    list.GetActiveCount();
    for (TDownloadFileData *record : std::as_const(list.External))
        if (record->ID == id)
            return record;
    return nullptr;
}
