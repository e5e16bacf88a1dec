/*
 * Answers questions about the desktop and the computer, mostly by passing them on: keyboard, sound
 * and window requests go to the main window services found through AppContext(), the others to
 * SystemFacilities(). The main window is looked up afresh on each call and may be null; the
 * functions then return false or 0, or do nothing. Real work is done here for proxy lists, which
 * are split into host and port, and for cloud-storage clients, whose folders are looked for in the
 * home folder and in the clients' own settings.
 */
#include "foundation/SystemHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonDocument>

#include "foundation/AppContext.h"
#include "foundation/Numbers.h"
#include "platform/EnvironmentProxy.h"
#include "platform/SystemFacilities.h"
#include "services/MainWindowServices.h"
#include "foundation/ExtFunc.h"

namespace {

constexpr int defaultProxyPort = 3128;
// Handed to both ListDialUpConnections calls, so that finding and hanging up work with the same
// limit.
constexpr int maxDialUpConnections = 11;
constexpr int computerNameLength = 15;

bool modifierDown(TModifierKey key)
{
    IMainWindowServices *mainWindow = AppContext().MainWindow;
    return mainWindow && mainWindow->IsModifierKeyDown(key);
}

// Refused without the user's say, the request is repeated with the session manager allowed to ask for
// authorisation.
bool requestPowerAction(TPowerAction action)
{
    ISystemFacilities &system = SystemFacilities();
    return system.RequestPowerAction(action, false) || system.RequestPowerAction(action, true);
}

// "host:port" as host and port; a missing or bad port gives the default. Brackets of an IPv6 host go.
void splitHostPort(const QString &entry, QString &host, int &port)
{
    // An IPv6 host has colons of its own, so with brackets the port's colon is searched only from
    // the closing one: "[::1]:8080" gives "::1" and 8080. A plain "proxy" has no colon and gets
    // port 3128.
    qsizetype colon = entry.indexOf(u':');
    if (entry.startsWith(u'[') && entry.contains(u']')) {
        const qsizetype close = entry.indexOf(u']');
        host = entry.mid(1, close - 1);
        colon = entry.indexOf(u':', close);
    } else {
        host = colon < 0 ? entry : entry.left(colon);
    }
    // Only a missing port or one that does not parse falls back to the default. A number that
    // parses is taken as it is; GetIEProxySettings turns down one of 0 or below.
    const std::optional<qint32> number = colon < 0 ? std::nullopt : parseInt32Strict(entry.mid(colon + 1));
    port = number.value_or(defaultProxyPort);
}

bool folderExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty text, in which the callers then find no setting.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A client that is not found still makes an entry, with an empty Folder, because
// GetCloudFoldersXML counts ids by position.
struct TCloudFolder
{
    QString Name;
    QString Folder; // ends with "/"; empty when the client is not there
};

// Takes the first of subfolders that exists, so their order is the order of preference. The parts
// are joined without a separator, so profile must end with "/": "/home/u/" and "Dropbox" give
// "/home/u/Dropbox/Downloads/". Only the client's folder is checked, not "Downloads" inside it.
TCloudFolder profileFolder(const QString &profile, const QString &name,
                           std::initializer_list<QString> subfolders)
{
    for (const QString &subfolder : subfolders) {
        if (folderExists(profile + subfolder))
            return {name, profile + subfolder + QStringLiteral("/Downloads/")};
    }
    return {name, QString()};
}

// An empty configured path fails folderExists and so gives an empty Folder. NormalizeDir is relied
// on for the closing slash, since "Downloads/" is appended directly.
TCloudFolder configuredFolder(const QString &name, const QString &configured)
{
    return {name,
            folderExists(configured) ? NormalizeDir(configured) + QStringLiteral("Downloads/") : QString()};
}

// The name goes with the folder, so the client is shown under the name of the variant that was
// found; fallback may be empty too. Both arguments are worked out before the call, so a client's
// settings are read even when its standard folder exists.
TCloudFolder firstFound(const TCloudFolder &preferred, const TCloudFolder &fallback)
{
    return preferred.Folder.isEmpty() ? fallback : preferred;
}

QString cloudFolderTags(int id, const TCloudFolder &cloud, int iconIndex)
{
    // One pass of arg(): a "%" in a name or folder is not taken for a placeholder.
    return QStringLiteral(
               "<CLID>%1</CLID><CLNAME>%2</CLNAME><CLICONINDEX>%3</CLICONINDEX><CLFOLDER>%4</CLFOLDER>")
        .arg(QString::number(id), cloud.Name, QString::number(iconIndex), cloud.Folder);
}

} // namespace

bool AltDown()
{
    return modifierDown(TModifierKey::Alt);
}

bool CtrlDown()
{
    return modifierDown(TModifierKey::Ctrl);
}

bool ShiftDown()
{
    return modifierDown(TModifierKey::Shift);
}

int ShellOpen(QObject *, const QString &FileOrURL, const QString &Params)
{
    IMainWindowServices *mainWindow = AppContext().MainWindow;
    if (!mainWindow)
        return 0;
    // 33 and 31 lie on either side of ShellOpenFailed, so a caller can compare with that alone;
    // the 0 above counts as failure too.
    return mainWindow->OpenWithApplication(FileOrURL, Params) ? ShellOpenDone : ShellOpenNoAssociation;
}

void PlaySoundFile(const QString &WavFile, bool Enabled)
{
    IMainWindowServices *mainWindow = AppContext().MainWindow;
    // isFile() is false for folders and for an empty path as well as for missing files.
    if (Enabled && mainWindow && QFileInfo(WavFile).isFile())
        mainWindow->PlaySound(WavFile);
}

bool ShutDownComputer()
{
    return requestPowerAction(TPowerAction::PowerOff);
}

bool SuspendComputer(bool Standby)
{
    return requestPowerAction(Standby ? TPowerAction::Suspend : TPowerAction::Hibernate);
}

bool IsRasAvailable()
{
    return SystemFacilities().DialUpAvailable();
}

bool HangUpRasConnections(const QString &EntryName)
{
    ISystemFacilities &system = SystemFacilities();
    QList<TDialUpConnection> connections;
    if (!system.ListDialUpConnections(maxDialUpConnections, connections))
        return false;
    for (const TDialUpConnection &connection : connections) {
        if (EntryName.isEmpty() || connection.EntryName == EntryName)
            system.HangUpDialUpConnection(connection.Handle);
    }
    // True says that the connections could be listed, not that one was hung up: a name without a
    // match ends here too.
    return true;
}

bool FindRasConnection(const QString &EntryName, quintptr &Handle)
{
    QList<TDialUpConnection> connections;
    if (!SystemFacilities().ListDialUpConnections(maxDialUpConnections, connections))
        return false;
    for (const TDialUpConnection &connection : connections) {
        // With an empty name one active connection is answer enough, and Handle keeps the caller's
        // value, as it does when nothing matches.
        if (EntryName.isEmpty())
            return true;
        if (connection.EntryName == EntryName) {
            Handle = connection.Handle;
            return true;
        }
    }
    return false;
}

bool IsInternetConnected()
{
    return SystemFacilities().HasDefaultRoute();
}

bool GetIEProxySettings(const QString &Scheme, QString &Host, int &Port, QString &User, QString &Password,
                        QString &Bypass)
{
    // Cleared first: a list without this scheme must not let the caller's old values pass as found.
    Host.clear();
    Port = 0;
    const ISystemFacilities &system = SystemFacilities();
    const TEnvironmentProxy proxy = ReadEnvironmentProxy(system);
    if (!proxy.ProxyList.isEmpty())
        ParseIEProxyServer(proxy.ProxyList, Scheme, Host, Port);
    // The login is read before the host is checked, so User and Password may have changed even
    // when the result is false. Bypass is written only on success.
    ReadEnvironmentProxyLogin(system, Scheme, User, Password);
    if (Host.isEmpty() || Port <= 0)
        return false;
    Bypass = proxy.Bypass;
    return true;
}

void ParseIEProxyServer(const QString &ProxyList, const QString &Scheme, QString &Host, int &Port)
{
    if (ProxyList.isEmpty()) {
        Host.clear();
        Port = 0;
        return;
    }
    QString entry = ProxyList;
    // An "=" marks a per-scheme list; without one the single entry serves whatever scheme is asked
    // for.
    if (ProxyList.contains(u'=')) {
        const QString key = Scheme + u'=';
        const qsizetype start = ProxyList.indexOf(key);
        if (start < 0)
            return;
        // A blank separates entries only when the list has no ";". For "http=a:80;https=b:81" and
        // "http", the text after the key is cut at the ";" to "a:80", which gives host "a" and
        // port 80.
        const QChar separator = ProxyList.contains(u';') ? u';' : u' ';
        entry = ProxyList.mid(start + key.size());
        const qsizetype end = entry.indexOf(separator);
        if (end >= 0)
            entry.truncate(end);
    }
    // Blanks left around the entry would otherwise end up in the host or in the port text.
    splitHostPort(entry.trimmed(), Host, Port);
}

bool GetUserAndDomain(QString &User, QString &Domain)
{
    const QString login = SystemFacilities().LoginName();
    if (!login.isEmpty()) {
        User = login;
        // A local account's authority is the computer itself.
        Domain = GetComputerNameStr();
    } else {
        // Without a login name the computer's name stands in for the user, and Domain stays as the
        // caller passed it.
        User = GetComputerNameStr();
    }
    return true;
}

QString GetComputerNameStr()
{
    const QString host = SystemFacilities().HostName().trimmed();
    // The domain part goes before the cut to 15 characters: "workstation-office.lan" gives
    // "WORKSTATION-OFF".
    return host.section(u'.', 0, 0).left(computerNameLength).toUpper();
}

bool CanOpenServiceManager(const QString &Machine)
{
    // A named machine gives false even when the name is this computer's own; only the empty name
    // leads to the administrator check.
    return Machine.isEmpty() && SystemFacilities().IsAdministrator();
}

bool ForceForegroundWindow(QObject *Window)
{
    IMainWindowServices *mainWindow = AppContext().MainWindow;
    return mainWindow && mainWindow->BringToFront(Window);
}

void NudgeMousePointer()
{
    if (IMainWindowServices *mainWindow = AppContext().MainWindow)
        mainWindow->NudgeMousePointer();
}

void TrimWorkingSet()
{
    SystemFacilities().ReleaseUnusedMemory();
}

QString GetWindowsVersionName()
{
    const ISystemFacilities &system = SystemFacilities();
    // Trimming removes the joining blank when the name or the version is missing; with both
    // missing nothing remains and "Unknown" is returned.
    const QString name = (system.DistributionName() + u' ' + system.DistributionVersion()).trimmed();
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

QString GetSystemLocaleText(int InfoType)
{
    if (InfoType != LOCALE_SABBREVCTRYNAME)
        return QString();
    return SystemFacilities().LocaleCountryAbbreviation().trimmed();
}

QString GetDriveFileSystem(const QString &Path)
{
    return SystemFacilities().FileSystemType(Path);
}

void GetCloudFoldersXML(QStringList *List)
{
    if (!List)
        return;
    // Cleared before the home folder is asked for, so that without one the caller gets an empty
    // list and not its old lines.
    List->clear();
    const QString profile = SystemFacilities().HomeFolder();
    if (profile.isEmpty())
        return;
    const QString googleRussian = QStringLiteral("Google Диск");
    const QString googleDrive = QStringLiteral("Google Drive");
    const QString mailRuName = QStringLiteral("Облако Mail.Ru");
    // The order matters: a client's id and icon index follow from its place here, so inserting or
    // moving an entry renumbers those after it.
    const TCloudFolder clouds[] = {
        firstFound(profileFolder(profile, QStringLiteral("Dropbox"), {QStringLiteral("Dropbox")}),
                   configuredFolder(QStringLiteral("Dropbox"), GetDropboxFolder())),
        firstFound(firstFound(profileFolder(profile, googleRussian, {googleRussian}),
                              profileFolder(profile, googleDrive, {googleDrive})),
                   configuredFolder(googleDrive, GetGoogleDriveFolder())),
        profileFolder(profile, QStringLiteral("Яндекс.Диск"),
                      {QStringLiteral("YandexDisk"), QStringLiteral("Yandex.Disk")}),
        firstFound(profileFolder(profile, QStringLiteral("OneDrive"), {QStringLiteral("OneDrive")}),
                   configuredFolder(QStringLiteral("OneDrive"), GetOneDriveFolder())),
        firstFound(profileFolder(profile, mailRuName, {QStringLiteral("Cloud Mail.Ru")}),
                   configuredFolder(mailRuName, GetMailRuCloudFolder())),
        profileFolder(profile, QStringLiteral("Box"), {QStringLiteral("Box Sync")}),
        profileFolder(profile, QStringLiteral("MEGA"),
                      {QStringLiteral("MEGA"), QStringLiteral("Documents/MEGA")}),
    };
    int id = 61;
    int iconIndex = 1;
    for (const TCloudFolder &cloud : clouds) {
        if (!cloud.Folder.isEmpty())
            List->append(cloudFolderTags(id, cloud, iconIndex));
        // Counted for clients that were not found too: OneDrive, fourth in the table, has id 64
        // and icon index 4 even when it is the only one present.
        ++id;
        ++iconIndex;
    }
}

QString GetDropboxFolder()
{
    const QString home = SystemFacilities().HomeFolder();
    const QString info = home + QStringLiteral(".dropbox/info.json");
    if (home.isEmpty() || !QFileInfo::exists(info))
        return QString();
    // The client's file: {"personal": {"path": ...}, "business": {"path": ...}}.
    const QJsonObject accounts = QJsonDocument::fromJson(readFile(info).toUtf8()).object();
    // The personal account wins over the business one. Text that is not valid JSON gives an empty
    // object, so both lookups come back empty and the function returns no folder.
    for (const char *account : {"personal", "business"})
        if (const QString path = accounts.value(QLatin1String(account)).toObject().value(u"path").toString();
            !path.isEmpty())
            return path;
    return QString();
}

// Gives no folder, so GetCloudFoldersXML can find this client only by its folder in the home
// folder.
QString GetGoogleDriveFolder()
{
    return QString();
}

QString GetOneDriveFolder()
{
    // The Linux OneDrive client's "sync_dir" setting, "~" standing for the home folder.
    const QString home = SystemFacilities().HomeFolder();
    if (home.isEmpty())
        return QString();
    const QString config = readFile(home + QStringLiteral(".config/onedrive/config"));
    // MultilineOption lets "^" match at the start of each line, so the setting may stand anywhere
    // in the file, while a line starting with "#" does not match. The value must be in double
    // quotes.
    static const QRegularExpression syncDir(QStringLiteral("^\\s*sync_dir\\s*=\\s*\"([^\"]*)\""),
                                            QRegularExpression::MultilineOption);
    QString folder = syncDir.match(config).captured(1).trimmed();
    // home already ends with "/", so both characters of "~/" are dropped: "~/OneDrive" becomes
    // "/home/u/OneDrive" for the home folder "/home/u/". Without a match folder is empty and is
    // returned so.
    if (folder.startsWith(QStringLiteral("~/")))
        folder = home + folder.mid(2);
    return folder;
}

QString GetMailRuCloudFolder()
{
    return QString();
}
