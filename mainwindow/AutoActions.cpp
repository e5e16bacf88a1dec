/*
 * Decides what follows the end of all downloads and when paused downloads start by themselves, and
 * builds the submenu that sets both. Menu clicks set the options or the start time, and the Update
 * methods bring ticks and captions in line with them. At the end of downloads CheckAllDone counts
 * quiet calls, then records at most one pending action on the form; ShowPendingCountdown later
 * turns that record into a countdown box. The two start checks ask the user before running the
 * start-all command, and share form.StartOnConnectionArmed and form.StartAllTime so that their
 * questions do not get in each other's way.
 */
#include "mainwindow/AutoActions.h"

#include <QAction>
#include <QDate>
#include <QLocale>
#include <QMenu>
#include <QScopeGuard>
#include <algorithm>
#include <utility>

#include "widgets/DialogPickers.h"
#include "dialogs/MessageF.h"
#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/CoreState.h"
#include "foundation/Language.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TypedTime.h"
#include "widgets/DownloadRows.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/Scheduler.h"
#include "mainwindow/TrayArea.h"
#include "mainwindow/WindowCommands.h"
#include "services/IntegrationServices.h"

namespace {

constexpr int ShutDownMode = 1;
constexpr int HibernateMode = 2;
constexpr int StandByMode = 3;

const QString StartTimeSetting = QStringLiteral("TimeForAutoStartAllDateTime");
const QString StartTextSetting = QStringLiteral("AutoStartAllDateTimeUserString");

// A mode other than hibernate or stand-by, 0 included, gets the shut-down text 11062, so a caller
// has to know already that a mode is set.
int modeCaption(int mode)
{
    return mode == HibernateMode ? 11097 : mode == StandByMode ? 11098 : 11062;
}

// One countdown box: its text and caption ids, seconds and what it does at zero.
struct TCountdownBox
{
    int TextID;
    int Seconds;
    int Action;
};

// The scheduler comes before the mode: a scheduled end gets the shut-down box with 10 seconds
// whatever mode is passed. The modes differ only when the detector chose the action.
TCountdownBox shutDownBox(int mode, bool fromScheduler)
{
    if (fromScheduler)
        return {14059, 10, CountdownShutDown};
    if (mode == HibernateMode)
        return {14163, 55, CountdownHibernate};
    if (mode == StandByMode)
        return {14164, 55, CountdownStandBy};
    return {14060, 55, CountdownShutDown};
}

// Whether the program also exits after hanging up comes from SheduledQuit for a scheduled end and
// from AutoQuit otherwise. Both are read when the box opens, not when the hang-up was chosen.
TCountdownBox hangUpBox(bool fromScheduler, const TProgrammOptions &options)
{
    if (fromScheduler)
        return options.SheduledQuit ? TCountdownBox{14061, 10, CountdownHangUpAndExit}
                                    : TCountdownBox{14062, 10, CountdownHangUp};
    return {14063, 55, options.AutoQuit ? CountdownHangUpAndExit : CountdownHangUp};
}

TCountdownBox quitBox(bool fromScheduler)
{
    return fromScheduler ? TCountdownBox{14065, 10, CountdownExit} : TCountdownBox{14098, 60, CountdownExit};
}

} // namespace

// A text that cannot be read is reported here, so a caller that gets nullopt only has to stop and
// needs no message of its own.
std::optional<TDateTime> ReadUserTypedTime(TMainForm &form, const QString &text)
{
    const std::optional<TDateTime> time = ReadTypedTime(text, Clock().Now(), QLocale());
    if (!time)
        form.ShowMessageBox({.Icon = MessageBoxWarning,
                             .Caption = form.MainText(13053),
                             .Text = form.MainText(14242),
                             .CountdownSeconds = 10});
    return time;
}

// WindowCommands and MainMenu must already exist on the form, because the submenu borrows its quit
// action from the one and adds itself to the other.
TAutoActions::TAutoActions(TMainForm &form) : form(form)
{
    const auto command = [&](const char *name, void (TAutoActions::*execute)()) {
        QAction *action = form.NewAction(name);
        action->setCheckable(true);
        // QAction flips the tick of a checkable action before it emits triggered, so each handler
        // reads isChecked() as the state the user wants. setChecked() does not emit triggered, so
        // handlers and Update methods can correct the tick without running a handler again.
        connect(action, &QAction::triggered, this, execute);
        return action;
    };
    AutoShutDownAction = command("AutoShutDownAction", &TAutoActions::AutoShutDownActionExecute);
    AutoHibernateAction = command("AutoHibernateAction", &TAutoActions::AutoHibernateActionExecute);
    AutoStandByAction = command("AutoStandByAction", &TAutoActions::AutoStandByActionExecute);
    AutoHangUpAction = command("AutoHangUpAction", &TAutoActions::AutoHangUpActionExecute);
    AutoStartAllOnInetFireAction =
        command("AutoStartAllOnInetFireAction", &TAutoActions::AutoStartAllOnInetFireActionExecute);
    AutoStartAllOnTimeAction = command("AutoStartAllOnTimeAction", &TAutoActions::AutoStartAllOnTimeActionExecute);

    AutoShutMenu = new QMenu(&form);
    AutoShutMenu->setObjectName(QStringLiteral("AutoShutMenu"));
    AutoShutMenu->addActions({AutoShutDownAction, AutoHibernateAction, AutoStandByAction});
    AutoShutMenu->addSeparator();
    AutoShutMenu->addActions({AutoHangUpAction, form.WindowCommands->AutoQuitAction});
    AutoShutMenu->addSeparator();
    AutoShutMenu->addActions({AutoStartAllOnInetFireAction, AutoStartAllOnTimeAction});
    connect(AutoShutMenu, &QMenu::aboutToShow, &form, &TMainForm::UpdateListCommands);
    AutoShutParentAction = AutoShutMenu->menuAction();
    AutoShutParentAction->setObjectName(QStringLiteral("AutoShutParentAction"));
    // Checkable only so that AutoShutParentActionUpdate can show a tick on it.
    AutoShutParentAction->setCheckable(true);
    form.MainMenu->ActionMenu->addAction(AutoShutParentAction);
}

void TAutoActions::UpdateCommands()
{
    // The updates below reach the options through options(), which dereferences this pointer
    // without a test.
    if (!form.ProgrammOptions)
        return;
    AutoShutDownActionUpdate();
    AutoHangUpActionUpdate();
    AutoStartAllOnInetFireActionUpdate();
    AutoStartAllOnTimeActionUpdate();
    AutoShutParentActionUpdate();
}

TProgrammOptions &TAutoActions::options() const
{
    return *form.ProgrammOptions;
}

// --- The end of all downloads ---

void TAutoActions::CheckAllDone()
{
    // A finished download whose completion has not run yet is not done: the count waits for it.
    const bool completing = form.DownloadList && form.DownloadList->AnyCompletionUnfinished();
    // Armed at 1, the count goes to 2 and 3 on two quiet calls, and the third call goes on to the
    // work below. An unfinished completion holds the count where it is, or lifts 0 to 1, so the
    // wait continues once it has run.
    if (AllDoneCount <= 2 || completing) {
        AllDoneCount = completing ? std::max(AllDoneCount, 1) : AllDoneCount + 1;
        // One busy download puts the count back to 0, so quiet calls from before it do not add up
        // with later ones.
        if (form.DownloadList && form.DownloadList->GetBusyCount(false) > 0)
            AllDoneCount = 0;
        return;
    }
    // Reset before the work below, so the detector is already idle while that runs.
    AllDoneCount = 0;
    form.RememberedAnswers.clear();
    if (form.DownloadList)
        form.DownloadList->AskedMemo.clear();
    form.QueueEventSound(SoundAllDone);
    // Downloads that failed or were deleted have not been done.
    if (std::exchange(downloadCompleted, false) && options().BaloonTrayAllDownloadComplete) {
        form.ShowTrayBalloon(QStringLiteral("Tarvelo"), form.MainText(15427), 1, 10);
        // Lets WithdrawAllDoneNotice act only if a balloon was shown. The test above clears
        // downloadCompleted even when the balloon option is off, so an old completion is not told
        // at a later end.
        allDoneNoticeShown = true;
    }
    chooseAfterCompletionAction();
    if (CoreState().SchedulerRunning())
        form.Scheduler->ScheduledStop();
    if (IIntegrationServices *plugins = AppContext().Integration)
        plugins->BroadcastEvent(QStringLiteral("qk_downloadall"), QString());
}

void TAutoActions::WithdrawAllDoneNotice()
{
    // The balloon is named by its text, so this must stay the same text, 15427, that CheckAllDone
    // shows.
    if (std::exchange(allDoneNoticeShown, false))
        form.Tray->WithdrawBalloon(form.MainText(15427));
}

// A once option is used up here, when its action is chosen, so cancelling the box does not bring it back.
void TAutoActions::chooseAfterCompletionAction()
{
    TProgrammOptions &o = options();
    // At most one action is chosen: a shutdown mode comes before hanging up, and hanging up before
    // quitting. With AutoShutDown 3 and AutoHangUp both set, only PendingShutdownMode is filled,
    // with 3.
    if (o.AutoShutDown < 1 && !o.AutoHangUp && !o.AutoQuit)
        return;
    // Nothing starts again after the action.
    form.StartOnConnectionArmed = false;
    form.ConnectionWasDown = false;
    if (o.AutoShutDown >= 1) {
        // Copied before ConsumeOnceMode, which may clear the option; the box is opened later from
        // this copy.
        form.PendingShutdownMode = o.AutoShutDown;
        form.ConsumeOnceMode(o.AutoShutDownOnce, o.AutoShutDown);
    } else if (o.AutoHangUp) {
        form.PendingHangUp = true;
        form.ConsumeOnceFlag(o.AutoHangUpOnce, o.AutoHangUp);
    } else {
        form.PendingQuit = true;
        form.ConsumeOnceFlag(o.AutoQuitOnce, o.AutoQuit);
    }
}

// Each pending mark is cleared as its box opens, so a later call does not open it again. With mode
// 2 pending and no scheduler, for example, the box shows text 14163 for 55 seconds and then runs
// CountdownHibernate.
void TAutoActions::ShowPendingCountdown()
{
    const QString title = AppContext().ApplicationTitle;
    const auto show = [this](const QString &caption, const TCountdownBox &box, const QString &text) {
        form.UseCountdownBox().StartActionCountdown(MessageBoxInformation, caption, text, box.Seconds, box.Action);
    };
    const auto showBox = [&](const TCountdownBox &box) { show(form.MainText(14058), box, form.MainText(box.TextID)); };
    if (form.PendingShutdownMode >= 1) {
        showBox(shutDownBox(std::exchange(form.PendingShutdownMode, 0), form.PendingFromScheduler));
        // Cleared only after the box is built, since its text and seconds depend on it; left set,
        // the next box chosen by the detector would pass for a scheduled one.
        form.PendingFromScheduler = false;
        // A shutdown makes a waiting quit pointless, so the block below must not open a second
        // box.
        form.PendingQuit = false;
    } else if (form.PendingHangUp) {
        form.PendingHangUp = false;
        showBox(hangUpBox(form.PendingFromScheduler, options()));
        form.PendingFromScheduler = false;
    }
    if (form.PendingQuit) {
        form.PendingQuit = false;
        const TCountdownBox box = quitBox(form.PendingFromScheduler);
        // Unlike the other boxes, this one names the program, in its caption and in place of %1 in
        // its text.
        show(form.MainText(14064) + u' ' + title, box, form.MainText(box.TextID).replace(QStringLiteral("%1"), title));
        form.PendingFromScheduler = false;
    }
}

bool TAutoActions::ConfirmAutoAction(const QString &caption, bool checked, bool &once)
{
    // Cleared first, so the caller's flag is false after switching off and after a cancel.
    once = false;
    if (!checked)
        return false;
    const int answer = form.ShowMessageBox({.Icon = MessageBoxQuestion,
                                            .Caption = form.MainText(13200),
                                            .Text = WithoutMnemonic(caption),
                                            .CountdownSeconds = 90,
                                            .Buttons = QStringLiteral("RENAME REPLACE CANCEL"),
                                            .DefaultButton = QStringLiteral("REPLACE"),
                                            .YesCaption = form.MainText(13097),
                                            .RenameCaption = form.MainText(13098)});
    if (answer == MessageBoxCancel)
        return false;
    // Cancel has returned above; of the answers left, MessageBoxYes means once and the others mean
    // always.
    once = answer == MessageBoxYes;
    return true;
}

// --- The submenu's commands ---

void TAutoActions::shutDownModeExecute(QAction *action, int mode)
{
    TProgrammOptions &o = options();
    const bool on = ConfirmAutoAction(form.KeptTexts[11096] + u' ' + form.KeptTexts[modeCaption(mode)],
                                      action->isChecked(), o.AutoShutDownOnce);
    action->setChecked(on);
    // The three modes share one option, so at most one is set. Turning a mode off clears the
    // option only if it holds that mode: a cancelled question for mode 1 while 2 is set leaves 2.
    if (on)
        o.AutoShutDown = mode;
    else if (o.AutoShutDown == mode)
        o.AutoShutDown = 0;
    // A set mode switches quitting off, so the two are not both left on by a click here.
    if (o.AutoShutDown > 0)
        o.AutoQuit = false;
    o.Save(false);
    // The other mode entries need this too: choosing mode 2 while 1 was set has to untick the
    // shut-down entry.
    UpdateCommands();
}

void TAutoActions::AutoShutDownActionExecute()
{
    shutDownModeExecute(AutoShutDownAction, ShutDownMode);
}

void TAutoActions::AutoHibernateActionExecute()
{
    shutDownModeExecute(AutoHibernateAction, HibernateMode);
}

void TAutoActions::AutoStandByActionExecute()
{
    shutDownModeExecute(AutoStandByAction, StandByMode);
}

// Without a dial-up connection there is nothing to hang up: the option goes off again, unsaved, and no
// question about once or always comes before the notice.
void TAutoActions::AutoHangUpActionExecute()
{
    TProgrammOptions &o = options();
    // Tested only when switching on, so the option can still be switched off where no dial-up
    // connection exists.
    if (AutoHangUpAction->isChecked() && !IsRasAvailable()) {
        AutoHangUpAction->setChecked(false);
        o.AutoHangUp = false;
        form.ShowMessageBox({.Icon = MessageBoxInformation,
                             .Caption = form.MainText(13051),
                             .Text = form.MainText(14066),
                             .CountdownSeconds = 30});
        return;
    }
    o.AutoHangUp = ConfirmAutoAction(form.KeptTexts[11061], AutoHangUpAction->isChecked(), o.AutoHangUpOnce);
    AutoHangUpAction->setChecked(o.AutoHangUp);
    o.Save(false);
    UpdateCommands();
}

void TAutoActions::AutoStartAllOnInetFireActionExecute()
{
    TProgrammOptions &o = options();
    o.AutoStartAllOnInetFire = ConfirmAutoAction(
        form.KeptTexts[11067], AutoStartAllOnInetFireAction->isChecked(), o.AutoStartAllOnInetFireOnce);
    AutoStartAllOnInetFireAction->setChecked(o.AutoStartAllOnInetFire);
    o.Save(false);
    // With the connection already up and downloads paused, the next connection check can ask at
    // once instead of waiting to see the connection go down. If the option was just switched off,
    // that check returns before it reads this mark.
    form.StartOnConnectionArmed = true;
    UpdateCommands();
}

// A set time is cleared; otherwise the user types one, offered the last text typed.
void TAutoActions::AutoStartAllOnTimeActionExecute()
{
    AutoStartAllOnTimeAction->setEnabled(true);
    TK4ZRegistry &settings = *form.Settings;
    // The click has already flipped the tick. The guard sets it again from StartAllTime on each
    // way out, so a cancelled box or an unreadable time leaves no tick without a time.
    const auto updated = qScopeGuard([this] { AutoStartAllOnTimeActionUpdate(); });
    if (form.StartAllTime > 0) {
        form.StartAllTime = 0;
        settings.WriteSetting(StartTimeSetting, QStringLiteral("0"));
        return;
    }
    QString text = settings.ReadSetting(StartTextSetting);
    if (!form.Pickers().InputQuery(&form, form.MainText(14240), form.MainText(14241), text) ||
        text.trimmed().isEmpty())
        return;
    const std::optional<TDateTime> time = ReadUserTypedTime(form, text);
    if (!time)
        return;
    // Reached only with a readable time, so a text that could not be read does not replace the
    // last good one in the settings.
    form.StartAllTime = *time;
    settings.WriteSetting(StartTimeSetting, formatDoubleFixed(*time));
    settings.WriteSetting(StartTextSetting, text);
}

void TAutoActions::AutoShutDownActionUpdate()
{
    const TProgrammOptions &o = options();
    const struct
    {
        QAction *action;
        int mode;
    } modes[] = {{AutoShutDownAction, ShutDownMode}, {AutoHibernateAction, HibernateMode}, {AutoStandByAction, StandByMode}};
    for (const auto &[action, mode] : modes) {
        // Must come before the caption, which reads isChecked() so that only the entry of the set
        // mode carries OnceMark.
        action->setChecked(o.AutoShutDown == mode);
        action->setText(form.KeptTexts[modeCaption(mode)] +
                        (action->isChecked() && o.AutoShutDownOnce ? form.KeptTexts.OnceMark : QString()));
    }
    TMainForm::SetActionHint(AutoShutDownAction, AutoShutDownAction->text());
}

void TAutoActions::AutoHangUpActionUpdate()
{
    const TProgrammOptions &o = options();
    AutoHangUpAction->setChecked(o.AutoHangUp);
    AutoHangUpAction->setText(form.KeptTexts[11061] +
                              (o.AutoHangUp && o.AutoHangUpOnce ? form.KeptTexts.OnceMark : QString()));
    TMainForm::SetActionHint(AutoHangUpAction, AutoHangUpAction->text());
}

void TAutoActions::AutoStartAllOnInetFireActionUpdate()
{
    const TProgrammOptions &o = options();
    AutoStartAllOnInetFireAction->setChecked(o.AutoStartAllOnInetFire);
    AutoStartAllOnInetFireAction->setText(
        form.KeptTexts[11067] +
        (o.AutoStartAllOnInetFire && o.AutoStartAllOnInetFireOnce ? form.KeptTexts.OnceMark : QString()));
}

void TAutoActions::AutoStartAllOnTimeActionUpdate()
{
    const TDateTime time = form.StartAllTime;
    AutoStartAllOnTimeAction->setChecked(time > 0);
    // A time of 0 or less means that none is set, the same test CheckStartAllAtTime uses.
    if (time <= 0) {
        AutoStartAllOnTimeAction->setText(form.KeptTexts[11068]);
        return;
    }
    const QLocale locale;
    // At noon, a start at 18:00 today is shown as the time alone, one at 06:00 tomorrow with its
    // date.
    const bool today = fromDateTimeValue(time).date() == fromDateTimeValue(Clock().Now()).date();
    // QString(...) makes a copy, because replace() changes the string it works on and the kept
    // text needs its %1 for the next update.
    AutoStartAllOnTimeAction->setText(
        QString(form.KeptTexts[11069])
            .replace(QStringLiteral("%1"),
                     today ? LocalTimeText(time, locale) : LocalDateTimeText(time, locale)));
}

void TAutoActions::AutoShutParentActionUpdate()
{
    const TProgrammOptions &o = options();
    QString caption = form.KeptTexts[11096];
    // Follows the order of chooseAfterCompletionAction. Hanging up alone neither changes this
    // caption nor ticks the entry.
    if (o.AutoShutDown >= 1) {
        caption += u' ' + WithoutMnemonic(form.KeptTexts[modeCaption(o.AutoShutDown)]) +
                   (o.AutoShutDownOnce ? form.KeptTexts.OnceMark : QString());
    } else if (o.AutoQuit) {
        caption += u' ' + WithoutMnemonic(form.KeptTexts[11078]) +
                   (o.AutoQuitOnce ? form.KeptTexts.OnceMark : QString());
    }
    AutoShutParentAction->setText(caption);
    AutoShutParentAction->setChecked(o.AutoShutDown >= 1 || o.AutoQuit);
}

// --- Starting all paused downloads by themselves ---

bool TAutoActions::askToStartAll(const QString &text)
{
    return form.ShowMessageBox({.Icon = MessageBoxQuestion,
                                .Caption = form.MainText(13054),
                                .Text = text,
                                .CountdownSeconds = 10,
                                .Buttons = QStringLiteral("YES NO"),
                                .DefaultButton = QStringLiteral("YES")}) == MessageBoxYes;
}

// Starts opened by the program itself open no progress windows.
void TAutoActions::startAllAutomatically()
{
    CoreState().StartAllRunning = true;
    // Clears the mark on each way out, an exception included; left set, later starts by the user
    // would also count as automatic.
    const auto done = qScopeGuard([] { CoreState().StartAllRunning = false; });
    form.ListCommands->StartAllActionExecute();
}

void TAutoActions::CheckStartAllOnConnection()
{
    TProgrammOptions &o = options();
    // Running downloads hold this check off, and so does a set start time, which takes over from
    // the connection.
    if (!o.AutoStartAllOnInetFire || form.Tick->ActiveDownloads != 0 || form.StartAllTime != 0)
        return;
    if (!form.IsConnectionUp()) {
        form.StartOnConnectionArmed = true;
        return;
    }
    const bool paused = form.DownloadList && form.DownloadList->GetPausedCount() > 0;
    // The question stands last in the condition, so it appears only when the check is armed and
    // something is paused.
    if (form.StartOnConnectionArmed && paused && askToStartAll(form.MainText(14243))) {
        startAllAutomatically();
        form.ConsumeOnceFlag(o.AutoStartAllOnInetFireOnce, o.AutoStartAllOnInetFire);
        return;
    }
    // Reached with the connection up and no start made. If the check was armed, nothing was paused
    // or the user declined: that chance is spent, a once option with it, and no question comes
    // until the mark is set again.
    if (form.StartOnConnectionArmed)
        form.ConsumeOnceFlag(o.AutoStartAllOnInetFireOnce, o.AutoStartAllOnInetFire);
    form.StartOnConnectionArmed = false;
}

// The stored time stays as it is: the start-up drops a time already past.
void TAutoActions::CheckStartAllAtTime()
{
    const TDateTime time = form.StartAllTime;
    // Acts on the first call after the set moment, however late that call comes.
    if (time <= 0 || Clock().Now() <= time)
        return;
    // Both marks change before the question opens. Without a time, a further call here returns at
    // once; and since a time of 0 no longer holds off the connection check, disarming keeps that
    // one from asking as well while the connection is up.
    form.StartOnConnectionArmed = false;
    form.StartAllTime = 0;
    const bool paused = form.DownloadList && form.DownloadList->GetPausedCount() > 0;
    if (paused && askToStartAll(form.MainText(14244).replace(QStringLiteral("%1"), LocalTimeText(time, QLocale()))))
        startAllAutomatically();
    form.StartOnConnectionArmed = true;
}
