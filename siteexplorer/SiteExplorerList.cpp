/*
 * Fills and maintains the file list beside the tree: its columns, icons, sort marks, rows, note
 * and status panels. Columns have a fixed number and a position in the view that depends on which
 * are shown, and the header item stores the number so that either can be found from the other.
 * ShowFolderInList is the centre: it sorts the shown folder, writes its rows and then renews the
 * note, the counts and the selection text. ApplySkin has to load the icons before rows or sort
 * marks can use them. Rows hold plain pointers to the folder nodes, so the nodes must outlive the
 * rows.
 */
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QToolBar>
#include <QTreeWidget>

#include "foundation/AppContext.h"
#include "foundation/ColumnLayouts.h"
#include "foundation/DateTimeValue.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/ShownDates.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/URL.h"
#include "widgets/DateCellWidth.h"
#include "widgets/WindowHelpers.h"
#include "siteexplorer/ExplorerToolBar.h"
#include "services/MainWindowServices.h"
#include "siteexplorer/ExplorerImages.h"
#include "siteexplorer/ExplorerRoles.h"
#include "siteexplorer/SiteExplorerF.h"
#include "widgets/IMainForm.h"
#include "widgets/SkinImages.h"

namespace {

// Column numbers, not positions in the view. They index the visibility flags, the stored widths
// and minimumWidths; captions and sort keys use the number plus one.
enum TListColumn : int
{
    NameColumn = 0,
    TypeColumn = 1,
    SizeColumn = 2,
    DateTimeColumn = 3,
    URLColumn = 4,
    ColumnCount = 5
};

// Indexes into both LVIconsImageList and IconNames, whose first five entries ApplySkin writes in
// this order.
enum TListImage : int
{
    ListFolderListed = 0,
    ListFolderNotListed = 1,
    ListFolderFailed = 2,
    ListSortUp = 3,
    ListSortDown = 4
};

// By column number and before scaling; ScaleByDPI is applied where they are used.
constexpr std::array<int, ColumnCount> minimumWidths = {100, 50, 50, 50, 50};

constexpr int WaitingForConnectionText = 34502; // other forms
constexpr int ListingFolderText = 34503;

// Without a main window the size is the bare count of bytes.
QString siteExplorerListSizeText(qint64 bytes)
{
    IMainWindowServices *main = AppContext().MainWindow;
    return main ? main->SizeToText(2, 1, bytes) : QString::number(bytes);
}

// A date of zero or less counts as unknown and leaves the cell empty.
QString dateText(TDateTime date)
{
    return date > 0 ? ShownDateTimeText(fromDateTimeValue(date), QLocale()) : QString();
}

// What the list shows as a node's address: never the login.
QString listURL(const TFileFolder *node)
{
    const TMainHost *host = node->MainHost();
    return host ? host->Address() + node->Path() : node->Path();
}

// Visits the folder itself before its children, files included, going down to the leaves.
void walkNodes(TFileFolder *folder, const std::function<void(TFileFolder *)> &visit)
{
    visit(folder);
    for (int i = 0; i < folder->ChildCount(); ++i)
        walkNodes(folder->Child(i), visit);
}

} // namespace

// Gives null for a null item and for a row without a stored node, so callers test the result
// alone.
TFileFolder *TSiteExplorerForm::ItemFolder(const QTreeWidgetItem *item)
{
    return item ? static_cast<TFileFolder *>(item->data(0, NodeRole).value<void *>()) : nullptr;
}

std::array<bool, 5> TSiteExplorerForm::shownColumns()
{
    std::array<bool, 5> shown = {true, false, false, false, false};
    if (TProgrammOptions *options = Options())
        shown = options->FTPExplorerColumnVisible;
    // The name column can't be hidden, whatever the options hold. BuildColumns relies on it to
    // have at least one column.
    shown[NameColumn] = true;
    return shown;
}

int TSiteExplorerForm::ColumnNumberAt(int position) const
{
    const QVariant number = ListView->headerItem()->data(position, ColumnNumberRole);
    // Before BuildColumns has stored a number in the header, position and number are taken to be
    // the same.
    return number.isValid() ? number.toInt() : position;
}

void TSiteExplorerForm::ApplySkin(bool keepLayout)
{
    // The nodes' cached file icons point into the old list.
    for (const auto &host : Hosts) {
        // Cached indexes go back to -1, which makes ShowFolderInList look the icon up again in the
        // new list.
        if (host->Root)
            walkNodes(host->Root.get(), [](TFileFolder *node) { node->IconIndex = -1; });
    }
    const TSkinImages *skin = mainForm.SkinInUse();
    FTPExpTreeViewImageList = ExplorerImageStrip(style(), skin ? skin->FTPExpTreeViewImageList : TImageList());
    // Replacing both lists whole also drops the file type icons added since the last call. The
    // images and the names below are parallel, and their order must stay that of TListImage.
    LVIconsImageList = {FTPExpTreeViewImageList[ImageFolderListed], FTPExpTreeViewImageList[ImageFolderNotListed],
                        FTPExpTreeViewImageList[ImageFolderFailed], FTPExpTreeViewImageList[ImageSortUp],
                        FTPExpTreeViewImageList[ImageSortDown]};
    IconNames = {QStringLiteral("folder"), QStringLiteral("grayfolder"), QStringLiteral("errorfolder"),
                 QStringLiteral("SortUP"), QStringLiteral("SortDown")};
    ExplorerToolBar->ApplyToolBarImages();
    // With keepLayout just the images are replaced; the tool bar's look and the tree are left as
    // they are.
    if (keepLayout)
        return;
    ExplorerToolBar->ApplyToolBarLook();
    ExplorerToolBar->ToolBar->update();
    RebuildTree();
}

// Returns an extension's place in the icon list, adding its icon on first use. The five fixed
// icons hold 0 to 4, so the first extension added gets 5, and a later request for it in other
// letter case finds 5 again. A result of -1 means no icon and isn't remembered in the list.
int TSiteExplorerForm::GetExtensionIconIndex(const QString &extension)
{
    for (qsizetype index = 0; index < IconNames.size(); ++index) {
        if (IconNames[index].compare(extension, Qt::CaseInsensitive) == 0)
            return int(index);
    }
    if (extension.contains(u' ') || extension.contains(u','))
        return -1;
    const QIcon icon = FileTypeIcon(extension);
    if (icon.isNull())
        return -1;
    // Image and name are appended together, since one index serves both lists.
    LVIconsImageList.append(icon);
    IconNames.append(extension);
    return int(IconNames.size() - 1);
}

// Rebuilds the columns from the options. The initial call makes only the columns; later calls also
// refill the list and show a wait cursor meanwhile.
void TSiteExplorerForm::BuildColumns(bool initial)
{
    if (!initial)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    ListView->clear();
    const std::array<bool, 5> shown = shownColumns();
    TProgrammOptions *options = Options();
    QList<int> numbers;
    for (int number = 0; number < ColumnCount; ++number) {
        if (shown[size_t(number)])
            numbers.append(number);
    }
    ListView->setColumnCount(int(numbers.size()));
    QTreeWidgetItem *header = ListView->headerItem();
    for (int position = 0; position < numbers.size(); ++position) {
        const int number = numbers[position];
        // ColumnNumberAt reads this back, and methods that start from a position depend on it.
        // With the type and date columns hidden, positions 0, 1 and 2 hold the numbers 0, 2 and 4.
        header->setData(position, ColumnNumberRole, number);
        header->setText(position, ColumnCaptions[size_t(number + 1)]);
        header->setTextAlignment(position, number == SizeColumn ? Qt::AlignRight | Qt::AlignVCenter
                                                                : Qt::AlignLeft | Qt::AlignVCenter);
        const int stored = options ? options->FTPExplorerColumnWidth[size_t(number)] : minimumWidths[size_t(number)];
        // Only the minimum is scaled, not the stored width. At a scale of one, a stored 30 for the
        // size column becomes 50, while a stored 120 stays.
        int width = std::max(stored, ScaleByDPI(minimumWidths[size_t(number)]));
        // At their default widths the dates and sizes columns show the language's widest date and size whole; a
        // chosen width stays.
        if (stored == FTPExplorerDefaultColumnWidths[size_t(number)]) {
            if (number == DateTimeColumn)
                width = std::max(width, DateTimeCellWidth(*ListView));
            else if (number == SizeColumn)
                width = std::max(width, SizeCellWidth(*ListView, siteExplorerListSizeText));
        }
        ListView->setColumnWidth(position, width);
    }
    // The URL column takes the room the others leave.
    ListView->header()->setStretchLastSection(numbers.last() == URLColumn);
    LVCTypeAction->setChecked(shown[TypeColumn]);
    LVCSizeAction->setChecked(shown[SizeColumn]);
    LVCDateTimeAction->setChecked(shown[DateTimeColumn]);
    LVCURLAction->setChecked(shown[URLColumn]);
    if (!initial) {
        // Pending events are handled while the list is still empty, before the refill below
        // measures the viewport in fitNameColumn. Slots may therefore run here, in the middle of
        // the rebuild.
        QApplication::processEvents();
        // Null stands for the folder shown last.
        ShowFolderInList(nullptr, false);
    }
    applyGridLines();
    // Needs the captions in place, as the sorted column is found by its header text.
    setSortMarks();
    if (!initial)
        QApplication::restoreOverrideCursor();
}

void TSiteExplorerForm::applyGridLines()
{
    const TProgrammOptions *options = Options();
    const bool gridLines = options && options->UseListViewGridLines;
    // An item rule of a style sheet takes the selected row's highlight away, which would leave its light
    // text on the white of the list: the selected rows get the highlight back in the same sheet.
    const QString sheet = QStringLiteral("QTreeView::item { border-right: 1px solid palette(midlight);"
                                         " border-bottom: 1px solid palette(midlight); }"
                                         "QTreeView::item:selected { background: palette(highlight);"
                                         " color: palette(highlighted-text); }");
    // An empty sheet takes the lines away again when the option is off or there are no options.
    for (QTreeWidget *view : {ListView, LogListView})
        view->setStyleSheet(gridLines ? sheet : QString());
}

TSiteExplorerForm *TSiteExplorerForm::Open()
{
    // Gives null when no site explorer is registered or the registered object is of another type.
    return dynamic_cast<TSiteExplorerForm *>(AppContext().SiteExplorer);
}

const QWidget *TSiteExplorerForm::FileList() const
{
    return ListView;
}

void TSiteExplorerForm::ApplyMainWindowLook(const QFont &font)
{
    QFont own = this->font();
    own.setFamily(font.family());
    // Qt reports -1 for a font sized in pixels; the window then keeps its own point size.
    if (font.pointSize() > 0)
        own.setPointSize(font.pointSize());
    setFont(own);
    applyGridLines();
}

// Puts a column that became too narrow back to its scaled minimum. The last column is exempt while
// it stretches, because its width is whatever the others leave. The width set here equals the
// minimum, so a resize notice caused by it changes nothing further.
void TSiteExplorerForm::keepMinimumWidth(int position, int, int width)
{
    const int minimum = ScaleByDPI(minimumWidths[size_t(ColumnNumberAt(position))]);
    if (width < minimum && !(position == ListView->columnCount() - 1 && ListView->header()->stretchLastSection()))
        ListView->setColumnWidth(position, minimum);
}

// SortBy is the column number plus one, negative for the reverse direction. With -3 the caption at
// index 3, the size, is looked for and gets the SortDown image. The clamp turns 0 into 1, the name
// column. If the sorted column is hidden, no header matches and no mark appears.
void TSiteExplorerForm::setSortMarks()
{
    const QString marked = ColumnCaptions[size_t(std::clamp(std::abs(SortBy), 1, 5))];
    const QString mark = SortBy < 0 ? QStringLiteral("SortDown") : QStringLiteral("SortUp");
    int image = -1;
    for (qsizetype index = 0; index < IconNames.size() && image < 0; ++index) {
        // Letter case must be ignored: the list holds "SortUP", while the name looked for is
        // "SortUp".
        if (IconNames[index].compare(mark, Qt::CaseInsensitive) == 0)
            image = int(index);
    }
    QTreeWidgetItem *header = ListView->headerItem();
    for (int position = 0; position < ListView->columnCount(); ++position) {
        const bool withMark = header->text(position) == marked && image >= 0;
        header->setIcon(position, withMark ? LVIconsImageList[image] : QIcon());
        // Columns without the mark are written too, which clears the one left from the previous
        // sort.
        header->setData(position, ImageRole, withMark ? QVariant(image) : QVariant());
    }
}

void TSiteExplorerForm::ListViewColumnClick(int position)
{
    const int key = ColumnNumberAt(position) + 1;
    // A new column starts ascending and a repeated click flips the sign: clicking the size column,
    // number 2, gives 3, then -3, then 3 again.
    SortBy = key == std::abs(SortBy) ? -SortBy : key;
    setSortMarks();
    if (TProgrammOptions *options = Options())
        options->Settings().WriteSetting(QStringLiteral("FTPExpSortByIndex"), QString::number(SortBy));
    ShowFolderInList(nullptr, false);
    for (const auto &host : Hosts)
        ShowHost(host.get(), nullptr);
}

QList<int> TSiteExplorerForm::columnWidths() const
{
    // Widths are returned by column number, with 0 for a hidden column. With only the type column
    // hidden, entry 1 is 0 and position 1 fills entry 2.
    QList<int> widths(ColumnCount, 0);
    for (int position = 0; position < ListView->columnCount(); ++position)
        widths[ColumnNumberAt(position)] = ListView->columnWidth(position);
    return widths;
}

void TSiteExplorerForm::ToggleColumn(int number)
{
    TProgrammOptions *options = Options();
    if (!options)
        return;
    // The present widths must reach the options before the rebuild, since BuildColumns takes its
    // widths from there and would otherwise undo what the user has dragged.
    const QList<int> widths = columnWidths();
    options->SaveFTPExplorerColumns(&widths, true, false);
    options->FTPExplorerColumnVisible[size_t(number)] = !options->FTPExplorerColumnVisible[size_t(number)];
    BuildColumns(false);
}

// Refills the list from a folder's children; a null folder means the one shown last. Rows are made
// in two passes over the sorted children, the parent link and folders first and the files after
// them, so files come below folders in either sort direction.
void TSiteExplorerForm::ShowFolderInList(TFileFolder *folder, bool onlyIfSelected)
{
    // Override cursors stack in Qt, so this pair may nest inside the one in BuildColumns. Each set
    // needs its own restore at the end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ListView->setUpdatesEnabled(false);
    ListView->clear();
    if (!folder)
        folder = ShownFolder;
    int folders = 0;
    int files = 0;
    qint64 total = 0;
    if (folder && (!onlyIfSelected || NodeFolder(TreeView->currentItem()) == folder)) {
        ShownFolder = folder;
        folder->Sort(SortBy);
        const std::array<bool, 5> shown = shownColumns();
        std::array<int, 5> positions{};
        int position = 0;
        // Turns column numbers into positions, -1 for hidden ones, counting in the same order as
        // BuildColumns. With name, size and address shown, the result is 0, -1, 1, -1, 2.
        // setColumn skips a text whose column is hidden.
        for (int number = 0; number < ColumnCount; ++number)
            positions[size_t(number)] = shown[size_t(number)] ? position++ : -1;
        const auto setColumn = [&positions](QTreeWidgetItem *item, int number, const QString &text) {
            if (positions[size_t(number)] >= 0)
                item->setText(positions[size_t(number)], text);
        };
        // Creating the row with the list as parent appends it and gives the list ownership; the
        // node is only pointed to. The name goes to position 0 directly because that column is
        // always shown.
        const auto newItem = [&](TFileFolder *node, int image) {
            auto *item = new QTreeWidgetItem(ListView);
            item->setText(0, EscapeHiddenChars(node->Name()));
            item->setData(0, NodeRole, QVariant::fromValue<void *>(node));
            if (image >= 0 && image < LVIconsImageList.size()) {
                item->setIcon(0, LVIconsImageList[image]);
                item->setData(0, ImageRole, image);
            }
            setColumn(item, DateTimeColumn, dateText(node->Date()));
            setColumn(item, URLColumn, listURL(node));
            if (positions[SizeColumn] >= 0)
                item->setTextAlignment(positions[SizeColumn], Qt::AlignRight | Qt::AlignVCenter);
            return item;
        };
        for (int i = 0; i < folder->ChildCount(); ++i) {
            TFileFolder *child = folder->Child(i);
            if (child->Kind() == fkParentLink) {
                const TFileFolder *parent = folder->Parent();
                // The link takes the state of the folder it leads to, but only the not listed
                // state has its own picture here; a failed parent gets the ordinary folder. The
                // link isn't counted as a folder.
                newItem(child, parent && parent->ListState() == lsNotListed ? ListFolderNotListed : ListFolderListed);
            } else if (child->Kind() == fkFolder) {
                const int state = child->ListState();
                newItem(child, state == lsListed   ? ListFolderListed
                               : state == lsFailed ? ListFolderFailed
                                                   : ListFolderNotListed);
                ++folders;
            }
        }
        TProgrammOptions *options = Options();
        const int filterMode = options ? options->UseFilterModeFTPExp : 0;
        const QString filter = filterMode == 1   ? options->DownloadExtensions
                               : filterMode == 2 ? options->FTPExpDownloadExtensions
                                                 : QString();
        // Spaces on both sides let only whole entries match: in " ZIP RAR " the text " RAR " is
        // found, but " RA " is not.
        const QString paddedFilter = u' ' + filter + u' ';
        for (int i = 0; i < folder->ChildCount(); ++i) {
            TFileFolder *child = folder->Child(i);
            if (child->Kind() != fkFile)
                continue;
            // Only the part after the last dot counts, so "a.tar.gz" gives "gz". A name with no
            // dot, or ending in one, has no extension and passes the filter.
            const qsizetype dot = child->Name().lastIndexOf(u'.');
            const QString extension = dot < 0 ? QString() : child->Name().mid(dot + 1);
            // The list is used as stored: its extensions are expected in capitals.
            if (!filter.isEmpty() && !extension.isEmpty() &&
                !paddedFilter.contains(u' ' + extension.toUpper() + u' '))
                continue;
            // The index is kept in the node, so the lookup is skipped the next time this folder is
            // shown. A node without an icon stays at -1 and is looked up again.
            if (child->IconIndex == -1)
                child->IconIndex = GetExtensionIconIndex(extension);
            QTreeWidgetItem *item = newItem(child, child->IconIndex);
            setColumn(item, TypeColumn, extension);
            // An empty file gets a blank size cell. Files the filter skipped never come this far,
            // so they are missing from the count and the total as well.
            setColumn(item, SizeColumn,
                      child->Size() > 0 ? siteExplorerListSizeText(child->Size()) : QString());
            ++files;
            total += child->Size();
        }
        // With the focus in the list, the first row is selected when nothing else is. NoUpdate
        // moves the current item there without touching that selection.
        if (ListView->topLevelItemCount() > 0 && ListView->selectedItems().isEmpty() && ListView->hasFocus()) {
            ListView->topLevelItem(0)->setSelected(true);
            if (ListView->isVisible())
                ListView->setCurrentItem(ListView->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
        }
    }
    ListView->setUpdatesEnabled(true);
    fitNameColumn();
    // The rows must be complete before this call, which shows a note only over an empty list.
    ShowListNote();
    showCounts(folders, files, total);
    UpdateSelectionPanel();
    QApplication::restoreOverrideCursor();
}

// Names are what the list is read by: their column widens to them, up to half the list, taking the room
// from the stretching address column; a width the user chose wider stays.
void TSiteExplorerForm::fitNameColumn()
{
    // Read before resizeColumnToContents overwrites it. In a viewport 600 wide, contents of 400
    // are cut to 300: a column of 100 grows to 300 and one of 350 stays. A width reached here
    // counts as chosen next time, so going to a folder with shorter names doesn't narrow the
    // column.
    const int chosen = ListView->columnWidth(NameColumn);
    ListView->resizeColumnToContents(NameColumn);
    const int fitted = std::min(ListView->columnWidth(NameColumn), ListView->viewport()->width() / 2);
    ListView->setColumnWidth(NameColumn, std::max(chosen, fitted));
}

void TSiteExplorerForm::ShowListNote()
{
    const TFileFolder *folder = ShownFolder;
    const TMainHost *host = folder ? folder->MainHost() : nullptr;
    QString note;
    // The parent link is a row too, so a folder showing just ".." gets no note. Otherwise the
    // first match wins: a failure goes before waiting in the queue, and that before listing in
    // progress. A folder listed and found empty matches none of them.
    if (!folder || !host || ListView->topLevelItemCount() > 0)
        note.clear();
    else if (folder->ListState() == lsFailed)
        note = ListingFailedText(folder);
    else if (host->Queue.contains(folder))
        note = other(WaitingForConnectionText);
    else if (folder->ListState() == lsListing && !folder->ListedNow)
        note = other(ListingFolderText);
    ListNote->setText(note);
    ListNote->setVisible(!note.isEmpty());
}

void TSiteExplorerForm::showCounts(int folders, int files, qint64 size)
{
    // Remembered so that showCountsAgain can write the panels in new templates or units without
    // refilling the list. Panel 0 isn't touched here; it belongs to UpdateSelectionPanel.
    shownCounts = {folders, files, size};
    TProgrammOptions *options = Options();
    const bool filtered = options && options->UseFilterModeFTPExp > 0;
    StatusPanels[1]->setText(FormatTemplate(FoldersTemplate, QString::number(folders)));
    StatusPanels[2]->setText(FormatTemplate(filtered ? FilteredFilesTemplate : FilesTemplate, QString::number(files)));
    StatusPanels[3]->setText(FormatTemplate(SizeTemplate, siteExplorerListSizeText(size)));
}

void TSiteExplorerForm::showCountsAgain()
{
    showCounts(shownCounts.Folders, shownCounts.Files, shownCounts.Size);
    UpdateSelectionPanel();
}

// The dates and sizes name their months and units in the language: written anew, the selection staying.
void TSiteExplorerForm::redrawListTexts()
{
    for (int position = 0; position < ListView->columnCount(); ++position) {
        const int number = ColumnNumberAt(position);
        if (number != DateTimeColumn && number != SizeColumn)
            continue;
        for (int row = 0; row < ListView->topLevelItemCount(); ++row) {
            QTreeWidgetItem *item = ListView->topLevelItem(row);
            const TFileFolder *node = ItemFolder(item);
            if (!node)
                continue;
            // Follows the rules ShowFolderInList fills cells by, so size cells left blank there
            // stay blank.
            if (number == DateTimeColumn)
                item->setText(position, dateText(node->Date()));
            else if (node->Kind() == fkFile && node->Size() > 0)
                item->setText(position, siteExplorerListSizeText(node->Size()));
        }
    }
}

// Fills the first panel: nothing without a selection, the address for one row, and the number of
// rows with their summed size for more.
void TSiteExplorerForm::UpdateSelectionPanel()
{
    const QList<QTreeWidgetItem *> selected = ListView->selectedItems();
    QString text;
    if (selected.size() == 1) {
        if (const TFileFolder *node = ItemFolder(selected.first()))
            text = node->GetShownURL();
    } else if (selected.size() > 1) {
        qint64 total = 0;
        for (const QTreeWidgetItem *item : selected) {
            if (const TFileFolder *node = ItemFolder(item))
                total += node->Size();
        }
        text = FormatTemplate(SelectionTemplate, QString::number(selected.size()),
                              siteExplorerListSizeText(total));
    }
    StatusPanels[0]->setText(text);
}

// Opens the row the user activated. A file goes to the add command; a folder or ".." is opened
// through the tree, or through SelectFolder when the tree has no current item.
void TSiteExplorerForm::ListViewActivate()
{
    QTreeWidgetItem *current = ListView->currentItem();
    // The current row may be unselected; the first selected one then takes its place. value(0)
    // gives null on an empty selection, and the method ends at the node test below.
    if (!current || !current->isSelected())
        current = ListView->selectedItems().value(0);
    TFileFolder *node = ItemFolder(current);
    if (!node)
        return;
    if (node->Kind() == fkFile) {
        AddURLsActionExecute();
        return;
    }
    QTreeWidgetItem *selectedNode = TreeView->currentItem();
    if (!selectedNode) {
        // ".." names no folder of its own: its target is the shown folder's parent.
        TFileFolder *target = node->Kind() == fkParentLink ? node->Parent()->Parent() : node;
        // When the shown folder has no parent, the target is null and nothing happens.
        if (target)
            SelectFolder(target, false);
        return;
    }
    if (node->Kind() == fkParentLink) {
        // At a top-level tree item there is nowhere higher to go, and the list stays as it is.
        if (selectedNode->parent())
            TreeView->setCurrentItem(selectedNode->parent());
        return;
    }
    for (int i = 0; i < selectedNode->childCount(); ++i) {
        // Compared by node pointer, not by name. If the current tree item has no child for this
        // node, the activation has no effect.
        if (NodeFolder(selectedNode->child(i)) == node) {
            TreeView->setCurrentItem(selectedNode->child(i));
            return;
        }
    }
}
