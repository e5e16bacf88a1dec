#pragma once

#include <QObject>
#include <array>
#include <functional>

class QAction;
class QSoundEffect;
class QTimer;
class TMainForm;

// The sounds of the program's events (a download added, a file completed, all done, an error): events of
// a short time give one sound, the most important, and a pause of two main-timer ticks follows each.
class TEventSounds final : public QObject
{
public:
    using TPlayFile = std::function<void(const QString &fileName)>;
    explicit TEventSounds(TMainForm &form);
    ~TEventSounds() override;

    QTimer *SoundTimer = nullptr;
    QAction *UseSoundsAction = nullptr;
    std::array<bool, 4> PendingSounds{};
    // 1 after a download completed, -1 after a sound played.
    int CompletedSinceSound = 0;
    // Main-timer ticks left before the next sound may play.
    int SoundPause = 0;
    // Plays the file without waiting; tests put a recorder here.
    TPlayFile PlayFile;

    void QueueEventSound(int event);
    void SoundTimerTimer();
    bool PlayEventSound(int event);
    // One main-timer tick of the pause.
    void CountDownPause();
    void UseSoundsActionExecute();
    void UseSoundsActionUpdate();

private:
    void playWavFile(const QString &fileName);

    TMainForm &form;
    QSoundEffect *effect = nullptr;
};
