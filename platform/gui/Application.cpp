/*
 * Catches what event handlers throw and passes it through handOver to one handler shared by the
 * process, or to the log.
 */
#include "platform/gui/Application.h"

#include <stdexcept>

namespace {

// Built at its first use, so the handler can be set before the application object exists.
std::function<void(const std::exception &)> &exceptionHandler()
{
    static std::function<void(const std::exception &)> handler;
    return handler;
}

// The handler must never throw: what escapes it is logged and dropped.
void handOver(const std::exception &error)
{
    try {
        if (exceptionHandler())
            exceptionHandler()(error);
        else
            qWarning("Unhandled exception in an event handler: %s", error.what());
    } catch (const std::exception &second) {
        qWarning("Exception while handling an exception: %s", second.what());
    } catch (...) {
        qWarning("Exception while handling an exception");
    }
}

} // namespace

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        handOver(error);
    } catch (...) {
        // Wrapped, since the handler takes only a std::exception.
        handOver(std::runtime_error("Unknown exception"));
    }
    // After an exception the event is reported as not handled.
    return false;
}

void TApplication::SetExceptionHandler(std::function<void(const std::exception &error)> handler)
{
    exceptionHandler() = std::move(handler);
}
