/*
 * Collects program events for a moment and plays at most one sound for them. QueueEventSound marks
 * the event in PendingSounds and starts a timer; when it fires, SoundTimerTimer picks the most
 * important marked event whose sound is switched on and drops the rest. PlayEventSound then sets
 * SoundPause, which CountDownPause must count down from outside before another sound can play.
 */
#include "mainwindow/EventSounds.h"

#include <QAction>
#include <QMenu>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "services/MainWindowServices.h"

namespace {

// Milliseconds: the time in which events are gathered, and the retry step during a pause.
constexpr int SoundTimerInterval = 500;
constexpr int PauseAfterSound = 2;

} // namespace

TEventSounds::TEventSounds(TMainForm &form)
    : PlayFile([this](const QString &fileName) { playWavFile(fileName); }), form(form)
{
    SoundTimer = new QTimer(this);
    SoundTimer->setInterval(SoundTimerInterval);
    connect(SoundTimer, &QTimer::timeout, this, &TEventSounds::SoundTimerTimer);
    UseSoundsAction = form.NewAction("UseSoundsAction");
    UseSoundsAction->setCheckable(true);
    connect(UseSoundsAction, &QAction::triggered, this, &TEventSounds::UseSoundsActionExecute);
    form.MainMenu->ViewMenu->addAction(UseSoundsAction);
    connect(form.MainMenu->ViewMenu, &QMenu::aboutToShow, this, &TEventSounds::UseSoundsActionUpdate);
}

TEventSounds::~TEventSounds() = default;

void TEventSounds::QueueEventSound(int event)
{
    // Noted before the options are checked, so a completed file counts even while sounds are off.
    if (event == SoundFileCompleted)
        CompletedSinceSound = 1;
    // PendingSounds has 4 places, so events 0 to 3 pass and -1 or 4 is dropped.
    if (!form.ProgrammOptions || !form.ProgrammOptions->UseSounds || event < 0 || event >= int(PendingSounds.size()))
        return;
    PendingSounds[size_t(event)] = true;
    // A running timer is not restarted, otherwise a steady stream of events would keep putting the
    // sound off.
    if (!SoundTimer->isActive())
        SoundTimer->start();
}

void TEventSounds::SoundTimerTimer()
{
    // The timer keeps running here, so the marked events are tried again 500 ms later.
    if (SoundPause > 0)
        return;
    SoundTimer->stop();
    if (!form.DownloadList)
        return;
    guardedStep("Sounds", "play", [this] {
        if (PendingSounds[SoundError]) {
            // An error silences everything else, even when its own sound is off.
            if (!PlayEventSound(SoundError)) {
                PendingSounds.fill(false);
                return;
            }
        } else {
            const bool completedCounts = form.DownloadList->AnyDownloading || CompletedSinceSound == 1;
            // A switched-off sound returns false and lets the next one try: with both events
            // marked and the all-done sound off, the file-completed sound plays.
            const bool played = (PendingSounds[SoundAllDone] && PlayEventSound(SoundAllDone)) ||
                                (PendingSounds[SoundFileCompleted] && completedCounts &&
                                 PlayEventSound(SoundFileCompleted));
            if (!played && PendingSounds[SoundDownloadAdded])
                PlayEventSound(SoundDownloadAdded);
        }
        // Events that lost to a more important one are cleared too and do not sound later.
        PendingSounds.fill(false);
        CompletedSinceSound = -1;
    });
}

bool TEventSounds::PlayEventSound(int event)
{
    const TProgrammOptions &options = *form.ProgrammOptions;
    // Checked again because the user may have switched sounds off since the event was queued.
    if (!options.UseSounds || !options.UsePartSounds[size_t(event)])
        return false;
    // The event number is the index, so the order must match the event constants.
    const QString files[] = {options.SndAddDownload, options.SndFileCompleted, options.SndAllDone, options.SndError};
    PlaySoundFile(files[event], true);
    SoundPause = PauseAfterSound;
    return true;
}

void TEventSounds::CountDownPause()
{
    if (SoundPause > 0)
        --SoundPause;
}

void TEventSounds::UseSoundsActionExecute()
{
    // The option is toggled, not the action's check mark read; the update then sets the mark from
    // the option.
    TProgrammOptions &options = *form.ProgrammOptions;
    options.UseSounds = !options.UseSounds;
    options.Save(false);
    UseSoundsActionUpdate();
}

void TEventSounds::UseSoundsActionUpdate()
{
    UseSoundsAction->setChecked(form.ProgrammOptions && form.ProgrammOptions->UseSounds);
}

// A sound effect rather than a media player: the media player's pipeline could deadlock the main thread when
// a sound started while the previous one was still being set up, and the program then hung.
void TEventSounds::playWavFile(const QString &fileName)
{
    if (!effect) {
        effect = new QSoundEffect(this);
        // Connected before the source is set, so that a loading error is reported as well.
        connect(effect, &QSoundEffect::statusChanged, this, [this] {
            if (effect->status() == QSoundEffect::Error)
                qWarning("Sound not played: %s", qUtf8Printable(effect->source().toLocalFile()));
        });
    }
    effect->setSource(QUrl::fromLocalFile(fileName));
    effect->play();
}
