#pragma once

#include <QSize>

class QWidget;

// What a small floating window (always on top, without a title bar) asks of the desktop.
class IFloatingDesktop
{
public:
    virtual ~IFloatingDesktop() = default;
    // The size of the free area of the screen that shows window; the primary screen's while it shows none.
    virtual QSize WorkAreaSize(const QWidget &window) const = 0;
    // Whether the window system lets a program place its own windows: X11 does, Wayland does not.
    virtual bool PlacesOwnWindows() const = 0;
};

// The running desktop unless a test installed another.
IFloatingDesktop &FloatingDesktop();
// Installs a desktop (not owned) in place of the running one; nullptr restores it.
void SetFloatingDesktop(IFloatingDesktop *desktop);

// Makes window a frameless tool window that stays above the others where the compositor allows it.
void MakeFloatingToolWindow(QWidget &window);
// The window's alpha, 0 (clear) to 255 (opaque). Without a compositor the window stays opaque.
void SetWindowAlpha(QWidget &window, int alpha);
// Whether the window system lets a program change its windows' opacity: Wayland does not.
bool WindowOpacityAvailable();
