#include "mainwindow/MainF.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

#include "platform/gui/DesktopLauncher.h"

bool TMainForm::IsModifierKeyDown(TModifierKey key) const
{
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    switch (key) {
    case TModifierKey::Alt:
        return held.testFlag(Qt::AltModifier);
    case TModifierKey::Ctrl:
        return held.testFlag(Qt::ControlModifier);
    case TModifierKey::Shift:
        return held.testFlag(Qt::ShiftModifier);
    }
    return false;
}

// The desktop's opener takes no parameters for the program it starts.
bool TMainForm::OpenWithApplication(const QString &fileOrUrl, const QString &)
{
    return OpenOnDesktop(fileOrUrl);
}

QString TMainForm::ClipboardText() const
{
    return QGuiApplication::clipboard()->text();
}

void TMainForm::SetClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

bool TMainForm::BringToFront(QObject *window)
{
    auto *widget = qobject_cast<QWidget *>(window);
    if (!widget)
        return false;
    widget->show();
    widget->setWindowState((widget->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    widget->raise();
    widget->activateWindow();
    return widget->isActiveWindow();
}

// The session sees the user's real input, so nothing has to keep it from counting the user as idle.
void TMainForm::NudgeMousePointer()
{
}
