#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "foundation/DateTimeValue.h"

class QAction;
class QMenu;
class TMainForm;
class TProgrammOptions;

// What follows when all downloads are done (shutting down, hibernating, standing by, hanging up or
// quitting, each once or always) through the countdown box that lets the user still cancel it, and the
// automatic start of all paused downloads when the connection comes back or at a set time. Its submenu
// sits in the Action menu and in the tray menu, which the tray makes with its icon.
class TAutoActions final : public QObject
{
public:
    explicit TAutoActions(TMainForm &form);

    void UpdateCommands();

    QMenu *AutoShutMenu = nullptr;
    // The submenu's own entry; it only opens the submenu.
    QAction *AutoShutParentAction = nullptr;
    QAction *AutoShutDownAction = nullptr;
    QAction *AutoHibernateAction = nullptr;
    QAction *AutoStandByAction = nullptr;
    QAction *AutoHangUpAction = nullptr;
    QAction *AutoStartAllOnInetFireAction = nullptr;
    QAction *AutoStartAllOnTimeAction = nullptr;

    // Quiet checks since the queue pass saw the last download end; 0 while the detector is idle.
    int AllDoneCount = 0;

    // The queue pass arms it when downloading ends, and the tick calls it while it is armed: the third
    // call in a row without a busy download chooses what follows.
    void CheckAllDone();
    // Takes the notice that all downloads are done off the desktop once downloads run again.
    void WithdrawAllDoneNotice();
    // A download completed: the next end of all downloads is told.
    void NoteDownloadCompleted() { downloadCompleted = true; }
    // Opens the countdown box of the action the detector or the scheduler chose.
    void ShowPendingCountdown();
    // The tick's checks for starting all paused downloads.
    void CheckStartAllOnConnection();
    void CheckStartAllAtTime();
    // Asks whether an automatic option just switched on is meant once (once set) or always; false when
    // the user cancelled, and then the option stays off. Nothing is asked while switching off.
    bool ConfirmAutoAction(const QString &caption, bool checked, bool &once);

    void AutoShutDownActionExecute();
    void AutoHibernateActionExecute();
    void AutoStandByActionExecute();
    void AutoHangUpActionExecute();
    void AutoStartAllOnInetFireActionExecute();
    void AutoStartAllOnTimeActionExecute();
    void AutoShutDownActionUpdate();
    void AutoHangUpActionUpdate();
    void AutoStartAllOnInetFireActionUpdate();
    void AutoStartAllOnTimeActionUpdate();
    void AutoShutParentActionUpdate();

private:
    TProgrammOptions &options() const;
    void shutDownModeExecute(QAction *action, int mode);
    void chooseAfterCompletionAction();
    bool askToStartAll(const QString &text);
    void startAllAutomatically();

    TMainForm &form;
    bool allDoneNoticeShown = false;
    bool downloadCompleted = false; // since the last end of all downloads
};

// The moment the user typed, read as of now; a text that names none tells the user so (14242).
std::optional<TDateTime> ReadUserTypedTime(TMainForm &form, const QString &text);
