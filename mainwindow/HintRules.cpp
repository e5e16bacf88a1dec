/*
 * Installed on the application, the filter sees a widget's tool tip event before the widget does,
 * wraps the hint to a fixed width and shows it itself for a time that grows with the hint's
 * length.
 */
#include "mainwindow/HintRules.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStringList>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

QString WrapHintText(const QString &text, const QFontMetrics &metrics, int maxWidth)
{
    if (Qt::mightBeRichText(text))
        return text;
    QStringList lines;
    for (const QString &paragraph : text.split(u'\n')) {
        QString line;
        for (const QString &word : paragraph.split(u' ')) {
            const QString longer = line.isEmpty() ? word : line + u' ' + word;
            // The test for an empty line lets a word wider than maxWidth be taken whole; without
            // it a blank line would come before that word.
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > maxWidth) {
                lines.append(line);
                line = word;
            } else {
                line = longer;
            }
        }
        lines.append(line);
    }
    return lines.join(u'\n');
}

int HintDisplayMs(const QString &text)
{
    constexpr int perCharacterMs = 70;
    constexpr int baseMs = 2000;
    // A hint of 10 characters stays for 70 * 10 + 2000 = 2700 ms.
    return perCharacterMs * int(text.size()) + baseMs;
}

THintRules::THintRules(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool THintRules::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    const QString hint = widget->toolTip();
    // Returning false passes the event on, so the widget can still answer it itself.
    if (hint.isEmpty())
        return false;
    const QString shown = WrapHintText(hint, QFontMetrics(QToolTip::font()), HintMaxWidth);
    QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), shown, widget, QRect(), HintDisplayMs(hint));
    return true;
}
