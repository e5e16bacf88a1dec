/*
 * Ties desktop-wide hot keys to the main window's commands. A registered key comes back through
 * the Activated signal as its id, and WMHotKey turns that id into a command, so whoever registers
 * must use the ids of its switch. ApplyHotKeyShortcuts is separate from this: it only writes the
 * key texts beside the actions' captions.
 */
#include "mainwindow/MainF.h"

#include <QAction>

#include "foundation/CoreState.h"
#include "foundation/HotKeys.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/SpeedModes.h"
#include "mainwindow/TemporaryStop.h"
#include "platform/gui/GlobalHotKeys.h"

// False means that the pair has no Qt combination or that Register refused it. The registrar is
// made and connected at the first usable key, once for all ids.
bool TMainForm::RegisterGlobalHotKey(int id, int modifiers, int key)
{
    const std::optional<QKeyCombination> combination = HotKeyQtCombination(modifiers, key);
    if (!combination)
        return false;
    if (!globalHotKeys) {
        globalHotKeys = TGlobalHotKeys::ForThisDesktop();
        connect(globalHotKeys.get(), &TGlobalHotKeys::Activated, this, &TMainForm::WMHotKey);
    }
    return globalHotKeys->Register(id, *combination);
}

void TMainForm::UnregisterGlobalHotKey(int id)
{
    if (globalHotKeys)
        globalHotKeys->Unregister(id);
}

// Counter and shared flag change together here: 1 ticks sets HotKeyStartStopRunning, 0 clears it.
void TMainForm::SetQuietStartTicks(int ticks)
{
    quietStartTicks = ticks;
    CoreState().HotKeyStartStopRunning = ticks > 0;
}

void TMainForm::WMHotKey(int id)
{
    switch (id) {
    case 1:
        // Pressing the hot key needs no notice that tells of the hot key.
        ShowMinimizeActionExecute(TShowMinimizeCaller::Program);
        break;
    case 2:
        // Set ahead of the command, so that the flag already holds while the command runs.
        SetQuietStartTicks(1);
        TemporaryStop->TemporaryStartStopActionExecute(TStartStopCaller::User);
        MainStatusBar->UpdateStatusBarActionUpdate();
        break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        // Hot keys 3 to 7 choose the modes in their order.
        SpeedModes->ExecuteModeAction(id - 3);
        break;
    default:
        break;
    }
}

// An empty option clears the label, so a hot key that was taken away does not linger. An action
// that is not found by its object name is skipped.
void TMainForm::ApplyHotKeyShortcuts()
{
    if (!ProgrammOptions)
        return;
    const TProgrammOptions &options = *ProgrammOptions;
    const std::pair<const QString *, const char *> hotKeyActions[] = {
        {&options.OpenCloseHK, "ShowMinimizeAction"}, {&options.StartStopHK, "TemporaryStartStopAction"},
        {&options.MaxSpHK, "UnlimitedSMAction"},      {&options.MedSpHK, "AverageSMAction"},
        {&options.LowSpHK, "SlowSMAction"},           {&options.AutoSpHK, "SmartSMAction"},
        {&options.ManSpHK, "ManualSMAction"}};
    for (const auto &[hotKey, name] : hotKeyActions) {
        auto *action = findChild<QAction *>(QLatin1String(name));
        if (!action)
            continue;
        // Only a label: a shortcut of the action would run the command a second time beside the hot key.
        action->setProperty(HotKeyLabelProperty,
                            hotKey->isEmpty()
                                ? QString()
                                : HotKeyShortcutText(ParseHotKeyShift(*hotKey), ParseHotKeyKey(*hotKey)));
        SetActionCaption(action, ActionCaption(action));
    }
}
