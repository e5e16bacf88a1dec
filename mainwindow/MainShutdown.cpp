/*
 * Decides whether closing the main window ends the program or merely puts it out of sight, and at
 * a real end saves the user's state and takes the program's objects down in a fixed order.
 * closeEvent() asks FormCloseQuery(), which weighs ExitRequested, the tray option and
 * CanCloseNow(); an accepted close queues the application's quit. In FormDestroy() the order of
 * steps matters, because what a later step still reads has to outlive the earlier ones.
 * WMEndSession() is a shorter way for the end of the session, saving the same layouts and
 * categories while most objects stay alive.
 */
#include "mainwindow/MainF.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "downloads/SpeedLimitOptions.h"
#include "downloads/StartupFiles.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "foundation/Regk4z.h"
#include "integration/MyBaloonHint.h"
#include "integration/PluginManager.h"
#include "integration/TubeFunctions.h"
#include "mainwindow/CategoryTreeDrops.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DialUp.h"
#include "mainwindow/ClipboardIntake.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/ExplorerCommands.h"
#include "widgets/FindStruct.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/PortalNews.h"
#include "mainwindow/ProgramNotices.h"
#include "mainwindow/TrayArea.h"
#include "platform/HandOverServer.h"
#include "platform/gui/Application.h"

namespace {

void shutdownStep(const char *name, const std::function<void()> &step)
{
    guardedStep("Shutdown", name, step);
}

// The minimised flag is tested first, because a window minimised from maximised carries both flags
// and has to give 1. A state with neither flag gives 0, the value on which saveWindowLayout() also
// stores the geometry.
int windowStateValue(Qt::WindowStates state)
{
    if (state & Qt::WindowMinimized)
        return 1;
    if (state & Qt::WindowMaximized)
        return 2;
    return 0;
}

} // namespace

void TMainForm::closeEvent(QCloseEvent *event)
{
    // A close from the window system is the window's own Close command; the program's is an exit.
    if (event->spontaneous()) {
        // FormCloseQuery() leaves ExitRequested true after each close, so a close() called by the
        // program counts as an exit. It has to be lowered here for the window's own Close command.
        ExitRequested = false;
        // hidesIntoTray() requires this flag; an earlier minimise must not keep this Close command
        // from hiding the window into the tray.
        LastSysCommandNotMinimize = true;
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    event->setAccepted(canClose);
    // Closing the main window ends the program, also while other windows are open or a modal one waits
    // for an answer: the application's quit closes them all (a modal window as cancelled) and leaves
    // every running loop. Queued, so that this close has finished first.
    if (canClose) {
        DropBasket->ProgramEnding = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

// With the tray option on, ExitRequested decides: false turns the close into a minimise, true lets
// it through. With the option off, or no options object, the close is granted at once. In both
// cases CanCloseNow() can still refuse it.
void TMainForm::FormCloseQuery(bool &canClose)
{
    if (ProgrammOptions && ProgrammOptions->UseMinimizeToTrayOnClose) {
        canClose = ExitRequested;
        if (!canClose) {
            // A window already marked as not shown skips minimizeApplication(), whose
            // showMinimized() could bring up a window that is out of sight.
            if (mainWindowShown)
                minimizeApplication();
            else
                ApplicationEventsMinimize();
        }
    } else {
        canClose = true;
    }
    // Raised whatever the outcome was, so that the next close() from the program is an exit even
    // after a Close command that only minimised.
    ExitRequested = true;
    if (canClose && !CanCloseNow()) {
        canClose = false;
        ShowMessageBox({.Caption = LanguageText(TLanguageSection::GeneralMessages, 13052),
                        .Text = LanguageText(TLanguageSection::UserMessages, 14212),
                        .CountdownSeconds = 10});
    }
}

// A running merge holds the close back. Once the list is released there is nothing to wait for,
// and the answer is true.
bool TMainForm::CanCloseNow() const
{
    return !DownloadList || !DownloadList->IsMergeRunning();
}

void TMainForm::ExitActionExecute()
{
    ExitRequested = true;
    close();
}

// Every step is guarded on its own, so that one failure leaves the list, the window's state and the
// categories saved all the same.
void TMainForm::FormDestroy()
{
    // The selection signals are cut first, since later steps release the lists that the handlers
    // would read.
    shutdownStep("selection", [&] {
        if (DownloadView->ListView && DownloadView->ListView->selectionModel())
            DownloadView->ListView->selectionModel()->disconnect(DownloadView.get());
    });
    shutdownStep("hot keys", [&] {
        TApplication::SetExceptionHandler({});
        if (ProgrammOptions)
            ProgrammOptions->UnregisterHotKeys();
    });
    shutdownStep("browser toolbars", [&] { Notices->SendToolbarsSpeed(0, TProgramNotices::ExitCode); });
    // Stopped before the lists, options and settings go, so that no tick of this timer reaches a
    // released object.
    shutdownStep("timer", [&] {
        Timer->disconnect(this);
        Timer->stop();
    });
    shutdownStep("site explorer", [&] {
        if (Explorer)
            Explorer->CloseSiteExplorer();
    });
    shutdownStep("add windows", [&] { addWindows.FreeAll(); });
    shutdownStep("clipboard monitor", [&] { ClipboardIntake.reset(); });
    shutdownStep("news download", [&] { News->NewsDownload.reset(); });
    shutdownStep("download list", [&] { DownloadList.reset(); });
    shutdownStep("site rules", [&] { sitePasswords.reset(); });
    // Has to run before the next step: without ProgrammOptions, saveColumnLayouts() returns with
    // nothing saved.
    shutdownStep("column layouts", [&] { saveColumnLayouts(); });
    shutdownStep("options", [&] {
        // The installed speed limit is parted from the options object before that object is
        // released.
        InstallSpeedLimitFromOptions(nullptr);
        ProgrammOptions.reset();
    });
    shutdownStep("dial-up", [&] {
        DialUp->DialUpForm.reset();
        DialUp->Ras.reset();
    });
    shutdownStep("speed indicator", [&] { IndicatorPanel->FreeSpeedIndicator(); });
    shutdownStep("drop basket", [&] { DropBasket->FreeDropBasket(); });
    shutdownStep("settings", [&] {
        if (!Settings)
            return;
        Settings->WriteSetting(QStringLiteral("ApplicationHandle"), QStringLiteral("0"),
                               AppContext().HandOverInRegistry);
        // A count of zero writes nothing, so the stored value stays as it was.
        if (CoreState().CompletedDownloadsCount > 0)
            Settings->WriteSetting(QStringLiteral("DwnCnt"), QString::number(CoreState().CompletedDownloadsCount));
        saveWindowLayout();
        Settings->WriteSetting(QStringLiteral("Status"), QString());
    });
    shutdownStep("lists", [&] {
        ProxyList.reset();
        MainToolBar->FreeToolButtons();
        // The rows on view are emptied before the history behind them goes.
        DownloadView->HistoryRows.clear();
        History.reset();
    });
    // Saving and releasing are separate steps in this order, as saveCategories() does nothing once
    // the object is gone.
    shutdownStep("categories", [&] { saveCategories(); });
    shutdownStep("categories object", [&] { categories.reset(); });
    // Follows the steps that write to Settings. The instance mutex is released after the hand-over
    // server, so it is still held while the server goes down.
    shutdownStep("instance", [&] {
        FindOptions.reset();
        Settings.reset();
        AppContext().HandOverServer.reset();
        AppContext().InstanceMutex.reset();
    });
    shutdownStep("string lists", [&] {
        SameFileAnswers.clear();
        QKTopExcludedHosts.clear();
        QKTopIgnoredSites.clear();
        SearchHistory.clear();
    });
    shutdownStep("temporary files", [&] {
        EmptyPreviewFolder(PreviewDir);
        const QString indicator = AppContext().TempDir + QStringLiteral("indicator.bmp");
        // A symbolic link under this name is left alone.
        if (!QFileInfo(indicator).isSymLink())
            QFile::remove(indicator);
        EmptyFolder(AppContext().VideoToolTempDir);
    });
    shutdownStep("plug-ins", [&] {
        banners.reset();
        // The tray's plain pointer is cleared before the object behind it is released, so that it
        // does not dangle.
        Tray->BalloonHint = nullptr;
        BalloonHint.reset();
        if (PluginManager)
            PluginManager->BroadcastEvent(QStringLiteral("qk_exit"), QString());
        // Its workers leave the library before either handle on it is closed.
        VideoServices.reset();
        PluginManager.reset();
    });
    shutdownStep("tree drops", [&] { TreeDrops.reset(); });
    Tick->SetIdleSleepInhibited(false);
}

// The last flag is true for whichever of the two lists is not on view: in the history view
// SaveListViewColumns() gets true and SaveHistoryColumns() false.
void TMainForm::saveColumnLayouts()
{
    if (!ProgrammOptions)
        return;
    const bool history = CategoryView->IsHistoryView();
    ProgrammOptions->SaveListViewColumns(false, history);
    ProgrammOptions->SaveHistoryColumns(false, !history);
    ProgrammOptions->SaveLogColumns(false, false);
}

// Settings writes only; the caller holds the settings store.
void TMainForm::saveWindowLayout()
{
    const Qt::WindowStates state = windowState();
    Settings->WriteSetting(QStringLiteral("MainFormWindowState"), QString::number(windowStateValue(state)));
    // A minimised or maximised window leaves the four stored numbers untouched, so the last normal
    // place and size survive.
    if (windowStateValue(state) == 0) {
        const QRect frame = geometry();
        Settings->WriteSetting(QStringLiteral("MainFormTop"), QString::number(frame.top()));
        Settings->WriteSetting(QStringLiteral("MainFormLeft"), QString::number(frame.left()));
        Settings->WriteSetting(QStringLiteral("MainFormHeight"), QString::number(frame.height()));
        Settings->WriteSetting(QStringLiteral("MainFormWidth"), QString::number(frame.width()));
    }
    // A tree no wider than SplitterMinSize is stored as TreeViewTag plus 10000 in place of its
    // width: a tag of 180 gives 10180.
    const int width = treeWidth() > SplitterMinSize ? treeWidth() : TreeViewTag + 10000;
    Settings->WriteSetting(QStringLiteral("TreeViewWidth"), QString::number(width));
    // The history and web views are not stored, so the last category shown before them stays on
    // record.
    if (!CategoryView->IsHistoryView() && !CategoryView->IsWebView())
        Settings->WriteSetting(QStringLiteral("ShowingCategoryID"), QString::number(CategoryView->ShowingCategoryID()));
}

// A settings restore put its own category file in place, which the tree in memory must not overwrite.
void TMainForm::saveCategories()
{
    if (categories && !CategoriesRestored)
        categories->SaveToFile();
}

// Settings and the options stay alive here. A later FormDestroy() finds DownloadList already
// empty, and resetting it again does nothing.
void TMainForm::WMEndSession()
{
    shutdownStep("session list", [&] {
        DownloadList.reset();
        DropBasket->FreeDropBasket();
    });
    shutdownStep("session settings", [&] {
        if (!Settings)
            return;
        Settings->WriteSetting(QStringLiteral("ApplicationHandle"), QStringLiteral("0"),
                               AppContext().HandOverInRegistry);
        handOverValues.Clear();
        saveColumnLayouts();
        saveWindowLayout();
    });
    shutdownStep("session categories", [&] { saveCategories(); });
}
