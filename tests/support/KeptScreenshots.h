#pragma once

#include <QDir>
#include <QString>

// Where a test keeps the picture of a window it drove, under the build's test folder for people to look at.
inline QString KeptScreenshotPath(const QString &name)
{
    const QString folder = QStringLiteral(TARVELO_SCREENSHOTS_DIR "/");
    QDir().mkpath(folder);
    return folder + name + QStringLiteral(".png");
}
