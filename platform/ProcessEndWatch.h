#pragma once

#include <QtGlobal>
#include <functional>

class QObject;

// Calls onEnd from the event loop once the process pid has ended, however it ended: for a program started
// detached, which no QProcess owns. A process that cannot be watched (already gone, or a kernel without
// process descriptors) counts as ended at once. The watch ends with context, without a call.
void WatchProcessEnd(qint64 pid, QObject *context, std::function<void()> onEnd);
