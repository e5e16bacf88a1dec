/*
 * Checks which programs from a list are found to have an active connection, by way of the socket
 * tables and process folders under a chosen root. ProcTree builds such a root: connection writes a
 * table row and an fd link with the same inode, program adds the exe link, and the pid ties the
 * two together. The tree must be filled before activity() is called on it. find then runs the
 * search and returns both of its results. The last test searches the running system instead, with
 * a connection of its own.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "LoopbackConnection.h"
#include "integration/NetActivity.h"

namespace {

// A proc tree of our own: "proc/net/tcp" rows and processes owning their sockets through fd links.
class ProcTree
{
public:
    ProcTree() { QDir(dir.path()).mkpath(QStringLiteral("proc/net")); }

    // state and port as the kernel writes them (hex); a remote address of zero when remoteZero.
    void connection(int pid, quint64 inode, const char *state, quint16 port, bool remoteZero = false,
                    const QString &table = QStringLiteral("tcp"))
    {
        // The row number is the count of rows so far, starting at 0. The port is padded to four
        // hex digits, so 80 becomes 0050.
        rows[table] += QStringLiteral("   %1: 0100007F:A000 %2:%3 %4 00000000:00000000 00:00000000 00000000  1000        0 %5 1 0000000000000000 20 4 30 10 -1\n")
                           .arg(rows[table].count(u'\n'))
                           .arg(remoteZero ? QStringLiteral("00000000") : QStringLiteral("0100007F"))
                           .arg(port, 4, 16, QLatin1Char('0'))
                           .arg(QLatin1String(state))
                           .arg(inode);
        const QString fd = path(QStringLiteral("proc/%1/fd/").arg(pid));
        QDir().mkpath(fd);
        // The link points at no real file; its text "socket:[9001]" is what names the socket.
        // Naming the link after the inode keeps several sockets of one process apart.
        QFile::link(QStringLiteral("socket:[%1]").arg(inode), fd + QString::number(inode));
        write(table);
    }
    void program(int pid, const QString &executable)
    {
        // Creates the process folder itself, so program and connection can be called in either
        // order. The executable need not exist on the test machine, since the link may dangle.
        QDir().mkpath(path(QStringLiteral("proc/%1").arg(pid)));
        QFile::link(executable, path(QStringLiteral("proc/%1/exe").arg(pid)));
    }
    TNetworkActivity activity() const { return TNetworkActivity(TTcpConnections(dir.path())); }
    QString path(const QString &relative) const { return dir.filePath(relative); }

private:
    QTemporaryDir dir;
    // Rows by table name, without the heading line, so that counting line breaks gives the next
    // row's number.
    QHash<QString, QString> rows;

    void write(const QString &table)
    {
        QFile file(path(QStringLiteral("proc/net/") + table));
        // Opening for writing empties the file, so the whole table is written anew for each added
        // row. A failed ASSERT leaves just this function and the test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n");
        file.write(rows[table].toUtf8());
    }
};

constexpr const char *Established = "01";
constexpr const char *SynSent = "02";
constexpr const char *Listening = "0A";

struct Found
{
    bool active;
    QString match;
};

Found find(const TNetworkActivity &activity, const QString &programs)
{
    // Starts with a leftover text, so a search without a match passes only if it clears the name.
    QString match = QStringLiteral("stale");
    const bool active = activity.FindActiveProgram(programs, match);
    return {active, match};
}

} // namespace

// The list is compared in lower case. "myie" matches ie because the name may be part of a word,
// while "firefox:80" does not match firefox on port 443, since a name followed by a port stands
// for that port alone. For opera on 8080 the bare "opera" at the end of the list matches. A
// connection still being set up counts, a listening socket does not, and " (deleted)" after the
// executable's path is ignored.
TEST(NetworkActivity, ListedProgramsMatchByNameAndByPortAsPartsOfTheListText)
{
    const struct
    {
        const char *executable;
        const char *state;
        quint16 port;
        QString programs;
        bool active;
        QString match;
    } cases[] = {
        {"/usr/lib/firefox/firefox", Established, 443, "firefox:80", false, ""},
        {"/usr/lib/firefox/firefox", Established, 80, " Firefox:80 ", true, "firefox:80"},
        {"/usr/lib/firefox/firefox", SynSent, 80, "firefox:80", true, "firefox:80"},
        {"/usr/bin/chromium", Listening, 0, "chromium", false, ""},
        {"/usr/bin/ie", Established, 443, "myie", true, "ie"},
        {"/usr/bin/opera", Established, 8080, "opera:80 wget opera", true, "opera"},
        {"/usr/bin/opera", Established, 80, "opera:80 wget", true, "opera:80"},
        {"/usr/bin/wget (deleted)", Established, 21, "wget", true, "wget"},
        {"/usr/bin/curl", Established, 80, "wget", false, ""},
        {"/usr/bin/curl", Established, 80, "", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.executable, c.programs).arg(c.port).toStdString());
        // A new tree for each case, so no rows or links carry over.
        ProcTree tree;
        tree.program(4242, QString::fromLatin1(c.executable));
        tree.connection(4242, 9001, c.state, c.port);
        const Found found = find(tree.activity(), c.programs);
        EXPECT_EQ(found.active, c.active);
        EXPECT_EQ(found.match, c.match);
    }
}

TEST(NetworkActivity, EveryConnectionOfBothTablesIsCheckedAndTheLastMatchIsNamed)
{
    ProcTree tree;
    tree.program(10, QStringLiteral("/usr/bin/chromium"));
    tree.program(11, QStringLiteral("/usr/bin/brave"));
    tree.program(12, QStringLiteral("/usr/bin/vivaldi-bin"));
    tree.connection(10, 100, Established, 443);
    tree.connection(11, 101, Established, 0, true, QStringLiteral("tcp6")); // remote unset: port 0
    tree.connection(12, 102, Established, 443, false, QStringLiteral("tcp6"));
    tree.connection(11, 103, Listening, 0);
    EXPECT_TRUE(tree.activity().Available);
    // Both names match, chromium in tcp and brave in tcp6, and the later one is returned.
    EXPECT_EQ(find(tree.activity(), "chromium brave:0").match, "brave:0");
    EXPECT_EQ(find(tree.activity(), "chromium vivaldi-bin").match, "vivaldi-bin");
    // The connections after chromium's match nothing in this list and must not clear the match
    // already found.
    EXPECT_EQ(find(tree.activity(), "chromium").match, "chromium");
}

TEST(NetworkActivity, AProcessWithoutItsExecutableGoesByItsCommandNameAndAnUnreadableOneByNone)
{
    ProcTree tree;
    // Makes the folder proc/20 as well, which has to exist before comm can be opened in it.
    tree.connection(20, 200, Established, 80);
    QFile comm(tree.path(QStringLiteral("proc/20/comm")));
    ASSERT_TRUE(comm.open(QIODevice::WriteOnly));
    comm.write("Opera\n");
    // Closing writes the buffered name to disk before the search reads it. The line break and the
    // capital letter must not prevent the match.
    comm.close();
    EXPECT_EQ(find(tree.activity(), "opera").match, "opera");

    ProcTree unnamed;
    unnamed.connection(21, 201, Established, 80);
    EXPECT_FALSE(find(unnamed.activity(), "opera").active);
}

TEST(NetworkActivity, WithoutTheTcpTableNothingIsAvailableOrActive)
{
    QTemporaryDir empty;
    const TNetworkActivity activity{TTcpConnections(empty.path())};
    EXPECT_FALSE(activity.Available);
    EXPECT_EQ(find(activity, "firefox").active, false);
}

TEST(NetworkActivity, TheTestProgramsOwnLoopbackConnectionIsFoundOnTheRealSystem)
{
    // Must stay open until both searches are done, as its sockets are what the search finds.
    LoopbackConnection connection;
    ASSERT_TRUE(connection.connected());
    const QString self = LoopbackConnection::programName();

    const TNetworkActivity activity;
    ASSERT_TRUE(activity.Available);
    const Found found = find(activity, self);
    EXPECT_TRUE(found.active);
    EXPECT_EQ(found.match, self);
    // The same snapshot without a matching name shows that the hit above came from the name.
    EXPECT_FALSE(find(activity, QStringLiteral("no-such-program-here")).active);
}
