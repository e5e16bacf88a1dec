/*
 * Tests the manifests through which browsers find the native-messaging host.
 * InstallBrowserHostManifest writes one when given true and removes it when given false; the tests
 * read the outcome back from the path BrowserHostManifestPath names. They work in temporary
 * folders and cover the contents and file mode, a symbolic link standing in the manifest's place,
 * and removal by the uninstaller.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "app/Uninstall.h"
#include "integration/BrowserHostManifests.h"
#include "integration/browserhost/BrowserExtensionIds.h"

namespace {

// A manifest that cannot be opened or parsed gives an empty object, so the field checks fail
// instead of the read.
QJsonObject manifestOf(TBrowser browser)
{
    QFile file(BrowserHostManifestPath(browser));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

TEST(BrowserHostManifests, EachBrowserFindsTheHostAndOnlyTheProgramsExtensionMayStartIt)
{
    TestFolders folders;
    const QString host = AppContext().ProgramDir + "tarvelo-browser-host";
    struct Case
    {
        TBrowser browser;
        QString path;
        QString allowedKey;
        QString allowed;
    };
    // The two families name the extension differently: Chrome by an origin with scheme and closing
    // slash, Firefox by the bare id under another key.
    const Case cases[] = {
        {TBrowser::Chrome, folders.configDir() + "google-chrome/NativeMessagingHosts/tarvelo.handoff.json",
         "allowed_origins", "chrome-extension://" + ChromiumExtensionId + "/"},
        {TBrowser::Firefox, folders.homeDir() + ".mozilla/native-messaging-hosts/tarvelo.handoff.json",
         "allowed_extensions", FirefoxExtensionId},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.allowedKey.toStdString());
        EXPECT_EQ(BrowserHostManifestPath(c.browser), c.path);
        ASSERT_TRUE(InstallBrowserHostManifest(c.browser, true));
        const QJsonObject manifest = manifestOf(c.browser);
        EXPECT_EQ(manifest.value("name").toString(), "tarvelo.handoff");
        EXPECT_EQ(manifest.value("path").toString(), host);
        EXPECT_TRUE(QFileInfo(manifest.value("path").toString()).isAbsolute());
        EXPECT_EQ(manifest.value("type").toString(), "stdio");
        // Compares the whole array, so a second allowed extension would fail too.
        EXPECT_EQ(manifest.value(c.allowedKey).toArray(), QJsonArray{c.allowed});
        // Only the owner may write the file; everyone may read it.
        EXPECT_EQ(fileModeOf(c.path), 0644u);
        EXPECT_TRUE(InstallBrowserHostManifest(c.browser, false));
        EXPECT_FALSE(QFileInfo::exists(c.path));
        // Removing a manifest that is already gone counts as success.
        EXPECT_TRUE(InstallBrowserHostManifest(c.browser, false));
    }
}

TEST(BrowserHostManifests, ALinkPlantedAtTheNameIsReplacedNotFollowed)
{
    TestFolders folders;
    const QString target = folders.writeFile("victim.txt", "keep");
    const QString path = BrowserHostManifestPath(TBrowser::Chromium);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    // Writing through this link would replace "keep" in the victim file, which is read back below.
    ASSERT_TRUE(QFile::link(target, path));

    ASSERT_TRUE(InstallBrowserHostManifest(TBrowser::Chromium, true));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(manifestOf(TBrowser::Chromium).value("name").toString(), "tarvelo.handoff");
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "keep");

    // The install left a regular file here, and QFile::link does not overwrite an existing name.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(target, path));
    // Removal has to take away the link itself and leave the file it points to.
    EXPECT_TRUE(InstallBrowserHostManifest(TBrowser::Chromium, false));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST(BrowserHostManifests, UninstallRemovesTheManifestsOfEveryBrowser)
{
    TestFolders folders;
    // Every manifest has to be there first, or the checks after the uninstall would pass with
    // nothing removed.
    for (const TBrowser browser : AllBrowsers())
        ASSERT_TRUE(InstallBrowserHostManifest(browser, true));
    RunUninstall();
    for (const TBrowser browser : AllBrowsers())
        EXPECT_FALSE(QFileInfo::exists(BrowserHostManifestPath(browser))) << qPrintable(BrowserHostManifestPath(browser));
}
