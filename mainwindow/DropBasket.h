#pragma once

#include <QList>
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
    // graph: the speed indicator's picture, whose top stands for scale bytes a second.
    virtual void PaintIndicator(const QImage &graph, int scale, const QList<qint32> &downloadingFiles) = 0;
    virtual void Hide() = 0;
    // Shows the texts of the language now in use.
    virtual void ApplyLanguage() = 0;
};

// The command that shows or hides the drop basket, and the basket it shows.
class TDropBasket final : public QObject
{
public:
    using TWindowMaker = std::function<std::unique_ptr<IDropBasketWindow>(TMainForm &)>;

    // newWindow makes the basket window; none: the command waits for that window. The command goes into
    // the View menu after the columns.
    TDropBasket(TMainForm &form, TWindowMaker newWindow);
    ~TDropBasket() override;

    QAction *DropIndicatorAction = nullptr;
    // The basket; null while there is none. A hidden basket stays until the next tick frees it.
    std::unique_ptr<IDropBasketWindow> DropBasketForm;
    bool FreeDropBasketPending = false;
    // The running downloads the basket shows a line for.
    QList<qint32> DownloadingFiles;

    void DropIndicatorActionUpdate();
    // Hides a shown basket, else makes and shows one; with automatic showing on the user is asked first
    // to switch it off.
    void DropIndicatorActionExecute();
    // The tick's duty: frees the basket the command hid.
    void FreePendingBasket();
    // The paused, failed, waiting and running downloads the basket's start menu offers: 10 at most, 20 with
    // 6 or more simultaneous downloads; none without a list.
    std::optional<TPausedErrorQueueFileInfoArray> GetPausedErrorQueueFiles() const;

private:
    QImage speedGraph() const;

    TMainForm &form;
    TWindowMaker newWindow;
};
