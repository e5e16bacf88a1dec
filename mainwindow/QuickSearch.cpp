/*
 * Builds the search box with its button, keeps a grey hint in it and sends its text to the
 * portal's search page. The hint is real text in the edit line, so every search compares against
 * it, and changes of focus and text lead to UpdateSearchBoxHint to insert, remove or recolour it.
 * Those changes raise the signals that call the same method again; updatingHint breaks that
 * circle. A search also updates the form's history, saves it and refills the drop-down list from
 * it.
 */
#include "mainwindow/QuickSearch.h"

#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QScopedValueRollback>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <utility>

#include "foundation/AppContext.h"
#include "foundation/HistoryFiles.h"
#include "foundation/PortalSite.h"
#include "foundation/URL.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainToolBar.h"

namespace {

constexpr int MaxSearchHistory = 50;
// The history keeps 50 entries, but the list offers just the first ten.
constexpr int QueriesInList = 10;
constexpr int BoxWidth = 180;

// Offers its list only while it has one.
class TQuickSearchBox final : public QComboBox
{
public:
    using QComboBox::QComboBox;
    void showPopup() override
    {
        if (count() > 0)
            QComboBox::showPopup();
    }
};

} // namespace

int SearchBoxTop(int panelHeight, int boxHeight)
{
    // Halves go to the even neighbour under the default rounding mode: a panel of 31 and a box of
    // 24 give 3.5 and so 4, while a panel of 29 gives 2.5 and so 2.
    return int(std::nearbyint(panelHeight / 2.0 - boxHeight / 2.0));
}

TQuickSearch::TQuickSearch(TMainForm &form) : form(form)
{
    SearchToolBar = new QToolBar(&form);
    SearchToolBar->setObjectName(QStringLiteral("SearchToolBar"));
    SearchToolBar->setMovable(false);
    SearchToolBar->setFloatable(false);
    // The toolbar last in its line takes the rest of the width: the spacer keeps the box at its right end.
    auto *spacer = new QWidget(SearchToolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    SearchToolBar->addWidget(spacer);
    PanelSearch = new QWidget(SearchToolBar);
    PanelSearch->setObjectName(QStringLiteral("PanelSearch"));
    SSComboBox_new = new TQuickSearchBox(PanelSearch);
    SSComboBox_new->setObjectName(QStringLiteral("SSComboBox_new"));
    SSComboBox_new->setEditable(true);
    // Enter must not add the text to the list by itself; the items come from the history in
    // FillQuickSearchBox.
    SSComboBox_new->setInsertPolicy(QComboBox::NoInsert);
    SSComboBox_new->setFixedWidth(BoxWidth);
    FastSearchSpeedButton = new QToolButton(PanelSearch);
    FastSearchSpeedButton->setObjectName(QStringLiteral("FastSearchSpeedButton"));
    // Until a skin brings its picture: the desktop's search icon, or an arrow where the desktop has none.
    FastSearchSpeedButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    if (FastSearchSpeedButton->icon().isNull())
        FastSearchSpeedButton->setArrowType(Qt::RightArrow);
    FastSearchSpeedButton->setAutoRaise(true);
    PanelSearch->setMinimumHeight(SSComboBox_new->sizeHint().height() + 4);
    SearchToolBar->addWidget(PanelSearch);
    form.addToolBar(Qt::TopToolBarArea, SearchToolBar);

    connect(FastSearchSpeedButton, &QToolButton::clicked, this, &TQuickSearch::FastSearchSpeedButtonClick);
    connect(SSComboBox_new, &QComboBox::editTextChanged, this, &TQuickSearch::UpdateSearchBoxHint);
    connect(SSComboBox_new, &QComboBox::textActivated, this, &TQuickSearch::UpdateSearchBoxHint);
    // The line edit exists because setEditable(true) ran above. Both it and the box are watched,
    // as focus and key events can arrive at either.
    for (QObject *watched : {static_cast<QObject *>(PanelSearch), static_cast<QObject *>(SSComboBox_new),
                             static_cast<QObject *>(SSComboBox_new->lineEdit())})
        watched->installEventFilter(this);
    LayoutSearchPanel();
}

// Returning true for Enter ends the event here, so the box does not act on it as well. Everything
// else is passed on after its side effect.
bool TQuickSearch::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == PanelSearch)
            LayoutSearchPanel();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (watched != PanelSearch)
            UpdateSearchBoxHint();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched != PanelSearch && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            SearchOnSite(SSComboBox_new->currentText().trimmed(), 0);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TQuickSearch::FastSearchSpeedButtonClick()
{
    SearchOnSite(SSComboBox_new->currentText().trimmed(), 0);
}

bool TQuickSearch::boxFocused() const
{
    return SSComboBox_new->hasFocus() || SSComboBox_new->lineEdit()->hasFocus();
}

void TQuickSearch::UpdateSearchBoxHint()
{
    // setText and clear below emit editTextChanged, which is connected to this method. The nested
    // call returns here, and the rollback releases the flag however the method ends.
    if (updatingHint)
        return;
    const QScopedValueRollback guard(updatingHint, true);
    QLineEdit *edit = SSComboBox_new->lineEdit();
    // After a change of language the old hint is replaced where it is still shown, while text the
    // user typed stays. Clearing the old hint makes this a one-time step.
    if (!PreviousSearchBoxHint.isEmpty() && PreviousSearchBoxHint != SearchBoxHint) {
        if (edit->text() == PreviousSearchBoxHint)
            edit->setText(SearchBoxHint);
        PreviousSearchBoxHint.clear();
    }
    // Focus on a box showing the hint empties it for typing; leaving an empty box brings the hint
    // back. Any other text stays untouched.
    const bool focused = boxFocused();
    if (focused && edit->text() == SearchBoxHint)
        edit->clear();
    else if (!focused && edit->text().isEmpty())
        edit->setText(SearchBoxHint);
    // Starting from the parent's palette each time brings the normal text colour back once the
    // hint is gone.
    QPalette palette = edit->parentWidget()->palette();
    if (!focused && !SearchBoxHint.isEmpty() && edit->text() == SearchBoxHint)
        palette.setColor(QPalette::Text, Qt::gray);
    edit->setPalette(palette);
}

void TQuickSearch::SearchOnSite(const QString &query, int category)
{
    if (query.isEmpty() || query == SearchBoxHint) {
        form.ShowMessageBox({.Icon = MessageBoxWarning,
                             .Caption = form.MainText(30530),
                             .Text = form.MainText(30531),
                             .CountdownSeconds = 30,
                             .Buttons = QStringLiteral("OK"),
                             .DefaultButton = QStringLiteral("OK")});
        // With the box focused, the update removes the hint, so the user can type a query straight
        // away.
        SSComboBox_new->setFocus();
        UpdateSearchBoxHint();
        return;
    }
    // A category outside the table falls back to the first one instead of indexing past its ends.
    if (category < 0 || category >= SiteSearchCategoryCodes().size())
        category = 0;
    const QString queryPart = QStringLiteral("?category=") + SiteSearchCategoryCodes()[category] +
                              QStringLiteral("&ss=") + URLEncodeStr(query);
    // Entries differing only in case count as one, as in the program's other input histories.
    const QString entry = SearchHistoryEntry(query, category);
    // Removing the equal entry before prepending moves a repeated query to the front rather than
    // listing it twice.
    form.SearchHistory.removeIf(
        [&entry](const QString &e) { return e.compare(entry, Qt::CaseInsensitive) == 0; });
    form.SearchHistory.prepend(entry);
    // A new entry on a full history makes 51, and the oldest, at the end, is dropped.
    while (form.SearchHistory.size() > MaxSearchHistory)
        form.SearchHistory.removeLast();
    SaveHistoryFile(AppContext().TempDir, SearchHistoryName, form.SearchHistory);
    form.NavigateWebPanel(PortalSite().PortalSearchURL + queryPart, QString());
    FillQuickSearchBox();
}

void TQuickSearch::FillQuickSearchBox()
{
    // Refilling changes the edit text several times. Without the guard, the hint could be inserted
    // halfway through, while the box is briefly empty.
    const QScopedValueRollback guard(updatingHint, true);
    // clear() also empties the edit line, so what the user has typed is set aside and put back at
    // the end.
    const QString text = SSComboBox_new->currentText();
    SSComboBox_new->clear();
    for (const QString &entry : form.SearchHistory.mid(0, QueriesInList))
        SSComboBox_new->addItem(SearchHistoryQuery(entry));
    // Adding the first item to an empty combo box selects it and shows its text. Dropping the
    // selection undoes that, but empties the edit line too, so the text is restored after it.
    SSComboBox_new->setCurrentIndex(-1);
    SSComboBox_new->setEditText(text);
}

void TQuickSearch::LayoutSearchPanel()
{
    // Before the main toolbar exists, the layout is the one for icons without captions.
    const bool captions =
        form.MainToolBar && form.MainToolBar->ToolBar->toolButtonStyle() != Qt::ToolButtonIconOnly;
    const int left = captions ? 13 : 8;
    const int top = SearchBoxTop(PanelSearch->height(), SSComboBox_new->height());
    SSComboBox_new->move(left, top);
    // With the left edge at 8 and the box 180 wide, the button starts at 8 + 180 + 8 = 196; with
    // captions it starts at 201. The panel's minimum width then follows from the button's right
    // edge plus 4.
    FastSearchSpeedButton->move(left + SSComboBox_new->width() + 8, top - 1);
    PanelSearch->setMinimumWidth(FastSearchSpeedButton->x() + FastSearchSpeedButton->width() + 4);
}
