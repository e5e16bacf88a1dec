#pragma once

class TFileFolder;
class TMainHost;
class TProgrammOptions;
struct TLogItem;

// What a host engine asks of the site explorer's window: the engine runs and is tested without one.
class ISiteExplorerWindow
{
public:
    virtual ~ISiteExplorerWindow() = default;
    // Rebuilds host's part of the folder tree and selects folder's node.
    virtual void ShowHost(TMainHost *host, TFileFolder *folder) = 0;
    // Shows folder's children in the file list; with onlyIfSelected only while its node is the selected one.
    virtual void ShowFolderInList(TFileFolder *folder, bool onlyIfSelected) = 0;
    // The tree's icons show the folders' list states.
    virtual void RepaintTree() = 0;
    // Tells the user that folder could not be listed, and why; an empty reason: the listing was cut short.
    virtual void ShowListingFailed(TFileFolder *folder, const QString &reason) = 0;
    // One new line of a listing job's log.
    virtual void LogLineAdded(const TLogItem &item) = 0;
    // The main window's options, which the listing jobs run with.
    virtual TProgrammOptions *Options() = 0;
};
