/*
 * Fetches job reports on a thread of its own: Request queues a pair of download id and GID, and
 * run takes the pairs in order, asks aria2c and posts the text. One mutex guards the queue, the
 * endpoint, the store and the finishing flag. take copies what a report needs out under that lock,
 * so callers of Request never wait for a call to aria2c.
 */
#include "InfoWorker.h"

#include <QJsonObject>

#include "KeptTorrents.h"
#include "StatusText.h"

namespace {

constexpr int ReportCallMs = 5000;

} // namespace

TInfoWorker::TInfoWorker(std::function<void(const QString &)> post) : post(std::move(post)) {}

TInfoWorker::~TInfoWorker()
{
    // The thread uses this object's members, so it must have ended before they are destroyed.
    Finish();
}

void TInfoWorker::Request(const QString &id, const QString &gid)
{
    QMutexLocker lock(&mutex);
    const QPair<QString, QString> job{id, gid};
    if (!requests.contains(job))
        requests.append(job);
    wake.wakeOne();
}

void TInfoWorker::SetEndpoint(const TRpcEndpoint &endpoint, const QString &keptStore)
{
    QMutexLocker lock(&mutex);
    current = endpoint;
    store = keptStore;
}

void TInfoWorker::Finish()
{
    {
        QMutexLocker lock(&mutex);
        finishing = true;
        requests.clear();
        wake.wakeOne();
    }
    // Waits with the mutex released: the thread needs it inside take to see the finishing flag,
    // and would otherwise never end.
    wait();
}

bool TInfoWorker::take(QPair<QString, QString> &job, TRpcEndpoint &endpoint, QString &keptStore)
{
    QMutexLocker lock(&mutex);
    // The condition is tested again after each wake, as a wait may return with nothing queued.
    while (!finishing && requests.isEmpty())
        wake.wait(&mutex);
    if (finishing)
        return false;
    job = requests.takeFirst();
    endpoint = current;
    keptStore = store;
    return true;
}

void TInfoWorker::run()
{
    QPair<QString, QString> job;
    TRpcEndpoint endpoint;
    QString keptStore;
    while (take(job, endpoint, keptStore)) {
        const TRpcAnswer answer =
            CallAria2(endpoint, QStringLiteral("aria2.tellStatus"), {job.second, StatusKeys()}, ReportCallMs);
        if (answer.Succeeded()) {
            const QJsonObject status = answer.Result.toObject();
            if (JobComplete(status))
                NoteTorrentComplete(keptStore, job.second);
            post(StatusText(job.first, job.second, status));
        } else if (answer.UnknownJob()) {
            post(MissingJobText(job.first, job.second));
        } else {
            // Nothing is posted and the request is not queued again; a later Request asks anew.
            qWarning("extdownloader: no report from aria2c on job %s", qPrintable(job.second));
        }
    }
}
