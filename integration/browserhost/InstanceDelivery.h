#pragma once

#include <QString>
#include <optional>

#include "platform/HandOverFrame.h"

// Hands frame to the running instance. Without one, the program beside this executable is started,
// with no argument so that the link shows in no process list, and the frame is sent again for up to
// ten seconds. False with problem set when no instance took it, at once when the frame is too large. A
// frame that wants a reply gets it in reply, unless it did not come within the same bound.
bool DeliverToInstance(const THandOverFrame &frame, std::optional<int> &reply, QString &problem);
