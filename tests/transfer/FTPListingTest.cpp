#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTime>
#include <gtest/gtest.h>

#include "services/SiteExplorerServices.h"
#include "support/FakeServices.h"
#include "support/PeerServer.h"
#include "transfer/FTPListing.h"

namespace {

TDateTime dateValue(int year, int month, int day, int hour = 0, int minute = 0)
{
    return toDateTimeValue(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

// One entry as "kind|name|size|date" so that a failing case shows every field at once.
QString describe(const TFTPListingEntry &entry)
{
    const QString date =
        entry.Date == 0 ? QStringLiteral("-") : formatDateTimePattern("yyyy-mm-dd hh:nn", entry.Date);
    return QStringLiteral("%1|%2|%3|%4")
        .arg(entry.IsFolder ? "dir" : "fil", entry.Name)
        .arg(entry.Size)
        .arg(date);
}

QStringList describeAll(const QList<TFTPListingEntry> &entries)
{
    QStringList lines;
    for (const TFTPListingEntry &entry : entries)
        lines.append(describe(entry));
    return lines;
}

// A function: a namespace constant would be made before the date conversion is ready.
TDateTime midsummer2026()
{
    return dateValue(2026, 6, 20, 12);
}

} // namespace

TEST(FTPListing, ReadsTheColumnsOfEachFormatFromASampleLine)
{
    struct Case
    {
        const char *name;
        QString text;
        TDateTime now;
        QStringList expected;
    };
    const Case cases[] = {
        {"Unix time of this year",
         "total 8\r\n-rw-r--r--   1 owner    group        1234 Jan 15 10:30 notes.txt\r\n",
         midsummer2026(),
         {"fil|notes.txt|1234|2026-01-15 10:30"}},
        {"Unix time lying ahead of now is last year's",
         "-rw-r--r--   1 owner    group        1234 Jan 15 10:30 notes.txt\n",
         dateValue(2026, 1, 10),
         {"fil|notes.txt|1234|2025-01-15 10:30"}},
        {"Unix year in place of the time",
         "-rw-r--r--   1 owner    group        1234 Jan 15  2019 notes.txt\n"
         "-rw-r--r--   1 owner    group          77 Mar  2 09:05 later.txt\n",
         midsummer2026(),
         {"fil|notes.txt|1234|2019-01-15 00:00", "fil|later.txt|77|2026-03-02 09:05"}},
        {"Unix dot entries, links and a name with blanks",
         "total 20\n"
         "drwxr-xr-x    4 0        0            4096 Feb 01 08:00 .\n"
         "drwxr-xr-x   12 0        0            4096 Dec 24  2023 ..\n"
         "-rw-r--r--    1 0        0          524288 Feb 01 08:00 my summer photos.zip\n"
         "drwxr-xr-x    2 0        0            4096 Jan 31 23:59 sub\n"
         "lrwxrwxrwx    1 0        0               3 Feb 01 08:00 latest -> sub\n"
         "lrwxrwxrwx    1 0        0              11 Feb 01 08:00 current.tar -> v2/app.tar\n",
         midsummer2026(),
         {"dir|.|0|2026-02-01 08:00", "dir|..|0|2023-12-24 00:00",
          "fil|my summer photos.zip|524288|2026-02-01 08:00", "dir|sub|0|2026-01-31 23:59",
          "dir|latest|0|2026-02-01 08:00", "fil|current.tar|11|2026-02-01 08:00"}},
        {"Unix names keep the blanks after the one that ends the time or year",
         "-rw-r--r--   1 owner    group       70000 Jan 15 10:30  lead.bin\r\n"
         "-rw-r--r--   1 owner    group           5 Jan 15  2019   two  blanks.txt\r\n",
         midsummer2026(),
         {"fil| lead.bin|70000|2026-01-15 10:30", "fil|  two  blanks.txt|5|2019-01-15 00:00"}},
        {"Unix without a group column",
         "-rw-r--r-- 1 owner 300 Jan 15 10:30 a.txt\n-rw-r--r-- 1 owner 400 Jan 16 11:30 b.txt\n",
         midsummer2026(),
         {"fil|a.txt|300|2026-01-15 10:30", "fil|b.txt|400|2026-01-16 11:30"}},
        {"DOS lines with am and pm",
         "01-15-19  10:30AM       <DIR>          Reports\r\n"
         "01-15-19  02:15PM                52048 annual report.pdf\r\n",
         midsummer2026(),
         {"dir|Reports|0|2019-01-15 10:30", "fil|annual report.pdf|52048|2019-01-15 14:15"}},
        {"DOS twelve o'clock",
         "01-15-19  12:30PM                  100 noon.txt\r\n"
         "01-15-19  12:30AM                  100 night.txt\r\n",
         midsummer2026(),
         {"fil|noon.txt|100|2019-01-15 12:30", "fil|night.txt|100|2019-01-15 00:30"}},
        {"DOS day first when the first part is above twelve, kept for the next lines",
         "15-01-19  10:30AM       <DIR>          Reports\r\n"
         "03-02-19  10:30AM                  9 a.txt\r\n",
         midsummer2026(),
         {"dir|Reports|0|2019-01-15 10:30", "fil|a.txt|9|2019-02-03 10:30"}},
        {"DOS month first, exchanged for the lines after a day above twelve",
         "03-02-19  10:30AM                  9 a.txt\r\n"
         "25-02-19  10:30AM                  9 b.txt\r\n"
         "04-02-19  10:30AM                  9 c.txt\r\n",
         midsummer2026(),
         {"fil|a.txt|9|2019-03-02 10:30", "fil|b.txt|9|2019-02-25 10:30", "fil|c.txt|9|2019-02-04 10:30"}},
        {"year first",
         "2019-01-15  10:30  <DIR>  Reports\n2018-12-31  23:05  5 a.txt\n",
         midsummer2026(),
         {"dir|Reports|0|2019-01-15 10:30", "fil|a.txt|5|2018-12-31 23:05"}},
        {"year last",
         "01/15/2019  10:30  <DIR>  Reports\n",
         midsummer2026(),
         {"dir|Reports|0|2019-01-15 10:30"}},
        {"day first with dots",
         "15.01.80  10:30  7 old.txt\n31.12.79  10:30  7 new.txt\n",
         midsummer2026(),
         {"fil|old.txt|7|1980-01-15 10:30", "fil|new.txt|7|2079-12-31 10:30"}},
        {"an unreadable date leaves the entry undated",
         "01-15-19  10:30AM  5 a.txt\nxx-yy-zz  10:30AM  5 b.txt\n",
         midsummer2026(),
         {"fil|a.txt|5|2019-01-15 10:30", "fil|b.txt|5|-"}},
        {"empty", " \r\n ", midsummer2026(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFTPListing listing(c.now, 0);
        EXPECT_EQ(describeAll(listing.Parse(c.text)), c.expected);
    }
}

TEST(FTPListing, ListModeNamesFoldersAndFilesWithoutTheDotEntries)
{
    const QString text = "total 12\n"
                         "drwxr-xr-x 3 ftp ftp 4096 Jan 15 10:30 .\n"
                         "drwxr-xr-x 9 ftp ftp 4096 Jan 15 10:30 ..\n"
                         "drwxr-xr-x 2 ftp ftp 4096 Jan 15 10:30 pub\n"
                         "-rw-r--r-- 1 ftp ftp   12 Jan 15 10:30 read me.txt\n";
    TFTPListing listing(midsummer2026(), 0);
    EXPECT_EQ(listing.ListLines(text), QStringList({"dir pub", "fil read me.txt"}));
    EXPECT_EQ(listing.ListLines("550 /pub/x: No such file or directory"), QStringList());
}

namespace {

// A remote folder that records what a merge does to it.
class RecordingFolder final : public IFileFolder, public IMainHost
{
public:
    RecordingFolder(QString path, int kind, RecordingFolder *parent = nullptr)
        : path(std::move(path)), kind(kind), parent(parent)
    {
    }
    QString Path() const override { return path; }
    QString Name() const override { return path; }
    qint64 Size() const override { return 0; }
    TDateTime Date() const override { return 0; }
    TDateTime TimeListed() const override { return 0; }
    int Kind() const override { return kind; }
    void SetKind(int newKind) override { kind = newKind; }
    int ListState() const override { return lsListing; }
    void SetListState(int) override {}
    IFileFolder *Parent() const override { return parent; }
    IMainHost *Host() const override { return const_cast<RecordingFolder *>(this); }
    int ChildCount() const override { return 0; }
    IFileFolder *Child(int) const override { return nullptr; }
    void BeginMerge() override { Calls.append(path + " BeginMerge"); }
    IFileFolder *MergeChild(const TFileFolderEntry &entry) override
    {
        Calls.append(QStringLiteral("%1 %2|%3|%4").arg(path, entry.Name, entry.Path).arg(entry.Kind));
        return nullptr;
    }
    void EndMerge() override { Calls.append(path + " EndMerge"); }
    QString GetURL() const override { return "ftp://127.0.0.1" + path; }
    void OnFolderListed(IFileFolder *folder) override { Calls.append(folder->Path() + " listed"); }
    void OnFolderListFailed(IFileFolder *, int) override {}

    QStringList Calls;

private:
    QString path;
    int kind;
    RecordingFolder *parent;
};

} // namespace

TEST(FTPListing, MergesEntriesIntoTheListedFolder)
{
    const QString text = "drwxr-xr-x 3 ftp ftp 4096 Jan 15 10:30 .\n"
                         "drwxr-xr-x 9 ftp ftp 4096 Jan 15 10:30 ..\n"
                         "drwxr-xr-x 2 ftp ftp 4096 Jan 15 10:30 sub\n"
                         "-rw-r--r-- 1 ftp ftp   12 Jan 15 10:30 a.txt\n";
    RecordingFolder folder("/pub/docs/", fkFolder);
    int lastNameColumn = 0;
    TFTPListing::MergeInto(&folder, text, midsummer2026(), lastNameColumn);
    EXPECT_EQ(
        folder.Calls,
        QStringList({"/pub/docs/ BeginMerge", "/pub/docs/ ..|/pub/|2", "/pub/docs/ sub|/pub/docs/sub/|0",
                     "/pub/docs/ a.txt|/pub/docs/a.txt|1", "/pub/docs/ EndMerge", "/pub/docs/ listed"}));
    EXPECT_EQ(lastNameColumn, 9);

    // An empty answer empties the folder; a listed file is merged into its folder.
    RecordingFolder root("/", fkFolder);
    RecordingFolder file("/a.txt", fkFile, &root);
    TFTPListing::MergeInto(&root, QString(), midsummer2026(), lastNameColumn);
    TFTPListing::MergeInto(&file, "-rw-r--r-- 1 ftp ftp 12 Jan 15 10:30 a.txt", midsummer2026(),
                           lastNameColumn);
    EXPECT_EQ(root.Calls, QStringList({"/ BeginMerge", "/ EndMerge", "/ listed", "/ BeginMerge",
                                       "/ a.txt|/a.txt|1", "/ EndMerge", "/ listed"}));
}

TEST(FTPListing, LongListingShowsProgressAndDisablesTheFolderTreeMeanwhile)
{
    FakeServices services;
    QString text;
    const int lineCount = 800;
    for (int i = 0; i < lineCount; ++i)
        text += QStringLiteral("-rw-r--r-- 1 ftp ftp %1 Jan 15 10:30 file%2.txt\r\n").arg(100 + i).arg(i);
    ASSERT_GT(text.size(), 40000);
    RecordingFolder folder("/big/", fkFolder);
    int lastNameColumn = 0;
    TFTPListing::MergeInto(&folder, text, midsummer2026(), lastNameColumn);

    EXPECT_EQ(folder.Calls.size(), lineCount + 3);
    const QStringList &calls = services.SiteExplorer.Calls;
    ASSERT_GE(calls.size(), 4);
    EXPECT_EQ(calls.mid(0, 2),
              QStringList({QStringLiteral("SetupProgressWindow(%1)").arg(text.trimmed().size()),
                           "SetFolderTreeEnabled(false)"}));
    EXPECT_EQ(calls.mid(calls.size() - 2),
              QStringList({"CloseProgressWindow()", "SetFolderTreeEnabled(true)"}));
    // Every hundred lines, counting down the characters still unread.
    const QStringList positions = services.SiteExplorer.callsStartingWith("SetProgressWindowPosition(");
    EXPECT_EQ(positions.size(), lineCount / 100);
    EXPECT_EQ(positions.size() + 4, calls.size());

    services.SiteExplorer.Calls.clear();
    TFTPListing::MergeInto(&folder, text.left(30000), midsummer2026(), lastNameColumn);
    EXPECT_EQ(services.SiteExplorer.Calls, QStringList());
}

namespace {

// What a server answers to LIST and "LIST -la" in folder, fetched with python3's ftplib.
const char ftplibLister[] = R"(
import ftplib, json, sys
port, user, password, folder = sys.argv[1:5]
client = ftplib.FTP()
client.connect('127.0.0.1', int(port), timeout=10)
client.login(user, password)
client.cwd(folder)
seen = {}
for command in ('LIST', 'LIST -la'):
    lines = []
    client.retrlines(command, lines.append)
    seen[command] = '\r\n'.join(lines)
client.quit()
print(json.dumps(seen))
)";

QJsonObject listWithFtplib(quint16 port, const QString &user, const QString &password, const QString &folder)
{
    QProcess python;
    python.start("/usr/bin/python3", {"-c", ftplibLister, QString::number(port), user, password, folder});
    if (!python.waitForFinished(40000))
        return {};
    const QByteArray output = python.readAllStandardOutput();
    const QJsonObject seen = QJsonDocument::fromJson(output).object();
    if (seen.isEmpty())
        ADD_FAILURE() << output.constData() << python.readAllStandardError().constData();
    return seen;
}

void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

} // namespace

TEST(FTPListing, ReadsTheListingsOfRealServers)
{
    struct Case
    {
        PeerServer::Kind kind;
        QString user, password;
    };
    const Case cases[] = {
        {PeerServer::Vsftpd, "anonymous", "guest@"},
        {PeerServer::PureFtpd, PeerServer::ftpUser, PeerServer::ftpPassword},
        {PeerServer::Proftpd, PeerServer::ftpUser, PeerServer::ftpPassword},
    };
    // Noon keeps the day whatever time zone the server shows its times in.
    const QDateTime old(QDate(2019, 1, 15), QTime(12, 0), Qt::UTC);
    const QDateTime recent = QDateTime::currentDateTimeUtc().addDays(-2);
    const TDateTime now = toDateTimeValue(QDateTime::currentDateTime());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        PeerServer server(c.kind);
        ASSERT_TRUE(server.started());
        server.writeDocument("listing/old.txt", QByteArray(1234, 'o'));
        server.writeDocument("listing/recent file.bin", QByteArray(5000, 'r'));
        server.writeDocument("listing/sub/inner.txt", "inner");
        setModified(server.documentRoot() + "listing/old.txt", old);
        setModified(server.documentRoot() + "listing/recent file.bin", recent);
        const QJsonObject seen = listWithFtplib(server.port(), c.user, c.password, "listing");
        for (const char *command : {"LIST", "LIST -la"}) {
            const QString text = seen[command].toString();
            SCOPED_TRACE(text.toStdString());
            TFTPListing listing(now, 0);
            const QList<TFTPListingEntry> entries = listing.Parse(text);
            QStringList named;
            for (const TFTPListingEntry &entry : entries) {
                if (entry.Name == "old.txt") {
                    EXPECT_EQ(describe(entry), "fil|old.txt|1234|2019-01-15 00:00");
                } else if (entry.Name == "recent file.bin") {
                    EXPECT_EQ(entry.Size, 5000);
                    EXPECT_LT(std::abs(entry.Date - toDateTimeValue(recent)), 1.0)
                        << describe(entry).toStdString();
                } else if (entry.Name == "sub") {
                    EXPECT_TRUE(entry.IsFolder);
                    EXPECT_NE(entry.Date, 0);
                }
                named.append(entry.Name);
            }
            named.removeAll(".");
            named.removeAll("..");
            named.sort();
            EXPECT_EQ(named, QStringList({"old.txt", "recent file.bin", "sub"}));
            QStringList lines = listing.ListLines(text);
            lines.sort();
            EXPECT_EQ(lines, QStringList({"dir sub", "fil old.txt", "fil recent file.bin"}));
        }
    }
}
