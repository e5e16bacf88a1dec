/*
 * Runs one step of a malware scan over HTTP: fetching the report for a file's MD5, asking for an
 * upload address, or uploading the file. StartScan creates an object that looks after itself;
 * execute picks the step by mode, and a request passes through prepare, watch and finished. Each
 * path ends in deliverResult, which reports to the handler and schedules the object's deletion.
 * The requests run on the event loop, and only the digest gets a thread of its own.
 */
#include "integration/VirusTotalThread.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

#include "foundation/FileDigest.h"
#include "transfer/OneShotClient.h"

namespace {

constexpr qint32 TimeoutMs = 30000;

QByteArray statusTag(qint32 status)
{
    // Every status but 200 and 204 is reported as 404, so a 403 or 500 also gives
    // <responseCode>404</responseCode>.
    const QByteArray code = status == 200 || status == 204 ? QByteArray::number(status) : "404";
    return "<responseCode>" + code + "</responseCode>";
}

// The name goes into a quoted header value: a quote or a line break would end it.
QByteArray uploadFileName(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    for (const QChar breaking : {u'"', u'\r', u'\n'})
        name.replace(breaking, u'_');
    return name.toUtf8();
}

QHttpPart formPart(const QByteArray &disposition)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; " + disposition);
    return part;
}

} // namespace

const QByteArray TVirusTotalThread::UploadDelimiter = "-----------------------------114782935826962";

void TVirusTotalThread::StartScan(QObject *owner, const TMalwareScanSetup &setup, TDoneHandler onDone,
                                  TProgressHandler onProgress)
{
    auto *request = new TVirusTotalThread(owner, setup, std::move(onDone), std::move(onProgress));
    // Deferred to the event loop, so no handler runs before StartScan has returned.
    QTimer::singleShot(0, request, &TVirusTotalThread::execute);
}

TVirusTotalThread::TVirusTotalThread(QObject *owner, const TMalwareScanSetup &setup, TDoneHandler onDone,
                                     TProgressHandler onProgress)
    : Setup(setup), owner(owner), onDone(std::move(onDone)), onProgress(std::move(onProgress))
{
}

TVirusTotalThread::~TVirusTotalThread()
{
    // The digest thread uses this object to post its result, so it must end before the object
    // goes.
    if (digestWorker)
        digestWorker->wait();
}

void TVirusTotalThread::execute()
{
    if (!QFileInfo(Setup.FilePath).isFile()) {
        // Without a file no request is made, and the handler gets Reply as it stands.
        deliverResult();
        return;
    }
    switch (Setup.Mode) {
    case TMalwareScanMode::Report: {
        QPointer<TVirusTotalThread> guard(this);
        // Hashing a large file takes time, so it runs on a separate thread and its result is
        // queued back to this object's thread.
        digestWorker.reset(QThread::create([this, guard, path = Setup.FilePath] {
            const QString digest = MD5OfFile(path).toLower();
            // The destructor waits for this thread, so the object is still there to take the call.
            QMetaObject::invokeMethod(
                this, [guard, digest] { if (guard) guard->digestReady(digest); }, Qt::QueuedConnection);
        }));
        digestWorker->start();
        return;
    }
    case TMalwareScanMode::UploadAddress: {
        QNetworkRequest request;
        if (prepare(Setup.ServiceURL + QStringLiteral("/vtapi/v2/file/scan/upload_url?apikey=") + Setup.APIKey,
                    {}, request))
            watch(manager.get(request));
        return;
    }
    case TMalwareScanMode::Upload:
        sendUpload();
        return;
    }
}

void TVirusTotalThread::digestReady(const QString &digest)
{
    // Posting the digest was the worker's last step, so this wait is short; a QThread must not be
    // destroyed while it still runs.
    digestWorker->wait();
    digestWorker.reset();
    if (digest.isEmpty())
        deliverResult();
    else
        sendReportRequest(digest);
}

void TVirusTotalThread::sendReportRequest(const QString &digest)
{
    QNetworkRequest request;
    // On refusal prepare has already scheduled the delivery; delivering here as well would call
    // the handler twice.
    if (!prepare(Setup.ServiceURL + QStringLiteral("/vtapi/v2/file/report"),
                 QStringLiteral("application/x-www-form-urlencoded"), request))
        return;
    const QByteArray body = "apikey=" + Setup.APIKey.toUtf8() + "&resource=" + digest.toLatin1();
    watch(manager.post(request, body));
}

// The form streams the file from disk, so a large upload costs no memory.
void TVirusTotalThread::sendUpload()
{
    auto *file = new QFile(Setup.FilePath);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        deliverResult();
        return;
    }
    FileSize = file->size();
    // Multipart puts two dashes before the boundary on each delimiter line, so two are cut here
    // and the line sent equals UploadDelimiter.
    const QByteArray boundary = UploadDelimiter.mid(2);
    QNetworkRequest request;
    const QString url =
        Setup.UploadURL.isEmpty() ? Setup.ServiceURL + QStringLiteral("/vtapi/v2/file/scan") : Setup.UploadURL;
    if (!prepare(url, QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary), request)) {
        // Until the form becomes its parent, the file has no owner and must be deleted by hand on
        // an early return.
        delete file;
        return;
    }
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->setBoundary(boundary);
    QHttpPart key = formPart("name=\"apikey\"");
    key.setBody(Setup.APIKey.toUtf8());
    QHttpPart content = formPart("name=\"file\"; filename=\"" + uploadFileName(Setup.FilePath) + '"');
    content.setRawHeader("Content-Type", "application/octet-stream");
    content.setBodyDevice(file);
    // Ownership forms a chain: the reply owns the form and the form owns the file, so both last as
    // long as the upload reads them and go when finished deletes the reply.
    file->setParent(form);
    form->append(key);
    form->append(content);
    QNetworkReply *reply = manager.post(request, form);
    form->setParent(reply);
    connect(reply, &QNetworkReply::uploadProgress, this, &TVirusTotalThread::uploadProgress);
    watch(reply);
}

// Never logs the address: it may carry the key.
bool TVirusTotalThread::prepare(const QString &url, const QString &contentType, QNetworkRequest &request)
{
    TOneShotSetup setup;
    setup.URL = url;
    setup.UserAgent = Setup.UserAgent;
    setup.ContentType = contentType;
    setup.TimeoutMs = TimeoutMs;
    setup.Proxy = Setup.Proxy;
    QString refused;
    if (PrepareOneShotRequest(manager, setup, request, refused))
        return true;
    qWarning("Malware scan request not sent: %s", qPrintable(refused));
    // Delivered from the event loop, after the calling method has returned.
    QTimer::singleShot(0, this, &TVirusTotalThread::deliverResult);
    return false;
}

void TVirusTotalThread::watch(QNetworkReply *reply)
{
    AbortOnBrokenFraming(*reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void TVirusTotalThread::uploadProgress(qint64 sent, qint64 total)
{
    // Skips reports whose total is unknown (-1), zero or smaller than the file; the real total is
    // the file plus the form around it. This also rules out a division by zero.
    if (FileSize <= 0 || total < FileSize || total <= 0)
        return;
    // Multiplied first to keep the fraction: 1,000,000 of 3,000,000 bytes gives 33. Many reports
    // share a percentage, and only a change is passed on.
    const int percent = int(sent * 100 / total);
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    if (owner && onProgress)
        onProgress(Setup.DownloadID, percent);
}

void TVirusTotalThread::finished(QNetworkReply *reply)
{
    // The signal also comes after a network error or timeout, so a request that was sent always
    // yields at least the status tag, even with an empty body.
    Reply = QString::fromLatin1(statusTag(ResponseStatus(*reply))) + QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    deliverResult();
}

void TVirusTotalThread::deliverResult()
{
    // Without an owner or a handler nothing is reported, but the object is still freed.
    if (owner && onDone)
        onDone(Setup.DownloadID, Reply);
    deleteLater();
}
