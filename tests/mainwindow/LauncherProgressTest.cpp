/*
 * Checks how the progress of the running downloads becomes the bar on the program's launcher icon.
 * A test sets sizes, states and the total speed by hand and calls UpdateTaskbarProgress, which
 * works out a position, a state and a visibility and passes on only what differs from the tick
 * before. A recording entry takes the updates as text, and the progress windows' calls land in the
 * fake dialogs. The last test sends real signals over a private session bus instead.
 */
#include <QDBusConnection>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "PrivateSessionBus.h"
#include "fakes/FakeDialogs.h"
#include "fakes/RecordingLauncherEntry.h"
#include "mainwindow/LauncherProgress.h"
#include "mainwindow/MainTick.h"

namespace {

using TState = TLauncherProgress::TState;

// A main window whose launcher progress reports to the test; the test sets the tick's figures itself.
class LauncherProgressTest : public ::testing::Test
{
protected:
    LauncherProgressTest()
    {
        form.Timer->blockSignals(true);
        // The speed is global and decides between a normal and a paused bar, so it is cleared here
        // and again at the end, for the tests that follow.
        CoreState().TotalSpeed = 0;
        // Replaces the entry the program made, so updates are written to the list and not sent to
        // the desktop.
        progress.Entry = std::make_unique<RecordingLauncherEntry>(updates);
        window.ProgressForm = dialogs.CreateProgressWindow(&window);
        window.ProgressForm->Show();
    }
    ~LauncherProgressTest() override { CoreState().TotalSpeed = 0; }

    // A download of size bytes (0: unknown) with downloaded of them.
    TDownloadFileData &addRunning(qint64 size, qint64 downloaded, quint8 state = StateDownloading)
    {
        TDownloadFileData &download = addDownload(form, 1, state);
        download.Size = size;
        download.DownloadedSize = downloaded;
        return download;
    }

    // Only declared before the form: the form's downloads hold its progress windows.
    FakeDialogs dialogs;
    CreatedForm created;
    TMainForm &form = created.form();
    TLauncherProgress &progress = *form.LauncherProgress;
    QStringList updates;
    // Its initialiser calls addRunning, which uses form, so it has to be declared after it. Paused
    // and of size 0, this download adds nothing to the progress until a test starts it.
    TDownloadFileData &window = addRunning(0, 0, StatePaused);
};

} // namespace

TEST_F(LauncherProgressTest, EachTickShowsTheRemainingShareAndSendsOnlyWhatChanged)
{
    // Running but of unknown size: its 500 bytes must stay out of the share, which would otherwise
    // be 1080 of 1000 below.
    addRunning(0, 500);
    TDownloadFileData &download = addRunning(1000, 580, StatePaused);
    // The rows are one sequence: each starts from the position, state and visibility the row
    // before left behind, so their order matters.
    const struct
    {
        const char *name;
        std::function<void()> arrange;
        QString sent; // empty: no update
        int position;
        TState state;
        bool shown;
        // Whether the open progress window was told to follow. That also happens on a pause, for
        // which the launcher itself is sent nothing.
        bool windowsTold;
    } ticks[] = {
        {"nothing active shows nothing", [&] {}, "", 0, TState::Normal, false, false},
        {"none of known size shows nothing", [&] { form.Tick->ActiveDownloads = 1; }, "", 0, TState::Normal,
         false, false},
        {"a position above 0 is set but not yet shown",
         [&] {
             // From here 580 of 1000 bytes count, which gives 58, sent as 0.58. The bar was at 0
             // before, so it becomes visible only on the next tick; the later step to 800 starts
             // from 58 and shows at once.
             download.State = StateDownloading;
             CoreState().TotalSpeed = 100;
         },
         "progress=0.58", 58, TState::Normal, false, true},
        {"it shows one tick later", [] {}, "visible=true", 58, TState::Normal, true, true},
        {"an unchanged tick sends nothing", [] {}, "", 58, TState::Normal, true, false},
        {"nothing moving pauses it and tells the windows", [] { CoreState().TotalSpeed = 0; }, "", 58,
         TState::Paused, true, true},
        {"all running downloads complete hide it", [&] { download.DownloadedSize = 1000; }, "visible=false",
         58, TState::Paused, false, true},
        {"a position known before shows at once", [&] { download.DownloadedSize = 800; },
         "progress=0.8 visible=true", 80, TState::Paused, true, true},
        {"no active download hides it and the position stays", [&] { form.Tick->ActiveDownloads = 0; },
         "visible=false", 80, TState::Paused, false, true},
    };
    for (const auto &tick : ticks) {
        SCOPED_TRACE(tick.name);
        tick.arrange();
        // Cleared after the row is arranged, so both records hold only what this one update
        // causes.
        updates.clear();
        dialogs.Calls.clear();
        progress.UpdateTaskbarProgress();
        EXPECT_EQ(updates, tick.sent.isEmpty() ? QStringList() : QStringList{tick.sent});
        EXPECT_EQ(progress.Position, tick.position);
        EXPECT_EQ(progress.State, tick.state);
        EXPECT_EQ(progress.Shown, tick.shown);
        EXPECT_EQ(dialogs.wasCalled(QStringLiteral("ProgressWindow.SyncTaskbarProgress")), tick.windowsTold);
    }
}

TEST_F(LauncherProgressTest, OutOfSightInTheTrayOnlyDownloadsWithAVisibleProgressWindowCount)
{
    addRunning(1000, 900);
    window.State = StateDownloading;
    window.Size = 1000;
    window.DownloadedSize = 100;
    // The timer is blocked and does not count the active downloads, so the test gives the number.
    form.Tick->ActiveDownloads = 2;
    form.ApplicationEventsMinimize();
    form.FormHiddenAlone = false;
    progress.UpdateTaskbarProgress();
    // Only the download with the open progress window counts: 100 of 1000 bytes. Once the main
    // window is back, both do: 1000 of 2000 bytes, or 50.
    EXPECT_EQ(progress.Position, 10);

    form.ApplicationEventsRestore();
    progress.UpdateTaskbarProgress();
    EXPECT_EQ(progress.Position, 50);
}

TEST_F(LauncherProgressTest, TheMainTimerUpdatesTheLauncher)
{
    addRunning(1000, 250);
    form.Tick->ActiveDownloads = 1;
    CoreState().TickCount = 1; // past the first tick's duties, and no recount of the active downloads
    form.TimerTimer();
    // 250 of 1000 bytes. No "visible" is sent yet, since this is the first position above 0.
    EXPECT_EQ(updates, QStringList{QStringLiteral("progress=0.25")});
}

namespace {

// A dock on the session bus that listens for the launchers' progress.
class LauncherListener : public QObject
{
    Q_OBJECT

public:
    QList<std::pair<QString, QVariantMap>> Heard;

public slots:
    // The connection below names this slot and its argument types as text, so a change here has to
    // be made there too.
    void update(const QString &application, const QVariantMap &properties)
    {
        Heard.append({application, properties});
    }
};

} // namespace

TEST_F(LauncherProgressTest, ADockOnTheSessionBusHearsTheProgress)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address.isEmpty()) << "dbus-daemon did not start";
    progress.Entry = NewLauncherEntrySignal(bus.Connect(QStringLiteral("program")));
    LauncherListener dock;
    // The empty service and path match the signal from any sender and any object, as a dock does
    // not know the programs beforehand.
    ASSERT_TRUE(bus.Connect(QStringLiteral("dock"))
                    .connect(QString(), QString(), TLauncherEntrySignal::Interface,
                             TLauncherEntrySignal::Member, &dock, SLOT(update(QString, QVariantMap))));
    TDownloadFileData &download = addRunning(1000, 100);
    form.Tick->ActiveDownloads = 1;
    progress.UpdateTaskbarProgress();
    // The second update is needed for the visibility: the first tick only sets 0.1, and the next
    // one shows the bar at 0.42.
    download.DownloadedSize = 420;
    progress.UpdateTaskbarProgress();

    // The signals come in through the event loop, so the test has to let it run until both have
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return dock.Heard.size() == 2; }));
    const auto &[application, properties] = dock.Heard.last();
    EXPECT_EQ(application, QStringLiteral("application://tarvelo.desktop"));
    EXPECT_DOUBLE_EQ(properties.value(QStringLiteral("progress")).toDouble(), 0.42);
    EXPECT_EQ(properties.value(QStringLiteral("progress-visible")), QVariant(true));
}

#include "LauncherProgressTest.moc"
