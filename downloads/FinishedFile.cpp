// What the user does with a finished download's file: open it, show it in its folder, take a converted copy.
#include "downloads/DownloadFileData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "downloads/Mirrors.h"
#include "foundation/AppContext.h"
#include "foundation/FileOps.h"
#include "foundation/Language.h"
#include "foundation/SystemHelpers.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int FinishedFileMissingFileCaptionID = 13052;
constexpr int FinishedFileMissingFileTextID = 14211;

} // namespace

bool TDownloadFileData::ExternalFileExists() const
{
    IIntegrationServices *plugins = AppContext().Integration;
    return plugins && !extdid.isEmpty() && plugins->ExternalFileExists(*this, QString());
}

QString TDownloadFileData::ExternalPath(const QString &Suffix) const
{
    const QString name = extdfilename + Suffix;
    if (SaveDir.isEmpty() || extdfilename.isEmpty() || QDir::isAbsolutePath(name) ||
        name.split(u'/').contains(QStringLiteral("..")))
        return {};
    QString folder = QDir::cleanPath(SaveDir);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return QDir::cleanPath(folder + name).startsWith(folder) ? SaveDir + name : QString();
}

QString TDownloadFileData::CheckedExternalPath(const QString &Suffix)
{
    const QString path = ExternalPath(Suffix);
    if (path.isEmpty() && !extdfilename.isEmpty())
        Log(DownloadLogOwner, TLogKind::Error,
            QStringLiteral("Refused the external file name \"") + extdfilename +
                QStringLiteral("\": it leaves the download folder"));
    return path;
}

QString TDownloadFileData::GetActiveExternalID() const
{
    return ExternalFollowID.isEmpty() ? extdid : ExternalFollowID;
}

bool TDownloadFileData::OpenFile()
{
    const QString path = GetLocalPath(true);
    IIntegrationServices *plugins = AppContext().Integration;
    bool opened = false;
    if (path.isEmpty() && ExternalFileExists()) {
        plugins->ExecuteExternalFile(*this);
        opened = true;
    } else if (!path.isEmpty()) {
        opened = ShellOpen(nullptr, path, QString()) > ShellOpenFailed;
    } else if (IMainWindowServices *window = AppContext().MainWindow) {
        TMessageBox box;
        box.Caption =
            window->LanguageText(TLanguageSection::GeneralMessages, FinishedFileMissingFileCaptionID);
        // The path the file was expected at tells the user more than the empty one found.
        box.Text = FormatTemplate(
            window->LanguageText(TLanguageSection::UserMessages, FinishedFileMissingFileTextID),
            FileName.isEmpty() ? SaveDir + GetFileName() : FileName);
        box.CountdownSeconds = 30;
        window->ShowMessageBox(box);
    }
    if (opened)
        MarkAsRead(1);
    return opened;
}

bool TDownloadFileData::OpenFolder()
{
    const QString path = GetLocalPath(true);
    if (path.isEmpty() && ExternalFileExists()) {
        AppContext().Integration->OpenExternalFolder(*this);
        return true;
    }
    IMainWindowServices *window = AppContext().MainWindow;
    if (path.isEmpty() || !window)
        return false;
    window->ShowInExplorer(path);
    return true;
}

bool TDownloadFileData::ReplaceWithConvertedFile(const QString &converterNote)
{
    const TCompletionTold told = completionTold;
    const QString video = FileName;
    const bool replaced = takeConvertedFile(converterNote);
    // A report after the download was heard of only brings the file; one for a download not known to await
    // it (read from an older list file) is the first word.
    if (told == TCompletionTold::AfterConversion) {
        if (State == StateDownloaded)
            tellConverted(true, true);
        else
            completionTold = TCompletionTold::No;
        // The list file no longer holds the download as awaiting the converter.
        markListModified();
    } else if (replaced && told == TCompletionTold::No) {
        tellCompleted(true, true);
    } else if (replaced) {
        // A report after the wait for it: the video was heard of and recorded under its own name.
        renameHistory(video);
    }
    return replaced;
}

// The converter names its result through the settings, which any program of the user can write: only an
// existing regular file other than the download's own replaces it, and the old file goes only then.
bool TDownloadFileData::takeConvertedFile(const QString &converterNote)
{
    const QFileInfo converted(converterNote);
    if (State != StateDownloaded || converterNote.isEmpty() || converted.isSymLink() || !converted.isFile() ||
        IsSameFilePath(converterNote, FileName))
        return false;
    if (IsPlainFile(FileName))
        QFile::remove(FileName);
    const QString path = converted.absoluteFilePath();
    SetFileName(path);
    SetSaveAs(converted.fileName());
    SetRemoteFileName(converted.fileName());
    if (IMainWindowServices *window = AppContext().MainWindow)
        window->WriteMp3TagsFromName(FileName);
    // The tags make the file longer.
    Size = QFileInfo(path).size();
    updateRow(true);
    return true;
}

int TDownloadFileData::ImportMirrors(const QString &Text)
{
    if (Text.isEmpty())
        return 0;
    if (!Mirrors)
        Mirrors = std::make_unique<TMirrors>();
    return Mirrors->AddFromText(Text);
}

bool TDownloadFileData::IsMp3() const
{
    return GetFileName().toLower().endsWith(QStringLiteral(".mp3"));
}
