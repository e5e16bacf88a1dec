#pragma once

#include "foundation/Clock.h"

// A clock that moves only when told; installed for its lifetime.
class FakeClock final : public TClock
{
public:
    explicit FakeClock(TDateTime start = 45000.5) : wallTime(start) { SetClock(this); }
    ~FakeClock() override { SetClock(nullptr); }

    qint64 MonotonicMs() const override { return monotonicMs; }
    TDateTime Now() const override { return wallTime; }

    void advanceMs(qint64 ms)
    {
        monotonicMs += ms;
        wallTime += static_cast<double>(ms) / 86400000.0;
    }
    void setNow(TDateTime value) { wallTime = value; }

private:
    qint64 monotonicMs = 1000000;
    TDateTime wallTime;
};
