#pragma once

#include <QApplication>
#include <QList>
#include <QTimer>
#include <functional>

// What the user does in each modal window of type Window that opens, in turn; each step must close its
// window, and a window with no step left is closed by Cancel.
template <typename Window> class WindowScript
{
public:
    using Step = std::function<void(Window &)>;

    WindowScript(QList<Step> steps, Step cancel) : steps(std::move(steps)), cancel(std::move(cancel))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { act(); });
        timer.start();
    }

    int Opened = 0;

private:
    void act()
    {
        auto *window = qobject_cast<Window *>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        ++Opened;
        (steps.isEmpty() ? cancel : steps.takeFirst())(*window);
    }

    QList<Step> steps;
    Step cancel;
    QTimer timer;
};
