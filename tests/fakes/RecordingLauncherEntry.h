#pragma once

#include <QStringList>

#include "platform/gui/LauncherEntry.h"

// Keeps each update of the launcher's progress as "progress=0.58 visible=true", naming only what changed.
class RecordingLauncherEntry final : public ILauncherEntry
{
public:
    explicit RecordingLauncherEntry(QStringList &updates) : updates(updates) {}

    void Update(const TLauncherProgressChange &change) override
    {
        QStringList parts;
        if (change.Progress)
            parts.append(QStringLiteral("progress=") + QString::number(*change.Progress));
        if (change.Visible)
            parts.append(QStringLiteral("visible=") + QLatin1String(*change.Visible ? "true" : "false"));
        updates.append(parts.join(u' '));
    }

private:
    QStringList &updates;
};
