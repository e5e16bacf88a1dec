#pragma once

#include <QtGlobal>

#include "foundation/DateTimeValue.h"

// Time as the core sees it; tests install a fake.
class TClock
{
public:
    virtual ~TClock() = default;
    // Milliseconds on a steady clock (throttles, speed windows, time-outs).
    virtual qint64 MonotonicMs() const = 0;
    // The local wall time as a date-time value.
    virtual TDateTime Now() const = 0;
};

// The clock in use: the system clock unless a test installed another.
const TClock &Clock();
// Installs clock (not owned) in place of the system clock; nullptr restores it.
void SetClock(const TClock *clock);
