#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QStringList>
#include <array>
#include <optional>


class QAction;
class QMenu;
class QSplitter;
class QTabBar;
class QTreeView;
class QWidget;
class TDownloadFileData;
class TLogList;
class TLogRows;
class TMainForm;
struct TLogItem;
struct TLogRow;

// The log panel below the download list: the log of the selected download with a tab per section, shown
// while UseLogAction is checked, and the saving of logs into log files.
class TLogPanel final : public QObject
{
public:
    // Builds the panel, hidden, with LogSplitter between listPanel and the panel, into listSide.
    TLogPanel(TMainForm &form, QWidget *listSide, QWidget *listPanel);

    QWidget *Panel = nullptr; // the widget "LogPanel"
    QSplitter *LogSplitter = nullptr;
    QTabBar *LogTabControl = nullptr;
    QTreeView *LogListView = nullptr;
    TLogRows *LogRows = nullptr;
    QMenu *LogPopupMenu = nullptr;
    QAction *UseLogAction = nullptr;
    QAction *CopyLogMenuItem = nullptr;
    QAction *SelectAllLogMenuItem = nullptr;
    QAction *SaveSelectedToFileLogMenuItem = nullptr;
    QAction *SaveToFileLogMenuItem = nullptr;
    TLogList *ShownLog = nullptr; // the log the panel shows
    TLogList *BoundLog = nullptr; // the log whose filter the panel set last
    bool LogTruncated = false;    // older entries wait for the main tick
    bool LogCheckPending = false;
    bool LogRefillPending = false;
    QString DefaultLogName;
    std::array<int, 4> LogKindImages{7, 8, 2, 4}; // each TLogKind's state image, set by the skin

    // The tabs', columns' and menu's texts.
    void ApplyLanguage();
    // Shows or hides the panel as the action's check mark says; the user's command (withSender) also
    // stores the choice in "UseLog" and the height.
    void UseLogActionExecute(bool withSender);
    void UseLogActionUpdate();
    void LogSplitterMoved();
    // tab: -2 binds the selected download's log anew with all sections, -1 keeps the tab while the same
    // log stays bound, 0 or more shows that tab.
    void FillLogView(int tab);
    // Drops the logs before the download list that holds them goes.
    void ForgetLogs();
    void SetLogTabCount(int count);
    // The bound log's sections started or ended.
    void RefreshLogTabs(const TDownloadFileData *record);
    void LogTabControlChange(int tab);
    void AppendLogItem(const TDownloadFileData *record, const TLogItem &item);
    // Inserts up to count older entries above the rows while the fill left some out.
    void FillOlderLogRows(int count);
    // The main tick: refills when the selected download's log is not the shown one or asked a refill.
    void CheckPendingLog();
    QList<int> LogColumnWidths() const;
    // The stored widths, each at least its column's minimum.
    void SetLogColumnWidths(const std::array<qint32, 3> &widths);
    // The text column takes what the list's width leaves beside the first two, at least its minimum.
    void LogListViewResize();
    bool IsLogTabControlEnabled() const;
    // The selected rows as lines to the clipboard (toClipboard) or to a log file.
    void CopyLogMenuItemClick(bool toClipboard);
    void SelectAllLogMenuItemClick();
    void LogPopupMenuPopup();
    // Shows the main window with the download's log.
    void ShowDownloadLog(qint32 id);
    void SaveLogToFile(const TLogList &log, const QString &defaultName);
    // Asks for a file in the data folder's "logs/" through ExportSaveDialog and writes the lines there.
    void SaveLinesToLogFile(const QStringList &lines, const QString &defaultName);
    // A whole log as lines of a log file: number, time and text, a text's further lines indented to it.
    static QStringList LogFileLines(const TLogList &log);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPopupMenu();
    void showLastRow();
    TDownloadFileData *selectedDownload() const;
    std::optional<QColor> rowColour(const TLogRow &row) const;
    QVariant rowImage(const TLogRow &row) const;
    void keepMinimumWidth(int column, int width);
    // Gives the shown panel wanted pixels, at least its minimum, leaving the list at least as much.
    void placePanel(int wanted);

    TMainForm &form;
    int height = 0;       // the panel's height while shown
    // The height waiting for the list side's first layout; 0 for a third of it.
    std::optional<int> pendingHeight;
    bool filling = false; // the panel sets its own tab
    QList<QIcon> styleKindImages; // until a skin gives its state images
};
