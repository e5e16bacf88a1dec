/*
 * Shows the favourites list as a tree and applies each change to the list at once, in memory. The
 * nodes hold bare pointers to the entries, so the list is the real data and the tree a view of it:
 * moves, drops and edits in the dialog change the list first and then call BuildTree, while a new
 * folder, a deletion or a renamed caption touches just its node. QActions carry the commands, and
 * the buttons and the context menu follow them. Execute needs the controls and commands from the
 * constructor, and sets the captions before it builds the tree.
 */
#include "siteexplorer/ArrangeFavoritesF.h"

#include <QAction>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "widgets/ChooserParts.h"
#include "widgets/FormParts.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "widgets/IMainForm.h"
#include "widgets/WindowHelpers.h"
#include "services/MainWindowServices.h"
#include "siteexplorer/AddFavoriteF.h"
#include "siteexplorer/ExplorerImages.h"
#include "siteexplorer/MyFavorites.h"

namespace {

constexpr int arrangeFavoritesFResultOK = 1;
constexpr int arrangeFavoritesFResultCancel = 2;
constexpr int arrangeFavoritesFEntryRole = Qt::UserRole;

// The tree moves entries by the favourites' own rules on a drop; Qt's own move of rows never runs.
class TFavoritesTree final : public QTreeWidget
{
public:
    explicit TFavoritesTree(TArrangeFavoritesForm &form) : QTreeWidget(&form), form(form) {}

protected:
    // Only rows dragged from this tree are let in, because DropOn moves the form's current entry
    // and never looks at the dragged data.
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->source() == this)
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        // Runs first because it also accepts or ignores the event by Qt's own rules; the verdict
        // below must be the last one.
        QTreeWidget::dragMoveEvent(event); // auto-scroll and auto-expand
        if (event->source() == this && form.DropAllowed(itemAt(event->position().toPoint())))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent *event) override
    {
        const QTreeWidgetItem *target = itemAt(event->position().toPoint());
        if (event->source() != this || !form.DropAllowed(target)) {
            event->ignore();
            return;
        }
        // A copy for the view: its drag would otherwise remove the dragged rows after the rebuild.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // Rebuilds the tree after a move, which frees the node behind target, so nothing after
        // this call may use it.
        form.DropOn(target);
    }

private:
    TArrangeFavoritesForm &form;
};

} // namespace

TArrangeFavoritesForm::TArrangeFavoritesForm(IMainForm &mainForm, QWidget *owner)
    : QDialog(owner), mainForm(mainForm)
{
    setObjectName(QStringLiteral("ArrangeFavoritesForm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    buildControls();
    buildCommands();
}

QString TArrangeFavoritesForm::other(int id) const
{
    return mainForm.LanguageText(TLanguageSection::OtherForms, id);
}

QString TArrangeFavoritesForm::general(int id) const
{
    return mainForm.LanguageText(TLanguageSection::GeneralMessages, id);
}

void TArrangeFavoritesForm::buildControls()
{
    KeepFormOnDesktopWhenActivated(this);
    TreeView = new TFavoritesTree(*this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    TreeView->setDragEnabled(true);
    TreeView->setAcceptDrops(true);
    TreeView->setDragDropMode(QAbstractItemView::DragDrop);
    TreeView->setDefaultDropAction(Qt::MoveAction);
    TreeView->setDropIndicatorShown(true);
    TreeView->setAutoScroll(true);
    // In milliseconds: a closed folder opens when a drag hovers over it this long, so entries can
    // be dropped on nested folders.
    TreeView->setAutoExpandDelay(700);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    OkButton = NewDialogButton(this, "OkButton");
    OkButton->setDefault(true);
    CancelSpeedButton = NewDialogButton(this, "CancelSpeedButton");
    NewFolderBitBtn = NewDialogButton(this, "NewFolderBitBtn");
    DeleteBitBtn = NewDialogButton(this, "DeleteBitBtn");
    EditBitBtn = NewDialogButton(this, "EditBitBtn");
    UpButton = NewDialogButton(this, "UpButton");
    DownButton = NewDialogButton(this, "DownButton");

    auto *side = new QVBoxLayout;
    for (QPushButton *button : {NewFolderBitBtn, DeleteBitBtn, EditBitBtn, UpButton, DownButton})
        side->addWidget(button);
    side->addStretch(1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(TreeView, 1);
    middle->addLayout(side);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelSpeedButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(ScaleByDPI(440), ScaleByDPI(380));

    connect(OkButton, &QPushButton::clicked, this, [this] { done(arrangeFavoritesFResultOK); });
    connect(CancelSpeedButton, &QPushButton::clicked, this, [this] { done(arrangeFavoritesFResultCancel); });
    ShowEnterButtonInBold(
        this, {OkButton, CancelSpeedButton, NewFolderBitBtn, DeleteBitBtn, EditBitBtn, UpButton, DownButton},
        OkButton);
    AddHelpKey(this, mainForm);
}

void TArrangeFavoritesForm::buildCommands()
{
    // Makes one command and ties its button to it both ways: a click triggers the action, and each
    // change of the action is copied to the button. That is why UpdateActions and ApplyLanguage
    // set only the actions; text or enabling set on such a button directly would be overwritten at
    // the next change.
    const auto command = [this](const char *name, void (TArrangeFavoritesForm::*execute)(), QKeySequence key,
                                QPushButton *button) {
        QAction *action = NewNamedAction(this, name, execute);
        action->setShortcut(key);
        // The key works only while the tree itself has the focus. During a caption edit the focus
        // is in the editor, so Delete removes a character there and not the entry.
        action->setShortcutContext(Qt::WidgetShortcut);
        TreeView->addAction(action);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [action, button] {
            button->setEnabled(action->isEnabled());
            button->setText(action->text());
            button->setToolTip(action->toolTip());
        });
        return action;
    };
    NewFolderAction = command("NewFolderAction", &TArrangeFavoritesForm::NewFolderActionExecute,
                              QKeySequence(Qt::Key_Insert), NewFolderBitBtn);
    DeleteAction = command("DeleteAction", &TArrangeFavoritesForm::DeleteActionExecute,
                           QKeySequence(Qt::Key_Delete), DeleteBitBtn);
    EditAction = command("EditAction", &TArrangeFavoritesForm::EditActionExecute,
                         QKeySequence(Qt::ALT | Qt::Key_Return), EditBitBtn);
    UpAction = command("UpAction", &TArrangeFavoritesForm::UpActionExecute,
                       QKeySequence(Qt::ALT | Qt::Key_Up), UpButton);
    DownAction = command("DownAction", &TArrangeFavoritesForm::DownActionExecute,
                         QKeySequence(Qt::ALT | Qt::Key_Down), DownButton);

    auto *menu = NewNamed<QMenu>(this, "TreeViewPopupMenu");
    menu->addActions({NewFolderAction, DeleteAction, EditAction, UpAction, DownAction});
    // An item view reports this position in viewport coordinates, so the viewport has to map it,
    // not the tree.
    connect(TreeView, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(TreeView->viewport()->mapToGlobal(at)); });
    connect(TreeView, &QTreeWidget::currentItemChanged, this, &TArrangeFavoritesForm::UpdateActions);
    connect(TreeView, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *node) { captionEdited(node); });
    // Keeps the open or closed state in the entry, from where addChildren restores it; otherwise
    // each BuildTree after a move or drop would lose it.
    for (const auto signal : {&QTreeWidget::itemExpanded, &QTreeWidget::itemCollapsed})
        connect(TreeView, signal, this, [this](QTreeWidgetItem *node) {
            if (TMyFavorite *entry = NodeEntry(node); entry && !building)
                entry->Expanded = node->isExpanded();
        });
}

// QDialog's own version would end exec() with 0.
void TArrangeFavoritesForm::reject()
{
    done(arrangeFavoritesFResultCancel);
}

int TArrangeFavoritesForm::Execute(TMyFavoriteList *favorites)
{
    Favorites = favorites;
    // Comes before BuildTree, which labels the top node with the RootCaption set here.
    ApplyLanguage();
    BuildTree(0, false);
    return exec();
}

void TArrangeFavoritesForm::ApplyLanguage()
{
    setWindowTitle(other(32100));
    RootCaption = WithoutMnemonic(other(31980));
    if (QTreeWidgetItem *top = TreeView->topLevelItem(0)) {
        const QSignalBlocker quiet(TreeView);
        top->setText(0, RootCaption);
    }
    OkButton->setText(general(13011));
    CancelSpeedButton->setText(general(13014));
    NewFolderAction->setText(general(13084));
    DeleteAction->setText(general(13085));
    EditAction->setText(general(13091));
    UpAction->setText(other(31311));
    UpAction->setToolTip(WithoutMnemonic(mainForm.LanguageText(TLanguageSection::MainMenu, 11230)) +
                         QStringLiteral(" (Alt+Up)"));
    DownAction->setText(other(31312));
    DownAction->setToolTip(WithoutMnemonic(mainForm.LanguageText(TLanguageSection::MainMenu, 11231)) +
                           QStringLiteral(" (Alt+Down)"));
}

// addNode stores the pointer as void *, so it must be read back as exactly that type. The top node
// has no data in this role, which gives null.
TMyFavorite *TArrangeFavoritesForm::NodeEntry(const QTreeWidgetItem *node)
{
    return node ? static_cast<TMyFavorite *>(node->data(0, arrangeFavoritesFEntryRole).value<void *>())
                : nullptr;
}

QTreeWidgetItem *TArrangeFavoritesForm::addNode(QTreeWidgetItem *parent, TMyFavorite *entry)
{
    const QList<QIcon> images = ExplorerImageStrip(style());
    auto *node = new QTreeWidgetItem(parent, {entry->Name});
    node->setData(0, arrangeFavoritesFEntryRole, QVariant::fromValue(static_cast<void *>(entry)));
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    node->setIcon(0, images.value(entry->FavoriteType == FavoriteFolder ? ImageFolderListed : ImageFavorite));
    return node;
}

// Children keep their order in Items, so reordering the list is enough to reorder the tree. An
// entry whose ParentID is neither 0 nor the ID of a folder reached from the top gets no node.
void TArrangeFavoritesForm::addChildren(QTreeWidgetItem *parent, qint32 parentID)
{
    for (const auto &entry : Favorites->Items) {
        if (entry->ParentID != parentID)
            continue;
        QTreeWidgetItem *node = addNode(parent, entry.get());
        if (entry->FavoriteType == FavoriteFolder) {
            addChildren(node, entry->ID);
            node->setExpanded(entry->Expanded);
        }
    }
}

// Frees every node and makes new ones, so node pointers taken before the call are dangling after
// it, while entry pointers are not affected. If no entry has selectID, as with the 0 from Execute,
// no node is made current here.
void TArrangeFavoritesForm::BuildTree(qint32 selectID, bool makeVisible)
{
    const QSignalBlocker quiet(TreeView);
    // While this is set, captionEdited and the expand handler ignore the tree, so filling it
    // writes nothing back to the entries.
    building = true;
    TreeView->clear();
    auto *top = new QTreeWidgetItem(TreeView, {RootCaption});
    top->setIcon(0, ExplorerImageStrip(style()).value(ImageFolderListed));
    if (Favorites)
        addChildren(top, 0);
    top->setExpanded(true);
    building = false;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it) {
        const TMyFavorite *entry = NodeEntry(*it);
        if (entry && entry->ID == selectID) {
            TreeView->setCurrentItem(*it);
            if (makeVisible)
                TreeView->scrollToItem(*it);
            break;
        }
    }
    // The blocker still holds here, so the new current node has sent no currentItemChanged and the
    // actions must be updated by hand.
    UpdateActions();
}

TMyFavorite *TArrangeFavoritesForm::selectedEntry() const
{
    return NodeEntry(TreeView->currentItem());
}

// A null entry has two meanings: no current node, or the top node. Only the second allows a new
// folder, hence the separate test of node. The true passed to MoveUp and MoveDown only asks
// whether the move is possible; move() passes false to carry it out.
void TArrangeFavoritesForm::UpdateActions()
{
    const QTreeWidgetItem *node = TreeView->currentItem();
    const TMyFavorite *entry = selectedEntry();
    NewFolderAction->setEnabled(node && (!entry || entry->FavoriteType == FavoriteFolder));
    DeleteAction->setEnabled(entry);
    EditAction->setEnabled(entry);
    UpAction->setEnabled(entry && Favorites->MoveUp(entry->ID, true));
    DownAction->setEnabled(entry && Favorites->MoveDown(entry->ID, true));
}

void TArrangeFavoritesForm::NewFolderActionExecute()
{
    QTreeWidgetItem *parent = TreeView->currentItem();
    const TMyFavorite *parentEntry = selectedEntry();
    if (!parent || !Favorites || (parentEntry && parentEntry->FavoriteType != FavoriteFolder))
        return;
    const qint32 parentID = parentEntry ? parentEntry->ID : 0;
    // Takes the lowest free number among the siblings: with "New folder #1" and "New folder #3"
    // present, the new one is "New folder #2".
    const QString stem = QStringLiteral("New folder #");
    int number = 1;
    while (Favorites->FindSibling(stem + QString::number(number), parentID, nullptr))
        ++number;
    TMyFavorite *folder =
        Favorites->Add(-1, parentID, FavoriteFolder, stem + QString::number(number), {}, {}, {});
    QTreeWidgetItem *node = nullptr;
    {
        const QSignalBlocker quiet(TreeView);
        node = addNode(parent, folder);
    }
    TreeView->setFocus();
    // Done after the blocker has ended, so the expand handler records the open state in the
    // parent's entry. The parent must be open before editItem, or the caption editor would sit in
    // a hidden row. If the user leaves the edit, the folder keeps its numbered name.
    parent->setExpanded(true);
    TreeView->setCurrentItem(node);
    TreeView->editItem(node);
}

void TArrangeFavoritesForm::DeleteActionExecute()
{
    TMyFavorite *entry = selectedEntry();
    if (!entry)
        return;
    // Fetched before the deletion and deleted right after it, together with its child nodes, so
    // that no node keeps pointing to an entry that has left the list.
    QTreeWidgetItem *node = TreeView->currentItem();
    Favorites->Delete(entry->ID);
    delete node;
    UpdateActions();
}

void TArrangeFavoritesForm::EditActionExecute()
{
    TMyFavorite *entry = selectedEntry();
    if (!entry)
        return;
    if (entry->FavoriteType == FavoriteFolder) {
        TreeView->editItem(TreeView->currentItem());
        return;
    }
    TAddFavoriteForm editor(mainForm, this);
    // The editor returns its own result constant, so both forms must keep 1 for OK. It may have
    // changed the name and the folder, and rebuilding puts the node in its new place.
    if (editor.ExecuteEdit(Favorites, entry) == arrangeFavoritesFResultOK)
        BuildTree(entry->ID, false);
}

void TArrangeFavoritesForm::UpActionExecute()
{
    move(true);
}

void TArrangeFavoritesForm::DownActionExecute()
{
    move(false);
}

void TArrangeFavoritesForm::move(bool up)
{
    const TMyFavorite *entry = selectedEntry();
    if (!entry || !(up ? Favorites->MoveUp(entry->ID, false) : Favorites->MoveDown(entry->ID, false)))
        return;
    BuildTree(entry->ID, true);
}

// Runs on every itemChanged, not only after typing, so it first drops changes without an entry,
// during a build or with the same text. A name already used by a sibling, or an empty one, is
// replaced by the old name; signals are blocked for that, so this handler is not called again.
void TArrangeFavoritesForm::captionEdited(QTreeWidgetItem *node)
{
    TMyFavorite *entry = NodeEntry(node);
    if (!entry || building || node->text(0) == entry->Name)
        return;
    const QString name = node->text(0);
    // A nameless entry would make every later save of the list fail.
    const bool clash = Favorites->FindSibling(name, entry->ParentID, entry);
    if (clash)
        ShowMainWindowMessageBox(TMessageBox{.Icon = MessageBoxWarning,
                                             .Caption = general(13053),
                                             .Text = other(31998),
                                             .CountdownSeconds = 60,
                                             .Buttons = QStringLiteral("OK"),
                                             .DefaultButton = QStringLiteral("OK"),
                                             .Owner = this});
    if (clash || name.isEmpty()) {
        const QSignalBlocker quiet(TreeView);
        node->setText(0, entry->Name);
        return;
    }
    entry->Name = name;
}

// A drop on empty space has no target and is refused, as is a drop on the dragged node itself. The
// top node has no entry and stands for folder ID 0; CanMove decides the rest.
bool TArrangeFavoritesForm::DropAllowed(const QTreeWidgetItem *target) const
{
    const QTreeWidgetItem *selected = TreeView->currentItem();
    const TMyFavorite *entry = NodeEntry(selected);
    if (!target || !entry || target == selected || !Favorites)
        return false;
    const TMyFavorite *into = NodeEntry(target);
    return Favorites->CanMove(entry->ID, into ? into->ID : 0);
}

void TArrangeFavoritesForm::DropOn(const QTreeWidgetItem *target)
{
    const TMyFavorite *entry = selectedEntry();
    const TMyFavorite *into = NodeEntry(target);
    // The ID is read again after the move, so MoveTo must keep the entry object alive and change
    // only its place.
    if (entry && Favorites->MoveTo(entry->ID, into ? into->ID : 0))
        BuildTree(entry->ID, false);
}
