#pragma once

#include <QDialog>

class IMainForm;
class QLabel;
class QPushButton;

// The skin's own about picture ("about.bmp" among the skin's unpacked images) at its own size, with the
// skin's name below it; OK or a click on the picture closes it.
class TAboutSkinForm final : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutSkinForm(IMainForm &mainForm, QWidget *parent = nullptr);

    // Shows the picture modally; false, showing nothing, when the skin has none that can be read.
    bool Execute();

    QLabel *Image = nullptr;
    QLabel *NameLabel = nullptr;
    QPushButton *OkButton = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    IMainForm &mainForm;
};
