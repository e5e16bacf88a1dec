#pragma once

#include <QObject>
#include <QPointer>

class QMimeData;
class QPoint;
class QWidget;

// Routes a widget's drag events to four handlers. Drops go to a scroll area's viewport, so the
// handlers are attached there too. Revoked on destruction: no callback reaches a freed owner.
class TWidgetDropTarget : public QObject
{
public:
    ~TWidgetDropTarget() override;
    TWidgetDropTarget(const TWidgetDropTarget &) = delete;
    TWidgetDropTarget &operator=(const TWidgetDropTarget &) = delete;

    void RevokeAndFree();

protected:
    explicit TWidgetDropTarget(QWidget *widget);

    // Each returns the effect to show or perform; Qt::IgnoreAction refuses.
    virtual Qt::DropAction DragEnter(const QMimeData &data) = 0;
    virtual Qt::DropAction DragOver(const QPoint &position) = 0;
    virtual void DragLeave() = 0;
    virtual Qt::DropAction Drop(const QMimeData &data) = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Plain text of its own, not the text Qt makes of dragged files' addresses.
    static bool OffersPlainText(const QMimeData &data);

private:
    void revoke();

    QPointer<QWidget> Widget;
    QPointer<QWidget> Viewport;
};
