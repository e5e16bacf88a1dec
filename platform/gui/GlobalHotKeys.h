#pragma once

#include <QKeyCombination>
#include <QObject>
#include <memory>

// System-wide hot keys: a key combination registered under an id reports the id when pressed, whichever
// window has the keyboard.
class TGlobalHotKeys : public QObject
{
    Q_OBJECT

public:
    // The kind the desktop Qt runs on offers; where there is none, every registration is refused.
    static std::unique_ptr<TGlobalHotKeys> ForThisDesktop();

    // False when the desktop refuses the key (another program holds it) or has no hot keys.
    virtual bool Register(int id, QKeyCombination key) = 0;
    virtual void Unregister(int id) = 0;

signals:
    void Activated(int id);
};
