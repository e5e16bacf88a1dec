#pragma once

#include <QApplication>
#include <exception>
#include <functional>

// The program's application object. An exception that escapes an event handler ends in notify, which
// hands it to the exception handler instead of letting it unwind through Qt's event loop.
class TApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override;

    // The handler that sees escaped exceptions; an empty one only logs them.
    static void SetExceptionHandler(std::function<void(const std::exception &error)> handler);
};
