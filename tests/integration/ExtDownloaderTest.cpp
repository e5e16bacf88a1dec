// The external downloader's library over the real aria2c, driven through the program's bridge. The
// torrents are made by mktorrent without a tracker and with nginx on 127.0.0.1 as their web seed; the
// test's "aria2c.conf" turns DHT, local peer discovery and peer exchange off, so that no packet leaves
// the loopback interface.
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QScopeGuard>
#include <QUrl>
#include <gtest/gtest.h>
#include <csignal>
#include <filesystem>
#include <unistd.h>

#include "EventLoop.h"
#include "LogCapture.h"
#include "PeerServer.h"
#include "PluginFolders.h"
#include "fakes/RecordingLauncher.h"
#include "ListeningSockets.h"
#include "TestBytes.h"
#include "downloads/MyNodes.h"
#include "foundation/TagStrings.h"
#include "dialogs/DownloadProgressF.h"
#include "dialogs/SectionMap.h"
#include "foundation/CoreState.h"
#include "foundation/NetDeclarations.h"
#include "widgets/CutLabel.h"
#include "integration/ExternalDownloads.h"
#include "integration/PluginManager.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/DownloadRows.h"
#include "mainwindow/ListFileCommands.h"
#include "mainwindow/ModalScript.h"
#include "transfer/DownloadFile.h"

using namespace Qt::StringLiterals;

namespace {

// The longest a single wait may take. A wait ends as soon as its condition holds, so a generous
// bound costs time only when something fails.
constexpr int boundMs = 60000;
// The last option ends its line too, so a test can append further lines to this text.
const QByteArray quietOptions = "enable-dht=false\nenable-dht6=false\nbt-enable-lpd=false\nenable-peer-exchange=false\n";

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The aria2c processes that parent started (this test process unless named), by process id.
QList<qint64> aria2cChildren(qint64 parent = ::getpid())
{
    // A child that has ended but was not reaped keeps its entry in /proc and still counts here, so
    // an empty list means that the plug-in has also collected its process.
    QList<qint64> children;
    QDirIterator entries(u"/proc"_s, QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString folder = entries.next();
        const QByteArray stat = fileContent(folder + u"/stat"_s);
        // The process name stands in brackets and may itself hold a bracket or spaces, so the
        // fields are counted from the last closing one.
        const qsizetype nameEnd = stat.lastIndexOf(')');
        // What follows the name is the state and then the parent's id: "812 (aria2c) S 400 ..."
        // splits into "S" and "400", so fields[1] is the parent.
        const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
        // Entries of /proc that are no process, or one that ended during the walk, give no content
        // and thus a single empty field, which the size check turns away.
        if (stat.contains("(aria2c)") && fields.size() > 1 && fields[1].toLongLong() == parent)
            children << QFileInfo(folder).fileName().toLongLong();
    }
    return children;
}

QStringList commandLineOf(qint64 pid)
{
    QStringList arguments;
    // The kernel ends each argument with a zero byte, so the split leaves an empty string last,
    // which no search for an option matches.
    for (const QByteArray &argument : fileContent(u"/proc/%1/cmdline"_s.arg(pid)).split('\0'))
        arguments << QString::fromUtf8(argument);
    return arguments;
}

QString argumentValue(const QStringList &arguments, const QString &option)
{
    for (const QString &argument : arguments)
        if (argument.startsWith(option + u'='))
            return argument.mid(option.size() + 1);
    return {};
}

// aria2c's answer to a JSON-RPC call of method with params on port, raw.
QByteArray rpc(quint16 port, const QByteArray &params, const QByteArray &method = "aria2.getVersion")
{
    // The parameters go in as they are, so a caller passes the text of a JSON array, such as
    // ["token:x"].
    const QByteArray body = R"({"jsonrpc":"2.0","id":"t","method":")" + method + R"(","params":)" + params + "}";
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, port);
    // A port where nobody listens gives an empty answer, which the callers' searches then fail on.
    if (!socket.waitForConnected(5000))
        return {};
    // Asking the server to close the connection is what ends the loop below promptly; a connection
    // kept open would hold it for the full five seconds.
    socket.write("POST /jsonrpc HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray reply;
    while (socket.waitForReadyRead(5000))
        reply += socket.readAll();
    // The answer still has its HTTP header in front, so callers search it for text and do not
    // parse it as JSON.
    return reply;
}

// The local addresses that listen on port, as /proc/net/tcp and tcp6 write them (hex).
QStringList listeningAddresses(quint16 port)
{
    QStringList addresses;
    for (const ListeningSocket &socket : ListeningSockets())
        if (socket.port == port)
            addresses << QString::fromLatin1(socket.address);
    return addresses;
}

// Where the bencoded value at position ends.
qsizetype bencodeEnd(const QByteArray &data, qsizetype position)
{
    // The first byte decides the kind. The data has to be well-formed bencode, as nothing here
    // checks for a missing end mark or colon.
    const char kind = data.at(position);
    if (kind == 'i')
        return data.indexOf('e', position) + 1;
    if (kind == 'l' || kind == 'd') {
        ++position;
        // A dictionary is walked like a list, since its keys are ordinary strings: in "d1:ai5ee"
        // the walk goes from 1 past "1:a" to 4, past "i5e" to 7, finds the closing 'e' there and
        // returns 8.
        while (position < data.size() && data.at(position) != 'e')
            position = bencodeEnd(data, position);
        return position + 1;
    }
    const qsizetype colon = data.indexOf(':', position);
    // A string ends its stated length after the colon: for "4:spam" at 0 the colon is at 1 and the
    // result is 1 + 1 + 4 = 6.
    return colon + 1 + data.mid(position, colon - position).toLongLong();
}

// The torrent's info hash in hex: the SHA-1 of its bencoded info dictionary.
QString infoHash(const QString &torrent)
{
    const QByteArray data = fileContent(torrent);
    // The text found is the key "4:info" with the opening 'd' of its value. Adding 6 skips the key
    // and stops on the 'd', which belongs to the hashed bytes. The first match counts, so nothing
    // earlier in the torrent may hold this text.
    const qsizetype start = data.indexOf("4:infod") + 6;
    return QString::fromLatin1(
        QCryptographicHash::hash(data.mid(start, bencodeEnd(data, start) - start), QCryptographicHash::Sha1).toHex());
}

QByteArray bencoded(const QByteArray &text)
{
    // The prefix counts bytes, not characters, which is why the parameter is a QByteArray: "spam"
    // becomes "4:spam".
    return QByteArray::number(text.size()) + ':' + text;
}

// A torrent of several files named by their paths' parts, with a web seed at seed, bencoded here: mktorrent
// names the files after those on the disk, and no file there has ".." in its path.
QByteArray multiFileTorrent(const QByteArray &name, const QList<QPair<QByteArrayList, QByteArray>> &files,
                            const QByteArray &seed)
{
    // Pieces run across file borders, so the files are joined first and cut afterwards: 20000 and
    // 300 bytes make 20300, one piece of 16384 and one of 3916.
    constexpr qsizetype pieceLength = 16384;
    QByteArray entries;
    QByteArray content;
    for (const auto &[path, data] : files) {
        QByteArray parts;
        for (const QByteArray &part : path)
            parts += bencoded(part);
        // Bencoded dictionaries have their keys in sorted order, so the length comes before the
        // path. The path is a list with one string for each folder and the file name last.
        entries += "d6:lengthi" + QByteArray::number(data.size()) + "e4:pathl" + parts + "ee";
        content += data;
    }
    QByteArray pieces;
    // The last piece may be short, as mid() stops at the end of the content. The SHA-1 sums are
    // joined without separators, 20 bytes a piece.
    for (qsizetype at = 0; at < content.size(); at += pieceLength)
        pieces += QCryptographicHash::hash(content.mid(at, pieceLength), QCryptographicHash::Sha1);
    // The keys are again sorted: files, name, piece length and pieces inside info, then url-list
    // after it. The web seed stays outside info and so does not enter the info hash.
    return "d4:infod5:filesl" + entries + "e4:name" + bencoded(name) + "12:piece lengthi" +
           QByteArray::number(pieceLength) + "e6:pieces" + bencoded(pieces) + "e8:url-list" + bencoded(seed) + "e";
}

// Whether the process ended (a zombie that nobody reaps counts as ended).
bool processEnded(qint64 pid)
{
    // The state letter is two characters behind the closing bracket of the name. An entry that is
    // gone reads as empty, which means that the process was reaped.
    const QByteArray stat = fileContent(u"/proc/%1/stat"_s.arg(pid));
    return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

// The plug-in's own copy of the torrent of the record's job, kept in the data folder.
QString keptTorrentOf(const TDownloadFileData &record)
{
    // The file is named by the job's id, so the path has to be asked for while the record still
    // carries that id.
    return AppContext().DataDir + u"aria2c-torrents/"_s + record.extdid + u".torrent"_s;
}

bool isLoopback(const QString &hexAddress)
{
    return hexAddress == u"0100007F"_s || hexAddress == u"00000000000000000000000001000000"_s;
}

class ExtDownloaderLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown() still runs and has to cope
        // with a program that was never created.
        aria2c = QStandardPaths::findExecutable(u"aria2c"_s);
        if (aria2c.isEmpty() || QStandardPaths::findExecutable(u"mktorrent"_s).isEmpty())
            GTEST_SKIP() << "aria2c and mktorrent (Debian's aria2 and mktorrent) are not installed";
        ASSERT_TRUE(web.started());
    }
    void TearDown() override
    {
        // Killing a process that was never started does nothing, so tests without a tracker or a
        // slow peer pass through here as well.
        for (QProcess *peer : {&opentracker, &slowPeer}) {
            peer->kill();
            peer->waitForFinished();
        }
        // The program has to be gone before the count, since it is its end that stops the
        // plug-in's aria2c.
        created.reset();
        EXPECT_TRUE(aria2cChildren().isEmpty()) << "no aria2c outlives the program";
    }

    // The program with the built library in its "Plugins/" folder and userOptions as "aria2c.conf".
    void start(const QByteArray &userOptions = quietOptions)
    {
        // The plug-in and its options are laid out while CreatedForm is being made, ahead of
        // everything that this function does with the form.
        created = std::make_unique<CreatedForm>(Settings{}, QStringList{}, false, nullptr, [&](TMainFormParts &parts) {
            useRealDownloadList(parts);
            const QString pluginDir = AppContext().ProgramDir + u"Plugins/"_s;
            makePluginFolder(pluginDir);
            QFile::copy(QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Plugins/extdownloader.so"),
                        pluginDir + u"extdownloader.so"_s);
            QDir().mkpath(AppContext().DataDir);
            QFile options(AppContext().DataDir + u"aria2c.conf"_s);
            // A failed assertion leaves the callback and not start(): the test is marked as
            // failed, yet the rest of the set-up still runs.
            ASSERT_TRUE(options.open(QIODevice::WriteOnly));
            options.write(userOptions);
        });
        form().Aria2cPath = aria2c;
        // The folder where control files of stopped seeding jobs are parked; it belongs to the
        // open list, so tests that open another list work with another folder.
        list().ServiceFolder = AppContext().DataDir + u"lists/a2/default/"_s;
        QDir().mkpath(list().ServiceFolder);
        saveDir = created->folders.root() + u"dl/"_s;
        QDir().mkpath(saveDir);
        // A high limit lets a job that is tried again go on without ending in an error; the test
        // of a refused job lowers it to 1 to see the error at once.
        form().ProgrammOptions->MaxNumberRestartAttempt = 100;
    }

    TMainForm &form() const { return created->form(); }
    TDownloadFileList &list() const { return *form().DownloadList; }
    static QString send(const QString &command, const QString &data)
    {
        // This goes past the windows and straight to the plug-in. The answer is the plug-in's
        // text: "1" or "0" for some commands, tags for others, and empty when a command was
        // refused or aria2c gave no answer.
        return AppContext().Integration->SendEventTo(ExternalDownloaderPlugin, command, data);
    }

    // A one-file torrent of content whose file is named name; its web seed is nginx at location, or with a
    // tracker none unless webSeedToo.
    QString makeTorrent(const QString &name, const QByteArray &content, const QString &location = u"slow/"_s,
                        const QString &tracker = {}, bool webSeedToo = false)
    {
        // The counter keeps the served files of one test apart. Tests that take a web seed away
        // use the same counter to name the file of the torrent made last.
        const QString served = u"seed%1.bin"_s.arg(++torrents);
        web.writeDocument(served, content);
        // The same bytes are written twice: under nginx's root, where they are fetched from, and
        // in a folder of its own, where mktorrent hashes them.
        const QString source = created->folders.writeFile(u"src/%1"_s.arg(served), content);
        const QString torrent = created->folders.root() + u"in/%1.torrent"_s.arg(served);
        QDir().mkpath(QFileInfo(torrent).absolutePath());
        QProcess mktorrent;
        // The default location "slow/" is used where a test has to catch the job midway; an empty
        // location fetches the file at full speed.
        const QStringList webSeed{u"-w"_s, u"http://127.0.0.1:%1/%2%3"_s.arg(web.port()).arg(location, served)};
        // Without a tracker there has to be a web seed, as nothing else could deliver the data.
        // With a tracker the seed is left out unless asked for, so that the data must come from a
        // peer.
        const QStringList seed = tracker.isEmpty() ? webSeed
                                 : webSeedToo      ? webSeed + QStringList{u"-a"_s, tracker}
                                                   : QStringList{u"-a"_s, tracker};
        // The value 15 means pieces of 2^15 = 32768 bytes, so 400 KiB make 13 pieces, the last one
        // half full. The name given here goes into the torrent and may differ from that of the
        // file on disk.
        mktorrent.start(u"mktorrent"_s, QStringList{u"-l"_s, u"15"_s, u"-n"_s, name, u"-o"_s, torrent} + seed + QStringList{source});
        // A function that returns a value cannot use an ASSERT, so after a failure here the path
        // is still returned and the test fails further on.
        EXPECT_TRUE(mktorrent.waitForFinished(boundMs) && mktorrent.exitCode() == 0) << mktorrent.readAll().data();
        return torrent;
    }
    // A download of the local torrent, started as the user starts one.
    TDownloadFileData &startTorrent(const QString &torrent)
    {
        // The reference points into the program's list. Once another list is opened it must not be
        // used any more; the tests take a new one from list().Items then.
        TDownloadFileData &record = addDownload(form());
        record.SetURL(torrent);
        record.SaveDir = saveDir;
        // A local torrent is handed over before DoStart() returns, so tests can look at extdid
        // straight after this call.
        record.DoStart();
        return record;
    }
    // The main timer's external duty runs until condition holds, a tick every 50 ms.
    bool driveUntil(const std::function<bool()> &condition)
    {
        // The timer is not valid at first, so the first turn ticks at once and later ones when 50
        // ms have passed; a wait of 60 seconds therefore makes at most about 1200 ticks.
        QElapsedTimer sinceTick;
        return waitUntil([&] {
            if (!sinceTick.isValid() || sinceTick.elapsed() >= 50) {
                // The tick number is a member and keeps rising from one wait to the next, so the
                // list does not see time start over within a test.
                list().ProcessExternalNotifications(++ticks);
                sinceTick.start();
            }
            // The condition is asked in each turn, between ticks as well, because events other
            // than the tick can change the record.
            return condition();
        }, boundMs);
    }
    static QString job(const TDownloadFileData &record)
    {
        // The id of the job is escaped because the command is tag text. A test that deletes the
        // row builds this string first, to be able to name the job afterwards.
        return u"<id>%1</id><extdid>%2</extdid>"_s.arg(record.ID).arg(XMLEscape(record.extdid));
    }
    static QStringList logOf(const TDownloadFileData &record)
    {
        QStringList lines;
        for (const TLogItem &item : record.LogList.Items)
            lines << item.Text;
        return lines;
    }

    // A torrent of content announced to a tracker on 127.0.0.1 that admits only it, or empty when the tracker
    // did not start. The tracker takes a port of its own choosing, which the announce address then names:
    // the info hash it admits does not depend on that address.
    QString makeTrackedTorrent(const QString &name, const QByteArray &content, bool webSeedToo = false)
    {
        // The tracker has to know the info hash when it starts, but the torrent can name the
        // tracker only when its port is known. So a first torrent is made just for the hash and a
        // second one for use; name, piece length and content are equal, and so are their hashes.
        const QString hash = infoHash(makeTorrent(name, content, QString()));
        const QString trackerDir = created->folders.root() + u"tracker/"_s;
        created->folders.writeFile(u"tracker/white.txt"_s, hash.toLatin1() + '\n');
        // The tracker changes root to its folder as root: its list is named from there.
        opentracker.start(u"opentracker"_s, {u"-i"_s, u"127.0.0.1"_s, u"-p"_s, u"0"_s, u"-P"_s, u"0"_s, u"-d"_s,
                                             trackerDir, u"-w"_s,
                                             ::getuid() == 0 ? u"/white.txt"_s : trackerDir + u"white.txt"_s});
        // The tracker was told to take port 0, so the system picks a free one. It is read from the
        // process's listening socket and is 0 until the tracker listens.
        quint16 port = 0;
        if (!waitUntil([&] { return (port = ListenedPortOf(opentracker.processId())) != 0; }))
            return {};
        // Kept in the member as well, since the magnet links of the tests have to name the same
        // address.
        tracker = u"http://127.0.0.1:%1/announce"_s.arg(port);
        // The counter has gone up by two when this returns, and the file served for this torrent
        // is the one with the higher number.
        return makeTorrent(name, content, QString(), tracker, webSeedToo);
    }
    // A second aria2c, a peer of the torrent in folder that finds the others through the tracker only.
    void startPeer(QProcess &peer, const QString &torrent, const QString &folder, const QStringList &options)
    {
        // The two dashes end the options, so the torrent's path cannot be read as one. The test's
        // own options come after the common ones.
        peer.start(aria2c, QStringList{u"--dir="_s + folder, u"--enable-dht=false"_s, u"--enable-dht6=false"_s,
                                       u"--bt-enable-lpd=false"_s, u"--enable-peer-exchange=false"_s,
                                       u"--console-log-level=error"_s} +
                               options + QStringList{u"--"_s, torrent});
        // A failure leaves this helper only; the test goes on without a peer and fails at its next
        // wait.
        ASSERT_TRUE(peer.waitForStarted());
    }

    // The program fetches a torrent of name from its web seed and seeds it to a peer the tracker names, one
    // that fetches slowly and seeds nothing; the row once it seeds, or null.
    TDownloadFileData *seedToASlowPeer(const QString &name, int seed)
    {
        // At the 512 KiB/s that the peer is held to, 6 MiB take about 12 seconds, time enough for
        // a report to show an upload speed. The web seed lets the program complete without a peer.
        const QString torrent = makeTrackedTorrent(name, randomBytes(6 * 1024 * 1024, seed), true);
        if (torrent.isEmpty())
            return nullptr;
        TDownloadFileData &record = startTorrent(torrent);
        // The peer is started after this, so it finds the program with the complete content.
        if (!driveUntil([&] { return record.State == StateDownloaded && record.extdstate == ExternalStateSeeding; })) {
            ADD_FAILURE() << logOf(record).join(u'\n').toStdString();
            return nullptr;
        }
        // A seed time of 0 makes the peer stop when it is complete instead of becoming a second
        // source.
        startPeer(slowPeer, torrent, created->folders.root() + u"leecher"_s,
                  {u"--max-download-limit=512K"_s, u"--seed-time=0"_s});
        return &record;
    }
    // The text the list shows in column for the download, its only row.
    QString rowCell(const TDownloadFileData &record, TDownloadColumn column) const
    {
        const TDownloadListModel &rows = *form().DownloadView->DownloadRows;
        // The place of a column depends on the columns shown, so it is looked up; one that is not
        // shown gives -1 and fails the check below.
        const qsizetype shown = rows.Columns().indexOf(column);
        EXPECT_GE(shown, 0);
        // Row 0 is read without a search, so the helper fits lists of one download, and this check
        // notices when it is used with more.
        EXPECT_EQ(rows.RowDownloadID(0), record.ID);
        return rows.index(0, int(shown)).data().toString();
    }

    // aria2c's answer listing its active jobs, asked with the secret of the program's own aria2c.
    static QByteArray activeJobs()
    {
        const QList<qint64> children = aria2cChildren();
        // With no aria2c, or with an old one not yet collected beside the new one, the answer is
        // empty. For a caller that polls this just means not yet.
        if (children.size() != 1)
            return {};
        const QStringList arguments = commandLineOf(children[0]);
        QByteArray secret;
        // The secret is not on the command line, so it is read from the configuration file that
        // the command line names; 11 is the length of "rpc-secret=".
        for (const QByteArray &line : fileContent(argumentValue(arguments, u"--conf-path"_s)).split('\n'))
            if (line.startsWith("rpc-secret="))
                secret = line.mid(11);
        // aria2c expects the secret as the first parameter, in the form "token:" followed by the
        // secret. Callers look for a job's id in the raw answer.
        return rpc(argumentValue(arguments, u"--rpc-listen-port"_s).toUShort(), R"(["token:)" + secret + R"("])",
                   "aria2.tellActive");
    }

    QString aria2c;
    // The server and the two processes are declared before created, so they would outlive the
    // program even without TearDown().
    PeerServer web{PeerServer::Nginx};
    QString tracker; // the announce address of the tracker that makeTrackedTorrent started
    QProcess opentracker;
    QProcess slowPeer; // the peer that seedToASlowPeer started
    std::unique_ptr<CreatedForm> created;
    QString saveDir;
    qint64 ticks = 0;
    int torrents = 0;
};

TEST_F(ExtDownloaderLibrary, ATorrentWithAWebSeedIsPausedResumedCompletedOnceAndSeeded)
{
    start();
    // At the web seed's slow rate 400 KiB last long enough for the pause below to meet an
    // unfinished job.
    const QByteArray content = randomBytes(400 * 1024, 1);
    TDownloadFileData &record = startTorrent(makeTorrent(u"movie.bin"_s, content));
    ASSERT_FALSE(record.extdid.isEmpty()) << logOf(record).join(u'\n').toStdString();
    ASSERT_EQ(record.State, StateDownloading) << logOf(record).join(u'\n').toStdString();

    ASSERT_TRUE(driveUntil([&] { return record.DownloadedSize > 0; })) << "progress is shown";
    // Size and name are known only from the reports, so they are checked after progress and not
    // straight after the start.
    EXPECT_EQ(record.Size, content.size());
    EXPECT_EQ(record.SaveAs, u"movie.bin"_s);
    ASSERT_LT(record.DownloadedSize, record.Size) << "the web seed is slow enough to pause";
    // The state is checked without a tick in between: the pause itself has to change the row, not
    // a later report.
    ASSERT_TRUE(PauseExternal(record, false));
    EXPECT_EQ(record.State, StatePaused);
    EXPECT_EQ(record.extdstate, ExternalPaused);
    ASSERT_TRUE(StartExternal(record));
    EXPECT_EQ(record.State, StateDownloading);

    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded; })) << logOf(record).join(u'\n').toStdString();
    EXPECT_EQ(sha256(fileContent(saveDir + u"movie.bin"_s)), sha256(content));
    // A torrent that seeds goes on being reported as complete, so the count shows that completion
    // is acted on a single time.
    EXPECT_EQ(logOf(record).count(u"Complete download in External Downloader"_s), 1);
    ASSERT_TRUE(driveUntil([&] { return record.extdstate == ExternalStateSeeding; })) << "it seeds";

    // Deleted without its file: the job is gone from aria2c, the file stays.
    const QString reportOfJob = job(record);
    // The ids are passed as text with a space after each one. The last argument decides about the
    // file: false leaves it, true takes it along.
    ASSERT_TRUE(list().DeleteByIDs(u"%1 "_s.arg(record.ID), false, false));
    EXPECT_EQ(sha256(fileContent(saveDir + u"movie.bin"_s)), sha256(content));
    // Asking to resume the job is the proof that aria2c forgot it: the answer names an unknown id
    // and no status.
    EXPECT_EQ(GetTagValue(send(u"ext_download_unpause"_s, reportOfJob), u"errorMessage"_s), u"GIDnotExist"_s);
}

// A torrent fetched from a web address goes on in the downloader: its progress window shows the
// downloader's progress as one bar and the job as receiving, not the finished fetch of the torrent file
// and its first section still connecting.
TEST_F(ExtDownloaderLibrary, AWebTorrentsProgressWindowFollowsTheDownloaderNotTheFetchOfItsFile)
{
    start();
    const QByteArray content = randomBytes(400 * 1024, 7);
    // The torrent file is itself a document on the server, so the row begins as an ordinary
    // download and is handed over when that has completed.
    web.writeDocument(u"movie.torrent"_s, fileContent(makeTorrent(u"movie.bin"_s, content)));
    TDownloadFileData &record = addDownload(form());
    record.SetURL(u"http://127.0.0.1:%1/movie.torrent"_s.arg(web.port()));
    record.SaveDir = saveDir;
    // The window is opened before the start, so it lives through the fetch and the handover and
    // has to change from one to the other.
    record.ShowProgressWindow(false);
    auto *window = dynamic_cast<TDownloadProgressForm *>(record.ProgressForm.get());
    ASSERT_NE(window, nullptr);
    record.DoStart();
    // Each turn a second of the main timer, after which the window shows figures anew.
    ASSERT_TRUE(driveUntil([&] {
        ++CoreState().TickCount;
        // All three are needed: the id shows that the job was handed over, and the size tells the
        // content's figures from those of the small torrent file.
        return !record.extdid.isEmpty() && record.Size == content.size() && record.DownloadedSize > 0;
    })) << logOf(record).join(u'\n').toStdString();
    ASSERT_LT(record.DownloadedSize, record.Size) << "the web seed is slow enough to watch";

    EXPECT_EQ(window->StatusLabel->text(), DownloadSubStateNames[SubStateReceiving]);
    // The columns of the bar's middle row in the colour of done data.
    const QImage &done = SectionMapImages().Done;
    // The colour is taken from the middle of the picture that done sections are drawn with, so the
    // test does not repeat a colour value.
    const QRgb doneColour = done.pixel(done.width() / 2, done.height() / 2);
    // The map has a border of one pixel, so the middle row of the picture lies one row lower on
    // the canvas.
    const int row = 1 + done.height() / 2;
    int doneColumns = 0;
    for (int column = 0; column < window->MapCanvas.width(); ++column)
        doneColumns += window->MapCanvas.pixel(column, row) == doneColour ? 1 : 0;
    // The bar runs between the two border columns: on a canvas 302 wide with 100 of 400 KiB done,
    // 300 * 100 / 400 = 75 columns are filled.
    const qint64 expected = record.DownloadedSize * (window->MapCanvas.width() - 2) / record.Size;
    // Two columns of leeway allow for rounding at the end of the bar.
    EXPECT_LE(std::abs(doneColumns - expected), 2) << doneColumns << " of " << window->MapCanvas.width();
}

// The progress window of a torrent opened before its content was named: once the downloader names it, the
// window's title names the content as the row does, not the torrent file.
TEST_F(ExtDownloaderLibrary, ATorrentsProgressWindowIsTitledByItsContentAsItsRowIs)
{
    start();
    const QByteArray content = randomBytes(400 * 1024, 25);
    TDownloadFileData &record = addDownload(form());
    record.SetURL(makeTorrent(u"content.bin"_s, content));
    record.SaveDir = saveDir;
    record.ShowProgressWindow(false);
    auto *window = dynamic_cast<TDownloadProgressForm *>(record.ProgressForm.get());
    ASSERT_NE(window, nullptr);
    // The source file is named "seed1.bin.torrent", so the title can show no more than that yet;
    // without this check the test could not tell that the title changed.
    ASSERT_TRUE(window->windowTitle().endsWith(u".torrent"_s)) << window->windowTitle().toStdString();
    record.DoStart();
    ASSERT_TRUE(driveUntil([&] {
        ++CoreState().TickCount;
        // The name alone could arrive ahead of the figures; waiting for progress makes sure that a
        // report with both was applied.
        return record.SaveAs == u"content.bin"_s && record.DownloadedSize > 0;
    })) << logOf(record).join(u'\n').toStdString();
    EXPECT_EQ(record.GetFileName(), u"content.bin"_s) << "the name the row shows";
    // The percentage comes before the name in the title, so the match also shows that nothing else
    // stands between them.
    EXPECT_TRUE(window->windowTitle().endsWith(u"% content.bin"_s)) << window->windowTitle().toStdString();
}

TEST_F(ExtDownloaderLibrary, AnUnfinishedDownloadDeletedWithItsFileLeavesNothingBehind)
{
    start();
    TDownloadFileData &record = startTorrent(makeTorrent(u"part.bin"_s, randomBytes(400 * 1024, 2)));
    ASSERT_TRUE(driveUntil([&] { return record.DownloadedSize > 0; }));
    // The content file has to exist first, or its absence after the deletion would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(saveDir + u"part.bin"_s));

    ASSERT_TRUE(list().DeleteByIDs(u"%1 "_s.arg(record.ID), false, true));
    EXPECT_FALSE(QFileInfo::exists(saveDir + u"part.bin"_s));
    // The control file that aria2c keeps beside an unfinished download has to go with it.
    EXPECT_FALSE(QFileInfo::exists(saveDir + u"part.bin.aria2"_s));
}

TEST_F(ExtDownloaderLibrary, ACompletedDownloadDeletedWithItsFileGoesToTheTrash)
{
    start();
    // The empty location fetches at full speed, as this test is about what happens after the
    // completion.
    TDownloadFileData &record = startTorrent(makeTorrent(u"done.bin"_s, randomBytes(4096, 10), QString()));
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded; }));

    list().DeleteByIDs(u"%1 "_s.arg(record.ID), false, true);
    EXPECT_FALSE(QFileInfo::exists(saveDir + u"done.bin"_s));
    // The trash lies inside the test's own folders, so the user's trash is not touched. The
    // desktop trash format keeps the files themselves under "files".
    EXPECT_TRUE(QFileInfo::exists(created->folders.root() + u"share/Trash/files/done.bin"_s));
}

TEST_F(ExtDownloaderLibrary, AJobLostWithAria2csSessionIsHandedOverAgain)
{
    start();
    const QByteArray content = randomBytes(64 * 1024, 3);
    TDownloadFileData &record = startTorrent(makeTorrent(u"again.bin"_s, content));
    // A paused job cannot complete while aria2c is being taken away from it.
    ASSERT_TRUE(PauseExternal(record, false));
    // The answer comes when aria2c has ended, so the session file is complete and can be removed.
    ASSERT_EQ(send(u"ext_download_shutdown"_s, {}), u"1"_s);
    EXPECT_TRUE(aria2cChildren().isEmpty());
    ASSERT_TRUE(QFile::remove(AppContext().DataDir + u"aria2cSession"_s));
    // The job is remembered in two places, the session file and the plug-in's copy of the torrent.
    // Both have to go, since the copy alone is enough to bring a job back. The path is asked for
    // now, as the row gets a new id later.
    ASSERT_TRUE(QFile::remove(keptTorrentOf(record)));

    // The next command starts aria2c anew, which no longer knows the job.
    EXPECT_FALSE(StartExternal(record));
    const QStringList lines = logOf(record);
    EXPECT_TRUE(lines.contains(u"GIDnotExist"_s)) << lines.join(u'\n').toStdString();
    // The first handover made one of these lines and the renewed one the other.
    EXPECT_EQ(lines.filter(u"added to External Downloader"_s).size(), 2) << lines.join(u'\n').toStdString();
    // StartExternal() said false for the lost job, yet the row did not fail: the new job carries
    // the same row to its completion.
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded; })) << logOf(record).join(u'\n').toStdString();
    EXPECT_EQ(sha256(fileContent(saveDir + u"again.bin"_s)), sha256(content));
}

TEST_F(ExtDownloaderLibrary, TheSecretStaysOutOfTheCommandLineAndLogsAndTheUsersFileCannotOpenTheInterface)
{
    // The capture begins before the start so that it also holds what is logged while the options
    // are read.
    LogCapture logs;
    // The user's file tries both to open the interface to other machines and to set a secret of
    // its own.
    start(quietOptions + "rpc-listen-all=true\nrpc-secret=x\n");
    TDownloadFileData &record = startTorrent(makeTorrent(u"secret.bin"_s, randomBytes(1024, 4), QString()));
    ASSERT_FALSE(record.extdid.isEmpty());
    const QList<qint64> children = aria2cChildren();
    ASSERT_EQ(children.size(), 1);

    const QStringList arguments = commandLineOf(children[0]);
    const QString configPath = argumentValue(arguments, u"--conf-path"_s);
    // Only the owner may read or write the file, as it holds the secret.
    EXPECT_EQ(fileModeOf(configPath), 0600u);
    QList<QByteArray> secretLines;
    for (const QByteArray &line : fileContent(configPath).split('\n'))
        if (line.startsWith("rpc-"))
            secretLines << line;
    ASSERT_EQ(secretLines.size(), 1) << "the user's rpc- lines are dropped";
    ASSERT_TRUE(secretLines[0].startsWith("rpc-secret="));
    const QString secret = QString::fromLatin1(secretLines[0].mid(11));
    // The length of 64 also rules out the user's "x".
    EXPECT_EQ(secret.size(), 64);
    EXPECT_FALSE(arguments.join(u' ').contains(secret));
    // Dropped options are named in the log, so the user can learn why they have no effect.
    EXPECT_TRUE(logs.contains(u"rpc-listen-all"_s) && logs.contains(u"rpc-secret"_s));
    // Both logs are searched, the program's and the download's own.
    for (const QString &line : logs.Messages + logOf(record))
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();

    const quint16 port = argumentValue(arguments, u"--rpc-listen-port"_s).toUShort();
    // A call without a secret, one with the user's secret and one with the real secret follow; the
    // last shows that the refusals are due to the secret and not to a dead interface.
    EXPECT_TRUE(rpc(port, "[]").contains("Unauthorized"));
    EXPECT_TRUE(rpc(port, R"(["token:x"])").contains("Unauthorized"));
    EXPECT_TRUE(rpc(port, R"(["token:)" + secret.toLatin1() + R"("])").contains("\"version\""));
    // The addresses are taken from the kernel's table and not from the options, so they show where
    // aria2c really listens.
    const QStringList addresses = listeningAddresses(port);
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(addresses.isEmpty());
    for (const QString &address : addresses)
        EXPECT_TRUE(isLoopback(address)) << address.toStdString();

    // The exit event alone has to end aria2c; the program is still there when the children are
    // counted.
    form().PluginManager->BroadcastEvent(u"qk_exit"_s, QString());
    EXPECT_TRUE(aria2cChildren().isEmpty());
}

TEST_F(ExtDownloaderLibrary, Aria2cEndsByItselfWhenItsProgramIsKilled)
{
    // This test starts no program in its own process: a separate host loads the plug-in, so that
    // it can be killed without taking the test along.
    TestFolders folders;
    QDir().mkpath(folders.dataDir());
    QProcess program;
    program.start(QStringLiteral(TARVELO_TEST_TOOLS_DIR "/extdownloader_host"),
                  {QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Plugins/extdownloader.so"), folders.dataDir()});
    ASSERT_TRUE(waitUntil([&] { return program.readAllStandardOutput().contains("ready"); }, boundMs))
        << program.readAllStandardError().data();
    // aria2c is a child of the host, so the host's id is given; the default would look below the
    // test process. The id found has to be kept, as the link to the host is lost when the host
    // dies.
    const QList<qint64> children = aria2cChildren(program.processId());
    ASSERT_EQ(children.size(), 1);

    ::kill(pid_t(program.processId()), SIGKILL);
    // SIGKILL cannot be handled, so the host had no chance to stop anything. Collecting it here
    // leaves aria2c as the one process still to end.
    program.waitForFinished();
    // The orphan gets another parent, so it is watched by its own id, and it may stay as a zombie
    // where nobody collects it.
    EXPECT_TRUE(waitUntil([&] { return processEnded(children[0]); }, boundMs));
}

TEST_F(ExtDownloaderLibrary, AHungAria2cAnswersNothingAndIsLoggedInsteadOfHoldingTheProgram)
{
    start();
    TDownloadFileData &record = startTorrent(makeTorrent(u"hung.bin"_s, randomBytes(1024, 8), QString()));
    const QList<qint64> children = aria2cChildren();
    ASSERT_EQ(children.size(), 1);
    ::kill(pid_t(children[0]), SIGSTOP);
    // A stopped process keeps its listening socket and the kernel goes on accepting connections,
    // so the call is met by silence and not by a refusal. It returns when the plug-in gives up
    // waiting.
    const QString reply = send(u"ext_download_pause"_s, job(record));
    ::kill(pid_t(children[0]), SIGCONT);
    // aria2c runs again before the first check, so a failing one cannot leave a stopped process
    // behind for TearDown().
    EXPECT_TRUE(reply.isEmpty()) << reply.toStdString();
    EXPECT_FALSE(logOf(record).filter(u"No status of job"_s).isEmpty()) << logOf(record).join(u'\n').toStdString();
}

TEST_F(ExtDownloaderLibrary, PathsOutsideTheJobsFoldersAreRefusedAndTouchNothing)
{
    start();
    TDownloadFileData &record = startTorrent(makeTorrent(u"kept.bin"_s, randomBytes(1024, 5), QString()));
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded; }));
    const QString outside = created->folders.writeFile(u"elsewhere/victim.bin"_s, "mine");

    // The path begins with the save folder and leaves it through "..", so comparing beginnings
    // would let it pass.
    const QString escaping = saveDir + u"../elsewhere/victim.bin"_s;
    // The file does exist, so "0" also means that the answer tells nothing about files outside.
    EXPECT_EQ(send(u"ext_download_fileordirexists"_s, u"<filename>%1</filename>"_s.arg(escaping)), u"0"_s);
    EXPECT_EQ(send(u"ext_download_filemoveto"_s,
                   u"<filename>%1</filename><movetofn>%2</movetofn>"_s.arg(escaping, saveDir + u"taken.bin"_s)),
              u"0"_s);
    // The job named is a real one and just the folder is foreign, so the refusal must come from
    // the folder.
    const QString deletion = job(record) + u"<extfdid></extfdid><withfile>full</withfile><filedir>%1</filedir>"
                                           "<filename>victim.bin</filename>"_s.arg(QFileInfo(outside).absolutePath() + u'/');
    EXPECT_TRUE(send(u"ext_download_delete"_s, deletion).isEmpty());
    EXPECT_EQ(fileContent(outside), "mine");
    EXPECT_FALSE(QFileInfo::exists(saveDir + u"taken.bin"_s));
    // A refused deletion has to leave the job alone too, not only the file.
    EXPECT_EQ(GetTagValue(send(u"ext_download_pause"_s, job(record)), u"status"_s), u"paused"_s)
        << "the job is still there";

    // Inside the job's folder the same commands work.
    EXPECT_EQ(send(u"ext_download_fileordirexists"_s, u"<filename>%1kept.bin</filename>"_s.arg(saveDir)), u"1"_s);
    // The same command as the refused move, with both paths inside; it shows that the "0" above
    // was not a general failure.
    EXPECT_EQ(send(u"ext_download_filemoveto"_s, u"<filename>%1kept.bin</filename><movetofn>%1moved.bin</movetofn>"_s
                                                      .arg(saveDir)),
              u"1"_s);
}

TEST_F(ExtDownloaderLibrary, AJobsFileIsOpenedOrShownInItsFolderButADownloadedProgramNeverRuns)
{
    start();
    TDownloadFileData &record = startTorrent(makeTorrent(u"notes.txt"_s, "hello\n", QString()));
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded; }));
    // The launcher notes what would be opened, so nothing is started on the desktop where the test
    // runs.
    RecordingLauncher launcher;
    const QString file = u"<filename>%1notes.txt</filename>"_s.arg(saveDir);
    // Cleaning removes the slash at the end of saveDir, so the address equals the one built from
    // the file's folder.
    const QUrl folder = QUrl::fromLocalFile(QDir::cleanPath(saveDir));

    EXPECT_EQ(send(u"ext_download_fileordirexecute"_s, file), u"1"_s);
    EXPECT_EQ(send(u"ext_download_openfolder"_s, file), u"1"_s);
    // The name stays the same and only the permission changes, so what decides here is the
    // executable bit and not the ending.
    QFile::setPermissions(saveDir + u"notes.txt"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(send(u"ext_download_fileordirexecute"_s, file), u"1"_s);
    // This file exists but lies outside the job's folder; it is refused and adds no entry to the
    // list checked below.
    EXPECT_EQ(send(u"ext_download_fileordirexecute"_s, u"<filename>%1</filename>"_s.arg(web.documentRoot() + u"hello.txt"_s)),
              u"0"_s);
    // The order tells the three commands apart: the text file itself, its folder as asked for, and
    // the folder again in place of the file that became executable.
    EXPECT_EQ(launcher.Opened, QList<QUrl>({QUrl::fromLocalFile(saveDir + u"notes.txt"_s), folder, folder}));
}

TEST_F(ExtDownloaderLibrary, ASeedingJobsControlFileIsParkedBesideTheOpenListAndBroughtBack)
{
    start();
    const QString listFile = created->folders.writeFile(u"elsewhere/my.xml"_s, "");
    // The parking place follows the list that is open, so the setting and ServiceFolder are both
    // changed to fit "my.xml".
    form().Settings->WriteSetting(u"DefaultDownloadList"_s, listFile);
    list().ServiceFolder = created->folders.root() + u"elsewhere/a2/my/"_s;
    QDir().mkpath(list().ServiceFolder);
    TDownloadFileData &record = startTorrent(makeTorrent(u"parked.bin"_s, randomBytes(64 * 1024, 9), QString()));
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded && record.extdstate == ExternalStateSeeding; }));
    const QString control = saveDir + u"parked.bin.aria2"_s;
    // A parked file is named by the row's ID, so two rows with contents of the same name do not
    // meet in this folder.
    const QString parked = list().ServiceFolder + QString::number(record.ID) + u".aria2"_s;
    ASSERT_TRUE(QFileInfo::exists(control));

    // Stopping moves the control file out of the user's folder.
    ASSERT_TRUE(StopSeeding(record));
    EXPECT_FALSE(QFileInfo::exists(control));
    EXPECT_TRUE(QFileInfo::exists(parked));
    // The file has to be back when the job starts: aria2c refuses to write to an existing file
    // that has no control file.
    ASSERT_TRUE(StartSeeding(record));
    EXPECT_TRUE(QFileInfo::exists(control));
    EXPECT_FALSE(QFileInfo::exists(parked));
}

TEST_F(ExtDownloaderLibrary, ANameMadeOfTagsFakesNoSizeAndCompletesOnlyWithItsData)
{
    start();
    // The plug-in reports in tag text. Read without escaping, this name would end its own tag and
    // bring in a size of 1, which the first bytes received would already exceed.
    const QString name = u"a</name><size>1</size>.bin"_s;
    const QByteArray content = randomBytes(300 * 1024, 6);
    TDownloadFileData &record = startTorrent(makeTorrent(name, content));
    ASSERT_TRUE(driveUntil([&] { return record.DownloadedSize > 0; }));
    // The size is the real 307200 and not the 1 from the name.
    EXPECT_EQ(record.Size, content.size());
    EXPECT_EQ(record.extdfilename, name);
    EXPECT_NE(record.State, StateDownloaded);

    ASSERT_TRUE(driveUntil([&] {
        // This is checked in each turn of the wait, so a completion that comes too early is caught
        // even if a later report would put it right.
        EXPECT_TRUE(record.State != StateDownloaded || record.DownloadedSize == content.size());
        return record.State == StateDownloaded;
    }));
    // The slashes of the tags count as separators in a path, so the content lies in folders below
    // saveDir.
    EXPECT_EQ(sha256(fileContent(saveDir + name)), sha256(content));
}

TEST_F(ExtDownloaderLibrary, AMagnetLinksMetadataJobIsFollowedByTheContentJobThatCompletesOnce)
{
    // Only the tests that need a tracker skip for want of it; the others of this fixture run
    // without.
    if (QStandardPaths::findExecutable(u"opentracker"_s).isEmpty())
        GTEST_SKIP() << "opentracker is not installed";
    start();
    // A tracker on 127.0.0.1 that admits the torrent, and a second aria2c seeding it there.
    const QByteArray content = randomBytes(96 * 1024, 7);
    // No web seed is given, so the second aria2c is the single source of the content.
    const QString torrent = makeTrackedTorrent(u"shared.bin"_s, content);
    ASSERT_FALSE(torrent.isEmpty());
    const QString hash = infoHash(torrent);
    // The file has the name that the torrent gives it, so that aria2c finds it in the folder and
    // does not begin a download.
    created->folders.writeFile(u"seeder/shared.bin"_s, content);
    QProcess seeder;
    // The integrity check makes the peer hash the file already there and so hold it as complete. A
    // ratio of 0.0 means seeding without a limit.
    startPeer(seeder, torrent, created->folders.root() + u"seeder"_s, {u"--check-integrity=true"_s, u"--seed-ratio=0.0"_s});

    TDownloadFileData &record = addDownload(form());
    // The tracker's address is a value inside the link's query, so its colons and slashes are
    // percent-encoded.
    record.SetURL(u"magnet:?xt=urn:btih:%1&tr=%2"_s.arg(hash, QString::fromLatin1(QUrl::toPercentEncoding(tracker))));
    record.SaveDir = saveDir;
    record.DoStart();
    ASSERT_FALSE(record.extdid.isEmpty()) << logOf(record).join(u'\n').toStdString();
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded; })) << logOf(record).join(u'\n').toStdString();
    // The link leads to two jobs in aria2c, one for the metadata and one for the content. The row
    // has to know both, under different ids.
    EXPECT_FALSE(record.ExternalFollowID.isEmpty());
    EXPECT_NE(record.ExternalFollowID, record.extdid);
    EXPECT_EQ(sha256(fileContent(saveDir + u"shared.bin"_s)), sha256(content));
    // The metadata job completes as well; a count of 1 shows that its end was not taken for the
    // end of the download.
    EXPECT_EQ(logOf(record).count(u"Complete download in External Downloader"_s), 1);
    seeder.kill();
    seeder.waitForFinished();
}

TEST_F(ExtDownloaderLibrary, AHungAria2cIsAskedForItsJobsFoldersOnceAndHasNothingRemoved)
{
    start();
    TDownloadFileData &record = startTorrent(makeTorrent(u"held.bin"_s, randomBytes(1024, 11), QString()));
    ASSERT_FALSE(record.extdid.isEmpty());
    const QString file = saveDir + u"held.bin"_s;
    // The main timer's duty is not needed to see the file appear, so this wait does without it.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(file); }, boundMs));
    const QList<qint64> children = aria2cChildren();
    ASSERT_EQ(children.size(), 1);

    // The capture starts here so that the count below covers the time in which aria2c hangs and
    // nothing before.
    LogCapture logs;
    ::kill(pid_t(children[0]), SIGSTOP);
    // This first command already asks for the folders of the jobs and waits in vain; its answer
    // does not matter here.
    send(u"ext_download_fileordirexists"_s, u"<filename>%1</filename>"_s.arg(file));
    const QString deletion = job(record) + u"<extfdid></extfdid><withfile>full</withfile><filedir>%1</filedir>"
                                           "<filename>held.bin</filename>"_s.arg(saveDir);
    // The deletion needs the same folders. It must not wait for them a second time, and without
    // them it may not remove anything.
    const QString reply = send(u"ext_download_delete"_s, deletion);
    ::kill(pid_t(children[0]), SIGCONT);

    // Any of the three listings may be the one that got no answer, but together they may be logged
    // once for both commands.
    const QRegularExpression listing(u"did not answer aria2.tell(Active|Waiting|Stopped)"_s);
    EXPECT_EQ(logs.Messages.filter(listing).size(), 1) << logs.Messages.join(u'\n').toStdString();
    EXPECT_TRUE(reply.isEmpty()) << reply.toStdString();
    // aria2c may still carry out the calls it had queued once it runs again; none of them deletes a file.
    EXPECT_FALSE(send(u"ext_download_pause"_s, job(record)).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(ExtDownloaderLibrary, ATorrentFileOverTwoMebibytesIsTakenAndCompletes)
{
    start();
    const QByteArray content = randomBytes(4096, 12);
    const QString torrent = makeTorrent(u"large.bin"_s, content, QString());
    // A long comment, the first key in order, makes the file large without changing the torrent's content.
    QByteArray data = fileContent(torrent);
    // The key is put in by hand below, so the outer dictionary has to begin here and must not hold
    // a comment already.
    ASSERT_TRUE(data.startsWith('d') && !data.contains("7:comment"));
    const QByteArray comment(3 * 1024 * 1024, 'c');
    // The place behind the first 'd' is where the first key belongs. The length before the colon
    // reads 3145728, and as the info dictionary stays as it was, so does the info hash.
    data.insert(1, "7:comment" + QByteArray::number(comment.size()) + ':' + comment);
    TDownloadFileData &record = startTorrent(created->folders.writeFile(u"in/large.torrent"_s, data));
    ASSERT_FALSE(record.extdid.isEmpty()) << logOf(record).join(u'\n').toStdString();
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded; })) << logOf(record).join(u'\n').toStdString();
    EXPECT_EQ(sha256(fileContent(saveDir + u"large.bin"_s)), sha256(content));
}

TEST_F(ExtDownloaderLibrary, AnAria2cThatDiedIsStartedAgainWithItsSessionsJobs)
{
    start();
    const QByteArray content = randomBytes(64 * 1024, 13);
    TDownloadFileData &record = startTorrent(makeTorrent(u"back.bin"_s, content));
    // The pause keeps the job from completing before aria2c is ended.
    ASSERT_TRUE(PauseExternal(record, false));
    const QList<qint64> children = aria2cChildren();
    ASSERT_EQ(children.size(), 1);
    ::kill(pid_t(children[0]), SIGTERM);
    // SIGTERM lets aria2c end in order and write its session, unlike the SIGKILL of a later test.
    // Waiting here makes sure that the next command does not reach the old process.
    ASSERT_TRUE(waitUntil([&] { return processEnded(children[0]); }, boundMs));

    // The command finds no aria2c, starts one and continues the job under its old id.
    ASSERT_TRUE(StartExternal(record)) << logOf(record).join(u'\n').toStdString();
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded; })) << logOf(record).join(u'\n').toStdString();
    EXPECT_EQ(logOf(record).filter(u"added to External Downloader"_s).size(), 1) << "the job came back, not a new one";
    EXPECT_EQ(sha256(fileContent(saveDir + u"back.bin"_s)), sha256(content));
}

TEST_F(ExtDownloaderLibrary, TheAria2cPathTheUserSetIsStartedWhenItNamesAnExecutableFile)
{
    start();
    // The wrapper leaves this file when it runs, which shows which of the two executables was
    // started.
    const QString marker = created->folders.root() + u"started"_s;
    // With exec the shell becomes aria2c, so the process keeps its id, remains a child of the test
    // and has the name that aria2cChildren() looks for.
    const QString wrapper = created->folders.writeFile(
        u"bin/my-aria2c"_s, "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\nexec '" + aria2c.toUtf8() + "' \"$@\"\n");
    form().Settings->WriteSetting(u"aria2cPath"_s, wrapper);
    const struct
    {
        QString name;
        QFileDevice::Permissions permissions;
        bool wrapperRuns;
    } cases[] = {{u"chosen.bin"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, true},
                 // Not executable: aria2c on the PATH stands in.
                 {u"fallback.bin"_s, QFile::ReadOwner | QFile::WriteOwner, false}};
    for (const auto &test : cases) {
        QFile::remove(marker);
        // The setting is the same in both cases; only the executable bit of the file it names
        // differs.
        ASSERT_TRUE(QFile::setPermissions(wrapper, test.permissions));
        TDownloadFileData &record = startTorrent(makeTorrent(test.name, randomBytes(1024, 14), QString()));
        // The download is taken in both cases, so an unusable setting does not stop the downloads.
        EXPECT_FALSE(record.extdid.isEmpty()) << logOf(record).join(u'\n').toStdString();
        EXPECT_EQ(QFileInfo::exists(marker), test.wrapperRuns);
        // A running aria2c would serve the next case too, and its choice of an executable would
        // never be made.
        ASSERT_EQ(send(u"ext_download_shutdown"_s, {}), u"1"_s);
    }
}

TEST_F(ExtDownloaderLibrary, ANameHoldingTheOpenCommandsClosingTagStartsNoProgramAndShowsItsFolder)
{
    start();
    // If the path were put into an <app> tag without escaping, it would be cut after "run".
    const QString name = u"run</app>.txt"_s;
    TDownloadFileData &record = startTorrent(makeTorrent(name, "text\n", QString()));
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded; }));
    // The program that a name cut at the tag would start.
    const QString program = created->folders.writeFile(u"dl/run"_s, "#!/bin/sh\n");
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    RecordingLauncher launcher;
    QStringList started;
    // The replacement notes the program and reports success, so nothing would be run even if the
    // name were cut.
    SetProgramStarter([&](const QString &file, const QStringList &) {
        started << file;
        return true;
    });

    // The name is escaped in the command, so the plug-in gets it whole and the test is about what
    // it does with it afterwards.
    const QString reply =
        send(u"ext_download_fileordirexecute"_s, u"<filename>%1</filename>"_s.arg(XMLEscape(saveDir + name)));
    // The replacement refers to a local variable, so it is taken back before the function can be
    // left.
    SetProgramStarter({});
    EXPECT_EQ(reply, u"1"_s);
    EXPECT_TRUE(started.isEmpty()) << started.join(u' ').toStdString();
    // The slash in the tag is a separator to the file system, so the folder shown is the one whose
    // name ends in "run<", not saveDir.
    EXPECT_EQ(launcher.Opened, QList<QUrl>({QUrl::fromLocalFile(QFileInfo(saveDir + name).absolutePath())}));
}

TEST_F(ExtDownloaderLibrary, DisablingThePlugInStopsItsAria2c)
{
    start();
    TDownloadFileData &record = startTorrent(makeTorrent(u"off.bin"_s, randomBytes(1024, 15), QString()));
    ASSERT_FALSE(record.extdid.isEmpty());
    ASSERT_EQ(aria2cChildren().size(), 1);
    TPluginManager &plugins = *form().PluginManager;
    // A plug-in is disabled by its place in the manager's list, and that place is found by its
    // file name.
    int index = 0;
    while (index < plugins.Count() && plugins.FileName(index) != ExternalDownloaderPlugin)
        ++index;

    ASSERT_TRUE(plugins.DisablePlugin(index));
    // The program itself goes on, so it is the disabling and not the program's end that stops
    // aria2c.
    EXPECT_TRUE(aria2cChildren().isEmpty());
}

TEST_F(ExtDownloaderLibrary, ASeedingJobSurvivesAria2csRestart)
{
    start();
    const QByteArray content = randomBytes(64 * 1024, 16);
    TDownloadFileData &record = startTorrent(makeTorrent(u"kept.bin"_s, content, QString()));
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded && record.extdstate == ExternalStateSeeding; }));
    // This is an orderly end while the job seeds, so aria2c can write its session.
    ASSERT_EQ(send(u"ext_download_shutdown"_s, {}), u"1"_s);

    // Stopping the seeding needs a running aria2c, so this call starts it again, and it has to
    // know the job under its old id.
    ASSERT_TRUE(StopSeeding(record)) << logOf(record).join(u'\n').toStdString();
    ASSERT_TRUE(StartSeeding(record)) << logOf(record).join(u'\n').toStdString();
    // A second line of this kind would mean that the job had been lost and was handed over anew.
    EXPECT_EQ(logOf(record).filter(u"added to External Downloader"_s).size(), 1);
    EXPECT_EQ(sha256(fileContent(saveDir + u"kept.bin"_s)), sha256(content));
}

TEST_F(ExtDownloaderLibrary, ADeletedJobDoesNotComeBackWithAria2csSession)
{
    start();
    TDownloadFileData &record = startTorrent(makeTorrent(u"gone.bin"_s, randomBytes(4096, 17), QString()));
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded; }));
    // The command text is built before the deletion, while the record still has the id.
    const QString reportOfJob = job(record);
    ASSERT_TRUE(list().DeleteByIDs(u"%1 "_s.arg(record.ID), false, false));
    // The restart is the point of the test: a job deleted only in the running aria2c could return
    // from the session file or from the kept torrent.
    ASSERT_EQ(send(u"ext_download_shutdown"_s, {}), u"1"_s);

    // This command starts aria2c again, with whatever the session and the kept torrents bring
    // back.
    EXPECT_EQ(GetTagValue(send(u"ext_download_unpause"_s, reportOfJob), u"errorMessage"_s), u"GIDnotExist"_s);
    EXPECT_TRUE(QFileInfo::exists(saveDir + u"gone.bin"_s));
}

// The program ends while the job still downloads: aria2c ends with it, the plug-in's copy keeping the job.
TEST_F(ExtDownloaderLibrary, TheProgramsEndLeavesADownloadingJobInAria2csSession)
{
    start();
    TDownloadFileData &record = startTorrent(makeTorrent(u"midway.bin"_s, randomBytes(400 * 1024, 18)));
    ASSERT_TRUE(driveUntil([&] { return record.DownloadedSize > 0; }));
    ASSERT_EQ(record.State, StateDownloading);
    // The id and the paths are copied now, as the record does not outlive the windows closed
    // below.
    const QByteArray gid = record.extdid.toLatin1();
    const QString session = AppContext().DataDir + u"aria2cSession"_s;
    // The file read here dates from before the end, so it cannot be what keeps the job in this
    // test.
    ASSERT_FALSE(fileContent(session).contains("gid=" + gid)) << "only the end writes it here";
    const QString kept = keptTorrentOf(record);

    // Only the program's windows go. The object created stays, and with it the test's folders,
    // whose files are looked at next.
    created->windows.reset();
    EXPECT_TRUE(aria2cChildren().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(kept));
    // The control file holds which parts are done, so the download can go on from there.
    EXPECT_TRUE(QFileInfo::exists(saveDir + u"midway.bin.aria2"_s));
}

TEST_F(ExtDownloaderLibrary, ASeedingRowShowsItsUploadSpeedAsAnUpload)
{
    if (QStandardPaths::findExecutable(u"opentracker"_s).isEmpty())
        GTEST_SKIP() << "opentracker is not installed";
    start();
    TDownloadFileData *record = seedToASlowPeer(u"upload.bin"_s, 18);
    ASSERT_NE(record, nullptr);

    ASSERT_TRUE(driveUntil([&] { return record->UploadSpeed > 0; })) << logOf(*record).join(u'\n').toStdString();
    // The rows are drawn anew by hand, so the cell does not depend on when the program would do
    // it.
    form().RefreshDownloadRows();
    const QString cell = rowCell(*record, ColumnSpeed);
    // The prefix tells an upload from a download, as both share the speed column.
    EXPECT_TRUE(cell.startsWith(u"UP: "_s) && cell.endsWith(u"/s"_s)) << cell.toStdString();
}


TEST_F(ExtDownloaderLibrary, ANewListPausesTheJobsOfTheListItClosesAndItsReopeningSeedsAgain)
{
    start();
    // The path is noted first because the new list takes its place in ListPath.
    const QString firstList = list().ListPath;
    ASSERT_FALSE(firstList.isEmpty());
    TDownloadFileData &record = startTorrent(makeTorrent(u"closed.bin"_s, randomBytes(64 * 1024, 19), QString()));
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded && record.extdstate == ExternalStateSeeding; }));
    // The id is copied, since the record goes away with its list.
    const QByteArray job = record.extdid.toLatin1();
    // Without this the missing job further down could mean that it had never been active.
    ASSERT_TRUE(activeJobs().contains(job)) << activeJobs().toStdString();

    ModalScript script;
    // The script answers the file dialog that the command opens, so the test does not wait for a
    // user.
    script.Files = {created->folders.root() + u"new.xml"_s};
    form().ListFiles->NewDListAction->trigger();
    ASSERT_TRUE(list().Items.empty());
    // aria2c itself is asked, because no row is left that could show a state.
    EXPECT_FALSE(activeJobs().contains(job)) << "nothing seeds without a row";

    ASSERT_TRUE(form().ListFiles->SwitchToListFile(firstList));
    ASSERT_EQ(list().Items.size(), 1u);
    // The list was read again, so the row is a new object, and the reference from before must not
    // be used.
    const TDownloadFileData &reopened = *list().Items.front();
    EXPECT_TRUE(driveUntil([&] {
        // Both sides have to agree. The row's state is read from the saved list at first, so the
        // job must also be active in aria2c.
        return reopened.extdstate == ExternalStateSeeding && activeJobs().contains(reopened.extdid.toLatin1());
    }))
        << int(reopened.extdstate) << ' ' << activeJobs().toStdString();
}


TEST_F(ExtDownloaderLibrary, AListSavedUnderANewNameSeedsAgainWhenReopenedUnderIt)
{
    struct Case
    {
        const char *what;
        bool stoppedBeforeSaving; // its control file is parked before the list takes its new name
    };
    // Each round has a program of its own, started at its beginning and ended at its end.
    for (const Case c : {Case{"seeding through the switch", false}, Case{"seeding stopped first", true}}) {
        SCOPED_TRACE(c.what);
        start();
        TDownloadFileData &record =
            startTorrent(makeTorrent(u"renamed.bin"_s, randomBytes(64 * 1024, 21), QString()));
        ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded && record.extdstate == ExternalStateSeeding; }));
        // The ID is kept as text, since it names the row before and after the switch while the
        // reference does not last.
        const QString id = QString::number(record.ID);
        if (c.stoppedBeforeSaving) {
            list().StopByIDs(id);
            // A stopped job is complete but no longer seeds. Its control file now lies in the
            // folder of the list's old name.
            ASSERT_EQ(record.extdstate, ExternalComplete);
        }

        const QString renamed = created->folders.root() + u"v.xml"_s;
        ModalScript script;
        // The dialogs come in this order: the new name for saving, then the file of the new list
        // that closes the renamed one.
        script.Files = {renamed, created->folders.root() + u"new.xml"_s};
        form().ListFiles->SaveListAsAction->trigger();
        // The open list has to go by its new name before it is closed, as the parked files are
        // looked for by that name.
        ASSERT_EQ(list().ListPath, renamed);
        form().ListFiles->NewDListAction->trigger();
        ASSERT_TRUE(list().Items.empty());
        ASSERT_TRUE(form().ListFiles->SwitchToListFile(renamed));
        ASSERT_EQ(list().Items.size(), 1u);
        TDownloadFileData &reopened = *list().Items.front();
        // A row that was seeding at the switch has to go on by itself; one that the user had
        // stopped stays so until it is started.
        if (c.stoppedBeforeSaving)
            list().StartByIDs(id, false, false);
        EXPECT_TRUE(driveUntil([&] {
            return reopened.extdstate == ExternalStateSeeding && activeJobs().contains(reopened.extdid.toLatin1());
        }))
            << int(reopened.State) << ' ' << int(reopened.extdstate) << ' '
            << logOf(reopened).join(u'\n').toStdString();
        // A control file left behind under the old name would show here, as aria2c refuses a file
        // without one.
        EXPECT_NE(reopened.State, StateError);
        // Without this, the start() of the next round would make the new program while the old one
        // is still alive.
        created.reset();
    }
}


TEST_F(ExtDownloaderLibrary, AMagnetRowKeepsItsNameSizeAndFolderWhenItsListIsReadAgainAfterAria2cEnded)
{
    if (QStandardPaths::findExecutable(u"opentracker"_s).isEmpty())
        GTEST_SKIP() << "opentracker is not installed";
    start();
    const QByteArray content = randomBytes(160 * 1024, 20);
    const QString torrent = makeTrackedTorrent(u"kept name.bin"_s, content);
    ASSERT_FALSE(torrent.isEmpty());
    const QString hash = infoHash(torrent);
    created->folders.writeFile(u"seeder/kept name.bin"_s, content);
    QProcess seeder;
    startPeer(seeder, torrent, created->folders.root() + u"seeder"_s, {u"--check-integrity=true"_s, u"--seed-ratio=0.0"_s});
    // An ASSERT leaves the function early, so the guard takes care that the seeder is ended in
    // that case too.
    const auto stopSeeder = qScopeGuard([&] {
        seeder.kill();
        seeder.waitForFinished();
    });
    TDownloadFileData &record = addDownload(form());
    record.SetURL(u"magnet:?xt=urn:btih:%1&tr=%2"_s.arg(hash, QString::fromLatin1(QUrl::toPercentEncoding(tracker))));
    record.SaveDir = saveDir;
    record.DoStart();
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded && record.extdstate == ExternalStateSeeding; }))
        << logOf(record).join(u'\n').toStdString();
    const QString file = saveDir + u"kept name.bin"_s;
    // The row is looked at three times: before the list is closed, right after it was read again,
    // and after new reports came in.
    const auto expectKept = [&](const TDownloadFileData &row) {
        // FileName is the full path, while GetFileName() is the name that the row shows.
        EXPECT_EQ(row.FileName, file);
        EXPECT_EQ(row.GetFileName(), u"kept name.bin"_s);
        EXPECT_EQ(row.Size, content.size());
        EXPECT_EQ(row.SaveDir, saveDir);
    };
    expectKept(record);

    // As at the program's end: the list is written and aria2c ends, keeping its jobs in its session.
    const QString listPath = list().ListPath;
    // The list is written before aria2c ends, so it holds the row as it was while the job seeded.
    ASSERT_TRUE(list().SaveToFile(listPath));
    ASSERT_EQ(send(u"ext_download_shutdown"_s, {}), u"1"_s);
    // Switching to the file of the open list makes the program read it from disk.
    ASSERT_TRUE(form().ListFiles->SwitchToListFile(listPath));
    ASSERT_EQ(list().Items.size(), 1u);
    const TDownloadFileData &again = *list().Items.front();
    // No tick has run since the switch, so these values come from the saved list and not from a
    // report.
    expectKept(again);
    // The reports of the restarted aria2c change none of it.
    const qint64 until = ticks + 40;
    // The condition is just that the time has passed, so the result is not looked at.
    driveUntil([&] { return ticks >= until; });
    expectKept(again);
}

// A job the downloader refuses, its file there without the downloader's control file, fails with the
// downloader's own words in its row and its hint, not with a bare "Error".
TEST_F(ExtDownloaderLibrary, ARefusedJobsRowSaysTheDownloadersReason)
{
    start();
    // With one attempt the first refusal is final, and the row shows its error without a series of
    // retries.
    form().ProgrammOptions->MaxNumberRestartAttempt = 1;
    const QString torrent = makeTorrent(u"taken.bin"_s, randomBytes(64 * 1024, 20));
    // The file takes the name of the torrent's content before the start. It has no control file,
    // so aria2c cannot take it for a part of its own download.
    created->folders.writeFile(u"dl/taken.bin"_s, "the user's own file");
    TDownloadFileData &record = startTorrent(torrent);
    ASSERT_TRUE(driveUntil([&] { return record.State == StateError; }))
        << logOf(record).join(u'\n').toStdString();
    ASSERT_EQ(record.LastReason.TextID, 20520) << logOf(record).join(u'\n').toStdString();
    // The reason is stored as the number of a text and the values put into it; the one value here
    // is what aria2c said.
    ASSERT_EQ(record.LastReason.Values.size(), 1);
    // The words are taken from the record and not written out here, so the test does not depend on
    // how aria2c phrases them.
    const QString words = record.LastReason.Values[0];
    EXPECT_TRUE(logOf(record).join(u'\n').contains(words));
    form().RefreshDownloadRows();
    const TDownloadListModel &rows = *form().DownloadView->DownloadRows;
    // The row and the column are both looked up, since neither has a fixed place in the view.
    const QModelIndex cell = rows.index(record.RowIndex, int(rows.Columns().indexOf(ColumnState)));
    const QString reason = u"Error: The external downloader reports an error: "_s + words;
    EXPECT_TRUE(cell.data().toString().contains(reason)) << cell.data().toString().toStdString();
    // The hint repeats the whole cell, so a reason too long for the column can still be read.
    EXPECT_EQ(cell.data(Qt::ToolTipRole), cell.data());
}

// A torrent whose files would leave the save folder is refused by aria2c: fetched from a web address or
// given as a local file, its download fails with aria2c's words as its reason; it never completes as the
// torrent file, and nothing is written beside the save folder.
TEST_F(ExtDownloaderLibrary, ATorrentTheDownloaderRefusesFailsWithItsReason)
{
    start();
    // The second file's path has ".." as its first part. The first file is an ordinary one, so the
    // refusal must cover the torrent as a whole.
    const QByteArray torrent =
        multiFileTorrent("evtor", {{{"ok.bin"}, randomBytes(20000, 30)}, {{"..", "escape.bin"}, randomBytes(300, 31)}},
                         u"http://127.0.0.1:%1/"_s.arg(web.port()).toLatin1());
    web.writeDocument(u"evtor.torrent"_s, torrent);
    const QString local = created->folders.writeFile(u"in/evtor.torrent"_s, torrent);
    // The first address goes through a download of the torrent file, the second is handed over
    // directly; the refusal has to look the same in both.
    for (const QString &url : {u"http://127.0.0.1:%1/evtor.torrent"_s.arg(web.port()), local}) {
        SCOPED_TRACE(url.toStdString());
        TDownloadFileData &record = addDownload(form());
        record.SetURL(url);
        record.SaveDir = saveDir;
        record.DoStart();
        // A fetched torrent is handed over once its completion has moved it into place.
        ASSERT_TRUE(driveUntil([&] {
            // The wait also ends when the row is downloaded with nothing left to do. A false
            // completion then fails the check below with a clear message instead of running into
            // the time limit.
            return record.State == StateError || (record.State == StateDownloaded && !record.CompletionRunning() &&
                                                  (!record.Transfer || !record.Transfer->IsCompletionPending()));
        })) << logOf(record).join(u'\n').toStdString();
        EXPECT_EQ(record.State, StateError) << logOf(record).join(u'\n').toStdString();
        // A refused torrent never became a job, so the row must not carry an id that later
        // commands would use.
        EXPECT_TRUE(record.extdid.isEmpty());
        EXPECT_EQ(record.LastReason.TextID, 20520) << logOf(record).join(u'\n').toStdString();
        // On an empty list value(0) gives an empty string, so a missing reason fails this check
        // and does not end the whole run.
        EXPECT_TRUE(record.LastReason.Values.value(0).contains(u"traversal"_s))
            << record.LastReason.Values.value(0).toStdString();
        const QString row = record.StatusText(-1);
        EXPECT_TRUE(row.startsWith(u"Error: The external downloader reports an error: "_s)) << row.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(created->folders.root() + u"escape.bin"_s));
    // Not even the folder named after the torrent is made, so the harmless first file was not
    // begun either.
    EXPECT_FALSE(QFileInfo::exists(saveDir + u"evtor"_s));
}

// A fetched torrent the downloader refused, resumed, goes to the downloader again and fails again with its
// reason: it is never fetched again to meet itself on disk, nor completed as its torrent file.
TEST_F(ExtDownloaderLibrary, ARefusedTorrentResumedIsHandedOverAgainAndFailsWithItsReason)
{
    start();
    web.writeDocument(u"evres.torrent"_s,
                      multiFileTorrent("evres",
                                       {{{"ok.bin"}, randomBytes(20000, 32)}, {{"..", "out.bin"}, randomBytes(300, 33)}},
                                       u"http://127.0.0.1:%1/"_s.arg(web.port()).toLatin1()));
    TDownloadFileData &record = addDownload(form());
    record.SetURL(u"http://127.0.0.1:%1/evres.torrent"_s.arg(web.port()));
    record.SaveDir = saveDir;
    record.DoStart();
    // The condition covers failure and full completion alike and is used for both the first start
    // and the resumed one.
    const auto settled = [&] {
        return record.State == StateError || (record.State == StateDownloaded && !record.CompletionRunning() &&
                                              (!record.Transfer || !record.Transfer->IsCompletionPending()));
    };
    ASSERT_TRUE(driveUntil(settled)) << logOf(record).join(u'\n').toStdString();
    ASSERT_EQ(record.State, StateError) << logOf(record).join(u'\n').toStdString();
    // The old reason is wiped, so one that is found later must come from the second handover.
    record.LastReason = {};

    list().StartByIDs(QString::number(record.ID), false, false);
    // The row may still be in the error state of the first try when the wait begins, so an error
    // counts only once it has a new reason.
    EXPECT_TRUE(
        driveUntil([&] { return settled() && (record.State != StateError || record.LastReason.TextID != 0); }))
        << logOf(record).join(u'\n').toStdString();
    EXPECT_EQ(record.State, StateError) << record.StatusText(-1).toStdString();
    EXPECT_EQ(record.LastReason.TextID, 20520) << logOf(record).join(u'\n').toStdString();
    EXPECT_TRUE(record.LastReason.Values.value(0).contains(u"traversal"_s))
        << record.LastReason.Values.value(0).toStdString();
    // A second fetch would meet the first file and leave another one beside it, so one single file
    // shows that the torrent was not fetched again.
    EXPECT_EQ(QDir(saveDir).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{u"evres.torrent"_s});
    EXPECT_FALSE(QFileInfo::exists(created->folders.root() + u"out.bin"_s));
}

// The row of a torrent address goes to the trash as soon as the downloader took its torrent, before any
// report named the content: its torrent file stays, but the trashed row writes nothing and claims no name, so
// the address added again once its torrent changed takes its own name, the same in file, window and row.
TEST_F(ExtDownloaderLibrary, ATorrentAddressAddedAgainAfterItsRowWentToTheTrashKeepsOneNameInFileWindowAndRow)
{
    start();
    web.writeDocument(u"payload20.torrent"_s,
                      fileContent(makeTorrent(u"payload.bin"_s, randomBytes(64 * 1024, 23), QString())));
    // Each call adds the same address with the same folder, as a user would do it twice. The row
    // just added is the one with the last ID given out.
    const auto add = [&]() -> TDownloadFileData & {
        TNewDownload args;
        args.URL = u"http://127.0.0.1:%1/payload20.torrent"_s.arg(web.port());
        args.SaveDir = saveDir;
        args.FinishNow = true;
        list().AddDownload(args);
        return *list().FindByID(list().NextID - 1);
    };
    TDownloadFileData &first = add();
    // The wait does without the main timer's external duty, so no report can name the content
    // before the row is deleted.
    ASSERT_TRUE(waitUntil([&] { return !first.extdid.isEmpty(); }, boundMs)) << logOf(first).join(u'\n').toStdString();
    ASSERT_TRUE(list().DeleteByIDs(u"%1 "_s.arg(first.ID), false, false));
    // The row was moved to the trash and not destroyed, so it could still claim its file name;
    // that is the case this test is about.
    ASSERT_EQ(first.NodeID, TReservedNodeID::Trash);

    // The address stays the same while its torrent now has another content and thus another info
    // hash.
    web.writeDocument(u"payload20.torrent"_s,
                      fileContent(makeTorrent(u"payload-two.bin"_s, randomBytes(64 * 1024, 24), QString())));
    TDownloadFileData &again = add();
    ASSERT_TRUE(waitUntil([&] { return !again.extdid.isEmpty(); }, boundMs)) << logOf(again).join(u'\n').toStdString();
    const QString name = u"payload20.torrent"_s;
    // The pattern would also find a numbered second name, so the list of one shows that the second
    // fetch took the plain name.
    EXPECT_EQ(QDir(saveDir).entryList({u"payload20*"_s}, QDir::Files), QStringList{name});
    EXPECT_EQ(again.FileName, saveDir + name);
    EXPECT_EQ(again.GetFileName(), name);
    // The title can be compared only when the window exists, so this check stops the test before
    // the cast.
    ASSERT_TRUE(again.IsProgressWindowVisible());
    const QString windowTitle = dynamic_cast<QWidget &>(*again.ProgressForm).windowTitle();
    EXPECT_TRUE(windowTitle.endsWith(u' ' + name)) << windowTitle.toStdString();

    // The downloader's reports name the content as they name that of a torrent added once.
    ASSERT_TRUE(driveUntil([&] { return again.State == StateDownloaded; })) << logOf(again).join(u'\n').toStdString();
    // The shown name follows the content from now on, but FileName goes on naming the torrent file
    // that was fetched.
    EXPECT_EQ(again.GetFileName(), u"payload-two.bin"_s);
    EXPECT_EQ(again.FileName, saveDir + name);
}

} // namespace

TEST_F(ExtDownloaderLibrary, ASeedingRowShowsThePeersOfTheReportThatBringsThem)
{
    if (QStandardPaths::findExecutable(u"opentracker"_s).isEmpty())
        GTEST_SKIP() << "opentracker is not installed";
    start();
    TDownloadFileData *record = seedToASlowPeer(u"counted.bin"_s, 20);
    ASSERT_NE(record, nullptr);
    // The row is drawn once before the upload begins, so the cell holds an older text that the
    // report has to replace.
    form().RefreshDownloadRows();

    // Read as the first report of an upload is applied, before anything else draws the row again: the
    // upload's connection is in the row with its speed.
    ASSERT_TRUE(driveUntil([&] { return record->UploadSpeed > 0; })) << logOf(*record).join(u'\n').toStdString();
    ASSERT_FALSE(record->ExternalStatusText.contains(u"C:0"_s)) << record->ExternalStatusText.toStdString();
    // The rows are not refreshed by hand at this point, unlike in the upload speed test: the
    // report itself has to bring the cell up to date.
    const QString cell = rowCell(*record, ColumnState);
    EXPECT_TRUE(cell.endsWith(record->ExternalStatusText)) << cell.toStdString();
}

TEST_F(ExtDownloaderLibrary, ATorrentsFolderHoldsOnlyItsNamedFilesAndItsKeptCopyGoesWithItsRow)
{
    start();
    const QString torrent = makeTorrent(u"named.bin"_s, randomBytes(64 * 1024, 22), QString());
    TDownloadFileData &record = startTorrent(torrent);
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded && record.extdstate == ExternalStateSeeding; }))
        << logOf(record).join(u'\n').toStdString();

    // Hidden entries are listed too, so a helper file with a leading dot would not go unnoticed.
    QStringList entries = QDir(saveDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    entries.removeAll(u"named.bin.aria2"_s); // the seeding job's control file
    EXPECT_EQ(entries, QStringList{u"named.bin"_s});
    const QString kept = keptTorrentOf(record);
    // The copy is the same byte for byte, so a job added again from it has the same info hash.
    EXPECT_EQ(fileContent(kept), fileContent(torrent));
    // The group must not read the copy, and others may neither read nor write it.
    EXPECT_EQ(QFileInfo(kept).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);

    ASSERT_TRUE(list().DeleteByIDs(u"%1 "_s.arg(record.ID), false, false));
    // The path was worked out before the deletion, and the whole folder is checked, so a leftover
    // under any other name counts as well.
    EXPECT_TRUE(QDir(QFileInfo(kept).absolutePath()).isEmpty()) << "nothing kept of the deleted row";
}

// A seeding torrent's row deleted without its file: the file stays alone in its folder, without the control
// file of the job that went.
TEST_F(ExtDownloaderLibrary, ATorrentsRowDeletedWithoutItsFileLeavesTheFileAloneInItsFolder)
{
    start();
    TDownloadFileData &record = startTorrent(makeTorrent(u"alone.bin"_s, randomBytes(64 * 1024, 24), QString()));
    ASSERT_TRUE(driveUntil([&] { return record.State == StateDownloaded && record.extdstate == ExternalStateSeeding; }))
        << logOf(record).join(u'\n').toStdString();
    // The control file has to be there first, or its absence at the end would not show that the
    // deletion removed it.
    ASSERT_TRUE(QFileInfo::exists(saveDir + u"alone.bin.aria2"_s)) << "the seeding job's control file";

    ASSERT_TRUE(list().DeleteByIDs(u"%1 "_s.arg(record.ID), false, false));
    // The exact list is compared, so both a missing content file and an extra file beside it fail.
    EXPECT_EQ(QDir(saveDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{u"alone.bin"_s});
}

// aria2c keeps no torrent handed over in a call: once it was killed, the plug-in adds each job again from its
// own copy as it was, even when the user's torrent file is gone, and a complete one seeds its file as it is.
TEST_F(ExtDownloaderLibrary, AKilledAria2cGetsItsTorrentJobsBackAsTheyWere)
{
    enum class Stage
    {
        Downloading,
        Seeding,
        SeedingStopped // its control file parked while aria2c starts again
    };
    const struct
    {
        const char *what;
        Stage stage;
    } cases[] = {{"downloading, its torrent file deleted", Stage::Downloading},
                 {"seeding", Stage::Seeding},
                 {"seeding stopped", Stage::SeedingStopped}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        start();
        const bool downloading = c.stage == Stage::Downloading;
        // The download that has to be caught midway is larger and comes from the slow location;
        // the seeding ones need just enough data to be complete.
        const QByteArray content = randomBytes(downloading ? 200 * 1024 : 64 * 1024, 23);
        const QString torrent = makeTorrent(u"back.bin"_s, content, downloading ? u"slow/"_s : QString());
        TDownloadFileData &record = startTorrent(torrent);
        ASSERT_TRUE(driveUntil([&] {
            return downloading ? record.DownloadedSize > 0 : record.extdstate == ExternalStateSeeding;
        })) << logOf(record).join(u'\n').toStdString();
        const QString file = saveDir + u"back.bin"_s;
        // The time of the last write is compared at the end: a file fetched or written again would
        // carry a newer one.
        const QDateTime written = QFileInfo(file).lastModified();
        if (downloading) {
            ASSERT_LT(record.DownloadedSize, record.Size) << "the web seed is slow enough to kill aria2c midway";
            // With the user's torrent gone, the plug-in's own copy is what the job can be added
            // from.
            ASSERT_TRUE(QFile::remove(torrent));
        } else {
            // Nothing can be fetched again: seeding proves the file was taken as it is.
            ASSERT_TRUE(QFile::remove(web.documentRoot() + u"seed%1.bin"_s.arg(torrents)));
        }
        if (c.stage == Stage::SeedingStopped) {
            // This moves the control file to the list's folder, so when aria2c is started again
            // the job's file stands without one.
            ASSERT_TRUE(StopSeeding(record)) << logOf(record).join(u'\n').toStdString();
        }
        const QList<qint64> children = aria2cChildren();
        ASSERT_EQ(children.size(), 1);
        ::kill(pid_t(children[0]), SIGKILL);
        // SIGKILL leaves aria2c no time to write its session, so the job cannot come back that
        // way.
        ASSERT_TRUE(waitUntil([&] { return processEnded(children[0]); }, boundMs));
        if (c.stage == Stage::SeedingStopped) {
            // Only this stage needs a command. In the other two the regular ticks have to notice
            // the loss and bring the job back.
            ASSERT_TRUE(StartSeeding(record)) << logOf(record).join(u'\n').toStdString();
        }

        // The row still shows the state from before the kill, so for a seeding job the new aria2c
        // must list it as active as well.
        ASSERT_TRUE(driveUntil([&] {
            return downloading ? record.State == StateDownloaded
                               : record.extdstate == ExternalStateSeeding && record.DownloadedSize == content.size() &&
                                     activeJobs().contains(record.extdid.toLatin1());
        })) << int(record.State) << ' ' << int(record.extdstate) << ' ' << logOf(record).join(u'\n').toStdString();
        EXPECT_EQ(sha256(fileContent(file)), sha256(content));
        if (!downloading) {
            // An unchanged time means that the complete file was taken as it was and not written
            // once more.
            EXPECT_EQ(QFileInfo(file).lastModified(), written);
        }
        // Bringing a job back is not logged as a new handover, so the line of the first start
        // stays the single one.
        EXPECT_EQ(logOf(record).filter(u"added to External Downloader"_s).size(), 1) << "the job came back, not a new one";
        // The program ends inside the loop, so its aria2c is gone before the next stage starts
        // one.
        created.reset();
    }
}

// A complete torrent job comes back seeding its file as it is, without every piece read and hashed again,
// while the file is untouched since the job completed; one written since is checked. A byte changed behind
// aria2c's back shows which: only a check finds it, and nothing can fetch its piece again.
TEST_F(ExtDownloaderLibrary, AKeptCompleteJobIsHashedAgainOnlyWhenItsFileWasWrittenSince)
{
    const struct
    {
        const char *what;
        bool writtenSince;
    } cases[] = {{"untouched", false}, {"written since", true}};
    constexpr qint64 pieceLength = 32 * 1024; // mktorrent's -l 15
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        start();
        // Two pieces are enough to tell one damaged piece from a lost file.
        const QByteArray content = randomBytes(2 * pieceLength, 29);
        TDownloadFileData &record = startTorrent(makeTorrent(u"whole.bin"_s, content, QString()));
        ASSERT_TRUE(driveUntil([&] { return record.extdstate == ExternalStateSeeding; }))
            << logOf(record).join(u'\n').toStdString();
        // With the web seed's file gone, a piece found to be damaged stays missing and shows in
        // the figures.
        ASSERT_TRUE(QFile::remove(web.documentRoot() + u"seed%1.bin"_s.arg(torrents)));
        const QList<qint64> children = aria2cChildren();
        ASSERT_EQ(children.size(), 1);
        ::kill(pid_t(children[0]), SIGKILL);
        ASSERT_TRUE(waitUntil([&] { return processEnded(children[0]); }, boundMs));

        const std::filesystem::path file = QFile::encodeName(saveDir + u"whole.bin"_s).toStdString();
        // The time is read before the change, since the write below sets a new one.
        const std::filesystem::file_time_type written = std::filesystem::last_write_time(file);
        {
            // The block closes the file before the time is set. With the file still open, the byte
            // could be written out later and change the time once more.
            QFile data(file);
            // Opening for reading and writing keeps the content; for writing alone it would be
            // emptied.
            ASSERT_TRUE(data.open(QIODevice::ReadWrite));
            ASSERT_TRUE(data.seek(10));
            // XOR with a value other than zero gives a different byte in any case, and offset 10
            // lies in the first piece.
            ASSERT_EQ(data.write(QByteArray(1, char(content[10] ^ 0x5a))), 1);
        }
        // The damage is the same in both cases. Only the time differs: put back to what it was, or
        // two seconds later.
        std::filesystem::last_write_time(file, c.writtenSince ? written + std::chrono::seconds(2) : written);
        // What the row shows from here on comes from the aria2c started again.
        record.DownloadedSize = 0;
        // When the file is checked, the damaged piece drops out: 65536 - 32768 = 32768 bytes. When
        // it is taken as it is, the full 65536 are reported and the change goes unnoticed.
        const qint64 expected = c.writtenSince ? content.size() - pieceLength : content.size();
        EXPECT_TRUE(driveUntil([&] {
            // The figure alone could be a passing one from before the job is active, so the job
            // must also be listed by the new aria2c.
            return activeJobs().contains(record.extdid.toLatin1()) && record.DownloadedSize == expected;
        })) << record.DownloadedSize
            << ' ' << logOf(record).join(u'\n').toStdString();
        created.reset();
    }
}
