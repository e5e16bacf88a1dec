#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "widgets/SearchHistory.h"

class QComboBox;
class QToolBar;
class QToolButton;
class QWidget;
class TMainForm;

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
