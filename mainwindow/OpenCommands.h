#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QProcess;
class TDownloadFileData;
class TMainForm;

// Opening downloads, their folders and previews of unfinished media. The player that can play a partial
// video while it grows is looked up on the PATH.
class TOpenCommands final : public QObject
{
public:
    // Builds the commands at the top of the Download menu.
    explicit TOpenCommands(TMainForm &form);
    ~TOpenCommands() override;

    void UpdateCommands();

    // The open-file command plays several selected media files as one playlist; its caption follows what
    // one selected download would do.
    QAction *OpenFileAction = nullptr;
    QAction *OpenFolderAction = nullptr;
    void OpenFileActionUpdate();
    void OpenFileActionExecute();
    void OpenFolderActionUpdate();
    void OpenFolderActionExecute();
    // The caption and hint of the open command for the kind of fileName: programs, audio and video, other
    // files; programs have no hint.
    void GetOpenCaptions(const QString &fileName, QString &caption, QString &hint) const;

    // In query mode whether the download's complete or partial file can be played now, with the caption
    // of the player in playerCaption; otherwise plays it.
    bool PreviewDownload(qint32 id, QString &playerCaption, bool queryOnly);
    // Plays a media download that is not finished: the partial video in that player, else a copy of the
    // received beginning with the desktop's application.
    void PlayDownload(TDownloadFileData &download);
    // Looks for that player; true when found (VlcPath then names it). Its version is read in the
    // background, once for each executable and modification time.
    bool FindVlcPlayer();
    // Today becomes the day of the last video preview, kept in the settings.
    void MarkVideoPreviewUsed();
    // Whether downloads plan their sections for playback: the player is there, or a preview was used within
    // the last nine days.
    bool IsVideoPreviewRecent() const;
    // Empty while no player was found.
    QString VlcPath;
    bool VlcFound = false;
    // The player's first version number plus a tenth of its second; 0 while unknown.
    double VlcVersion = 0;
    // The page that offers the player; without one the preview copy plays at once.
    QString PlayerPage;
    int VideoPreviewDay = 0;
    bool AviPlayerIsOther = true;

private:
    QStringList selectedMediaFiles() const;
    QString selectedHistoryPath() const;
    void setOpenFileCaption(int id);
    void openPlaylist(const QStringList &paths);
    void openFolderOf(const QString &path);
    void showUnfinishedDownload(TDownloadFileData &download);
    void importSavedPlaylist(const QString &path);
    bool externalDownloaderTakes(const QString &eventName, const QString &path) const;
    void readVlcVersion();
    void stopVersionReader();

    TMainForm &form;
    QString versionReadFor; // the executable and modification time of the last version read
    QPointer<QProcess> versionReader;
};
