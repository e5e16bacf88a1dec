#pragma once

class TMainForm;

// The start-up work that needs a running event loop and a shown main window, done once on the first
// tick: around the minute phase, which the tick computes itself, and before "qk_start". A duty that
// fails ends the tick, so the duties after it do not run in this program run; the window duties are
// guarded on their own.
class TFirstTickDuties
{
public:
    explicit TFirstTickDuties(TMainForm &form) : form(form) {}

    // Portable folder moves and the presence mark.
    void BeforeMinutePhase();
    // The failure mark, the start-up windows, the first run of a version, start all, the command-line
    // switches and the category update at start.
    void AfterMinutePhase();

private:
    void rewritePortablePaths();
    void takePresenceMark();
    void bringStartUpWindowsForward();
    void clearBrowserHelperMarks();
    void firstRunOfVersion();
    void startAllAtStartUp();
    void commandLineSwitches();

    TMainForm &form;
};
