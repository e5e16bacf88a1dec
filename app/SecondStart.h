#pragma once

#include <QList>
#include <QStringList>

#include "platform/HandOverFrame.h"

// The frames a second start hands to the running instance for its arguments (the program's path not
// among them), in the order they go out; senderId stands for the sender in wParam and is never 0.
QList<THandOverFrame> HandOverFramesFor(const QStringList &arguments, qint64 senderId);

// Whether the first argument asks for the clean-up of the browser integration.
bool IsUninstallRequest(const QStringList &arguments);
