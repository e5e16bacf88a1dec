#include "mainwindow/MainF.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QWidget>

#include "foundation/Language.h"
#include "platform/gui/DesktopLauncher.h"

namespace {

constexpr int NothingOpensTextID = 14680; // "%1 could not be opened: the desktop has no program that opens it."

// Says that nothing on the desktop opens fileOrUrl, without waiting for an answer.
void tellNothingOpens(TMainForm &form, const QString &fileOrUrl)
{
    form.ShowMessageBox(
        {.Caption = form.MainText(13052),
         .Text = FormatTemplate(form.LanguageText(TLanguageSection::UserMessages, NothingOpensTextID), fileOrUrl),
         .CountdownSeconds = 30,
         .Modeless = true,
         .Owner = QApplication::activeWindow()});
}

} // namespace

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
    if (OpenOnDesktop(fileOrUrl))
        return true;
    if (!fileOrUrl.trimmed().isEmpty())
        tellNothingOpens(*this, fileOrUrl);
    return false;
}

void TMainForm::ShowInExplorer(const QString &path)
{
    const QFileInfo file(path);
    if (!DesktopLauncher().ShowItem(file.absoluteFilePath()))
        tellNothingOpens(*this, file.absolutePath());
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
