#pragma once

#include <QObject>

class QStatusBar;
class TMainForm;

// The status bar at the foot of the main window.
class TMainStatusBar final : public QObject
{
public:
    explicit TMainStatusBar(TMainForm &form);

    QStatusBar *StatusBar = nullptr;
    // The once-per-tick guard of the refresh; the tick clears it.
    bool StatusBarRefreshed = false;
    // TODO: refresh the status bar's texts and the section map.
    void UpdateStatusBarActionUpdate();
};
