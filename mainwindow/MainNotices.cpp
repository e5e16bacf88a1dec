#include "mainwindow/MainF.h"

#include "mainwindow/AutoActions.h"
#include "mainwindow/TrayArea.h"

void TMainForm::ShowTrayBalloon(const QString &title, const QString &text, int iconKind, int seconds)
{
    Tray->ShowTrayBalloon(title, text, iconKind, seconds);
}

// TODO: queue the event's sound for the sound timer.
void TMainForm::QueueEventSound(int event)
{
    PendingCommand(QStringLiteral("QueueEventSound(%1)").arg(event));
}

void TMainForm::CheckAllDone()
{
    AutoActions->CheckAllDone();
}

// TODO: play the sound file without waiting.
void TMainForm::PlaySound(const QString &)
{
}
