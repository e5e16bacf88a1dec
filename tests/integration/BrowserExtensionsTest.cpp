#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "LogCapture.h"
#include "ProgramsOnPath.h"
#include "TestFolders.h"
#include "foundation/Regk4z.h"
#include "integration/BrowserExtensions.h"
#include "integration/BrowserHostManifests.h"

namespace {

// A temporary home with a PATH holding only the stand-in browsers put there; each records its arguments
// in a file named after it.
class StandInBrowsers
{
public:
    StandInBrowsers() { QDir().mkpath(binDir()); }

    QString binDir() const { return folders.root() + QStringLiteral("bin/"); }
    QString recordOf(const QString &program) const
    {
        return folders.root() + program + QStringLiteral(".args");
    }
    void install(const QString &program) const
    {
        // A failed ASSERT returns from this helper only; the calling test runs on.
        ASSERT_TRUE(writeRecordingProgram(binDir() + program, recordOf(program)));
    }
    // The arguments program was started with, once it has recorded them; empty when it never was.
    QStringList argumentsOf(const QString &program) const
    {
        // The program runs as a process of its own, so its record may appear some time after the
        // call that started it.
        QFile record(recordOf(program));
        if (!waitUntil([&] { return record.exists(); }) || !record.open(QIODevice::ReadOnly))
            return {};
        // One argument to a line; skipping empty parts removes the one after a final line break,
        // but would also hide an empty argument.
        return QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Looks once without waiting, so false means only that there is no record so far.
    bool started(const QString &program) const { return QFileInfo::exists(recordOf(program)); }
    QString setting(const QString &name) const { return AppSettingsStore().ReadSetting(name); }
    void store(const QString &name, const QString &value) const
    {
        AppSettingsStore().WriteSetting(name, value);
    }

    // Has to be declared before path, whose initialiser calls binDir() and so needs the root
    // folder.
    TestFolders folders;
    OnlyPath path{binDir()};
};

bool manifestInstalled(TBrowser browser)
{
    return QFileInfo::exists(BrowserHostManifestPath(browser));
}

QString installPageUrl()
{
    return QUrl::fromLocalFile(AppContext().ProgramDir + "browser-extension/install.html").toString();
}

} // namespace

TEST(BrowserExtensions, ABrowserAlreadyOfferedOrNotInstalledIsRefusedWithNoValueTouched)
{
    struct Case
    {
        const char *name;
        QString browser;
        bool onlyOnce;
        QString installed; // the one stand-in on the PATH
    };
    const Case cases[] = {
        {"offered before", "Chrome", true, "google-chrome"},
        {"not on the PATH", "Firefox", false, "google-chrome"},
        {"no such browser", "Netscape", false, "google-chrome"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandInBrowsers browsers;
        browsers.install(c.installed);
        // Stored in every case, but only the first case passes onlyOnce; the other two have to be
        // refused because their browser is not found.
        browsers.store("chromepluginshowed", "1");
        EXPECT_FALSE(OpenBrowserExtensionPage(c.browser, c.onlyOnce));
        EXPECT_FALSE(browsers.started(c.installed));
        EXPECT_EQ(browsers.setting("chromeInt"), "");
        EXPECT_EQ(browsers.setting("firefoxInt"), "");
        EXPECT_EQ(browsers.setting("firefoxpluginshowed"), "");
        EXPECT_FALSE(manifestInstalled(TBrowser::Chrome));
        EXPECT_FALSE(manifestInstalled(TBrowser::Firefox));
    }
}

TEST(BrowserExtensions, EachOpeningSwitchesTheIntegrationValueAndItsManifests)
{
    StandInBrowsers browsers;
    browsers.install("google-chrome");

    // An opening without onlyOnce toggles: chromeInt goes from empty to "1" here and back to empty
    // at the second call, and the manifests come and go with it.
    ASSERT_TRUE(OpenBrowserExtensionPage("Chrome", false));
    EXPECT_EQ(browsers.argumentsOf("google-chrome"), QStringList{installPageUrl()});
    EXPECT_EQ(browsers.setting("chromeInt"), "1");
    EXPECT_TRUE(manifestInstalled(TBrowser::Chrome));
    EXPECT_TRUE(manifestInstalled(TBrowser::Chromium));
    // The offered mark belongs to onlyOnce calls, so this one leaves it unset.
    EXPECT_EQ(browsers.setting("chromepluginshowed"), "");

    // The first record has to go, or argumentsOf would find it at once and pass without a second
    // start.
    ASSERT_TRUE(QFile::remove(browsers.recordOf("google-chrome")));
    ASSERT_TRUE(OpenBrowserExtensionPage("CHROME", false));
    EXPECT_FALSE(browsers.argumentsOf("google-chrome").isEmpty());
    EXPECT_EQ(browsers.setting("chromeInt"), "");
    EXPECT_FALSE(manifestInstalled(TBrowser::Chrome));
    EXPECT_FALSE(manifestInstalled(TBrowser::Chromium));
}

TEST(BrowserExtensions, OfferedOnceMarksTheBrowserTurnsItsIntegrationOnAndChromiumStandsInForChrome)
{
    StandInBrowsers browsers;
    browsers.install("chromium");
    browsers.install("firefox-esr");
    // Already on before the offer: a toggle would empty the value, while a one-time offer has to
    // leave it at "1".
    browsers.store("chromeInt", "1");

    ASSERT_TRUE(OpenBrowserExtensionPage("Chrome", true));
    EXPECT_EQ(browsers.argumentsOf("chromium"), QStringList{installPageUrl()});
    EXPECT_EQ(browsers.setting("chromeInt"), "1");
    EXPECT_TRUE(manifestInstalled(TBrowser::Chromium));
    EXPECT_EQ(browsers.setting("chromepluginshowed"), "1");

    ASSERT_TRUE(OpenBrowserExtensionPage("firefox", true));
    EXPECT_FALSE(browsers.argumentsOf("firefox-esr").isEmpty());
    EXPECT_EQ(browsers.setting("firefoxInt"), "1");
    EXPECT_TRUE(manifestInstalled(TBrowser::Firefox));
    // Refused by the mark the call before it left, so the value is not touched again.
    EXPECT_FALSE(OpenBrowserExtensionPage("Firefox", true));
    EXPECT_EQ(browsers.setting("firefoxInt"), "1");
}

TEST(BrowserExtensions, TheBrowsersOwnPageIsOpenedWhenTheTableHoldsOne)
{
    StandInBrowsers browsers;
    browsers.install("microsoft-edge");
    // The keys are in lower case while the call passes "Edge", so the page is found whatever the
    // case of the name.
    const QMap<QString, QString> pages{{"edge", "https://extensions.example/edge"},
                                       {"chrome", "https://extensions.example/chrome"}};
    ASSERT_TRUE(OpenBrowserExtensionPage("Edge", false, pages));
    EXPECT_EQ(browsers.argumentsOf("microsoft-edge"), QStringList{"https://extensions.example/edge"});
    EXPECT_EQ(browsers.setting("edgeInt"), "1");
    EXPECT_TRUE(manifestInstalled(TBrowser::Edge));
}

TEST(BrowserExtensions, TheOtherBrowsersAreNamedAndSwitchTheirSharedValueOnce)
{
    {
        SCOPED_TRACE("Opera and Brave installed");
        StandInBrowsers browsers;
        browsers.install("opera");
        browsers.install("brave-browser");
        // Filled beforehand to show that the call overwrites the text, even with an empty one when
        // no browser is found.
        QString names = "stale";
        ASSERT_TRUE(OfferOtherBrowserExtensions(names));
        EXPECT_EQ(names, "Opera, Brave");
        EXPECT_EQ(browsers.argumentsOf("opera"), QStringList{installPageUrl()});
        EXPECT_EQ(browsers.argumentsOf("brave-browser"), QStringList{installPageUrl()});
        // Two browsers were opened but the value was switched once; one switch for each would have
        // toggled it back to empty.
        EXPECT_EQ(browsers.setting("otherBrwInt"), "1");
        // The four share one value, so Yandex and Vivaldi get their manifests although neither is
        // installed.
        for (const TBrowser browser : {TBrowser::Opera, TBrowser::Yandex, TBrowser::Vivaldi, TBrowser::Brave})
            EXPECT_TRUE(manifestInstalled(browser));
        EXPECT_FALSE(manifestInstalled(TBrowser::Chrome));
        EXPECT_EQ(browsers.setting("operapluginshowed"), "");
    }
    {
        SCOPED_TRACE("none installed");
        StandInBrowsers browsers;
        // Chrome has a value of its own and does not count among the others, so nothing is opened
        // and otherBrwInt stays as stored.
        browsers.install("google-chrome");
        browsers.store("otherBrwInt", "1");
        QString names = "stale";
        EXPECT_FALSE(OfferOtherBrowserExtensions(names));
        EXPECT_EQ(names, "");
        EXPECT_EQ(browsers.setting("otherBrwInt"), "1");
    }
}

TEST(BrowserExtensions, AManifestThatCannotBeWrittenIsLoggedAndTheValueStillFollowsTheUser)
{
    StandInBrowsers browsers;
    browsers.install("firefox");
    // A file where the manifests' folder belongs.
    browsers.folders.writeFile("home/.mozilla", "not a folder");
    // Makes sure the obstacle works: the manifest's path leads through a plain file, so its folder
    // cannot exist.
    ASSERT_FALSE(QFileInfo(QFileInfo(BrowserHostManifestPath(TBrowser::Firefox)).path()).isDir());
    // Has to be in place before the call whose log line is looked for.
    LogCapture log;

    ASSERT_TRUE(OpenBrowserExtensionPage("Firefox", false));
    EXPECT_EQ(browsers.setting("firefoxInt"), "1");
    EXPECT_FALSE(manifestInstalled(TBrowser::Firefox));
    EXPECT_TRUE(log.contains(BrowserHostManifestPath(TBrowser::Firefox) + " could not be written"));
}
