#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>

#include "foundation/DateTimeValue.h"

class QAction;
class QMenu;
class QPoint;
class TDownloadFileData;
class TDownloadFileList;
class TMainForm;
class TPortalCommands;

// The download list's commands: starting, stopping, deleting, the properties, copying the URL and
// downloading again, with the rows' context menu. An execute handler hands the selected downloads
// outside the trash to one operation of the list as an id list and reselects them; an update handler
// sets the enabled state and the caption.
class TListCommands final : public QObject
{
public:
    // Builds the commands, their keys on the list view and the rows' context menu.
    explicit TListCommands(TMainForm &form);
    ~TListCommands() override;

    void UpdateCommands();

    QAction *AddDownloadAction = nullptr;
    QAction *StartAction = nullptr;
    QAction *PauseAction = nullptr;
    QAction *StartAllAction = nullptr;
    QAction *StopAllAction = nullptr;
    QAction *DeleteAction = nullptr;
    QAction *PropertiesAction = nullptr;
    QAction *CopyURLAction = nullptr;
    // Its data is the update-mode flag of the download-again command: 0 after every update, 1 while the
    // start command falls back to it.
    QAction *RedownloadAction = nullptr;
    QAction *DeleteAllDownloadedAction = nullptr;
    QAction *DownloadScreenAction = nullptr;
    // Reached by Ctrl+R and Ctrl+U in the list.
    QAction *MarkAsReadAction = nullptr;
    QAction *MarkAsUnreadAction = nullptr;
    QAction *RestoreDeletedAction = nullptr;
    // The priority commands, in the rows' context menu (PriorityMenuItem) and in the Download menu
    // (PriorityMainMenuItem).
    QAction *HighPriorityAction = nullptr;
    QAction *NormalPriorityAction = nullptr;
    QAction *LowPriorityAction = nullptr;
    QMenu *PriorityMenuItem = nullptr;
    QMenu *PriorityMainMenuItem = nullptr;
    // The queue order: the selected downloads a row up or down, or to the top or bottom of the list.
    QAction *MoveUPAction = nullptr;
    QAction *MoveDownAction = nullptr;
    QAction *MoveToTopAction = nullptr;
    QAction *MoveToBottomAction = nullptr;
    // Takes the Start item's place in the menus while only waiting downloads are selected.
    QAction *ForceStartAction = nullptr;
    QMenu *ListViewPopupMenu = nullptr; // the download rows' context menu
    // The history rows' context menu: the commands that serve history records.
    QMenu *ListViewHistoryPopupMenu = nullptr;
    // The commands on the portal's pages of the selected download.
    std::unique_ptr<TPortalCommands> Portal;
    // Whether the menu opened last was the rows' context menu rather than the Download menu.
    bool ShellMenuFromListPopup = false;
    // The time of the last delete command; 0 before the first.
    TDateTime LastDeleteTime = 0;

    // The external downloads now seeding.
    int seedingCount() const;

    // The Add URL command: the empty add-download window, modeless.
    void AddDownloadActionExecute();
    // The properties window of a download, modal. Unknown ids and failures are ignored.
    void ShowPropertiesById(qint32 id);
    // Puts the download's URL on the clipboard as the program's own text.
    void CopyUrlById(qint32 id);
    // Shows the download's progress window; toggle hides a visible one.
    void ShowProgressWindowById(qint32 id, bool toggle);
    void StartActionUpdate();
    void StartActionExecute();
    void PauseActionUpdate();
    void PauseActionExecute();
    void StartAllActionUpdate();
    void StartAllActionExecute();
    void StopAllActionUpdate();
    void StopAllActionExecute();
    void DeleteActionUpdate();
    // withFilesCommand: the delete-with-files command's call, which always deletes the files too.
    void DeleteActionExecute(bool withFilesCommand);
    void PropertiesActionUpdate();
    void PropertiesActionExecute();
    void CopyURLActionUpdate();
    // preferVideoPage off: the plain URL even where a video page is known.
    void CopyURLActionExecute(bool preferVideoPage);
    void RedownloadActionUpdate();
    void RedownloadActionExecute();
    void DeleteAllDownloadedActionUpdate();
    void DeleteAllDownloadedActionExecute();
    void DownloadScreenActionExecute();
    // The finished downloads among the selected ones, the trash left out.
    void MarkAsReadActionExecute();
    void MarkAsUnreadActionExecute();
    // Shown while the trash is, or while the first selected download lies in it.
    void RestoreDeletedActionUpdate();
    void RestoreDeletedActionExecute();
    // The up and to-top commands need a selected row below the first, the down and to-bottom ones a
    // selected row above the last; none works in the history view.
    void MoveUPActionUpdate();
    void MoveDownActionUpdate();
    void MoveUPActionExecute();
    void MoveDownActionExecute();
    void MoveToTopActionExecute();
    void MoveToBottomActionExecute();
    void ForceStartActionUpdate();
    void ForceStartActionExecute();
    void ListViewDblClick();
    // The rows' context menu of the layout shown at pos of the list's viewport, its commands updated first.
    void ListViewContextPopup(const QPoint &pos);
    // The Download menu opens.
    void DownloadMenuItemClick();
    // Gives the selected downloads that can take one the priority (a TDownloadPriority value).
    void SetSelectedPriority(quint8 priority);
    // Enables the priority menus; each command is checked when the selected downloads that can take a
    // priority all have its own.
    void PriorityActionsUpdate();

private:
    void markFinished(void (TDownloadFileList::*mark)(const QString &IDs));
    // The selected downloads outside the trash that can take a priority: those not downloaded yet, and
    // those of automatically updated categories.
    QList<TDownloadFileData *> priorityDownloads() const;
    // The first selected row, -1 without one or where the order cannot change.
    int firstMovableRow() const;
    void moveToEnd(bool toTop);
    void setStartCaption(int captionId, int hintId, const QString &suffix = QString());
    void showProperties(TDownloadFileData &download, bool modeless);

    TMainForm &form;
};
