#pragma once

#include <QString>

#include "platform/HandOverFrame.h"

// Hands frame to the running instance. Without one, the program beside this executable is started,
// with no argument so that the link shows in no process list, and the frame is sent again for up to
// ten seconds. False with problem set when no instance took it, at once when the frame is too large.
bool DeliverToInstance(const THandOverFrame &frame, QString &problem);
