#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

#include "downloads/DownloadInfoArrays.h"

class IMainForm;
class IMainWindowServices;
class QAction;
class QImage;
class QMenu;
class QWidget;
class TImageList;
class TK4ZRegistry;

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

// The main window's commands that the basket's download menu repeats, with their captions and pictures.
struct TBasketDownloadCommands
{
    QAction *Pause = nullptr;
    QAction *Delete = nullptr;
    QAction *Schedule = nullptr;
    QAction *CopyURL = nullptr;
    QAction *Properties = nullptr;
};

// What the drop basket asks of the main window's areas: the speed indicator and the buttons it repeats,
// the tray menu it shares, the list commands its menus run, and where its drops go.
class IDropBasketHost
{
public:
    virtual ~IDropBasketHost() = default;

    virtual IMainForm &Form() = 0;
    virtual IMainWindowServices &Window() = 0;
    // The settings while they exist: null before start-up loads them and after shutdown frees them.
    virtual TK4ZRegistry *LoadedSettings() = 0;

    // The command that shows or hides the basket, running it, and whether the program is ending (a close
    // then just closes).
    virtual QAction *BasketCommand() = 0;
    virtual void DropIndicatorActionExecute() = 0;
    virtual bool IsProgramEnding() const = 0;
    // The downloads the start menu offers; none without a list.
    virtual std::optional<TPausedErrorQueueFileInfoArray> GetPausedErrorQueueFiles() const = 0;

    // The speed indicator's paint box size and the scale unit its graph starts with.
    virtual QSize IndicatorSize() const = 0;
    virtual int IndicatorScaleUnit() const = 0;
    // The running downloads the main timer counted last.
    virtual int ActiveDownloads() const = 0;
    // The status bar's speed text, "%1" the speed.
    virtual QString SpeedTemplate() const = 0;

    // The folder the skin in use is unpacked into, with a trailing "/".
    virtual QString UnpackedSkinFolder() const = 0;
    // The downloads' state pictures of the toolbar.
    virtual const TImageList &StateImages() const = 0;
    // The skin's menu look for menu; nothing without a skin.
    virtual void StyleMenu(QMenu &menu) = 0;

    // The tray menu's items, and bringing them up to date as the tray's menu does when it opens.
    virtual QList<QAction *> TrayMenuItems() = 0;
    virtual void UpdateTrayMenuItems() = 0;

    virtual TBasketDownloadCommands DownloadCommands() = 0;
    // The download's progress window; toggle hides a visible one.
    virtual void ShowProgressWindow(qint32 id, bool toggle) = 0;
    virtual void ShowProperties(qint32 id) = 0;
    virtual void CopyUrl(qint32 id) = 0;
    // The empty add-download window, modeless.
    virtual void AddDownload() = 0;
    // Opens a modeless add-download window for url with comment.
    virtual void OpenAddWindow(const QString &url, const QString &comment) = 0;

    // The speed mode button's right click (the next mode) and the temporary stop's command, as the user's.
    virtual void NextSpeedMode() = 0;
    virtual void TemporaryStartStop() = 0;

    // Raises the main window when it is shown; shows or minimises it as the user's command.
    virtual void RaiseMainWindow() = 0;
    virtual void ShowOrMinimizeMainWindow() = 0;

    // Dropped links and files the next tick imports: the text, and the plain text of a dropped HTML fragment.
    virtual void SetPendingDroppedText(const QString &text) = 0;
    virtual void SetPendingPlainText(const QString &text) = 0;
    // Whether view is the site explorer's file list, and adding the rows dragged from it.
    virtual bool IsSiteExplorerList(const QWidget *view) const = 0;
    virtual void AddSiteExplorerUrls() = 0;
};
