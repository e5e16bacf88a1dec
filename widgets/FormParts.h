#pragma once

#include <QAction>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

// The parts every window builds its form from.

// A new child of parent named name: the object name by which tests, saved layouts and the language pass
// find it.
template <typename Part, typename Parent> Part *NewNamed(Parent parent, const char *name)
{
    auto *part = new Part(parent);
    part->setObjectName(QLatin1String(name));
    return part;
}

// A named action of owner that runs execute on owner when triggered; none is connected without execute.
template <typename Owner>
QAction *NewNamedAction(Owner *owner, const char *name, void (Owner::*execute)() = nullptr)
{
    auto *action = NewNamed<QAction>(owner, name);
    if (execute)
        QObject::connect(action, &QAction::triggered, owner, execute);
    return action;
}

class QPushButton;
class QWidget;

// A named push button of a dialog that Enter presses only when it is made the default button.
QPushButton *NewDialogButton(QWidget *parent, const char *name);

// Enter presses the focused one of buttons, or defaultButton while the focus is anywhere else: that
// button's caption is drawn bold, the others plain.
void ShowEnterButtonInBold(QWidget *window, const QList<QPushButton *> &buttons, QPushButton *defaultButton);

class QKeyEvent;

// The keys of a list view's commands, each run only while its action is enabled: Ctrl+Enter pressed
// changes the selected row, the Delete key released (not repeated) deletes it.
void RunChangeKey(const QKeyEvent &key, QAction *change);
void RunDeleteKey(const QKeyEvent &key, QAction *remove);

// Runs onEvent for every event of one type that reaches the watched widget, which still gets it.
class EventHook final : public QObject
{
public:
    EventHook(QWidget *watched, QEvent::Type type, std::function<void(QEvent *)> onEvent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QEvent::Type type;
    std::function<void(QEvent *)> onEvent;
};
