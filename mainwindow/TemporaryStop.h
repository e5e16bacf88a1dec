#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "foundation/DateTimeValue.h"

class QAction;
class QDialog;
class QMenu;
class TMainForm;

// Who runs the temporary stop's command: the timer's restarts restart even while something downloads,
// the menu's Now item cancels both restart marks, and the timed and idle items stop without touching them.
enum class TStartStopCaller
{
    Timer,
    User,
    NowItem,
    MainWindow
};

// The temporary stop: one command pauses everything downloading or waiting and remembers which downloads
// those were, so that the same command, a chosen time or the user's return after 20 idle minutes starts
// them again. Its submenu sits in the tray menu and in the Action menu; the state survives a restart of
// the program through its settings values.
class TTemporaryStop final : public QObject
{
public:
    explicit TTemporaryStop(TMainForm &form);

    // The submenu's own captions, which the command's update gives only while downloads run or were stopped.
    void ApplyLanguage();
    // Construction: the remembered ids, the restart time and the Auto item from the settings.
    void RestoreSettings();

    QAction *TemporaryStartStopAction = nullptr;
    QMenu *TemporaryStartStopMenu = nullptr;
    QAction *TemporaryStartStopActionMenu = nullptr;
    QAction *AutoTemporaryStartStopMenu = nullptr;
    QMenu *TimeTemporaryStartStopMenu = nullptr;
    QAction *LastUserTime_TemporaryStartStopMenu = nullptr;
    QAction *UserTimeDialog_TemporaryStartStopMenu = nullptr;
    // The minute items; each one's data is 1000 + its minutes.
    QList<QAction *> MinuteItems;

    // "<id> " each; empty while nothing is temporarily stopped.
    QString TemporaryStoppedIDs;
    QString TemporaryQueuedIDs;
    TDateTime TemporaryRestartTime = 0; // 0: none
    // The number in the command's caption: downloads that a stop would stop, or that were stopped.
    int StartStopCount = 0;
    // x + y of the pointer at the last minute check, and the whole minutes without input since.
    int IdleCursorSum = 0;
    int IdleMinutes = 0;

    void TemporaryStartStopActionExecute(TStartStopCaller caller);
    void TemporaryStartStopActionUpdate();
    // The minute items: stop now and restart after the item's minutes.
    void MinuteItemClick(QAction *item);
    // fromItem off: the Last Time item, which takes the stored text without asking.
    void UserTimeDialog_TemporaryStartStopMenuClick(bool fromItem);
    void LastUserTime_TemporaryStartStopMenuClick();
    // The time submenu opens: the last typed time becomes an item.
    void TimeTemporaryStartStopMenuClick();
    void AutoTemporaryStartStopMenuClick();
    void CancelAutoTemporaryStart();
    void CancelTemporaryRestartTime();
    // The main timer's checks: once a minute the idle count, every ten seconds the restart time.
    void CheckUserIdle();
    void CheckTemporaryRestartTime();

private:
    int activeDownloads() const;
    void restart();
    void stop();
    void stopIfActive();
    void setRestartTime(TDateTime time);
    QString restartTimeText() const;
    void resetIdleCount(int cursorSum);

    TMainForm &form;
    // The first stop's notice while it is open; it says the downloads are stopped, so a restart closes it.
    QPointer<QDialog> stopNotice;
};
