/*
 * Writes and deletes the JSON files through which browsers find the native-messaging host. One
 * table ties a browser to its folder, and the manifest path, the list of browsers and the removal
 * of all manifests derive from it. Writing creates the folder, saves the text and then opens the
 * file for reading; the first step that fails ends it with false.
 */
#include "integration/BrowserHostManifests.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include "foundation/AppContext.h"
#include "foundation/FileOps.h"
#include "integration/browserhost/BrowserExtensionIds.h"

namespace {

// Where each browser looks for the manifests of the user: the Chromium family under the configuration
// folder, Firefox under the home folder.
struct TManifestFolder
{
    TBrowser Browser;
    const char *ConfigFolder; // under the configuration folder; none for Firefox
};

// Each value of TBrowser needs a row: one without would get an empty folder, and so a path
// relative to the working directory.
constexpr TManifestFolder manifestFolders[] = {
    {TBrowser::Chrome, "google-chrome"},
    {TBrowser::Chromium, "chromium"},
    {TBrowser::Edge, "microsoft-edge"},
    {TBrowser::Brave, "BraveSoftware/Brave-Browser"},
    {TBrowser::Vivaldi, "vivaldi"},
    {TBrowser::Opera, "opera"},
    {TBrowser::Yandex, "yandex-browser"},
    {TBrowser::Firefox, nullptr},
};

QString manifestFolder(TBrowser browser)
{
    for (const TManifestFolder &entry : manifestFolders) {
        if (entry.Browser != browser)
            continue;
        if (!entry.ConfigFolder)
            return QDir::homePath() + QStringLiteral("/.mozilla/native-messaging-hosts/");
        // With the usual ~/.config, Chrome gives ~/.config/google-chrome/NativeMessagingHosts/.
        // The closing slash matters, as the file name is appended directly.
        return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) + u'/' +
               QString::fromLatin1(entry.ConfigFolder) + QStringLiteral("/NativeMessagingHosts/");
    }
    return QString();
}

QByteArray manifestText(TBrowser browser)
{
    // On Linux the browsers accept only an absolute path to the host.
    QJsonObject manifest{{QStringLiteral("name"), BrowserHostName},
                         {QStringLiteral("description"), QStringLiteral("Hands links from the browser to Tarvelo")},
                         {QStringLiteral("path"), QDir(AppContext().ProgramDir).absoluteFilePath(BrowserHostProgram)},
                         {QStringLiteral("type"), QStringLiteral("stdio")}};
    // Firefox knows an extension by its id, the Chromium family by its origin, hence the two keys.
    if (browser == TBrowser::Firefox)
        manifest.insert(QStringLiteral("allowed_extensions"), QJsonArray{FirefoxExtensionId});
    else
        manifest.insert(QStringLiteral("allowed_origins"), QJsonArray{ChromiumExtensionOrigin()});
    return QJsonDocument(manifest).toJson();
}

bool writeManifest(TBrowser browser)
{
    const QString path = BrowserHostManifestPath(browser);
    // The save file would write through a link planted at the name; the link itself goes instead.
    if (!QDir().mkpath(QFileInfo(path).path()) || (QFileInfo(path).isSymLink() && !QFile::remove(path)))
        return false;
    // QSaveFile replaces the manifest only on commit, so a failed write leaves the former one in
    // place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !CommitWhole(file, manifestText(browser)))
        return false;
    // The browser reads it, whoever it runs as.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ReadOther);
}

} // namespace

const QList<TBrowser> &AllBrowsers()
{
    static const QList<TBrowser> browsers = [] {
        QList<TBrowser> all;
        for (const TManifestFolder &entry : manifestFolders)
            all.append(entry.Browser);
        return all;
    }();
    return browsers;
}

QString BrowserHostManifestPath(TBrowser browser)
{
    return manifestFolder(browser) + BrowserHostName + QStringLiteral(".json");
}

bool InstallBrowserHostManifest(TBrowser browser, bool install)
{
    if (install)
        return writeManifest(browser);
    const QFileInfo manifest(BrowserHostManifestPath(browser));
    // exists() follows a link and is false for a dangling one, which must still be removed. A
    // manifest already gone counts as success.
    if (!manifest.exists() && !manifest.isSymLink())
        return true;
    return QFile::remove(manifest.filePath());
}

void RemoveBrowserHostManifests()
{
    // The result is ignored so that one failure does not keep the others from being removed.
    for (const TBrowser browser : AllBrowsers())
        InstallBrowserHostManifest(browser, false);
}
