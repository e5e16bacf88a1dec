/*
 * Tells whether a browser family is present for this user by looking for its profile folders under
 * the home folder. A constant table pairs families with relative paths, and the search ends at the
 * first match, so a family with several rows needs just one of them to exist.
 */
#include "platform/BrowserProfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

struct TProfileFolder
{
    TBrowserFamily Family;
    const char *Folder; // under the home folder
};

// Firefox may also live in its snap or flatpak home.
constexpr TProfileFolder profileFolders[] = {
    {TBrowserFamily::Chrome, ".config/google-chrome"},
    {TBrowserFamily::Chrome, ".config/chromium"},
    {TBrowserFamily::Edge, ".config/microsoft-edge"},
    {TBrowserFamily::Firefox, ".mozilla/firefox"},
    {TBrowserFamily::Firefox, "snap/firefox/common/.mozilla/firefox"},
    {TBrowserFamily::Firefox, ".var/app/org.mozilla.firefox/.mozilla/firefox"},
    {TBrowserFamily::Other, ".config/opera"},
    {TBrowserFamily::Other, ".config/yandex-browser"},
    {TBrowserFamily::Other, ".config/vivaldi"},
    {TBrowserFamily::Other, ".config/BraveSoftware"},
};

} // namespace

bool BrowserProfileExists(TBrowserFamily family)
{
    const QDir home(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    for (const TProfileFolder &profile : profileFolders) {
        // A plain file of that name does not count, while a symbolic link to a folder does, as
        // isDir follows links.
        if (profile.Family == family && QFileInfo(home.filePath(QLatin1String(profile.Folder))).isDir())
            return true;
    }
    return false;
}
