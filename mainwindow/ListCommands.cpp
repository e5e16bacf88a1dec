/*
 * Builds the actions and menus of the download list view, keeps them in step with the selection
 * and carries them out. Many commands come as a pair: an update step, run by UpdateCommands, sets
 * captions and enabled states, and an execute step turns the selected rows into a text of ids and
 * hands it to the download list. The two steps largely share their tests, so a change to one
 * usually concerns the other. In the history layout the row commands go to the history view
 * instead. Start, forced start and Redownload also trade places in the menus and pass a flag
 * through RedownloadAction's data.
 */
#include "mainwindow/ListCommands.h"

#include <QAction>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>
#include <algorithm>

#include "dialogs/FileInfoF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/Clock.h"
#include "foundation/CoreState.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "integration/ExternalDownloads.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/DownloadRows.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/OpenCommands.h"
#include "mainwindow/PortalCommands.h"

namespace {

// A TDateTime counts in days: a day has 86400 seconds, three times that is 259200, so this is a
// third of a second.
constexpr TDateTime ThirdOfASecond = 1.0 / 259200;

bool hasExternalID(const TDownloadFileData &download)
{
    return !download.extdid.isEmpty();
}

// The state counts only together with an external id; a download without one is not seeding,
// whatever extdstate holds.
bool isSeeding(const TDownloadFileData &download)
{
    return hasExternalID(download) && download.extdstate == ExternalSeeding;
}

// Takes an entry out of the menus, or puts it back after anchor, while the command stays enabled for the
// toolbar and the keys: the menus list downloading again once, and the forced start replaces Start.
void listMenuEntry(std::initializer_list<QMenu *> menus, QAction *anchor, QAction *entry, bool listed)
{
    for (QMenu *menu : menus) {
        const QList<QAction *> actions = menu->actions();
        // An entry already in the wanted state is left alone, so repeated updates neither move it
        // nor add it twice.
        if (actions.contains(entry) == listed)
            continue;
        // insertAction puts the entry before the given action, hence the one that follows the
        // anchor. With the anchor last, value() gives null and the entry is appended; with the
        // anchor absent, indexOf gives -1 and the entry goes to the front.
        if (listed)
            menu->insertAction(actions.value(actions.indexOf(anchor) + 1), entry);
        else
            menu->removeAction(entry);
    }
}

// Shared by the update and the execution of Pause, so that the command is enabled for just the
// downloads it would stop.
bool isRunningOrWaiting(const TDownloadFileData &download)
{
    return download.State == StateDownloading || download.State == StateQueued;
}

// Visits the downloads in order, each in a guard of its own: a download that fails is skipped. visit
// returns false to end the visit.
template <typename Visit> void visitEach(const QList<TDownloadFileData *> &downloads, Visit &&visit)
{
    for (TDownloadFileData *download : downloads) {
        // Set anew for each download: a visit that fails before it gives an answer leaves this
        // true, and the loop goes on to the next one.
        bool goOn = true;
        guardedStep("List command", "row", [&] { goOn = visit(*download); });
        if (!goOn)
            return;
    }
}

// The ids of the downloads that take, "<id> " each.
template <typename Take> QString collectIDs(const QList<TDownloadFileData *> &downloads, Take &&take)
{
    QString ids;
    // A download whose test fails adds no id. Downloads 12 and 15 give "12 15 ", with a space at
    // the end too; callers test isEmpty() to learn that none was taken.
    visitEach(downloads, [&](const TDownloadFileData &download) {
        if (take(download))
            ids += QString::number(download.ID) + u' ';
        return true;
    });
    return ids;
}

// Whether deleting the download with its files would remove a file that is there now.
bool fileWouldBeDeleted(const TDownloadFileData &download)
{
    // A finished download is looked for under its own name, an unfinished one under the name with
    // ".QKF" added.
    if (download.State == StateDownloaded && QFileInfo::exists(download.FileName))
        return true;
    if (download.State != StateDownloaded && QFileInfo::exists(download.FileName + QStringLiteral(".QKF")))
        return true;
    // An external download is judged by its recorded names: SaveAs together with a local path, or
    // extdfilename. This holds in whatever State it is.
    return hasExternalID(download) &&
           ((!download.SaveAs.isEmpty() && !download.GetLocalPath(true).isEmpty()) ||
            !download.extdfilename.isEmpty());
}

// Gives " (3)" for 3. The leading space lets callers append it directly to a caption.
QString countSuffix(int count)
{
    return QStringLiteral(" (") + QString::number(count) + u')';
}

} // namespace

// Needs the form's DownloadView and its ListView to exist, since keys, the double click and the
// context menu are tied to that view here.
TListCommands::TListCommands(TMainForm &form) : form(form)
{
    // Creates an action through the form and connects it to a method without parameters. With null
    // it stays unconnected, for commands whose method needs an argument.
    const auto command = [this, &form](const char *name, void (TListCommands::*execute)()) {
        QAction *action = form.NewAction(name);
        if (execute)
            connect(action, &QAction::triggered, this, execute);
        return action;
    };
    AddDownloadAction = command("AddDownloadAction", &TListCommands::AddDownloadActionExecute);
    StartAction = command("StartAction", &TListCommands::StartActionExecute);
    PauseAction = command("PauseAction", &TListCommands::PauseActionExecute);
    StartAllAction = command("StartAllAction", &TListCommands::StartAllActionExecute);
    StopAllAction = command("StopAllAction", &TListCommands::StopAllActionExecute);
    DeleteAction = command("DeleteAction", nullptr);
    // The signal carries the action's checked state as a bool. Connected directly, it would arrive
    // as withFilesCommand; the lambda passes a fixed value instead.
    connect(DeleteAction, &QAction::triggered, this, [this] { DeleteActionExecute(false); });
    PropertiesAction = command("PropertiesAction", &TListCommands::PropertiesActionExecute);
    CopyURLAction = command("CopyURLAction", nullptr);
    // As with Delete, the lambda keeps the signal's checked state out of the parameter, so the
    // command prefers the video page.
    connect(CopyURLAction, &QAction::triggered, this, [this] { CopyURLActionExecute(true); });
    RedownloadAction = command("RedownloadAction", &TListCommands::RedownloadActionExecute);
    // The data is a flag for RedownloadActionExecute: 0 when the command itself was chosen, 1 when
    // Start fell back to it.
    RedownloadAction->setData(0);
    DeleteAllDownloadedAction =
        command("DeleteAllDownloadedAction", &TListCommands::DeleteAllDownloadedActionExecute);
    DownloadScreenAction = command("DownloadScreenAction", &TListCommands::DownloadScreenActionExecute);
    MarkAsReadAction = command("MarkAsReadAction", &TListCommands::MarkAsReadActionExecute);
    MarkAsUnreadAction = command("MarkAsUnreadAction", &TListCommands::MarkAsUnreadActionExecute);
    RestoreDeletedAction = command("RestoreDeletedAction", &TListCommands::RestoreDeletedActionExecute);
    // The actions are checkable to show the selection's priority. A click toggles the check mark
    // by itself; PriorityActionsUpdate then sets it by the real priorities.
    const auto priorityCommand = [&](const char *name, quint8 priority) {
        QAction *action = command(name, nullptr);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, priority] { SetSelectedPriority(priority); });
        return action;
    };
    HighPriorityAction = priorityCommand("HighPriorityAction", 1);
    NormalPriorityAction = priorityCommand("NormalPriorityAction", 0);
    LowPriorityAction = priorityCommand("LowPriorityAction", 3);
    // Both submenus hold the same three actions, so a single update of the check marks shows in
    // either menu.
    for (QMenu **menu : {&PriorityMenuItem, &PriorityMainMenuItem}) {
        *menu = new QMenu(&form);
        (*menu)->addActions({HighPriorityAction, NormalPriorityAction, LowPriorityAction});
    }
    PriorityMenuItem->setObjectName(QStringLiteral("PriorityMenuItem"));
    PriorityMainMenuItem->setObjectName(QStringLiteral("PriorityMainMenuItem"));
    MoveUPAction = command("MoveUPAction", &TListCommands::MoveUPActionExecute);
    MoveDownAction = command("MoveDownAction", &TListCommands::MoveDownActionExecute);
    MoveToTopAction = command("MoveToTopAction", &TListCommands::MoveToTopActionExecute);
    MoveToBottomAction = command("MoveToBottomAction", &TListCommands::MoveToBottomActionExecute);
    ForceStartAction = command("ForceStartAction", &TListCommands::ForceStartActionExecute);
    ForceStartAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));

    // The list view deletes when the Delete key is released, so that a held key deletes once.
    QTreeView *listView = form.DownloadView->ListView;
    // With this shortcut context the key works while the list view or a child of it has the focus.
    // That requires the action to be added to the view, as is done below.
    PropertiesAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    PropertiesAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    listView->addAction(PropertiesAction);
    // The keys of the four move commands, bound to the list view in the same way as the one for
    // the properties, so that other widgets keep these combinations for themselves.
    const std::pair<QAction *, QKeyCombination> moveKeys[] = {
        {MoveUPAction, Qt::ALT | Qt::Key_Up},
        {MoveDownAction, Qt::ALT | Qt::Key_Down},
        {MoveToTopAction, Qt::CTRL | Qt::ALT | Qt::Key_Up},
        {MoveToBottomAction, Qt::CTRL | Qt::ALT | Qt::Key_Down}};
    for (const auto &[action, key] : moveKeys) {
        action->setShortcut(QKeySequence(key));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        listView->addAction(action);
    }

    // Must come before the menus are filled, because both take a submenu from it.
    Portal = std::make_unique<TPortalCommands>(form);
    ListViewPopupMenu = new QMenu(&form);
    ListViewPopupMenu->setObjectName(QStringLiteral("ListViewPopupMenu"));
    // The order matters to listMenuEntry: StartAction is put back right after ForceStartAction,
    // and RedownloadAction right after CopyURLAction. Moving an anchor moves the place where its
    // entry returns.
    ListViewPopupMenu->addActions({ForceStartAction, StartAction, PauseAction, DeleteAction, RestoreDeletedAction});
    ListViewPopupMenu->addMenu(PriorityMenuItem);
    ListViewPopupMenu->addSeparator();
    ListViewPopupMenu->addActions({CopyURLAction, RedownloadAction});
    ListViewPopupMenu->addMenu(Portal->QKTopCommentsMenuItemLV);
    ListViewPopupMenu->addSeparator();
    ListViewPopupMenu->addAction(PropertiesAction);
    // History records cannot be started, paused, restored or given a priority from here, so their
    // menu leaves those commands out. The remaining actions are the same objects as in the other
    // menu.
    ListViewHistoryPopupMenu = new QMenu(&form);
    ListViewHistoryPopupMenu->setObjectName(QStringLiteral("ListViewHistoryPopupMenu"));
    ListViewHistoryPopupMenu->addAction(DeleteAction);
    ListViewHistoryPopupMenu->addSeparator();
    ListViewHistoryPopupMenu->addActions({CopyURLAction, RedownloadAction});
    ListViewHistoryPopupMenu->addMenu(Portal->QKTopCommentsHistoryMenuItemLV);
    ListViewHistoryPopupMenu->addSeparator();
    ListViewHistoryPopupMenu->addAction(PropertiesAction);
    connect(listView, &QAbstractItemView::doubleClicked, this, &TListCommands::ListViewDblClick);
    // Without this policy the view would not emit customContextMenuRequested, and no row menu
    // would open.
    listView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(listView, &QWidget::customContextMenuRequested, this, &TListCommands::ListViewContextPopup);
}

// Defined here, where the header of TPortalCommands is included, so that the owning pointer can
// delete a complete type.
TListCommands::~TListCommands() = default;

// Opens the row menu of the layout shown, unless the click lies over the header's strip, which has
// a column menu of its own.
void TListCommands::ListViewContextPopup(const QPoint &pos)
{
    if (form.ListColumns->NearListTop(pos))
        return;
    // Brings enabled states, captions and swapped entries up to date before the menu shows them.
    form.UpdateListCommands();
    ShellMenuFromListPopup = true;
    QMenu *menu = form.CategoryView->IsHistoryView() ? ListViewHistoryPopupMenu : ListViewPopupMenu;
    // The position is relative to the viewport, not to the whole view, so the viewport has to map
    // it. popup() returns at once, without waiting for a choice.
    menu->popup(form.DownloadView->ListView->viewport()->mapToGlobal(pos));
}

// Counts over all external downloads of the list, not just the selected ones, since the result is
// compared with the limit ExternalMax. Null entries are skipped, and without a list the count is
// 0.
int TListCommands::seedingCount() const
{
    if (!form.DownloadList)
        return 0;
    return int(
        std::count_if(form.DownloadList->External.cbegin(), form.DownloadList->External.cend(),
                      [](const TDownloadFileData *download) { return download && isSeeding(*download); }));
}

// More than a refresh of enabled states: StopAllActionUpdate clears the list's BulkStop flag,
// RedownloadActionUpdate resets the data flag, and the updates of Start and forced start add or
// remove menu entries. An extra call can therefore change what the next one shows.
void TListCommands::UpdateCommands()
{
    StartActionUpdate();
    PauseActionUpdate();
    StartAllActionUpdate();
    StopAllActionUpdate();
    DeleteActionUpdate();
    PropertiesActionUpdate();
    CopyURLActionUpdate();
    RedownloadActionUpdate();
    DeleteAllDownloadedActionUpdate();
    RestoreDeletedActionUpdate();
    MoveUPActionUpdate();
    MoveDownActionUpdate();
    ForceStartActionUpdate();
    PriorityActionsUpdate();
    Portal->UpdateCommands();
}

// Clears the flag that ListViewContextPopup sets before it opens a row menu.
void TListCommands::DownloadMenuItemClick()
{
    ShellMenuFromListPopup = false;
}

// The selected downloads whose priority may be changed. Both the update and SetSelectedPriority
// start from this list.
QList<TDownloadFileData *> TListCommands::priorityDownloads() const
{
    QList<TDownloadFileData *> downloads = form.DownloadView->SelectedDownloads();
    const TMyNodeList *categories = form.Categories();
    // Finished downloads drop out, except those that IsDescendantOf places under AutoUpdateRoot.
    // Without a category list every finished download drops out.
    downloads.removeIf([categories](const TDownloadFileData *download) {
        return download->State == StateDownloaded &&
               !(categories && categories->IsDescendantOf(download->NodeID, TReservedNodeID::AutoUpdateRoot));
    });
    return downloads;
}

void TListCommands::SetSelectedPriority(quint8 priority)
{
    QString ids;
    for (const TDownloadFileData *download : priorityDownloads())
        ids += QString::number(download->ID) + u' ';
    // With nothing to change the download list is not touched, so its pointer is used only once a
    // download has been found.
    if (ids.isEmpty())
        return;
    form.DownloadList->SetPriorityByIDs(ids, priority);
    // Repaints the rows, so that a priority drawn there does not stay out of date.
    form.DownloadView->ListView->viewport()->update();
}

void TListCommands::PriorityActionsUpdate()
{
    const std::pair<QAction *, quint8> commands[] = {
        {NormalPriorityAction, 0}, {HighPriorityAction, 1}, {LowPriorityAction, 3}};
    const QList<TDownloadFileData *> downloads = priorityDownloads();
    // Holds the different listed priorities met so far. Selected priorities 0, 0 and 3 give {0, 3}
    // and no check mark; 1 and 1 give {1} and check High. A value outside the table is passed
    // over, so 2 and 0 give {0} and check Normal.
    QList<quint8> seen;
    for (const TDownloadFileData *download : downloads) {
        const bool listed = std::any_of(std::begin(commands), std::end(commands),
                                        [download](const auto &command) { return command.second == download->Priority; });
        if (listed && !seen.contains(download->Priority))
            seen.append(download->Priority);
        // With all three priorities seen no action can be checked any more, so the rest of a long
        // selection need not be read.
        if (seen.size() == 3)
            break;
    }
    for (const auto &[action, priority] : commands)
        action->setChecked(seen == QList<quint8>{priority});
    PriorityMenuItem->setEnabled(!downloads.isEmpty());
    PriorityMainMenuItem->setEnabled(!downloads.isEmpty());
}

// Gives StartAction its text and its hint from the form's texts by number, with the same suffix on
// both. The two numbers may be equal where one text serves for both.
void TListCommands::setStartCaption(int captionId, int hintId, const QString &suffix)
{
    StartAction->setText(form.KeptTexts[captionId] + suffix);
    TMainForm::SetActionHint(StartAction, form.KeptTexts[hintId] + suffix);
}

// Decides in two passes whether Start can start something or would download again, then picks the
// caption from that and from the first selected download.
void TListCommands::StartActionUpdate()
{
    // Puts Redownload back first, so that each way out of this method leaves it in the menus,
    // except the one below that turns Start into downloading again.
    listMenuEntry({form.MainMenu->DownloadMenu, ListViewPopupMenu}, CopyURLAction, RedownloadAction, true);
    if (form.CategoryView->IsHistoryView() || !form.DownloadList ||
        form.DownloadView->SelectedRowCount() == 0) {
        StartAction->setEnabled(false);
        return;
    }
    const QList<TDownloadFileData *> selected = form.DownloadView->SelectedDownloads();
    // The same two keys are read in StartActionExecute; held together they make a waiting download
    // startable at once.
    const bool ctrlShift =
        form.IsModifierKeyDown(TModifierKey::Ctrl) && form.IsModifierKeyDown(TModifierKey::Shift);
    const int seeding = seedingCount();
    // Another download may seed only below the limit: with ExternalMax 3 and 3 seeding, a finished
    // external download is not startable.
    const bool seedingPossible = form.ExtDownloaderActive && !CoreState().ExternalDownloaderProgramMissing &&
                                 seeding < form.DownloadList->ExternalMax;
    // A finished external download that may start seeding counts as startable, but only a download that
    // really starts ends the search.
    bool startable = false;
    // Stays true when nothing startable is found, which lets the caption chain below reach the
    // text with the seeding counts.
    bool onlySeedable = true;
    // Take a finished external download that may seed, then a paused one: the first sets startable
    // and lets the search go on, the second makes onlySeedable false and ends it. The caption is
    // then an ordinary Start.
    visitEach(selected, [&](const TDownloadFileData &download) {
        const bool seedable = seedingPossible && download.State == StateDownloaded &&
                              hasExternalID(download) && !isSeeding(download);
        if (!seedable && download.State != StatePaused && download.State != StateError &&
            !(download.State == StateQueued && ctrlShift))
            return true;
        startable = true;
        onlySeedable = onlySeedable && seedable;
        return seedable;
    });
    // Looked for only when nothing can start, so one paused download among finished ones keeps
    // Start from turning into downloading again.
    bool downloadAgain = false;
    if (!startable) {
        visitEach(selected, [&](const TDownloadFileData &download) {
            // Finished external downloads are left out while the external downloader is active,
            // because for them Start means seeding. The first download that fits ends the visit.
            downloadAgain = download.State == StateDownloaded &&
                            !(hasExternalID(download) && form.ExtDownloaderActive) && download.uytdl == 0 &&
                            download.dbyytdl == 0;
            return !downloadAgain;
        });
    }
    // value() gives null for an empty list, which can follow even a non-zero row count, so first
    // is tested before each use.
    const TDownloadFileData *first = selected.value(0);
    const bool firstFinishedExternal = first && first->State == StateDownloaded && hasExternalID(*first);
    // Start now does what Redownload does, so Redownload leaves both menus to avoid two entries
    // for the same thing.
    if (downloadAgain) {
        setStartCaption(11038, 11038);
        listMenuEntry({form.MainMenu->DownloadMenu, ListViewPopupMenu}, CopyURLAction, RedownloadAction, false);
    } else if (onlySeedable && firstFinishedExternal) {
        // Startable here means that seeding can begin. Otherwise the caption shows the use of the
        // limit: 3 seeding with ExternalMax 3 gives " (3/3)".
        if (startable)
            setStartCaption(11298, 11298);
        else
            setStartCaption(11297, 11297,
                            QStringLiteral(" (%1/%2)").arg(seeding).arg(form.DownloadList->ExternalMax));
    } else if (form.DownloadView->SelectedRowCount() == 1 && first && first->DownloadedSize > 0 &&
               first->ResumeMode != ResumeNotSupported) {
        // A single download with data already loaded and no known lack of resume support gets
        // captions of its own. They depend on the data, not on whether Start is enabled.
        setStartCaption(11099, 11199);
    } else {
        setStartCaption(11021, 11121);
    }
    StartAction->setEnabled(startable || downloadAgain);
}

// Starts what can be started from the selection; when that is nothing, it passes the selection on
// to Redownload.
void TListCommands::StartActionExecute()
{
    if (form.CategoryView->IsHistoryView() || !form.DownloadList)
        return;
    const bool ctrlShift =
        form.IsModifierKeyDown(TModifierKey::Ctrl) && form.IsModifierKeyDown(TModifierKey::Shift);
    // A single value for the whole call: one waiting download picked with Ctrl and Shift sets it
    // for all the ids passed to StartByIDs.
    bool startNow = false;
    const QString ids =
        collectIDs(form.DownloadView->SelectedDownloads(), [&](const TDownloadFileData &download) {
            const bool forced = download.State == StateQueued && ctrlShift;
            startNow = startNow || forced;
            return download.State == StatePaused || download.State == StateError || forced ||
                   (form.ExtDownloaderActive && download.State == StateDownloaded && hasExternalID(download));
        });
    if (ids.isEmpty()) {
        // Has to be set before the call, which reads it to tell this fallback from a direct choice
        // of Redownload. The next RedownloadActionUpdate resets it to 0.
        RedownloadAction->setData(1);
        RedownloadActionExecute();
        return;
    }
    form.DownloadList->StartByIDs(ids, startNow, false);
    // The selection is restored by id, so it does not depend on which rows the downloads occupy
    // after the start.
    form.DownloadView->ReselectIDs(ids);
}

void TListCommands::PauseActionUpdate()
{
    bool enabled = false;
    visitEach(form.DownloadView->SelectedDownloads(), [&](const TDownloadFileData &download) {
        // The answer of the latest download visited; the visit ends at the first one that can be
        // paused, so a later one cannot undo it.
        enabled = isRunningOrWaiting(download) || (form.ExtDownloaderActive && isSeeding(download));
        return !enabled;
    });
    PauseAction->setEnabled(enabled);
}

void TListCommands::PauseActionExecute()
{
    if (form.CategoryView->IsHistoryView() || !form.DownloadList ||
        form.DownloadView->SelectedRowCount() == 0)
        return;
    // Pausing also takes seeding downloads, though their State is a finished one, as long as the
    // external downloader is active.
    const QString ids =
        collectIDs(form.DownloadView->SelectedDownloads(), [this](const TDownloadFileData &download) {
            return isRunningOrWaiting(download) || (form.ExtDownloaderActive && isSeeding(download));
        });
    form.DownloadList->StopByIDs(ids);
    form.DownloadView->ReselectIDs(ids);
}

// With 4 paused downloads text and hint end in " (4)" and the command is enabled; with none, or no
// list, both stay bare and it is disabled.
void TListCommands::StartAllActionUpdate()
{
    const int paused = form.DownloadList ? form.DownloadList->GetPausedCount() : 0;
    StartAllAction->setEnabled(paused >= 1);
    const QString count = paused >= 1 ? countSuffix(paused) : QString();
    StartAllAction->setText(form.KeptTexts[11041] + count);
    TMainForm::SetActionHint(StartAllAction, form.KeptTexts[11141] + count);
}

void TListCommands::StartAllActionExecute()
{
    if (form.DownloadList)
        form.DownloadList->QueueAll(false, false);
}

// The list's stop-all flag keeps the command disabled for one update after it stopped something.
void TListCommands::StopAllActionUpdate()
{
    // Busy downloads come before seeding ones in hint and caption: with 2 busy and 1 seeding, the
    // busy text ends in " (2)" and the seeding one is not mentioned.
    const int busy = form.DownloadList ? form.DownloadList->GetBusyCount(true) : 0;
    const int seeding = seedingCount();
    TMainForm::SetActionHint(StopAllAction, busy > 0      ? form.KeptTexts[11142] + countSuffix(busy)
                                            : seeding > 0 ? form.KeptTexts[11296] + countSuffix(seeding)
                                                          : form.KeptTexts[11142]);
    if ((busy <= 0 && seeding <= 0) || (form.DownloadList && form.DownloadList->BulkStop)) {
        StopAllAction->setEnabled(false);
        StopAllAction->setText(form.KeptTexts[11042]);
        // Clearing the flag here is what limits the pause to one update; the next one judges by
        // the counts again.
        if (form.DownloadList)
            form.DownloadList->BulkStop = false;
        return;
    }
    StopAllAction->setEnabled(true);
    StopAllAction->setText(busy > 0 ? form.KeptTexts[11042] + countSuffix(busy)
                                    : form.KeptTexts[11296] + countSuffix(seeding));
}

void TListCommands::StopAllActionExecute()
{
    if (form.DownloadList) {
        QString stoppedIDs;
        // The third argument is true when the option to ask about downloads that cannot resume is
        // off, and also when there are no options.
        form.DownloadList->StopAll(
            false, false, !(form.ProgrammOptions && form.ProgrammOptions->IAskWhenStopUnsupportedResumeFiles),
            stoppedIDs);
    }
    // Nothing stopped by hand starts again by itself when the connection comes back.
    form.StartOnConnectionArmed = false;
    // Both reconnect flags are cleared even when there is no download list.
    form.ConnectionWasDown = false;
}

// History rows are not downloads, so there the number of selected rows decides instead of the list
// of selected downloads.
void TListCommands::DeleteActionUpdate()
{
    DeleteAction->setEnabled(form.CategoryView->IsHistoryView() ? form.DownloadView->SelectedRowCount() > 0
                                                                : !form.DownloadView->SelectedDownloads().isEmpty());
}

// Deletes the selected downloads or history records, after a notice shown once and, if the option
// is on, a question. Ctrl or Shift adds the files, as does withFilesCommand for callers that ask
// for it without keys.
void TListCommands::DeleteActionExecute(bool withFilesCommand)
{
    const bool ctrl = form.IsModifierKeyDown(TModifierKey::Ctrl);
    const bool shift = form.IsModifierKeyDown(TModifierKey::Shift);
    // A key held down repeats; only a plain Delete may act twice in a row.
    const TDateTime now = Clock().Now();
    // Shift+Delete acts at 0.0 s; a repeat at 0.2 s is dropped and does not renew the time, so one
    // at 0.4 s acts again, because 0.4 is more than a third.
    if ((ctrl || shift) && now - LastDeleteTime < ThirdOfASecond)
        return;
    LastDeleteTime = now;
    // Ctrl with Alt is not a delete command here. The time has been stored already, so such a
    // press also holds back a Ctrl or Shift press right after it.
    if (ctrl && form.IsModifierKeyDown(TModifierKey::Alt))
        return;
    const bool withFiles = ctrl || shift || withFilesCommand;
    if (form.CategoryView->IsHistoryView()) {
        form.HistoryView->DeleteSelectedRecords(withFiles);
        return;
    }
    if (!form.DownloadList || form.DownloadView->SelectedRowCount() == 0)
        return;
    int count = 0;
    bool fileGoes = false;
    // The visit takes every download and gathers the facts for the question along the way. Ids
    // rather than pointers are kept, since a download may go away while a message box is open.
    const QString ids =
        collectIDs(form.DownloadView->SelectedDownloads(), [&](const TDownloadFileData &download) {
            ++count;
            fileGoes = fileGoes || (withFiles && fileWouldBeDeleted(download));
            return true;
        });
    if (ids.isEmpty())
        return;
    // The setting is written before the notice opens, so the notice comes up once, however it is
    // closed.
    if (form.Settings->ReadSetting(QStringLiteral("DeleteShiftInfo")).isEmpty()) {
        form.Settings->WriteSetting(QStringLiteral("DeleteShiftInfo"), QStringLiteral("1"));
        form.ShowMessageBox({.Icon = MessageBoxInformation,
                             .Caption = form.MainText(13051),
                             .Text = form.MainText(14272),
                             .CountdownSeconds = 30});
    }
    if (form.ProgrammOptions->IAskWhenDelete) {
        // The text depends on whether a file goes and on one or several: one download with a file
        // asks 14091, three without files ask 14081.
        const int question = fileGoes ? (count == 1 ? 14091 : 14092) : (count == 1 ? 14080 : 14081);
        const TMessageBox box{.Icon = MessageBoxQuestion,
                              .Caption = form.MainText(13054),
                              .Text = form.MainText(question),
                              .CountdownSeconds = 30,
                              .Buttons = QStringLiteral("YES NO"),
                              .DefaultButton = QStringLiteral("YES")};
        const int answer =
            form.ShowMessageBoxDontAsk(box, form.MainText(14082), form.ProgrammOptions->IAskWhenDelete, true);
        if (answer != MessageBoxYes)
            return;
    }
    // The ids are collected by now, so the selection can be dropped before its rows disappear.
    form.DownloadView->ListView->clearSelection();
    form.DownloadList->DeleteByIDs(ids, false, withFiles);
}

// A history record needs to be the only row selected. Among downloads, one without an external id
// is enough in any selection, while an external one must be selected alone.
void TListCommands::PropertiesActionUpdate()
{
    if (form.CategoryView->IsHistoryView()) {
        PropertiesAction->setEnabled(form.DownloadView->SelectedRowCount() == 1);
        return;
    }
    bool enabled = false;
    const bool single = form.DownloadView->SelectedRowCount() == 1;
    visitEach(form.DownloadView->SelectedDownloads(), [&](const TDownloadFileData &download) {
        enabled = !hasExternalID(download) || single;
        return !enabled;
    });
    PropertiesAction->setEnabled(enabled);
}

// Several downloads without external ids open the group editor; otherwise the first selected
// download opens alone.
void TListCommands::PropertiesActionExecute()
{
    guardedStep("Command", "properties", [this] {
        if (form.CategoryView->IsHistoryView()) {
            form.HistoryView->ShowSelectedRecordProperties();
            return;
        }
        const QList<TDownloadFileData *> selected = form.DownloadView->SelectedDownloads();
        if (form.DownloadView->SelectedRowCount() > 1) {
            const QString ids = collectIDs(
                selected, [](const TDownloadFileData &download) { return !IsExternalDownload(download); });
            // Trimmed ids contain a space only from two ids up: "12 15 " becomes "12 15", but "12
            // " becomes "12". One remaining id falls through to the window for a single download.
            if (ids.trimmed().contains(u' ')) {
                form.DownloadList->EditGroupProperties(ids);
                return;
            }
        }
        if (!selected.isEmpty())
            showProperties(*selected.first(), true);
    });
}

// For callers that know an id instead of a selection. An id that is not found does nothing, and
// the window is asked for as not modeless.
void TListCommands::ShowPropertiesById(qint32 id)
{
    guardedStep("Command", "properties by id", [this, id] {
        if (TDownloadFileData *download = form.DownloadList ? form.DownloadList->FindByID(id) : nullptr)
            showProperties(*download, false);
    });
}

// Opens the window that AddDownloadActionExecute uses too; the download set in the request is what
// makes it show an existing one. Without a window nothing happens.
void TListCommands::showProperties(TDownloadFileData &download, bool modeless)
{
    TFileInfoForm *window = form.AddWindows().StartUpWindow;
    if (!window)
        return;
    TAddRequest request;
    request.DownloadData = &download;
    request.Modeless = modeless;
    request.LastOfBatch = true;
    request.UsePostData = true;
    window->Execute(request);
}

// The request carries no download, which sets it apart from the one in showProperties.
void TListCommands::AddDownloadActionExecute()
{
    TFileInfoForm *window = form.AddWindows().StartUpWindow;
    if (!window)
        return;
    TAddRequest request;
    request.Modeless = true;
    request.LastOfBatch = true;
    request.UsePostData = true;
    window->Execute(request);
}

// Asks for SelectedDownloads(true) as CopyURLActionExecute does, so that both judge the same rows.
void TListCommands::CopyURLActionUpdate()
{
    CopyURLAction->setEnabled(form.CategoryView->IsHistoryView() ? form.DownloadView->SelectedRowCount() > 0
                                                                 : !form.DownloadView->SelectedDownloads(true).isEmpty());
}

// Copies one line per selected row; with Shift held, a download's comment follows its address
// after a space.
void TListCommands::CopyURLActionExecute(bool preferVideoPage)
{
    guardedStep("Command", "copy URL", [this, preferVideoPage] {
        const bool withDescription = form.IsModifierKeyDown(TModifierKey::Shift);
        QString text = form.CategoryView->IsHistoryView() ? form.HistoryView->SelectedURLsText(withDescription)
                                                          : QString();
        visitEach(form.DownloadView->SelectedDownloads(true), [&](const TDownloadFileData &download) {
            text += download.GetCopyURL(preferVideoPage);
            if (withDescription && !download.Comment.isEmpty())
                text += u' ' + download.Comment;
            text += QStringLiteral("\r\n");
            return true;
        });
        // Removes the line break after the last entry, so a single address is copied without one.
        text = text.trimmed();
        // Stored before the clipboard is set, so that it already matches when the clipboard's
        // change is noticed.
        form.OwnClipboardText = text;
        form.SetClipboardText(text);
    });
}

// Copies the plain URL of one download, without the choice of a video page or the comment that
// CopyURLActionExecute offers.
void TListCommands::CopyUrlById(qint32 id)
{
    guardedStep("Command", "copy URL by id", [this, id] {
        if (const TDownloadFileData *download =
                form.DownloadList ? form.DownloadList->FindByID(id) : nullptr) {
            form.OwnClipboardText = download->URL;
            form.SetClipboardText(download->URL);
        }
    });
}

void TListCommands::RedownloadActionUpdate()
{
    // Takes back the 1 that StartActionExecute may have left, so that a later direct choice is not
    // taken for the fallback.
    RedownloadAction->setData(0);
    if (form.CategoryView->IsHistoryView()) {
        RedownloadAction->setEnabled(form.DownloadView->SelectedRowCount() == 1);
        return;
    }
    bool enabled = false;
    visitEach(form.DownloadView->SelectedDownloads(), [&](const TDownloadFileData &download) {
        // Downloading again waits for the steps after completion to end, and a seeding download
        // has to be stopped first. RedownloadActionExecute applies the same test to each download.
        enabled = download.State == StateDownloaded && !download.CompletionRunning() &&
                  !(form.ExtDownloaderActive && isSeeding(download));
        return !enabled;
    });
    RedownloadAction->setEnabled(enabled);
}

// Reached by its own command and from StartActionExecute. It filters the selection again, so that
// a mixed selection downloads just its finished entries again.
void TListCommands::RedownloadActionExecute()
{
    if (form.CategoryView->IsHistoryView()) {
        form.HistoryView->RedownloadSelectedRecord();
        return;
    }
    if (!form.DownloadList)
        return;
    if (form.DownloadView->RefuseWhileMerging())
        return;
    const QString ids =
        collectIDs(form.DownloadView->SelectedDownloads(), [this](const TDownloadFileData &download) {
            return download.State == StateDownloaded && !download.CompletionRunning() &&
                   !(form.ExtDownloaderActive && isSeeding(download));
        });
    // The second argument tells the list whether Start led here (data 1) or the command itself
    // (data 0).
    form.DownloadList->RedownloadByIDs(ids, RedownloadAction->data().toInt() == 1);
    form.DownloadView->ReselectIDs(ids);
}

void TListCommands::DeleteAllDownloadedActionUpdate()
{
    // Without a list the count is 0, which disables the command and leaves the number out of its
    // caption.
    const int completed = form.DownloadList ? form.DownloadList->GetCompletedCount() : 0;
    DeleteAllDownloadedAction->setEnabled(completed >= 1);
    DeleteAllDownloadedAction->setText(form.KeptTexts[11043] +
                                       (completed >= 1 ? countSuffix(completed) : QString()));
}

// Asks each time, without regard to the option that can silence the question in
// DeleteActionExecute, since this goes beyond the selection.
void TListCommands::DeleteAllDownloadedActionExecute()
{
    if (!form.DownloadList)
        return;
    if (form.ShowMessageBox({.Icon = MessageBoxQuestion,
                             .Caption = form.MainText(13054),
                             .Text = form.MainText(14057),
                             .CountdownSeconds = 30,
                             .Buttons = QStringLiteral("YES NO"),
                             .DefaultButton = QStringLiteral("YES")}) == MessageBoxYes)
        form.DownloadList->TrashAllCompleted(false);
}

// Works on one download, the one SelectedDownloadID names. Those in the trash get no progress
// window.
void TListCommands::DownloadScreenActionExecute()
{
    guardedStep("Command", "progress window", [this] {
        if (form.CategoryView->IsHistoryView() || !form.DownloadList)
            return;
        TDownloadFileData *download = form.DownloadList->FindByID(form.DownloadView->SelectedDownloadID());
        if (download && download->NodeID != TReservedNodeID::Trash)
            download->ShowProgressWindow(false);
    });
}

// Passes toggle on to the download, while DownloadScreenActionExecute passes false. The trash is
// not treated differently here.
void TListCommands::ShowProgressWindowById(qint32 id, bool toggle)
{
    guardedStep("Command", "progress window by id", [this, id, toggle] {
        if (TDownloadFileData *download = form.DownloadList ? form.DownloadList->FindByID(id) : nullptr)
            download->ShowProgressWindow(toggle);
    });
}

// A finished download opens its file, an unfinished one its progress window, and Shift opens the
// folder in both cases. History rows go through the open commands instead.
void TListCommands::ListViewDblClick()
{
    guardedStep("Command", "double click", [this] {
        if (!form.DownloadList)
            return;
        const bool shift = form.IsModifierKeyDown(TModifierKey::Shift);
        if (form.CategoryView->IsHistoryView()) {
            if (shift)
                form.OpenCommands->OpenFolderActionExecute();
            else
                form.OpenCommands->OpenFileActionExecute();
            return;
        }
        TDownloadFileData *download = form.DownloadList->FindByID(form.DownloadView->SelectedDownloadID());
        if (!download)
            return;
        if (download->State == StateDownloaded) {
            if (shift)
                download->OpenFolder();
            else
                download->OpenFile();
        } else if (download->NodeID == TReservedNodeID::Trash) {
            // Unfinished downloads in the trash do not react, with or without Shift; finished ones
            // there were handled above and still open.
            return;
        } else if (shift) {
            download->OpenFolder();
        } else {
            // Goes through the action rather than the method, so nothing happens while that action
            // is disabled.
            DownloadScreenAction->trigger();
        }
    });
}

// The common part of marking as read and as unread; the member pointer chooses the list's method.
// Downloads not yet finished are left out of the ids.
void TListCommands::markFinished(void (TDownloadFileList::*mark)(const QString &IDs))
{
    if (!form.DownloadList)
        return;
    const QString ids = collectIDs(form.DownloadView->SelectedDownloads(),
                                   [](const TDownloadFileData &download) { return download.State == StateDownloaded; });
    (form.DownloadList.get()->*mark)(ids);
    form.DownloadView->ReselectIDs(ids);
}

void TListCommands::MarkAsReadActionExecute()
{
    markFinished(&TDownloadFileList::MarkAsReadByIDs);
}

void TListCommands::MarkAsUnreadActionExecute()
{
    markFinished(&TDownloadFileList::MarkAsUnreadByIDs);
}

void TListCommands::RestoreDeletedActionUpdate()
{
    // Set before the guarded step, so a failure there leaves the command disabled.
    bool trashedSelected = false;
    guardedStep("List command", "restore update", [&] {
        const QList<TDownloadFileData *> selected = form.DownloadView->SelectedDownloads(true);
        // The first selected download decides for the whole selection; RestoreDeletedActionExecute
        // then picks out those that are really in the trash.
        trashedSelected = !selected.isEmpty() && selected.first()->NodeID == TReservedNodeID::Trash;
    });
    RestoreDeletedAction->setEnabled(trashedSelected);
    // While the trash is shown the command stays visible even with nothing selected, just
    // disabled. Elsewhere it appears only for a selected download from the trash.
    RestoreDeletedAction->setVisible(trashedSelected ||
                                     form.CategoryView->ShowingCategoryID() == TReservedNodeID::Trash);
}

void TListCommands::RestoreDeletedActionExecute()
{
    // Filters again, because a selection may mix downloads from the trash with others.
    const QString ids = collectIDs(form.DownloadView->SelectedDownloads(true), [](const TDownloadFileData &download) {
        return download.NodeID == TReservedNodeID::Trash;
    });
    if (!ids.isEmpty())
        form.DownloadList->RestoreFromTrash(ids);
}

// --- Queue order and forced start ---

int TListCommands::firstMovableRow() const
{
    // The history and web views have no queue to reorder; -1 stands for no row there, and the
    // callers take any negative value as such.
    if (!form.DownloadList || form.CategoryView->IsHistoryView() || form.CategoryView->IsWebView())
        return -1;
    return form.DownloadView->CollectSelectedIDs().FirstRow;
}

void TListCommands::MoveUPActionUpdate()
{
    // Row 0 is at the top already and -1 means no row, so both disable moving up.
    const bool enabled = firstMovableRow() > 0;
    MoveUPAction->setEnabled(enabled);
    MoveToTopAction->setEnabled(enabled);
}

void TListCommands::MoveDownActionUpdate()
{
    const int row = firstMovableRow();
    // With 5 rows, a first selected row of 3 passes (3 < 4) and row 4 does not. An empty list
    // gives -1 on the right and disables the commands too.
    const bool enabled = row >= 0 && row < form.DownloadView->DownloadRows->rowCount() - 1;
    MoveDownAction->setEnabled(enabled);
    MoveToBottomAction->setEnabled(enabled);
}

void TListCommands::MoveUPActionExecute()
{
    // Hands the command to the view's key handler, so that moving by menu and by key takes the
    // same path.
    form.DownloadView->ListViewKeyDown(Qt::Key_Up, Qt::AltModifier);
}

void TListCommands::MoveDownActionExecute()
{
    form.DownloadView->ListViewKeyDown(Qt::Key_Down, Qt::AltModifier);
}

void TListCommands::MoveToTopActionExecute()
{
    moveToEnd(true);
}

void TListCommands::MoveToBottomActionExecute()
{
    moveToEnd(false);
}

// The block goes before the first row or after the last; the first selected download keeps the focus.
void TListCommands::moveToEnd(bool toTop)
{
    if (firstMovableRow() < 0)
        return;
    TDownloadListView &view = *form.DownloadView;
    // Collected before the move, while the row numbers still fit the selection.
    const TDownloadListView::TSelectedBlock block = view.CollectSelectedIDs();
    if (block.IDs.isEmpty())
        return;
    const qint32 focused = view.DownloadRows->RowDownloadID(block.FirstRow);
    // With 10 rows the target is row 0 or row 9. Its download's id is passed on, together with the
    // side on which the block is to land.
    const int endRow = toTop ? 0 : view.DownloadRows->rowCount() - 1;
    // If the list refuses the move, selection and focus stay as they are.
    if (!form.DownloadList->MoveByIDs(block.IDs, view.DownloadRows->RowDownloadID(endRow), toTop, !toTop))
        return;
    view.ListView->clearSelection();
    // Looked up again after the move, so that RowIndex is the new row. ReselectIDs then adds the
    // rest of the block.
    if (const TDownloadFileData *download = form.DownloadList->FindByID(focused))
        view.SelectDownloadRow(download->RowIndex, false, true);
    view.ReselectIDs(block.IDs);
}

// A paused download among the selected ones keeps Start; only waiting ones offer the forced start.
void TListCommands::ForceStartActionUpdate()
{
    bool force = false;
    if (!form.CategoryView->IsHistoryView() && form.DownloadList) {
        visitEach(form.DownloadView->SelectedDownloads(), [&force](const TDownloadFileData &download) {
            // Ends the visit and overrides waiting downloads met earlier: waiting then paused
            // gives false, while waiting then running stays true.
            if (download.State == StatePaused) {
                force = false;
                return false;
            }
            if (download.State == StateQueued)
                force = true;
            return true;
        });
    }
    ForceStartAction->setEnabled(force);
    ForceStartAction->setVisible(force);
    // ForceStartAction is hidden but stays in the menu's list of actions, so it can serve as the
    // anchor after which Start returns.
    listMenuEntry({form.MainMenu->DownloadMenu, ListViewPopupMenu}, ForceStartAction, StartAction, !force);
}

// Takes the waiting downloads alone and starts them at once; the true in the call is what
// StartActionExecute passes for Ctrl and Shift.
void TListCommands::ForceStartActionExecute()
{
    if (form.CategoryView->IsHistoryView() || !form.DownloadList)
        return;
    const QString ids = collectIDs(form.DownloadView->SelectedDownloads(),
                                   [](const TDownloadFileData &download) { return download.State == StateQueued; });
    if (ids.isEmpty())
        return;
    form.DownloadList->StartByIDs(ids, true, false);
    form.DownloadView->ReselectIDs(ids);
}
