#pragma once

#include <QWidget>

// The picture shown while the program starts: a frameless window centred on the screen. Tag 1 shows it,
// 0 (the setting "IShowSplash" is "0") keeps it hidden.
class TSplashForm final : public QWidget
{
public:
    TSplashForm();

    int Tag = 1;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The program's picture at size: its name and version on the program's colours; the splash window and
// the about window's logo show it.
QPixmap ProductPicture(QSize size);
