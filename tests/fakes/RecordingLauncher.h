#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include "platform/gui/DesktopLauncher.h"

// Stands in for the desktop's opener for its lifetime and keeps what it was asked to open.
class RecordingLauncher final : public IDesktopLauncher
{
public:
    RecordingLauncher() { SetDesktopLauncher(this); }
    ~RecordingLauncher() override { SetDesktopLauncher(nullptr); }
    RecordingLauncher(const RecordingLauncher &) = delete;
    RecordingLauncher &operator=(const RecordingLauncher &) = delete;

    QList<QUrl> Opened;
    QStringList Shown; // files shown in the file manager
    bool Succeeds = true;

    bool OpenUrl(const QUrl &url) override
    {
        Opened.append(url);
        return Succeeds;
    }
    bool ShowItem(const QString &path) override
    {
        Shown.append(path);
        return Succeeds;
    }
};
