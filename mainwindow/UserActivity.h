#pragma once

#include <QString>
#include <functional>

class TMainForm;

// Whether the user is browsing, which the smart speed mode slows the downloads for: decided once a tick
// from the network use of listed programs or from the pointer and the keyboard, and held for a while
// after each sign of it.
class TUserActivity
{
public:
    // Whether one of the programs (blank-separated names) uses the network now, and which.
    using TFindActiveProgram = std::function<bool(const QString &programs, QString &program)>;
    explicit TUserActivity(TMainForm &form);

    int BrowsingHoldTicks = 0;
    QString NetworkUsingProgram;
    int LastCursorSum = 0; // x + y of the pointer when activity was last seen
    TFindActiveProgram FindActiveProgram;

    // At start-up: not browsing, no hold, the pointer's place taken.
    void Reset();
    // A sign of browsing from elsewhere, kept for ticks.
    void Hold(int ticks);
    void UpdateBrowsingState();

private:
    TMainForm &form;
};
