// The external downloader's bridge against a scripted plug-in loaded as the program's "extdownloader.so":
// commands answered from a script, reports posted through the host command from the plug-in's threads
// and applied by the list's main-timer duty.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <limits>
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "PeerServer.h"
#include "PluginFolders.h"
#include "foundation/TagStrings.h"
#include "integration/ExternalDownloads.h"
#include "integration/PluginManager.h"
#include "mainwindow/AllDoneNotices.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/ModalScript.h"

using namespace Qt::StringLiterals;

namespace {

// Each test drives the real download list and the integration bridge while a scripted plug-in
// stands in for the downloader. A test writes the replies with script(), calls the bridge or lets
// the main-timer duty run, then reads with sent() which commands reached the plug-in. Reports go
// the other way: report() has the plug-in post them, and one tick applies them to the records. The
// plug-in finds its script and reports through two environment variables and leaves its trace in a
// journal file, all in one temporary folder that must outlive the form.
class ExternalDownloads : public ::testing::Test
{
protected:
    // The variables are set before the form is created, because the form's set-up installs the
    // plug-in that depends on them. Only the paths are fixed here; the files themselves are
    // written later by script() and report().
    ExternalDownloads()
    {
        qputenv("TARVELO_EXTDL_SCRIPT", QFile::encodeName(scriptPath()));
        qputenv("TARVELO_EXTDL_REPORTS", QFile::encodeName(dir.filePath(u"reports.txt"_s)));
        created = std::make_unique<CreatedForm>(Settings{}, QStringList{}, false, nullptr, [](TMainFormParts &parts) {
            useRealDownloadList(parts);
            makePluginFolder(AppContext().ProgramDir + u"Plugins/"_s);
            installTestPlugin(u"extdownloader"_s, AppContext().ProgramDir + u"Plugins/extdownloader.so"_s);
        });
        form().Aria2cPath = created->folders.writeFile(u"bin/aria2c"_s, "");
        list().ServiceFolder = created->folders.root() + u"lists/a2/default/"_s;
        saveDir = created->folders.root() + u"dl/"_s;
        QDir().mkpath(saveDir);
        // High enough that tests posting many errors stay below the limit: the eight-thread test
        // gives each record 20. The test of the limit itself lowers it to 2.
        form().ProgrammOptions->MaxNumberRestartAttempt = 100;
        // Tests recognise this 45 in YtdlCountdown, which takes the interval when a download
        // starts in the downloader and again when it is shown idle.
        form().ProgrammOptions->AntiFreezeTimerInterval = 45;
        // Drops what the start-up wrote to the journal, so that the first sent() of a test holds
        // only commands the test caused.
        journal.take();
    }
    ~ExternalDownloads() override
    {
        // The form goes first, while the variables and the temporary folder still exist for the
        // plug-in it has loaded.
        created.reset();
        qunsetenv("TARVELO_EXTDL_SCRIPT");
        qunsetenv("TARVELO_EXTDL_REPORTS");
    }

    TMainForm &form() const { return created->form(); }
    TDownloadFileList &list() const { return *form().DownloadList; }
    QString scriptPath() const { return dir.filePath(u"script.txt"_s); }

    // The plug-in's replies, "<command> <reply>" each, used up in turn.
    void script(const QStringList &lines) const
    {
        // The file is truncated, so a call replaces the whole script instead of adding to it. A
        // failed ASSERT here leaves only this helper, not the test that called it.
        QFile file(scriptPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((lines.join(u'\n') + u'\n').toUtf8());
    }
    // The plug-in posts the reports from threads of its own, then the main timer's duty runs once.
    void report(const QStringList &reports, int threads = 1)
    {
        QFile file(dir.filePath(u"reports.txt"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((reports.join(u'\n') + u'\n').toUtf8());
        // The text must be on disk before the event goes out, as the plug-in reads the file while
        // this object is still in scope. In script() the destructor is early enough, since no
        // command is sent before it returns.
        file.close();
        form().PluginManager->SendEventTo(ExternalDownloaderPlugin, u"post_reports"_s, QString::number(threads));
        tick();
    }
    // Each call passes the next number, starting with 1. A call to report() counts as a tick too,
    // which matters where a test adds up polls or download time.
    void tick() { list().ProcessExternalNotifications(++tickCount); }

    // The commands the plug-in got since the last call, "<command> <data>" each.
    QStringList sent()
    {
        QStringList commands;
        // Taking empties the journal, so lines of other kinds are dropped as well and a second
        // call sees only newer commands. The prefix "extdownloader " is 14 characters long, so
        // "extdownloader ext_download_add ..." becomes "ext_download_add ...".
        for (const QString &line : journal.take())
            if (line.startsWith(u"extdownloader ext_download_"_s))
                commands << line.mid(14);
        return commands;
    }

    // Makes a record that looks as if it had been handed over already: the id and the external
    // state are written straight into it and no command is sent.
    TDownloadFileData &external(quint8 state, const QString &id, quint8 externalState)
    {
        TDownloadFileData &record = addDownload(form(), 1, state);
        record.SaveDir = saveDir;
        record.extdid = id;
        record.extdstate = externalState;
        // Comes after the direct writes, so that the counters are reset with the record in its
        // final state.
        list().ResetCounters();
        return record;
    }
    // A magnet whose metadata job "meta1" is running and which has no following job yet. Tests
    // that need another starting state write it over the one set here.
    TDownloadFileData &magnet()
    {
        TDownloadFileData &record = external(StateDownloading, u"meta1"_s, ExternalDownloading);
        record.SetURL(u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"_s);
        return record;
    }

    // The data expected with the pause, unpause and getinfo commands. The id is inserted as given,
    // so a caller whose id holds markup characters passes it escaped, as with "g&amp;1".
    static QString job(const TDownloadFileData &record, const QString &id)
    {
        return u"<id>%1</id><extdid>%2</extdid>"_s.arg(record.ID).arg(id);
    }
    // Builds one report line. The text in "more" is appended raw, so callers add whole elements
    // and escape the contents themselves.
    static QString status(const TDownloadFileData &record, const QString &id, const QString &state,
                          const QString &more = {})
    {
        return u"<id>%1</id><extdid>%2</extdid><status>%3</status>"_s.arg(record.ID).arg(id, state) + more;
    }
    static QStringList logOf(const TDownloadFileData &record)
    {
        QStringList lines;
        for (const TLogItem &item : record.LogList.Items)
            lines << item.Text;
        return lines;
    }

    // The order of these members matters: the journal's path is built from dir, and as members are
    // destroyed in reverse, the form goes before the journal and the folder is removed last.
    QTemporaryDir dir;
    PluginJournal journal{dir.filePath(u"journal.txt"_s)};
    std::unique_ptr<CreatedForm> created;
    QString saveDir;
    qint64 tickCount = 0;
};

// Follows one download through hand-over and start, with names chosen to need escaping: "&" in the
// torrent and in the id, "<odd>" in the folder.
TEST_F(ExternalDownloads, ALocalTorrentIsHandedOverOnceAndStartsInTheDownloader)
{
    const QString torrent = created->folders.writeFile(u"in/a&b.torrent"_s, "d4:infod4:name1:xee");
    TDownloadFileData &record = addDownload(form());
    record.SetURL(torrent);
    record.SaveDir = created->folders.root() + u"dl/<odd>/"_s;
    record.SetSaveAs(u"a&b.torrent"_s);
    // The id travels escaped and is stored plain: "g&amp;1" in the reply becomes "g&1" in the
    // record and is escaped again in the unpause command.
    script({u"ext_download_add <extdid>g&amp;1</extdid>"_s, u"ext_download_unpause <status>active</status>"_s});

    record.DoStart();
    // Handed over, the download is queued to start now, and the queue pass starts it in the downloader.
    const QStringList commands = sent();
    ASSERT_EQ(commands.size(), 2) << commands.join(u'\n').toStdString();
    // Everything after the first space, so spaces inside the data do not cut it short.
    const QString data = commands[0].section(u' ', 1);
    EXPECT_TRUE(commands[0].startsWith(u"ext_download_add <id>%1</id><url>"_s.arg(record.ID)));
    EXPECT_TRUE(data.contains(u"&lt;odd&gt;"_s)) << "no raw tag of the folder reaches the plug-in";
    EXPECT_EQ(XMLUnescape(GetTagValue(data, u"savedir"_s)), record.SaveDir);
    EXPECT_EQ(XMLUnescape(GetTagValue(data, u"url"_s)), torrent);
    EXPECT_EQ(commands[1], u"ext_download_unpause "_s + job(record, u"g&amp;1"_s));
    EXPECT_EQ(record.extdid, u"g&1"_s);
    EXPECT_TRUE(record.SaveAs.isEmpty()) << "the downloader names the files";
    EXPECT_EQ(record.State, StateDownloading);
    EXPECT_EQ(record.extdstate, ExternalDownloading);
    EXPECT_EQ(record.YtdlCountdown, 45);
    const QStringList lines = logOf(record);
    EXPECT_TRUE(lines.contains(u"Send file \"%1\" to External Downloader"_s.arg(torrent)));
    EXPECT_TRUE(lines.contains(u"File \"%1\" added to External Downloader (g&1)"_s.arg(torrent)));
    EXPECT_EQ(lines.last(), u"Started download in External Downloader"_s);

    // A second hand-over is refused because the record already has an id: no command goes out, and
    // only a log line tells of it.
    EXPECT_EQ(AppContext().Integration->SendTorrentToExternal(record, true), TExternalHandOver::NotHanded);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(logOf(record).last(), u"File \"%1\" alredy added to External Downloader"_s.arg(torrent));
}

// Calls ApplyExternalStatus directly, without the plug-in, because the same status word means
// different things depending on which command it answers.
TEST_F(ExternalDownloads, TheRepliesMapToTheExternalAndTheDownloadState)
{
    using C = TExternalContext;
    struct Case
    {
        C context;
        const char *status;
        quint8 state;
        bool magnet;
        quint8 externalAfter;
        quint8 stateAfter;
    };
    // "paused" shows the role of the context: after Pause the download becomes StatePaused, after
    // PauseToRequeue StateQueued, and after StopSeeding it stays StateDownloaded with the external
    // state ExternalComplete. The status outranks the request, so a Pause answered with "active"
    // ends as StateDownloading. The last row has an empty status and expects both states back
    // unchanged.
    const Case cases[] = {
        {C::Pause, "paused", StateDownloading, false, ExternalPaused, StatePaused},
        {C::PauseToRequeue, "paused", StateDownloading, false, ExternalPaused, StateQueued},
        {C::Start, "active", StatePaused, false, ExternalDownloading, StateDownloading},
        {C::Start, "complete", StatePaused, true, ExternalDownloading, StateDownloading},
        {C::Start, "complete", StatePaused, false, ExternalComplete, StateDownloaded},
        {C::StartSeeding, "active", StateDownloaded, false, ExternalStateSeeding, StateDownloaded},
        {C::StopSeeding, "paused", StateDownloaded, false, ExternalComplete, StateDownloaded},
        {C::Pause, "complete", StateDownloading, false, ExternalComplete, StateDownloaded},
        // A magnet's metadata job is complete long before its content.
        {C::Pause, "complete", StateDownloading, true, ExternalPaused, StatePaused},
        {C::PauseToRequeue, "complete", StateDownloading, true, ExternalPaused, StateQueued},
        {C::Start, "paused", StateDownloading, false, ExternalPaused, StatePaused},
        {C::Start, "waiting", StatePaused, false, ExternalWaiting, StateQueued},
        {C::Pause, "active", StatePaused, false, ExternalDownloading, StateDownloading},
        {C::Start, "error", StatePaused, false, ExternalError, StateError},
        {C::Start, "", StatePaused, false, 9, StatePaused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(u"%1 %2"_s.arg(int(c.context)).arg(QLatin1String(c.status)).toStdString());
        TDownloadFileData &record = c.magnet ? magnet() : external(c.state, u"g1"_s, 9);
        // Written again for both kinds of record, since magnet() sets states of its own. The 9 is
        // the starting value that the empty status must leave in place.
        record.State = c.state;
        record.extdstate = 9;
        const QString reply = u"<status>%1</status>"_s.arg(QLatin1String(c.status));
        EXPECT_EQ(ApplyExternalStatus(record, reply, c.context), QLatin1String(c.status));
        EXPECT_EQ(record.extdstate, c.externalAfter);
        EXPECT_EQ(record.State, c.stateAfter);
    }
}

// The pause of a magnet that went to its metadata job, done already: the job that follows it is paused, and
// the download is paused, not completed.
TEST_F(ExternalDownloads, PausingAMagnetPausesTheJobThatBringsItsContent)
{
    TDownloadFileData &record = magnet();
    // The first reply answers for "meta1" and names its successor "c1"; the second answers the
    // pause that is then sent to "c1".
    script({u"ext_download_pause <status>complete</status><followedBy>c1</followedBy>"_s,
            u"ext_download_pause <status>paused</status>"_s});
    EXPECT_TRUE(AppContext().Integration->PauseExternal(record, false));
    // The order is part of the check: "c1" is known only from the reply to the first pause.
    EXPECT_EQ(sent(), (QStringList{u"ext_download_pause "_s + job(record, u"meta1"_s),
                                   u"ext_download_pause "_s + job(record, u"c1"_s)}));
    EXPECT_EQ(record.ExternalFollowID, u"c1"_s);
    EXPECT_EQ(record.State, StatePaused);
    EXPECT_EQ(record.extdstate, ExternalPaused);
    EXPECT_FALSE(logOf(record).contains(u"Complete download in External Downloader"_s));
}

// Covers both ways out when the downloader no longer knows a job: another id of the same record
// still leads to it, or the download is handed over anew.
TEST_F(ExternalDownloads, AJobTheDownloaderLostIsFoundThroughItsIdsOrHandedOverAgain)
{
    TDownloadFileData &followed = external(StatePaused, u"g1"_s, ExternalPaused);
    followed.ExternalFollowID = u"f1"_s;
    // The following job "f1" is tried first and is unknown. The bridge falls back to the record's
    // own id "g1", which is complete and names "f2", and "f2" is the job that gets started and
    // remembered.
    script({u"ext_download_unpause <status>error</status><errorMessage>GIDnotExist</errorMessage>"_s,
            u"ext_download_unpause <status>complete</status><followedBy>f2</followedBy>"_s,
            u"ext_download_unpause <status>active</status>"_s});
    EXPECT_TRUE(AppContext().Integration->StartExternal(followed));
    EXPECT_EQ(sent(), QStringList({u"ext_download_unpause "_s + job(followed, u"f1"_s),
                                   u"ext_download_unpause "_s + job(followed, u"g1"_s),
                                   u"ext_download_unpause "_s + job(followed, u"f2"_s)}));
    EXPECT_EQ(followed.ExternalFollowID, u"f2"_s);
    EXPECT_EQ(followed.State, StateDownloading);
    EXPECT_TRUE(logOf(followed).contains(u"GIDnotExist"_s));

    TDownloadFileData &lost = magnet();
    lost.State = StatePaused;
    script({u"ext_download_unpause <status>error</status><errorMessage>GIDnotExist</errorMessage>"_s,
            u"ext_download_add <extdid>g9</extdid>"_s, u"ext_download_unpause <status>active</status>"_s});
    // The result is false although the download ends up running: this call only hands it over
    // again, and the start comes from the queue pass. The old id goes along as the gid element of
    // the add command.
    EXPECT_FALSE(AppContext().Integration->StartExternal(lost));
    // Handed over again, it is queued to start now: the queue pass starts the new job.
    const QStringList commands = sent();
    ASSERT_EQ(commands.size(), 3) << commands.join(u'\n').toStdString();
    EXPECT_TRUE(commands[1].startsWith(u"ext_download_add "_s));
    EXPECT_TRUE(commands[1].endsWith(u"<gid>meta1</gid>"_s));
    EXPECT_EQ(commands[2], u"ext_download_unpause "_s + job(lost, u"g9"_s));
    EXPECT_EQ(lost.extdid, u"g9"_s);
    EXPECT_EQ(lost.State, StateDownloading);
}

// Reports alone change the records here; no command needs a scripted reply.
TEST_F(ExternalDownloads, ReportsBringProgressCompletionAndSeeding)
{
    TDownloadFileData &empty = external(StateDownloading, u"e1"_s, ExternalDownloading);
    TDownloadFileData &seeding = external(StateDownloaded, u"s1"_s, ExternalComplete);
    // The first report has 0 of 0 bytes, which must not count as finished. The second is "active"
    // for a download that is already complete, which means seeding; its ratio is 300 uploaded over
    // 200 in size, shown as R:1.50.
    report({status(empty, u"e1"_s, u"active"_s, u"<size>0</size><downloadedSize>0</downloadedSize>"_s),
            status(seeding, u"s1"_s, u"active"_s,
                   u"<size>200</size><downloadedSize>200</downloadedSize><uploadLength>300</uploadLength>"
                   "<numSeeders>4</numSeeders><numConnections>7</numConnections><uploadSpeed>512</uploadSpeed>"_s)});
    EXPECT_EQ(empty.State, StateDownloading) << "nothing received of nothing is no completion";
    EXPECT_EQ(empty.ExternalStatusText, u" [S:0; C:0]"_s);
    EXPECT_EQ(seeding.extdstate, ExternalStateSeeding);
    EXPECT_EQ(seeding.ExternalStatusText, u" [S:4; C:7; R:1.50]"_s);
    EXPECT_EQ(seeding.UploadSpeed, 512);

    // A magnet's metadata job completes first; only the job that follows it brings the content.
    TDownloadFileData &record = magnet();
    const QString whole = u"<size>1000</size><downloadedSize>1000</downloadedSize>"_s;
    // All 1000 of 1000 bytes and "complete", yet the download goes on, because these are the bytes
    // of the metadata job and "c1" follows it.
    report({status(record, u"meta1"_s, u"complete"_s, whole + u"<followedBy>c1</followedBy>"_s)});
    EXPECT_EQ(record.ExternalFollowID, u"c1"_s);
    EXPECT_EQ(record.State, StateDownloading);
    report({status(record, u"c1"_s, u"active"_s,
                   u"<name>show.mkv</name><nameu>xx:show.mkv</nameu><size>1000</size>"
                   "<downloadedSize>400</downloadedSize><downloadSpeed>100</downloadSpeed>"_s)});
    EXPECT_EQ(record.SaveAs, u"show.mkv"_s);
    EXPECT_EQ(record.extdfilename, u"show.mkv"_s);
    // 600 bytes are left at 100 a second, which makes 6 seconds. TimeLeft is kept in days, hence
    // the factor 86400.
    EXPECT_NEAR(record.TimeLeft * 86400.0, 6.0, 1e-6);
    // The completion is posted twice before a single tick. The second copy must find the download
    // finished already and log nothing more.
    report({status(record, u"c1"_s, u"complete"_s, whole), status(record, u"c1"_s, u"complete"_s, whole)});
    EXPECT_EQ(record.State, StateDownloaded);
    EXPECT_EQ(record.Speed, 0);
    EXPECT_EQ(logOf(record).count(u"Complete download in External Downloader"_s), 1);
}

// The downloader's speeds are kept within what the row holds, never wrapped into a small or negative one.
TEST_F(ExternalDownloads, ASpeedPastWhatTheRowHoldsIsShownAsTheLargestOne)
{
    const qint64 largest = std::numeric_limits<qint32>::max();
    // The values past the limit show what plain narrowing to 32 bits would do: the largest plus
    // one would turn negative, and 2^32 + 100 would come out as 100.
    const struct
    {
        qint64 reported;
        qint32 shown;
    } cases[] = {{largest, qint32(largest)},
                 {largest + 1, qint32(largest)},
                 {(qint64(1) << 32) + 100, qint32(largest)}};
    TDownloadFileData &record = external(StateDownloading, u"f1"_s, ExternalDownloading);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reported);
        const QString speed = QString::number(c.reported);
        report({status(record, u"f1"_s, u"active"_s,
                       u"<size>1000000</size><downloadedSize>400</downloadedSize><downloadSpeed>"_s + speed +
                           u"</downloadSpeed><uploadSpeed>"_s + speed + u"</uploadSpeed>"_s)});
        EXPECT_EQ(record.Speed, c.shown);
        EXPECT_EQ(record.UploadSpeed, c.shown);
    }
}

// What stops seeding is the step from below the limit to above it, not a high ratio as such.
TEST_F(ExternalDownloads, SeedingStopsOnceAsTheRatioCrossesTheLimit)
{
    // The limit is in tenths: 10 stands for the R=1.00 that the log line reports.
    list().ExternalRatioLimit = 10;
    TDownloadFileData &crossing = external(StateDownloaded, u"s1"_s, ExternalStateSeeding);
    TDownloadFileData &above = external(StateDownloaded, u"s2"_s, ExternalStateSeeding);
    const auto uploaded = [](int bytes) {
        return u"<size>100</size><downloadedSize>100</downloadedSize><uploadLength>%1</uploadLength>"_s.arg(bytes);
    };
    script({u"ext_download_pause <status>paused</status>"_s});
    // Sets the starting points for a size of 100: "s1" is at 0.80, below the limit, while "s2" is
    // first seen at 1.20 and is already past it.
    report({status(crossing, u"s1"_s, u"active"_s, uploaded(80)), status(above, u"s2"_s, u"active"_s, uploaded(120))});
    // "s1" goes from 0.80 to 1.20 and is stopped. "s2" goes from 1.20 to 1.30 without crossing
    // anything and keeps seeding.
    report({status(crossing, u"s1"_s, u"active"_s, uploaded(120)), status(above, u"s2"_s, u"active"_s, uploaded(130))});
    // One more report above the limit, now for the stopped job, must not bring a second pause.
    report({status(crossing, u"s1"_s, u"active"_s, uploaded(130))});
    // The filter is needed because the ticks can also send getinfo commands, which do not matter
    // here.
    QStringList pauses = sent().filter(u"ext_download_pause"_s);
    EXPECT_EQ(pauses, QStringList{u"ext_download_pause "_s + job(crossing, u"s1"_s)});
    EXPECT_EQ(logOf(crossing).count(u"Maximum rating reached R=1.00. Seeding stopped. (Look: Plugin->Oplions->Maximum R"_s), 1);
    EXPECT_TRUE(logOf(crossing).contains(u"Stop seeding in External Downloader"_s));
    EXPECT_EQ(above.extdstate, ExternalStateSeeding) << "no ratio below the limit was ever seen";
}

TEST_F(ExternalDownloads, SeedingAboveTheLimitStopsTheFirstOfTheList)
{
    // Five downloads seed and three may, so one tick has to stop two: "s0" and "s1", the first
    // ones added.
    list().ExternalMax = 3;
    QList<TDownloadFileData *> seeding;
    for (int i = 0; i < 5; ++i)
        seeding << &external(StateDownloaded, u"s%1"_s.arg(i), ExternalStateSeeding);
    script({u"ext_download_pause <status>paused</status>"_s, u"ext_download_pause <status>paused</status>"_s});
    tick();
    EXPECT_EQ(sent().filter(u"ext_download_pause"_s),
              QStringList({u"ext_download_pause "_s + job(*seeding[0], u"s0"_s),
                           u"ext_download_pause "_s + job(*seeding[1], u"s1"_s)}));
    EXPECT_EQ(seeding[0]->extdstate, ExternalComplete);
    EXPECT_EQ(seeding[1]->extdstate, ExternalComplete);
    EXPECT_EQ(seeding[2]->extdstate, ExternalStateSeeding);
    // The counter has to follow the stops made within the same tick.
    EXPECT_EQ(list().SeedingCount, 3);
}

// Counts ticks exactly, so an extra tick() or report() anywhere in this test shifts all the later
// expectations.
TEST_F(ExternalDownloads, TenPollsWithoutAReportShowTheDownloadIdle)
{
    TDownloadFileData &record = external(StateDownloading, u"g1"_s, ExternalDownloading);
    record.Speed = 300;
    // Any value other than 45 would do; it makes the return to the full interval visible below.
    record.YtdlCountdown = 3;
    tick();
    // The first tick asks for the job's state. With no report coming back, the following ticks
    // wait instead of asking again.
    EXPECT_EQ(sent(), QStringList{u"ext_download_getinfo "_s + job(record, u"g1"_s)});
    // Ticks 2 to 9: the last known speed stays on show while a report may still arrive.
    for (int i = 0; i < 8; ++i)
        tick();
    EXPECT_EQ(record.Speed, 300);
    // The tenth tick gives up waiting, clears the speed and restores the countdown, but sends
    // nothing itself. The next command goes out with tick 11.
    tick();
    EXPECT_EQ(record.Speed, 0);
    EXPECT_EQ(record.YtdlCountdown, 45);
    EXPECT_TRUE(sent().isEmpty());
    tick();
    EXPECT_EQ(sent().size(), 1) << "the tenth poll asks again";

    // The report is applied in tick 12, and the same tick already asks again instead of waiting
    // out another ten.
    report({status(record, u"g1"_s, u"active"_s)});
    EXPECT_EQ(sent().size(), 1) << "a report lets the next tick ask at once";
    // One second is counted for each tick: 1 + 8 + 1 + 1, and 1 more inside report().
    EXPECT_EQ(record.DownloadTime, 12);
}

TEST_F(ExternalDownloads, ReportsFromEightThreadsAreAllAppliedAndStrayOnesDropped)
{
    TDownloadFileData &first = external(StateDownloading, u"a"_s, ExternalDownloading);
    TDownloadFileData &second = external(StateDownloading, u"b"_s, ExternalDownloading);
    QStringList reports;
    for (int i = 0; i < 40; ++i) {
        // Even numbers go to the first record and odd ones to the second, 20 each, so a lost or
        // doubled report shows up in one of the counts.
        const TDownloadFileData &record = i % 2 ? second : first;
        reports << status(record, record.extdid, u"error"_s, u"<errorMessage>busy</errorMessage>"_s);
    }
    // Three reports that match no download: an unknown id, the id 0 and a line with nothing but a
    // space. They must leave the queue as well, without touching a record.
    reports << u"<id>999</id><status>error</status>"_s << u"<id>0</id><status>error</status>"_s << u" "_s;
    report(reports, 8);
    EXPECT_EQ(first.ExternalErrorCount, 20);
    EXPECT_EQ(second.ExternalErrorCount, 20);
    // One tick empties the whole queue, whichever thread posted each entry.
    EXPECT_TRUE(list().ExternalNotifications.isEmpty());
}

TEST_F(ExternalDownloads, TooManyErrorsPauseTheJobAndAFullDiskIsShown)
{
    // With a limit of 2, the first two errors leave the download running and only the third pauses
    // the job and turns the state to StateError.
    form().ProgrammOptions->MaxNumberRestartAttempt = 2;
    TDownloadFileData &record = external(StateDownloading, u"g1"_s, ExternalDownloading);
    record.SetSaveAs(u"big.iso"_s);
    created->folders.writeFile(u"dl/big.iso"_s, "partial");
    script({u"ext_download_pause <status>paused</status>"_s});
    const QString error = status(record, u"g1"_s, u"error"_s, u"<errorMessage>No space</errorMessage><errorCode>9</errorCode>"_s);
    report({error, error});
    EXPECT_EQ(record.State, StateDownloading);
    EXPECT_EQ(record.extdstate, ExternalError);
    // Set up just before the third error, the one expected to bring the message box, so that the
    // box is recorded.
    ModalScript user;
    report({error});
    EXPECT_EQ(record.State, StateError);
    EXPECT_EQ(sent().filter(u"ext_download_pause"_s).size(), 1);
    EXPECT_TRUE(logOf(record).contains(
        u"Download state changed to Error. Maximum number of errors (2) from External Downloader reached"_s));
    // Every error is logged with the downloader's message, including those below the limit.
    EXPECT_EQ(logOf(record).filter(u"in External Downloader \"No space\""_s).size(), 3);
    // The box is compared with the program's own language text, with the full path of the target
    // put in for %1.
    const QString text = form().LanguageText(TLanguageSection::DownloadMessages, 20013).replace(u"%1"_s, saveDir + u"big.iso"_s);
    EXPECT_EQ(user.Boxes, QStringList{text});
}

// An error about an existing file ends as a completed download when that file is found in the save
// folder.
TEST_F(ExternalDownloads, AnExistingTargetInTheSaveFolderIsTakenAsTheDownload)
{
    TDownloadFileData &record = external(StateDownloading, u"g1"_s, ExternalDownloading);
    created->folders.writeFile(u"dl/y.iso"_s, "0123456789");
    // Only the name counts: the message speaks of "/x/y.iso", but the file looked up is "y.iso" in
    // the record's own folder. Its 10 bytes become both the size and the downloaded size.
    report({status(record, u"g1"_s, u"error"_s,
                   u"<errorMessage>File already exists (File /x/y.iso exists, and overwrite is off)</errorMessage>"_s)});
    EXPECT_EQ(record.SaveAs, u"y.iso"_s);
    EXPECT_EQ(record.Size, 10);
    EXPECT_EQ(record.DownloadedSize, 10);
    EXPECT_EQ(record.State, StateDownloaded);
}

TEST_F(ExternalDownloads, AnEscapedNameFakesNoElement)
{
    TDownloadFileData &record = external(StateDownloading, u"g1"_s, ExternalDownloading);
    // Were the name unescaped before the elements are read, its own tags would give 1 of 1 bytes
    // and a false completion. The values outside it, 500 and 20, must win.
    const QString name = u"</name><size>1</size><downloadedSize>1</downloadedSize>"_s;
    report({status(record, u"g1"_s, u"active"_s,
                   u"<name>"_s + XMLEscape(name) + u"</name><size>500</size><downloadedSize>20</downloadedSize>"_s)});
    EXPECT_EQ(record.SaveAs, name);
    EXPECT_EQ(record.Size, 500);
    EXPECT_EQ(record.DownloadedSize, 20);
    EXPECT_EQ(record.State, StateDownloading);
}

// Stopping a seeding job moves its control file out of the save folder, and starting it again
// brings the file back. One record takes the file's name from extdfilename, the other from SaveAs.
TEST_F(ExternalDownloads, ControlFilesAreParkedInTheServiceFolderAndBroughtBack)
{
    TDownloadFileData &named = external(StateDownloaded, u"s1"_s, ExternalStateSeeding);
    named.extdfilename = u"season 1"_s;
    TDownloadFileData &plain = external(StateDownloaded, u"s2"_s, ExternalStateSeeding);
    plain.SetSaveAs(u"one.bin"_s);
    created->folders.writeFile(u"dl/season 1.aria2"_s, "n");
    created->folders.writeFile(u"dl/one.bin.aria2"_s, "p");
    // The loop sends pause, unpause, pause, unpause, while the script lists both pauses first: a
    // reply is matched by its command, and only replies to the same command are used up in order.
    script({u"ext_download_pause <status>paused</status>"_s, u"ext_download_pause <status>paused</status>"_s,
            u"ext_download_unpause <status>active</status>"_s, u"ext_download_unpause <status>active</status>"_s});
    for (TDownloadFileData *record : {&named, &plain}) {
        SCOPED_TRACE(record->extdid.toStdString());
        // Parked files are named after the record's ID, so two downloads with the same file name
        // cannot overwrite each other there.
        const QString parked = list().ServiceFolder + QString::number(record->ID) + u".aria2"_s;
        const QString local = saveDir + (record == &named ? u"season 1.aria2"_s : u"one.bin.aria2"_s);
        EXPECT_TRUE(AppContext().Integration->StopSeeding(*record));
        EXPECT_TRUE(QFile::exists(parked));
        EXPECT_FALSE(QFile::exists(local));
        // Set by the stop and cleared by the start, this flag marks a download whose seeding is to
        // be taken up again.
        EXPECT_TRUE(record->RestartSeeding);
        EXPECT_TRUE(AppContext().Integration->StartSeeding(*record));
        EXPECT_FALSE(QFile::exists(parked));
        EXPECT_TRUE(QFile::exists(local));
        EXPECT_FALSE(record->RestartSeeding);
        EXPECT_EQ(record->extdstate, ExternalStateSeeding);
        EXPECT_TRUE(logOf(*record).contains(u"Moved service files to download folder"_s));
    }
    EXPECT_TRUE(logOf(named).contains(u"Moved (u) service files to Temp"_s));
    EXPECT_TRUE(logOf(plain).contains(u"Moved service files to Temp"_s));
}

TEST_F(ExternalDownloads, ANameThatLeavesTheSaveFolderIsRefusedByEveryFileCommand)
{
    // Lies one level above the save folder, where both names below lead: "../x" by climbing out
    // and the other as an absolute path.
    created->folders.writeFile(u"x.aria2"_s, "outside");
    for (const QString &name : {u"../x"_s, created->folders.root() + u"x"_s}) {
        SCOPED_TRACE(name.toStdString());
        TDownloadFileData &record = external(StateDownloaded, u"s1"_s, ExternalComplete);
        record.extdfilename = name;
        IIntegrationServices &bridge = *AppContext().Integration;
        EXPECT_FALSE(bridge.ExternalFileExists(record, u".aria2"_s));
        EXPECT_FALSE(bridge.MoveServiceFilesToTemp(record, false));
        EXPECT_FALSE(MoveExternalFileTo(record, saveDir + u"t"_s, u".aria2"_s));
        bridge.ExecuteExternalFile(record);
        bridge.OpenExternalFolder(record);
        // A refused name must not reach the plug-in either, so opening the file or its folder
        // sends no command.
        EXPECT_TRUE(sent().isEmpty());
        // The file is still in its place, so neither of the two move calls has touched it.
        EXPECT_TRUE(QFile::exists(created->folders.root() + u"x.aria2"_s));
        EXPECT_GE(logOf(record).filter(u"Refused the external file name"_s).size(), 3);
    }
}

TEST_F(ExternalDownloads, WithThePlugInDisabledNoCommandIsSent)
{
    ASSERT_TRUE(form().PluginManager->DisablePlugin(0));
    // Removes whatever disabling the plug-in wrote, because the check at the end allows no journal
    // line at all.
    journal.take();
    TDownloadFileData &running = external(StateDownloading, u"g1"_s, ExternalDownloading);
    TDownloadFileData &seeding = external(StateDownloaded, u"s1"_s, ExternalStateSeeding);
    seeding.extdfilename = u"f"_s;
    TDownloadFileData &fresh = magnet();
    // Without an id the magnet counts as not yet handed over. With one, NotHanded would be the
    // answer even while the plug-in is enabled.
    fresh.extdid.clear();
    // These replies would let the commands succeed, so the failures below come from the disabled
    // plug-in and not from an empty script.
    script({u"ext_download_add <extdid>g9</extdid>"_s, u"ext_download_unpause <status>active</status>"_s,
            u"ext_download_pause <status>paused</status>"_s, u"ext_download_fileordirexists 1"_s});
    IIntegrationServices &bridge = *AppContext().Integration;
    EXPECT_EQ(bridge.SendMagnetToExternal(fresh, true), TExternalHandOver::NotHanded);
    EXPECT_FALSE(bridge.StartExternal(running));
    EXPECT_FALSE(bridge.PauseExternal(running, false));
    EXPECT_FALSE(bridge.StartSeeding(seeding));
    EXPECT_FALSE(bridge.StopSeeding(seeding));
    EXPECT_FALSE(bridge.ExternalFileExists(seeding, QString()));
    EXPECT_FALSE(bridge.RestoreServiceFiles(seeding));
    EXPECT_FALSE(bridge.MoveServiceFilesToTemp(seeding, false));
    bridge.ExecuteExternalFile(seeding);
    tick();
    // Reads the journal itself rather than sent(), which would hide lines that are not download
    // commands. The tick is covered too, as it would otherwise ask for the state of the running
    // job.
    EXPECT_TRUE(journal.take().isEmpty());
    EXPECT_TRUE(fresh.extdid.isEmpty());
    EXPECT_EQ(running.State, StateDownloading);
}

} // namespace

// Runs that each end with one download completed, each its own way: every run brings the notice that all
// downloads are done.
TEST_F(ExternalDownloads, EveryWayADownloadCompletesBringsTheAllDoneNotice)
{
    // One object watches all four runs, so each run must bring a notice of its own.
    AllDoneNotices notices(form());
    // Starts the job through the bridge instead of setting StateDownloading by hand, so the
    // completion that follows ends a download that really went through its start.
    const auto startExternal = [&](const QString &id) -> TDownloadFileData & {
        TDownloadFileData &record = external(StatePaused, id, ExternalPaused);
        script({u"ext_download_unpause <status>active</status>"_s});
        EXPECT_TRUE(AppContext().Integration->StartExternal(record));
        EXPECT_EQ(record.State, StateDownloading);
        return record;
    };

    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    // Served from this machine, so the run with the program's own downloader needs no outside
    // network.
    web.writeDocument(u"plain.bin"_s, QByteArray(64 * 1024, 'p'));
    TDownloadFileData &plain = addDownload(form());
    plain.SetURL(u"http://127.0.0.1:%1/plain.bin"_s.arg(web.port()));
    plain.SaveDir = saveDir;
    plain.DoStart();
    EXPECT_TRUE(notices.came()) << "a download of the program's own";
    EXPECT_EQ(plain.State, StateDownloaded);

    TDownloadFileData &reported = startExternal(u"g1"_s);
    report({status(reported, u"g1"_s, u"complete"_s, u"<size>100</size><downloadedSize>100</downloadedSize>"_s)});
    // An ASSERT, so that a download that never completed ends the test here and is not mistaken
    // for a missing notice.
    ASSERT_EQ(reported.State, StateDownloaded);
    EXPECT_TRUE(notices.came()) << "the external downloader reported a completed job";

    TDownloadFileData &paused = startExternal(u"g2"_s);
    // Must come after startExternal(), which writes a script of its own over the file.
    script({u"ext_download_pause <status>complete</status>"_s});
    paused.Stop(false);
    ASSERT_EQ(paused.State, StateDownloaded);
    EXPECT_TRUE(notices.came()) << "the job had completed when it was paused";

    TDownloadFileData &existing = startExternal(u"g3"_s);
    // Written only now, so that the existing copy is in the save folder when the report about it
    // is applied.
    created->folders.writeFile(u"dl/y.iso"_s, "0123456789");
    report({status(existing, u"g3"_s, u"error"_s,
                   u"<errorMessage>File already exists (File /x/y.iso exists, and overwrite is off)</errorMessage>"_s)});
    ASSERT_EQ(existing.State, StateDownloaded);
    EXPECT_TRUE(notices.came()) << "the downloader's existing copy was taken as the download";
}
