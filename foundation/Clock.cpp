/*
 * Hands out one shared clock, the system's or an installed one, chosen anew at each call of
 * Clock().
 */
#include "foundation/Clock.h"

#include <QElapsedTimer>

namespace {

class SystemClock final : public TClock
{
public:
    // Counting starts at construction, so only differences between readings mean something.
    SystemClock() { timer.start(); }
    qint64 MonotonicMs() const override { return timer.elapsed(); }
    TDateTime Now() const override { return dateTimeValueNow(); }

private:
    QElapsedTimer timer;
};

const TClock *installedClock = nullptr;

} // namespace

const TClock &Clock()
{
    static const SystemClock systemClock;
    return installedClock ? *installedClock : systemClock;
}

void SetClock(const TClock *clock)
{
    installedClock = clock;
}
