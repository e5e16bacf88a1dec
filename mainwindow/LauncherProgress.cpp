#include "mainwindow/LauncherProgress.h"

#include <QDBusConnection>

#include "downloads/DownloadFileList.h"
#include "foundation/CoreState.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainTick.h"
#include "platform/gui/LauncherEntry.h"

namespace {

// GetTotals' selections: every running download of known size, or those with a visible progress window.
constexpr qint32 AllRunning = 2;
constexpr qint32 RunningWithProgressWindow = 3;

} // namespace

TLauncherProgress::TLauncherProgress(TMainForm &form) : form(form) {}

TLauncherProgress::~TLauncherProgress() = default;

TLauncherProgress::TShowing TLauncherProgress::wanted() const
{
    TShowing next{Position, State, Shown};
    if (form.Tick->ActiveDownloads <= 0 || !form.DownloadList) {
        next.Shown = false;
        return next;
    }
    // With the main window out of sight the launcher follows the progress windows the user sees.
    const qint32 selection =
        form.MainWindowShown() || form.FormHiddenAlone ? AllRunning : RunningWithProgressWindow;
    qint64 total = 0;
    qint64 remaining = 0;
    const qint32 remainingShare = form.DownloadList->GetTotals(total, remaining, selection);
    if (remainingShare <= 0) {
        next.Shown = false;
        return next;
    }
    next.State = CoreState().TotalSpeed > 0 ? TState::Normal : TState::Paused;
    next.Position = 100 - remainingShare;
    // The first position above 0 shows from the next tick on.
    next.Shown = Shown || Position > 0;
    return next;
}

void TLauncherProgress::UpdateTaskbarProgress()
{
    const TShowing next = wanted();
    TLauncherProgressChange change;
    if (next.Position != Position)
        change.Progress = next.Position / 100.0;
    if (next.Shown != Shown)
        change.Visible = next.Shown;
    const bool launcherChanged = change.Progress || change.Visible;
    const bool stateChanged = next.State != State;
    Position = next.Position;
    State = next.State;
    Shown = next.Shown;
    if (!launcherChanged && !stateChanged)
        return;
    if (launcherChanged) {
        if (!Entry)
            Entry = NewLauncherEntrySignal(QDBusConnection::sessionBus());
        Entry->Update(change);
    }
    if (form.DownloadList)
        form.DownloadList->SetProgressWindowsState(1);
}
