#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "downloads/DownloadInfoArrays.h"

class QAction;
class QImage;
class TMainForm;

// The drop basket window: a small floating target for links that also repeats the speed graph and shows
// a line per running download.
class IDropBasketWindow
{
public:
    virtual ~IDropBasketWindow() = default;
    // graph: the speed indicator's picture, whose top stands for scale bytes a second; lines: the running
    // downloads to show (not owned, kept). A null graph, a scale of 0 and no lines keep those handed in before.
    virtual void PaintIndicator(const QImage &graph, int scale, const TDownloadingFileInfoArray *lines) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsShown() const = 0;
    // Whether the window shows a line per running download, and how many it shows now.
    virtual bool ShowsLines() const = 0;
    virtual int ShownLineCount() const = 0;
    // Places the window again after the desktop's size changed.
    virtual void KeepPositionOnDesktop() = 0;
    // Shows the texts of the language now in use.
    virtual void ApplyLanguage() = 0;
};

// The command that shows or hides the drop basket, and the basket it shows.
class TDropBasket final : public QObject
{
public:
    using TWindowMaker = std::function<std::unique_ptr<IDropBasketWindow>(TMainForm &)>;

    // newWindow makes the basket window; none: the program's own. The command goes into the View menu
    // after the columns.
    TDropBasket(TMainForm &form, TWindowMaker newWindow);
    ~TDropBasket() override;

    QAction *DropIndicatorAction = nullptr;
    // The basket; null while there is none. A hidden basket stays until the next tick frees it.
    std::unique_ptr<IDropBasketWindow> DropBasketForm;
    bool FreeDropBasketPending = false;
    // The main window accepted its close and the program ends: the basket closes with the other windows,
    // which is no choice to keep it hidden (and a refusal would stop the end).
    bool ProgramEnding = false;
    // The running downloads the basket shows a line for.
    TDownloadingFileInfoArray DownloadingFiles;

    void DropIndicatorActionUpdate();
    // Hides a shown basket, else makes and shows one; with automatic showing on the user is asked first
    // to switch it off.
    void DropIndicatorActionExecute();
    // Start-up: makes and shows the basket unless there is one or the user keeps it hidden ("ShowBasket"
    // holds text).
    void CreateUnlessHidden();
    // The basket paints the speed graph with its scale and the running downloads.
    void PaintDropBasket();
    // The tick's duty: with automatic showing the basket comes with the first running download and goes
    // with the last; the lines are refilled (ten at most, which cuts the tick's active count) and painted.
    void TickDropBasket();
    // A shown basket is made anew, for a new skin, and the main window keeps the focus.
    void RemakeBasket();
    // The tick's duty: frees the basket the command hid.
    void FreePendingBasket();
    // The desktop's size changed: a shown basket is placed again.
    void DesktopSizeChanged();
    // The active count changed: the basket repaints when it shows another number of lines.
    void ActiveCountChanged(int count);
    // Shutdown: the basket stores its place while the settings are still there.
    void FreeDropBasket();
    // The paused, failed, waiting and running downloads the basket's start menu offers: 10 at most, 20 with
    // 6 or more simultaneous downloads; none without a list.
    std::optional<TPausedErrorQueueFileInfoArray> GetPausedErrorQueueFiles() const;

private:
    void createWindow();

    TMainForm &form;
    TWindowMaker newWindow;
};
