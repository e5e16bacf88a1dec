#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <memory>

#include "integration/VideoServicesIntf.h"
#include "services/IntegrationServices.h"

// The seven exports of the video-services library; null where it has none.
struct TVideoExports
{
    VideoservTryGetNewTubeURLFromHTMLFunc TryGetNewTubeURLFromHTML = nullptr;
    VideoservIsURLFromTubeSiteFunc IsURLFromTubeSite = nullptr;
    VideoservCorrectYouTubeURLFunc CorrectYouTubeURL = nullptr;
    VideoservGetListAvailableYTFormatsFunc GetListAvailableYTFormats = nullptr;
    VideoservTryGetNewTubeURLByYTDLFunc TryGetNewTubeURLByYTDL = nullptr;
    VideoservIsYtdlURLFunc IsYtdlURL = nullptr;
    VideoservTryGetSubTitlesByYTDLFunc TryGetSubTitlesByYTDL = nullptr;
};

// The cancel flag and the status of one call of the video tool, shared between the GUI thread and the
// call's worker.
class TYtdlCallFlags
{
public:
    TYtdlCallFlags();
    void RequestStop();
    // The status the library published since the last take; empty once the call has returned.
    QString TakeStatus();
    void MarkReturned();

    // Handed to the library, which reads and writes them atomically.
    const char *Cancel;
    const char *Status;

private:
    QMutex Lock;
    bool Returned = false;
};

// The library opened for its exports. Workers call into it while the GUI thread may close it: a close
// waits until their calls have returned.
class TVideoLibrary
{
public:
    // Opens path with the plug-in loader's checks and resolves the exports; false when it does not load.
    bool Open(const QString &path);
    bool IsOpen() const;
    // Waits up to waitMs for the calls inside to return, then closes the library. A call that stays
    // inside keeps the module mapped for the rest of the run.
    void Close(int waitMs);
    TVideoExports Exports() const;
    // The export's answer (empty without the export, or when it throws), counted as a call inside.
    QString Resolve(const QString &url, const QString &parameters, TYtdlCallFlags &flags);
    QString Subtitles(const QString &url, const QString &parameters);

private:
    template <typename Call> QString callInside(Call call);

    mutable QMutex Lock;
    QWaitCondition Idle;
    int Inside = 0;
    void *Handle = nullptr;
    TVideoExports Entries;
};

// One call of the video tool on a thread of its own, below normal priority; it frees itself when it ends
// and hands its result over by job and download id, never by record.
class TYTDLThread : public QThread
{
    Q_OBJECT
public:
    TYTDLThread(std::shared_ptr<TVideoLibrary> library, int jobId);

    void StartResolve(const QString &url, const QString &parameters, int tag);
    void StartSubtitles(const QString &url, const QString &parameters, int tag);
    void Cancel() { Flags->RequestStop(); }
    const std::shared_ptr<TYtdlCallFlags> Flags = std::make_shared<TYtdlCallFlags>();

signals:
    // The result, "ytdlemptyres" when the library answered nothing.
    void Delivered(int jobId, int tag, const QString &result);

protected:
    void run() override;

private:
    void startCall(bool subtitles, const QString &url, const QString &parameters, int tag);

    const std::shared_ptr<TVideoLibrary> Library;
    const int JobId;
    bool Subtitles = false;
    int Tag = 0;
    QString URL;
    QString Parameters;
};

// The video-services library as the program calls it: loaded directly beside its plug-in face, its
// exports behind guarded wrappers, and its long calls on TYTDLThread workers. GUI thread.
class TVideoServices : public QObject
{
    Q_OBJECT
public:
    TVideoServices();
    // Cancels the running workers and closes the library; results that arrive later are dropped.
    ~TVideoServices() override;

    bool Load(const QString &path);
    // Cancels the running workers and closes the library once they have left it (bounded wait). Their
    // results are still delivered.
    void Unload();
    bool IsLoaded() const { return Library->IsOpen(); }

    // Guarded calls: false or empty without the export, or when it throws.
    bool IsURLFromTubeSite(const QString &host, const QString &url);
    bool IsYtdlURL(const QString &host, const QString &url);
    // url itself without the export.
    QString CorrectYouTubeURL(const QString &url);
    QString TryGetNewTubeURLFromHTML(const QString &url, const QString &pageText, int videoQuality, int videoFormat);
    QString GetListAvailableYTFormats(const QString &text, int flag);
    // The resolve on the calling thread; statusText receives the status left at its end.
    QString TryGetNewTubeURLByYTDL(const QString &url, const QString &parameters, QString &statusText);

    // Starts a worker; its result ("ytdlemptyres" for none) reaches callback on the GUI thread. The id
    // names the job until then.
    int StartResolve(const QString &url, const QString &parameters, int downloadId, const TYtdlCallback &callback);
    int StartSubtitles(const QString &url, const QString &parameters, int downloadId, const TYtdlCallback &callback);
    // Nothing for a job that has delivered its result.
    void Cancel(int jobId);
    QString TakeStatus(int jobId);

private:
    struct Job
    {
        std::shared_ptr<TYtdlCallFlags> Flags;
        TYtdlCallback Callback;
    };
    int start(bool subtitles, const QString &url, const QString &parameters, int downloadId,
              const TYtdlCallback &callback);
    void deliver(int jobId, int downloadId, const QString &result);

    std::shared_ptr<TVideoLibrary> Library;
    QHash<int, Job> Jobs;
    int LastJobId = 0;
};
