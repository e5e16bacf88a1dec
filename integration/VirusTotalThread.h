#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "transfer/ProxyDeclarations.h"

class QNetworkReply;
class QThread;

enum class TMalwareScanMode : quint8
{
    Report = 0,       // the service's report on the file's MD5 digest
    Upload = 1,       // the file itself, for scanning
    UploadAddress = 2 // a one-time address for uploading a large file
};

struct TMalwareScanSetup
{
    qint32 DownloadID = 0;
    TMalwareScanMode Mode = TMalwareScanMode::Report;
    QString FilePath{};
    QString UploadURL{};  // Upload: the address handed out by the service; empty for its own
    QString ServiceURL{}; // "https://" and the service's host
    QString APIKey{};
    QString UserAgent{};
    std::optional<TProxySettings> Proxy{}; // none: a direct connection
};

// One request to the online malware-scanning service. It runs beside the GUI thread's other work (the
// digest on a worker thread, the request on the GUI thread's network client), hands its reply to the
// done handler there in every case and then frees itself. The reply is the status tag
// "<responseCode>200</responseCode>" (or 204, or 404 for any other outcome, a failure included) followed
// by the body.
class TVirusTotalThread final : public QObject
{
public:
    using TDoneHandler = std::function<void(qint32 downloadID, const QString &reply)>;
    // Whole percentages of an upload's bytes sent.
    using TProgressHandler = std::function<void(qint32 downloadID, int percent)>;

    // Starts the request and returns at once; once owner is gone the handlers are no longer called.
    static void StartScan(QObject *owner, const TMalwareScanSetup &setup, TDoneHandler onDone,
                          TProgressHandler onProgress);
    // The delimiter between the upload form's parts: 29 hyphens and 15 digits.
    static const QByteArray UploadDelimiter;

    ~TVirusTotalThread() override;

private:
    TVirusTotalThread(QObject *owner, const TMalwareScanSetup &setup, TDoneHandler onDone,
                      TProgressHandler onProgress);

    void execute();
    void digestReady(const QString &digest);
    void sendReportRequest(const QString &digest);
    void sendUpload();
    bool prepare(const QString &url, const QString &contentType, QNetworkRequest &request);
    void watch(QNetworkReply *reply);
    void uploadProgress(qint64 sent, qint64 total);
    void finished(QNetworkReply *reply);
    void deliverResult();

    const TMalwareScanSetup Setup;
    QPointer<QObject> owner;
    TDoneHandler onDone;
    TProgressHandler onProgress;
    QNetworkAccessManager manager;
    std::unique_ptr<QThread> digestWorker;
    qint64 FileSize = 0;
    int lastPercent = -1;
    QString Reply;
};
