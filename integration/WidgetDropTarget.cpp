/*
 * Passes the drag and drop events of a widget, and of its viewport if it is a scroll area, to four
 * virtual handlers. The constructor enables drops and installs this object as event filter on
 * both; the filter hands a handler the event's data or position and writes the returned action
 * back into the event. Revoking undoes both steps and also runs on destruction.
 */
#include "integration/WidgetDropTarget.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>

#include <algorithm>

TWidgetDropTarget::TWidgetDropTarget(QWidget *widget) : Widget(widget)
{
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        Viewport = area->viewport();
    for (QWidget *target : {Widget.data(), Viewport.data()}) {
        if (target) {
            target->setAcceptDrops(true);
            target->installEventFilter(this);
        }
    }
}

TWidgetDropTarget::~TWidgetDropTarget()
{
    revoke();
}

void TWidgetDropTarget::RevokeAndFree()
{
    delete this;
}

void TWidgetDropTarget::revoke()
{
    // A widget destroyed earlier reads as null here and is skipped.
    for (QWidget *target : {Widget.data(), Viewport.data()}) {
        if (target) {
            target->removeEventFilter(this);
            target->setAcceptDrops(false);
        }
    }
    // With both pointers cleared, a second call finds nothing to undo.
    Widget.clear();
    Viewport.clear();
}

namespace {

void answer(QDropEvent *event, Qt::DropAction effect)
{
    if (effect == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // The handler's choice replaces the action Qt proposed, so it has to be set before the event
    // is accepted.
    event->setDropAction(effect);
    event->accept();
}

} // namespace

bool TWidgetDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != Widget && watched != Viewport)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        // Qt follows an accepted enter with a move at once, which settles the effect.
        auto *enter = static_cast<QDragEnterEvent *>(event);
        answer(enter, enter->mimeData() ? DragEnter(*enter->mimeData()) : Qt::IgnoreAction);
        return true;
    }
    case QEvent::DragMove: {
        auto *move = static_cast<QDragMoveEvent *>(event);
        // The position is relative to whichever object received the event, the widget or its
        // viewport.
        answer(move, DragOver(move->position().toPoint()));
        return true;
    }
    case QEvent::DragLeave:
        DragLeave();
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        answer(drop, drop->mimeData() ? Drop(*drop->mimeData()) : Qt::IgnoreAction);
        return true;
    }
    default:
        return false;
    }
}

bool TWidgetDropTarget::OffersPlainText(const QMimeData &data)
{
    const QStringList formats = data.formats();
    return std::any_of(formats.begin(), formats.end(),
                       [](const QString &format) { return format.startsWith(QLatin1String("text/plain")); });
}
