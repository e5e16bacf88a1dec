/*
 * Passes balloons, sounds and the all-done check on to the tray, sound and automatic-action
 * objects, which must exist before these calls, since the pointers are used without a test.
 */
#include "mainwindow/MainF.h"

#include "mainwindow/AutoActions.h"
#include "mainwindow/EventSounds.h"
#include "mainwindow/TrayArea.h"

void TMainForm::ShowTrayBalloon(const QString &title, const QString &text, int iconKind, int seconds)
{
    Tray->ShowTrayBalloon(title, text, iconKind, seconds);
}

void TMainForm::QueueEventSound(int event)
{
    // The core tells each completed download with its sound event.
    if (event == SoundFileCompleted)
        AutoActions->NoteDownloadCompleted();
    // Reached for completed downloads too: the note above is an addition to the sound, not a
    // replacement for it.
    EventSounds->QueueEventSound(event);
}

void TMainForm::CheckAllDone()
{
    AutoActions->CheckAllDone();
}

void TMainForm::PlaySound(const QString &fileName)
{
    EventSounds->PlayFile(fileName);
}
