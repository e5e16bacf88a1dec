#pragma once

#include <QObject>
#include <QString>
#include <array>

#include "foundation/ConnectionTypes.h"

class QAction;
class QActionGroup;
class QMenu;
class TMainForm;

// The speed modes as the user chooses them: a command for each of the five modes (in the mode menu of the
// toolbar's speed button, of the status bar, of the Action menu and of the tray, and on hot keys 3 to 7),
// the speed button whose right click steps to the next mode, and the icons and hints that show the mode.
class TSpeedModes final : public QObject
{
public:
    explicit TSpeedModes(TMainForm &form);

    QAction *SpeedModeAction = nullptr;
    QAction *UnlimitedSMAction = nullptr;
    QAction *AverageSMAction = nullptr;
    QAction *SlowSMAction = nullptr;
    QAction *SmartSMAction = nullptr;
    QAction *ManualSMAction = nullptr;
    // The mode commands by mode, one of them checked.
    std::array<QAction *, 5> ModeActions{};
    QActionGroup *ModeGroup = nullptr;
    QMenu *SpeedModePopupMenu = nullptr;
    QMenu *SpeedModeActionMenuItem = nullptr; // in the Action menu
    QMenu *SpeedLimitMenuItem = nullptr;      // in the tray's menu

    // Choosing a mode: it is saved, and the manual limit's track bar shows only in the manual mode. The
    // unlimited mode tells once of the hot keys that choose modes.
    void UnlimitedSMActionExecute();
    void AverageSMActionExecute() { ChooseSpeedMode(SpeedModeAverage); }
    void SlowSMActionExecute() { ChooseSpeedMode(SpeedModeSlow); }
    void SmartSMActionExecute() { ChooseSpeedMode(SpeedModeSmart); }
    void ManualSMActionExecute() { ChooseSpeedMode(SpeedModeManual); }
    // Runs the command of mode (0 to 4).
    void ExecuteModeAction(int mode);
    void ChooseSpeedMode(int mode);
    // The mode menu under the speed button.
    void SpeedModeActionExecute();
    // A mouse button released on the speed button: the right one steps to the next mode.
    void SpeedModeToolButtonMouseUp(Qt::MouseButton button);

    void SpeedModeActionUpdate();
    void UnlimitedSMActionUpdate();
    // The hints, built from the mode and its limits, become the commands' hints; the unlimited command's
    // is built when the pointer rests on it.
    QString SpeedModeActionHint();
    QString UnlimitedSMActionHint();
    // Images, check marks and the speed button's hint.
    void UpdateCommands();

private:
    QAction *newModeAction(const char *name, void (TSpeedModes::*execute)());
    QString limitsText() const;
    QString smartModeHint() const;
    // The image of mode; the manual mode has manualImage (36 on the button, 31 in menus).
    int modeImage(int mode, int manualImage) const;

    TMainForm &form;
    // The unlimited command's own hint, which its built hint extends.
    QString unlimitedOwnHint;
    QString unlimitedBuiltHint;
};
