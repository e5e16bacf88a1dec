/*
 * Plays or previews a download, from its partial file or from an extracted copy. PreviewDownload
 * finds the download by id and either just reports whether it is playable or also hands it to
 * PlayDownload. That method first tries VLC on the partial file of a video, and otherwise has the
 * download extract a preview and opens that through the desktop. FindVlcPlayer has to run before
 * the player is started, because it fills the path used for the start.
 */
#include "mainwindow/MainF.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MediaPreview.h"
#include "foundation/Clock.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "platform/gui/DesktopLauncher.h"
#include "transfer/PartialFileNames.h"

namespace {

constexpr int PlayAudioCaptionID = 11036;
constexpr int PlayVideoCaptionID = 11037;
constexpr int QuestionCaptionID = 13054;
constexpr int NeedPlayerTextID = 14330;
constexpr int DontAskAgainID = 14082;
const QString PlayerName = QStringLiteral("VLC media player");
const QString PlayerProgram = QStringLiteral("vlc");
const QString PlayerPagePath = QStringLiteral("/qk/player");

// The other half of a video whose audio comes separately, for the player to play along: the finished
// first part, else the partial file of the paired audio download.
QString slaveFileOf(TDownloadFileData &download)
{
    if (!download.aftvfile.isEmpty() && QFileInfo(download.aftvfile).isFile())
        return download.aftvfile;
    // An id of 0 or less means that no audio is paired. The lookup can also come back empty, so
    // the audio is tested again below.
    TDownloadFileData *audio =
        download.PairedAudioID > 0 && download.List ? download.List->FindByID(download.PairedAudioID) : nullptr;
    if (audio && !audio->FileName.isEmpty() && QFileInfo(audio->FileName + PartialFileSuffix).isFile())
        return audio->FileName + PartialFileSuffix;
    return {};
}

} // namespace

bool TMainForm::PreviewDownload(qint32 id, QString &playerCaption, bool queryOnly)
{
    TDownloadFileData *download = DownloadList ? DownloadList->FindByID(id) : nullptr;
    if (!download)
        return false;
    quint8 kind = MediaNone;
    // GetMediaKind reports through kind as well, so a caption can be given even when the result is
    // false: a video with nextturl set yields the video caption but is not playable.
    const bool playable = download->GetMediaKind(AviPlayerIsOther, kind) != MediaNone && download->nextturl.isEmpty();
    if (queryOnly) {
        // When there is no media kind, playerCaption keeps what the caller put in.
        if (kind != MediaNone)
            playerCaption = MainText(kind == MediaAudio ? PlayAudioCaptionID : PlayVideoCaptionID);
        return playable;
    }
    if (playable)
        PlayDownload(*download);
    return playable;
}

void TMainForm::PlayDownload(TDownloadFileData &download)
{
    quint8 kind = MediaNone;
    const QString partial = download.FileName + PartialFileSuffix;
    if (download.GetMediaKind(AviPlayerIsOther, kind) == MediaVideo && QFileInfo(partial).isFile()) {
        // The day is noted before the player is looked for, so it is recorded even when no player
        // is found.
        MarkVideoPreviewUsed();
        // The search runs again for each video, so a player installed in the meantime is found
        // without a restart.
        VlcFound = FindVlcPlayer();
        if (VlcFound) {
            // The player is a separate process, and an absolute path does not depend on its
            // working directory. It also starts with a slash, so a file name beginning with a dash
            // is not taken for an option.
            QStringList arguments{QFileInfo(partial).absoluteFilePath()};
            const QString slave = slaveFileOf(download);
            if (!slave.isEmpty())
                arguments << QStringLiteral(":input-slave=") + QFileInfo(slave).absoluteFilePath();
            // A detached process keeps running after this program ends.
            QProcess::startDetached(VlcPath, arguments);
            return;
        }
        // With the dialog switched off, or with an answer other than Yes, control falls through to
        // the extracted preview below.
        if (ProgrammOptions->ShowNeedMediaPlayerDialog) {
            const int answer = ShowMessageBoxDontAsk(
                MessageBoxQuestion, MainText(QuestionCaptionID), FormatTemplate(MainText(NeedPlayerTextID), PlayerName),
                60, QStringLiteral("YES CANCEL"), QStringLiteral("YES"), MainText(DontAskAgainID),
                ProgrammOptions->ShowNeedMediaPlayerDialog, false, false);
            if (answer == MessageBoxYes) {
                OpenOnDesktop(AddLanguageParam(MakerSite + PlayerPagePath));
                return;
            }
        }
    }
    // A copy, so that the player never holds the file the transfer writes.
    QDir().mkpath(PreviewDir);
    const QString preview = PreviewDir + CleanFileName(download.GetFileName(), false);
    // The desktop is asked to open the preview only when the extraction reports success.
    if (download.ExtractPreview(preview))
        ShellOpen(this, preview, QString());
}

bool TMainForm::FindVlcPlayer()
{
    // findExecutable searches the directories in PATH and gives an empty string when nothing
    // matches, which is why an empty path means no player.
    VlcPath = QStandardPaths::findExecutable(PlayerProgram);
    return !VlcPath.isEmpty();
}

void TMainForm::MarkVideoPreviewUsed()
{
    // Only the whole part is kept: 45000.75 is stored as 45000, the same number that 45000.25
    // gives.
    VideoPreviewDay = int(std::floor(Clock().Now()));
    if (Settings)
        Settings->WriteSetting(QStringLiteral("LastVideoPreviewDate"), QString::number(VideoPreviewDay));
}
