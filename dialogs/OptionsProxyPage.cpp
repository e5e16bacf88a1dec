/*
 * Ties the proxy page's widgets to the main window's TProxyList, of which it keeps no copy. The
 * rows of the list view are fetched from it on demand, and the three server boxes are filled from
 * it in list order, so a box's index is also a record's index. HTTP, HTTPS and FTP each have a
 * TProxyUse of tick box, action and server box, handled by shared helpers. Before a record is
 * deleted or moved, each box's choice is remembered by proxy ID and then restored at its new
 * index. Enabled states are worked out again in updateProxyPage on each signal that affects them.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "dialogs/OptionsF.h"
#include "dialogs/OwnerDataRows.h"
#include "dialogs/ProxyInfoF.h"
#include "foundation/AppContext.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProxyList.h"
#include "widgets/IMainForm.h"
#include "widgets/WindowHelpers.h"
#include "services/MainWindowServices.h"

// The proxy page: which of the user's proxies serve HTTP, HTTPS and FTP, and the proxy list itself, which
// every add, edit and delete saves at once, whatever becomes of the window.

namespace {

// Must equal the number of cells that ProxyListViewData fills in.
constexpr int ProxyColumns = 4;
constexpr int EditorOK = 1;
constexpr int DeleteQuestionSeconds = 60;
constexpr int FTPNoticeSeconds = 30;
const QString DefaultBypass = QStringLiteral("<local> 10.0.0.* 192.168.*.*");

// The index is taken by value because clear() resets the box's own; a caller may therefore pass
// the box's current index.
void fillProxyBox(QComboBox *box, const QStringList &texts, int index)
{
    box->clear();
    box->addItems(texts);
    // An index past the end selects nothing: index 2 with two texts gives -1. The call is needed
    // in any case, since adding items to an empty box may select the first one by itself.
    box->setCurrentIndex(index < box->count() ? index : -1);
}

} // namespace

void TOptionsForm::connectProxyPage()
{
    const auto use = [this](const char *box, const char *action, const char *server) {
        return TProxyUse{named<QCheckBox>(box), named<QAction>(action), named<QComboBox>(server)};
    };
    HTTPProxyUse = use("UseHTTPProxyCheckBox", "UseHTTPProxyAction", "HTTPProxyServerComboBox");
    HTTPSProxyUse = use("UseHTTPSProxyCheckBox", "UseHTTPSProxyAction", "HTTPSProxyServerComboBox");
    FTPProxyUse = use("UseFTPProxyCheckBox", "UseFTPProxyAction", "FTPProxyServerComboBox");
    UseIEProxySettingsAction = named<QAction>("UseIEProxySettingsAction");
    UseIEProxySettingsCheckBox = named<QCheckBox>("UseIEProxySettingsCheckBox");
    UseProxyLocalAddressBypassCheckBox = named<QCheckBox>("UseProxyLocalAddressBypassCheckBox");
    ProxyBypassAddressesEdit = named<QLineEdit>("ProxyBypassAddressesEdit");
    ResetProxyBypassBitBtn = named<QPushButton>("ResetProxyBypassBitBtn");
    ProxyAddAction = named<QAction>("ProxyAddAction");
    ProxyEditAction = named<QAction>("ProxyEditAction");
    ProxyDeleteAction = named<QAction>("ProxyDeleteAction");
    ProxyMoveUpAction = named<QAction>("ProxyMoveUpAction");
    ProxyMoveDownAction = named<QAction>("ProxyMoveDownAction");

    ProxyListView = named<QTreeView>("ProxyListView");
    // The model holds no proxies; it asks ProxyListViewData for a row's cells when the view needs
    // them.
    ProxyListRows = new TOwnerDataRows(
        ProxyColumns, [this](int row, QStringList &cells) { return ProxyListViewData(row, cells); }, this);
    ProxyListView->setModel(ProxyListRows);
    ProxyListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ProxyListView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing is offered the key presses and deleting the key releases, each through its own hook.
    new EventHook(ProxyListView, QEvent::KeyPress,
                  [this](QEvent *event) { ProxyListViewKeyDown(*static_cast<QKeyEvent *>(event)); });
    new EventHook(ProxyListView, QEvent::KeyRelease,
                  [this](QEvent *event) { ProxyListViewKeyUp(*static_cast<QKeyEvent *>(event)); });
    // A double click calls the method directly and passes by the action's enabled state, so the
    // method checks the row itself.
    connect(ProxyListView, &QAbstractItemView::doubleClicked, this, &TOptionsForm::ProxyEditActionExecute);

    connect(ProxyAddAction, &QAction::triggered, this, &TOptionsForm::ProxyAddActionExecute);
    connect(ProxyEditAction, &QAction::triggered, this, &TOptionsForm::ProxyEditActionExecute);
    connect(ProxyDeleteAction, &QAction::triggered, this, &TOptionsForm::ProxyDeleteActionExecute);
    connect(ProxyMoveUpAction, &QAction::triggered, this, &TOptionsForm::ProxyMoveUpActionExecute);
    connect(ProxyMoveDownAction, &QAction::triggered, this, &TOptionsForm::ProxyMoveDownActionExecute);
    connect(UseIEProxySettingsAction, &QAction::triggered, this,
            &TOptionsForm::UseIEProxySettingsActionExecute);
    connect(HTTPProxyUse.Action, &QAction::triggered, this, &TOptionsForm::UseHTTPProxyActionExecute);
    connect(HTTPSProxyUse.Action, &QAction::triggered, this, &TOptionsForm::UseHTTPSProxyActionExecute);
    connect(FTPProxyUse.Action, &QAction::triggered, this, &TOptionsForm::UseFTPProxyActionExecute);
    // activated comes only from the user's choice, so refilling a box from code does not run the
    // FTP check or mark a change.
    connect(HTTPProxyUse.Server, &QComboBox::activated, this,
            [this] { HTTPProxyServerComboBoxChange(true); });
    connect(HTTPSProxyUse.Server, &QComboBox::activated, this,
            [this] { HTTPSProxyServerComboBoxChange(true); });
    connect(FTPProxyUse.Server, &QComboBox::activated, this, &TOptionsForm::FTPProxyServerComboBoxChange);
    connect(UseProxyLocalAddressBypassCheckBox, &QCheckBox::toggled, this,
            [this] { UseProxyLocalAddressBypassCheckBoxClick(true); });
    connect(ResetProxyBypassBitBtn, &QPushButton::clicked, this, &TOptionsForm::ResetProxyBypassBitBtnClick);

    // What the enabled states and colours depend on.
    for (QAction *action :
         {UseIEProxySettingsAction, HTTPProxyUse.Action, HTTPSProxyUse.Action, FTPProxyUse.Action})
        connect(action, &QAction::toggled, this, &TOptionsForm::updateProxyPage);
    // This must follow setModel, which gives the view a new selection model; a connection made
    // earlier would be to the old one.
    connect(ProxyListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TOptionsForm::updateProxyPage);
    connect(ProxyListRows, &QAbstractItemModel::rowsInserted, this, &TOptionsForm::updateProxyPage);
    connect(ProxyListRows, &QAbstractItemModel::rowsRemoved, this, &TOptionsForm::updateProxyPage);
    // None of the signals above has come yet, so the first states are set here.
    updateProxyPage();
}

// Null while there is no main window. The callers on this page test for it.
TProxyList *TOptionsForm::proxyList() const
{
    return AppContext().MainWindow ? AppContext().MainWindow->ProxyServers() : nullptr;
}

// The pointers lead to members of the form, so they are not to be deleted, and a change through
// them is a change of the form.
QList<TOptionsForm::TProxyUse *> TOptionsForm::proxyUses()
{
    return {&HTTPProxyUse, &HTTPSProxyUse, &FTPProxyUse};
}

int TOptionsForm::selectedProxyRow() const
{
    const QModelIndexList rows = ProxyListView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// In a single-selection view the current row is also the selected one, so this raises
// selectionChanged and brings the move actions up to date.
void TOptionsForm::selectProxyRow(int row)
{
    ProxyListView->setCurrentIndex(ProxyListRows->index(row, 0));
}

// The idle updates of the page's actions, run whenever what they depend on changes.
void TOptionsForm::updateProxyPage()
{
    UseIEProxySettingsActionUpdate();
    UseHTTPProxyActionUpdate();
    UseHTTPSProxyActionUpdate();
    UseFTPProxyActionUpdate();
    ProxyAddActionUpdate();
    ProxyEditActionUpdate();
    ProxyMoveUpActionUpdate();
    ProxyMoveDownActionUpdate();
}

void TOptionsForm::RefreshProxyList()
{
    const WaitCursor hourglass;
    const TProxyList *list = proxyList();
    ProxyListRows->SetItemCount(list ? int(list->Records.size()) : 0);
    // An edit leaves the number of rows as it was, so the new cells show only after a repaint.
    ProxyListView->viewport()->update();
}

bool TOptionsForm::ProxyListViewData(int row, QStringList &cells)
{
    const TProxyList *list = proxyList();
    TProxyEntry entry;
    if (!list || !list->GetProxy(list->GetIDAt(row), entry)) {
        // The view asks for a row the list no longer has. The count is put right later because the
        // view is in the middle of its request here.
        ProxyListRows->SetItemCountLater(list ? int(list->Records.size()) : 0);
        return false;
    }
    // The order is that of the columns. ProxyDeleteActionExecute reads the server name back from
    // the first one.
    cells = {entry.Server, QString::number(entry.Port), ProxyTypeNames[entry.ProxyType], entry.User};
    return true;
}

void TOptionsForm::ProxyListViewKeyDown(const QKeyEvent &key)
{
    RunChangeKey(key, ProxyEditAction);
}

void TOptionsForm::ProxyListViewKeyUp(const QKeyEvent &key)
{
    RunDeleteKey(key, ProxyDeleteAction);
}

void TOptionsForm::ProxyAddActionUpdate()
{
    ProxyAddAction->setEnabled(true);
}

// Edit and delete have the same condition, so this one update serves both.
void TOptionsForm::ProxyEditActionUpdate()
{
    const bool selected = proxyList() && selectedProxyRow() >= 0;
    ProxyEditAction->setEnabled(selected);
    ProxyDeleteAction->setEnabled(selected);
}

void TOptionsForm::ProxyMoveUpActionUpdate()
{
    // This rules out both the first row and -1 for no selection.
    ProxyMoveUpAction->setEnabled(selectedProxyRow() > 0);
}

// A move needs a selected row.
void TOptionsForm::ProxyMoveDownActionUpdate()
{
    const int row = selectedProxyRow();
    // With three rows, row 1 can move down and row 2 cannot. The first test is needed because -1
    // would pass the second one.
    ProxyMoveDownAction->setEnabled(row >= 0 && row < ProxyListRows->ItemCount() - 1);
}

// Without a proxy list there is nowhere to add to.
void TOptionsForm::ProxyAddActionExecute()
{
    TProxyList *list = proxyList();
    if (!list)
        return;
    // The editor starts from an empty record and the list's next ID, and fills the record in.
    QString record;
    if (TProxyInfoForm(mainForm, this).Execute(record, list->NextID) == EditorOK) {
        list->AddRecord(record);
        RefreshProxyList();
        refillProxyBoxes();
    }
    // The three boxes are always filled alike, so one of them tells for all whether there is any
    // proxy. With none, as after a cancelled editor on an empty list, no use may stay ticked.
    if (HTTPProxyUse.Server->count() == 0)
        untickProxyUses();
    saveProxyList();
}

void TOptionsForm::ProxyEditActionExecute()
{
    TProxyList *list = proxyList();
    const int row = selectedProxyRow();
    if (!list || row < 0 || row >= list->Records.size())
        return;
    // The editor works on a copy, so cancelling it leaves the list as it was.
    QString record = list->Records[row];
    if (TProxyInfoForm(mainForm, this).Execute(record, 1) == EditorOK) {
        list->Records[row] = record;
        RefreshProxyList();
        // The record keeps its place, so each box may keep its index and only needs the new text.
        refillProxyBoxes();
    }
    saveProxyList();
}

void TOptionsForm::ProxyDeleteActionExecute()
{
    TProxyList *list = proxyList();
    const int row = selectedProxyRow();
    IMainWindowServices *window = AppContext().MainWindow;
    if (!list || !window || row < 0 || row >= list->Records.size())
        return;
    // Taken from the row while it still exists, for the question's text.
    const QString server = ProxyListRows->index(row, 0).data().toString();
    const TMessageBox question{
        .Icon = MessageBoxQuestion,
        .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13054),
        .Text = FormatTemplate(mainForm.LanguageText(TLanguageSection::UserMessages, 14162), server),
        .CountdownSeconds = DeleteQuestionSeconds,
        .Buttons = QStringLiteral("YES NO"),
        .DefaultButton = QStringLiteral("YES"),
        .Owner = this};
    if (window->ShowMessageBox(question) == MessageBoxYes) {
        // The IDs are read through the boxes' indexes, which name the right records only until the
        // removal. With IDs 5, 7 and 9 and a box at index 2, the box remembers 9 and comes back at
        // index 1 after row 0 is deleted.
        RememberProxySelections();
        list->Records.removeAt(row);
        RefreshProxyList();
        RestoreProxySelections();
        saveProxyList();
    }
    if (HTTPProxyUse.Server->count() == 0)
        untickProxyUses();
}

void TOptionsForm::ProxyMoveUpActionExecute()
{
    moveProxy(true);
}

void TOptionsForm::ProxyMoveDownActionExecute()
{
    moveProxy(false);
}

// The list is saved by the next add, edit or delete, or by the apply.
void TOptionsForm::moveProxy(bool up)
{
    TProxyList *list = proxyList();
    const int row = selectedProxyRow();
    if (!list)
        return;
    // As with a delete, the IDs must be read before the records change places.
    RememberProxySelections();
    // A refused move changes no record, so rows, selection and boxes stay as they are.
    if (!(up ? list->MoveUp(row) : list->MoveDown(row)))
        return;
    RefreshProxyList();
    // The selection follows the moved proxy, so pressing the button again moves the same one
    // further.
    selectProxyRow(up ? row - 1 : row + 1);
    RestoreProxySelections();
}

// Keeps each box's proxy ID in its Tag, or 0 without a list. It is half of a pair: the list is
// changed next, and RestoreProxySelections reads the tags.
void TOptionsForm::RememberProxySelections()
{
    const TProxyList *list = proxyList();
    for (const TProxyUse *use : proxyUses())
        use->Server->setProperty("Tag", list ? list->GetIDAt(use->Server->currentIndex()) : 0);
}

void TOptionsForm::RestoreProxySelections()
{
    const TProxyList *list = proxyList();
    QStringList texts;
    if (list)
        list->FillDisplayList(texts);
    bool lost = false;
    for (const TProxyUse *use : proxyUses()) {
        const qint32 remembered = use->Server->property("Tag").toInt();
        fillProxyBox(use->Server, texts, list ? int(list->IndexOfID(remembered)) : -1);
        // IDs are compared and not indexes: a proxy that only moved from index 2 to 1 is still the
        // same choice. A box that had the deleted proxy does not get its ID back, and that is a
        // change to apply.
        lost = lost || (list ? list->GetIDAt(use->Server->currentIndex()) : 0) != remembered;
    }
    if (lost)
        ApplyBtnStateChange();
}

// Each box keeps its index.
void TOptionsForm::refillProxyBoxes()
{
    QStringList texts;
    if (const TProxyList *list = proxyList())
        list->FillDisplayList(texts);
    for (const TProxyUse *use : proxyUses())
        fillProxyBox(use->Server, texts, use->Server->currentIndex());
}

// Each box unticked runs its action, which marks the change.
void TOptionsForm::untickProxyUses()
{
    for (const TProxyUse *use : proxyUses())
        use->Box->setChecked(false);
}

void TOptionsForm::saveProxyList()
{
    // A failed save is only logged. The list in memory keeps the change, and the next save tries
    // again.
    if (TProxyList *list = proxyList(); list && !list->Save())
        qWarning("The proxy list could not be saved to %s", qPrintable(list->FileName));
}

void TOptionsForm::UseHTTPProxyActionExecute()
{
    useProxyActionExecute(HTTPProxyUse);
}

void TOptionsForm::UseHTTPSProxyActionExecute()
{
    useProxyActionExecute(HTTPSProxyUse);
}

void TOptionsForm::UseFTPProxyActionExecute()
{
    useProxyActionExecute(FTPProxyUse);
}

// A proxy ticked for use while there is none asks for the first one at once.
void TOptionsForm::useProxyActionExecute(TProxyUse &use)
{
    // The box leads and the action is set to match it, whatever state the trigger left the action
    // in.
    use.Action->setChecked(use.Box->isChecked());
    ApplyBtnStateChange();
    const TProxyList *list = proxyList();
    if (!use.Box->isChecked() || (list && !list->Records.isEmpty()))
        return;
    // When the editor is cancelled on an empty list, this call has unticked all three uses by the
    // time it returns, the one just ticked included.
    ProxyAddActionExecute();
    // The refill kept the box's index of -1, so the new proxy has to be chosen here. The other two
    // boxes stay without a choice.
    if (use.Server->count() > 0)
        use.Server->setCurrentIndex(0);
}

void TOptionsForm::UseHTTPProxyActionUpdate()
{
    useProxyActionUpdate(HTTPProxyUse);
}

void TOptionsForm::UseHTTPSProxyActionUpdate()
{
    useProxyActionUpdate(HTTPSProxyUse);
}

void TOptionsForm::UseFTPProxyActionUpdate()
{
    useProxyActionUpdate(FTPProxyUse);
}

// The box stays usable either way; its colour tells whether its choice is in force.
void TOptionsForm::useProxyActionUpdate(const TProxyUse &use)
{
    // The action stays checked while the system's settings are in use, so the user's choice comes
    // back when those are switched off.
    const bool inForce = use.Action->isChecked() && !UseIEProxySettingsAction->isChecked();
    if (inForce)
        use.Server->setEnabled(true);
    SetInForceLook(use.Server, inForce);
}

void TOptionsForm::UseIEProxySettingsActionExecute()
{
    UseIEProxySettingsAction->setChecked(UseIEProxySettingsCheckBox->isChecked());
    ApplyBtnStateChange();
}

void TOptionsForm::UseIEProxySettingsActionUpdate()
{
    // A checked but disabled action does not count as using the system's settings.
    const bool system = UseIEProxySettingsAction->isChecked() && UseIEProxySettingsAction->isEnabled();
    bool anyUse = false;
    for (const TProxyUse *use : proxyUses()) {
        use->Action->setEnabled(!system);
        // Counts the checks and not the enabled states, so the loop's own disabling does not
        // affect it.
        anyUse = anyUse || use->Action->isChecked();
    }
    UseProxyLocalAddressBypassCheckBox->setEnabled(!system && anyUse);
    // Comes after setEnabled because it reads the box's enabled state. The false keeps a mere
    // refresh from marking a change.
    UseProxyLocalAddressBypassCheckBoxClick(false);
}

// The address field and its reset button follow the box only while the box is enabled as well as
// ticked; a ticked box made grey by the system's settings turns them off too.
void TOptionsForm::UseProxyLocalAddressBypassCheckBoxClick(bool byUser)
{
    const bool on =
        UseProxyLocalAddressBypassCheckBox->isEnabled() && UseProxyLocalAddressBypassCheckBox->isChecked();
    ProxyBypassAddressesEdit->setEnabled(on);
    SetInForceLook(ProxyBypassAddressesEdit, on);
    ResetProxyBypassBitBtn->setEnabled(on);
    if (byUser)
        ApplyBtnStateChange();
}

void TOptionsForm::ResetProxyBypassBitBtnClick()
{
    ProxyBypassAddressesEdit->setText(DefaultBypass);
}

void TOptionsForm::HTTPProxyServerComboBoxChange(bool byUser)
{
    refuseFTPProxy(HTTPProxyUse, byUser);
}

void TOptionsForm::HTTPSProxyServerComboBoxChange(bool byUser)
{
    refuseFTPProxy(HTTPSProxyUse, byUser);
}

// Takes back an FTP proxy chosen for HTTP or HTTPS while that use is ticked. With byUser false the
// choice is checked without marking a change.
void TOptionsForm::refuseFTPProxy(const TProxyUse &use, bool byUser)
{
    IMainWindowServices *window = AppContext().MainWindow;
    // The type is recognised by the text in the box, so this depends on the wording that
    // FillDisplayList gives.
    if (use.Box->isChecked() && use.Server->currentText().contains(QStringLiteral("(FTP"))) {
        const TMessageBox notice{.Icon = MessageBoxError,
                                 .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13052),
                                 .Text = mainForm.LanguageText(TLanguageSection::UserMessages, 14281),
                                 .CountdownSeconds = FTPNoticeSeconds,
                                 .Owner = this};
        if (window)
            window->ShowMessageBox(notice);
        // The choice is cleared even when no notice could be shown. The call does not raise
        // activated, so this method is not entered again.
        use.Server->setCurrentIndex(-1);
    }
    if (byUser && use.Box->isChecked())
        ApplyBtnStateChange();
}

// Any proxy type may serve FTP.
void TOptionsForm::FTPProxyServerComboBoxChange()
{
    // A server chosen for a use that is not ticked has no effect yet, so it is not marked as a
    // change.
    if (FTPProxyUse.Box->isChecked())
        ApplyBtnStateChange();
}
