#pragma once

#include <QStringList>

#include "downloads/LogList.h"
#include "fakes/CallRecorder.h"
#include "foundation/ProgrammOptions.h"
#include "siteexplorer/SiteExplorerEngine.h"

// The explorer window as a host engine sees it, recording the display calls and the job's log.
class FakeExplorerWindow final : public ISiteExplorerWindow, public CallRecorder
{
public:
    void ShowHost(TMainHost *, TFileFolder *folder) override { record(QStringLiteral("ShowHost"), folder->Path()); }
    void ShowFolderInList(TFileFolder *folder, bool onlyIfSelected) override
    {
        record(QStringLiteral("ShowFolderInList"), folder->Path(), onlyIfSelected);
    }
    void RepaintTree() override { ++repaints; }
    void ShowListingFailed(TFileFolder *folder, const QString &reason) override
    {
        record(QStringLiteral("ShowListingFailed"), folder->Path(), reason);
    }
    void LogLineAdded(const TLogItem &item) override { log.append(item.Text); }
    TProgrammOptions *Options() override { return &options; }

    TProgrammOptions options;
    QStringList log;
    int repaints = 0;
};

// A listing job that only records: a started folder is being listed until the test says otherwise.
class FakeListingJob final : public IListingJob
{
public:
    // With a window, the job's log lines reach it as a listing job's do.
    explicit FakeListingJob(QStringList &started, ISiteExplorerWindow *window = nullptr)
        : log(window ? TLogList::TLogCallback([window](const TLogItem &item) { window->LogLineAdded(item); })
                     : TLogList::TLogCallback())
        , started(started)
    {
    }

    void StartFromSiteExplorer(TFileFolder *folder) override
    {
        folder->SetListState(lsListing);
        started.append(folder->Path());
    }
    void Stop() override { started.append(QStringLiteral("stop")); }
    void SetLogin(const QString &user, const QString &password, int useLogin) override
    {
        started.append(QStringLiteral("login %1 %2 %3").arg(user, password).arg(useLogin));
        this->user = user;
        this->password = password;
    }
    TLogList *Log() override { return &log; }
    QString User() const override { return user; }
    QString Password() const override { return password; }
    bool IsDownloading() const override { return downloading; }
    bool IsClosing() const override { return closing; }
    void ShowLoginDialog(const QString &message) override { started.append(QStringLiteral("ask ") + message); }
    QString FailureReason() const override { return failureReason; }
    bool AwaitsLogin() const override { return false; }
    bool TakeDeclinedLogin() override { return false; }

    TLogList log;
    QString user;
    QString password;
    bool downloading = false;
    bool closing = false;
    QString failureReason;

private:
    QStringList &started;
};

// A host whose tree is the real one, for the node contract: made from a URL's parts.
class ExplorerTree
{
public:
    ExplorerTree(const QString &scheme, const QString &hostName, int port, const QString &user,
                 const QString &password)
        : host(&window)
    {
        host.Scheme = scheme;
        host.HostName = hostName;
        host.Port = port;
        host.User = user;
        host.Password = password;
    }
    TFileFolder *Root() { return host.FindOrAddPath(QString()); }

    FakeExplorerWindow window;
    TMainHost host;
};
