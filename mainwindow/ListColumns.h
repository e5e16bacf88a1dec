#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QAction;
class QMenu;
class QPoint;
class QTreeView;
class TMainForm;
struct TColumnLayoutEntry;

// The stored display order of count columns: the column shown at each position, each followed by ",".
// An entry that is missing, no number or negative stands for the column's own index. Nothing when the
// text is empty or does not name every column exactly once, since a header cannot show a column twice.
std::optional<QList<int>> ParseColumnOrder(const QString &text, int count);

// The columns of the download list view: its two layouts (downloads and history), the commands that
// show and hide columns with their menus, the order the user dragged the columns into, and the grid
// lines of the main window's lists.
class TListColumns final : public QObject
{
public:
    // Builds the commands and menus; the list view and the View menu exist already.
    explicit TListColumns(TMainForm &form);

    // The column captions of both layouts, their commands, and the shown layout's headers.
    void ApplyLanguage();
    void UpdateCommands();

    // The show/hide commands: "Tag" is the column id, "HelpContext" 0 for the download layout and -1
    // for the history layout (both properties of the action).
    QAction *LVCSizeAction = nullptr;
    QAction *LVCDownloadedSizeAction = nullptr;
    QAction *LVCTimeLeftAction = nullptr;
    QAction *LVCSpeedAction = nullptr;
    QAction *LVCDownloadTimeAction = nullptr;
    QAction *LVCAddedDateAction = nullptr;
    QAction *LVCURLAction = nullptr;
    QAction *LVCFolderAction = nullptr;
    QAction *LVCDescriptionAction = nullptr;
    QAction *LVHCURLAction = nullptr;
    QAction *LVHCDateAddedAction = nullptr;
    QAction *LVHCDateDownloadedAction = nullptr;
    QAction *LVHCSizeAction = nullptr;
    QAction *LVHCFolderAction = nullptr;
    QAction *LVHCDescriptionAction = nullptr;
    QList<QAction *> ColumnActions; // all of them, download layout first
    QAction *UseLVGridLinesAction = nullptr;
    // Puts the shown layout's columns, widths and order back to the program's own, once asked.
    QAction *LVResetToDefAction = nullptr;
    QMenu *ColumnsListViewPopupMenu = nullptr;
    QMenu *HistoryColumnsListViewPopupMenu = nullptr;
    QMenu *ColumnsMenuItem = nullptr; // within the View menu

    // The room a layout's shown columns take at their stored widths, each at least its own minimum.
    int LayoutWidth(bool history) const;
    // Rebuilds the columns of the list view for a layout, with the widths, flags and order stored.
    // Unless keepCursor, the hourglass shows and the download rows are rebuilt.
    void BuildListColumns(bool keepCursor, bool history);
    // The layout of a view: rebuilt, after the options took the widths of the layout left, when its
    // columns differ from those the options show; otherwise only the captions are renewed. True when
    // the columns were rebuilt (which cleared the rows).
    bool ShowLayout(bool history);
    bool HistoryLayout() const { return historyLayout; }
    // Off, no column sizes itself; on, the columns that the shown layout lets size themselves do again.
    void SetAutoSizing(bool on);
    // The setting "<list's name><digit>.order".
    void SaveColumnOrder(QTreeView *listView, int digit);
    void LoadColumnOrder(QTreeView *listView, int digit);
    void ListViewColumnDragged();
    void LVCSizeActionUpdate(QAction *action);
    void LVCSizeActionExecute(QAction *action);
    // A right click on the header (its coordinates) opens the column menu of the layout shown.
    void ListViewColumnRightClick(const QPoint &pos);
    // Whether a context menu request at pos (the list's viewport coordinates) lies over the header's
    // strip at the list's top, where the row menu must not open.
    bool NearListTop(const QPoint &pos) const;
    void UseLVGridLinesActionExecute();
    void LVResetToDefActionExecute();
    void UseLVGridLinesActionUpdate();
    // Grid lines on the download list and the log list.
    void ApplyGridLines(bool shown);

private:
    QAction *columnAction(const char *name, int tag, int helpContext);
    QList<int> shownColumns(bool history) const;
    QStringList captions(const QList<int> &ids, bool history) const;
    // The options take the widths of the shown layout, without writing them.
    void keepWidths();
    // A column resized below its own minimum is put back to it.
    void keepMinimumWidth(int column, int width);
    int shownWidth(const TColumnLayoutEntry &entry, qint32 stored) const;

    TMainForm &form;
    bool historyLayout = false;
    bool building = false;
};
