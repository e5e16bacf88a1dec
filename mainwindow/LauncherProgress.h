#pragma once

#include <memory>

class ILauncherEntry;
class TMainForm;

// The running downloads' progress on the program's launcher, where the desktop shows one.
class TLauncherProgress final
{
public:
    explicit TLauncherProgress(TMainForm &form);
    ~TLauncherProgress();

    // The launcher's states; its signal has none, so the progress windows read them here.
    enum class TState
    {
        Normal,
        Paused
    };

    // What the launcher shows now.
    int Position = 0; // 0 to 100
    TState State = TState::Normal;
    bool Shown = false;
    // Where the changes go; made on the session bus at the first change unless set before.
    std::unique_ptr<ILauncherEntry> Entry;

    // Every tick: the remaining share of the running downloads becomes the launcher's progress, paused
    // while nothing moves; only changes are sent, and then the visible progress windows follow them.
    void UpdateTaskbarProgress();

private:
    struct TShowing
    {
        int Position;
        TState State;
        bool Shown;
    };
    // What this tick's figures ask the launcher to show.
    TShowing wanted() const;

    TMainForm &form;
};
