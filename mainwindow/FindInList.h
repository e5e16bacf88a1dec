#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QAction;
class TFindStruct;
class TMainForm;

// The texts of a row that a search compares; none for a row without a record.
using TFindRowTexts = std::function<std::optional<QStringList>(int row)>;

struct TFindResult
{
    int Row = -1;       // the row to go to
    QList<int> Matches; // every matching row, in select-all mode
};

// Searches rows 0 to rowCount - 1 for text in any of their texts, ignoring case. startRow -1 searches from
// the first row; otherwise the first match after startRow. In select-all mode every row is compared and all
// matches are listed, but the start row itself is never the row to go to.
TFindResult FindMatchingRows(int rowCount, const TFindRowTexts &rowTexts, const QString &text, int startRow,
                             bool selectAll);

// Runs the find window on the search settings with the shown node's name; 1 when the user asked to search.
using TFindWindowRunner = std::function<int(TFindStruct &options, const QString &nodeName)>;

// Find in the list: Ctrl+F asks for a text, F3 goes to the next row of the download or history list whose
// switched-on texts hold it, or in select-all mode selects every such row.
class TFindInList final : public QObject
{
public:
    // An empty runner shows the program's find window.
    TFindInList(TMainForm &form, TFindWindowRunner findWindow);

    QAction *FindAction = nullptr;
    QAction *FindNextAction = nullptr;
    // The next search starts at the first row.
    bool FindFromStart = false;

    void FindActionExecute();
    void FindActionUpdate();
    void FindNextActionExecute();
    void FindNextActionUpdate();
    // The row the search lands on, -1 for none; selects every match in select-all mode.
    int FindInList();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Goes to the next row holding the search text, asking to start again from the top when none does.
    void findNext();
    std::optional<QStringList> rowTexts(int row) const;
    void selectRows(const QList<int> &rows);

    TMainForm &form;
    TFindWindowRunner findWindow;
};
