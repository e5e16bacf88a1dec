#pragma once

#include <QList>
#include <QString>

// The browsers whose native messaging can start the program's host.
enum class TBrowser
{
    Chrome,
    Chromium,
    Edge,
    Brave,
    Vivaldi,
    Opera,
    Yandex,
    Firefox
};

const QList<TBrowser> &AllBrowsers();

// The per-user native-messaging manifest of browser: the file its browser reads to find the host.
QString BrowserHostManifestPath(TBrowser browser);

// Writes (install) or removes the manifest of browser; it names the host beside the program and lets only
// the program's extension start it. False when it could not be written or removed.
bool InstallBrowserHostManifest(TBrowser browser, bool install);

// Removes the manifests of every browser.
void RemoveBrowserHostManifests();
