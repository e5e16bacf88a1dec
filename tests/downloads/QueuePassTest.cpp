// The queue pass over a real list and real records whose transfers start and stop at once.
#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "FakeServices.h"
#include "KeptFTPTransferFactory.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/SitePasswordList.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"

namespace {

// Runs as soon as it starts and stops as soon as it is asked: what the record and the list see is what a
// transfer reports, without a connection.
class QueuePassInstantTransfer final : public TDownloadFile
{
public:
    using TDownloadFile::TDownloadFile;
    // The base class starts first, so its own start work is done before the state is forced to
    // Downloading. SetState then reports to the record just as a connected transfer would.
    void Start() override
    {
        TDownloadFile::Start();
        SetState(TransferStates::Downloading);
    }

protected:
    // The empty opening step is what keeps this transfer off the network: Start can run in full
    // and still ask no server for anything. The remaining overrides give the fixed answers the
    // base class needs.
    void OpenRequestedSection() override {}
    void OnErrorSecond() override {}
    qint32 ErrorLimit() const override { return 0; }
    qint32 RestartWithMirror(const QString &) override { return 0; }
    bool CanReuseConnection() override { return false; }
};

// Counts how deeply queue passes are asked for inside one another.
class DepthList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    // Calls to Schedule are counted before they reach the real pass, including calls the list
    // makes while a pass is already running. A request from inside a pass therefore counts as
    // depth 2. Depth 3 would mean that the inner request ran a pass of its own which asked again,
    // so the tests accept 2 and no more.
    void Schedule(bool Startup, qint32 PreferredID) override
    {
        ++depth;
        MaxDepth = std::max(MaxDepth, depth);
        TDownloadFileList::Schedule(Startup, PreferredID);
        // The count drops after the real call returns, so passes that follow one another stay at
        // depth 1 and only nested ones raise MaxDepth.
        --depth;
    }
    int MaxDepth = 0;

private:
    int depth = 0;
};

} // namespace

class QueuePass : public ::testing::Test
{
public: // the scenario tables reach the fixture from their lambdas
    // The folder, the limit and the rules are set up before a record exists. The factory is
    // replaced here, after keptFactory has been constructed, because build starts ftp records
    // through it.
    QueuePass()
    {
        QDir().mkpath(saveDir());
        options.MaxNumberSimultaneouslyDownloads = 2;
        rules.LoadFromFile();
        services.MainWindow.SiteRules = &rules;
        // Every download here is an ftp address, which takes its transfer from this factory.
        FTPTransferFactory() = [](TDownloadFileData &record) -> TDownloadFile * {
            return new QueuePassInstantTransfer(&record.AsTransferOwner());
        };
    }
    // The path ends in a slash because file names are appended to it directly, as in saveDir() +
    // "r7" + ".bin".
    QString saveDir() const { return folders.root() + QStringLiteral("dl/"); }
    // Empties the list and the site rules for the next case of a table.
    void reset()
    {
        // Clearing Items destroys the records. The list is then told about the change and
        // recounts, because Items is edited here behind its back; counts left from the last case
        // would distort the next limit check. NextID is not reset, so record IDs keep growing from
        // case to case and tests must read them from the record.
        list.Items.clear();
        list.ItemsChanged();
        list.ResetCounters();
        rules.Items.clear();
        list.MaxDepth = 0;
    }

    // Records from a line such as "a:N3 b:L3n h:H6": label, priority (N, H, L), state, and "n" when its
    // server cannot resume. Running ones start through their transfer after setUp, in list order, unless
    // loaded (as the list file leaves them: running without a transfer).
    void build(const QString &records, const std::function<void()> &setUp = {}, bool loaded = false)
    {
        // Skipping empty parts allows a trailing blank in the line. Without it an empty token
        // would reach code[0] below, which needs at least two characters after the colon.
        for (const QString &token : records.split(u' ', Qt::SkipEmptyParts)) {
            const QString label = token.section(u':', 0, 0);
            const QString code = token.section(u':', 1);
            auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
            TDownloadFileData &record = *owned;
            record.SetURL(QStringLiteral("ftp://files.example/") + label + QStringLiteral(".bin"));
            record.SaveDir = saveDir();
            record.Comment = label;
            record.ID = list.NextID++;
            // A letter other than H or L gives normal priority. For example "l:L3n" becomes label
            // l, low priority, state 3 and no resume, while "h:H6" becomes a resumable high one in
            // state 6. The state is a single digit.
            record.Priority = code[0] == u'H' ? PriorityHigh : code[0] == u'L' ? PriorityLow : PriorityNormal;
            record.State = quint8(code[1].digitValue());
            record.ResumeMode = code.endsWith(u'n') ? ResumeNotSupported : ResumeSupported;
            list.Items.push_back(std::move(owned));
        }
        list.ItemsChanged();
        // The set-up step runs after all records are in the list, so it can find them by label,
        // and before a transfer starts, so the start already sees changed names, rules or size
        // queries.
        if (setUp)
            setUp();
        // A record in the downloading state has only the number so far; DoStart gives it a
        // transfer that a pass can stop. With loaded set, the number stays without a transfer.
        for (const auto &record : list.Items) {
            if (record->State == StateDownloading && !loaded)
                record->DoStart();
        }
        // Calls made while building are dropped, so later checks see what the tested action caused
        // and nothing older.
        services.MainWindow.Calls.clear();
        services.Integration.Calls.clear();
    }
    // Labels live in Comment, and the first match wins. A mistyped label throws, since a reference
    // cannot stand for "not found".
    TDownloadFileData &record(const QString &label)
    {
        for (const auto &item : list.Items) {
            if (item->Comment == label)
                return *item;
        }
        throw std::runtime_error("no such record");
    }
    // The result has the shape of the expected column, label and state number in list order, such
    // as "a3 b6 h3". A change in list order would fail the comparison as well.
    QString states() const
    {
        QStringList texts;
        for (const auto &item : list.Items)
            texts << item->Comment + QString::number(item->State);
        return texts.join(u' ');
    }
    QStringList stateEvents() const
    {
        return services.Integration.callsStartingWith(QStringLiteral("BroadcastEvent(qk_download_state"));
    }

    // The order of these members matters. The rules need folders for their path and the list needs
    // the options, so both come earlier. Destruction runs backwards: the list and its records go
    // first, while options, rules and services still exist, and keptFactory goes last.
    KeptFTPTransferFactory keptFactory;
    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    TSitePasswordList rules{folders.dataDir() + QStringLiteral("1.SPL")};
    DepthList list{&options};
};

// Each case builds a list, performs one action and compares all states. In the strings 0 is
// paused, 3 downloading, 4 failed and 6 queued.
TEST_F(QueuePass, WhoStartsAndWhoGivesWay)
{
    struct Case
    {
        const char *name;
        qint32 limit;
        const char *records;
        std::function<void(QueuePass &)> setUp;
        std::function<void(QueuePass &)> act;
        const char *expected;
    };
    const auto pass = [](QueuePass &t) { t.list.Schedule(false, NoPreferredID); };
    // Record c takes the name that a already gets from its URL, a.bin in the same folder, so the
    // two would write one file.
    const auto sameTargetAsA = [](QueuePass &t) { t.record("c").SetSaveAs(QStringLiteral("a.bin")); };
    // The inner lambda copies label and mayBypass, because it is called long after this outer call
    // has returned.
    const auto sizeQueryOf = [](const char *label, quint8 mayBypass) {
        return [=](QueuePass &t) {
            t.record(label).SizeQuery.Active = 1;
            t.record(label).SizeQuery.MayBypassLimit = mayBypass;
        };
    };
    const auto siteLimited = [](QueuePass &t) {
        t.rules.AddSite(QStringLiteral("www.files.example"), {}, {}, {}, 0, 1, 1, 0);
    };
    // Requeueing needs both the option and the mark on the record, so both are set here.
    const auto retryable = [](QueuePass &t) {
        t.options.UseErrorIgnoring = true;
        t.record("e").ErrorRetryable = true;
    };
    // In the first case three slots go to h, then n, then m, and l stays at 6 although it stands
    // first in the list. In the second, h needs one of two taken slots: b, the later normal one,
    // goes back to 6 and a keeps running. In the fifth, l cannot resume, so stopping it would lose
    // its data; c waits instead. The two last cases differ in whether the pass could start
    // something: with both slots full e goes from 4 to 6, but once c starts e stays at 4.
    const Case cases[] = {
        {"high, normal, low, each in list order", 3, "l:L6 n:N6 h:H6 m:N6", {}, pass, "l6 n3 h3 m3"},
        {"a high one displaces the later running normal one", 2, "a:N3 b:N3 h:H6", {}, pass, "a3 b6 h3"},
        {"a normal one never displaces a normal one", 2, "a:N3 b:N3 c:N6", {}, pass, "a3 b3 c6"},
        {"a running low one yields to a normal one", 2, "a:N3 l:L3 c:N6", {}, pass, "a3 l6 c3"},
        {"a low one that cannot resume never yields", 2, "a:N3 l:L3n c:N6", {}, pass, "a3 l3 c6"},
        {"a running high one stops every resumable low one",
         5,
         "h:H3 l:L3 m:L3 n:L3n",
         {},
         pass,
         "h3 l6 m6 n3"},
        {"low ones wait while a normal one waits", 1, "a:N3 c:N6 l:L6", {}, pass, "a3 c6 l6"},
        {"Queue(true) starts past the limit",
         2,
         "a:N3 b:N3 c:N0",
         {},
         [](QueuePass &t) { t.record("c").Queue(true); },
         "a3 b3 c3"},
        {"Queue(false) waits at the limit",
         2,
         "a:N3 b:N3 c:N0",
         {},
         [](QueuePass &t) { t.record("c").Queue(false); },
         "a3 b3 c6"},
        {"a site-limited one stays waiting", 3, "a:N3 c:N6", siteLimited, pass, "a3 c6"},
        {"a conflicting one does not start (the check stops it and asks)", 3, "a:N3 c:N6", sameTargetAsA,
         pass, "a3 c0"},
        {"a paused size query that may bypass the limit runs at the limit", 2, "a:N3 b:N3 q:N0",
         sizeQueryOf("q", 1), pass, "a3 b3 q3"},
        {"a size query without leave to bypass waits below the limit", 3, "a:N3 q:N0", sizeQueryOf("q", 0),
         pass, "a3 q0"},
        {"no size query beyond ten running downloads", 20,
         "a:N3 b:N3 c:N3 d:N3 e:N3 f:N3 g:N3 h:N3 i:N3 j:N3 q:N0", sizeQueryOf("q", 1), pass,
         "a3 b3 c3 d3 e3 f3 g3 h3 i3 j3 q0"},
        {"retryable errors requeue when the pass started nothing", 2, "a:N3 b:N3 e:N4", retryable, pass,
         "a3 b3 e6"},
        {"retryable errors stay when the pass started something", 2, "c:N6 e:N4", retryable, pass, "c3 e4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Limit and option are set before build, because retryable switches UseErrorIgnoring on
        // during the set-up step. Clearing it later would undo that, and not clearing it would let
        // one case leak into the next.
        options.MaxNumberSimultaneouslyDownloads = c.limit;
        options.UseErrorIgnoring = false;
        // A case without a set-up step passes an empty function, which build skips; wrapping it in
        // the lambda anyway would call an empty std::function and throw.
        build(QString::fromLatin1(c.records),
              c.setUp ? std::function<void()>([&] { c.setUp(*this); }) : std::function<void()>());
        c.act(*this);
        EXPECT_EQ(states(), QString::fromLatin1(c.expected));
        // The gate must be back at its open value after each action. A pass that left it held
        // would block the passes after it.
        EXPECT_EQ(list.SchedulerGate, 1);
        EXPECT_LE(list.MaxDepth, 2) << "passes nest";
    }
}

// A size query runs as a download for a while, so the record must remember what it was before. The
// second half checks the cap at ten running downloads.
TEST_F(QueuePass, SizeQueriesKeepTheirMarkAndAskForALaterPassWhenTenRun)
{
    build(QStringLiteral("q:N0 r:N6"), [this] {
        record("q").SizeQuery.Active = 1;
        record("q").SizeQuery.MayBypassLimit = 1;
        record("r").SizeQuery.Active = 1;
    });
    options.MaxNumberSimultaneouslyDownloads = 0;
    list.Schedule(false, NoPreferredID);
    EXPECT_EQ(states(), "q3 r3");
    EXPECT_EQ(record("q").SizeQuery.Active, 1);
    // Both records now show 3, so the earlier state survives only here: q goes back to paused and
    // r to queued once its size is known.
    EXPECT_EQ(record("q").SizeQuery.StateToRestore, StatePaused);
    EXPECT_EQ(record("r").SizeQuery.StateToRestore, StateQueued);
    EXPECT_FALSE(list.QueuePassWanted);

    reset();
    // The limit of 20 leaves room for q, so what keeps it at 0 is the count of ten running
    // records, a to j. The wanted flag records that q still needs a pass later.
    options.MaxNumberSimultaneouslyDownloads = 20;
    build(QStringLiteral("a:N3 b:N3 c:N3 d:N3 e:N3 f:N3 g:N3 h:N3 i:N3 j:N3 q:N0"), [this] {
        record("q").SizeQuery.Active = 1;
        record("q").SizeQuery.MayBypassLimit = 1;
    });
    list.Schedule(false, NoPreferredID);
    EXPECT_EQ(record("q").State, StatePaused);
    EXPECT_TRUE(list.QueuePassWanted);
}

// With BulkStop set, the queued a does not start although a slot is free. It also still counts as
// unfinished, so nothing is announced yet.
TEST_F(QueuePass, AllDoneIsNoticedOnceAndABulkStopRunsOnlyThatStep)
{
    build(QStringLiteral("a:N6 b:N0"));
    list.AnyDownloading = true;
    list.BulkStop = true;
    list.Schedule(false, NoPreferredID);
    EXPECT_EQ(states(), "a6 b0");
    EXPECT_FALSE(services.MainWindow.wasCalled(QStringLiteral("CheckAllDone")));

    // The state is written directly, without the list noticing, so the counters must be rebuilt
    // before the pass can see that nothing is queued or running.
    record("a").State = StatePaused;
    list.ResetCounters();
    list.Schedule(false, NoPreferredID);
    // The second pass must stay silent. The first one has cleared AnyDownloading, so the end of
    // all downloads is announced once and not on each pass.
    list.Schedule(false, NoPreferredID);
    EXPECT_EQ(services.MainWindow.callsStartingWith(QStringLiteral("CheckAllDone")).size(), 1);
    EXPECT_FALSE(list.AnyDownloading);
}

TEST_F(QueuePass, StartUpResumesOrPausesWhatTheLastSessionLeftRunning)
{
    struct Case
    {
        const char *name;
        QStringList commandLine;
        bool autoStartAll;
        qint64 ticks;
        QList<int> answers;
        bool asked;
        const char *expected;
    };
    // With two slots, the automatic start resumes a and b, sets c back to 0 and leaves w queued at
    // 6. Refusing, by -stopall or by answering no, also takes w from 6 to 0. The finished d keeps
    // its 2 in each case.
    const Case cases[] = {
        {"-stopall pauses all without a question",
         {QStringLiteral("-stopall")},
         true,
         0,
         {},
         false,
         "a0 b0 c0 w0 d2"},
        {"automatic start below five ticks", {}, true, 4, {}, false, "a3 b3 c0 w6 d2"},
        {"automatic start after five ticks asks: yes", {}, true, 5, {MessageBoxYes}, true, "a3 b3 c0 w6 d2"},
        {"asked: no",
         {QStringLiteral("http://files.example/x")},
         false,
         0,
         {MessageBoxNo},
         true,
         "a0 b0 c0 w0 d2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        AppContext().CommandLine = c.commandLine;
        options.AutoStartAll = c.autoStartAll;
        CoreState().TickCount = c.ticks;
        services.MainWindow.MessageBoxAnswers = c.answers;
        // The records are built as loaded: state 3 with no transfer behind it, which is how a
        // start finds them.
        build(QStringLiteral("a:N3 b:N3 c:N3 w:N6 d:N2"), {}, true);
        // The mark is set so that the check for CheckAllDone below means something: even when all
        // records end up paused, the start-up pass must not announce that everything is done.
        list.AnyDownloading = true;

        list.Schedule(true, NoPreferredID);

        EXPECT_EQ(states(), QString::fromLatin1(c.expected));
        const QStringList questions =
            services.MainWindow.callsStartingWith(QStringLiteral("ShowMessageBox("));
        // This is an assertion that ends the test, because questions[0] is read next and must
        // exist.
        ASSERT_EQ(questions.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(questions[0], "ShowMessageBox(3, 3.13054, 7.20113, 50, YES NO, YES)");
        }
        // Records that did not start were set back without events; the rows are rebuilt instead.
        for (const QString &event : stateEvents())
            EXPECT_FALSE(event.endsWith(QStringLiteral(" 0)"))) << event.toStdString();
        EXPECT_TRUE(services.MainWindow.wasCalled(QStringLiteral("RefreshDownloadRows")));
        EXPECT_FALSE(services.MainWindow.wasCalled(QStringLiteral("CheckAllDone")));
    }
    // The command line belongs to the shared application context and would otherwise still be
    // there for later tests.
    AppContext().CommandLine.clear();
}

TEST_F(QueuePass, StartUpLetsSeedingJobsSeedAgain)
{
    for (const bool programMissing : {false, true}) {
        SCOPED_TRACE(programMissing);
        reset();
        // Only s has both an external job and extdstate 3. Record t has a job but state 2, and u
        // has state 3 without a job, so neither may be asked to seed.
        build(QStringLiteral("s:N2 t:N2 u:N2"), [this] {
            for (const char *label : {"s", "t"})
                record(label).extdid = QStringLiteral("job-") + label;
            record("s").extdstate = 3;
            record("t").extdstate = 2;
            record("u").extdstate = 3; // not external
        });
        CoreState().ExternalDownloaderAvailable = true;
        CoreState().ExternalDownloaderProgramMissing = programMissing;

        list.Schedule(true, NoPreferredID);

        // The ID is read from the record because the second round of the loop builds new records
        // with higher numbers. When the program is missing nothing is started, and s falls from 3
        // to 2.
        EXPECT_EQ(services.Integration.callsStartingWith(QStringLiteral("StartSeeding")),
                  programMissing ? QStringList()
                                 : QStringList{QStringLiteral("StartSeeding(%1)").arg(record("s").ID)});
        EXPECT_EQ(record("s").extdstate, programMissing ? 2 : 3);
        EXPECT_TRUE(services.MainWindow.wasCalled(QStringLiteral("RefreshDownloadRows")));
    }
}

// --- Passes asked for while a pass runs or while the gate is held ---

TEST_F(QueuePass, AHundredDownloadsCompletedAtStartUpLeaveTheStackFlat)
{
    // Each record is complete but still under its partial name, so starting it finishes it at once
    // and frees a slot during the start-up pass. If each completion ran its own pass inside the
    // last one, the depth would grow with the number of records.
    options.AutoStartAll = true;
    QString records;
    for (int i = 0; i < 100; ++i)
        records += QStringLiteral("r%1:N3 ").arg(i);
    build(
        records,
        [this] {
            for (const auto &item : list.Items) {
                item->SetFileName(saveDir() + item->Comment + QStringLiteral(".bin"));
                // The size matches the three bytes of "abc" written below, so nothing is left to
                // fetch.
                item->Size = item->DownloadedSize = 3;
                folders.writeFile(QStringLiteral("dl/") + item->Comment + QStringLiteral(".bin") +
                                      PartialFileSuffix,
                                  "abc");
            }
        },
        true);

    list.Schedule(true, NoPreferredID);

    EXPECT_EQ(std::count_if(list.Items.begin(), list.Items.end(),
                            [](const auto &item) { return item->State == StateDownloaded; }),
              100);
    EXPECT_LE(list.MaxDepth, 2);
    EXPECT_EQ(list.SchedulerGate, 1);
}

TEST_F(QueuePass, AQueueRequestWhileTheGateIsHeldRunsWhenItOpens)
{
    build(QStringLiteral("a:N3 b:N3 c:N0"));
    // Passing false closes the gate and true opens it again. Queue(true) meanwhile moves c only
    // from 0 to 6.
    record("a").HoldScheduler(false);
    record("c").Queue(true);
    EXPECT_EQ(states(), "a3 b3 c6");

    record("a").HoldScheduler(true);
    // Opening the gate runs the delayed pass, and it still knows that c was to start at once: c
    // runs as a third download although the limit is 2.
    EXPECT_EQ(states(), "a3 b3 c3");
}

TEST_F(QueuePass, APassAskedForInsideAPassRunsAfterIt)
{
    build(QStringLiteral("a:N3 b:N3 w:N6"), {}, true);
    // Automatic start with a tick count of 10, past the threshold of five, makes the pass stop and
    // ask, which opens the window for the nested request.
    options.AutoStartAll = true;
    CoreState().TickCount = 10;
    // While the start-up question is open, the user starts w at once.
    services.MainWindow.WhileMessageBoxOpen = [this](const TMessageBox &) {
        list.Schedule(false, record("w").ID);
        EXPECT_EQ(record("w").State, StateQueued) << "a pass ran inside the running one";
    };
    list.Schedule(true, NoPreferredID);
    // The request was kept with its preferred ID and carried out after the outer pass, so w starts
    // beside a and b, past the limit of 2.
    EXPECT_EQ(states(), "a3 b3 w3");
    EXPECT_LE(list.MaxDepth, 2);
}
