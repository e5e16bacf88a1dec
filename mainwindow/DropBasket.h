#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "downloads/DownloadInfoArrays.h"
#include "integration/DropBasketHost.h"

class TMainForm;

// The command that shows or hides the drop basket, and the basket it shows; the basket reaches the main
// window's areas through it.
class TDropBasket final : public QObject, public IDropBasketHost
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
    void DropIndicatorActionExecute() override;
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
    std::optional<TPausedErrorQueueFileInfoArray> GetPausedErrorQueueFiles() const override;

    // IDropBasketHost
    IMainForm &Form() override;
    IMainWindowServices &Window() override;
    TK4ZRegistry *LoadedSettings() override;
    QAction *BasketCommand() override { return DropIndicatorAction; }
    bool IsProgramEnding() const override { return ProgramEnding; }
    QSize IndicatorSize() const override;
    int IndicatorScaleUnit() const override;
    int ActiveDownloads() const override;
    QString SpeedTemplate() const override;
    QString UnpackedSkinFolder() const override;
    const TImageList &StateImages() const override;
    void StyleMenu(QMenu &menu) override;
    QList<QAction *> TrayMenuItems() override;
    void UpdateTrayMenuItems() override;
    TBasketDownloadCommands DownloadCommands() override;
    void ShowProgressWindow(qint32 id, bool toggle) override;
    void ShowProperties(qint32 id) override;
    void CopyUrl(qint32 id) override;
    void AddDownload() override;
    void OpenAddWindow(const QString &url, const QString &comment) override;
    void NextSpeedMode() override;
    void TemporaryStartStop() override;
    void RaiseMainWindow() override;
    void ShowOrMinimizeMainWindow() override;
    void SetPendingDroppedText(const QString &text) override;
    void SetPendingPlainText(const QString &text) override;
    bool IsSiteExplorerList(const QWidget *view) const override;
    void AddSiteExplorerUrls() override;

private:
    void createWindow();

    TMainForm &form;
    TWindowMaker newWindow;
};
