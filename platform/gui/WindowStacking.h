#pragma once

#include <QList>
#include <QtGlobal>
#include <optional>

// One window as the window manager stacks it.
struct TStackedWindow
{
    quintptr Id = 0; // the native window, as QWidget::winId names it
    // Mapped and not minimised: the user sees it wherever no window above covers it.
    bool Shown = false;
};

// Those of windows that the window manager manages, from the bottom of its stacking to the top, as it
// reports them itself (X11's extended window manager hints). None where no running window manager reports
// a stacking: not on X11, no window manager, or one without those hints.
std::optional<QList<TStackedWindow>> WindowManagerStacking(const QList<quintptr> &windows);
