/*
 * Exercises a proxy list that is kept in a scrambled file. Building a list loads the file,
 * converts older layouts on the way and sets LoadStatus; later edits live in Records and NextID
 * until Save writes them back. Persistence is therefore checked by building a second list on the
 * same path. Entries are found either by id, which stays with an entry, or by position, which
 * moves change.
 */
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "foundation/ALFAVPwd.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"

namespace {

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TProxyEntry entry(const QString &server, qint32 port, qint32 type, const QString &user = {},
                  const QString &password = {})
{
    TProxyEntry proxy;
    proxy.Server = server;
    proxy.Port = port;
    proxy.ProxyType = type;
    proxy.User = user;
    proxy.Password = password;
    return proxy;
}

} // namespace

class ProxyListTest : public ::testing::Test
{
protected:
    TestFolders folders;
    // Must stay below folders: members are initialised in declaration order and this one calls
    // dataDir().
    QString path = folders.dataDir() + QStringLiteral("plsh.dat");

    // The record takes its id from NextID before AddRecord moves that on, so three calls on a new
    // list give ids 1, 2 and 3 and leave NextID at 4.
    void addProxy(TProxyList &list, const TProxyEntry &proxy) const
    {
        list.AddRecord(BuildProxyRecordLine(list.NextID, proxy));
    }
};

TEST_F(ProxyListTest, EmptyListFile)
{
    TProxyList list(path);
    EXPECT_EQ(list.LoadStatus, TProxyFileStatus::Missing);
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(readScrambledFileChecked(path, DefaultProxyListSeed).text, QStringLiteral("\r\n<nextid>1</nextid>"));
    // On Unix, Qt reports the owner's rights again as those of the current user, so mode 0600
    // shows up as these four flags.
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
    TProxyList loaded(path);
    EXPECT_EQ(loaded.LoadStatus, TProxyFileStatus::Ok);
    EXPECT_TRUE(loaded.Records.isEmpty());
    EXPECT_EQ(loaded.NextID, 1);
}

TEST_F(ProxyListTest, ProxiesKeepOrderFieldsAndNextID)
{
    {
        TProxyList list(path);
        addProxy(list, entry(QStringLiteral("first.example"), 8080, 0));
        // The password imitates the record's own tags. Stored as it is, it could end the password
        // field early and pass off type 4 as the real one.
        addProxy(list, entry(QStringLiteral("socks.example"), 1080, 3, QStringLiteral("ann"),
                             QStringLiteral("a</password><type>4</type>&amp;")));
        TProxyEntry ftp = entry(QStringLiteral("ftp.example"), 21, 4);
        ftp.NoCache = false;
        ftp.PassiveFTP = true;
        addProxy(list, ftp);
        ASSERT_TRUE(list.Save());
    }
    TProxyList list(path);
    ASSERT_EQ(list.Records.size(), 3);
    EXPECT_EQ(list.NextID, 4);
    EXPECT_EQ(list.Records[0],
              QStringLiteral("<id>1</id><server>first.example</server><port>8080</port><user>"
                             "</user><password></password><type>0</type><nocache>1</nocache>"
                             "<pasv>0</pasv>"));
    QStringList shown;
    list.FillDisplayList(shown);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("first.example:8080 (HTTP <Get>)"),
                                  QStringLiteral("socks.example:1080 (SOCKS5)"),
                                  QStringLiteral("ftp.example:21 (FTP)")}));
    // The argument is an id and not a position: id 1 is shown[0], and an unknown id gives an empty
    // text.
    EXPECT_EQ(list.GetDisplayText(1), shown[0]);
    EXPECT_EQ(list.GetDisplayText(7), QString());

    TProxyEntry proxy;
    ASSERT_TRUE(list.GetProxy(2, proxy));
    EXPECT_EQ(proxy.User, QStringLiteral("ann"));
    EXPECT_EQ(proxy.Password, QStringLiteral("a</password><type>4</type>&amp;"));
    EXPECT_EQ(proxy.ProxyType, 3);
    ASSERT_TRUE(list.GetProxy(3, proxy));
    EXPECT_FALSE(proxy.NoCache);
    EXPECT_TRUE(proxy.PassiveFTP);
    EXPECT_FALSE(list.GetProxy(4, proxy));
    // An unknown id gives 0, which is also the type of a plain HTTP entry, so the result alone
    // does not prove that the entry exists.
    EXPECT_EQ(list.GetProxyType(3), 4);
    EXPECT_EQ(list.GetProxyType(9), 0);
    // Ids start at 1 and positions at 0, so id 3 sits at position 2. The misses differ: IndexOfID
    // answers -1, GetIDAt answers 0.
    EXPECT_EQ(list.IndexOfID(3), 2);
    EXPECT_EQ(list.IndexOfID(0), -1);
    EXPECT_EQ(list.GetIDAt(1), 2);
    EXPECT_EQ(list.GetIDAt(3), 0);
}

TEST_F(ProxyListTest, MissingOrBadFieldsTakeTheDefaults)
{
    TProxyList list(path);
    list.Records = {
        QStringLiteral("<id>5</id><server>bare.example</server>"),
        QStringLiteral("<id>x</id><server>a</server><port>80a</port><type>9</type><nocache>no</nocache>"
                       "<pasv>1</pasv>"),
        QStringLiteral("<id>6</id><server>odd</server><password>p&amp;q</password><type>9</type>")};
    TProxyEntry proxy;
    ASSERT_TRUE(list.GetProxy(5, proxy));
    EXPECT_EQ(proxy.Port, 3128);
    EXPECT_TRUE(proxy.NoCache);
    EXPECT_FALSE(proxy.PassiveFTP);
    EXPECT_EQ(proxy.ProxyType, 0);
    EXPECT_EQ(list.GetIDAt(1), 0);
    ASSERT_TRUE(list.GetProxy(6, proxy));
    EXPECT_EQ(proxy.Password, QStringLiteral("p&amp;q")) << "unmarked records hold their text verbatim";
    EXPECT_EQ(list.GetDisplayText(6), QStringLiteral("odd:3128 (HTTP <Get>)"));
}

TEST_F(ProxyListTest, MovesStayInsideTheList)
{
    TProxyList list(path);
    for (const char *host : {"a", "b", "c"})
        addProxy(list, entry(QString::fromLatin1(host), 80, 0));
    const QStringList before = list.Records;
    EXPECT_FALSE(list.MoveUp(0));
    EXPECT_FALSE(list.MoveDown(2));
    EXPECT_FALSE(list.MoveUp(3));
    EXPECT_FALSE(list.MoveDown(-1));
    EXPECT_EQ(list.Records, before);
    // The ids go from 1, 2, 3 to 2, 1, 3 after MoveDown(0), and to 2, 3, 1 after MoveUp(2).
    ASSERT_TRUE(list.MoveDown(0));
    ASSERT_TRUE(list.MoveUp(2));
    EXPECT_EQ(list.GetIDAt(0), 2);
    EXPECT_EQ(list.GetIDAt(1), 3);
    EXPECT_EQ(list.GetIDAt(2), 1);
}

TEST_F(ProxyListTest, SemicolonFormConverts)
{
    // The fields are id, server, port, user, password, type, nocache and pasv. The last field of
    // the second line counts as 1 despite its blanks. The third line has an id only and is
    // dropped, so NextID is 4 + 1 = 5 and not 6.
    WriteScrambledFile(path, QStringLiteral("1;proxy.example;8080;;;0;1;0\r\n4;x;81;u;p;2;0; 1 \r\n5\r\n"),
                       DefaultProxyListSeed);
    TProxyList list(path);
    ASSERT_EQ(list.Records.size(), 2);
    EXPECT_EQ(list.NextID, 5);
    EXPECT_EQ(list.Records[0],
              QStringLiteral("<id>1</id><server>proxy.example</server><port>8080</port><user>"
                             "</user><password></password><type>0</type><nocache>1</nocache>"
                             "<pasv>0</pasv>"));
    TProxyEntry proxy;
    ASSERT_TRUE(list.GetProxy(4, proxy));
    EXPECT_EQ(proxy.ProxyType, 2);
    EXPECT_FALSE(proxy.NoCache);
    EXPECT_TRUE(proxy.PassiveFTP);
}

TEST_F(ProxyListTest, OldestFormConvertsWithTheFTPListAndRepointsTheOptions)
{
    // This layout has no id field, so conversion numbers the entries: a.example gets 1, b.example
    // 2 and, from the second file, ftp.example 3. A.EXAMPLE repeats the first entry apart from
    // letter case and is not added, which leaves NextID at 4.
    WriteScrambledFile(path, QStringLiteral("a.example;8080;u;p;0\r\nb.example;3128;;;1"),
                       DefaultProxyListSeed);
    const QString ftpList = folders.dataDir() + QStringLiteral("plsf.dat");
    WriteScrambledFile(ftpList, QStringLiteral("ftp.example;21;;;4\r\nA.EXAMPLE;8080;u;p;0"),
                       DefaultProxyListSeed);
    TProgrammOptions options;
    options.UseHTTPProxy = true;
    options.HTTPProxyServerID = 7;
    options.UseHTTPSProxy = false;
    options.HTTPSProxyServerID = 7;
    options.UseFTPProxy = true;

    TProxyList list(path, &options);
    EXPECT_FALSE(QFileInfo::exists(ftpList));
    EXPECT_EQ(list.NextID, 4);
    QStringList shown;
    list.FillDisplayList(shown);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("a.example:8080 (HTTP <Get>)"),
                                  QStringLiteral("b.example:3128 (HTTP(S) <Connect>)"),
                                  QStringLiteral("ftp.example:21 (FTP)")}));
    TProxyEntry proxy;
    ASSERT_TRUE(list.GetProxy(1, proxy));
    EXPECT_EQ(proxy.User, QStringLiteral("u"));
    EXPECT_EQ(proxy.Password, QStringLiteral("p"));
    EXPECT_TRUE(proxy.NoCache);
    EXPECT_FALSE(proxy.PassiveFTP);
    // Id 7 names no converted entry. The enabled HTTP and FTP options move to entries 1 and 3,
    // while the HTTPS option is off and keeps its 7.
    EXPECT_EQ(options.HTTPProxyServerID, 1);
    EXPECT_EQ(options.HTTPSProxyServerID, 7);
    EXPECT_EQ(options.FTPProxyServerID, 3);

    TProxyList reloaded(path);
    EXPECT_EQ(reloaded.Records, list.Records) << "saved in the current form";
    EXPECT_EQ(reloaded.NextID, 4);
}

TEST_F(ProxyListTest, UnrecognisedFilesAreLeftAlone)
{
    const QString other = folders.root() + QStringLiteral("other.dat");
    WriteScrambledFile(other, QStringLiteral("<id>1</id><server>s</server>\r\n<nextid>2</nextid>"),
                       DefaultProxyListSeed + 1);
    const QString garbage = folders.root() + QStringLiteral("garbage.dat");
    WriteScrambledFile(garbage, QStringLiteral("not a proxy list\r\nat all"), DefaultProxyListSeed);
    for (const QString &source : {other, garbage}) {
        // QFile::copy refuses to overwrite, and the first pass leaves a saved list at this path.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(source, path));
        const QByteArray before = fileContent(path);
        TProgrammOptions options;
        options.UseHTTPProxy = true;
        options.HTTPProxyServerID = 7;
        TProxyList list(path, &options);
        EXPECT_EQ(list.LoadStatus, TProxyFileStatus::Unrecognised) << source.toStdString();
        EXPECT_TRUE(list.Records.isEmpty());
        EXPECT_EQ(fileContent(path), before);
        EXPECT_EQ(options.HTTPProxyServerID, 7);

        addProxy(list, entry(QStringLiteral("new.example"), 80, 0));
        ASSERT_TRUE(list.Save());
        // Save keeps the bytes it could not read under a second name, so they are not lost when
        // the new list takes over the path.
        EXPECT_EQ(fileContent(path + QStringLiteral(".unreadable")), before);
        EXPECT_EQ(TProxyList(path).Records, list.Records);
        // Removed so that the second pass can only find the backup it made itself.
        QFile::remove(path + QStringLiteral(".unreadable"));
    }
}
