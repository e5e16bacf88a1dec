#pragma once

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QTimer>
#include <functional>

// What the user does in the modal windows of type Window while the script lives: each check finding one
// open takes the next step; with no step left the window is cancelled.
template <typename Window> class ModalScript
{
public:
    explicit ModalScript(QList<std::function<void(Window &)>> steps) : steps(std::move(steps))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { act(); });
        timer.start();
    }

    int StepsTaken = 0;
    int Cancelled = 0;

private:
    void act()
    {
        auto *window = qobject_cast<Window *>(QApplication::activeModalWidget());
        if (!window)
            return;
        if (steps.isEmpty()) {
            ++Cancelled;
            static_cast<QDialog *>(window)->reject();
            return;
        }
        ++StepsTaken;
        steps.takeFirst()(*window);
    }

    QList<std::function<void(Window &)>> steps;
    QTimer timer;
};
