#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <Qt>
#include <functional>
#include <memory>
#include <optional>

#include "downloads/HistoryFileList.h"
#include "foundation/DateTimeValue.h"

class QMimeData;
class QPixmap;
class QModelIndex;
class QPoint;
class QTreeView;
class QWidget;
class TDownloadFileData;
class TDownloadListModel;
class TListChecksums;
class TMainForm;
struct TDownloadRowContext;
struct TListRowStyle;

// What the hint of a cut cell looks at: the row's columns in display order with their widths (a negative
// width counts 600), the row's texts with their widths in the list's font, and where the cursor and the
// row's left edge are.
struct TListCellHintInput
{
    QList<int> ColumnWidths;
    QStringList Texts;
    QList<int> TextWidths;
    int CursorX = 0;
    int RowLeft = 0;
};
struct TListCellHint
{
    QString Text;
    int Left = 0; // x of the hint, a little left of the cell
};
// The hint of the row's cell under the cursor when its text is wider than its column, whatever columns
// are shown.
std::optional<TListCellHint> ListCellHint(const TListCellHintInput &input);

// The download list view of the main window: its rows (downloads, or history records while a history
// node is shown), the selection, its keys and the drags of its rows.
class TDownloadListView final : public QObject
{
public:
    // Builds the view into parent.
    TDownloadListView(TMainForm &form, QWidget *parent);
    ~TDownloadListView() override;

    QTreeView *ListView = nullptr;
    TDownloadListModel *DownloadRows = nullptr; // ListView's rows
    // The records the history view shows, in display order.
    QList<THistoryFileData> HistoryRows;
    // The download selected before a rebuild; -1 for none.
    qint32 SavedSelectedID = -1;
    // Requests that the next tick serves: the shown rows, or only the category counts.
    bool FilterViewRefreshPending = false;
    bool CountsRefreshPending = false;

    // Rebuilds the rows of the download list view for the shown category.
    void RefreshDownloadRows();
    void RenderDownloadRow(int row, const TDownloadFileData *download);
    void RefreshHistoryRows();
    void RenderHistoryRow(int row, const THistoryFileData *record);
    // Re-renders one row from its record; ignored in the history and web views and out of range.
    void UpdateDownloadRow(int row, bool repaint);
    // Selects, focuses and scrolls to a row (clamped to the last row).
    void SelectDownloadRow(int row, bool skipInHistoryView, bool clearSelection);
    // Selects, focuses and scrolls to row alone.
    void FocusRow(int row);
    void SaveSelectedDownload();
    void RestoreSelectedDownload();
    // Selects the rows of the downloads whose ids the blank-separated list names.
    void ReselectIDs(const QString &ids);
    // A row was selected or focused: marks its download read and shows its log.
    void ListViewSelectItem(const QModelIndex &index);
    // Marks the view for a rebuild (a filter view) or a recount at the next tick; ServeListRefresh serves it.
    void RequestListRefresh();
    void ServeListRefresh();
    // Column widths by column id; a hidden column answers 0.
    QList<int> DownloadColumnWidths() const;
    TDownloadRowContext DownloadRowContext() const;

    // The focused row when it is selected, else the first selected row; -1 without a selection.
    int SelectedRow() const;
    // The id of the download the selected row shows; 0 without a selection.
    qint32 SelectedDownloadID() const;
    // The downloads of the selected rows in row order, the trash left out unless withTrash.
    QList<TDownloadFileData *> SelectedDownloads(bool withTrash = false) const;
    int SelectedRowCount() const;
    // Whether the single selected download is joining its video and audio; tells the user so.
    bool RefuseWhileMerging();

    // The selected block: its ids from the lowest row up, and the rows just above and just below it (-1
    // where there is none).
    struct TSelectedBlock
    {
        QString IDs;
        int FirstRow = -1;
        int LastRow = -1;
        int RowAbove = -1;
        int RowBelow = -1;
    };
    TSelectedBlock CollectSelectedIDs() const;
    // A key pressed in the list view that no action took; true when it was used.
    bool ListViewKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // A key released in the list view: Delete deletes; true when it was used.
    bool ListViewKeyUp(int key, Qt::KeyboardModifiers modifiers);
    // A pressed key that ListViewKeyDown left: Enter, Ctrl+A and Escape; true when it was used.
    bool ListViewKeyPress(int key, Qt::KeyboardModifiers modifiers);
    // The checksums of the selected file, reached by the list's keys.
    std::unique_ptr<TListChecksums> Checksums;
    // The picture a drag of the list's own rows shows: one page for one row, a stack for several.
    QPixmap ListViewStartDrag(int rows) const;
    // Whether a drag of the list's own rows may drop at pos (viewport coordinates).
    bool ListViewDragOver(const QMimeData *data, const QPoint &pos) const;
    // Puts the selected block at the dropped-on row: before it, or after the last row.
    void ListViewDragDrop(const QMimeData *data, const QPoint &pos);
    // The list's hint at pos (the viewport's coordinates): a cut cell's whole text, over its cell. While the
    // description column is shown no other hint shows; false leaves the view its ordinary hint.
    bool ShowListCellHint(const QPoint &pos);
    // The files a drag out of the list hands to other programs: of the selected rows the history records'
    // files, or the completed downloads' target files.
    QList<QUrl> DraggedFileURLs() const;
    // A drag pressed with Ctrl takes the selected files out of the list, to be copied or linked; false
    // leaves the drag to the list's own row dragging.
    bool ListViewFileDrag(Qt::KeyboardModifiers pressModifiers);
    // Runs the drag of files out of the list until it ends; tests replace it.
    std::function<void(const QList<QUrl> &files)> StartFileDrag;

private:
    TListRowStyle rowStyle(int row) const;
    TListCellHintInput cellHintInput(const QModelIndex &row, int cursorX) const;
    // One download row with texts that a whole refresh computes once.
    void renderRow(int row, const TDownloadFileData &download, const TDownloadRowContext &context);
    // The Qt key of the letter that forces a start with Ctrl+Shift.
    int forceStartKey() const;
    bool deleteWithFileEnabled() const;
    void moveSelectedBlock(bool down);
    // Selects the moved block again and focuses row.
    void reselectMovedBlock(const QString &ids, int focusRow);

    TMainForm &form;
    QElapsedTimer lastCellHint; // since the last hint of a cut cell showed
};
