#include "mainwindow/MainF.h"

#include <QAction>
#include <QKeySequence>

#include "foundation/CoreState.h"
#include "foundation/HotKeys.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/TemporaryStop.h"
#include "platform/gui/GlobalHotKeys.h"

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
        SetQuietStartTicks(1);
        TemporaryStop->TemporaryStartStopActionExecute(TStartStopCaller::User);
        MainStatusBar->UpdateStatusBarActionUpdate();
        break;
    case 3:
        PendingCommand(QStringLiteral("UnlimitedSMAction"));
        break;
    case 4:
        PendingCommand(QStringLiteral("AverageSMAction"));
        break;
    case 5:
        PendingCommand(QStringLiteral("SlowSMAction"));
        break;
    case 6:
        PendingCommand(QStringLiteral("SmartSMAction"));
        break;
    case 7:
        PendingCommand(QStringLiteral("ManualSMAction"));
        break;
    default:
        break;
    }
}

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
        const auto action = std::find_if(MainActionList.begin(), MainActionList.end(),
                                         [name](const QAction *action) { return action->objectName() == QLatin1String(name); });
        if (action == MainActionList.end())
            continue;
        // A key with the Super key shows none, as the menus have no name for it.
        const std::optional<QKeyCombination> combination =
            HotKeyModifiers(*hotKey) & 8 ? std::nullopt : HotKeyQtCombination(*hotKey);
        (*action)->setShortcut(combination ? QKeySequence(*combination) : QKeySequence());
        // The shortcut only labels the menu item: the key works through the global hot key.
        (*action)->setShortcutContext(Qt::WidgetShortcut);
    }
}
