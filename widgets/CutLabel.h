#pragma once

#include <QLabel>

// A one-line label that never widens its window: a text wider than the label ends in an ellipsis and shows
// whole as the label's hint; a text that fits keeps the hint the label was given.
class TCutLabel final : public QLabel
{
public:
    explicit TCutLabel(QWidget *parent);
    bool IsCut() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};
