// The sounds page of the settings window: the file each of four events plays, each row ticked while its
// event's sound is on.
#include <QAction>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <array>

#include "widgets/DialogPickers.h"
#include "dialogs/OptionsF.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/SystemHelpers.h"
#include "widgets/IMainForm.h"

namespace {

constexpr int EventColumn = 0;
// Holds the path of the sound file; both actions and the default button read or write this column.
constexpr int OptionsSoundsPageFileColumn = 1;
// By row: added, completed, all done, failed.
constexpr std::array<const char *, 4> defaultSounds = {"add.wav", "done.wav", "alldone.wav", "error.wav"};

} // namespace

void TOptionsForm::connectSoundsPage()
{
    SoundsListView = named<QTreeWidget>("SoundsListView");
    SoundsListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    SoundsListView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be edited in place, which leaves the double click free to play the sound.
    SoundsListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SoundsListView->setAllColumnsShowFocus(true);
    SoundsListView->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-right: 1px solid palette(mid); border-bottom: 1px solid palette(mid); }"));
    PlaySoundAction = named<QAction>("PlaySoundAction");
    BrowseSoundAction = named<QAction>("BrowseSoundAction");
    connect(PlaySoundAction, &QAction::triggered, this, &TOptionsForm::PlaySoundActionExecute);
    connect(BrowseSoundAction, &QAction::triggered, this, &TOptionsForm::BrowseSoundActionExecute);
    connect(named<QPushButton>("SetDefaultSoundsButton"), &QPushButton::clicked, this,
            &TOptionsForm::SetDefaultSoundsButtonClick);
    // This goes past the action, so its enabled state does not protect the call;
    // PlaySoundActionExecute tests the row itself.
    connect(SoundsListView, &QTreeWidget::itemDoubleClicked, this, &TOptionsForm::PlaySoundActionExecute);
    // A tick by mouse or key, as a new file, is something to apply.
    connect(SoundsListView, &QTreeWidget::itemChanged, this, &TOptionsForm::SoundsListViewClick);
    connect(SoundsListView, &QTreeWidget::itemChanged, this, &TOptionsForm::updateSoundsPage);
    connect(SoundsListView, &QTreeWidget::itemSelectionChanged, this, &TOptionsForm::updateSoundsPage);
    // Sets both actions from the present selection, as no signal has come yet.
    updateSoundsPage();
}

// Null when nothing is selected; single selection means there is at most one row to return.
QTreeWidgetItem *TOptionsForm::selectedSoundRow() const
{
    const QList<QTreeWidgetItem *> rows = SoundsListView->selectedItems();
    return rows.isEmpty() ? nullptr : rows.constFirst();
}

// The idle updates of the page's actions, run whenever what they depend on changes.
void TOptionsForm::updateSoundsPage()
{
    PlaySoundActionUpdate();
    BrowseSoundActionUpdate();
}

void TOptionsForm::PlaySoundActionUpdate()
{
    const QTreeWidgetItem *row = selectedSoundRow();
    // A named file is enough; whether it exists is not checked here.
    PlaySoundAction->setEnabled(row && !row->text(OptionsSoundsPageFileColumn).isEmpty());
}

void TOptionsForm::PlaySoundActionExecute()
{
    const QTreeWidgetItem *row = selectedSoundRow();
    // Repeats the test of the action's enabled state for the double click, which can hit a row
    // without a file.
    if (row && !row->text(OptionsSoundsPageFileColumn).isEmpty())
        PlaySoundFile(row->text(OptionsSoundsPageFileColumn), true);
}

void TOptionsForm::BrowseSoundActionUpdate()
{
    BrowseSoundAction->setEnabled(selectedSoundRow() != nullptr);
}

void TOptionsForm::BrowseSoundActionExecute()
{
    QTreeWidgetItem *row = selectedSoundRow();
    if (!row)
        return;
    // The event's name goes into the title, and the present file is handed over as the starting
    // point.
    const QString chosen = mainForm.Pickers().ChooseOpenFile(
        this, FormatTemplate(text(15443), row->text(EventColumn)), QStringLiteral("Sound Files (*.wav)"),
        row->text(OptionsSoundsPageFileColumn), true);
    // An empty result means no file was chosen, and the row keeps its present one.
    if (chosen.isEmpty())
        return;
    // A different path sends itemChanged, which also updates the play action. Choosing the same
    // file again changes no text and sends nothing, so the call below tells the apply button in
    // either case.
    row->setText(OptionsSoundsPageFileColumn, chosen);
    ApplyBtnStateChange();
}

// Set whether the files exist or not: a later installation may bring them.
void TOptionsForm::SetDefaultSoundsButtonClick()
{
    // The smaller count keeps both the list and the array within bounds: three rows take the first
    // three names, and with six rows the last two keep their files. The rows must be in the order
    // of the names.
    const int rows = std::min(SoundsListView->topLevelItemCount(), int(defaultSounds.size()));
    for (int row = 0; row < rows; ++row)
        SoundsListView->topLevelItem(row)->setText(OptionsSoundsPageFileColumn,
                                                   AppContext().ProgramDir + QStringLiteral("Sounds/") +
                                                       QLatin1String(defaultSounds[size_t(row)]));
    ApplyBtnStateChange();
}

// Connected to itemChanged despite its name, so it runs for a changed tick or text and not for a
// plain click.
void TOptionsForm::SoundsListViewClick()
{
    ApplyBtnStateChange();
}
