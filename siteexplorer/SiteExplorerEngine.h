#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QString>
#include <QTimer>

#include "services/SiteExplorerServices.h"
#include "siteexplorer/FileFolder.h"
#include "siteexplorer/SiteExplorerWindow.h"

class TDownloadFileData;
class TLogList;

// The download record through which a host lists its folders, one at a time.
class IListingJob
{
public:
    virtual ~IListingJob() = default;
    // Lists folder, over the open control connection when the transfer can reuse it.
    virtual void StartFromSiteExplorer(TFileFolder *folder) = 0;
    // Stops the running listing; no callback follows.
    virtual void Stop() = 0;
    // The login given by other means than the URL, with its marker.
    virtual void SetLogin(const QString &user, const QString &password, int useLogin) = 0;
    // The job's log, which the window shows.
    virtual TLogList *Log() = 0;
    virtual QString User() const = 0;
    virtual QString Password() const = 0;
    // Its transfer runs (listing, or waiting for the next folder on its open connection).
    virtual bool IsDownloading() const = 0;
    // Its transfer is stopping: a listing started now would never run.
    virtual bool IsClosing() const = 0;
    // Asks for a login; a job that has listed before lists again with it at once.
    virtual void ShowLoginDialog(const QString &message) = 0;
    // Why the last listing failed, in the language in use; empty when nobody said.
    virtual QString FailureReason() const = 0;
    // The login window of a refused login waits for the user.
    virtual bool AwaitsLogin() const = 0;
    // The user closed that window without an answer; told once.
    virtual bool TakeDeclinedLogin() = 0;
};

// The site explorer's engine for one FTP server: the host's tree, the queue of folders to list and the
// listing job that lists them.
class TMainHost final : public IMainHost
{
public:
    // Makes the listing job on first use; folder gives its first URL.
    using TJobMaker = std::function<std::unique_ptr<IListingJob>(TMainHost &host, TFileFolder *folder)>;

    explicit TMainHost(ISiteExplorerWindow *form, TJobMaker makeJob = {});
    ~TMainHost() override;
    TMainHost(const TMainHost &) = delete;
    TMainHost &operator=(const TMainHost &) = delete;

    // False, and nothing changed, when url does not parse as valid.
    bool SetURL(const QString &url);
    // The node of a typed path, made as needed: "/a/b/c/" a folder, "/a/b/c.txt" a file in folder b (the
    // result), "/a/b/c" a folder.
    TFileFolder *FindOrAddPath(const QString &path);
    // A folder never listed is always queued, a listed or failed one only with force, one being listed never.
    bool EnqueueFolder(TFileFolder *folder, bool force);
    void ProcessQueue();
    void OnTimer();
    void ListFolder(TFileFolder *folder);
    IListingJob *GetListingJob(TFileFolder *folder);
    void StopListing();
    // A folder is being listed or waits for its turn: there is a listing to stop.
    bool ListingUnderWay() const;
    void OnFolderListed(IFileFolder *folder) override;
    void OnFolderListFailed(IFileFolder *folder, int code) override;
    // node goes away: the queue and the current folder let go of it.
    void Forget(const TFileFolder *node);
    // "scheme://host", with the port when it is not FTP's own: the server as the user reaches it.
    QString Address() const;
    // The host, with the port when it is not FTP's own: how a window names the server, so that two servers
    // of one host are told apart.
    QString ServerName() const;

    ISiteExplorerWindow *Form;
    TFileFolder *CurrentFolder = nullptr;
    QTimer Timer;
    QString Scheme;
    QString HostName;
    int Port = 21;
    QString User;
    QString Password;
    std::unique_ptr<TFileFolder> Root;
    std::unique_ptr<IListingJob> ListingJob;
    QList<TFileFolder *> Queue;

private:
    // A login the user refused to give ends the folders waiting for it.
    void dropQueueAfterDeclinedLogin();
    bool listingCurrentFolder() const;

    TJobMaker makeJob;
};

// The listing job of the download manager: a record that belongs to no list and is never saved.
class TDownloadListingJob final : public IListingJob
{
public:
    TDownloadListingJob(TMainHost &host, TFileFolder *folder);
    ~TDownloadListingJob() override;

    void StartFromSiteExplorer(TFileFolder *folder) override;
    void Stop() override;
    void SetLogin(const QString &user, const QString &password, int useLogin) override;
    TLogList *Log() override;
    QString User() const override;
    QString Password() const override;
    bool IsDownloading() const override;
    bool IsClosing() const override;
    void ShowLoginDialog(const QString &message) override;
    QString FailureReason() const override;
    bool AwaitsLogin() const override;
    bool TakeDeclinedLogin() override;
    TDownloadFileData &Record() { return *record; }

private:
    std::unique_ptr<TDownloadFileData> record;
};
