#include "mainwindow/MainF.h"

#include "mainwindow/AutoActions.h"

// TODO: show the tray balloon.
void TMainForm::ShowTrayBalloon(const QString &title, const QString &text, int iconKind, int seconds)
{
    PendingCommand(QStringLiteral("ShowTrayBalloon(%1, %2, %3, %4)").arg(title, text).arg(iconKind).arg(seconds));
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
