#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "KeptScreenshots.h"

// The window's picture as it draws itself on the X server, whatever covers it there, kept under the build
// folder for people to look at.
inline QImage keepScreenshot(QWidget &window, const QString &name)
{
    const QImage shot = window.grab().toImage();
    shot.save(KeptScreenshotPath(name));
    return shot;
}
