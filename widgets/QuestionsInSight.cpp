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

// A modal window other than window, and none that window owns, keeps the user from answering it.
bool blockedByModal(const QWidget &window)
{
    const QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == &window || ownedBy(window, *modal))
        return false;
    return modal->windowModality() == Qt::ApplicationModal || ownedBy(*modal, window);
}

// A key meant for a window the user sees must not answer a question hidden beneath it.
bool keyForUnanswerableQuestion(const QObject &watched, const QEvent &event)
{
    const QEvent::Type type = event.type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::Shortcut)
        return false;
    QWidget *window = static_cast<const QWidget &>(watched).window();
    return IsQuestion(*window) && !Answerable(*window);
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
    const QRect frame = FrameAround(window);
    QList<QRect> taken;
    for (const QWidget *other : others)
        taken.append(FrameAround(*other));
    if (std::none_of(taken.begin(), taken.end(), [&frame](const QRect &other) { return other.intersects(frame); }))
        return;
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window.screen();
    if (!screen)
        return;
    if (const std::optional<QPoint> place = clearPlace(frame, taken, screen->availableGeometry()))
        window.setGeometry(QRect(*place + window.geometry().topLeft() - frame.topLeft(), window.size()));
}

// Places each window where the program opens it: where the program showed it, or where a dialog that the program
// placed nowhere centres itself as it shows. Where the window manager places a window that the program placed
// nowhere, and where a window goes later, stays as it is. While a modal question waits, the keyboard stays with
// it: a window it blocks, which the keys would not reach, hands the keyboard back to it when activated.
class TQuestionsInSight final : public QObject
{
public:
    explicit TQuestionsInSight(QObject &owner) : QObject(&owner) { qApp->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (placing || !watched->isWidgetType())
            return false;
        if (keyForUnanswerableQuestion(*watched, *event))
            return true;
        auto &window = *static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::WindowActivate:
            if (QWidget *modal = QApplication::activeModalWidget();
                modal && window.isWindow() && modal != &window && !ownedBy(window, *modal))
                modal->activateWindow();
            break;
        case QEvent::Show:
            if (!event->spontaneous() && placedAmongOthers(window)) {
                opening.append(&window);
                place(window);
                takeKeyboardWhenToAnswer(window);
            }
            break;
        case QEvent::Move:
            if (!event->spontaneous() && opening.contains(&window))
                place(window);
            break;
        case QEvent::ShowToParent:
            opening.removeAll(&window);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The window manager may leave the keyboard where it was when a window opens, with a window the new
    // question covers: a question the user can answer asks for it.
    static void takeKeyboardWhenToAnswer(QWidget &window)
    {
        if (IsQuestion(window) && !blockedByModal(window))
            window.activateWindow();
    }

    void place(QWidget &window)
    {
        if (!window.testAttribute(Qt::WA_Moved))
            return;
        placing = true;
        placeClear(window);
        placing = false;
    }

    bool placing = false;
    // The windows between their showing and their first sight.
    QWidgetList opening;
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

bool Answerable(QWidget &window)
{
    return !blockedByModal(window) && !OutOfSight(window);
}

void KeepQuestionsInSight(QObject &owner)
{
    new TQuestionsInSight(owner);
}
