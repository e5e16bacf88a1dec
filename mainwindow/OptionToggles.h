#pragma once

#include <QObject>

class QAction;
class TMainForm;

// Three options switched from the menus, each saved at once: starting all downloads with the program (once or
// always), reconnecting by itself, and marking finished downloads whose file is gone.
class TOptionToggles final : public QObject
{
public:
    // Builds the commands into the Action and View menus, which exist already.
    explicit TOptionToggles(TMainForm &form);

    QAction *AutoStartAllAction = nullptr;
    QAction *AutoReconnectAction = nullptr;
    QAction *AvailabilityFileAction = nullptr;

    // The check marks follow the options; the start-all caption tells when it is armed once only.
    void UpdateCommands();
    // Switching on asks whether once or always; cancelling leaves it off.
    void AutoStartAllActionExecute();
    void AutoReconnectActionExecute();
    // The rows are shown again with or without the mark.
    void AvailabilityFileActionExecute();

private:
    TMainForm &form;
};
