#include "widgets/CoveringWindows.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

#include "platform/gui/WindowStacking.h"

namespace {

// The frame of a window the window manager shows, as the program heard of it; none while it is not shown or the
// program heard of it only midway (a frame that does not hold the window).
QMargins knownFrameMargins(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    if (!handle || !handle->isExposed())
        return {};
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    return margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0 ? QMargins() : margins;
}

QMargins largestFrameMargins()
{
    QMargins largest;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        const QMargins known = knownFrameMargins(*window);
        largest = QMargins(std::max(largest.left(), known.left()), std::max(largest.top(), known.top()),
                           std::max(largest.right(), known.right()), std::max(largest.bottom(), known.bottom()));
    }
    return largest;
}

bool overlaps(const QWidget &window, const QWidget &other)
{
    return FrameAround(window).intersects(FrameAround(other));
}

// The program's other windows that Qt has shown and not hidden since, minimised or not.
QWidgetList otherOpenWindows(const QWidget &window)
{
    QWidgetList open;
    for (QWidget *other : QApplication::topLevelWidgets())
        if (other != &window && other->isVisible() && other->internalWinId())
            open.append(other);
    return open;
}

// By the stacking the window manager reports: window shows nowhere (minimised with its owner, say), or a window
// above it covers part of it; none where it reports no stacking that holds window.
std::optional<bool> coveredInReportedStacking(const QWidget &window, const QWidgetList &others)
{
    QList<quintptr> ids{window.internalWinId()};
    for (const QWidget *other : others)
        ids.append(other->internalWinId());
    const std::optional<QList<TStackedWindow>> stacking = WindowManagerStacking(ids);
    if (!stacking)
        return std::nullopt;
    const auto own = std::find_if(stacking->begin(), stacking->end(),
                                  [&ids](const TStackedWindow &stacked) { return stacked.Id == ids.first(); });
    if (own == stacking->end())
        return std::nullopt;
    return !own->Shown || std::any_of(own + 1, stacking->end(), [&](const TStackedWindow &above) {
        return above.Shown && overlaps(window, *others[ids.indexOf(above.Id) - 1]);
    });
}

// Without a reported stacking the windows kept on top are taken to be above window, and window, when kept on
// top too, to come above them once raised.
bool coveredByKeptOnTop(QWidget &window)
{
    const QWidgetList kept = WindowsKeptOnTopBeside(window);
    if (std::none_of(kept.begin(), kept.end(), [&window](const QWidget *other) { return overlaps(window, *other); }))
        return false;
    if (!KeptOnTop(window))
        return true;
    window.raise();
    return false;
}

} // namespace

QRect FrameAround(const QWidget &window)
{
    const QMargins margins = largestFrameMargins();
    const QRect client = window.geometry();
    const QRect around = client.marginsAdded(margins);
    // Until the window manager has shown it, the place the program asked for may be the frame's or the window's own.
    const QWindow *handle = window.windowHandle();
    return handle && handle->isExposed() ? around : around | QRect(client.topLeft(), client.size().grownBy(margins));
}

bool KeptOnTop(const QWidget &window)
{
    return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

QWidgetList WindowsKeptOnTopBeside(const QWidget &window)
{
    QWidgetList kept;
    for (QWidget *other : otherOpenWindows(window))
        if (KeptOnTop(*other) && !other->isMinimized())
            kept.append(other);
    return kept;
}

bool OutOfSight(QWidget &window)
{
    const QWidgetList others = otherOpenWindows(window);
    const std::optional<bool> covered = coveredInReportedStacking(window, others);
    if (!covered)
        return window.isMinimized() || coveredByKeptOnTop(window);
    if (*covered && KeptOnTop(window))
        window.raise();
    return *covered;
}
