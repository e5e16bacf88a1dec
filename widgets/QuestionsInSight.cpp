#include "widgets/QuestionsInSight.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "widgets/CoveringWindows.h"

namespace {

constexpr char QuestionProperty[] = "countsAsQuestion";
// The room left between a window placed clear and the windows it keeps clear of.
constexpr int ClearGap = 8;

// The program's windows that a window is shown and moved among: framed ones, which the user reads and moves, not
// menus, tips or the frameless notices that keep places of their own.
bool placedAmongOthers(const QWidget &window)
{
    const Qt::WindowType type = window.windowType();
    return window.isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool) &&
           !window.windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool ownedBy(const QWidget &window, const QWidget &owner)
{
    for (const QWidget *above = window.parentWidget(); above; above = above->parentWidget())
        if (above == &owner)
            return true;
    return false;
}

// One owns the other: a window stands over its owner, and a question over the window it asks for.
bool related(const QWidget &window, const QWidget &other)
{
    return ownedBy(window, other) || ownedBy(other, window);
}

// The windows that window keeps clear of: a question of every other question and every window kept on top, a
// window kept on top of the questions. Its own owners and windows are none of them.
QWidgetList windowsToKeepClearOf(const QWidget &window)
{
    const bool question = IsQuestion(window);
    if (!question && !KeptOnTop(window))
        return {};
    QWidgetList others;
    for (QWidget *other : QApplication::topLevelWidgets())
        if (other != &window && other->isVisible() && !other->isMinimized() && placedAmongOthers(*other) &&
            !related(window, *other) && (IsQuestion(*other) || (question && KeptOnTop(*other))))
            others.append(other);
    return others;
}

QMargins knownFrameMargins(const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// The frame the window manager puts a window in, taken as large as the largest that the program's windows have.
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

// Where the window manager may have put the frame of window. Just after it framed the window the program may not
// know yet how, nor whether the place asked for was the frame's or the window's own: each of those places is taken.
QRect takenBy(const QWidget &window, const QMargins &margins)
{
    const QRect client = window.geometry();
    return window.frameGeometry() | client.marginsAdded(margins) |
           QRect(client.topLeft(), client.size().grownBy(margins));
}

// The nearest place to frame inside area that overlaps none of taken, tried beside each of them and at the edges
// of area; none where no such place is.
std::optional<QPoint> clearPlace(const QRect &frame, const QList<QRect> &taken, const QRect &area)
{
    QList<int> lefts{frame.left(), area.left(), area.right() + 1 - frame.width()};
    QList<int> tops{frame.top(), area.top(), area.bottom() + 1 - frame.height()};
    for (const QRect &other : taken) {
        lefts << other.right() + 1 + ClearGap << other.left() - ClearGap - frame.width();
        tops << other.bottom() + 1 + ClearGap << other.top() - ClearGap - frame.height();
    }
    std::optional<QPoint> best;
    for (const int left : lefts) {
        for (const int top : tops) {
            const QRect tried(QPoint(left, top), frame.size());
            if (!area.contains(tried) ||
                std::any_of(taken.begin(), taken.end(), [&tried](const QRect &other) { return other.intersects(tried); }))
                continue;
            if (!best || (tried.topLeft() - frame.topLeft()).manhattanLength() <
                             (*best - frame.topLeft()).manhattanLength())
                best = tried.topLeft();
        }
    }
    return best;
}

// Moves window where it lies over none of the windows it keeps clear of and none of them over it; it stays
// where it is when it already does, or when its screen has no such place.
void placeClear(QWidget &window)
{
    const QWidgetList others = windowsToKeepClearOf(window);
    if (others.isEmpty())
        return;
    const QMargins margins = largestFrameMargins();
    const QRect frame = window.geometry().marginsAdded(margins);
    QList<QRect> taken;
    for (const QWidget *other : others)
        taken.append(takenBy(*other, margins));
    if (std::none_of(taken.begin(), taken.end(), [&frame](const QRect &other) { return other.intersects(frame); }))
        return;
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window.screen();
    if (!screen)
        return;
    if (const std::optional<QPoint> place = clearPlace(frame, taken, screen->availableGeometry()))
        window.setGeometry(QRect(*place + QPoint(margins.left(), margins.top()), window.size()));
}

// Places each window where the program shows or moves it; the user's own moves, and the places the window manager
// chooses for windows the program placed nowhere, stay as they are. A dialog that the program placed nowhere is
// centred as it shows, by a move that comes here.
class TQuestionsInSight final : public QObject
{
public:
    explicit TQuestionsInSight(QObject &owner) : QObject(&owner) { qApp->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Move) || event->spontaneous() || placing || !watched->isWidgetType())
            return false;
        auto &window = *static_cast<QWidget *>(watched);
        if (!placedAmongOthers(window) || !window.isVisible() || !window.testAttribute(Qt::WA_Moved))
            return false;
        placing = true;
        placeClear(window);
        placing = false;
        return false;
    }

private:
    bool placing = false;
};

} // namespace

void MarkAsQuestion(QWidget &window)
{
    window.setProperty(QuestionProperty, true);
}

bool IsQuestion(const QWidget &window)
{
    return window.isModal() || window.property(QuestionProperty).toBool();
}

void KeepQuestionsInSight(QObject &owner)
{
    new TQuestionsInSight(owner);
}
