/*
 * Decides what becomes of a file named on the command line: a list file becomes the running list,
 * a partial file resumes or re-adds its download, and other files are imported as URLs.
 * ListFileFromCommandLine supplies the list while FormCreate runs, and openOwnCommandLineFile
 * takes up the same first argument once the window shows. OpenListOrUrlFile switches lists just
 * for calls that do not come from the own command line. Both import paths end in ImportUrls, one
 * with text and one with a file name.
 */
#include "mainwindow/MainF.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/LegacyCodePage.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "mainwindow/CommandLineOptions.h"
#include "mainwindow/ListFileCommands.h"
#include "widgets/UrlOptionTags.h"
#include "transfer/PartialFileTrailer.h"

namespace {

bool hasListExtension(const QString &name)
{
    return QFileInfo(name).suffix().toLower() == QLatin1String("xml");
}

} // namespace

QString TMainForm::ListFileFromCommandLine() const
{
    const QStringList &arguments = AppContext().CommandLine;
    if (arguments.isEmpty())
        return QString();
    const QString &first = arguments[0];
    for (const char *command : {"-autorun", "-addurl", "-addurls"})
        if (first == QLatin1String(command))
            return QString();
    // The URL test is needed beside the extension test, since an address can end in .xml as well.
    if (TURL(first).Valid || first.contains(QLatin1String(".QKF")) || !hasListExtension(first))
        return QString();
    const QString path = FindListFile(first);
    return !path.isEmpty() && HoldsDownloadList(path) ? path : QString();
}

// Queued by the first show, so that the windows and boxes it opens never run inside the show event.
void TMainForm::openOwnCommandLineFile()
{
    // The first argument is read unchecked, so a caller must make sure that the command line is
    // not empty.
    const QStringList &arguments = AppContext().CommandLine;
    const QString &first = arguments[0];
    if (IsPartialFileArgument(first)) {
        ResumeOrAddPartialFile(first);
        return;
    }
    if (!IsUrlListFileArgument(first)) {
        OpenListOrUrlFile(first, arguments.value(1), true);
        return;
    }
    const TUrlListFileArguments list = UrlListFileArguments(arguments);
    importUrlListFile(list.FileName, list.Referer);
}

void TMainForm::importUrlListFile(const QString &fileName, const QString &referer)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        AppException(std::runtime_error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()).toStdString()));
        return;
    }
    // The referer travels inside the text, as a SourceURL line ahead of the file's own lines, and
    // not in the Referer argument that OpenListOrUrlFile fills.
    const QString text = QStringLiteral("2\r\nSourceURL:") + referer + QStringLiteral("\r\n") +
                         decodeUtf8OrLegacyAnsiByLine(file.readAll());
    ImportUrls(TImportUrlsArguments{.Text = text});
}

void TMainForm::OpenListOrUrlFile(const QString &fileName, const QString &param, bool fromOwnCommandLine)
{
    // A param of 12 sets 12 and one of abc sets 0, while an empty one keeps the earlier value.
    if (!param.isEmpty())
        CatchAutoAcceptSeconds = parseInt32Strict(param).value_or(0);
    if (fileName.isEmpty() || fileName.contains(QLatin1String(".QKF")))
        return;
    const QString currentList = DownloadList ? DownloadList->ListPath : QString();
    // The own command line's list became the running one while the window was made.
    if (!fromOwnCommandLine && hasListExtension(fileName)) {
        const QString path = FindListFile(fileName);
        if (!path.isEmpty() && HoldsDownloadList(path)) {
            if (path != currentList)
                ListFiles->SwitchToListFile(path);
            return;
        }
    }
    // For the own command line, this is where a download list stops: it is running already and
    // must not be imported as URLs.
    if (!QFileInfo(fileName).isFile() || fileName == currentList || HoldsDownloadList(fileName))
        return;
    const QString optionsName = QStringLiteral("AddingURLOptions");
    QString tags = handOverValues.Value(optionsName);
    // A second argument that is no number may be option tags.
    if (tags.isEmpty() && CatchAutoAcceptSeconds == 0)
        tags = param;
    QString referer;
    QString cookies;
    ReadRefererAndCookies(tags, ProgrammOptions->ucwdt, referer, cookies);
    if (!referer.isEmpty() || !cookies.isEmpty())
        handOverValues.Take(optionsName);
    ImportUrls(TImportUrlsArguments{.FileName = fileName, .Referer = referer, .Cookies = cookies});
}

// True means that an add window was opened; a resumed download returns false, as does a file
// without a valid URL.
bool TMainForm::ResumeOrAddPartialFile(const QString &fileName)
{
    if (!DownloadList)
        return false;
    const qint32 id = DownloadList->FindByPartFile(fileName, true);
    if (id >= 0) {
        const QString ids = QString::number(id) + u' ';
        // A download in the trash is restored before StartByIDs gets its id.
        if (const TDownloadFileData *owner = DownloadList->FindByID(id);
            owner && owner->NodeID == TReservedNodeID::Trash)
            DownloadList->RestoreFromTrash(ids);
        DownloadList->StartByIDs(ids, false, false);
        return false;
    }
    const QString url = ReadUrlFromPartialFile(fileName);
    if (url.isEmpty() || !TURL(url).Valid)
        return false;
    const QFileInfo file(fileName);
    QString name = file.fileName();
    // The suffix goes wherever it stands: clip.mp4.QKF becomes clip.mp4, and clip.mp4.QKF.1
    // becomes clip.mp4.1.
    if (const qsizetype suffix = name.indexOf(QLatin1String(".QKF"), 0, Qt::CaseInsensitive); suffix >= 0)
        name.remove(suffix, 4);
    OpenAddDownloadWindow(nullptr, url, QString(), name, true, 0, QString(), NormalizeDir(file.absolutePath()), fileName,
                          QString(), QString(), QString(), 0);
    return true;
}
