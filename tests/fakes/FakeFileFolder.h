/*
 * Declares a tree of remote files and folders and the host that owns it. Ownership runs downwards,
 * from the host to the root and from each folder to its children, while the links to parent and
 * host are plain pointers back up. Destroying the host therefore ends the whole tree.
 */
#pragma once

#include <memory>
#include <vector>

#include "fakes/CallRecorder.h"
#include "services/SiteExplorerServices.h"

class FakeMainHost;

// One node of an in-memory remote tree, merging listings as the site explorer's tree does.
class FakeFileFolder final : public IFileFolder
{
public:
    FakeFileFolder(const TFileFolderEntry &entry, IMainHost *host);

    QString Path() const override { return entry.Path; }
    QString Name() const override { return entry.Name; }
    qint64 Size() const override { return entry.Size; }
    TDateTime Date() const override { return entry.Date; }
    TDateTime TimeListed() const override { return timeListed; }
    int Kind() const override { return entry.Kind; }
    void SetKind(int kind) override { entry.Kind = kind; }
    int ListState() const override { return listState; }
    void SetListState(int state) override { listState = state; }
    IFileFolder *Parent() const override { return parent; }
    IMainHost *Host() const override { return host; }
    int ChildCount() const override { return static_cast<int>(children.size()); }
    // An index out of range, negative ones included, throws std::out_of_range.
    IFileFolder *Child(int index) const override { return children.at(index).get(); }
    void BeginMerge() override;
    IFileFolder *MergeChild(const TFileFolderEntry &childEntry) override;
    void EndMerge() override;
    QString GetURL() const override;

private:
    FakeFileFolder *findChild(const QString &name) const;

    TFileFolderEntry entry;
    // Not owned; MergeChild passes the same pointer on to each new child.
    IMainHost *host;
    FakeFileFolder *parent = nullptr;
    int listState = lsNotListed;
    // Set only when a file is added by a merge; SetListState does not touch it.
    TDateTime timeListed = 0;
    // Has a meaning only between BeginMerge and EndMerge.
    bool seen = false;
    // Held by pointer so that reordering during a merge does not move the nodes themselves.
    std::vector<std::unique_ptr<FakeFileFolder>> children;
};

// The site explorer's engine for one host: owns the tree's root and records the listing callbacks.
class FakeMainHost final : public IMainHost, public CallRecorder
{
public:
    FakeMainHost(QString scheme, QString hostName, int port, QString user, QString password);

    IFileFolder *Root() const { return root.get(); }

    void OnFolderListed(IFileFolder *folder) override;
    void OnFolderListFailed(IFileFolder *folder, int code) override;

    const QString Scheme;
    const QString HostName;
    const int Port;
    const QString User;
    const QString Password;

private:
    // Declared after HostName because the constructor reads that member to name the root, and
    // members are initialised in declaration order.
    std::unique_ptr<FakeFileFolder> root;
};
