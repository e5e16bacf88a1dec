#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "platform/HandOverFrame.h"

// Hands frames in order to the instance listening on socketPath and waits for each one's
// acknowledgement. While instanceRuns() says an instance holds the lock but nothing answers yet (it
// is still starting), the connection is tried again every 100 ms, for five seconds at most. The whole
// wait is bounded by boundMs. False with problem set when no instance took them all.
bool SendHandOverFrames(const QString &socketPath, const QList<THandOverFrame> &frames, int boundMs,
                        const std::function<bool()> &instanceRuns, QString &problem);

// As SendHandOverFrames for one frame that wants a reply, then waits for the reply within the same bound.
// True once the instance took the frame, with reply unset when its reply did not come in time: the frame
// is the instance's then and is never to be sent again.
bool SendHandOverFrameForReply(const QString &socketPath, const THandOverFrame &frame, int boundMs,
                               const std::function<bool()> &instanceRuns, std::optional<int> &reply,
                               QString &problem);
