/*
 * Lists the site rules in a table whose cells SPListViewData fills from the rule list when the
 * model asks for a row. Adding, changing and deleting act on the rule list itself, after which
 * RefreshSiteList sets the row count and repaints. A row number in the view is also the rule's
 * index in the list, so sorting is done by the list and not by the view. Without a main window
 * sitePasswords returns null, and the page then shows no rows and keeps its change and delete
 * actions disabled.
 */
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeView>

#include "widgets/FormParts.h"
#include "dialogs/OptionsF.h"
#include "dialogs/OwnerDataRows.h"
#include "dialogs/SitePasswordF.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "foundation/ProxyList.h"
#include "widgets/IMainForm.h"
#include "widgets/WindowHelpers.h"
#include "services/MainWindowServices.h"

// The site manager page: the site rules in a list view. The rule list saves itself after every add,
// change, delete and sort, whatever becomes of the window.

namespace {

// Must equal the number of cells SPListViewData fills; the column indexes below follow the same
// order.
constexpr int SiteColumns = 8;
constexpr int PasswordColumn = 2;
constexpr int CategoryColumn = 3;
constexpr int FolderColumn = 4;
constexpr int OptionsSiteManagerPageDeleteQuestionSeconds = 60;

// The list belongs to the main window's services. The methods fetch it afresh and test for null
// instead of keeping the pointer in a field.
TSitePasswordList *sitePasswords()
{
    return AppContext().MainWindow ? AppContext().MainWindow->SitePasswords() : nullptr;
}

// The rule list numbers its sort keys by the order of the rule's fields, in which the folder comes before
// the category; the view shows the category first. Each column sorts by the field it shows.
qint32 sortKeyColumn(int column)
{
    // View column 3 becomes key 4 and view column 4 becomes key 3; column 1, like the others,
    // stays as it is.
    return column == CategoryColumn ? FolderColumn : column == FolderColumn ? CategoryColumn : column;
}

QString positiveNumber(qint32 value)
{
    // Zero and negative values give an empty cell, so 0 shows as blank and 4 as "4".
    return value > 0 ? QString::number(value) : QString();
}

QString categoryName(qint32 nodeID)
{
    const TMyNodeList *categories = AppContext().MainWindow ? AppContext().MainWindow->Categories() : nullptr;
    // Identifiers of 1 and below are not looked up and give an empty cell, as does an identifier
    // that FindNode does not know.
    const TMyNode *node = nodeID > 1 && categories ? categories->FindNode(nodeID) : nullptr;
    return node ? node->Name : QString();
}

QString proxyText(qint32 proxyID)
{
    const TProxyList *proxies = AppContext().MainWindow ? AppContext().MainWindow->ProxyServers() : nullptr;
    return proxyID > 0 && proxies ? proxies->GetDisplayText(proxyID) : QString();
}

} // namespace

void TOptionsForm::connectSiteManagerPage()
{
    ChangeSPAction = named<QAction>("ChangeSPAction");
    DeleteSPAction = named<QAction>("DeleteSPAction");
    SPListView = named<QTreeView>("SPListView");
    SPListRows = new TOwnerDataRows(
        SiteColumns, [this](int row, QStringList &cells) { return SPListViewData(row, cells); }, this);
    // The model is set before selectionModel is used further down, because setModel gives the view
    // a new selection model; a connection made to an earlier one would miss the changes.
    SPListView->setModel(SPListRows);
    SPListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    SPListView->setSelectionMode(QAbstractItemView::SingleSelection);
    SPListView->header()->setSectionsClickable(true);
    SPListView->header()->setSortIndicatorShown(true);
    showSortMark();
    // The change key is handled when it is pressed, the delete key when it is released.
    new EventHook(SPListView, QEvent::KeyPress,
                  [this](QEvent *event) { SPListViewKeyDown(*static_cast<QKeyEvent *>(event)); });
    new EventHook(SPListView, QEvent::KeyRelease,
                  [this](QEvent *event) { SPListViewKeyUp(*static_cast<QKeyEvent *>(event)); });
    // The slot takes no index from the signal; it works on the selected row, as the button and the
    // key do.
    connect(SPListView, &QAbstractItemView::doubleClicked, this, &TOptionsForm::ChangeSPActionExecute);
    connect(SPListView->header(), &QHeaderView::sectionClicked, this, &TOptionsForm::SPListViewColumnClick);
    connect(named<QPushButton>("AddSPSpeedButton"), &QPushButton::clicked, this,
            &TOptionsForm::AddSPSpeedButtonClick);
    connect(ChangeSPAction, &QAction::triggered, this, &TOptionsForm::ChangeSPActionExecute);
    connect(DeleteSPAction, &QAction::triggered, this, &TOptionsForm::DeleteSPActionExecute);

    // What the enabled states depend on.
    connect(SPListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TOptionsForm::ChangeSPActionUpdate);
    connect(SPListRows, &QAbstractItemModel::rowsRemoved, this, &TOptionsForm::ChangeSPActionUpdate);
    ChangeSPActionUpdate();
}

// Gives -1 when nothing is selected. ChangeSPActionExecute and DeleteSPActionExecute pass that
// straight to GetItem and rely on a null result for it.
int TOptionsForm::selectedSiteRow() const
{
    const QModelIndexList rows = SPListView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TOptionsForm::RefreshSiteList()
{
    const WaitCursor hourglass;
    const TSitePasswordList *rules = sitePasswords();
    SPListRows->SetItemCount(rules ? int(rules->GetCount()) : 0);
    // A changed rule leaves the row count as it was, so the visible rows are repainted explicitly
    // to have their cells read again.
    SPListView->viewport()->update();
}

// Returns false and leaves the cells alone when the list has no rule for the row, as can happen
// when the list has become shorter than the view's count.
bool TOptionsForm::SPListViewData(int row, QStringList &cells)
{
    const TSitePasswordList *rules = sitePasswords();
    const TSitePassword *rule = rules ? rules->GetItem(row) : nullptr;
    if (!rule) {
        // The count is corrected later and not at once, because the view is still in the middle of
        // reading this row.
        SPListRows->SetItemCountLater(rules ? int(rules->GetCount()) : 0);
        return false;
    }
    // The order of the cells is the order of the columns. The password appears as asterisks, one
    // per character, so five characters give "*****".
    cells = {rule->Site,
             rule->User,
             QString(rule->Password.size(), u'*'),
             categoryName(rule->NodeID),
             rule->SaveTo,
             positiveNumber(rule->MaxSections),
             positiveNumber(rule->MaxDownloads),
             proxyText(rule->ProxyID)};
    return true;
}

void TOptionsForm::ChangeSPActionUpdate()
{
    const bool selected = sitePasswords() && selectedSiteRow() >= 0;
    ChangeSPAction->setEnabled(selected);
    DeleteSPAction->setEnabled(selected);
}

// The site-rule window adds the rule to the list itself.
void TOptionsForm::AddSPSpeedButtonClick()
{
    // A null rule stands for a new one. The list is refreshed whatever the result of the window,
    // so nothing here depends on how it was closed.
    TSitePasswordForm(mainForm, this).Execute(nullptr);
    RefreshSiteList();
}

void TOptionsForm::ChangeSPActionExecute()
{
    const TSitePasswordList *rules = sitePasswords();
    // Without a selected rule no window opens and only the refresh below takes place.
    if (TSitePassword *rule = rules ? rules->GetItem(selectedSiteRow()) : nullptr)
        TSitePasswordForm(mainForm, this).Execute(rule);
    RefreshSiteList();
}

void TOptionsForm::DeleteSPActionExecute()
{
    TSitePasswordList *rules = sitePasswords();
    const int row = selectedSiteRow();
    const TSitePassword *rule = rules ? rules->GetItem(row) : nullptr;
    IMainWindowServices *window = AppContext().MainWindow;
    // The question needs both a rule to name and a window to ask through; otherwise the list is
    // just refreshed.
    if (rule && window) {
        const TMessageBox question{
            .Icon = MessageBoxQuestion,
            .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13054),
            .Text = FormatTemplate(mainForm.LanguageText(TLanguageSection::UserMessages, 14079), rule->Site),
            .CountdownSeconds = OptionsSiteManagerPageDeleteQuestionSeconds,
            .Buttons = QStringLiteral("YES NO"),
            .DefaultButton = QStringLiteral("YES"),
            .Owner = this};
        // Deletion goes by row index, and an answer other than YES keeps the rule.
        if (window->ShowMessageBox(question) == MessageBoxYes)
            rules->DeleteItem(row);
    }
    RefreshSiteList();
}

void TOptionsForm::SPListViewKeyDown(const QKeyEvent &key)
{
    RunChangeKey(key, ChangeSPAction);
}

void TOptionsForm::SPListViewKeyUp(const QKeyEvent &key)
{
    RunDeleteKey(key, DeleteSPAction);
}

// The list refreshes this page itself after sorting.
void TOptionsForm::SPListViewColumnClick(int column)
{
    TSitePasswordList *rules = sitePasswords();
    // A click on the password column sorts nothing and leaves the marked column as it was.
    if (rules && column != PasswordColumn) {
        rules->SortByColumn(sortKeyColumn(column));
        // The view's column is remembered, not the translated key: after a click on column 3 the
        // list sorts by key 4 while the mark belongs on 3.
        sortMarkedColumn = column;
    }
    // Needed after a password click as well, since the header has by then moved its mark to that
    // column.
    showSortMark();
}

// The header's own click handling moves the mark too; it is put where the list's order says.
void TOptionsForm::showSortMark()
{
    const TSitePasswordList *rules = sitePasswords();
    // A negative sort key means descending order. Without a list the mark is shown ascending.
    const bool descending = rules && rules->SortKey < 0;
    SPListView->header()->setSortIndicator(sortMarkedColumn,
                                           descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}
