#include "platform/gui/DesktopLauncher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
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

namespace {

// A downloaded file must not start a program by a double click: what the desktop would run is shown instead.
bool openLocalFile(const QString &path)
{
    if (!RunsWhenOpened(path))
        return DesktopLauncher().OpenUrl(QUrl::fromLocalFile(path));
    qWarning("Shown in its folder rather than opened, since opening would run it: \"%s\"", qPrintable(path));
    return DesktopLauncher().ShowItem(path);
}

bool isRunnableType(const QMimeType &type)
{
    static const char *const runnable[] = {
        "application/x-desktop",        "application/x-shellscript",     "application/x-executable",
        "application/x-pie-executable", "application/x-sharedlib",       "application/x-ms-dos-executable",
        "application/x-msi",            "application/x-ms-shortcut",
    };
    for (const char *name : runnable)
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

} // namespace

bool RunsWhenOpened(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return false;
    // The name and the content may tell different types; either may be the one the desktop goes by.
    const QMimeDatabase types;
    const QMimeType byName = types.mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    const QMimeType byContent = types.mimeTypeForFile(file, QMimeDatabase::MatchContent);
    if (isRunnableType(byName) || isRunnableType(byContent))
        return true;
    // With an execute bit, a text may be taken for a script and an unknown file for a program; a song or a
    // document still opens in its application.
    const auto mayRun = [](const QMimeType &type) {
        return type.inherits(QStringLiteral("text/plain")) || type.name() == u"application/octet-stream";
    };
    return (file.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)) &&
           (mayRun(byName) || mayRun(byContent));
}

bool OpenOnDesktop(const QString &fileOrUrl)
{
    const QString text = fileOrUrl.trimmed();
    if (text.isEmpty())
        return false;
    const QUrl url(text);
    if (text.startsWith(u'/') || url.scheme().isEmpty())
        return openLocalFile(QFileInfo(text).absoluteFilePath());
    if (url.isLocalFile())
        return openLocalFile(url.toLocalFile());
    if (isOpenableScheme(url.scheme()))
        return DesktopLauncher().OpenUrl(url);
    qWarning("Not handed to the desktop: an address with the scheme \"%s\"", qPrintable(url.scheme()));
    return false;
}

namespace {

TProgramStarter programStarter;

// The words of a parameter text as a POSIX shell would split them, and nothing more: no variable, glob
// or command is expanded. Single quotes keep everything; inside double quotes and outside quotes a
// backslash keeps the next character.
QStringList argumentWords(const QString &text)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text[i];
        if (quote == u'\'' && character != u'\'') {
            word += character;
        } else if (character == u'\\' && quote != u'\'' && i + 1 < text.size()) {
            word += text[++i];
            inWord = true;
        } else if ((character == u'\'' || character == u'"') && (quote.isNull() || quote == character)) {
            quote = quote.isNull() ? character : QChar();
            inWord = true;
        } else if (character.isSpace() && quote.isNull()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += character;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

} // namespace

void SetProgramStarter(TProgramStarter starter)
{
    programStarter = std::move(starter);
}

bool RunProgram(const QString &file, const QString &parameters)
{
    const QFileInfo program(file);
    if (program.isFile() && program.isExecutable()) {
        const QStringList arguments = argumentWords(parameters);
        return programStarter ? programStarter(program.absoluteFilePath(), arguments)
                              : QProcess::startDetached(program.absoluteFilePath(), arguments);
    }
    // The parameters may hold what the user would not want in a log.
    if (!parameters.isEmpty())
        qWarning("Not a program, so opened without its parameters: \"%s\"", qPrintable(file));
    return OpenOnDesktop(file);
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
