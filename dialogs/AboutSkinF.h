#pragma once

#include <QDialog>

class QLabel;

// The skin's own about picture ("about.bmp" among the skin's unpacked images); a click closes it.
class TAboutSkinForm final : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutSkinForm(QWidget *parent = nullptr);

    // Shows the picture modally; false, showing nothing, when the skin has none that can be read.
    bool Execute();

    QLabel *Image = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
