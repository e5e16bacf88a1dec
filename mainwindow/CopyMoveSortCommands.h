#pragma once

#include <QObject>
#include <QtGlobal>

class QAction;
class QMenu;
class QString;
class TDownloadFileList;
class TMainForm;
class THistoryFileData;

// Copying and moving the files of finished downloads, and sorting the download list and the history
// view. The data of the two sort actions is their Tag: the direction of their next sort (0 ascending,
// 1 descending).
class TCopyMoveSortCommands final : public QObject
{
public:
    // Builds the commands into the Download and Action menus and takes the clicks on the list's header.
    explicit TCopyMoveSortCommands(TMainForm &form);

    void UpdateCommands();

    QAction *CopyFileAction = nullptr;
    QAction *CopyFileActionTB = nullptr; // the toolbar's twin, disabled but never hidden
    QAction *MoveFileAction = nullptr;
    QAction *MoveFileActionTB = nullptr;
    QMenu *SortMenu = nullptr; // SortMenuItem, within the Action menu
    QAction *SortByDateAddedAction = nullptr;
    QAction *SortByExtensionsAction = nullptr;
    QAction *SortByPriorityAction = nullptr;
    QAction *NeedQueryOnSortAction = nullptr;
    // The history view's sort key: column id + 1, negative for descending, 0 before the first sort.
    qint32 HistorySortKey = 0;

    void CopyFileActionUpdate();
    void CopyFileActionExecute();
    void MoveFileActionUpdate();
    void MoveFileActionExecute();
    // Copies the files that fileList names (one path a line) into folder; each missing one is reported.
    void CopyFilesToFolder(const QString &fileList, const QString &folder);
    // A click on the header of the list view's column at index; byDateAddedCommand: the sort by date
    // added, which sorts newest first every time while new downloads go to the top.
    void ListViewColumnClick(int index, bool byDateAddedCommand);
    void SortByDateAddedActionUpdate();
    // The sort the user chose for every start: it asks nothing.
    void SortByDateAddedActionExecute();
    // byUser false: the program's own call, which leaves the action's direction as it is.
    void SortByDateAddedActionExecute(bool byUser);
    void SortByExtensionsActionUpdate();
    void SortByExtensionsActionExecute();
    void SortByPriorityActionUpdate();
    // byUser false: the program's own call, which leaves the action's direction as it is.
    void SortByPriorityActionExecute(bool byUser);
    void NeedQueryOnSortActionUpdate();
    void NeedQueryOnSortActionExecute();
    // Under HistorySortKey: below 0 when a sorts before b.
    int CompareHistoryRows(const THistoryFileData &a, const THistoryFileData &b) const;
    // Puts the history view's records in the order of HistorySortKey; the caller draws them.
    void SortHistoryRows();
    // No column shows a sort image.
    void ClearSortMarks();
    // The id of the list view's column at index; -1 for none.
    int ColumnIdOfIndex(int index) const;

private:
    // The sort question; true when the sort may go ahead.
    bool askSortQuestion();
    // The sort of a menu command, in its action's direction, which a sort by the user turns round.
    void menuSort(QAction *action, void (TDownloadFileList::*sort)(bool descending), bool byUser);
    // The header image of the sorted column (7 ascending, 8 descending) and none on the others; column -1
    // clears them all.
    void showSortMark(int column, bool descending);

    TMainForm &form;
    bool sortingAtStart = false; // the start-up sort asks nothing
};
