#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QComboBox;
class QToolBar;
class QToolButton;
class QWidget;
class TMainForm;

// The input history of the web searches, "search.hnt" in the temporary folder.
inline const QString SearchHistoryName = QStringLiteral("search");
// The portal search's category codes by index: 0 "all" to 6 "documents".
const QStringList &SiteSearchCategoryCodes();
// The entry of the web-search history for a query in a category, and the query an entry holds.
QString SearchHistoryEntry(const QString &query, int category);
QString SearchHistoryQuery(const QString &entry);
// The category of an entry; 0 for one that is not a number or names no category.
int SearchHistoryCategory(const QString &entry);
// The top that centres a box of boxHeight in a panel of panelHeight, a half rounded to the even neighbour.
int SearchBoxTop(int panelHeight, int boxHeight);

// The quick web-search box at the right of the toolbar: its text goes as a query to the portal's search
// page in the web panel, it shows a grey hint while empty and not focused, and its list offers the last
// queries.
class TQuickSearch final : public QObject
{
public:
    explicit TQuickSearch(TMainForm &form);

    QToolBar *SearchToolBar = nullptr;
    QWidget *PanelSearch = nullptr;
    QComboBox *SSComboBox_new = nullptr;
    QToolButton *FastSearchSpeedButton = nullptr;
    // The hint is the box's own text, in grey, so that a search can tell it from a query.
    QString SearchBoxHint;
    // The hint of the language applied before, replaced where the box still shows it.
    QString PreviousSearchBoxHint;

    // Searches the portal for query in category (0 to 6); an empty query or the hint tells the user instead.
    void SearchOnSite(const QString &query, int category);
    void UpdateSearchBoxHint();
    // The drop-down list: the ten newest queries of the search history; no list without history.
    void FillQuickSearchBox();
    // Centres the box in the panel and puts the button beside it.
    void LayoutSearchPanel();
    void FastSearchSpeedButtonClick();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool boxFocused() const;

    TMainForm &form;
    bool updatingHint = false;
};
