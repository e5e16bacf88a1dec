#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

// The window's picture as it draws itself on the X server, whatever covers it there, kept under the build
// folder for people to look at.
inline QImage keepScreenshot(QWidget &window, const QString &name)
{
    const QImage shot = window.grab().toImage();
    const QString shown = QStringLiteral(TARVELO_TEST_TOOLS_DIR "/../screenshots/");
    QDir().mkpath(shown);
    shot.save(shown + name + QStringLiteral(".png"));
    return shot;
}
