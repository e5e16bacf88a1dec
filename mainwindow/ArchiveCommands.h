#pragma once

#include <QList>
#include <QObject>

class QAction;
class QMenu;
class QString;
class TDownloadFileData;
class TMainForm;

// The archive commands of the download list: unpacking and testing a finished ZIP or RAR file, the ZIP
// preview of an unfinished download and the size query.
class TArchiveCommands final : public QObject
{
public:
    // Builds the commands into the rows' context menu and the Download menu, before their Properties.
    explicit TArchiveCommands(TMainForm &form);

    void UpdateArchiveCommands();
    // One finished ZIP or RAR file is selected; sets the archive submenu's tag (0 ZIP, 1 RAR).
    bool SelectedArchiveKind();
    void UnZIPToActionUpdate();
    void UnZIPToHereActionUpdate();
    void UnZIPToFolderActionUpdate();
    void UnZIPToFolderAndOpenActionUpdate();
    void TestZIPActionUpdate();
    void TestRARActionUpdate();
    void UnZIPToHereActionExecute();
    void UnZIPToActionExecute();
    void UnZIPToFolderActionExecute();
    void UnZIPToFolderAndOpenActionExecute();
    void TestZIPActionExecute();
    void TestRARActionExecute();
    void ZIPPreviewActionUpdate();
    void ZIPPreviewActionTBUpdate();
    void ZIPPreviewActionExecute();
    // Switches the download to fetching its ZIP contents first; asks before losing 10000 bytes or more.
    void ConfirmDownloadWholeFile(TDownloadFileData *download);
    void GetSizeActionUpdate();
    void GetSizeActionExecute();
    QAction *UnZIPToHereAction = nullptr;
    QAction *UnZIPToAction = nullptr;
    QAction *UnZIPToFolderAction = nullptr;
    QAction *UnZIPToFolderAndOpenAction = nullptr;
    // The action "TestZIPAction"; the name itself is the services' test command.
    QAction *TestZIPCommand = nullptr;
    QAction *TestRARAction = nullptr;
    QAction *ZIPPreviewAction = nullptr;
    QAction *ZIPPreviewActionTB = nullptr; // the toolbar's twin
    QAction *GetSizeAction = nullptr;
    QMenu *ARCHIVEMenuItem = nullptr; // in the rows' context menu and the Download menu

private:
    QString archiveFolderName() const;
    enum class TUnpackTarget
    {
        Here,
        ChosenFolder,
        NamedFolder,
        NamedFolderAndOpen
    };
    void unpackSelected(TUnpackTarget target);
    TDownloadFileData *selectedFinishedDownload() const;
    // The selected finished download whose file has one of the extensions; a missing file is reported.
    TDownloadFileData *selectedArchive(bool zip, bool rar);
    void showArchiveNotice(int icon, int captionId, const QString &text, int seconds);
    TDownloadFileData *zipPreviewCandidate() const;
    QList<TDownloadFileData *> sizeQueryDownloads() const;

    TMainForm &form;
};
