#include "platform/gui/DesktopLauncher.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace {

class TSystemDesktopLauncher final : public IDesktopLauncher
{
public:
    bool OpenUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

IDesktopLauncher *replacement = nullptr;

bool isOpenableScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("ftp");
}

} // namespace

IDesktopLauncher &DesktopLauncher()
{
    static TSystemDesktopLauncher system;
    return replacement ? *replacement : system;
}

void SetDesktopLauncher(IDesktopLauncher *launcher)
{
    replacement = launcher;
}

bool OpenOnDesktop(const QString &fileOrUrl)
{
    const QString text = fileOrUrl.trimmed();
    if (text.isEmpty())
        return false;
    const QUrl url(text);
    if (text.startsWith(u'/') || url.scheme().isEmpty())
        return DesktopLauncher().OpenUrl(QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath()));
    if (isOpenableScheme(url.scheme()) || url.isLocalFile())
        return DesktopLauncher().OpenUrl(url);
    qWarning("Not handed to the desktop: an address with the scheme \"%s\"", qPrintable(url.scheme()));
    return false;
}
