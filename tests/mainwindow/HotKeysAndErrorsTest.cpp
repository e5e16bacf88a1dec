#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

#include "CreatedForm.h"
#include "dialogs/MessageF.h"
#include "mainwindow/EventSounds.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/TrayArea.h"

namespace {

// Answers the program's message boxes as they open and notes each: its caption, text, countdown and
// buttons. Each answer in turn presses the default button (true) or the other one; none left: default.
class BoxAnswers : public QObject
{
public:
    explicit BoxAnswers(QStringList &log) : log(log)
    {
        connect(&timer, &QTimer::timeout, this, &BoxAnswers::act);
        timer.start(5);
    }

    QList<bool> Answers;
    // Runs once while the first box is open, before it is answered.
    std::function<void()> WhileFirstOpen;

private:
    void act()
    {
        auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (WhileFirstOpen) {
            std::exchange(WhileFirstOpen, {})();
            return;
        }
        QStringList buttons;
        QPushButton *other = nullptr;
        for (QPushButton *button : {box->BitBtn1, box->BitBtn2, box->BitBtn3, box->BitBtn4}) {
            if (!button->isVisibleTo(box))
                continue;
            buttons.append(button->text().remove(u'&'));
            if (button != box->DefaultButton && !other)
                other = button;
        }
        log.append(QStringLiteral("box %1 | %2 | %3 s | %4")
                       .arg(box->windowTitle(), box->InfoLabel->text())
                       .arg(box->TimerTag)
                       .arg(buttons.join(u' ')));
        if (Answers.isEmpty() || Answers.takeFirst() || !other)
            box->DefaultButton->click();
        else
            other->click();
    }

    QStringList &log;
    QTimer timer;
};

// Throws error from an event handler of the running loop, as a failing handler would, and
// returns once the application's filter has dealt with it.
template <typename Error>
void throwFromEventHandler(const Error &error)
{
    bool thrown = false;
    QTimer::singleShot(0, qApp, [&thrown, error] {
        thrown = true;
        throw error;
    });
    ASSERT_TRUE(QTest::qWaitFor([&thrown] { return thrown; }, 10000));
}

class HotKeysAndErrors : public ::testing::Test
{
protected:
    HotKeysAndErrors()
        : created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      parts.PendingCommandCalled = [this](const QString &command) { Log.append(command); };
                  }),
          form(created.form())
    {
        form.Timer->blockSignals(true);
        // The queued sound is read from its pending mark after the box: on a loaded machine the sound timer
        // would play it, clearing the mark, while the box waits for its answer.
        form.EventSounds->SoundTimer->blockSignals(true);
    }

    // The stopped downloads are those that ran or waited; the paused one stays out of every restart.
    void addDownloads()
    {
        addDownload(form, 1, StateDownloading);
        addDownload(form, 1, StateQueued).Sheduled = 1;
        addDownload(form, 1, StatePaused).Sheduled = 1;
    }
    QList<quint8> states() const
    {
        QList<quint8> result;
        for (const auto &record : form.DownloadList->Items)
            result.append(record->State);
        return result;
    }
    QString box(int textId, const QString &message, int seconds, const char *buttons) const
    {
        return QStringLiteral("box %1 | %2 | %3 s | %4")
            .arg(form.MainText(14051), form.MainText(textId).replace(QStringLiteral("%1"), message))
            .arg(seconds)
            .arg(QLatin1String(buttons));
    }

    QStringList Log;
    // The log after the error sound when one was queued, which takes the mark back.
    QStringList soundAndLog()
    {
        std::array<bool, 4> &pending = form.EventSounds->PendingSounds;
        const QStringList sound = pending[SoundError] ? QStringList{QStringLiteral("QueueEventSound(3)")} : QStringList{};
        pending.fill(false);
        return sound + Log;
    }
    CreatedForm created;
    TMainForm &form;
};

} // namespace

TEST_F(HotKeysAndErrors, NetworkErrorsStopTheDownloadsAndOfferWhatCanHelp)
{
    const QString failed = QStringLiteral("Connection failed");
    const QList<quint8> stopped = {StatePaused, StatePaused, StatePaused};
    const QList<quint8> scheduledQueued = {StatePaused, StateQueued, StateQueued};
    const QString sound = QStringLiteral("QueueEventSound(3)");
    const QString restart = QStringLiteral("StartByIDs(1 2 , false, false)");
    const struct
    {
        const char *name;
        QString message;
        bool autoReconnect, scheduler, useDialUp, scheduleForAll;
        QList<bool> answers;
        QStringList log;
        QList<quint8> states;
        QStringList duties;
    } cases[] = {
        {"auto reconnect, yes", failed, true, false, false, false, {true},
         {sound, box(14101, failed, 15, "Yes Cancel")}, stopped, {restart}},
        {"auto reconnect, cancel", failed, true, false, false, false, {false},
         {sound, box(14101, failed, 15, "Yes Cancel")}, stopped, {}},
        {"notice", failed, false, false, false, false, {}, {sound, box(14053, failed, 30, "OK")}, stopped, {}},
        {"dial-up schedule, yes", failed, true, true, true, false, {true},
         {box(14052, failed, 30, "Yes No")}, scheduledQueued, {}},
        {"dial-up schedule for all, yes", failed, true, true, true, true, {true},
         {box(14052, failed, 30, "Yes No")}, stopped, {restart}},
        {"dial-up schedule, no", failed, true, true, true, false, {false},
         {box(14052, failed, 30, "Yes No")}, stopped, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form.DownloadList->Items.clear();
        form.DownloadList->NextID = 1;
        addDownloads();
        created.list->Duties.clear();
        Log.clear();
        form.ProgrammOptions->AutoReconnect = c.autoReconnect;
        form.ProgrammOptions->UseDialUp = c.useDialUp;
        form.ProgrammOptions->UseSheduleForAllDownloads = c.scheduleForAll;
        CoreState().SetSchedulerRunning(c.scheduler);
        BoxAnswers answers(Log);
        answers.Answers = c.answers;
        form.ReportNetworkError(c.message);
        EXPECT_EQ(soundAndLog(), c.log);
        EXPECT_EQ(states(), c.states);
        EXPECT_EQ(created.list->Duties.filter(QStringLiteral("StartByIDs")), c.duties);
        EXPECT_EQ(created.setting(QStringLiteral("HadError")), QString());
    }
}

TEST_F(HotKeysAndErrors, ANetworkErrorArrivingWhileTheReportIsOpenIsDropped)
{
    addDownloads();
    BoxAnswers answers(Log);
    answers.WhileFirstOpen = [this] { form.ReportNetworkError(QStringLiteral("Second")); };
    const QString first = QStringLiteral("First");
    form.ReportNetworkError(first);
    EXPECT_EQ(soundAndLog(), QStringList({QStringLiteral("QueueEventSound(3)"), box(14053, first, 30, "OK")}));

    // Once it is answered, the next report opens again.
    Log.clear();
    form.ReportNetworkError(first);
    EXPECT_EQ(soundAndLog().size(), 2);
}

TEST_F(HotKeysAndErrors, OtherExceptionsMarkTheRunAndShowTheirText)
{
    const struct
    {
        const char *text;
        QStringList log;
    } cases[] = {
        {"Invalid key material type", {}},
        {"The list is damaged", {QStringLiteral("box Tarvelo | The list is damaged | 0 s | OK")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        AppSettingsStore().WriteSetting(QStringLiteral("HadError"), QString());
        Log.clear();
        BoxAnswers answers(Log);
        throwFromEventHandler(std::runtime_error(c.text));
        EXPECT_EQ(Log, c.log);
        EXPECT_EQ(created.setting(QStringLiteral("HadError")), QStringLiteral("yes"));
    }
}

TEST_F(HotKeysAndErrors, HotKeysRunTheirCommandsAndTheQuietStartLastsOneTick)
{
    form.show();
    TDownloadFileData &download = addDownload(form);
    selectDownloads(form, {&download});
    // A refresh is due, as every tick leaves it.
    download.SetURL(QStringLiteral("http://127.0.0.1/moved.bin"));
    form.MainStatusBar->StatusBarRefreshed = false;

    form.WMHotKey(2);
    EXPECT_EQ(form.QuietStartTicks(), 1);
    EXPECT_TRUE(CoreState().HotKeyStartStopRunning);
    // The temporary stop is a command of its own now, no longer a pending one.
    EXPECT_TRUE(Log.isEmpty());
    EXPECT_EQ(form.MainStatusBar->Panels[0].Text, download.URL);
    form.TimerTimer();
    EXPECT_EQ(form.QuietStartTicks(), 0);
    EXPECT_FALSE(CoreState().HotKeyStartStopRunning);

    Log.clear();
    BoxAnswers answers(Log);
    QList<int> modes;
    for (int id : {0, 3, 4, 5, 6, 7, 8}) {
        form.WMHotKey(id);
        modes.append(form.ProgrammOptions->SpeedMode);
    }
    // Hot keys 3 to 7 choose the speed modes in order; 8 is none.
    EXPECT_EQ(modes.mid(1), QList<int>({0, 1, 2, 3, 4, 4}));
    EXPECT_EQ(Log.size(), 1) << "the unlimited mode's one notice";

    ASSERT_TRUE(form.isVisible() && !form.isMinimized());
    form.WMHotKey(1);
    EXPECT_TRUE(form.isMinimized() || !form.isVisible());
}

TEST_F(HotKeysAndErrors, TheMenusShowTheHotKeysAsShortcutsButNoneWithTheSuperKey)
{
    QAction &showMinimize = *form.Tray->ShowMinimizeAction;
    const QString caption = showMinimize.text().section(u'\t', 0, 0);
    EXPECT_EQ(showMinimize.text(), caption + "\tShift+Ctrl+O"); // the stored default
    const struct
    {
        const char *stored;
        const char *label;
    } cases[] = {
        {"CA 112", "\tCtrl+Alt+F1"}, {"SW 79", ""}, {"", ""}, {"S x", ""}, {"ACS 65", "\tShift+Ctrl+Alt+A"}};
    for (const auto &c : cases) {
        form.ProgrammOptions->OpenCloseHK = QLatin1String(c.stored);
        form.ApplyHotKeyShortcuts();
        EXPECT_EQ(showMinimize.text(), caption + QLatin1String(c.label)) << c.stored;
        // Only the global hot key runs the command: the menu item shows the key as a label.
        EXPECT_TRUE(showMinimize.shortcut().isEmpty()) << c.stored;
    }
}
