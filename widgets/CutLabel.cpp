/*
 * Measures the text against the label's current width at each painting and each hint request. No
 * cut state is stored, so a resize or a new text needs no update here.
 */
#include "widgets/CutLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

TCutLabel::TCutLabel(QWidget *parent) : QLabel(parent)
{
    // The window's other parts choose its width; the label takes what they leave.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

bool TCutLabel::IsCut() const
{
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void TCutLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

bool TCutLabel::event(QEvent *event)
{
    // A text that fits goes on to QLabel, which shows the hint set on the label, if there is one.
    if (event->type() == QEvent::ToolTip && IsCut()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}
