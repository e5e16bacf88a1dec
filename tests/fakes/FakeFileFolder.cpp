/*
 * Keeps a remote folder tree in memory and updates it from new listings while nodes that are still
 * listed keep their address and subtree. A merge runs as BeginMerge, one MergeChild per entry,
 * then EndMerge, which work together through the children's seen flags. The host creates the root
 * node and logs the listing callbacks.
 */
#include "fakes/FakeFileFolder.h"

#include <algorithm>

#include "foundation/Clock.h"

FakeFileFolder::FakeFileFolder(const TFileFolderEntry &entry, IMainHost *host) : entry(entry), host(host)
{
}

void FakeFileFolder::BeginMerge()
{
    for (const auto &child : children)
        child->seen = false;
}

IFileFolder *FakeFileFolder::MergeChild(const TFileFolderEntry &childEntry)
{
    const bool parentLink = childEntry.Kind == fkParentLink;
    if (FakeFileFolder *existing = findChild(childEntry.Name)) {
        existing->entry.Size = childEntry.Size;
        existing->entry.Date = childEntry.Date;
        // A file that turns out to be a folder has no listing of its own yet, so it becomes not
        // listed, or failed if a listing was under way. A folder later reported as a file keeps
        // its kind.
        if (existing->entry.Kind == fkFile && childEntry.Kind == fkFolder) {
            existing->entry.Kind = fkFolder;
            existing->listState = existing->listState == lsListing ? lsFailed : lsNotListed;
        }
        existing->seen = true;
        if (!parentLink) {
            auto at = std::find_if(children.begin(), children.end(),
                                   [existing](const auto &child) { return child.get() == existing; });
            // Moving each match to the end leaves the children in the new listing's order: [a, b,
            // c] merged with b, a, c goes through [a, c, b] and [c, b, a] to [b, a, c].
            std::rotate(at, at + 1, children.end());
        }
        return existing;
    }
    auto child = std::make_unique<FakeFileFolder>(childEntry, host);
    child->parent = this;
    child->seen = true;
    // A file has nothing to list, so it counts as listed from the start.
    if (childEntry.Kind == fkFile) {
        child->listState = lsListed;
        child->timeListed = Clock().Now();
    }
    // Taken before the move below, which leaves child empty.
    FakeFileFolder *added = child.get();
    children.insert(parentLink ? children.begin() : children.end(), std::move(child));
    return added;
}

void FakeFileFolder::EndMerge()
{
    // Destroys the unlisted children with their subtrees; pointers to them are invalid afterwards.
    std::erase_if(children, [](const auto &child) { return !child->seen; });
}

QString FakeFileFolder::GetURL() const
{
    const auto *mainHost = dynamic_cast<const FakeMainHost *>(host);
    if (!mainHost)
        return {};
    QString url = mainHost->Scheme + QStringLiteral("://");
    if (!mainHost->User.isEmpty())
        url += mainHost->User + u':' + mainHost->Password + u'@';
    url += mainHost->HostName;
    // Port 21 is left out whatever the scheme is.
    if (mainHost->Port != 21)
        url += u':' + QString::number(mainHost->Port);
    return url + entry.Path;
}

FakeFileFolder *FakeFileFolder::findChild(const QString &name) const
{
    for (const auto &child : children) {
        if (child->entry.Name == name)
            return child.get();
    }
    return nullptr;
}

FakeMainHost::FakeMainHost(QString scheme, QString hostName, int port, QString user, QString password)
    : Scheme(std::move(scheme)), HostName(std::move(hostName)), Port(port), User(std::move(user)),
      Password(std::move(password)),
      root(std::make_unique<FakeFileFolder>(
          TFileFolderEntry{HostName, QStringLiteral("/"), 0, 0, fkHostRoot}, this))
{
}

void FakeMainHost::OnFolderListed(IFileFolder *folder)
{
    record(QStringLiteral("OnFolderListed"), folder->Path());
}

void FakeMainHost::OnFolderListFailed(IFileFolder *folder, int code)
{
    record(QStringLiteral("OnFolderListFailed"), folder->Path(), code);
}
