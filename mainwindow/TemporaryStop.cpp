/*
 * Stops the running and queued downloads with one command and starts the same ones again later: by
 * the command, at a set time or once the user has been idle. Their ids are held in two strings and
 * in the settings, so they outlast the program; a non-empty TemporaryStoppedIDs means that a
 * restart is pending. Commands and timers meet in TemporaryStartStopActionExecute, which picks
 * stop or restart from the active count and the caller. A restart time and the idle mark replace
 * each other. CheckUserIdle counts its calls as minutes, so it has to be called once a minute.
 */
#include "mainwindow/TemporaryStop.h"

#include <QAction>
#include <QDialog>
#include <QMenu>

#include "widgets/DialogPickers.h"
#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/Language.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "mainwindow/AutoActions.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainTick.h"
#include "platform/gui/InputIdleTime.h"

namespace {

const QString StoppedSetting = QStringLiteral("TemporaryStartStopDownloadingList");
const QString QueuedSetting = QStringLiteral("TemporaryStartStopQueueList");
// This key holds the restart time in force as a number; the next one keeps the text the user
// typed, so that it can be offered and read again.
const QString RestartTimeSetting = QStringLiteral("DateTimeForStart_TemporaryStartStopDownloads");
const QString TypedTimeSetting = QStringLiteral("UsrDateTimeForStart_TemporaryStartStopDownloads");
const QString AutoSetting = QStringLiteral("AutoTemporaryStartStop");
const QString TemporaryStopNoticeSetting = QStringLiteral("TemporaryStartStopHotKeyInfo");

constexpr int StopImage = 48;
constexpr int RestartImage = 49;
constexpr int IdleRestartMinutes = 20;
// Each tag is 1000 plus the minutes: 1005 is 5 minutes, 1120 is two hours.
constexpr int MinuteTags[] = {1005, 1010, 1020, 1030, 1060, 1120};

// Counts ids by their spaces, so each id has to bring one with it: "12 15 " gives 2.
int idCount(const QString &ids)
{
    return int(ids.count(u' '));
}

} // namespace

TTemporaryStop::TTemporaryStop(TMainForm &form) : form(form)
{
    TemporaryStartStopAction = form.NewAction("TemporaryStartStopAction");
    // The command and the menu's own "Now" item differ only in the caller they pass, and a stop by
    // the latter also clears the restart time and the idle mark.
    connect(TemporaryStartStopAction, &QAction::triggered, this,
            [this] { TemporaryStartStopActionExecute(TStartStopCaller::User); });

    TemporaryStartStopMenu = new QMenu(&form);
    TemporaryStartStopMenu->setObjectName(QStringLiteral("TemporaryStartStopMenu"));
    const auto item = [](QMenu *menu, const char *name) {
        QAction *action = menu->addAction(QString());
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    TemporaryStartStopActionMenu = item(TemporaryStartStopMenu, "TemporaryStartStopActionMenu");
    connect(TemporaryStartStopActionMenu, &QAction::triggered, this,
            [this] { TemporaryStartStopActionExecute(TStartStopCaller::NowItem); });
    AutoTemporaryStartStopMenu = item(TemporaryStartStopMenu, "AutoTemporaryStartStopMenu");
    AutoTemporaryStartStopMenu->setCheckable(true);
    connect(AutoTemporaryStartStopMenu, &QAction::triggered, this, &TTemporaryStop::AutoTemporaryStartStopMenuClick);

    TimeTemporaryStartStopMenu = TemporaryStartStopMenu->addMenu(QString());
    TimeTemporaryStartStopMenu->setObjectName(QStringLiteral("TimeTemporaryStartStopMenu"));
    // Qt runs slots in the order of their connection, so the typed-time item has its text before
    // the access letters are given out below.
    connect(TimeTemporaryStartStopMenu, &QMenu::aboutToShow, this, &TTemporaryStop::TimeTemporaryStartStopMenuClick);
    // One text ("minutes") serves several items, so the numbers carry their access letters.
    connect(TimeTemporaryStartStopMenu, &QMenu::aboutToShow, this,
            [this] { TMainForm::GiveAccessLetters(*TimeTemporaryStartStopMenu); });
    for (const int tag : MinuteTags) {
        QAction *minutes = item(TimeTemporaryStartStopMenu, "");
        // Tag 1005 gives "min5_TemporaryStartStopMenu".
        minutes->setObjectName(QStringLiteral("min%1_TemporaryStartStopMenu").arg(tag - 1000));
        minutes->setData(tag);
        connect(minutes, &QAction::triggered, this, [this, minutes] { MinuteItemClick(minutes); });
        MinuteItems.append(minutes);
    }
    TimeTemporaryStartStopMenu->addSeparator();
    LastUserTime_TemporaryStartStopMenu = item(TimeTemporaryStartStopMenu, "LastUserTime_TemporaryStartStopMenu");
    connect(LastUserTime_TemporaryStartStopMenu, &QAction::triggered, this,
            &TTemporaryStop::LastUserTime_TemporaryStartStopMenuClick);
    UserTimeDialog_TemporaryStartStopMenu =
        item(TimeTemporaryStartStopMenu, "UserTimeDialog_TemporaryStartStopMenu");
    connect(UserTimeDialog_TemporaryStartStopMenu, &QAction::triggered, this,
            [this] { UserTimeDialog_TemporaryStartStopMenuClick(true); });

    // The tray menu and the Action menu hold this one submenu, so the two never differ; it carries the
    // command's caption and its "Now" runs the command, so the command itself would be a second entry.
    form.MainMenu->ActionMenu->addMenu(TemporaryStartStopMenu);
}

// Sets the wording for stopping. When a restart is pending, TemporaryStartStopActionUpdate puts in
// the other pair of texts, 11311 and 11304, the next time it runs.
void TTemporaryStop::ApplyLanguage()
{
    TemporaryStartStopMenu->setTitle(form.KeptTexts[11240]);
    AutoTemporaryStartStopMenu->setText(form.KeptTexts[11310]);
    TimeTemporaryStartStopMenu->setTitle(form.KeptTexts[11303]);
    TimeTemporaryStartStopMenuClick();
}

void TTemporaryStop::RestoreSettings()
{
    TK4ZRegistry &settings = *form.Settings;
    TemporaryStoppedIDs = settings.ReadSetting(StoppedSetting);
    TemporaryQueuedIDs.clear();
    // Queued ids are taken up only along with stopped ones, because the tests for a pending
    // restart look at TemporaryStoppedIDs alone.
    if (!TemporaryStoppedIDs.isEmpty())
        TemporaryQueuedIDs = settings.ReadSetting(QueuedSetting);
    StartStopCount = idCount(TemporaryStoppedIDs) + idCount(TemporaryQueuedIDs);
    // A missing or unreadable setting converts to 0 and leaves the item unchecked. setChecked does
    // not emit triggered, so the click handler, which could stop downloads, does not run here.
    AutoTemporaryStartStopMenu->setChecked(settings.ReadSetting(AutoSetting).trimmed().toInt() != 0);
    TemporaryStartStopActionUpdate();
}

int TTemporaryStop::activeDownloads() const
{
    return form.Tick->ActiveDownloads;
}

// With no active downloads and remembered ids, any caller restarts them. With 3 active downloads
// and remembered ids, the user's command stops the three, while the timer starts the remembered
// ones beside them. With neither active downloads nor ids, only the display is refreshed.
void TTemporaryStop::TemporaryStartStopActionExecute(TStartStopCaller caller)
{
    const int active = activeDownloads();
    if ((active == 0 || caller == TStartStopCaller::Timer) && !TemporaryStoppedIDs.isEmpty()) {
        restart();
    } else if (active > 0) {
        stop();
        if (caller == TStartStopCaller::NowItem) {
            CancelAutoTemporaryStart();
            CancelTemporaryRestartTime();
        }
    }
    TemporaryStartStopActionUpdate();
}

// Downloads deleted meanwhile are skipped by the list.
void TTemporaryStop::restart()
{
    if (form.DownloadList) {
        // Downloads that were running are started before those that only waited in the queue.
        form.DownloadList->StartByIDs(TemporaryStoppedIDs, false, false);
        form.DownloadList->StartByIDs(TemporaryQueuedIDs, false, false);
    }
    TemporaryStoppedIDs.clear();
    TemporaryQueuedIDs.clear();
    // The settings are emptied as well, or the next start of the program would offer the same
    // restart again.
    form.Settings->WriteSetting(StoppedSetting, QString());
    form.Settings->WriteSetting(QueuedSetting, QString());
    CancelAutoTemporaryStart();
    CancelTemporaryRestartTime();
    // The notice explains how to restart, which has just happened.
    if (stopNotice)
        stopNotice->close();
}

// The count of active downloads lags up to four ticks behind a stop: a second stop in between finds
// nothing and must not forget what the first one remembered.
void TTemporaryStop::stop()
{
    if (!form.DownloadList)
        return;
    QString stopped;
    QString queued;
    // The ids and the count have to be taken before StopAllActionExecute, which ends the very
    // states they are gathered by.
    form.DownloadList->GetDownloadingIDs(stopped);
    form.DownloadList->GetQueuedIDs(queued);
    if (stopped.isEmpty() && queued.isEmpty())
        return;
    // From here on a restart is pending; memory and settings are filled together.
    TemporaryStoppedIDs = stopped;
    TemporaryQueuedIDs = queued;
    StartStopCount = form.DownloadList->GetBusyCount(true);
    form.Settings->WriteSetting(StoppedSetting, TemporaryStoppedIDs);
    form.Settings->WriteSetting(QueuedSetting, TemporaryQueuedIDs);
    form.ListCommands->StopAllActionExecute();
    if (!form.Settings->ReadSetting(TemporaryStopNoticeSetting).isEmpty())
        return;
    // Marked as shown before the box appears, so the notice comes up for one stop only.
    form.Settings->WriteSetting(TemporaryStopNoticeSetting, QStringLiteral("1"));
    const QString hotKey =
        form.ProgrammOptions ? form.ProgrammOptions->HotKeyText(form.ProgrammOptions->StartStopHK, false) : QString();
    // Without waiting: the notice tells the user to press the same command again.
    stopNotice =
        form.ShowModelessMessageBox({.Icon = MessageBoxInformation,
                                     .Caption = form.MainText(13051),
                                     .Text = form.MainText(14275)
                                                 .replace(QStringLiteral("%1"), AppContext().ApplicationTitle)
                                                 .replace(QStringLiteral("%2"), hotKey),
                                     .CountdownSeconds = 60});
}

// The timed and idle items stop with the main window as caller, which keeps the restart marks.
void TTemporaryStop::stopIfActive()
{
    // Without this test a call with no active downloads and remembered ids would restart them at
    // once, although the user has only chosen when they should start.
    if (activeDownloads() > 0)
        TemporaryStartStopActionExecute(TStartStopCaller::MainWindow);
}

QString TTemporaryStop::restartTimeText() const
{
    // A TDateTime counts days, so 1 is 24 hours. At noon a restart at 9 the next morning is 0.875
    // days away and shows as "09:00"; one three days away shows its date as well.
    const bool withinADay = TemporaryRestartTime - Clock().Now() <= 1;
    return formatDateTimePattern(withinADay ? QStringLiteral("hh:nn") : QStringLiteral("hh:nn dd.mm.yyyy"),
                                 TemporaryRestartTime);
}

void TTemporaryStop::TemporaryStartStopActionUpdate()
{
    const int active = activeDownloads();
    // While the list is still carrying out a stop of everything, neither stopping nor restarting
    // is offered and the command is disabled.
    const bool stopAllPending = form.DownloadList && form.DownloadList->BulkStop;
    QString caption;
    if (active == 0 && !TemporaryStoppedIDs.isEmpty() && !stopAllPending) {
        TemporaryStartStopAction->setEnabled(true);
        TemporaryStartStopAction->setProperty("ImageIndex", RestartImage);
        // After a restart of the program the count comes from the remembered ids.
        if (StartStopCount == 0)
            StartStopCount = idCount(TemporaryStoppedIDs) + idCount(TemporaryQueuedIDs);
        caption = form.KeptTexts[11241] + QStringLiteral(" (") + QString::number(StartStopCount) + u')';
        // A set time is shown in preference to the idle mark; with neither, the caption ends after
        // the count, as in "(3)".
        if (TemporaryRestartTime > 0)
            caption += u' ' + restartTimeText();
        else if (AutoTemporaryStartStopMenu->isChecked())
            caption += u' ' + WithoutMnemonic(form.KeptTexts[11311]);
        AutoTemporaryStartStopMenu->setText(form.KeptTexts[11311]);
        TimeTemporaryStartStopMenu->setTitle(form.KeptTexts[11304]);
    } else if (active <= 0 || stopAllPending) {
        TemporaryStartStopAction->setEnabled(false);
        caption = form.KeptTexts[11240];
    } else {
        TemporaryStartStopAction->setEnabled(true);
        TemporaryStartStopAction->setProperty("ImageIndex", StopImage);
        // Refreshed while downloads run and left alone once they have stopped, so the restart
        // caption shows how many there were before the stop.
        StartStopCount = form.DownloadList ? form.DownloadList->GetBusyCount(true) : active;
        caption = form.KeptTexts[11240] + QStringLiteral(" (") + QString::number(StartStopCount) + u')';
        AutoTemporaryStartStopMenu->setText(form.KeptTexts[11310]);
        TimeTemporaryStartStopMenu->setTitle(form.KeptTexts[11303]);
    }
    TMainForm::SetActionCaption(TemporaryStartStopAction, caption);
    TMainForm::SetActionHint(TemporaryStartStopAction, caption);
}

// Keeps the field and its setting equal. 0 stands for no restart time.
void TTemporaryStop::setRestartTime(TDateTime time)
{
    TemporaryRestartTime = time;
    form.Settings->WriteSetting(RestartTimeSetting, formatDoubleFixed(time));
}

void TTemporaryStop::MinuteItemClick(QAction *item)
{
    const int tag = item->data().toInt();
    // An item without data converts to 0 and is refused here too, so the time set below lies in
    // the future.
    if (tag <= 1000)
        return;
    stopIfActive();
    // A day has 1440 minutes, so tag 1030 adds 30 / 1440, about 0.021 days.
    setRestartTime(Clock().Now() + (tag - 1000) / 1440.0);
    CancelAutoTemporaryStart();
    TemporaryStartStopActionUpdate();
}

// When called from the item that asks, the dialog opens with the last typed text filled in.
// Otherwise the stored text is used without asking, and the dialog comes only if there is none.
void TTemporaryStop::UserTimeDialog_TemporaryStartStopMenuClick(bool fromItem)
{
    QString text = form.Settings->ReadSetting(TypedTimeSetting);
    if (text.isEmpty() || fromItem) {
        if (!form.Pickers().InputQuery(&form, form.MainText(14245), form.MainText(14246), text) ||
            text.trimmed().isEmpty())
            return;
    }
    // Everything that can fail or be cancelled comes before the first change, so a dismissed
    // dialog or a text that cannot be read leaves time, marks and downloads as they were. The text
    // is stored only after it was read successfully.
    const std::optional<TDateTime> time = ReadUserTypedTime(form, text);
    if (!time)
        return;
    setRestartTime(*time);
    form.Settings->WriteSetting(TypedTimeSetting, text);
    stopIfActive();
    CancelAutoTemporaryStart();
    TemporaryStartStopActionUpdate();
}

void TTemporaryStop::LastUserTime_TemporaryStartStopMenuClick()
{
    UserTimeDialog_TemporaryStartStopMenuClick(false);
}

// Runs whenever the submenu is about to open and after a change of language, so the item shows the
// latest typed text. "18:30" has a colon and is shown as it is; "45" gets text 11305 after it.
void TTemporaryStop::TimeTemporaryStartStopMenuClick()
{
    const QString text = form.Settings->ReadSetting(TypedTimeSetting);
    LastUserTime_TemporaryStartStopMenu->setVisible(!text.isEmpty());
    LastUserTime_TemporaryStartStopMenu->setEnabled(!text.isEmpty());
    // Without a stored text the item would ask, as the typed-time item does.
    LastUserTime_TemporaryStartStopMenu->setText(text.isEmpty()        ? form.KeptTexts[11307]
                                                 : text.contains(u':') ? text
                                                                       : text + u' ' + form.KeptTexts[11305]);
}

// The Auto item and a restart time exclude each other.
void TTemporaryStop::AutoTemporaryStartStopMenuClick()
{
    // Qt toggles a checkable action before it emits triggered, so this is already the new state.
    // Unchecking leaves the stopped downloads as they are, to be restarted by the command.
    const bool checked = AutoTemporaryStartStopMenu->isChecked();
    form.Settings->WriteSetting(AutoSetting, checked ? QStringLiteral("1") : QStringLiteral("0"));
    if (checked) {
        stopIfActive();
        CancelTemporaryRestartTime();
    }
    TemporaryStartStopActionUpdate();
}

void TTemporaryStop::CancelAutoTemporaryStart()
{
    if (!AutoTemporaryStartStopMenu->isChecked())
        return;
    // setChecked does not emit triggered, so the click handler does not store the new state and it
    // is written here.
    AutoTemporaryStartStopMenu->setChecked(false);
    form.Settings->WriteSetting(AutoSetting, QStringLiteral("0"));
}

void TTemporaryStop::CancelTemporaryRestartTime()
{
    // Without a time in force there is nothing to clear and the setting is not written.
    if (TemporaryRestartTime != 0)
        setRestartTime(0);
}

void TTemporaryStop::resetIdleCount(int cursorSum)
{
    IdleMinutes = 0;
    IdleCursorSum = cursorSum;
}

// Where the desktop does not tell the idle time, a still pointer alone counts.
void TTemporaryStop::CheckUserIdle()
{
    // Called once a minute. The count grows while the pointer keeps its place and the desktop,
    // where it can tell, reports no other input for that long.
    const QPoint cursor = InputIdleTime().CursorPosition();
    // The position is kept as one number: a pointer at (100, 200) gives 300, and moving it to
    // (120, 200) gives 320 and starts the count afresh.
    const int sum = cursor.x() + cursor.y();
    if (sum == IdleCursorSum) {
        const TInputIdle idle = InputIdleTime().IdleTime();
        // With IdleMinutes at 4, the fifth minute counts only if the reported idle time is at
        // least 300000 ms. A user who typed 2 seconds ago reports 2000, so typing resets the count
        // even though the pointer is still.
        if (!idle.Known || qint64(IdleMinutes + 1) * 60000 <= idle.Milliseconds)
            ++IdleMinutes;
        else
            resetIdleCount(sum);
    } else {
        resetIdleCount(sum);
    }
    // The test is for equality, so it holds only in the call that reaches 20; the count then runs
    // on past it until there is input again.
    if (AutoTemporaryStartStopMenu->isChecked() && IdleMinutes == IdleRestartMinutes) {
        CancelAutoTemporaryStart();
        // The timer caller lets the restart go ahead even if other downloads have been started
        // meanwhile.
        if (!TemporaryStoppedIDs.isEmpty())
            TemporaryStartStopActionExecute(TStartStopCaller::Timer);
    }
}

void TTemporaryStop::CheckTemporaryRestartTime()
{
    // 0 means that no time is set and must not pass for one long past.
    if (TemporaryRestartTime <= 0 || Clock().Now() <= TemporaryRestartTime)
        return;
    // Cleared here and not left to restart(), which does not run when no ids are remembered; the
    // past time would then stay in force and be acted on at every call.
    CancelTemporaryRestartTime();
    if (!TemporaryStoppedIDs.isEmpty())
        TemporaryStartStopActionExecute(TStartStopCaller::Timer);
}
