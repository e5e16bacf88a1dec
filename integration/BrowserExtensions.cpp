/*
 * Opens an extension's page in an installed browser and switches that browser's integration, which
 * consists of a stored setting and native-messaging manifests. One fixed table links a browser's
 * name to its executables, its setting key and its manifests, and both opening functions work from
 * it. They start the browser first and touch the integration only once a start has succeeded.
 * Browsers with the same key share one setting, so a switch made through one of them writes or
 * removes the manifests of all of them.
 */
#include "integration/BrowserExtensions.h"

#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include "foundation/AppContext.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Regk4z.h"
#include "integration/BrowserHostManifests.h"

namespace {

struct TExtensionBrowser
{
    QString Name;           // lower case
    QStringList Programs;   // the executables to look for on the PATH, the preferred first
    QString IntegrationKey; // the integration value's name without "Int"
    QList<TBrowser> Manifests;
};

const QList<TExtensionBrowser> &extensionBrowsers()
{
    // Chromium stands in for Chrome where only it is installed, so the Chrome value covers both.
    static const QList<TExtensionBrowser> browsers = {
        {QStringLiteral("chrome"),
         {QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"),
          QStringLiteral("chromium")},
         QStringLiteral("chrome"),
         {TBrowser::Chrome, TBrowser::Chromium}},
        {QStringLiteral("edge"),
         {QStringLiteral("microsoft-edge")},
         QStringLiteral("edge"),
         {TBrowser::Edge}},
        {QStringLiteral("firefox"),
         {QStringLiteral("firefox"), QStringLiteral("firefox-esr")},
         QStringLiteral("firefox"),
         {TBrowser::Firefox}},
        {QStringLiteral("opera"), {QStringLiteral("opera")}, QStringLiteral("otherBrw"), {TBrowser::Opera}},
        {QStringLiteral("yandex"),
         {QStringLiteral("yandex-browser")},
         QStringLiteral("otherBrw"),
         {TBrowser::Yandex}},
        {QStringLiteral("vivaldi"),
         {QStringLiteral("vivaldi")},
         QStringLiteral("otherBrw"),
         {TBrowser::Vivaldi}},
        {QStringLiteral("brave"),
         {QStringLiteral("brave-browser")},
         QStringLiteral("otherBrw"),
         {TBrowser::Brave}},
    };
    return browsers;
}

// Compares exactly, so the name must already be in lower case. The pointer leads into the static
// table and stays valid; an unknown name gives null.
const TExtensionBrowser *findBrowser(const QString &name)
{
    for (const TExtensionBrowser &browser : extensionBrowsers())
        if (browser.Name == name)
            return &browser;
    return nullptr;
}

QString extensionPage(const TExtensionBrowser &browser, const QMap<QString, QString> &pages)
{
    const QString page = pages.value(browser.Name);
    if (!page.isEmpty())
        return page;
    // Used when the map has no entry for the browser or an empty one. The parts are joined without
    // a separator, so ProgramDir has to end in "/".
    return QUrl::fromLocalFile(AppContext().ProgramDir + QStringLiteral("browser-extension/install.html"))
        .toString();
}

bool startOnPage(const TExtensionBrowser &browser, const QMap<QString, QString> &pages)
{
    for (const QString &program : browser.Programs) {
        const QString executable = QStandardPaths::findExecutable(program);
        // The first executable found decides: if it fails to start, the result is false and the
        // remaining names are not tried.
        if (!executable.isEmpty())
            return QProcess::startDetached(executable, {extensionPage(browser, pages)});
    }
    return false;
}

QString integrationValueName(const QString &key)
{
    return key + QStringLiteral("Int");
}

// Sets the integration value of key and installs or removes the manifests of every browser it covers.
void setIntegration(TK4ZRegistry &settings, const QString &key, bool on)
{
    // Off is stored as an empty text, which is what integrationOn tests for. The setting is
    // written before the manifests and stays as written when one of them fails, which leads only
    // to a warning.
    settings.WriteSetting(integrationValueName(key), on ? QStringLiteral("1") : QString());
    for (const TExtensionBrowser &browser : extensionBrowsers())
        if (browser.IntegrationKey == key)
            for (const TBrowser manifest : browser.Manifests)
                if (!InstallBrowserHostManifest(manifest, on))
                    qWarning("Browser integration: the native-messaging manifest %s could not be %s",
                             qPrintable(BrowserHostManifestPath(manifest)), on ? "written" : "removed");
}

bool integrationOn(TK4ZRegistry &settings, const QString &key)
{
    return !settings.ReadSetting(integrationValueName(key)).isEmpty();
}

} // namespace

const QMap<QString, QString> &OwnBrowserExtensionPages()
{
    return MakerPages.BrowserExtensionPages;
}

bool OpenBrowserExtensionPage(const QString &browserName, bool onlyOnce, const QMap<QString, QString> &pages)
{
    const QString name = browserName.toLower();
    TK4ZRegistry settings = AppSettingsStore();
    const QString shownName = name + QStringLiteral("pluginshowed");
    // The stored mark blocks only the one-time offer; a call without onlyOnce opens the page
    // however often it was shown.
    if (onlyOnce && !settings.ReadSetting(shownName).isEmpty())
        return false;
    const TExtensionBrowser *browser = findBrowser(name);
    if (!browser || !startOnPage(*browser, pages))
        return false;
    // A first offer turns the integration on: inverting would let the browsers sharing a value cancel
    // each other out.
    setIntegration(settings, browser->IntegrationKey,
                   onlyOnce || !integrationOn(settings, browser->IntegrationKey));
    // Written last, after the page was opened: if the browser is not installed or does not start,
    // the offer can be made again later.
    if (onlyOnce)
        settings.WriteSetting(shownName, QStringLiteral("1"));
    return true;
}

bool OfferOtherBrowserExtensions(QString &names, const QMap<QString, QString> &pages)
{
    QStringList opened;
    // Each name must have an entry in the table, because the lookup result is dereferenced
    // unchecked. The capitalised form is what goes into names.
    for (const char *name : {"Opera", "Yandex", "Vivaldi", "Brave"})
        if (startOnPage(*findBrowser(QLatin1String(name).toString().toLower()), pages))
            opened.append(QLatin1String(name));
    // Set before the early return, so the caller's text is emptied when no browser could be
    // started.
    names = opened.join(QStringLiteral(", "));
    if (opened.isEmpty())
        return false;
    TK4ZRegistry settings = AppSettingsStore();
    const QString key = QStringLiteral("otherBrw");
    // Inverted once for the whole group, outside the loop: with two browsers opened, a switch for
    // each would go from off to on and back to off.
    setIntegration(settings, key, !integrationOn(settings, key));
    return true;
}
