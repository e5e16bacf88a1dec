// Finished pages and playlists that lead to further downloads: a page's images, a playlist's entries.
#include "downloads/DownloadFileData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "downloads/DownloadFileList.h"
#include "downloads/ImgLinksEngine.h"
#include "downloads/M3UEngine.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int PageImagesQuestionID = 14270;
constexpr int PageImagesCheckBoxID = 14271;
const QString OtherSitesFolder = QStringLiteral("Other");

// The page text holds the page's bytes one per character; an address or path goes in as UTF-8.
QString asPageBytes(const QString &text)
{
    return QString::fromLatin1(text.toUtf8());
}

QString fromPageBytes(const QString &pageText)
{
    return QString::fromUtf8(pageText.toLatin1());
}

// The folder below folder that mirrors the address's own folders.
QString mirroredFolder(const QString &folder, const QString &address)
{
    return NormalizeDir(folder + u'/' + URLToSubfolderPath(address, false));
}

// "../" for each folder of the page's address: the way from the saved page back up to the site folder.
QString pathToSiteFolder(const TURL &page)
{
    const qsizetype depth = page.Document.section(u'?', 0, 0).count(u'/') - 1;
    return depth > 0 ? QStringLiteral("../").repeated(depth) : QStringLiteral("./");
}

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && CommitWhole(file, bytes);
}

} // namespace

bool TDownloadFileData::ExtractPageImages()
{
    QStringList links;
    QString pageText;
    if (!List || !ParsedURL || ExtractImageLinks(FileName, URL, links, pageText) < 1)
        return false;
    if (Options && Options->UseAskGetImgSrcForTextHtmlFiles && !askForPageImages(int(links.size())))
        return false;
    const QString siteFolder = GetSiteFolder(FileName, ParsedURL->Host, Options ? Options->DefaultSaveFolder : QString());
    const QString folder = siteFolder.chopped(1);
    const QString prefix = pathToSiteFolder(*ParsedURL);
    for (const QString &link : std::as_const(links)) {
        const QString address = fromPageBytes(link);
        const QString imageFolder = address.contains(ParsedURL->Host)
                                        ? mirroredFolder(folder, address)
                                        : mirroredFolder(folder + u'/' + OtherSitesFolder, address);
        addPageImage(address, imageFolder, &link == &links.constLast());
        const QString local = prefix + imageFolder.mid(siteFolder.size()) + TURL(address).FileName;
        pageText.replace(link, asPageBytes(local));
    }

    const QString oldName = ExtractFileName(FileName);
    const qsizetype dot = oldName.lastIndexOf(u'.');
    const QString name = oldName.toLower().endsWith(QStringLiteral(".htm"))
                             ? oldName
                             : (dot > 0 ? oldName.left(dot) : oldName) + QStringLiteral(".html");
    const QString dir = mirroredFolder(folder, URL);
    QDir().mkpath(dir);
    const QString rewritten = dir + name;
    if (!writeWhole(rewritten, pageText.toLatin1()))
        return false;
    // The rewritten page takes the place of the download's own file where it was saved in the site folder;
    // a file of the same name there that is not the download's is the user's.
    const QString oldPath = dir + oldName;
    const bool ownFile = QDir::cleanPath(QFileInfo(FileName).absoluteFilePath()) ==
                         QDir::cleanPath(QFileInfo(oldPath).absoluteFilePath());
    if (name != oldName && ownFile && IsPlainFile(oldPath))
        QFile::remove(oldPath);
    SetFileName(rewritten);
    return true;
}

// The question before a page's images are fetched; its check box ("Always download images of pages") turns
// the question off for good.
bool TDownloadFileData::askForPageImages(int count)
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return false;
    TMessageBox box = DownloadQuestionBox(*window, PageImagesQuestionID, 60, QStringLiteral("YES NO"),
                                          QStringLiteral("YES"));
    box.Text = FormatTemplate(window->LanguageText(TLanguageSection::UserMessages, PageImagesQuestionID),
                              URLWithoutUserInfo(URL), QString::number(count));
    const QString checkBox = window->LanguageText(TLanguageSection::UserMessages, PageImagesCheckBoxID);
    bool askAgain = true;
    const int answer = window->ShowMessageBoxDontAsk(box, checkBox, askAgain, false);
    if (!askAgain) {
        Options->UseAskGetImgSrcForTextHtmlFiles = false;
        Options->Save();
    }
    return answer == MessageBoxYes;
}

void TDownloadFileData::addPageImage(const QString &address, const QString &folder, bool last)
{
    TNewDownload image;
    image.URL = address;
    image.SaveDir = folder;
    // The page's login goes only to images on the page's own origin.
    if (IsOwnOrigin(TURL(address))) {
        image.UseLogin = UseLogin > 0;
        image.User = User;
        image.Password = Password;
    }
    image.MaxSections = MaxSections;
    image.Referer = URL;
    image.NodeID = NodeID;
    image.FinishNow = last;
    image.ImgSrcForID = ID;
    image.ProxyID = ProxyID;
    image.FTPSSLType = FTPSSLType;
    image.UpdateExisting = true;
    image.videoq = -1;
    List->AddDownload(image);
}

bool TDownloadFileData::ImportPlaylistFile()
{
    QString lines;
    bool hasMedia = false;
    if (ParseM3UPlaylist(FileName, URL, lines, hasMedia) < 1 || hasMedia)
        return false;
    const QString listFile = AppContext().TempDir + QString::number(ID) + QStringLiteral(".txtd");
    IMainWindowServices *window = AppContext().MainWindow;
    if (writeWhole(listFile, lines.toUtf8()) && window)
        window->QueueListImport(listFile);
    return true;
}
