/*
 * Decides on entry whether a drag offers plain text, keeps that answer while it moves, and hands
 * the dropped text to the callback.
 */
#include "integration/MyDropTarget.h"

#include <QMimeData>

TMyDropTarget *TMyDropTarget::Create(QWidget *widget, TDropCallback onDrop)
{
    return new TMyDropTarget(widget, std::move(onDrop));
}

TMyDropTarget::TMyDropTarget(QWidget *widget, TDropCallback onDrop)
    : TWidgetDropTarget(widget), OnDrop(std::move(onDrop))
{
}

Qt::DropAction TMyDropTarget::DragEnter(const QMimeData &data)
{
    Accepted = OffersPlainText(data);
    return Accepted ? Qt::CopyAction : Qt::IgnoreAction;
}

Qt::DropAction TMyDropTarget::DragOver(const QPoint &)
{
    // No data is passed while moving, so the answer found by DragEnter is repeated.
    return Accepted ? Qt::CopyAction : Qt::IgnoreAction;
}

void TMyDropTarget::DragLeave()
{
    Accepted = false;
}

Qt::DropAction TMyDropTarget::Drop(const QMimeData &data)
{
    if (Accepted && OnDrop)
        OnDrop(TMyDragDropInfo{data.text()});
    return Qt::CopyAction;
}
