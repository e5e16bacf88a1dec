/*
 * Gives windows their shared button, key and event handling, built on Qt's focus signal and event
 * filters rather than on subclasses.
 */
#include "widgets/FormParts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

QPushButton *NewDialogButton(QWidget *parent, const char *name)
{
    auto *button = NewNamed<QPushButton>(parent, name);
    button->setAutoDefault(false);
    return button;
}

void ShowEnterButtonInBold(QWidget *window, const QList<QPushButton *> &buttons, QPushButton *defaultButton)
{
    // With window as the context object the connection ends with it. The lambda holds bare
    // pointers, so the buttons must live as long as the window.
    QObject::connect(qApp, &QApplication::focusChanged, window,
                     [buttons, defaultButton](QWidget *, QWidget *focused) {
                         const bool onButton = buttons.contains(focused);
                         for (QPushButton *button : buttons) {
                             QFont font = button->font();
                             // With OK as the default button, focus on Cancel makes Cancel bold
                             // and OK plain; focus in an edit field makes OK bold again.
                             font.setBold(button == focused || (button == defaultButton && !onButton));
                             button->setFont(font);
                         }
                     });
}

EventHook::EventHook(QWidget *watched, QEvent::Type type, std::function<void(QEvent *)> onEvent)
    : QObject(watched), type(type), onEvent(std::move(onEvent))
{
    // The hook is a child of the watched widget and is deleted with it.
    watched->installEventFilter(this);
}

bool EventHook::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == type)
        onEvent(event);
    // False lets the event go on to the widget.
    return false;
}

void RunChangeKey(const QKeyEvent &key, QAction *change)
{
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    if (enter && (key.modifiers() & Qt::ControlModifier) && change->isEnabled())
        change->trigger();
}

void RunDeleteKey(const QKeyEvent &key, QAction *remove)
{
    if (key.key() == Qt::Key_Delete && !key.isAutoRepeat() && remove->isEnabled())
        remove->trigger();
}
