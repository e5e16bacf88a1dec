#pragma once

#include <memory>
#include <vector>

#include <QHash>
#include <QString>

#include "services/SiteExplorerServices.h"

class TMainHost;

// One node of a host's remote tree: the host root, a folder, a file or the ".." entry of a listing. A node
// owns its children; a fresh listing is merged in place (mark and sweep), so that known nodes keep their
// identity, subtree and state.
class TFileFolder final : public IFileFolder
{
public:
    TFileFolder(const QString &path, const QString &name, TFileFolderKind kind, bool expanded, TMainHost *host,
                qint64 size, TDateTime date);
    ~TFileFolder() override;
    TFileFolder(const TFileFolder &) = delete;
    TFileFolder &operator=(const TFileFolder &) = delete;

    QString Path() const override { return path; }
    QString Name() const override { return name; }
    qint64 Size() const override { return size; }
    TDateTime Date() const override { return date; }
    TDateTime TimeListed() const override { return timeListed; }
    void SetTimeListed(TDateTime value) { timeListed = value; }
    int Kind() const override { return kind; }
    void SetKind(int value) override { kind = value; }
    int ListState() const override { return listState; }
    void SetListState(int state) override { listState = state; }
    TFileFolder *Parent() const override { return parent; }
    IMainHost *Host() const override;
    TMainHost *MainHost() const { return host; }
    int ChildCount() const override { return int(children.size()); }
    TFileFolder *Child(int index) const override { return children.at(size_t(index)).get(); }

    void BeginMerge() override;
    // The listing parser's form: entries whose name could name another folder are dropped (nullptr).
    IFileFolder *MergeChild(const TFileFolderEntry &entry) override;
    // Hangs entry under this folder, or updates the child of its name; the child now holding the entry.
    TFileFolder *MergeChild(std::unique_ptr<TFileFolder> entry);
    void EndMerge() override;

    // The first child of exactly that name, or nullptr (also while ChildLookup is off).
    TFileFolder *FindChild(const QString &childName) const;
    // With the login, for the listing job and the hand-over to the download list only.
    QString GetURL() const override;
    // Without the password: what is shown, copied, stored or handed to a browser.
    QString GetShownURL() const;
    void Sort(int key);
    int CompareChildren(const TFileFolder *a, const TFileFolder *b) const;
    void QueueUnlistedSubfolders(bool afterListing);
    bool NeedsListing() const;

    bool Seen = false;
    bool ChildLookup = true;
    int AppliedSort = 0;
    int WantedSort = 0;
    bool Expanded = false;
    bool ListedNow = false;
    int IconIndex = -1;
    bool OpenAllRequested = false;
    // Why its last listing failed, in the language in use (empty: it was cut short); kept until it is
    // listed again.
    QString FailureReason;

private:
    QString url(bool withPassword) const;
    std::unique_ptr<TFileFolder> takeUnmerged(const TFileFolder *child);
    void place(std::unique_ptr<TFileFolder> child, bool atFront);

    QString path;
    QString name;
    qint64 size;
    TDateTime date;
    int kind;
    int listState = lsNotListed;
    TDateTime timeListed = 0;
    TFileFolder *parent = nullptr;
    TMainHost *host;
    std::vector<std::unique_ptr<TFileFolder>> children;

    // A re-listing looks names up by hash rather than searching the children per entry: the children
    // known when it began wait in unmerged (in their order, chained by name) until the listing names
    // them, and those it never names are swept. Present only while such a merge runs.
    struct TMergeIndex
    {
        std::vector<std::unique_ptr<TFileFolder>> unmerged;
        std::vector<qsizetype> nextOfSameName;
        QHash<QString, qsizetype> firstUnmerged;
        QHash<QString, TFileFolder *> firstMerged;
    };
    std::unique_ptr<TMergeIndex> mergeIndex;
};
