#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

class TDownloadFileData;
struct TDownloadParts;

// The progress window of one download, owned by its record.
class IDownloadProgressWindow
{
public:
    virtual ~IDownloadProgressWindow() = default;

    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    // Whether this window is the foreground window.
    virtual bool IsForeground() const = 0;
    // Places a new window 25 pixels below and right of other (back by 25 where it would leave the
    // screen); without other, centred on the main window.
    virtual void PlaceNear(const IDownloadProgressWindow *other) = 0;
    // The caption's name (after the percentage done), the URL label and the path shown.
    virtual void SetFileName(const QString &name) = 0;
    virtual void SetURL(const QString &url) = 0;
    virtual void SetInfo(const QString &pathText) = 0;
    // Shows the status text; a stopped download (0 or 4) offers resume when bytes exist, else start.
    virtual void SetState(int state, const QString &statusText) = 0;
    // Size, speed and percentage, with the transfer's part table for the section map. Times in seconds.
    virtual void SetProgressWithSections(const TDownloadParts &parts, int speed, qint64 timeSpent,
                                         qint64 timeLeft, qint64 downloaded, qint64 size) = 0;
    // Size, speed and percentage; without a known size the caption shows the size alone.
    virtual void SetProgress(int speed, qint64 timeSpent, bool flag, qint64 timeLeft, qint64 downloaded,
                             qint64 size) = 0;
    // One full refresh from the record, with or without the part table.
    virtual void UpdateAllWithSections() = 0;
    virtual void UpdateAll() = 0;
    // Resume support: 0 undetermined, 1 not supported, 2 supported.
    virtual void SetResumeSupport(int support) = 0;
    virtual void SetElapsedTime(qint64 seconds) = 0;
    // The comment, or a default text when empty.
    virtual void SetComment(const QString &text) = 0;
    virtual void PaintSections(bool force) = 0;
    // A new banner for the file's extension every 7 minutes.
    virtual void RotateBanner() = 0;
    // Copies the main window's taskbar progress state.
    virtual void SyncTaskbarProgress() = 0;
    virtual void ApplyLanguage() = 0;
    virtual void ApplySkin() = 0;
    // No update of the window is under way (a hidden window is freed only then).
    virtual bool IsIdle() const = 0;
};

// The download-complete window of one download; its buttons open the file and its folder.
class IDownloadCompleteWindow
{
public:
    virtual ~IDownloadCompleteWindow() = default;
    // Shows the window modeless for the finished file of size bytes.
    virtual void ShowForDownload(const QString &fileName, const QString &path, const QString &url,
                                 qint64 size) = 0;
    virtual void ApplyLanguage() = 0;
    virtual void ApplySkin() = 0;
};

// The authorization window of one download; its OK button applies the login to the record.
class ILoginWindow
{
public:
    virtual ~ILoginWindow() = default;
    // Shows the window modeless with message and the record's server, user and password.
    virtual void ShowForDownload(const QString &message) = 0;
    virtual void ApplyLanguage() = 0;
    virtual void ApplySkin() = 0;
};

// What the first-run connection-type window returned.
struct TConnectionTypeChoice
{
    int ModalResult = 2;          // 1 for OK
    int ConnectionTypeIndex = -1; // the chosen entry; the prompt entry becomes 8
    QString Language;             // the chosen interface language
};

// What the core calls on the program's dialogs. They exist while AppContext().Dialogs is set.
class IDialogServices
{
public:
    virtual ~IDialogServices() = default;

    // Per-download windows, made on demand and owned by the record. None is made while the main window
    // does not exist.
    virtual std::unique_ptr<IDownloadProgressWindow> CreateProgressWindow(TDownloadFileData *record) = 0;
    virtual std::unique_ptr<IDownloadCompleteWindow>
    CreateDownloadCompleteWindow(TDownloadFileData *record) = 0;
    // The login window belongs to the site explorer's window for its downloads, else to no window.
    virtual std::unique_ptr<ILoginWindow> CreateLoginWindow(TDownloadFileData *record,
                                                            bool ownedBySiteExplorer) = 0;

    // The client-certificate window for host, both names prefilled and returned as left; 1 means OK.
    virtual int ExecuteCertificateDialog(const QString &host, QString &certificateFile,
                                         QString &privateKeyFile) = 0;
    // The properties window for record (or the group record) with a proposed name; 1 for OK.
    virtual int ExecuteFileInfoProperties(TDownloadFileData *record, const QString &proposedName) = 0;
    // The first-run connection-type and language window over the given connection type names.
    virtual TConnectionTypeChoice ExecuteConnectionTypeDialog(const QStringList &connectionTypeNames,
                                                              const QString &preferredLanguage) = 0;
    // The folder chooser with prompt, starting at startFolder; empty when cancelled.
    virtual QString ChooseFolder(const QString &prompt, const QString &startFolder) = 0;
    // The save-file chooser offering proposedPath (overwriting asks first; the folder must exist); filter
    // in the form "*.zip (*.zip);;All files (*)". The chosen path; empty when cancelled.
    virtual QString ChooseSaveFile(const QString &proposedPath, const QString &defaultExtension,
                                   const QString &filter) = 0;
    // The open options window shows the current site rules.
    virtual void RefreshSiteList() = 0;
    // The download that fetches the update-check window's reply; null without that window or a check.
    virtual TDownloadFileData *FastUpdateDownload() = 0;
};
