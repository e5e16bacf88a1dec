/*
 * Keeps the mirror list of the window: row 0 repeats the main URL and the rows below it are the
 * mirrors. Each row shows its URL without the password and keeps the full one in Qt::UserRole,
 * which duplicate checks, copying, pinging and MirrorsText read. Rows come from text, from the add
 * box or from a dropped link, and the first mirror brings row 0 in with it. Row 0 and URLComboBox
 * hold the same address, so handlers that may part them end with SyncMainURLRow, whose argument
 * says which side wins. After rows are added, removed or reordered, numberMirrorRows has to run.
 */
#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidget>
#include <functional>
#include <utility>
#include <vector>

#include "widgets/DialogRules.h"
#include "dialogs/FileInfoF.h"
#include "widgets/FormParts.h"
#include "dialogs/MirrorRows.h"
#include "widgets/DialogPickers.h"
#include "downloads/DownloadFileData.h"
#include "downloads/Mirrors.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/URL.h"
#include "integration/LinkDropTarget.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"
#include "transfer/PingThread.h"

namespace {

constexpr int numberColumn = 0;
constexpr int urlColumn = 1;
constexpr int proximityColumn = 2;
constexpr int fileInfoMirrorsMessageSeconds = 30;

// Hands the watched widget's key presses to onKey, which tells whether it took the key.
class KeyDownFilter final : public QObject
{
public:
    KeyDownFilter(QObject *parent, std::function<bool(const QKeyEvent &)> onKey)
        : QObject(parent), onKey(std::move(onKey))
    {
    }

protected:
    // Returning true stops the event here, so a key that onKey takes never reaches the list. The
    // type is tested first because the cast is valid only for a key press.
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == QEvent::KeyPress && onKey(*static_cast<QKeyEvent *>(event));
    }

private:
    std::function<bool(const QKeyEvent &)> onKey;
};

// Without a main window there is no clipboard to ask, and the add box then opens without a
// suggestion.
QString fileInfoMirrorsClipboardText()
{
    return AppContext().MainWindow ? AppContext().MainWindow->ClipboardText() : QString();
}

} // namespace

void TFileInfoForm::connectMirrorHandlers()
{
    // The slots take no arguments; connect drops the checked flag that QAction::triggered carries.
    const std::pair<QAction *, void (TFileInfoForm::*)()> handlers[] = {
        {AddMirrorAction, &TFileInfoForm::AddMirrorActionExecute},
        {DeleteMirrorAction, &TFileInfoForm::DeleteMirrorActionExecute},
        {EditMirrorAction, &TFileInfoForm::EditMirrorActionExecute},
        {CopyMirrorAction, &TFileInfoForm::CopyMirrorActionExecute},
        {ExchangeMirrorAction, &TFileInfoForm::ExchangeMirrorActionExecute},
        {UpMirrorAction, &TFileInfoForm::UpMirrorActionExecute},
        {DownMirrorAction, &TFileInfoForm::DownMirrorActionExecute},
        {PingAction, &TFileInfoForm::PingActionExecute},
        {FindMirrorsAction, &TFileInfoForm::FindMirrorsActionExecute},
    };
    for (const auto &[action, execute] : handlers)
        connect(action, &QAction::triggered, this, execute);

    // The menu's keys work while the list has the focus.
    AddMirrorAction->setShortcut(QKeySequence(Qt::Key_Insert));
    DeleteMirrorAction->setShortcut(QKeySequence(Qt::Key_Delete));
    CopyMirrorAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    for (QAction *action : {AddMirrorAction, DeleteMirrorAction, CopyMirrorAction, EditMirrorAction})
        action->setShortcutContext(Qt::WidgetShortcut);
    // A WidgetShortcut works only on widgets the action was added to, so this call is what gives
    // the list its keys. Ctrl+C in the URL box still copies the box's own text.
    MirrorsListView->addActions({AddMirrorAction, DeleteMirrorAction, CopyMirrorAction, EditMirrorAction});
    MirrorsPopupMenu = NewNamed<QMenu>(this, "MirrorsPopupMenu");
    MirrorsPopupMenu->addActions({AddMirrorAction, DeleteMirrorAction, CopyMirrorAction, EditMirrorAction});
    MirrorsListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The states are refreshed just before the menu opens. The position arrives in viewport
    // coordinates, hence the mapping through viewport().
    connect(MirrorsListView, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        MirrorActionsUpdate();
        MirrorsPopupMenu->popup(MirrorsListView->viewport()->mapToGlobal(position));
    });
    MirrorsListView->installEventFilter(
        new KeyDownFilter(this, [this](const QKeyEvent &key) { return MirrorsListViewKeyDown(key); }));
    connect(MirrorsListView->header(), &QHeaderView::sectionClicked, this,
            &TFileInfoForm::MirrorsListViewColumnClick);

    connect(MirrorsListView, &QTreeWidget::itemSelectionChanged, this, &TFileInfoForm::MirrorActionsUpdate);
    // Ping and Down depend on the row count, which can change while the selection stays the same,
    // so row signals refresh the actions too.
    connect(MirrorsListView->model(), &QAbstractItemModel::rowsInserted, this,
            &TFileInfoForm::MirrorActionsUpdate);
    connect(MirrorsListView->model(), &QAbstractItemModel::rowsRemoved, this,
            &TFileInfoForm::MirrorActionsUpdate);
    connect(URLComboBox, &QComboBox::editTextChanged, this, &TFileInfoForm::MirrorActionsUpdate);
    PingContext = new QObject(this);
}

// Replies to pings are tied to PingContext, so it is replaced together with the rows: a late reply
// for the old list must not write into the new one.
void TFileInfoForm::clearMirrors()
{
    MirrorsListView->clear();
    delete PingContext;
    PingContext = new QObject(this);
}

// Passing the list to the constructor appends the row and gives the list ownership. The row has no
// number or font yet; the caller runs numberMirrorRows once it has added all its rows.
QTreeWidgetItem *TFileInfoForm::addMirrorRow(const QString &url)
{
    auto *item = new QTreeWidgetItem(MirrorsListView);
    setMirrorRowURL(item, url);
    return item;
}

// Both values must change together. Setting the text alone would leave the old address for
// MirrorsText, copying and pinging.
void TFileInfoForm::setMirrorRowURL(QTreeWidgetItem *item, const QString &url)
{
    item->setText(urlColumn, URLWithoutPassword(url));
    item->setData(urlColumn, Qt::UserRole, url);
}

QString TFileInfoForm::mirrorRowURL(const QTreeWidgetItem *item)
{
    return item->data(urlColumn, Qt::UserRole).toString();
}

// The source is stored before the text, because setEditText emits editTextChanged and a handler
// that calls mainURL() must already find the new source.
void TFileInfoForm::showMainURL(const QString &url)
{
    ShownMainURLSource = url;
    URLComboBox->setEditText(URLWithoutPassword(url));
}

// The box shows no password, so the full URL last shown goes along to supply it. Comparisons with
// rows need this value and not the bare box text, since rows keep full URLs.
QString TFileInfoForm::mainURL() const
{
    return URLWithStoredPassword(URLComboBox->currentText().trimmed(), ShownMainURLSource);
}

// A mirror's number is its row index, so three rows read blank, 1, 2. Fonts are set on every row
// because a deletion can turn a mirror into row 0, which must become bold.
void TFileInfoForm::numberMirrorRows()
{
    QFont regular = MirrorsListView->font();
    QFont bold = regular;
    bold.setBold(true);
    for (int row = 0; row < MirrorsListView->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = MirrorsListView->topLevelItem(row);
        item->setText(numberColumn, row == 0 ? QString() : QString::number(row));
        for (int column = 0; column < MirrorsListView->columnCount(); ++column)
            item->setFont(column, row == 0 ? bold : regular);
    }
}

// Replaces the whole list. Text with only blank lines leaves it empty, without a lone main row.
// Row 0 is taken from mainURL(), so the main URL has to be shown before this is called.
void TFileInfoForm::SetMirrorsFromText(const QString &text)
{
    clearMirrors();
    QStringList mirrors;
    for (const QString &line : splitTextLines(text)) {
        if (!line.trimmed().isEmpty())
            mirrors.append(line.trimmed());
    }
    if (mirrors.isEmpty())
        return;
    addMirrorRow(mainURL());
    for (const QString &mirror : mirrors)
        addMirrorRow(mirror);
    numberMirrorRows();
}

// Returns the number of mirrors added, not counting row 0. With an empty list, main URL A and the
// lines A, B, B, the first line is skipped as the main URL, the second creates rows A and B, and
// the third is found by MirrorExists, so the result is 1. Emptiness is tested again for each line
// because the first accepted one creates row 0.
int TFileInfoForm::AddMirrorURLs(const QString &text)
{
    int added = 0;
    for (const QString &line : splitTextLines(text)) {
        const QString url = line.trimmed();
        const bool empty = MirrorsListView->topLevelItemCount() == 0;
        if (url.isEmpty() || MirrorExists(url, -1) ||
            url == (empty ? mainURL() : mirrorRowURL(MirrorsListView->topLevelItem(0))))
            continue;
        if (empty)
            addMirrorRow(mainURL());
        addMirrorRow(url);
        ++added;
    }
    numberMirrorRows();
    return added;
}

// Looks only at the mirrors; callers compare with the main URL themselves. The comparison is
// exact, password and letter case included. skipRow keeps an edited row from matching itself, and
// -1 skips none.
bool TFileInfoForm::MirrorExists(const QString &url, int skipRow) const
{
    for (int row = 1; row < MirrorsListView->topLevelItemCount(); ++row) {
        if (row != skipRow && mirrorRowURL(MirrorsListView->topLevelItem(row)) == url)
            return true;
    }
    return false;
}

// True copies row 0 into the box, for changes made in the list; false copies the box into row 0,
// for changes made to the main URL. An empty list has nothing to match.
void TFileInfoForm::SyncMainURLRow(bool takeFromList)
{
    QTreeWidgetItem *main = MirrorsListView->topLevelItem(0);
    if (!main || mirrorRowURL(main) == mainURL())
        return;
    if (takeFromList)
        showMainURL(mirrorRowURL(main));
    else
        setMirrorRowURL(main, mainURL());
}

// MirrorsEditable is set before the actions are refreshed, since MirrorActionsUpdate reads it.
// Copy and Ping do not depend on it.
void TFileInfoForm::SetMirrorsEnabled(bool enabled)
{
    MirrorsEditable = enabled;
    MirrorsListView->setEnabled(enabled);
    MirrorsTabSheet->setEnabled(enabled);
    SetInForceLook(MirrorsListView, enabled);
    MirrorActionsUpdate();
}

// Row 0 is left out because it is the main URL. The mirrors are joined with CR LF, passwords
// included, and a list without mirrors gives an empty string.
QString TFileInfoForm::MirrorsText() const
{
    QStringList mirrors;
    for (int row = 1; row < MirrorsListView->topLevelItemCount(); ++row)
        mirrors.append(mirrorRowURL(MirrorsListView->topLevelItem(row)));
    return mirrors.join(QStringLiteral("\r\n")).trimmed();
}

// Gives -1 when nothing is selected, which callers must check before using it as a row. If several
// rows are selected, the first in the returned list counts.
int TFileInfoForm::selectedMirrorRow() const
{
    const QList<QTreeWidgetItem *> selected = MirrorsListView->selectedItems();
    return selected.isEmpty() ? -1 : MirrorsListView->indexOfTopLevelItem(selected.first());
}

void TFileInfoForm::focusMirrorRow(int row)
{
    QTreeWidgetItem *item = MirrorsListView->topLevelItem(row);
    if (!item)
        return;
    MirrorsListView->setCurrentItem(item);
    item->setSelected(true);
    MirrorsListView->scrollToItem(item);
}

// Row 0 can be edited, deleted or moved down, but not moved up or exchanged with itself. With
// three rows, Down is on for rows 0 and 1 and off for row 2.
void TFileInfoForm::MirrorActionsUpdate()
{
    const int row = selectedMirrorRow();
    const int count = MirrorsListView->topLevelItemCount();
    const bool urlGiven = !URLComboBox->currentText().isEmpty();
    AddMirrorAction->setEnabled(MirrorsEditable);
    DeleteMirrorAction->setEnabled(MirrorsEditable && row >= 0);
    EditMirrorAction->setEnabled(MirrorsEditable && row >= 0);
    ExchangeMirrorAction->setEnabled(MirrorsEditable && row > 0 && urlGiven);
    UpMirrorAction->setEnabled(MirrorsEditable && row > 0);
    DownMirrorAction->setEnabled(MirrorsEditable && row >= 0 && row < count - 1);
    CopyMirrorAction->setEnabled(row >= 0);
    PingAction->setEnabled(count > 0);
    // The mirror search opens in the main window, which a modal window keeps out of reach.
    FindMirrorsAction->setEnabled(!GroupMode && !Modal && (PropertiesMode() || urlGiven));
}

// Returns true when the URL must not be used, after telling the user why; false means the caller
// may go on. Without a main window the refusal still stands, only without a message.
bool TFileInfoForm::refuseMirror(const QString &url, int skipRow)
{
    IMainWindowServices *window = AppContext().MainWindow;
    TMessageBox box;
    box.CountdownSeconds = fileInfoMirrorsMessageSeconds;
    box.Buttons = QStringLiteral("OK");
    box.DefaultButton = QStringLiteral("OK");
    box.Owner = this;
    box.StayOnTop = true;
    if (!TURL(url).Valid) {
        box.Icon = MessageBoxWarning;
        box.Caption = mainForm.LanguageText(TLanguageSection::UserMessages, 14110);
        box.Text = mainForm.LanguageText(TLanguageSection::UserMessages, 14111);
    } else if (MirrorExists(url, skipRow) || url == mainURL()) {
        box.Icon = MessageBoxError;
        box.Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13052);
        box.Text = mainForm.LanguageText(TLanguageSection::OtherForms, 30346);
    } else {
        return false;
    }
    if (window)
        window->ShowMessageBox(box);
    return true;
}

void TFileInfoForm::AddMirrorActionExecute()
{
    QString candidate;
    if (!DroppedMirrorURL.isEmpty()) {
        // The dropped URL is emptied as it is read, so the next use of the action asks the user
        // again instead of repeating the drop.
        candidate = std::exchange(DroppedMirrorURL, QString());
        QString options;
        // StripDownloadSuffix has to run first: the tests after it read what it leaves in
        // candidate and options. If the options yield no mirrors, the stripped URL goes on as an
        // ordinary candidate.
        if (StripDownloadSuffix(candidate, options, true) && !options.isEmpty() && candidate == mainURL() &&
            mainForm.AddMirrorsFromOptions(candidate, options))
            return;
    } else {
        const QString copied = fileInfoMirrorsClipboardText().trimmed();
        // The clipboard is only suggested when it holds a valid URL other than the main one;
        // otherwise the box opens empty.
        if (TURL(copied).Valid && copied != mainURL())
            candidate = copied;
        // The box stands over the window, which stays in sight.
        const bool answered = mainForm.Pickers().InputQuery(
            this, mainForm.LanguageText(TLanguageSection::OtherForms, 30347),
            mainForm.LanguageText(TLanguageSection::OtherForms, 30348), candidate);
        if (!answered)
            return;
        candidate = candidate.trimmed();
    }
    if (refuseMirror(candidate, -1))
        return;
    // The first mirror needs the main URL above it, or it would itself become row 0 and be taken
    // for the main one.
    if (MirrorsListView->topLevelItemCount() == 0)
        addMirrorRow(mainURL());
    addMirrorRow(candidate);
    numberMirrorRows();
    focusMirrorRow(MirrorsListView->topLevelItemCount() - 1);
}

// takeTopLevelItem hands the item over to the caller, so it is deleted here. Deleting row 0 of A,
// B, C moves B up, and the final sync makes B the main URL. Deleting B from A, B empties the list,
// and the box keeps A.
void TFileInfoForm::deleteMirrorRow(int row)
{
    delete MirrorsListView->takeTopLevelItem(row);
    // The main URL alone is no list of mirrors.
    if (MirrorsListView->topLevelItemCount() == 1)
        delete MirrorsListView->takeTopLevelItem(0);
    numberMirrorRows();
    if (QTreeWidgetItem *current = MirrorsListView->currentItem())
        current->setSelected(true);
    SyncMainURLRow(true);
}

void TFileInfoForm::DeleteMirrorActionExecute()
{
    const int row = selectedMirrorRow();
    if (row >= 0)
        deleteMirrorRow(row);
}

void TFileInfoForm::EditMirrorActionExecute()
{
    const int row = selectedMirrorRow();
    if (row < 0)
        return;
    // The old full URL is kept both to supply the password that the box does not show and to
    // recognise the row afterwards.
    const QString old = mirrorRowURL(MirrorsListView->topLevelItem(row));
    QString answer = URLWithoutPassword(old);
    const bool answered =
        mainForm.Pickers().InputQuery(this, mainForm.LanguageText(TLanguageSection::OtherForms, 30349),
                                      mainForm.LanguageText(TLanguageSection::OtherForms, 30348), answer);
    answer = URLWithStoredPassword(answer.trimmed(), old);
    // The list may have changed while the box was open.
    QTreeWidgetItem *item = MirrorsListView->topLevelItem(row);
    // The order matters: the item is tested for null before its URL is read, and refuseMirror
    // comes last because it shows a message.
    if (!answered || answer.isEmpty() || answer == old || !item || mirrorRowURL(item) != old ||
        refuseMirror(answer, row))
        return;
    setMirrorRowURL(item, answer);
    SyncMainURLRow(true);
}

// With rows A, B, C and C chosen, the box gets C, row 2 gets A, and the final sync writes C into
// row 0, giving C, B, A. The proximities change places with their URLs.
void TFileInfoForm::ExchangeMirrorActionExecute()
{
    const int row = selectedMirrorRow();
    // Read before showMainURL replaces it below.
    const QString oldMain = mainURL();
    if (row <= 0 || !TURL(oldMain).Valid)
        return;
    QTreeWidgetItem *main = MirrorsListView->topLevelItem(0);
    QTreeWidgetItem *chosen = MirrorsListView->topLevelItem(row);
    showMainURL(mirrorRowURL(chosen));
    // Row 0 must get the chosen URL before deleteMirrorRow runs, because that syncs from the list
    // and would put the old row 0 back into the box. It also frees chosen, so the proximity is
    // copied first.
    if (MirrorExists(oldMain, -1)) {
        // The old main URL stays listed as that other mirror; the chosen one is main now.
        setMirrorRowURL(main, mirrorRowURL(chosen));
        main->setText(proximityColumn, chosen->text(proximityColumn));
        deleteMirrorRow(row);
    } else {
        setMirrorRowURL(chosen, oldMain);
        const QString proximity = chosen->text(proximityColumn);
        chosen->setText(proximityColumn, main->text(proximityColumn));
        main->setText(proximityColumn, proximity);
    }
    SyncMainURLRow(false);
}

// Exchanges the contents and leaves the items in place, so numbers and fonts stay right without
// renumbering. The selection stays on the old row, and callers move it with focusMirrorRow.
void TFileInfoForm::swapMirrorRows(int first, int second)
{
    QTreeWidgetItem *a = MirrorsListView->topLevelItem(first);
    QTreeWidgetItem *b = MirrorsListView->topLevelItem(second);
    const QString url = mirrorRowURL(a);
    setMirrorRowURL(a, mirrorRowURL(b));
    setMirrorRowURL(b, url);
    const QString proximity = a->text(proximityColumn);
    a->setText(proximityColumn, b->text(proximityColumn));
    b->setText(proximityColumn, proximity);
}

// Moving row 1 up puts that mirror in row 0, and the sync makes it the main URL. Moving row 0 down
// has the same effect.
void TFileInfoForm::UpMirrorActionExecute()
{
    const int row = selectedMirrorRow();
    if (row <= 0)
        return;
    swapMirrorRows(row, row - 1);
    focusMirrorRow(row - 1);
    SyncMainURLRow(true);
}

void TFileInfoForm::DownMirrorActionExecute()
{
    const int row = selectedMirrorRow();
    if (row < 0 || row >= MirrorsListView->topLevelItemCount() - 1)
        return;
    swapMirrorRows(row, row + 1);
    focusMirrorRow(row + 1);
    SyncMainURLRow(true);
}

// Arrow keys may carry the keypad modifier, so it is masked out; any other modifier besides Alt
// lets the key pass. Alt+Up on the top row is still taken, though the handler does nothing.
bool TFileInfoForm::MirrorsListViewKeyDown(const QKeyEvent &key)
{
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return false;
    if (key.key() == Qt::Key_Up)
        UpMirrorAction->trigger();
    else if (key.key() == Qt::Key_Down)
        DownMirrorAction->trigger();
    else
        return false;
    return true;
}

void TFileInfoForm::CopyMirrorActionExecute()
{
    const int row = selectedMirrorRow();
    if (row < 0)
        return;
    // The stored URL is copied, password included, not the shown text.
    const QString url = mirrorRowURL(MirrorsListView->topLevelItem(row));
    copyToClipboard(url, url);
}

// Old proximities are cleared first, so a row without a usable host stays blank. The reply is
// matched by host and not by row, since rows may move or go before it arrives.
void TFileInfoForm::PingActionExecute()
{
    for (int row = 0; row < MirrorsListView->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = MirrorsListView->topLevelItem(row);
        item->setText(proximityColumn, QString());
        const TURL url(mirrorRowURL(item));
        if (!url.Valid || url.Host.isEmpty())
            continue;
        // PingContext goes with the window and with the list it was started for.
        TThreadedPing::Start(
            PingContext,
            [this](QObject *, const QString &host, const QString &error, qint32 roundTripMs) {
                PingResult(host, error, roundTripMs);
            },
            url.Host);
    }
}

void TFileInfoForm::PingResult(const QString &host, const QString &error, qint32 roundTripMs)
{
    const QString proximity = PingProximityText(error, roundTripMs);
    // One reply fills each row on that host, row 0 included; if those rows are gone, nothing is
    // written.
    for (int row = 0; row < MirrorsListView->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = MirrorsListView->topLevelItem(row);
        if (SameHost(TURL(mirrorRowURL(item)).Host, host))
            item->setText(proximityColumn, proximity);
    }
}

void TFileInfoForm::MirrorsListViewColumnClick(int column)
{
    MirrorSortColumn = column;
    // Row 0 stays the main URL: only the mirrors are sorted, stably, so equal rows keep their order.
    std::vector<std::pair<TMirrorRow, QTreeWidgetItem *>> rows;
    for (int row = 1; row < MirrorsListView->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = MirrorsListView->topLevelItem(row);
        rows.push_back({{row, item->text(urlColumn), item->text(proximityColumn)}, item});
    }
    // An insertion sort: a row climbs while the one above compares greater, and stops at an equal
    // one.
    for (std::size_t next = 1; next < rows.size(); ++next) {
        for (std::size_t at = next;
             at > 0 && CompareMirrorRows(rows[at - 1].first, rows[at].first, column) > 0; --at)
            std::swap(rows[at - 1], rows[at]);
    }
    // Remembered because taking rows out changes the current item. Taken items are not deleted, so
    // the pointer stays valid until they are inserted again.
    QTreeWidgetItem *current = MirrorsListView->currentItem();
    while (MirrorsListView->topLevelItemCount() > 1)
        MirrorsListView->takeTopLevelItem(1);
    QList<QTreeWidgetItem *> sorted;
    for (const auto &row : rows)
        sorted.append(row.second);
    MirrorsListView->insertTopLevelItems(1, sorted);
    numberMirrorRows();
    if (current) {
        MirrorsListView->setCurrentItem(current);
        current->setSelected(true);
    }
    SyncMainURLRow(true);
}

void TFileInfoForm::MirrorDrop(const TDragDropInfo &drop)
{
    if (drop.Kind != TDragDropInfo::LinkKind)
        return;
    // The URL is passed through this member, which AddMirrorActionExecute reads and empties. The
    // notice about links not taken follows once the add is done.
    DroppedMirrorURL = drop.URL;
    AddMirrorActionExecute();
    if (IMainWindowServices *window = AppContext().MainWindow; window && !drop.NotTaken.isEmpty()) {
        TMessageBox box = NotTakenLinksNotice(drop.NotTaken, mainForm.MainText(13053), mainForm.MainText(14572));
        box.Owner = this;
        box.StayOnTop = true;
        window->ShowMessageBox(box);
    }
}

void TFileInfoForm::FindMirrorsActionExecute()
{
    if (PropertiesMode()) {
        mainForm.OpenFindMirrorsPage(DownloadData->ID);
        return;
    }
    // Uses the box's text and not mainURL(), so a password the box does not show is not added. An
    // invalid URL opens nothing.
    const TURL url(URLComboBox->currentText().trimmed());
    if (url.Valid)
        mainForm.OpenFindMirrorsPageForUrl(url.BuildURL());
}
