/*
 * Keeps CoreState().UserIsBrowsing up to date for the smart speed mode. UpdateBrowsingState first
 * lets a running hold count down; after it, either the program search or the pointer and idle time
 * decide. Reset and Hold set the same state and countdown directly.
 */
#include "mainwindow/UserActivity.h"

#include <QPoint>

#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "integration/NetActivity.h"
#include "mainwindow/MainF.h"
#include "platform/gui/InputIdleTime.h"

namespace {

constexpr int SmartSpeedMode = 3;
constexpr int ByProgramsSmartType = 0;
constexpr int HoldAfterInput = 30;
constexpr qint64 RecentInputMilliseconds = 20000;

int cursorSum()
{
    const QPoint cursor = InputIdleTime().CursorPosition();
    return cursor.x() + cursor.y();
}

} // namespace

// The search looks up NetworkActivity at each call, so that object may be made later; while there
// is none, no program is found.
TUserActivity::TUserActivity(TMainForm &form)
    : FindActiveProgram([&form](const QString &programs, QString &program) {
          return form.NetworkActivity && form.NetworkActivity->FindActiveProgram(programs, program);
      }),
      form(form)
{
}

bool TMainForm::NetworkActivityAvailable() const
{
    return NetworkActivity && NetworkActivity->Available;
}

void TUserActivity::Reset()
{
    CoreState().UserIsBrowsing = false;
    BrowsingHoldTicks = 0;
    LastCursorSum = cursorSum();
}

void TUserActivity::Hold(int ticks)
{
    CoreState().UserIsBrowsing = true;
    BrowsingHoldTicks = ticks;
}

void TUserActivity::UpdateBrowsingState()
{
    NetworkUsingProgram.clear();
    const TProgrammOptions *options = form.ProgrammOptions.get();
    // In other speed modes the browsing state and the hold stay untouched.
    if (!options || options->SpeedMode != SmartSpeedMode)
        return;
    bool &browsing = CoreState().UserIsBrowsing;
    // A hold of 30 skips the next 30 calls, and the 31st looks again.
    if (BrowsingHoldTicks > 0) {
        --BrowsingHoldTicks;
        return;
    }
    if (options->SmartType == ByProgramsSmartType) {
        browsing = FindActiveProgram(options->SmartPrograms, NetworkUsingProgram);
        return;
    }
    // Where the desktop does not tell the idle time, the pointer alone decides.
    const int sum = cursorSum();
    const TInputIdle idle = InputIdleTime().IdleTime();
    if (sum != LastCursorSum || (idle.Known && idle.Milliseconds < RecentInputMilliseconds)) {
        browsing = true;
        BrowsingHoldTicks = HoldAfterInput;
        LastCursorSum = sum;
    } else {
        browsing = false;
    }
}
