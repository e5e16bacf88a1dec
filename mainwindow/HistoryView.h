#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "foundation/DateTimeValue.h"

class QAction;
class QComboBox;
class QLabel;
class QToolButton;
class QWidget;
class THistoryFileData;
class TMainForm;
class TMyNodeList;

// History node ids: the fixed nodes, then the year nodes (History + year) and the month nodes
// (FirstHistoryMonth + n) made at run time.
namespace THistoryNodeID {
constexpr qint32 Today = 100001;
constexpr qint32 Yesterday = 100002;
constexpr qint32 Week = 100003;
constexpr qint32 Month = 100004;
constexpr qint32 FirstYear = 100101;
constexpr qint32 LastYear = 109999;
constexpr qint32 FirstHistoryMonth = 110000;
} // namespace THistoryNodeID

// The days a history node shows, as whole-day date-time values; both 0 for a node without a period.
struct THistoryPeriod
{
    TDateTime From = 0;
    TDateTime To = 0;
    bool operator==(const THistoryPeriod &) const = default;
};
// The period of node id on the day of now; nodes gives a month node its month and year.
THistoryPeriod HistoryPeriodOfNode(const TMyNodeList *nodes, qint32 id, TDateTime now);

// The history view: the panel above the list with its caption and search box, the switch between the
// download, web and history layouts, filling the list with the records of the shown period, the year
// and month nodes of the tree, deleting records, the summary, the tree menu's history commands and the
// history halves of the list commands. The records shown live in the list view's HistoryRows.
class THistoryView final : public QObject
{
public:
    // Builds the panel, hidden, at the top of listPanel, and the commands into the tree's menu.
    THistoryView(TMainForm &form, QWidget *listPanel);

    QWidget *HistoryPanel = nullptr;
    QLabel *HistoryCaption = nullptr; // the panel's caption
    QComboBox *SearchComboBox = nullptr;
    // Its "Tag" property is 1 while the list shows a search result.
    QToolButton *SFilesSpeedButton = nullptr;
    QToolButton *CloseHistoryBitBtn = nullptr;

    // Opens the history view.
    QAction *HistoryAction = nullptr;
    QAction *DeleteFromHistoryAction = nullptr;
    QAction *HistorySummaryAction = nullptr;
    QAction *UseHistoryAction = nullptr;
    QAction *HistoryOptionsAction = nullptr;

    void UpdateCommands();

    // Runs after the shown node changed between the download, web and history kinds.
    void SwitchViewLayout();
    // The history layout shows the panel with an empty search box and its input history.
    void ShowHistoryPanel(bool history);

    THistoryPeriod GetHistoryPeriod() const;
    // The period in the user's date format: one date, or "from - to"; empty without a period.
    static QString PeriodText(const THistoryPeriod &period);
    // Loads the records of the shown period, those matching search when it is not empty; the callers
    // draw the rows. Keeps the sort only with keepSort. The history file's answer.
    bool FillHistoryView(const QString &search, bool keepSort);
    // The panel's caption for the records loaded last: the period, the search, their count and size.
    void ShowHistoryCaption();
    QString HistoryRowsSizeText() const;
    bool SearchShown() const;

    // Rebuilds the year and month nodes from the history's months when the settings ask for it.
    void RebuildHistoryNodes();
    // After the options changed: the nodes, the tree and a shown history list anew.
    void RefreshHistoryTree();
    // Asks, then deletes the records of the shown period (all: every record); true when records remain.
    bool DeleteHistoryRange(bool all);
    // A download completed: its record joins the list when the shown period holds today.
    void AddHistoryRow(const QString &fileName, const QString &url, const QString &description, qint64 size,
                       TDateTime dateAdded, TDateTime dateDone);
    // A recorded download's file was replaced: its newest shown row names the new file and size.
    void ReplaceHistoryRow(const QString &url, const QString &oldFileName, const QString &newFileName,
                           qint64 size);

    void SFilesSpeedButtonClick();
    // Enter searches; true when the key was used.
    bool SearchComboBoxKeyDown(int key);
    // A right click on the shown history node drops a shown search result.
    void DropSearch();
    // Back to the download category shown before, or to all downloads while the tree is collapsed.
    void CloseHistoryBitBtnClick();
    void HistoryActionExecute();
    // While the search box or the search button has the focus, the button is bold and Return presses it.
    void SFilesSpeedButtonEnter();
    void SFilesSpeedButtonExit();

    void DeleteFromHistoryActionExecute();
    void HistorySummaryActionExecute();
    void UseHistoryActionExecute();
    void HistoryOptionsActionExecute();

    // The history halves of the list commands, on the selected rows.
    QList<THistoryFileData> SelectedRecords() const;
    void DeleteSelectedRecords(bool withFiles);
    // The add window with the first selected record's address, description and folder.
    void ShowSelectedRecordProperties();
    // The first selected record's address added again with its description, silently where the add
    // window is switched off.
    void RedownloadSelectedRecord();
    // One line per selected record: its URL, and its description when withDescription.
    QString SelectedURLsText(bool withDescription) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redrawAfterChange();
    void setSearchButtonBold(bool bold);

    TMainForm &form;
    QString shownSearch; // what the loaded records were searched for; empty for the whole period
};
