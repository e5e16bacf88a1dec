// A finished download that is the page of a video, or of a playlist, going on with the address it names.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/NetDeclarations.h"
#include "foundation/URL.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"

namespace {

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool isInside(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString dir = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + u'/';
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(dir);
}

} // namespace

QString TDownloadFileData::readFinishedPage()
{
    if (Transfer)
        Transfer->ClosePartialFile();
    return readText(FileName + PartialFileSuffix);
}

// Only a partial file of the tool's own folder or of the download's folder is taken: the path comes
// from the tool's reply and must not make the download take over an arbitrary file.
bool TDownloadFileData::AdoptToolDownload(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    const QFileInfo info(Path);
    if (info.isSymLink() || !info.isFile() || !Path.endsWith(PartialFileSuffix) ||
        !(isInside(Path, AppContext().VideoToolTempDir) || isInside(Path, SaveDir))) {
        Log(0, TLogKind::Error, QStringLiteral("Refused the video tool's file ") + Path);
        return false;
    }
    Log(0, TLogKind::Information, QStringLiteral("File downloaded by ytdl to ") + Path);
    const bool holdsAudioName = !nexttsaveas.isEmpty();
    if (holdsAudioName) {
        nextturl.clear();
        nexttsaveas.clear();
    }
    const QString page = GetVideoPageURL(true);
    if (!page.isEmpty())
        MoveToURL(page);
    ContentType.clear();
    RetryPending = 0;
    dropPairedAudio();
    if (Transfer)
        Transfer->SetPartialPath(Path);
    SetFileName(Path.chopped(PartialFileSuffix.size()));
    QString name = QFileInfo(FileName).fileName();
    if (holdsAudioName && name.contains(u"_a."))
        name.remove(name.lastIndexOf(u"_a."), 2);
    // The tool names its file by the video's title, which comes from outside.
    ChangeSaveAs(CleanOutsideFileName(name));
    const qint64 size = info.size();
    SetSize(size);
    DownloadedSize = size;
    return true;
}

// The tool fetched video and audio together: the separate audio download is not needed.
void TDownloadFileData::dropPairedAudio()
{
    if (PairedAudioID <= 0)
        return;
    TDownloadFileData *audio = List ? List->FindByID(PairedAudioID) : nullptr;
    PairedAudioID = 0;
    if (!audio)
        return;
    audio->pdvvid = 0;
    audio->Stop(false);
    List->DeleteByIDs(QString::number(audio->ID) + u' ', false, false);
}

bool TDownloadFileData::HasNextPlaylistPage()
{
    if (NextPageState != -1)
        return NextPageState == 1;
    NextPageState = 0;
    if (Hidden || !ParsedURL || !ParsedURL->Host.toLower().contains(VideoHost.DataAPIHost) ||
        ContentType != u"application/json" || !QFileInfo::exists(FileName + PartialFileSuffix))
        return false;
    if (readFinishedPage().contains(QStringLiteral("\"nextPageToken\":")))
        NextPageState = 1;
    return NextPageState == 1;
}
