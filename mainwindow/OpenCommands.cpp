/*
 * Opens, plays and locates what is selected in the download list or the history. UpdateCommands
 * sets the two commands' state from the selection; their Execute methods look at the selection
 * again and branch on history, several rows, and finished or unfinished download. Unfinished media
 * goes through PreviewDownload to PlayDownload, which gives a partial video to VLC when it is
 * installed and otherwise opens an extracted copy. FindVlcPlayer keeps the player's path current,
 * while a background process reads its version into VlcVersion.
 */
#include "mainwindow/OpenCommands.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <cmath>
#include <utility>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MediaPreview.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/HandOffFile.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "foundation/URLFilterContext.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/HistoryRows.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "platform/gui/DesktopLauncher.h"
#include "services/IntegrationServices.h"
#include "transfer/PartialFileNames.h"

namespace {

constexpr int PlayAudioCaptionID = 11036;
constexpr int PlayVideoCaptionID = 11037;
constexpr int QuestionCaptionID = 13054;
constexpr int NeedPlayerTextID = 14330;
constexpr int DontAskAgainID = 14082;
const QString PlayerName = QStringLiteral("VLC media player");
const QString PlayerProgram = QStringLiteral("vlc");
constexpr int VersionReadTimeoutMs = 10000;

// "VLC version 3.0.24 Vetinari ...": the first number plus a tenth of the second; 0 without a dotted number.
double versionOfLine(const QString &line)
{
    static const QRegularExpression dotted(QStringLiteral(R"((\d+)\.(\d+))"));
    const QRegularExpressionMatch match = dotted.match(line);
    // "3.0.24" gives 3 + 0 / 10 = 3.0 and "2.2.8" gives 2.2; the third number is not read.
    return match.hasMatch() ? match.captured(1).toInt() + match.captured(2).toInt() / 10.0 : 0;
}

// The other half of a video whose audio comes separately, for the player to play along: the finished
// first part, else the partial file of the paired audio download.
QString slaveFileOf(TDownloadFileData &download)
{
    if (!download.aftvfile.isEmpty() && QFileInfo(download.aftvfile).isFile())
        return download.aftvfile;
    // The paired audio counts only while it is still in the same list; an ID of 0 or less means
    // there is no pair.
    TDownloadFileData *audio = download.PairedAudioID > 0 && download.List
                                   ? download.List->FindByID(download.PairedAudioID)
                                   : nullptr;
    if (audio && !audio->FileName.isEmpty() && QFileInfo(audio->FileName + PartialFileSuffix).isFile())
        return audio->FileName + PartialFileSuffix;
    return {};
}

constexpr int OpenFileCaptionID = 11026;
const QString OpenCommandsMediaExtensions =
    QStringLiteral(" .MP3 .WMA .OGG .FLAC .WAV .AAC .ALAC .M4A .MID .MIDI .AVI .MPG .MPEG "
                   ".QT .WMV .MOV .FLV .MKV .TS .M2TS .MP4 .3GP .ASF .VOB .RM .WEBM .MXF .RIFF ");
const QString VideoExtensions =
    QStringLiteral(" .AVI .MPG .MPEG .QT .WMV .MOV .FLV .MKV .TS .M2TS .MP4 .3GP .ASF .VOB "
                   ".RM .WEBM .MXF .RIFF ");
const QString ProgramExtensions = QStringLiteral(" .EXE .COM .MSI .XPI ");
const QString SavedPlaylistMark = QStringLiteral(" - YouTube Playlist");

bool hasExtensionIn(const QString &path, const QString &list)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // The lists have a blank around each extension, so the blanks added here force a whole match:
    // "clip.ts" is looked up as " .TS " and cannot match " .M2TS ". The folder was cut off before,
    // so a dot in its name does not count.
    return dot >= 0 && list.contains(u' ' + name.mid(dot).toUpper() + u' ');
}

bool existsOnDisk(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

// The file of a finished download outside the trash, when it is a media file on disk; empty otherwise.
QString mediaFileOf(const TDownloadFileData &download)
{
    if (download.State != StateDownloaded || download.NodeID == TReservedNodeID::Trash)
        return {};
    // The two parts are joined as they are, so SaveDir must end with its separator for this path
    // to be found.
    const QString external = download.SaveDir + download.SaveAs;
    const QString path =
        !download.extdid.isEmpty() && !download.SaveAs.isEmpty() && QFileInfo(external).isFile()
            ? external
            : download.FileName;
    // The extension is tested before the disk, so files of other kinds cost no disk access here.
    return hasExtensionIn(path, OpenCommandsMediaExtensions) && QFileInfo(path).isFile() ? path : QString();
}

} // namespace

TOpenCommands::TOpenCommands(TMainForm &form) : PlayerPage(MakerPages.PlayerPage), form(form)
{
    OpenFileAction = form.NewAction("OpenFileAction");
    connect(OpenFileAction, &QAction::triggered, this, &TOpenCommands::OpenFileActionExecute);
    OpenFolderAction = form.NewAction("OpenFolderAction");
    connect(OpenFolderAction, &QAction::triggered, this, &TOpenCommands::OpenFolderActionExecute);
    // A finished download is opened from the Download menu and the rows' menu alike, at their tops.
    for (QMenu *menu : {form.MainMenu->DownloadMenu, form.ListCommands->ListViewPopupMenu}) {
        // In an empty menu value(0) is null, and Qt then appends the actions at the end.
        menu->insertActions(menu->actions().value(0), {OpenFileAction, OpenFolderAction});
        // The two new actions now have positions 0 and 1, so position 2 is the former first item
        // and the separator goes between.
        menu->insertSeparator(menu->actions().value(2));
    }
}

TOpenCommands::~TOpenCommands()
{
    // The reader's finished handler writes VlcVersion, so it is cut off while the members still
    // exist.
    stopVersionReader();
}

void TOpenCommands::UpdateCommands()
{
    OpenFileActionUpdate();
    OpenFolderActionUpdate();
}

// With queryOnly this reports whether the download can be played and what the command would be
// called, and starts nothing. Without it the player is started and playerCaption stays untouched.
// An unknown id gives false.
bool TOpenCommands::PreviewDownload(qint32 id, QString &playerCaption, bool queryOnly)
{
    TDownloadFileData *download = form.DownloadList ? form.DownloadList->FindByID(id) : nullptr;
    if (!download)
        return false;
    quint8 kind = MediaNone;
    const bool playable =
        download->GetMediaKind(AviPlayerIsOther, kind) != MediaNone && download->nextturl.isEmpty();
    if (queryOnly) {
        // The caption depends on the kind alone, so it can be set although the result is false, as
        // when nextturl is not empty.
        if (kind != MediaNone)
            playerCaption = form.KeptTexts[kind == MediaAudio ? PlayAudioCaptionID : PlayVideoCaptionID];
        return playable;
    }
    if (playable)
        PlayDownload(*download);
    return playable;
}

// Tries three ways in turn: VLC on the partial file, the player's download page if the user
// agrees, and an extracted copy opened with the desktop's program. The first two are for video
// with a partial file on disk; audio goes straight to the copy.
void TOpenCommands::PlayDownload(TDownloadFileData &download)
{
    quint8 kind = MediaNone;
    const QString partial = download.FileName + PartialFileSuffix;
    if (download.GetMediaKind(AviPlayerIsOther, kind) == MediaVideo && QFileInfo(partial).isFile()) {
        // Noted before the search for the player, so a video preview counts as used even where VLC
        // is not installed.
        MarkVideoPreviewUsed();
        VlcFound = FindVlcPlayer();
        if (VlcFound) {
            QStringList arguments{QFileInfo(partial).absoluteFilePath()};
            const QString slave = slaveFileOf(download);
            // The arguments go to the player as a list without a shell, so blanks in the paths
            // need no quoting.
            if (!slave.isEmpty())
                arguments << QStringLiteral(":input-slave=") + QFileInfo(slave).absoluteFilePath();
            // Detached, so the player keeps running after this program ends.
            QProcess::startDetached(VlcPath, arguments);
            return;
        }
        // Asked only when VLC was not found. Any answer but Yes goes on to the extracted copy
        // below.
        if (!PlayerPage.isEmpty() && form.ProgrammOptions->ShowNeedMediaPlayerDialog) {
            const TMessageBox question{.Icon = MessageBoxQuestion,
                                       .Caption = form.MainText(QuestionCaptionID),
                                       .Text = FormatTemplate(form.MainText(NeedPlayerTextID), PlayerName),
                                       .CountdownSeconds = 60,
                                       .Buttons = QStringLiteral("YES CANCEL"),
                                       .DefaultButton = QStringLiteral("YES")};
            const int answer =
                form.ShowMessageBoxDontAsk(question, form.MainText(DontAskAgainID),
                                           form.ProgrammOptions->ShowNeedMediaPlayerDialog, true);
            if (answer == MessageBoxYes) {
                OpenOnDesktop(form.AddLanguageParam(PlayerPage));
                return;
            }
        }
    }
    // A copy, so that the player never holds the file the transfer writes.
    QDir().mkpath(form.PreviewDir);
    const QString preview = form.PreviewDir + CleanFileName(download.GetFileName(), false);
    // When the extraction fails there is nothing to show, and the call ends quietly.
    if (download.ExtractPreview(preview))
        ShellOpen(&form, preview, QString());
}

// Looks the player up in the search path on every call, so installing or removing it is noticed
// without a restart. The result says whether it is there; its version may arrive later.
bool TOpenCommands::FindVlcPlayer()
{
    VlcPath = QStandardPaths::findExecutable(PlayerProgram);
    if (VlcPath.isEmpty()) {
        // Forgetting the key makes the version be read again when the player returns, even at the
        // same path with the same file time.
        versionReadFor.clear();
        VlcVersion = 0;
        return false;
    }
    // The main timer asks again and again; the player runs only when it is another or was replaced.
    const QString readFor =
        VlcPath + u'\n' + QString::number(QFileInfo(VlcPath).lastModified().toMSecsSinceEpoch());
    if (readFor != versionReadFor) {
        // Stored before the read ends, so calls made meanwhile do not start a second one. A failed
        // read is not repeated either until the path or the file time changes.
        versionReadFor = readFor;
        readVlcVersion();
    }
    return true;
}

// In the background, so that a slow or hanging player never holds up the window.
void TOpenCommands::readVlcVersion()
{
    // There is one reader at a time: an older one, perhaps reading a player that has been
    // replaced, must not write its version over the new one.
    stopVersionReader();
    VlcVersion = 0;
    auto *reader = new QProcess(this);
    versionReader = reader;
    // With the null device as input the player finds the end at once and cannot wait for something
    // to be typed.
    reader->setStandardInputFile(QProcess::nullDevice());
    reader->setStandardErrorFile(QProcess::nullDevice());
    // Bound to this object, which lets stopVersionReader cut the handler off with
    // disconnect(this). The version stands in the first line of output.
    connect(reader, &QProcess::finished, this, [this, reader](int, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit)
            VlcVersion = versionOfLine(QString::fromLocal8Bit(reader->readLine()));
        reader->deleteLater();
    });
    // QProcess sends no finished signal when the program fails to start, so the reader has to be
    // deleted from here in that case.
    connect(reader, &QProcess::errorOccurred, reader, [reader](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            reader->deleteLater();
    });
    // The reader is the timer's context, so the timer lapses if the reader is deleted earlier. A
    // killed player does not count as a normal exit, and the version stays 0.
    QTimer::singleShot(VersionReadTimeoutMs, reader, &QProcess::kill);
    reader->start(VlcPath, {QStringLiteral("--version")});
}

void TOpenCommands::stopVersionReader()
{
    if (!versionReader)
        return;
    // Disconnected first, because waitForFinished would otherwise run the finished handler for a
    // reader that is being given up.
    versionReader->disconnect(this);
    versionReader->kill();
    // Waits for the killed process to end, so that the QProcess is not deleted while it still
    // runs.
    versionReader->waitForFinished();
    delete versionReader;
}

void TOpenCommands::MarkVideoPreviewUsed()
{
    // The whole part of the clock's value is the day, the fraction the time within it.
    VideoPreviewDay = int(std::floor(Clock().Now()));
    if (form.Settings)
        form.Settings->WriteSetting(QStringLiteral("LastVideoPreviewDate"), QString::number(VideoPreviewDay));
}

bool TOpenCommands::IsVideoPreviewRecent() const
{
    // A preview on day 100 is recent through day 109, as 109 - 100 = 9, and no longer on day 110.
    // While VLC is found the answer is true whatever the day.
    return VlcFound || int(std::floor(Clock().Now())) - VideoPreviewDay <= 9;
}

// --- The open-file and open-folder commands ---

QStringList TOpenCommands::selectedMediaFiles() const
{
    QStringList paths;
    if (form.CategoryView->IsHistoryView()) {
        for (const QModelIndex &index : form.DownloadView->ListView->selectionModel()->selectedRows()) {
            const int row = index.row();
            // The selection belongs to the view and the rows to HistoryRows, so the row number is
            // checked before it is used as an index.
            if (row < form.DownloadView->HistoryRows.size() &&
                hasExtensionIn(form.DownloadView->HistoryRows[row].FileName, OpenCommandsMediaExtensions) &&
                QFileInfo(form.DownloadView->HistoryRows[row].FileName).isFile())
                paths.append(form.DownloadView->HistoryRows[row].FileName);
        }
        return paths;
    }
    // Unfinished downloads, those in the trash and files that are no media give an empty path and
    // are left out.
    for (const TDownloadFileData *download : form.DownloadView->SelectedDownloads(true)) {
        const QString path = mediaFileOf(*download);
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

QString TOpenCommands::selectedHistoryPath() const
{
    // Takes the first selected row; without a selection, or with a row past the end, the path is
    // empty.
    const QModelIndexList rows = form.DownloadView->ListView->selectionModel()->selectedRows();
    const int row = rows.isEmpty() ? -1 : rows.first().row();
    return row >= 0 && row < form.DownloadView->HistoryRows.size()
               ? form.DownloadView->HistoryRows[row].FileName
               : QString();
}

void TOpenCommands::setOpenFileCaption(int id)
{
    OpenFileAction->setText(form.KeptTexts[id]);
    TMainForm::SetActionHint(OpenFileAction, form.KeptTexts[id]);
}

void TOpenCommands::GetOpenCaptions(const QString &fileName, QString &caption, QString &hint) const
{
    // "setup.exe" gets caption 30018 with hint 30019, "song.mp3" gets 30020 and no hint, and any
    // other file gets 30014 with 30015. A hint number of 0 stands for no hint.
    const auto [captionID, hintID] = hasExtensionIn(fileName, ProgramExtensions) ? std::pair(30018, 30019)
                                     : hasExtensionIn(fileName, OpenCommandsMediaExtensions)
                                         ? std::pair(30020, 0)
                                         : std::pair(30014, 30015);
    caption = form.LanguageText(TLanguageSection::OtherForms, captionID);
    hint = hintID ? form.LanguageText(TLanguageSection::OtherForms, hintID) : QString();
}

// Sets caption and enabled state together from the selection: one history row, one download, or
// several rows. Without a list or a selection the plain caption remains and the command is
// disabled.
void TOpenCommands::OpenFileActionUpdate()
{
    const int count = form.DownloadView->SelectedRowCount();
    int caption = OpenFileCaptionID;
    bool enabled = false;
    if (form.DownloadList && count == 1 && form.CategoryView->IsHistoryView()) {
        // A history row enables the command without a look at the disk; a missing file is dealt
        // with when the command runs.
        enabled = true;
    } else if (form.DownloadList && count == 1) {
        const QList<TDownloadFileData *> selected = form.DownloadView->SelectedDownloads(true);
        if (!selected.isEmpty() && selected.first()->State == StateDownloaded) {
            enabled = true;
        } else if (!selected.isEmpty()) {
            quint8 kind = MediaNone;
            // The same test as in PreviewDownload, so the command is enabled just when a preview
            // would start. An unplayable download of a known kind still gets the play caption.
            enabled = selected.first()->GetMediaKind(AviPlayerIsOther, kind) != MediaNone &&
                      selected.first()->nextturl.isEmpty();
            if (kind != MediaNone)
                caption = kind == MediaAudio ? PlayAudioCaptionID : PlayVideoCaptionID;
        }
    } else if (form.DownloadList && count > 1) {
        // One media file on disk among the rows is enough. The first one decides the caption, so a
        // mixed selection led by a song offers to play audio.
        const QStringList media = selectedMediaFiles();
        enabled = !media.isEmpty();
        if (enabled)
            caption =
                hasExtensionIn(media.first(), VideoExtensions) ? PlayVideoCaptionID : PlayAudioCaptionID;
    }
    setOpenFileCaption(caption);
    OpenFileAction->setEnabled(enabled);
}

void TOpenCommands::OpenFileActionExecute()
{
    guardedStep("Command", "open file", [this] {
        const int count = form.DownloadView->SelectedRowCount();
        // The selection can have changed since the last update, so it is checked again. The
        // command then stays disabled until OpenFileActionUpdate runs.
        if (!form.DownloadList || count == 0 || !form.isActiveWindow()) {
            OpenFileAction->setEnabled(false);
            return;
        }
        if (count > 1) {
            openPlaylist(selectedMediaFiles());
        } else if (form.CategoryView->IsHistoryView()) {
            const QString path = selectedHistoryPath();
            // The file on disk goes first, then the external downloader is asked, and only when it
            // declines is the file reported missing.
            if (existsOnDisk(path))
                ShellOpen(&form, path, QString());
            else if (!externalDownloaderTakes(QStringLiteral("ext_download_fileordirexecute"), path))
                form.ShowMissingFile(path);
        } else if (!form.DownloadView->RefuseWhileMerging()) {
            const QList<TDownloadFileData *> selected = form.DownloadView->SelectedDownloads(true);
            if (selected.isEmpty())
                return;
            TDownloadFileData &download = *selected.first();
            QString caption;
            if (download.State == StateDownloaded) {
                download.MarkAsRead(1);
                // A saved playlist page is not opened itself; its links go to the caught-links
                // window.
                if (download.FileName.contains(SavedPlaylistMark))
                    importSavedPlaylist(download.FileName);
                else
                    download.OpenFile();
            } else {
                // The caption is there for the signature alone; with queryOnly false it is not
                // written.
                PreviewDownload(download.ID, caption, false);
            }
        }
    });
}

// A saved playlist page lists the videos of the playlist; the caught-links window offers them as an
// imported list.
void TOpenCommands::importSavedPlaylist(const QString &path)
{
    const QString handOff = HandOffFilePath();
    QDir().mkpath(AppContext().ProtectedTempDir);
    // Removes a link planted at the name rather than writing through it.
    QFile::remove(handOff);
    // QFile::copy does not overwrite, so it would also fail if the file of an earlier hand-off
    // were still there. The window is asked for only after the copy succeeded.
    if (QFile::copy(path, handOff))
        form.PostCatchList(FilterContextImported);
}

// The external downloader may hold a file this program cannot see; its reply "1" says it took the request.
bool TOpenCommands::externalDownloaderTakes(const QString &eventName, const QString &path) const
{
    IIntegrationServices *plugins = AppContext().Integration;
    // Short-circuits from left to right, so no event is sent while the external downloader is
    // inactive or no plug-in service exists. Any reply but "1", an empty one included, counts as a
    // refusal.
    return form.ExtDownloaderActive && plugins &&
           plugins->SendEventTo(ExternalDownloaderPlugin, eventName,
                                QStringLiteral("<filename>") + path + QStringLiteral("</filename>")) == u"1";
}

// Several media files play as one playlist, in the order of the rows.
void TOpenCommands::openPlaylist(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QDir().mkpath(form.PreviewDir);
    // QSaveFile writes aside and puts the file in place on commit, so the player never sees half a
    // list. The name is fixed, and each playlist replaces the one before.
    QSaveFile file(form.PreviewDir + QStringLiteral("playlist.m3u8"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const QString &path : paths)
        file.write(QFileInfo(path).absoluteFilePath().toUtf8() + "\r\n");
    // A failed write makes commit return false, and nothing is opened then.
    if (file.commit())
        ShellOpen(&form, file.fileName(), QString());
}

void TOpenCommands::OpenFolderActionUpdate()
{
    OpenFolderAction->setEnabled(form.DownloadList && form.DownloadView->SelectedRowCount() == 1);
}

void TOpenCommands::OpenFolderActionExecute()
{
    guardedStep("Command", "open folder", [this] {
        if (!form.DownloadList || form.DownloadView->SelectedRowCount() != 1) {
            OpenFolderAction->setEnabled(false);
            return;
        }
        if (form.CategoryView->IsHistoryView()) {
            // Runs in the same order as opening a file, but a missing file still leads to its
            // folder, which may hold a renamed copy.
            const QString path = selectedHistoryPath();
            if (existsOnDisk(path)) {
                form.ShowInExplorer(path);
                return;
            }
            if (externalDownloaderTakes(QStringLiteral("ext_download_openfolder"), path))
                return;
            form.ShowMissingFile(path);
            openFolderOf(path);
            return;
        }
        const QList<TDownloadFileData *> selected = form.DownloadView->SelectedDownloads(true);
        if (selected.isEmpty())
            return;
        TDownloadFileData &download = *selected.first();
        if (download.State == StateDownloaded)
            download.MarkAsRead(1);
        // When the download can show its own folder the work is done; the steps below handle a
        // finished file that is gone and a download still under way.
        if (download.OpenFolder())
            return;
        if (download.State == StateDownloaded) {
            // During a merge neither the missing-file message nor the folder is shown.
            if (!form.DownloadView->RefuseWhileMerging()) {
                form.ShowMissingFile(download.FileName);
                openFolderOf(download.FileName);
            }
            return;
        }
        showUnfinishedDownload(download);
    });
}

void TOpenCommands::openFolderOf(const QString &path)
{
    // Opens the folder that held path if it still exists. With an empty path, or when the folder
    // is gone too, nothing happens.
    const QString folder = QFileInfo(path).absolutePath();
    if (!path.isEmpty() && QFileInfo(folder).isDir())
        ShellOpen(&form, folder, QString());
}

// The partial file when it lies in the download's folder, else the video tool's own partial file there,
// else the folder itself.
void TOpenCommands::showUnfinishedDownload(TDownloadFileData &download)
{
    const QString partial = download.FileName + PartialFileSuffix;
    // cleanPath drops a closing separator, which absolutePath does not have either; "/home/dl/"
    // becomes "/home/dl" and the two can be compared.
    const QString folder = QDir::cleanPath(download.SaveDir);
    if (!download.FileName.isEmpty() &&
        folder.compare(QFileInfo(download.FileName).absolutePath(), Qt::CaseInsensitive) == 0 &&
        QFileInfo(partial).isFile()) {
        form.ShowInExplorer(partial);
        return;
    }
    if (download.dbyytdl != 0) {
        // The video tool's file begins with the download's number, so download 42 is searched as
        // "42" followed by the partial suffix.
        if (const std::optional<QString> found =
                FindFileByPrefix(download.SaveDir, QString::number(download.ID) + PartialFileSuffix)) {
            form.ShowInExplorer(*found);
            return;
        }
    }
    ShellOpen(&form, download.SaveDir, QString());
}
