/*
 * Shows a modal dialog in which the user ticks and orders the buttons of one toolbar and stores
 * the result as a settings text. Execute finds the toolbar's table of entries, the constructor
 * builds the controls, Fill makes the rows from the stored text, and OK writes them back. A row
 * holds only its tick, its picture number and the index of its entry, so the table itself is not
 * changed here. Up, Down and a drop meet in moveRow, which replaces a row rather than shifting it.
 * UpdateActions works out anew which commands are enabled after each such change.
 */
#include "mainwindow/ToolBarAdjustF.h"

#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/Language.h"
#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "foundation/AppContext.h"
#include "foundation/NumberTexts.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "mainwindow/LanguageRows.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/Skin.h"

namespace {

// These are the results exec returns. Cancel is 2 and not Qt's own 0 for a rejected dialog, which
// is why reject is overridden below.
constexpr int resultOK = 1;
constexpr int resultCancel = 2;
// Holds the row's index in the table of entries, which tells apart even separators that look
// alike.
constexpr int entryRole = Qt::UserRole;
constexpr int imageRole = Qt::UserRole + 1;
constexpr int lastMenuImage = 17;
constexpr int separatorDashes = 25;
constexpr char rowMimeType[] = "application/x-tarvelo-toolbar-row";

// The list moves rows by the editor's own rule on a drop; Qt's own move of rows never runs.
class TToolButtonList final : public QListWidget
{
public:
    explicit TToolButtonList(TToolBarAdjustForm &form) : QListWidget(&form), form(form) {}

protected:
    // Qt labels the data of a dragged row with the first of these types, and the drag handlers
    // here recognise a row by that label.
    QStringList mimeTypes() const override { return {QLatin1String(rowMimeType)}; }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // The position does not matter yet: refusing the drag on entry would keep Qt from sending
        // the move events that check it.
        if (event->mimeData()->hasFormat(QLatin1String(rowMimeType)))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        // The base class also accepts or ignores the event by its own rule, so the decision below
        // has to come after this call and overwrite it.
        QListWidget::dragMoveEvent(event); // auto-scroll
        if (allowed(*event))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent *event) override
    {
        // A drop on the empty space below the rows, on the dragged row itself or with foreign data
        // changes nothing.
        if (!allowed(*event)) {
            event->ignore();
            return;
        }
        // A copy for the view: its drag would otherwise remove the dragged row after the move.
        event->setDropAction(Qt::CopyAction);
        // acceptProposedAction would put the proposed action back in place of the copy just set.
        event->accept();
        // Only the target is passed on; the row to move is the list's current one, as pressing the
        // mouse on a row makes it current.
        form.ListViewDragDrop(row(itemAt(event->position().toPoint())));
    }

private:
    bool allowed(const QDropEvent &event) const
    {
        const QListWidgetItem *target = itemAt(event.position().toPoint());
        return event.mimeData()->hasFormat(QLatin1String(rowMimeType)) && target &&
               form.ListViewDragOver(row(target));
    }

    TToolBarAdjustForm &form;
};

} // namespace

// The main window is compared first because its buttons sit in its toolbar object; another window
// is asked through a cast to the table interface. A null owner or a window without that interface
// gives null.
const std::vector<TTBButton> *TToolBarAdjustForm::EntriesOf(TMainForm &mainForm, QWidget *owner)
{
    if (owner == &mainForm)
        return &mainForm.MainToolBar->ToolButtons;
    const auto *table = dynamic_cast<const IToolButtonTable *>(owner);
    return table ? &table->ToolButtons() : nullptr;
}

int TToolBarAdjustForm::Execute(QWidget *owner)
{
    auto *mainForm = dynamic_cast<TMainForm *>(AppContext().MainWindow);
    // The constructor dereferences the result of EntriesOf without a test, so an owner without a
    // toolbar has to be turned away here.
    if (!mainForm || !EntriesOf(*mainForm, owner))
        return resultCancel;
    TToolBarAdjustForm editor(*mainForm, owner);
    editor.Fill();
    return editor.exec();
}

// The table is held by reference, and rows refer to it by index, so it must neither go away nor
// change its order while the dialog is open. mainToolBar is settled once here and then selects the
// setting, the caption option, the names and the pictures.
TToolBarAdjustForm::TToolBarAdjustForm(TMainForm &mainForm, QWidget *owner)
    : QDialog(owner), mainForm(mainForm), entries(*EntriesOf(mainForm, owner)), mainToolBar(owner == &mainForm)
{
    setObjectName(QStringLiteral("ToolBarAdjustForm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    buildControls();
    applyLanguage();
    applyGlyphs();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, TDialogHelp::Contents());
}

void TToolBarAdjustForm::buildControls()
{
    NoteLabel = NewNamed<QLabel>(this, "NoteLabel");
    NoteLabel->setWordWrap(true);
    ListView = new TToolButtonList(*this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setDragEnabled(true);
    ListView->setAcceptDrops(true);
    ListView->setDragDropMode(QAbstractItemView::DragDrop);
    // A drag inside the list thus proposes a move, which dropEvent turns into a copy before Qt can
    // remove the row.
    ListView->setDefaultDropAction(Qt::MoveAction);
    ListView->setDropIndicatorShown(true);
    UseToolButtonCaptionCheckBox = NewNamed<QCheckBox>(this, "UseToolButtonCaptionCheckBox");

    UpAction = NewNamedAction(this, "UpAction", &TToolBarAdjustForm::UpActionExecute);
    DownAction = NewNamedAction(this, "DownAction", &TToolBarAdjustForm::DownActionExecute);
    OkAction = NewNamedAction(this, "OkAction", &TToolBarAdjustForm::OkActionExecute);
    UpButton = NewNamed<QToolButton>(this, "UpButton");
    DownButton = NewNamed<QToolButton>(this, "DownButton");
    for (auto [button, action] : {std::pair{UpButton, UpAction}, std::pair{DownButton, DownAction}}) {
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    ResetButton = NewDialogButton(this, "ResetButton");
    OkButton = NewDialogButton(this, "OkButton");
    OkButton->setDefault(true);
    CancelButton = NewDialogButton(this, "CancelButton");

    auto *side = new QVBoxLayout;
    for (QWidget *button : std::initializer_list<QWidget *>{UpButton, DownButton, ResetButton})
        side->addWidget(button);
    side->addStretch(1);
    side->addWidget(OkButton);
    side->addWidget(CancelButton);
    auto *middle = new QHBoxLayout;
    middle->addWidget(ListView, 1);
    middle->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(NoteLabel);
    layout->addLayout(middle, 1);
    layout->addWidget(UseToolButtonCaptionCheckBox);
    resize(ScaleByDPI(360), ScaleByDPI(420));

    connect(ResetButton, &QPushButton::clicked, this, &TToolBarAdjustForm::ResetButtonClick);
    connect(OkButton, &QPushButton::clicked, OkAction, &QAction::trigger);
    // UpdateActions switches only the action; the button takes over its state through this signal.
    connect(OkAction, &QAction::changed, OkButton, [this] { OkButton->setEnabled(OkAction->isEnabled()); });
    connect(CancelButton, &QPushButton::clicked, this, &TToolBarAdjustForm::reject);
    connect(ListView, &QListWidget::currentRowChanged, this, &TToolBarAdjustForm::UpdateActions);
    // Ticking a row arrives here as itemChanged, so OK goes off as soon as the last ticked command
    // is unticked.
    connect(ListView, &QListWidget::itemChanged, this, &TToolBarAdjustForm::UpdateActions);
}

void TToolBarAdjustForm::applyLanguage()
{
    setWindowTitle(mainForm.MainText(31300));
    NoteLabel->setText(mainForm.MainText(31310));
    OkAction->setText(mainForm.MainText(13011));
    OkButton->setText(OkAction->text());
    CancelButton->setText(mainForm.MainText(13014));
    UpAction->setText(mainForm.MainText(31311));
    DownAction->setText(mainForm.MainText(31312));
    ResetButton->setText(mainForm.MainText(31313));
    UseToolButtonCaptionCheckBox->setText(mainForm.MainText(31314));
    // Without the options there is nothing to tick. OkActionExecute relies on this disabled state
    // to stay away from captionOption, which would dereference a null pointer.
    UseToolButtonCaptionCheckBox->setEnabled(mainForm.ProgrammOptions != nullptr);
    if (mainForm.ProgrammOptions)
        UseToolButtonCaptionCheckBox->setChecked(captionOption());
}

// Up and Down show their picture greyed while disabled.
void TToolBarAdjustForm::applyGlyphs()
{
    if (!mainForm.Skin)
        return;
    const TImageList &buttons = mainForm.Skin->ButtonsImageList;
    const auto glyph = [&buttons](int normal, int disabled) {
        QIcon icon;
        // A skin may hold fewer pictures than the numbers asked for. If just the disabled one is
        // absent, Qt greys the normal one by itself.
        if (normal < buttons.size())
            icon.addPixmap(buttons[normal], QIcon::Normal);
        if (disabled < buttons.size())
            icon.addPixmap(buttons[disabled], QIcon::Disabled);
        return icon;
    };
    UpAction->setIcon(glyph(12, 13));
    DownAction->setIcon(glyph(14, 15));
    ResetButton->setIcon(glyph(16, 16));
}

QString TToolBarAdjustForm::settingName() const
{
    return mainToolBar ? QStringLiteral("ToolButtons") : QStringLiteral("ToolButtonsFTPExp");
}

// Returns a reference so that OK can write the option through it. ProgrammOptions must not be
// null, which both callers make sure of first.
bool &TToolBarAdjustForm::captionOption() const
{
    TProgrammOptions &options = *mainForm.ProgrammOptions;
    return mainToolBar ? options.UseToolButtonCaption : options.UseFTPExplorerToolButtonCaption;
}

void TToolBarAdjustForm::Fill()
{
    ListView->clear();
    const QString value = mainForm.Settings->ReadSetting(settingName());
    for (const TStoredToolButton &button : ParseToolButtons(value, entries)) {
        const TTBButton &entry = entries[size_t(button.Entry)];
        makeRow(0, entry, button.Shown, menuImage(entry));
    }
    // Nothing stored, or nothing in it that fits the table, would leave an empty list and no way
    // to get a row back but Reset.
    if (ListView->count() == 0)
        ResetButtonClick();
    fitRows();
    UpdateActions();
}

// The list is as wide as its longest command in the language in use, its scroll bar beside it.
void TToolBarAdjustForm::fitRows()
{
    // The scroll bar's room is reserved even while it is hidden: a longest row of 200 pixels, a
    // frame of 1 and a scroll bar of 15 give a minimum of 217.
    const int scrollBar = ListView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListView);
    ListView->setMinimumWidth(ListView->sizeHintForColumn(0) + 2 * ListView->frameWidth() + scrollBar);
}

// The reference points into the table and not into the row, so it stays valid after the row is
// deleted; moveRow depends on that.
const TTBButton &TToolBarAdjustForm::RowEntry(const QListWidgetItem *row) const
{
    return entries[size_t(row->data(entryRole).toInt())];
}

QListWidgetItem *TToolBarAdjustForm::makeRow(int position, const TTBButton &entry, bool ticked, int image)
{
    // An entry without an action is a separator and shows as a line of 25 dashes.
    const QString caption = entry.Action ? WithoutMnemonic(commandName(entry)) : QString(separatorDashes, u'-');
    auto *row = new QListWidgetItem(caption);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
    row->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    // The index is the distance from the start of the table, so entry must be a reference into
    // entries; a copy of an entry would give a meaningless number.
    row->setData(entryRole, int(&entry - entries.data()));
    row->setData(imageRole, image);
    const TImageList *images = mainForm.Skin ? &mainForm.Skin->ListViewPopupMenuImageList : nullptr;
    if (images && image >= 0 && image < images->size())
        row->setIcon(images->at(image));
    // With the list's signals held back UpdateActions does not run in the middle of a rebuild.
    // Whoever makes rows has to call it once at the end.
    const QSignalBlocker quiet(ListView);
    ListView->insertItem(position, row);
    return row;
}

QString TToolBarAdjustForm::commandName(const TTBButton &entry) const
{
    // The other toolbar, and a command the language has no caption for, fall back to the caption
    // of the action itself.
    const QString name = mainToolBar ? LanguageCaption(mainForm, entry.Action) : QString();
    return name.isEmpty() ? TMainForm::ActionCaption(entry.Action) : name;
}

int TToolBarAdjustForm::menuImage(const TTBButton &entry) const
{
    if (!mainToolBar || !entry.Action)
        return -1;
    return FindMenuImageIndex(entry.Action, mainForm.menuBar());
}

void TToolBarAdjustForm::UpdateActions()
{
    const int current = ListView->currentRow();
    // With no current row currentRow is -1 and both go off. In a list of five, row 0 allows only
    // Down and row 4 only Up.
    UpAction->setEnabled(current > 0);
    DownAction->setEnabled(current >= 0 && current < ListView->count() - 1);
    bool buttonTicked = false;
    for (int position = 0; position < ListView->count() && !buttonTicked; ++position) {
        const QListWidgetItem *row = ListView->item(position);
        // A ticked separator does not count, so OK needs at least one ticked command; the loop
        // ends at the first one found.
        buttonTicked = row->checkState() == Qt::Checked && RowEntry(row).Action;
    }
    OkAction->setEnabled(buttonTicked);
}

void TToolBarAdjustForm::moveRow(int from, int to)
{
    QListWidgetItem *old = ListView->item(from);
    const TTBButton &entry = RowEntry(old);
    const bool ticked = old->checkState() == Qt::Checked;
    const int image = old->data(imageRole).toInt();
    // The tick and picture were read before this because the row is gone now. to counts in the
    // shortened list: with A B C D, moving 0 to 2 leaves B C D and gives B C A D, while moving 3
    // to 1 gives A D B C.
    delete ListView->takeItem(from);
    ListView->setCurrentItem(makeRow(to, entry, ticked, image));
    UpdateActions();
}

void TToolBarAdjustForm::UpActionExecute()
{
    const int current = ListView->currentRow();
    if (current > 0)
        moveRow(current, current - 1);
}

void TToolBarAdjustForm::DownActionExecute()
{
    const int current = ListView->currentRow();
    if (current >= 0 && current < ListView->count() - 1)
        moveRow(current, current + 1);
}

bool TToolBarAdjustForm::ListViewDragOver(int targetRow) const
{
    return targetRow >= 0 && targetRow < ListView->count() && targetRow != ListView->currentRow();
}

void TToolBarAdjustForm::ListViewDragDrop(int targetRow)
{
    // DragOver compares the target only with the current row, so with none current (-1) it would
    // allow each row; the second test catches that.
    if (ListViewDragOver(targetRow) && ListView->currentRow() >= 0)
        moveRow(ListView->currentRow(), targetRow);
}

void TToolBarAdjustForm::ResetButtonClick()
{
    ListView->clear();
    for (const TTBButton &entry : entries) {
        // An entry with a negative Index gets no row from a reset.
        if (entry.Index < 0)
            continue;
        const QVariant own = mainToolBar && entry.Action ? entry.Action->property("ImageIndex") : QVariant();
        // A picture number above 17 is dropped: 17 stays, 18 becomes -1 and the row has no icon.
        // Separators and the other toolbar have no number at all and end at -1 too.
        const int image = own.isValid() && own.toInt() <= lastMenuImage ? own.toInt() : -1;
        makeRow(ListView->count(), entry, entry.ShownByDefault, image);
    }
    UpdateActions();
}

QList<TStoredToolButton> TToolBarAdjustForm::Rows() const
{
    QList<TStoredToolButton> rows;
    for (int position = 0; position < ListView->count(); ++position) {
        const QListWidgetItem *row = ListView->item(position);
        // Unticked rows are handed over as well, so a hidden button keeps its place in the order.
        rows.append({row->data(entryRole).toInt(), row->checkState() == Qt::Checked});
    }
    return rows;
}

void TToolBarAdjustForm::OkActionExecute()
{
    // The state is worked out afresh, so a call that does not come from the enabled button cannot
    // store a toolbar without a command.
    UpdateActions();
    if (!OkAction->isEnabled())
        return;
    // When the store refuses the rows, the dialog closes as cancelled before the caption option is
    // touched, so the two never change apart.
    if (!mainForm.Settings->WriteSetting(settingName(), FormatToolButtons(Rows()))) {
        done(resultCancel);
        return;
    }
    if (UseToolButtonCaptionCheckBox->isEnabled() && UseToolButtonCaptionCheckBox->isChecked() != captionOption()) {
        captionOption() = UseToolButtonCaptionCheckBox->isChecked();
        // The option changes in memory at once; this only marks the options as still to be saved,
        // and only if the tick differs.
        mainForm.OptionsSavePending = true;
    }
    done(resultOK);
}

// Cancel and closing the window come through here, and the base class would end the dialog with 0
// instead of 2.
void TToolBarAdjustForm::reject()
{
    done(resultCancel);
}
