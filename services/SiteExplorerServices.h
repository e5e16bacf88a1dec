#pragma once

#include <QString>
#include <QtGlobal>

#include "foundation/DateTimeValue.h"

class IMainHost;

// Kinds of remote tree nodes.
enum TFileFolderKind : int
{
    fkFolder = 0,
    fkFile = 1,
    fkParentLink = 2,
    fkHostRoot = 3
};

// Listing states of a remote folder.
enum TFolderListState : int
{
    lsNotListed = 0,
    lsListed = 1,
    lsListing = 2,
    lsFailed = 3
};

// One entry of a fresh listing, merged into a folder by name.
struct TFileFolderEntry
{
    QString Name;
    QString Path;
    TDateTime Date = 0;
    qint64 Size = 0;
    int Kind = fkFile;
};

// One node of the site explorer's remote tree. A transfer only refers to the folder it lists; it never
// owns or frees it.
class IFileFolder
{
public:
    virtual ~IFileFolder() = default;

    // The remote path, ending with "/".
    virtual QString Path() const = 0;
    virtual QString Name() const = 0;
    virtual qint64 Size() const = 0;
    virtual TDateTime Date() const = 0;
    // A folder: when its last listing delivered; a file: when a listing first showed it.
    virtual TDateTime TimeListed() const = 0;
    virtual int Kind() const = 0;
    // A listing found out what the node is (a path taken for a file may be a folder).
    virtual void SetKind(int kind) = 0;
    virtual int ListState() const = 0;
    virtual void SetListState(int state) = 0;
    virtual IFileFolder *Parent() const = 0;
    virtual IMainHost *Host() const = 0;
    virtual int ChildCount() const = 0;
    virtual IFileFolder *Child(int index) const = 0;
    // Starts merging a fresh listing: every child counts as unseen.
    virtual void BeginMerge() = 0;
    // Adds or updates one entry by name (case-sensitive): an existing child takes the new size and date, is
    // seen and moves behind the others seen so far; a new ".." goes first, other new entries last, new
    // files listed and stamped with the time first seen. Returns the child now holding the entry.
    virtual IFileFolder *MergeChild(const TFileFolderEntry &entry) = 0;
    // Frees every child not seen since BeginMerge.
    virtual void EndMerge() = 0;
    // The node's address: scheme, login, host, the port unless 21, and the path.
    virtual QString GetURL() const = 0;
};

// The site explorer's engine for one host: what a listing transfer reports back to.
class IMainHost
{
public:
    virtual ~IMainHost() = default;
    // Called with the folder after its listing was merged.
    virtual void OnFolderListed(IFileFolder *folder) = 0;
    // Called when folder cannot be listed: code 1 for a 550 reply, 0 when the transfer stopped in error.
    virtual void OnFolderListFailed(IFileFolder *folder, int code) = 0;
};

// What the core calls on the site explorer's window. It exists while AppContext().SiteExplorer is set.
class ISiteExplorerServices
{
public:
    virtual ~ISiteExplorerServices() = default;
    // Disables the folder tree while a long listing is parsed, and enables it again.
    virtual void SetFolderTreeEnabled(bool enabled) = 0;
    // The count-down progress window of a long listing (texts 14300 and 14301), over maximum characters.
    virtual void SetupProgressWindow(qint64 maximum) = 0;
    // The characters of the listing still to be read.
    virtual void SetProgressWindowPosition(qint64 remaining) = 0;
    virtual void CloseProgressWindow() = 0;
};
