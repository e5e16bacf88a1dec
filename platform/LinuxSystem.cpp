/*
 * Answers questions about the machine and passes requests on to its services, each method going to
 * its own source: statfs, logind over D-Bus, the passwd database, os-release, glibc or /proc. A
 * source that cannot be read gives an empty string or false rather than an error. Between calls
 * the object holds only the idle lock's descriptor and the dial-up helper. The dial-up methods all
 * go through dialUp(), so that they share one table of handles.
 */
#include "platform/LinuxSystem.h"

#include <algorithm>

#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/statfs.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QSysInfo>

#include "platform/NetworkManagerDialUp.h"

namespace {

// The nearest existing folder at or above path, so that a file still to be created is asked about
// through the folder that will hold it.
QString nearestExistingPath(const QString &path)
{
    // Made absolute and clean first, so that each step up shortens the path and the loop ends at
    // "/" at the latest. For /data/new/film.bin with only /data present, two steps give /data.
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(current) && current != u'/')
        current = QFileInfo(current).absolutePath();
    return current;
}

// Families that other parts of the program test by their Windows names.
QString windowsFamilyName(qint64 magic)
{
    switch (magic) {
    case 0x4d44: // vfat and msdos
        return QStringLiteral("FAT32");
    case 0x5346544e: // ntfs
    case 0x7366746e: // ntfs3
        return QStringLiteral("NTFS");
    case 0x2011bab0:
        return QStringLiteral("exFAT");
    // Empty sends FileSystemType on to the mount table's own name, such as ext4.
    default:
        return QString();
    }
}

QString osReleaseValue(const QByteArray &key)
{
    for (const char *fileName : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(fileName));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The '=' belongs to the prefix, so that asking for VERSION does not match VERSION_ID.
        const QByteArray prefix = key + '=';
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (!line.startsWith(prefix))
                continue;
            QByteArray value = line.mid(prefix.size());
            // One matching pair of quotes is taken off: "12" with its quotes is 4 characters, and
            // mid(1, 2) leaves 12. The size check keeps a lone quote from counting as a pair.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            return QString::fromUtf8(value);
        }
        // The first file that opens decides; a key it lacks is not looked up in the second.
        return QString();
    }
    return QString();
}

// True when a routing table (lines of blank-separated columns) holds an active default route.
bool tableHasDefaultRoute(const QByteArray &table, int destinationColumn,
                          const QByteArray &defaultDestination, int flagsColumn, int deviceColumn)
{
    constexpr quint32 routeUp = 0x0001;
    constexpr quint32 routeReject = 0x0200;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        // Skips blank and short lines, which at() could not index; the IPv6 call needs at least 10
        // columns.
        if (columns.size() <= std::max({destinationColumn, flagsColumn, deviceColumn}))
            continue;
        bool ok = false;
        // The heading line of the IPv4 table drops out here, since "Flags" is no hexadecimal
        // number. Flags 0003 pass as up, while 0201 is up but rejecting and does not count.
        const quint32 flags = columns.at(flagsColumn).toUInt(&ok, 16);
        if (ok && columns.at(destinationColumn) == defaultDestination && (flags & routeUp) &&
            !(flags & routeReject) && columns.at(deviceColumn) != "lo")
            return true;
    }
    return false;
}

// Files under /proc report no size, so they are read whole rather than up to a known end.
QByteArray linuxSystemReadWhole(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString TLinuxSystem::FileSystemType(const QString &path) const
{
    if (path.isEmpty())
        return QString();
    const QString existing = nearestExistingPath(path);
    struct statfs info
    {
    };
    if (statfs(QFile::encodeName(existing).constData(), &info) != 0)
        return QString();
    const QString family = windowsFamilyName(static_cast<qint64>(info.f_type));
    if (!family.isEmpty())
        return family;
    return QString::fromLatin1(QStorageInfo(existing).fileSystemType());
}

// True means that logind accepted the call, not that the action has finished. With interactive
// set, logind may ask the user for authorisation.
bool TLinuxSystem::RequestPowerAction(TPowerAction action, bool interactive)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusInterface manager(QStringLiteral("org.freedesktop.login1"),
                           QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), bus);
    if (!manager.isValid())
        return false;
    const char *method = action == TPowerAction::PowerOff  ? "PowerOff"
                         : action == TPowerAction::Suspend ? "Suspend"
                                                           : "Hibernate";
    const QDBusMessage reply = manager.call(QString::fromLatin1(method), interactive);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void TLinuxSystem::SetIdleSleepInhibited(bool inhibited)
{
    if (!inhibited) {
        // Dropping the descriptor closes it, which is what ends the lock.
        idleInhibitor = QDBusUnixFileDescriptor();
        return;
    }
    // One lock is enough, so repeated calls with true change nothing. After a failed attempt the
    // descriptor is still invalid and the next call tries again.
    if (idleInhibitor.isValid())
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusInterface manager(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), bus);
    if (!manager.isValid())
        return;
    const QDBusMessage reply = manager.call(QStringLiteral("Inhibit"), QStringLiteral("idle"), QStringLiteral("Tarvelo"),
                                            QStringLiteral("Downloads are running"), QStringLiteral("block"));
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        idleInhibitor = reply.arguments().first().value<QDBusUnixFileDescriptor>();
}

QString TLinuxSystem::HostName() const
{
    return QSysInfo::machineHostName();
}

QString TLinuxSystem::LoginName() const
{
    // getpwuid returns static storage that a later call may overwrite, so the name is copied out
    // at once. USER serves only when the account has no passwd entry.
    if (const passwd *account = getpwuid(geteuid()))
        return QString::fromLocal8Bit(account->pw_name);
    return qEnvironmentVariable("USER");
}

bool TLinuxSystem::IsAdministrator() const
{
    // The effective user decides; membership of an administrative group does not count.
    return geteuid() == 0;
}

QString TLinuxSystem::EnvironmentValue(const QString &name) const
{
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString TLinuxSystem::DistributionName() const
{
    return osReleaseValue("NAME");
}

QString TLinuxSystem::DistributionVersion() const
{
    return osReleaseValue("VERSION_ID");
}

QString TLinuxSystem::LocaleCountryAbbreviation() const
{
#if defined(__GLIBC__)
    // A locale object of its own leaves the process's locale untouched.
    const locale_t userLocale = newlocale(LC_ADDRESS_MASK, "", static_cast<locale_t>(nullptr));
    if (userLocale == static_cast<locale_t>(nullptr))
        return QString();
    // The three-letter country code, such as DEU for Germany. Its text belongs to the locale
    // object, so it is copied before freelocale().
    const QString abbreviation =
        QString::fromUtf8(nl_langinfo_l(_NL_ADDRESS_COUNTRY_AB3, userLocale)).trimmed();
    freelocale(userLocale);
    return abbreviation;
#else
    return QString();
#endif
}

bool TLinuxSystem::HasDefaultRoute() const
{
    return HasDefaultRouteIn(linuxSystemReadWhole(QStringLiteral("/proc/net/route")),
                             linuxSystemReadWhole(QStringLiteral("/proc/net/ipv6_route")));
}

bool TLinuxSystem::HasDefaultRouteIn(const QByteArray &ipv4Routes, const QByteArray &ipv6Routes)
{
    // Column numbers count from 0. IPv4 lines begin with interface, destination, gateway, flags;
    // IPv6 lines begin with the destination as 32 hex digits and end with flags and device.
    return tableHasDefaultRoute(ipv4Routes, 1, "00000000", 3, 0) ||
           tableHasDefaultRoute(ipv6Routes, 0, QByteArray(32, '0'), 8, 9);
}

void TLinuxSystem::ReleaseUnusedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

QString TLinuxSystem::HomeFolder() const
{
    const QString home = QDir::homePath();
    return home.endsWith(u'/') ? home : home + u'/';
}

// Both are defined here because the unique_ptr member needs the complete TNetworkManagerDialUp,
// which the header only declares.
TLinuxSystem::TLinuxSystem() = default;
TLinuxSystem::~TLinuxSystem() = default;

// Nothing locks the creation, so dial-up calls should come from one thread.
TNetworkManagerDialUp &TLinuxSystem::dialUp() const
{
    if (!networkManager)
        networkManager = std::make_unique<TNetworkManagerDialUp>(QDBusConnection::systemBus().name());
    return *networkManager;
}

bool TLinuxSystem::DialUpAvailable() const
{
    return dialUp().Available();
}

// Stops at maxCount and still returns true: with 3 active connections and a maxCount of 2, the
// first two are given.
bool TLinuxSystem::ListDialUpConnections(int maxCount, QList<TDialUpConnection> &connections) const
{
    return dialUp().ListConnections(maxCount, connections);
}

// A dial the manager has not answered yet is only marked, and hung up when the answer comes; that
// already returns true.
bool TLinuxSystem::HangUpDialUpConnection(quintptr handle)
{
    return dialUp().HangUp(handle);
}

// Unlike ListDialUpConnections, more than maxCount entries make this false and leave names
// untouched.
bool TLinuxSystem::ListDialUpEntries(int maxCount, QStringList &names) const
{
    return dialUp().ListEntries(maxCount, names);
}

// params.EntryName chooses the entry and must be set beforehand; the other fields are filled in.
bool TLinuxSystem::ReadDialUpParams(TDialUpParams &params) const
{
    return dialUp().ReadParams(params);
}

bool TLinuxSystem::WriteDialUpParams(const TDialUpParams &params)
{
    return dialUp().WriteParams(params);
}

// True means only that the dial has begun; its outcome comes through progress. The first report
// arrives before this returns, with handle already set.
bool TLinuxSystem::DialUpEntry(const TDialUpParams &params, TDialUpProgress progress, quintptr &handle)
{
    return dialUp().Dial(params, std::move(progress), handle);
}

bool TLinuxSystem::DialUpConnectionState(quintptr handle, quint32 &state) const
{
    return dialUp().ConnectionState(handle, state);
}

// Only a refused activation has a text, that of the latest refusal; any other code returns false.
bool TLinuxSystem::DialUpErrorText(quint32 error, QString &text) const
{
    return dialUp().ErrorText(error, text);
}
