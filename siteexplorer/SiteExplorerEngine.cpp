/*
 * Keeps one host's folder tree and lists its folders one at a time through a single job.
 * EnqueueFolder adds to the queue, and ProcessQueue, called from there and by the timer, starts
 * the next folder once the current one and the job are free. OnFolderListed and OnFolderListFailed
 * record the outcome, tell the window and keep the timer going. TDownloadListingJob wraps a
 * download record whose state and login flags hold the queue back or empty it. Queue and
 * CurrentFolder are plain pointers into the tree, so a node has to go through Forget before it is
 * freed.
 */
#include "siteexplorer/SiteExplorerEngine.h"

#include "downloads/DownloadFileData.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/URL.h"

namespace {

constexpr int queueTickMs = 500;

} // namespace

// An empty makeJob selects the download-based job. Nothing is created yet; GetListingJob calls the
// maker at the first need.
TMainHost::TMainHost(ISiteExplorerWindow *form, TJobMaker makeJob)
    : Form(form), makeJob(makeJob ? std::move(makeJob) : [](TMainHost &host, TFileFolder *folder) {
          return std::unique_ptr<IListingJob>(std::make_unique<TDownloadListingJob>(host, folder));
      })
{
    Timer.setInterval(queueTickMs);
    Timer.callOnTimeout([this] { OnTimer(); });
}

TMainHost::~TMainHost()
{
    // With the timer stopped and the queue empty, nothing can start a new listing during the
    // teardown.
    Timer.stop();
    Queue.clear();
    // The job goes before the tree, so that a transfer being torn down never reaches a freed node.
    ListingJob.reset();
    Root.reset();
}

// An invalid address returns false before any field changes, so the earlier values stay. The path
// is not kept here.
bool TMainHost::SetURL(const QString &url)
{
    const TURL parsed(url);
    if (!parsed.Valid)
        return false;
    Scheme = parsed.Protocol;
    HostName = parsed.Host;
    Port = parsed.Port;
    User = parsed.User;
    Password = parsed.Password;
    return true;
}

QString TMainHost::Address() const
{
    return Scheme + QStringLiteral("://") + ServerName();
}

QString TMainHost::ServerName() const
{
    // FTP's usual port is left out: port 21 gives "example.org", port 2121 gives
    // "example.org:2121".
    return Port == 21 ? HostName : HostName + u':' + QString::number(Port);
}

// Returns the folder to show, adding missing nodes on the way: "/pub/a.txt" adds pub and the file
// and returns pub, while "/pub/docs" returns docs. An empty path gives the root.
TFileFolder *TMainHost::FindOrAddPath(const QString &path)
{
    if (!Root)
        Root = std::make_unique<TFileFolder>(QStringLiteral("/"), HostName, fkHostRoot, true, this, 0, 0);
    if (path.isEmpty())
        return Root.get();
    QString rest = path.startsWith(u'/') ? path.mid(1) : path;
    TFileFolder *current = Root.get();
    QString pathSoFar;
    // A part followed by a slash is a folder even with a dot in it, as in "/v1.2/".
    for (qsizetype slash = rest.indexOf(u'/'); slash >= 0; slash = rest.indexOf(u'/')) {
        const QString component = rest.left(slash);
        rest.remove(0, slash + 1);
        pathSoFar += u'/' + component;
        TFileFolder *found = nullptr;
        for (int i = 0; i < current->ChildCount() && !found; ++i) {
            TFileFolder *child = current->Child(i);
            if (child->Kind() == fkFolder && child->Name() == component)
                found = child;
        }
        current = found ? found
                        : current->MergeChild(
                              std::make_unique<TFileFolder>(pathSoFar, component, fkFolder, true, this, 0, 0));
    }
    if (rest.isEmpty())
        return current;
    pathSoFar += u'/' + rest;
    // A node that is already known settles the kind, so the test for a dot below is not needed.
    if (TFileFolder *existing = current->FindChild(rest))
        return existing->Kind() == fkFolder ? existing : current;
    // For an unknown last part the dot decides: "a.txt" becomes a file, "README" a folder.
    if (rest.contains(u'.')) {
        current->MergeChild(std::make_unique<TFileFolder>(pathSoFar, rest, fkFile, false, this, 0, 0));
        return current;
    }
    return current->MergeChild(std::make_unique<TFileFolder>(pathSoFar + u'/', rest, fkFolder, true, this, 0, 0));
}

// Without force only a folder in state lsNotListed is accepted; force also takes listed and failed
// ones, but not one being listed. True also comes back for a folder that was already waiting.
bool TMainHost::EnqueueFolder(TFileFolder *folder, bool force)
{
    const int state = folder->ListState();
    if (state != lsNotListed && (!force || state == lsListing))
        return false;
    // Must come before the append: ProcessQueue makes the same check and would otherwise throw out
    // the folder just requested.
    dropQueueAfterDeclinedLogin();
    if (!Queue.contains(folder))
        Queue.append(folder);
    ProcessQueue();
    return true;
}

void TMainHost::ProcessQueue()
{
    dropQueueAfterDeclinedLogin();
    // The listed node stays lsListing until the server's completion reply: the state, not the callback,
    // tells when the connection is free for the next folder. A job still stopping takes it at a later tick.
    // After a refused login every folder would log in with the same refused password: they wait for the
    // user's answer.
    const bool busy =
        listingCurrentFolder() || (ListingJob && (ListingJob->IsClosing() || ListingJob->AwaitsLogin()));
    if (!Queue.isEmpty() && !busy) {
        // Set before the start, so a call back into this class during it already finds the right
        // folder.
        CurrentFolder = Queue.takeFirst();
        ListFolder(CurrentFolder);
    }
    if (Queue.isEmpty())
        Timer.stop();
    else if (!Timer.isActive())
        Timer.start();
}

void TMainHost::dropQueueAfterDeclinedLogin()
{
    if (ListingJob && ListingJob->TakeDeclinedLogin())
        Queue.clear();
}

void TMainHost::OnTimer()
{
    ProcessQueue();
}

void TMainHost::ListFolder(TFileFolder *folder)
{
    folder->ListedNow = false;
    GetListingJob(folder)->StartFromSiteExplorer(folder);
    Form->RepaintTree();
}

// The folder matters only when the job is first made; later calls return the same job and ignore
// it.
IListingJob *TMainHost::GetListingJob(TFileFolder *folder)
{
    if (!ListingJob)
        ListingJob = makeJob(*this, folder ? folder : FindOrAddPath(QString()));
    return ListingJob.get();
}

// CurrentFolder still points at the stopped folder afterwards; its changed state is what marks the
// host as free.
void TMainHost::StopListing()
{
    // The folder lets go first: a job that stops with it still listing reports a failure.
    if (CurrentFolder && CurrentFolder->ListState() == lsListing)
        CurrentFolder->SetListState(lsNotListed);
    if (ListingJob)
        ListingJob->Stop();
    Queue.clear();
}

// Waiting folders count too, so Stop stays available between two listings.
bool TMainHost::ListingUnderWay() const
{
    return listingCurrentFolder() || !Queue.isEmpty();
}

bool TMainHost::listingCurrentFolder() const
{
    return CurrentFolder && CurrentFolder->ListState() == lsListing;
}

void TMainHost::OnFolderListed(IFileFolder *listed)
{
    auto *folder = static_cast<TFileFolder *>(listed);
    // Started even with an empty queue, as the subfolders are queued only below; a tick that finds
    // nothing waiting stops it.
    if (!Timer.isActive())
        Timer.start();
    folder->ListedNow = true;
    folder->FailureReason.clear();
    folder->SetTimeListed(Clock().Now());
    folder->Expanded = true;
    Form->ShowHost(this, folder);
    if (folder == Root.get())
        Form->ShowFolderInList(folder, true);
    folder->QueueUnlistedSubfolders(true);
}

void TMainHost::OnFolderListFailed(IFileFolder *failed, int)
{
    auto *folder = static_cast<TFileFolder *>(failed);
    // Ends lsListing at once, so the next tick may start another folder.
    folder->SetListState(lsFailed);
    folder->FailureReason = ListingJob ? ListingJob->FailureReason() : QString();
    // The connection is free for the next queued folder, as after a listing.
    if (!Queue.isEmpty() && !Timer.isActive())
        Timer.start();
    Form->RepaintTree();
    Form->ShowListingFailed(folder, folder->FailureReason);
}

// Matches this node only, so the nodes below it must be forgotten one by one.
void TMainHost::Forget(const TFileFolder *node)
{
    Queue.removeAll(node);
    if (CurrentFolder == node)
        CurrentFolder = nullptr;
}

TDownloadListingJob::TDownloadListingJob(TMainHost &host, TFileFolder *folder)
{
    ISiteExplorerWindow *form = host.Form;
    // The log callback keeps the window's pointer, so the window must outlive the job.
    record = std::make_unique<TDownloadFileData>(-1, nullptr, form->Options(), false,
                                                 [form](const TLogItem &item) { form->LogLineAdded(item); });
    TDownloadProperties properties;
    properties.URL = folder->GetURL();
    properties.SaveDir = AppContext().TempDir;
    properties.Comment = QStringLiteral("File list");
    properties.SaveAs = QStringLiteral("filelist.txt");
    properties.NodeID = 1;
    properties.FTPSSLType = 1;
    properties.ProxyID = 0;
    properties.Priority = PriorityNormal;
    properties.MaxSections = 0;
    properties.UseLogin = false;
    record->ApplyProperties(properties);
}

// Defined here because deleting the record needs the complete TDownloadFileData type.
TDownloadListingJob::~TDownloadListingJob() = default;

void TDownloadListingJob::StartFromSiteExplorer(TFileFolder *folder)
{
    record->StartFromSiteExplorer(folder);
}

void TDownloadListingJob::Stop()
{
    record->Stop(false);
}

// Changes the record only, not the host's own User and Password, which is why ListingLogin asks
// the job first.
void TDownloadListingJob::SetLogin(const QString &user, const QString &password, int useLogin)
{
    record->UseLogin = useLogin;
    record->User = user;
    record->Password = password;
    // A login typed elsewhere answers the login window's question as well.
    record->LoginAwaited = false;
}

// Points into the record, so it is valid only as long as the job lives.
TLogList *TDownloadListingJob::Log()
{
    return &record->LogList;
}

QString TDownloadListingJob::User() const
{
    return record->User;
}

QString TDownloadListingJob::Password() const
{
    return record->Password;
}

bool TDownloadListingJob::IsDownloading() const
{
    return record->State == StateDownloading;
}

// In either state ProcessQueue starts nothing, and the queue waits for a later tick.
bool TDownloadListingJob::IsClosing() const
{
    return record->State == StatePausing || record->State == StateErroring;
}

void TDownloadListingJob::ShowLoginDialog(const QString &message)
{
    record->ShowLoginDialog(message);
}

QString TDownloadListingJob::FailureReason() const
{
    return record->LastReasonText();
}

bool TDownloadListingJob::AwaitsLogin() const
{
    return record->LoginAwaited;
}

// Reads and clears in one step: after a refusal the first call gives true and the next false, so
// folders queued later are kept.
bool TDownloadListingJob::TakeDeclinedLogin()
{
    return std::exchange(record->LoginDeclined, false);
}
