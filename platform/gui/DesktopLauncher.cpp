#include "platform/gui/DesktopLauncher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

namespace {

class TSystemDesktopLauncher final : public IDesktopLauncher
{
public:
    TSystemDesktopLauncher() = default;
    explicit TSystemDesktopLauncher(const QDBusConnection &bus) : bus(bus) {}
    bool OpenUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
    bool ShowItem(const QString &path) override { return ShowItems({path}); }
    bool ShowItems(const QStringList &paths) override;

private:
    // The session's bus, taken at the first use.
    std::optional<QDBusConnection> bus;
};

constexpr int FileManagerTimeoutMs = 2000;

// File managers that speak the freedesktop interface select the files; any other desktop opens their
// folders.
bool TSystemDesktopLauncher::ShowItems(const QStringList &paths)
{
    const QString fileManager = QStringLiteral("org.freedesktop.FileManager1");
    QDBusMessage call = QDBusMessage::createMethodCall(fileManager, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       fileManager, QStringLiteral("ShowItems"));
    QStringList uris;
    for (const QString &path : paths)
        uris.append(QUrl::fromLocalFile(path).toString());
    call << uris << QString();
    if (!bus)
        bus = QDBusConnection::sessionBus();
    if (bus->isConnected() && bus->call(call, QDBus::Block, FileManagerTimeoutMs).type() == QDBusMessage::ReplyMessage)
        return true;
    QStringList folders;
    for (const QString &path : paths) {
        if (const QString folder = QFileInfo(path).absolutePath(); !folders.contains(folder))
            folders.append(folder);
    }
    bool opened = true;
    for (const QString &folder : folders)
        opened = OpenUrl(QUrl::fromLocalFile(folder)) && opened;
    return opened;
}

IDesktopLauncher *replacement = nullptr;

bool isOpenableScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("ftp");
}

} // namespace

bool IDesktopLauncher::ShowItems(const QStringList &paths)
{
    bool shown = true;
    for (const QString &path : paths)
        shown = ShowItem(path) && shown;
    return shown;
}

IDesktopLauncher &DesktopLauncher()
{
    static TSystemDesktopLauncher system;
    return replacement ? *replacement : system;
}

std::unique_ptr<IDesktopLauncher> NewDesktopLauncher(const QDBusConnection &bus)
{
    return std::make_unique<TSystemDesktopLauncher>(bus);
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

namespace {

// A query part in the address could fill in a whole message the user never wrote.
bool isPlainMailAddress(const QString &address)
{
    static const QRegularExpression plainAddress(QStringLiteral(R"(^[^\s?&%<>"/:@]+@[^\s?&%<>"/:@]+$)"));
    if (plainAddress.match(address).hasMatch())
        return true;
    qWarning("Not handed to the mail program: \"%s\" is no plain mail address", qPrintable(address));
    return false;
}

QString percentEncoded(const QString &text, const QByteArray &kept = {})
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kept));
}

} // namespace

bool OpenMailLink(const QString &address)
{
    if (!isPlainMailAddress(address))
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    return DesktopLauncher().OpenUrl(url);
}

QString MailLink(const TMailDraft &draft)
{
    QString recipient = draft.Address;
    if (!recipient.isEmpty() && !draft.Name.isEmpty())
        recipient = draft.Name + QStringLiteral(" <") + recipient + u'>';
    return QStringLiteral("mailto:") + percentEncoded(recipient, "@") + QStringLiteral("?subject=") +
           percentEncoded(draft.Subject) + QStringLiteral("&body=") + percentEncoded(draft.Body);
}

bool OpenMailLink(const TMailDraft &draft)
{
    if (!draft.Address.isEmpty() && !isPlainMailAddress(draft.Address))
        return false;
    return DesktopLauncher().OpenUrl(QUrl(MailLink(draft), QUrl::StrictMode));
}
