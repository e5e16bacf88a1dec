#include "mainwindow/MainF.h"

// TODO: show the tray balloon.
void TMainForm::ShowTrayBalloon(const QString &, const QString &, int, int)
{
}

// TODO: queue the event's sound for the sound timer.
void TMainForm::QueueEventSound(int event)
{
    PendingCommand(QStringLiteral("QueueEventSound(%1)").arg(event));
}

// TODO: run the all-done detector and the after-completion actions.
void TMainForm::CheckAllDone()
{
}

// TODO: play the sound file without waiting.
void TMainForm::PlaySound(const QString &)
{
}
