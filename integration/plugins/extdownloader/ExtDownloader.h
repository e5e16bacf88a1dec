#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "Aria2Process.h"
#include "InfoWorker.h"

// Runs one host command (action, parameters) and gives its reply.
using THostCommand = std::function<QString(const char *, const QString &)>;

// The external downloader's commands ("ext_download_...") over one aria2c: jobs added, paused, resumed,
// reported and removed, and the file commands on the jobs' files. Every path a command names must lie
// inside a job's folder or the list's service folder. A torrent job outlives aria2c through the plug-in's
// kept copy of its torrent (KeptTorrents.h). GUI thread only, except the reports, which the plug-in's own
// thread fetches and posts.
class TExtDownloader
{
public:
    explicit TExtDownloader(THostCommand host);
    ~TExtDownloader();
    TExtDownloader(const TExtDownloader &) = delete;
    TExtDownloader &operator=(const TExtDownloader &) = delete;

    // The reply to the program's event or command.
    QString HandleEvent(const QString &name, const QString &data);

private:
    QString add(const QString &data);
    QString getInfo(const QString &data);
    QString unpause(const QString &data);
    QString pause(const QString &data);
    QString remove(const QString &data);
    QString fileExists(const QString &data);
    QString moveFile(const QString &data);
    QString execute(const QString &data);
    QString openFolder(const QString &data);
    QString shutdown(const QString &data);
    QString openOnDesktop(const QString &path);
    QString refusal(const QString &reason);

    bool ready(const QString &id);
    void addKeptJobs();
    QString keptStore();
    TRpcAnswer call(const QString &method, const QJsonArray &params);
    QString statusReply(const QString &id, const QString &gid);
    QString noStatus(const QString &id, const QString &gid);
    QString waitForStatus(const QString &gid, const QStringList &passing, int boundMs);
    // False when aria2c did not answer the removal.
    bool removeJob(const QString &gid);
    QString jobFolder(const QString &gid);
    QString removableTarget(const QString &gid, const QString &folder, const QString &name);
    QStringList jobFolders();
    QStringList allowedFolders();
    QString allowedPath(const QString &path);
    void log(const QString &id, const QString &text);

    THostCommand host;
    TAria2Process aria2;
    TInfoWorker worker;
    QHash<QString, QString> addedJobs; // GID to the folder it was added with
    QSet<QString> unpausedJobs;        // the GIDs this run unpaused and did not pause since
    QStringList folders;               // jobFolders() as last asked
    QElapsedTimer foldersAge;
    qint64 foldersKeptMs = 0;
};
