/*
 * Declares a drop target that hands text dropped on a widget to a callback given at creation.
 */
#pragma once

#include "integration/WidgetDropTarget.h"

#include <QString>

#include <functional>

struct TMyDragDropInfo
{
    // As dropped: neither trimmed nor decoded.
    QString Text;
};

// Accepts plain text only.
class TMyDropTarget : public TWidgetDropTarget
{
public:
    using TDropCallback = std::function<void(const TMyDragDropInfo &)>;

    // The constructor is private, so objects come only from here, on the heap.
    static TMyDropTarget *Create(QWidget *widget, TDropCallback onDrop);

    // Set by DragEnter, cleared by DragLeave; Drop calls OnDrop only while true.
    bool Accepted = false;

protected:
    Qt::DropAction DragEnter(const QMimeData &data) override;
    Qt::DropAction DragOver(const QPoint &position) override;
    void DragLeave() override;
    Qt::DropAction Drop(const QMimeData &data) override;

private:
    TMyDropTarget(QWidget *widget, TDropCallback onDrop);

    TDropCallback OnDrop;
};
