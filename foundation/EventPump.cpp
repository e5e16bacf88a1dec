#include "foundation/EventPump.h"

#include <QCoreApplication>

namespace {

// A timer that is always due would keep the queue from ever running dry.
constexpr int pumpBoundMs = 100;

} // namespace

void PumpMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, pumpBoundMs);
}
