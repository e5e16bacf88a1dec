/*
 * Calls the video-services library and keeps its slow exports off the GUI thread. A started job
 * gets an id, an entry in Jobs and a TYTDLThread; the worker runs Resolve or Subtitles, and its
 * result returns as a queued signal to deliver, which drops the entry and runs the callback. Both
 * threads share the TVideoLibrary, whose lock and count of calls let Close wait for workers, and
 * the TYtdlCallFlags, which take a stop request in and bring status texts out. The short exports
 * are called directly on the caller's thread.
 */
#include "integration/TubeFunctions.h"

#include <QDeadlineTimer>
#include <atomic>

#include "foundation/TagStrings.h"
#include "platform/SharedLibrary.h"
#include "transfer/PageRedirects.h"

namespace {

// The program's constant texts behind the cancel flag and the empty status.
constexpr char StartText[] = VIDEOSERV_START;
constexpr char StopText[] = VIDEOSERV_STOP;
constexpr char EmptyText[] = "";

// How long an unload waits for workers inside the library; a cancelled call ends well within it.
constexpr int UnloadWaitMs = 5000;

const QString EmptyResult = QStringLiteral("ytdlemptyres");

// The flags stay plain pointers because the C interface takes their addresses; going through
// atomic_ref gives the program's accesses the same atomicity as the library's.
std::atomic_ref<const char *> atomically(const char *&pointer)
{
    return std::atomic_ref<const char *>(pointer);
}

QString fromLibrary(const char *text)
{
    // Copies at once, since the library may reuse its buffer at the next call; null becomes the
    // empty string.
    return text ? QString::fromUtf8(text) : QString();
}

// A library may be written in C++: nothing it throws reaches the program.
template <typename Result, typename Call> Result guarded(Result fallback, Call call)
{
    try {
        return call();
    } catch (...) {
        return fallback;
    }
}

// The page as the tool is handed it: the tool carries the login of its address along every redirect, so
// the login stays only when the page's redirects end on its own origin. Asked the way the tool goes.
QByteArray toolPage(const QString &url, const QString &parameters, const std::function<bool()> &stopped)
{
    const QString proxy = GetTagValue(parameters, QStringLiteral("proxySettings"));
    return PageAfterRedirects(url, proxy.isEmpty() ? std::nullopt : std::optional(ProxySettingsFromURL(proxy)),
                              stopped)
        .toUtf8();
}

template <typename Function> void resolve(void *handle, Function &entry, const char *name)
{
    // The name must match the exported symbol exactly, including case; callers test the entry for
    // null before using it.
    entry = reinterpret_cast<Function>(TSharedLibrary::Symbol(handle, name));
}

} // namespace

TYtdlCallFlags::TYtdlCallFlags() : Cancel(StartText), Status(EmptyText) {}

void TYtdlCallFlags::RequestStop()
{
    // Only the pointer is swapped, never the text behind it, so the library sees either "start" or
    // "stop" whole.
    atomically(Cancel).store(StopText, std::memory_order_release);
}

QString TYtdlCallFlags::TakeStatus()
{
    // Held while the text is read: MarkReturned has to wait for it, so the worker cannot go on to
    // end its thread, and with it a thread-local status text, during the copy below.
    const QMutexLocker locker(&Lock);
    if (Returned)
        return QString();
    const char *status = atomically(Status).load(std::memory_order_acquire);
    if (!status || !*status)
        return QString();
    const QString text = QString::fromUtf8(status);
    // A newer status published meanwhile stays for the next take.
    atomically(Status).compare_exchange_strong(status, EmptyText, std::memory_order_acq_rel);
    return text;
}

void TYtdlCallFlags::MarkReturned()
{
    const QMutexLocker locker(&Lock);
    Returned = true;
}

bool TVideoLibrary::Open(const QString &path)
{
    // Drops the previous library without waiting; if calls are still inside it, its module stays
    // mapped for them.
    Close(0);
    void *handle = TSharedLibrary::Open(path);
    if (!handle)
        return false;
    TVideoExports exports;
    resolve(handle, exports.TryGetNewTubeURLFromHTML, "TryGetNewTubeURLFromHTML");
    resolve(handle, exports.IsURLFromTubeSite, "isURLFromTubeSite");
    resolve(handle, exports.CorrectYouTubeURL, "CorrectYouTubeURL");
    resolve(handle, exports.GetListAvailableYTFormats, "GetListAvailableYTFormats");
    resolve(handle, exports.TryGetNewTubeURLByYTDL, "TryGetNewTubeURLByYTDL");
    resolve(handle, exports.IsYtdlURL, "isYtdlURL");
    resolve(handle, exports.TryGetSubTitlesByYTDL, "TryGetSubTitlesByYTDL");
    // Handle and exports change together under the lock, so a worker never copies a half-filled
    // table.
    const QMutexLocker locker(&Lock);
    Handle = handle;
    Entries = exports;
    return true;
}

bool TVideoLibrary::IsOpen() const
{
    const QMutexLocker locker(&Lock);
    return Handle != nullptr;
}

void TVideoLibrary::Close(int waitMs)
{
    QMutexLocker locker(&Lock);
    // Cleared before the wait, so a call that enters meanwhile finds null exports and comes back
    // empty instead of running in a library about to be closed.
    Entries = TVideoExports();
    const QDeadlineTimer deadline(waitMs);
    // The wait gives up the lock, which lets callInside lower the count. One deadline covers all
    // rounds: with two calls inside, the first to leave wakes the loop, which then waits only for
    // the time left.
    while (Inside > 0 && Idle.wait(&Lock, deadline)) {
    }
    if (Inside == 0)
        TSharedLibrary::Close(Handle);
    else
        qWarning("Video services left loaded: %d calls did not return", Inside);
    Handle = nullptr;
}

TVideoExports TVideoLibrary::Exports() const
{
    const QMutexLocker locker(&Lock);
    return Entries;
}

template <typename Call> QString TVideoLibrary::callInside(Call call)
{
    TVideoExports exports;
    {
        // Copying the entries and raising the count under one lock leaves Close no gap: it either
        // sees this call counted or has already emptied the table.
        const QMutexLocker locker(&Lock);
        exports = Entries;
        ++Inside;
    }
    // The lambda returns a QString, so the library's text is copied before the count drops and the
    // module may be unmapped. An exception becomes an empty result, so the count is lowered in
    // that case too.
    const QString result = guarded(QString(), [&] { return call(exports); });
    const QMutexLocker locker(&Lock);
    --Inside;
    Idle.wakeAll();
    return result;
}

QString TVideoLibrary::Resolve(const QString &url, const QString &parameters, TYtdlCallFlags &flags)
{
    // The redirects are followed before the call is counted as inside, so a close does not wait
    // for them. Comparing addresses is enough here, because RequestStop stores StopText itself.
    const QByteArray address = toolPage(url, parameters, [&flags] {
        return atomically(flags.Cancel).load(std::memory_order_acquire) == StopText;
    });
    const QByteArray text = parameters.toUtf8();
    const QString result = callInside([&](const TVideoExports &exports) {
        return exports.TryGetNewTubeURLByYTDL ? fromLibrary(exports.TryGetNewTubeURLByYTDL(
                                                    address.constData(), text.constData(), &flags.Cancel, &flags.Status))
                                              : QString();
    });
    // Must come before this thread calls the library again or ends, as either may invalidate the
    // published status.
    flags.MarkReturned();
    return result;
}

QString TVideoLibrary::Subtitles(const QString &url, const QString &parameters)
{
    // This export takes no cancel or status pointer, so the redirects are followed without a stop
    // test as well.
    const QByteArray address = toolPage(url, parameters, {});
    const QByteArray text = parameters.toUtf8();
    return callInside([&](const TVideoExports &exports) {
        return exports.TryGetSubTitlesByYTDL
                   ? fromLibrary(exports.TryGetSubTitlesByYTDL(address.constData(), text.constData()))
                   : QString();
    });
}

TYTDLThread::TYTDLThread(std::shared_ptr<TVideoLibrary> library, int jobId)
    : Library(std::move(library)), JobId(jobId)
{
    // The thread object belongs to the thread that created it and is deleted by that thread's
    // event loop, once run has ended.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TYTDLThread::StartResolve(const QString &url, const QString &parameters, int tag)
{
    startCall(false, url, parameters, tag);
}

void TYTDLThread::StartSubtitles(const QString &url, const QString &parameters, int tag)
{
    startCall(true, url, parameters, tag);
}

void TYTDLThread::startCall(bool subtitles, const QString &url, const QString &parameters, int tag)
{
    // The fields are set before start, since run reads them on the new thread without a lock.
    Subtitles = subtitles;
    Tag = tag;
    URL = url;
    Parameters = parameters;
    start(QThread::LowPriority);
}

void TYTDLThread::run()
{
    const QString result = Subtitles ? Library->Subtitles(URL, Parameters) : Library->Resolve(URL, Parameters, *Flags);
    emit Delivered(JobId, Tag, result.isEmpty() ? EmptyResult : result);
}

TVideoServices::TVideoServices() : Library(std::make_shared<TVideoLibrary>()) {}

TVideoServices::~TVideoServices()
{
    Unload();
}

bool TVideoServices::Load(const QString &path)
{
    return Library->Open(path);
}

void TVideoServices::Unload()
{
    // Every job is told to stop before the wait begins, so the workers wind down side by side. The
    // entries stay in Jobs, where deliver looks for them.
    for (const Job &job : std::as_const(Jobs))
        job.Flags->RequestStop();
    Library->Close(UnloadWaitMs);
}

bool TVideoServices::IsURLFromTubeSite(const QString &host, const QString &url)
{
    const auto entry = Library->Exports().IsURLFromTubeSite;
    // The toUtf8 temporaries live until the call has returned, which is as long as the library may
    // use them.
    return entry && guarded(false, [&] { return entry(host.toUtf8().constData(), url.toUtf8().constData()) != 0; });
}

bool TVideoServices::IsYtdlURL(const QString &host, const QString &url)
{
    const auto entry = Library->Exports().IsYtdlURL;
    return entry && guarded(false, [&] { return entry(host.toUtf8().constData(), url.toUtf8().constData()) != 0; });
}

QString TVideoServices::CorrectYouTubeURL(const QString &url)
{
    const auto entry = Library->Exports().CorrectYouTubeURL;
    // A missing export or an exception leaves url as it was, but a null answer from the library
    // gives the empty string.
    return entry ? guarded(url, [&] { return fromLibrary(entry(url.toUtf8().constData())); }) : url;
}

QString TVideoServices::TryGetNewTubeURLFromHTML(const QString &url, const QString &pageText, int videoQuality,
                                                 int videoFormat)
{
    const auto entry = Library->Exports().TryGetNewTubeURLFromHTML;
    return entry ? guarded(QString(), [&] {
        return fromLibrary(entry(url.toUtf8().constData(), pageText.toUtf8().constData(), videoQuality, videoFormat));
    })
                 : QString();
}

QString TVideoServices::GetListAvailableYTFormats(const QString &text, int flag)
{
    const auto entry = Library->Exports().GetListAvailableYTFormats;
    return entry ? guarded(QString(), [&] { return fromLibrary(entry(text.toUtf8().constData(), uint8_t(flag))); })
                 : QString();
}

QString TVideoServices::TryGetNewTubeURLByYTDL(const QString &url, const QString &parameters, QString &statusText)
{
    TYtdlCallFlags flags;
    const QString result = Library->Resolve(url, parameters, flags);
    // Read directly, because Resolve has marked the call as returned and TakeStatus would give
    // nothing. The text is still valid: this same thread made the call and has not entered the
    // library since.
    statusText = fromLibrary(atomically(flags.Status).load(std::memory_order_acquire));
    return result;
}

int TVideoServices::StartResolve(const QString &url, const QString &parameters, int downloadId,
                                 const TYtdlCallback &callback)
{
    return start(false, url, parameters, downloadId, callback);
}

int TVideoServices::StartSubtitles(const QString &url, const QString &parameters, int downloadId,
                                   const TYtdlCallback &callback)
{
    return start(true, url, parameters, downloadId, callback);
}

int TVideoServices::start(bool subtitles, const QString &url, const QString &parameters, int downloadId,
                          const TYtdlCallback &callback)
{
    // Ids start at 1, as the counter is raised before use.
    const int jobId = ++LastJobId;
    auto *worker = new TYTDLThread(Library, jobId);
    // Entered before the worker starts, so that Cancel, TakeStatus and deliver find the job by its
    // id.
    Jobs.insert(jobId, Job{worker->Flags, callback});
    // Queued, so deliver runs on this object's thread; Jobs is touched there only and needs no
    // lock.
    connect(worker, &TYTDLThread::Delivered, this, &TVideoServices::deliver, Qt::QueuedConnection);
    if (subtitles)
        worker->StartSubtitles(url, parameters, downloadId);
    else
        worker->StartResolve(url, parameters, downloadId);
    return jobId;
}

void TVideoServices::Cancel(int jobId)
{
    if (const auto job = Jobs.constFind(jobId); job != Jobs.cend())
        job->Flags->RequestStop();
}

QString TVideoServices::TakeStatus(int jobId)
{
    const auto job = Jobs.constFind(jobId);
    return job == Jobs.cend() ? QString() : job->Flags->TakeStatus();
}

void TVideoServices::deliver(int jobId, int downloadId, const QString &result)
{
    // Taken out before the callback runs, so the callback can start or cancel jobs without meeting
    // this one. An unknown id yields a Job with no callback, and nothing happens.
    const Job job = Jobs.take(jobId);
    if (job.Callback)
        guarded(0, [&] {
            job.Callback({}, downloadId, result);
            return 0;
        });
}
