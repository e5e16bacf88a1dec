#pragma once

#include <QObject>
#include <QString>

class QFontMetrics;

// The program's ordinary hints: at most HintMaxWidth pixels wide and shown 70 ms a character plus 2 s.
inline constexpr int HintMaxWidth = 300;

// The hint's plain text with its lines broken between words so that none is wider than maxWidth pixels
// (a word wider than that keeps a line of its own); rich text is left as it is.
QString WrapHintText(const QString &text, const QFontMetrics &metrics, int maxWidth);
int HintDisplayMs(const QString &text);

// Shows the tool tips of the program's widgets by these rules; a widget that draws its hint itself (the
// download list's cells, the status bar's panels) is left alone.
class THintRules final : public QObject
{
public:
    // Watches every widget of the application while parent lives.
    explicit THintRules(QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
