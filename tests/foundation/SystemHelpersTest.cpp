#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "fakes/FakeSystemFacilities.h"
#include "foundation/SystemHelpers.h"
#include "platform/LinuxSystem.h"
#include "support/FakeServices.h"
#include "support/TestFolders.h"

namespace {

// With no main window and every facility missing, each helper gives its failure result.
TEST(SystemHelpers, MissingServicesGiveFailureResults)
{
    FakeSystemFacilities system;
    QStringList list = {QStringLiteral("stale")};
    QString host = QStringLiteral("kept");
    int port = 9;
    QString user, password, bypass;
    quintptr handle = 7;
    QString domain = QStringLiteral("KEEP");

    EXPECT_FALSE(AltDown());
    EXPECT_FALSE(CtrlDown());
    EXPECT_FALSE(ShiftDown());
    EXPECT_LE(ShellOpen(nullptr, QStringLiteral("/tmp/file.txt"), QString()), ShellOpenFailed);
    EXPECT_FALSE(ForceForegroundWindow(nullptr));
    EXPECT_FALSE(ShutDownComputer());
    EXPECT_FALSE(SuspendComputer(true));
    EXPECT_FALSE(IsRasAvailable());
    EXPECT_FALSE(HangUpRasConnections(QString()));
    EXPECT_FALSE(FindRasConnection(QString(), handle));
    EXPECT_EQ(handle, 7u);
    EXPECT_FALSE(IsInternetConnected());
    EXPECT_FALSE(GetIEProxySettings(QStringLiteral("http"), host, port, user, password, bypass));
    EXPECT_TRUE(host.isEmpty());
    EXPECT_EQ(port, 0);
    EXPECT_TRUE(GetUserAndDomain(user, domain));
    EXPECT_EQ(user, QString());
    EXPECT_EQ(domain, QStringLiteral("KEEP"));
    EXPECT_EQ(GetComputerNameStr(), QString());
    EXPECT_FALSE(CanOpenServiceManager(QString()));
    EXPECT_EQ(GetWindowsVersionName(), QStringLiteral("Unknown"));
    EXPECT_EQ(GetSystemLocaleText(LOCALE_SABBREVCTRYNAME), QString());
    EXPECT_EQ(GetDriveFileSystem(QStringLiteral("/")), QString());
    GetCloudFoldersXML(&list);
    EXPECT_TRUE(list.isEmpty());
    GetCloudFoldersXML(nullptr);
    EXPECT_EQ(GetDropboxFolder(), QString());
    EXPECT_EQ(GetOneDriveFolder(), QString());
}

TEST(SystemHelpers, DesktopCallsGoToTheMainWindow)
{
    FakeServices services;
    TestFolders folders;
    FakeMainWindow &window = services.MainWindow;
    window.ShiftHeld = true;
    EXPECT_TRUE(ShiftDown());
    EXPECT_FALSE(CtrlDown());
    EXPECT_FALSE(AltDown());

    EXPECT_GT(ShellOpen(nullptr, QStringLiteral("/tmp/a b.pdf"), QStringLiteral("-x")), ShellOpenFailed);
    window.OpenSucceeds = false;
    EXPECT_EQ(ShellOpen(nullptr, QStringLiteral("/tmp/a.xyz"), QString()), ShellOpenNoAssociation);

    const QString sound = folders.writeFile(QStringLiteral("done.wav"), "RIFF");
    PlaySoundFile(sound, false);
    PlaySoundFile(folders.root() + QStringLiteral("missing.wav"), true);
    PlaySoundFile(sound, true);
    EXPECT_EQ(window.Calls, QStringList({QStringLiteral("OpenWithApplication(/tmp/a b.pdf, -x)"),
                                         QStringLiteral("OpenWithApplication(/tmp/a.xyz, )"),
                                         QStringLiteral("PlaySound(%1)").arg(sound)}));
}

TEST(SystemHelpers, PowerActionsAskForAuthorisationOnlyWhenRefused)
{
    const QString plain = QStringLiteral("RequestPowerAction(%1, false)");
    const QString interactive = QStringLiteral("RequestPowerAction(%1, true)");
    const auto powerOff = static_cast<int>(TPowerAction::PowerOff);
    const auto suspend = static_cast<int>(TPowerAction::Suspend);
    const auto hibernate = static_cast<int>(TPowerAction::Hibernate);
    struct Case
    {
        std::function<bool()> action;
        bool acceptsPlain;
        bool acceptsInteractive;
        bool result;
        QStringList calls;
    } cases[] = {
        {ShutDownComputer, true, false, true, {plain.arg(powerOff)}},
        {ShutDownComputer, false, true, true, {plain.arg(powerOff), interactive.arg(powerOff)}},
        {[] { return SuspendComputer(true); },
         false,
         false,
         false,
         {plain.arg(suspend), interactive.arg(suspend)}},
        {[] { return SuspendComputer(false); }, true, true, true, {plain.arg(hibernate)}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.calls.join(u' ').toStdString());
        FakeSystemFacilities system;
        system.AcceptsPowerAction = test.acceptsPlain;
        system.AcceptsInteractivePowerAction = test.acceptsInteractive;
        EXPECT_EQ(test.action(), test.result);
        EXPECT_EQ(system.Calls, test.calls);
    }
}

TEST(SystemHelpers, DialUpConnectionsAreMatchedByEntryName)
{
    FakeSystemFacilities system;
    system.DialUp = true;
    for (quintptr handle = 1; handle <= 12; ++handle)
        system.DialUpConnections.append(
            {handle, handle % 2 ? QStringLiteral("Work") : QStringLiteral("Home")});

    quintptr found = 0;
    EXPECT_TRUE(FindRasConnection(QStringLiteral("Home"), found));
    EXPECT_EQ(found, 2u);
    found = 0;
    EXPECT_TRUE(FindRasConnection(QString(), found));
    EXPECT_EQ(found, 0u);
    EXPECT_FALSE(FindRasConnection(QStringLiteral("home"), found));

    EXPECT_TRUE(HangUpRasConnections(QStringLiteral("Home")));
    EXPECT_EQ(system.Calls.size(), 5); // only eleven connections are seen
    EXPECT_EQ(system.Calls.first(), QStringLiteral("HangUpDialUpConnection(2)"));
    system.Calls.clear();
    EXPECT_TRUE(HangUpRasConnections(QString()));
    EXPECT_EQ(system.Calls.size(), 11);

    system.DialUpConnections.clear();
    EXPECT_FALSE(FindRasConnection(QString(), found));
}

TEST(SystemHelpers, ParseIEProxyServer)
{
    struct Case
    {
        QString list;
        QString scheme;
        QString host;
        int port;
    } cases[] = {
        {QStringLiteral("http=web:8080;https=secure:8443"), QStringLiteral("https"), QStringLiteral("secure"),
         8443},
        {QStringLiteral("http=web:8080;https=secure:8443"), QStringLiteral("http"), QStringLiteral("web"),
         8080},
        {QStringLiteral("http=web:8080;https=secure:8443"), QStringLiteral("ftp"), QStringLiteral("before"),
         1},
        {QStringLiteral("http=web:81 ftp=files:21"), QStringLiteral("ftp"), QStringLiteral("files"), 21},
        {QStringLiteral("proxy.lan"), QStringLiteral("ftp"), QStringLiteral("proxy.lan"), 3128},
        {QStringLiteral("proxy.lan:"), QStringLiteral("http"), QStringLiteral("proxy.lan"), 3128},
        {QStringLiteral("proxy.lan:abc"), QStringLiteral("http"), QStringLiteral("proxy.lan"), 3128},
        {QStringLiteral("https=[::1]:9000"), QStringLiteral("https"), QStringLiteral("::1"), 9000},
        {QString(), QStringLiteral("http"), QString(), 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE((test.list + u' ' + test.scheme).toStdString());
        QString host = QStringLiteral("before");
        int port = 1;
        ParseIEProxyServer(test.list, test.scheme, host, port);
        EXPECT_EQ(host, test.host);
        EXPECT_EQ(port, test.port);
    }
}

TEST(SystemHelpers, SystemProxyComesFromTheEnvironment)
{
    using Environment = QMap<QString, QString>;
    struct Case
    {
        Environment environment;
        QString scheme;
        bool found;
        QString host;
        int port;
        QString user;
        QString password;
    } cases[] = {
        {{{QStringLiteral("http_proxy"), QStringLiteral("http://ann:p%40ss@web.lan:8080/")}},
         QStringLiteral("http"),
         true,
         QStringLiteral("web.lan"),
         8080,
         QStringLiteral("ann"),
         QStringLiteral("p@ss")},
        {{{QStringLiteral("HTTPS_PROXY"), QStringLiteral("secure.lan:8443")}},
         QStringLiteral("https"),
         true,
         QStringLiteral("secure.lan"),
         8443,
         QString(),
         QString()},
        {{{QStringLiteral("http_proxy"), QStringLiteral("http://web.lan")}},
         QStringLiteral("http"),
         true,
         QStringLiteral("web.lan"),
         3128,
         QString(),
         QString()},
        {{{QStringLiteral("http_proxy"), QStringLiteral("web.lan:port")}},
         QStringLiteral("http"),
         true,
         QStringLiteral("web.lan"),
         3128,
         QString(),
         QString()},
        {{{QStringLiteral("all_proxy"), QStringLiteral("http://any.lan:3129")},
          {QStringLiteral("http_proxy"), QStringLiteral("web.lan:80")}},
         QStringLiteral("ftp"),
         true,
         QStringLiteral("any.lan"),
         3129,
         QString(),
         QString()},
        {{{QStringLiteral("all_proxy"), QStringLiteral("socks5://bob@sock.lan:1080")}},
         QStringLiteral("http"),
         false,
         QString(),
         0,
         QString(),
         QString()},
        {{{QStringLiteral("https_proxy"), QStringLiteral("secure.lan:8443")}},
         QStringLiteral("http"),
         false,
         QString(),
         0,
         QString(),
         QString()},
        {{{QStringLiteral("http_proxy"), QStringLiteral("http://a;b:80")}},
         QStringLiteral("http"),
         false,
         QString(),
         0,
         QString(),
         QString()},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.environment.first().toStdString());
        FakeSystemFacilities system;
        system.Environment = test.environment;
        system.Environment.insert(QStringLiteral("no_proxy"), QStringLiteral("localhost"));
        QString host, user, password, bypass;
        int port = 0;
        EXPECT_EQ(GetIEProxySettings(test.scheme, host, port, user, password, bypass), test.found);
        EXPECT_EQ(host, test.host);
        EXPECT_EQ(port, test.port);
        EXPECT_EQ(user, test.user);
        EXPECT_EQ(password, test.password);
        EXPECT_EQ(bypass, test.found ? QStringLiteral("localhost") : QString());
    }
}

TEST(SystemHelpers, NoProxyEntriesBecomeTheBypassList)
{
    FakeSystemFacilities system;
    system.Environment = {
        {QStringLiteral("http_proxy"), QStringLiteral("web.lan:8080")},
        {QStringLiteral("NO_PROXY"), QStringLiteral(" example.org, .corp.lan,*.dev.lan 10.0.0.0/8,"
                                                    "172.16.0.0/12,192.168.1.7,files.lan:21,::1")},
    };
    QString host, user, password, bypass;
    int port = 0;
    ASSERT_TRUE(GetIEProxySettings(QStringLiteral("http"), host, port, user, password, bypass));
    EXPECT_EQ(bypass, QStringLiteral("example.org .corp.lan *.dev.lan 10.0.0.0/8 172.16.0.0/12 192.168.1.7 "
                                     "files.lan:21 ::1"));
    system.Environment.insert(QStringLiteral("no_proxy"), QStringLiteral("*"));
    ASSERT_TRUE(GetIEProxySettings(QStringLiteral("http"), host, port, user, password, bypass));
    EXPECT_EQ(bypass, QStringLiteral("*"));
}

TEST(SystemHelpers, IdentityAndVersion)
{
    FakeSystemFacilities system;
    system.Host = QStringLiteral("build-box-with-a-long-name.example.org");
    system.Login = QStringLiteral("ann");
    system.Distribution = QStringLiteral("Debian GNU/Linux");
    system.Version = QStringLiteral("12");
    system.CountryAbbreviation = QStringLiteral(" USA ");

    QString user, domain;
    EXPECT_EQ(GetComputerNameStr(), QStringLiteral("BUILD-BOX-WITH-"));
    EXPECT_TRUE(GetUserAndDomain(user, domain));
    EXPECT_EQ(user, QStringLiteral("ann"));
    EXPECT_EQ(domain, QStringLiteral("BUILD-BOX-WITH-"));
    EXPECT_EQ(GetWindowsVersionName(), QStringLiteral("Debian GNU/Linux 12"));
    EXPECT_EQ(GetSystemLocaleText(LOCALE_SABBREVCTRYNAME), QStringLiteral("USA"));
    EXPECT_EQ(GetSystemLocaleText(0x5A), QString());

    system.Login.clear();
    domain = QStringLiteral("KEEP");
    EXPECT_TRUE(GetUserAndDomain(user, domain));
    EXPECT_EQ(user, QStringLiteral("BUILD-BOX-WITH-"));
    EXPECT_EQ(domain, QStringLiteral("KEEP"));
}

class CloudFolders : public ::testing::Test
{
protected:
    CloudFolders() { system.Home = home.path() + u'/'; }

    void makeFolder(const QString &relative) { ASSERT_TRUE(QDir().mkpath(system.Home + relative)); }
    void writeFile(const QString &relative, const QByteArray &content)
    {
        makeFolder(QFileInfo(relative).path());
        QFile file(system.Home + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString line(int id, const QString &name, const QString &folder) const
    {
        return QStringLiteral(
                   "<CLID>%1</CLID><CLNAME>%2</CLNAME><CLICONINDEX>%3</CLICONINDEX><CLFOLDER>%4</CLFOLDER>")
            .arg(QString::number(id), name, QString::number(id - 60), system.Home + folder);
    }

    QTemporaryDir home;
    FakeSystemFacilities system;
};

TEST_F(CloudFolders, ProfileFoldersAndConfiguredFoldersAreFound)
{
    makeFolder(QStringLiteral("Stuff/Drop box %1"));
    writeFile(QStringLiteral(".dropbox/info.json"),
              "{\"personal\": {\"host\": 5, \"path\": \"" + system.Home.toUtf8() +
                  "Stuff\\/Drop box %1\"}, \"business\": {\"path\": \"/nowhere\"}}");
    makeFolder(QStringLiteral("Google Drive"));
    makeFolder(QStringLiteral("Sync/OD"));
    writeFile(QStringLiteral(".config/onedrive/config"),
              "# sync_dir = \"~/Old\"\nsync_dir = \"~/Sync/OD\"\n");
    makeFolder(QStringLiteral("Documents/MEGA"));

    QStringList list;
    GetCloudFoldersXML(&list);
    EXPECT_EQ(list, QStringList(
                        {line(61, QStringLiteral("Dropbox"), QStringLiteral("Stuff/Drop box %1/Downloads/")),
                         line(62, QStringLiteral("Google Drive"), QStringLiteral("Google Drive/Downloads/")),
                         line(64, QStringLiteral("OneDrive"), QStringLiteral("Sync/OD/Downloads/")),
                         line(67, QStringLiteral("MEGA"), QStringLiteral("Documents/MEGA/Downloads/"))}));
}

TEST_F(CloudFolders, ProfileFolderWinsOverConfiguredOne)
{
    makeFolder(QStringLiteral("Dropbox"));
    makeFolder(QStringLiteral("Elsewhere"));
    writeFile(QStringLiteral(".dropbox/info.json"), "{\"path\": \"" + system.Home.toUtf8() + "Elsewhere\"}");
    makeFolder(QStringLiteral("Google Диск"));
    makeFolder(QStringLiteral("Google Drive"));
    makeFolder(QStringLiteral("Yandex.Disk"));

    QStringList list;
    GetCloudFoldersXML(&list);
    EXPECT_EQ(list, QStringList(
                        {line(61, QStringLiteral("Dropbox"), QStringLiteral("Dropbox/Downloads/")),
                         line(62, QStringLiteral("Google Диск"), QStringLiteral("Google Диск/Downloads/")),
                         line(63, QStringLiteral("Яндекс.Диск"), QStringLiteral("Yandex.Disk/Downloads/"))}));
}

// No fake installed: the running system answers.
TEST(LinuxSystem, FileSystemOfTmpfsAndRoot)
{
    EXPECT_EQ(GetDriveFileSystem(QString()), QString());
    const QString rootType = GetDriveFileSystem(QStringLiteral("/"));
    const QString mountType = QString::fromLatin1(QStorageInfo(QStringLiteral("/")).fileSystemType());
    EXPECT_TRUE(rootType == mountType || rootType == u"FAT32" || rootType == u"NTFS" || rootType == u"exFAT")
        << rootType.toStdString();
    EXPECT_FALSE(rootType.isEmpty());

    if (QStorageInfo(QStringLiteral("/dev/shm")).fileSystemType() != "tmpfs")
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    QTemporaryDir onTmpfs(QStringLiteral("/dev/shm/tarvelo-XXXXXX"));
    ASSERT_TRUE(onTmpfs.isValid());
    EXPECT_EQ(GetDriveFileSystem(onTmpfs.path()), QStringLiteral("tmpfs"));
    // A file still to be created is asked about through its folder.
    EXPECT_EQ(GetDriveFileSystem(onTmpfs.path() + QStringLiteral("/new/file.bin")), QStringLiteral("tmpfs"));
}

} // namespace

namespace {

TEST(LinuxSystem, DefaultRouteFromTheRoutingTables)
{
    const QByteArray ipv4Header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n";
    const QByteArray ipv4Default = ipv4Header + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\n";
    const QByteArray ipv4DownDefault = ipv4Header + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\n";
    const QByteArray ipv4LocalOnly = ipv4Header + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n";
    const QByteArray zeros(32, '0');
    const QByteArray ipv6Default = zeros + " 00 " + zeros +
                                   " 00 fd000000000000000000000000000001 00000400 "
                                   "00000002 00000000 00000003     eth0\n";
    // The loopback's "unreachable" default route is no way out.
    const QByteArray ipv6Unreachable =
        zeros + " 00 " + zeros + " 00 " + zeros + " ffffffff 00000001 00000000 00200200       lo\n";
    EXPECT_TRUE(TLinuxSystem::HasDefaultRouteIn(ipv4Default, QByteArray()));
    EXPECT_TRUE(TLinuxSystem::HasDefaultRouteIn(ipv4LocalOnly, ipv6Default));
    EXPECT_FALSE(TLinuxSystem::HasDefaultRouteIn(ipv4DownDefault, ipv6Unreachable));
    EXPECT_FALSE(TLinuxSystem::HasDefaultRouteIn(ipv4LocalOnly, QByteArray()));
}

} // namespace
