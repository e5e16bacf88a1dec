/*
 * Enables, captions and carries out the commands on the download list, such as start, pause,
 * delete, properties, copy and download again. An update method reads the selection and the counts
 * to set its action's state; the matching execute method examines the selection anew and does not
 * rely on that state. The chosen downloads are passed to DownloadList as a string of ids, and the
 * list does the real work. UpdateListCommands runs the updates together, and ApplyLanguage calls
 * it too, because the captions with counts are rebuilt there.
 */
#include "mainwindow/MainF.h"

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
#include "mainwindow/ArchiveCommands.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/CopyMoveSortCommands.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/DownloadRows.h"
#include "mainwindow/Globals.h"
#include "mainwindow/GuardedStep.h"
#include "mainwindow/OpenCommands.h"

namespace {

// Times count in days, and a day has 86400 seconds, so a third of a second is 1 / (86400 * 3) = 1
// / 259200.
constexpr TDateTime ThirdOfASecond = 1.0 / 259200;

bool hasExternalID(const TDownloadFileData &download)
{
    return !download.extdid.isEmpty();
}

bool isSeeding(const TDownloadFileData &download)
{
    return hasExternalID(download) && download.extdstate == ExternalSeeding;
}

// The menus list downloading again once: while the start command offers it, the download-again command
// leaves them (it stays enabled for the toolbar and the keys), and comes back after anchor.
void listRedownloadEntry(std::initializer_list<QMenu *> menus, QAction *anchor, QAction *redownload,
                         bool listed)
{
    for (QMenu *menu : menus) {
        const QList<QAction *> actions = menu->actions();
        // The menu is already as wanted. Going on would insert an entry that is there or remove
        // one that is not.
        if (actions.contains(redownload) == listed)
            continue;
        // The entry goes in front of the action that follows anchor. With anchor last, value() is
        // past the end and gives null, and insertAction then appends. With anchor not in the menu,
        // indexOf gives -1, so the entry goes in front of the first action.
        if (listed)
            menu->insertAction(actions.value(actions.indexOf(anchor) + 1), redownload);
        else
            menu->removeAction(redownload);
    }
}

bool isRunningOrWaiting(const TDownloadFileData &download)
{
    return download.State == StateDownloading || download.State == StateQueued;
}

// Visits the downloads in order, each in a guard of its own: a download that fails is skipped. visit
// returns false to end the visit.
template <typename Visit>
void visitEach(const QList<TDownloadFileData *> &downloads, Visit &&visit)
{
    for (TDownloadFileData *download : downloads) {
        // Set before the guard, so it stays true when visit throws, and the walk goes on to the
        // next download. The list must hold no null pointers, as each one is dereferenced.
        bool goOn = true;
        guardedStep("List command", "row", [&] { goOn = visit(*download); });
        if (!goOn)
            return;
    }
}

// The ids of the downloads that take, "<id> " each.
template <typename Take>
QString collectIDs(const QList<TDownloadFileData *> &downloads, Take &&take)
{
    // Downloads 7 and 12 give "7 12 ", with a space after the last id as well. When none is taken
    // the string is empty, which callers use as the test for nothing to do.
    QString ids;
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
    // A finished download is looked for under its own name, an unfinished one under that name with
    // ".QKF" added. The result only picks the question that DeleteActionExecute asks; whether
    // files are deleted is decided by its withFiles flag.
    if (download.State == StateDownloaded && QFileInfo::exists(download.FileName))
        return true;
    if (download.State != StateDownloaded && QFileInfo::exists(download.FileName + QStringLiteral(".QKF")))
        return true;
    // For an external download a known local path or file name is enough. GetLocalPath is asked
    // only when SaveAs is set.
    return hasExternalID(download) && ((!download.SaveAs.isEmpty() && !download.GetLocalPath(true).isEmpty()) ||
                                       !download.extdfilename.isEmpty());
}

// A count of 3 gives " (3)". Callers add it only to counts above zero, so no caption ends in "
// (0)".
QString countSuffix(int count)
{
    return QStringLiteral(" (") + QString::number(count) + u')';
}

} // namespace

void TMainForm::ShowMissingFile(const QString &path)
{
    ShowMessageBox(MessageBoxInformation, MainText(13052), FormatTemplate(MainText(14211), path), 30,
                   QStringLiteral("OK"), QStringLiteral("OK"), false, false, nullptr);
}

int TMainForm::seedingCount() const
{
    if (!DownloadList)
        return 0;
    // Counts over the whole list and not the selection, since the result is held against the
    // list's limit. Entries of External are tested for null before they are read.
    return int(std::count_if(DownloadList->External.cbegin(), DownloadList->External.cend(),
                             [](const TDownloadFileData *download) { return download && isSeeding(*download); }));
}

// This is more than a repaint: StopAllActionUpdate clears the list's stop-all flag, and
// RedownloadActionUpdate sets its action's data back to 0. An extra call can therefore enable the
// stop-all command earlier.
void TMainForm::UpdateListCommands()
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
    CopyMoveSort->UpdateCommands();
    OpenCommands->UpdateCommands();
    Archives->UpdateArchiveCommands();
    MaxNumberSimultaneouslyDownloadsActionUpdate();
}

// The suffix is added to both caption and hint. Both come from the kept texts, so those have to be
// refilled before this runs after a change of language.
void TMainForm::setStartCaption(int captionId, int hintId, const QString &suffix)
{
    StartAction->setText(KeptText(captionId) + suffix);
    SetActionHint(StartAction, KeptText(hintId) + suffix);
}

void TMainForm::StartActionUpdate()
{
    // The entry is put back at the start of every update and taken out again further down only
    // when the start command itself offers downloading again. The early return below thus leaves
    // the menus complete.
    listRedownloadEntry({DownloadMenu, ListViewPopupMenu}, CopyURLAction, RedownloadAction, true);
    if (CategoryView->IsHistoryView() || !DownloadList || DownloadView->SelectedRowCount() == 0) {
        StartAction->setEnabled(false);
        return;
    }
    const QList<TDownloadFileData *> selected = DownloadView->SelectedDownloads();
    const bool ctrlShift = IsModifierKeyDown(TModifierKey::Ctrl) && IsModifierKeyDown(TModifierKey::Shift);
    const int seeding = seedingCount();
    // With ExternalMax at 3 and three downloads seeding, 3 < 3 is false and no further one may
    // start.
    const bool seedingPossible = ExtDownloaderActive && !CoreState().ExternalDownloaderProgramMissing &&
                                 seeding < DownloadList->ExternalMax;
    // A finished external download that may start seeding counts as startable, but only a download that
    // really starts ends the search.
    bool startable = false;
    // Stays true when nothing is startable, and the caption choice below relies on that to reach
    // the text with the seeding counts.
    bool onlySeedable = true;
    visitEach(selected, [&](const TDownloadFileData &download) {
        const bool seedable = seedingPossible && download.State == StateDownloaded && hasExternalID(download) &&
                              !isSeeding(download);
        if (!seedable && download.State != StatePaused && download.State != StateError &&
            !(download.State == StateQueued && ctrlShift))
            return true;
        startable = true;
        // With a seedable download followed by a paused one, the first sets startable and lets the
        // visit go on; the second makes onlySeedable false and ends it. The caption is then not
        // the seeding one.
        onlySeedable = onlySeedable && seedable;
        return seedable;
    });
    bool downloadAgain = false;
    if (!startable) {
        visitEach(selected, [&](const TDownloadFileData &download) {
            // Overwritten for each download, but the visit ends at the first true, so the flag
            // tells whether any selected download qualifies. An external one does not while
            // ExtDownloaderActive is set.
            downloadAgain = download.State == StateDownloaded && !(hasExternalID(download) && ExtDownloaderActive) &&
                            download.uytdl == 0 && download.dbyytdl == 0;
            return !downloadAgain;
        });
    }
    // value(0) gives null for an empty list, so selected rows that lead to no download end up with
    // the plain start caption.
    const TDownloadFileData *first = selected.value(0);
    const bool firstFinishedExternal = first && first->State == StateDownloaded && hasExternalID(*first);
    if (downloadAgain) {
        setStartCaption(11038, 11038);
        listRedownloadEntry({DownloadMenu, ListViewPopupMenu}, CopyURLAction, RedownloadAction, false);
    } else if (onlySeedable && firstFinishedExternal) {
        // When nothing may start, the command is disabled below and its caption shows how many are
        // seeding against the limit, such as " (3/3)".
        if (startable)
            setStartCaption(11298, 11298);
        else
            setStartCaption(11297, 11297,
                            QStringLiteral(" (%1/%2)").arg(seeding).arg(DownloadList->ExternalMax));
    } else if (DownloadView->SelectedRowCount() == 1 && first && first->DownloadedSize > 0 &&
               first->ResumeMode != ResumeNotSupported) {
        setStartCaption(11099, 11199);
    } else {
        setStartCaption(11021, 11121);
    }
    StartAction->setEnabled(startable || downloadAgain);
}

void TMainForm::StartActionExecute()
{
    if (CategoryView->IsHistoryView() || !DownloadList)
        return;
    const bool ctrlShift = IsModifierKeyDown(TModifierKey::Ctrl) && IsModifierKeyDown(TModifierKey::Shift);
    bool startNow = false;
    const QString ids = collectIDs(DownloadView->SelectedDownloads(), [&](const TDownloadFileData &download) {
        const bool forced = download.State == StateQueued && ctrlShift;
        // One forced download sets the flag for the whole batch, as StartByIDs takes a single flag
        // for all ids. With Ctrl+Shift held, a paused 4 and a queued 9 give "4 9 " and startNow
        // true.
        startNow = startNow || forced;
        return download.State == StatePaused || download.State == StateError || forced ||
               (ExtDownloaderActive && download.State == StateDownloaded && hasExternalID(download));
    });
    // Nothing can be started, so the command turns into download again. The 1 must be stored
    // before the call, because RedownloadActionExecute reads it to learn that the start command
    // sent it; the next RedownloadActionUpdate puts it back to 0.
    if (ids.isEmpty()) {
        RedownloadAction->setData(1);
        RedownloadActionExecute();
        return;
    }
    DownloadList->StartByIDs(ids, startNow, false);
    DownloadView->ReselectIDs(ids);
}

void TMainForm::PauseActionUpdate()
{
    bool enabled = false;
    visitEach(DownloadView->SelectedDownloads(), [&](const TDownloadFileData &download) {
        // The visit ends at the first true, so one download that can be stopped is enough to
        // enable the command.
        enabled = isRunningOrWaiting(download) || (ExtDownloaderActive && isSeeding(download));
        return !enabled;
    });
    PauseAction->setEnabled(enabled);
    // TODO: enable the priority menus and show the archive menus once they exist.
}

void TMainForm::PauseActionExecute()
{
    if (CategoryView->IsHistoryView() || !DownloadList || DownloadView->SelectedRowCount() == 0)
        return;
    const QString ids = collectIDs(DownloadView->SelectedDownloads(), [this](const TDownloadFileData &download) {
        // This is the same test as in PauseActionUpdate. Change both together, or the command
        // could be enabled with nothing to stop.
        return isRunningOrWaiting(download) || (ExtDownloaderActive && isSeeding(download));
    });
    DownloadList->StopByIDs(ids);
    DownloadView->ReselectIDs(ids);
}

void TMainForm::StartAllActionUpdate()
{
    const int paused = DownloadList ? DownloadList->GetPausedCount() : 0;
    StartAllAction->setEnabled(paused >= 1);
    StartAllAction->setText(KeptText(11041) + (paused >= 1 ? countSuffix(paused) : QString()));
}

void TMainForm::StartAllActionExecute()
{
    if (DownloadList)
        DownloadList->QueueAll(false, false);
}

// The list's stop-all flag keeps the command disabled for one update after it stopped something.
void TMainForm::StopAllActionUpdate()
{
    const int busy = DownloadList ? DownloadList->GetBusyCount(true) : 0;
    const int seeding = seedingCount();
    if ((busy <= 0 && seeding <= 0) || (DownloadList && DownloadList->BulkStop)) {
        StopAllAction->setEnabled(false);
        StopAllAction->setText(KeptText(11042));
        if (DownloadList)
            DownloadList->BulkStop = false;
        return;
    }
    StopAllAction->setEnabled(true);
    // Past the check above at least one count is positive, so seeding is above zero whenever busy
    // is not: busy 0 and seeding 2 give text 11296 with " (2)".
    StopAllAction->setText(busy > 0 ? KeptText(11042) + countSuffix(busy) : KeptText(11296) + countSuffix(seeding));
}

void TMainForm::StopAllActionExecute()
{
    if (DownloadList) {
        QString stoppedIDs;
        // Without options the third argument is true, just as when the option is off. The ids in
        // stoppedIDs are not read afterwards.
        DownloadList->StopAll(false, false, !(ProgrammOptions && ProgrammOptions->IAskWhenStopUnsupportedResumeFiles),
                              stoppedIDs);
    }
    // Nothing stopped by hand starts again by itself when the connection comes back.
    StartOnConnectionArmed = false;
    ConnectionWasDown = false;
}

void TMainForm::DeleteActionUpdate()
{
    // TODO: the history view's delete comes with the history view.
    DeleteAction->setEnabled(!DownloadView->SelectedDownloads().isEmpty());
}

void TMainForm::DeleteActionExecute(QObject *sender)
{
    const bool ctrl = IsModifierKeyDown(TModifierKey::Ctrl);
    const bool shift = IsModifierKeyDown(TModifierKey::Shift);
    // A key held down repeats; only a plain Delete may act twice in a row.
    const TDateTime now = Clock().Now();
    // A refused press leaves LastDeleteTime as it was, so keys held down get through again once a
    // third of a second has passed since the last accepted press.
    if ((ctrl || shift) && now - LastDeleteTime < ThirdOfASecond)
        return;
    LastDeleteTime = now;
    if (ctrl && IsModifierKeyDown(TModifierKey::Alt))
        return;
    // A null sender counts like a held Ctrl or Shift: the files go too. Code that calls this
    // directly has to pass a sender to delete the list entries alone.
    const bool withFiles = ctrl || shift || !sender;
    if (CategoryView->IsHistoryView() || !DownloadList || DownloadView->SelectedRowCount() == 0)
        return;
    int count = 0;
    bool fileGoes = false;
    const QString ids = collectIDs(DownloadView->SelectedDownloads(), [&](const TDownloadFileData &download) {
        ++count;
        // Once one file is known to go, the short circuit spares the remaining downloads the look
        // at the disk. The count above still covers all of them.
        fileGoes = fileGoes || (withFiles && fileWouldBeDeleted(download));
        return true;
    });
    if (ids.isEmpty())
        return;
    // Shows a notice once. The setting is written before the box opens, so the notice counts as
    // shown even if the program ends while it is open.
    if (Settings->ReadSetting(QStringLiteral("DeleteShiftInfo")).isEmpty()) {
        Settings->WriteSetting(QStringLiteral("DeleteShiftInfo"), QStringLiteral("1"));
        ShowMessageBox(MessageBoxPositive, MainText(13051), MainText(14272), 30, QStringLiteral("OK"),
                       QStringLiteral("OK"), false, false, nullptr);
    }
    if (ProgrammOptions->IAskWhenDelete) {
        // Three finished downloads deleted with Shift, one of them still on disk, give count 3 and
        // fileGoes true, so question 14092 is asked. With no file to lose it would be 14081.
        const int question = fileGoes ? (count == 1 ? 14091 : 14092) : (count == 1 ? 14080 : 14081);
        const int answer = ShowMessageBoxDontAsk(MessageBoxQuestion, MainText(13054), MainText(question), 30,
                                                 QStringLiteral("YES NO"), QStringLiteral("YES"), MainText(14082),
                                                 ProgrammOptions->IAskWhenDelete, false, false);
        // Compared with Yes and not with No, so any other outcome of the box keeps the downloads.
        if (answer != MessageBoxYes)
            return;
    }
    // The ids were collected above, so the selection can be dropped before its rows disappear.
    // Clearing it any earlier would leave nothing to collect.
    DownloadView->ListView->clearSelection();
    DownloadList->DeleteByIDs(ids, false, withFiles);
}

void TMainForm::PropertiesActionUpdate()
{
    // TODO: the history view's properties come with the history view.
    bool enabled = false;
    const bool single = DownloadView->SelectedRowCount() == 1;
    visitEach(DownloadView->SelectedDownloads(), [&](const TDownloadFileData &download) {
        // An external download has properties only as the single selected row. In a larger
        // selection, one download without an external id enables the command.
        enabled = !hasExternalID(download) || single;
        return !enabled;
    });
    PropertiesAction->setEnabled(enabled);
}

void TMainForm::PropertiesActionExecute()
{
    guardedStep("Command", "properties", [this] {
        const QList<TDownloadFileData *> selected = DownloadView->SelectedDownloads();
        if (DownloadView->SelectedRowCount() > 1) {
            const QString ids = collectIDs(
                selected, [](const TDownloadFileData &download) { return !IsExternalDownload(download); });
            // "7 12 " still holds a space after trimming, so two or more ids go to the group
            // editor. A lone "7 " does not, and falls through to the window for one download.
            if (ids.trimmed().contains(u' ')) {
                DownloadList->EditGroupProperties(ids);
                return;
            }
        }
        if (!selected.isEmpty())
            showProperties(*selected.first(), true);
    });
}

void TMainForm::ShowPropertiesById(qint32 id)
{
    guardedStep("Command", "properties by id", [this, id] {
        if (TDownloadFileData *download = DownloadList ? DownloadList->FindByID(id) : nullptr)
            showProperties(*download, false);
    });
}

void TMainForm::showProperties(TDownloadFileData &download, bool modeless)
{
    if (!FileInfoForm)
        return;
    TAddRequest request;
    // This field sets the request apart from the one AddDownloadActionExecute builds, which names
    // no download. The caller must pass one that exists, as only its address is stored here.
    request.DownloadData = &download;
    request.Modeless = modeless;
    request.LastOfBatch = true;
    request.UsePostData = true;
    FileInfoForm->Execute(request);
}

void TMainForm::AddDownloadActionExecute()
{
    if (!FileInfoForm)
        return;
    TAddRequest request;
    request.Modeless = true;
    request.LastOfBatch = true;
    request.UsePostData = true;
    FileInfoForm->Execute(request);
}

void TMainForm::CopyURLActionUpdate()
{
    // TODO: the history view's copy comes with the history view.
    CopyURLAction->setEnabled(!DownloadView->SelectedDownloads(true).isEmpty());
}

void TMainForm::CopyURLActionExecute(QObject *sender)
{
    guardedStep("Command", "copy URL", [this, sender] {
        const bool withDescription = IsModifierKeyDown(TModifierKey::Shift);
        QString text;
        visitEach(DownloadView->SelectedDownloads(true), [&](const TDownloadFileData &download) {
            text += download.GetCopyURL(sender != nullptr);
            if (withDescription && !download.Comment.isEmpty())
                text += u' ' + download.Comment;
            text += QStringLiteral("\r\n");
            return true;
        });
        // Drops the line break after the last entry, so one download gives a single line without a
        // break and two give two lines.
        text = text.trimmed();
        // Set before the clipboard changes, so code that reacts to the change already finds the
        // text recorded as the program's own.
        OwnClipboardText = text;
        SetClipboardText(text);
    });
}

void TMainForm::CopyUrlById(qint32 id)
{
    guardedStep("Command", "copy URL by id", [this, id] {
        if (const TDownloadFileData *download = DownloadList ? DownloadList->FindByID(id) : nullptr) {
            OwnClipboardText = download->URL;
            SetClipboardText(download->URL);
        }
    });
}

void TMainForm::RedownloadActionUpdate()
{
    // TODO: the history view's download again comes with the history view.
    RedownloadAction->setData(0);
    bool enabled = false;
    visitEach(DownloadView->SelectedDownloads(), [&](const TDownloadFileData &download) {
        enabled = download.State == StateDownloaded && !(ExtDownloaderActive && isSeeding(download));
        return !enabled;
    });
    RedownloadAction->setEnabled(enabled);
}

void TMainForm::RedownloadActionExecute()
{
    if (CategoryView->IsHistoryView() || !DownloadList)
        return;
    if (DownloadView->RefuseWhileMerging())
        return;
    const QString ids = collectIDs(DownloadView->SelectedDownloads(), [this](const TDownloadFileData &download) {
        return download.State == StateDownloaded && !(ExtDownloaderActive && isSeeding(download));
    });
    // The data is 1 when StartActionExecute passed the command on, and 0 after an update, so the
    // list can tell the two ways apart.
    DownloadList->RedownloadByIDs(ids, RedownloadAction->data().toInt() == 1);
    DownloadView->ReselectIDs(ids);
}

void TMainForm::DeleteAllDownloadedActionUpdate()
{
    const int completed = DownloadList ? DownloadList->GetCompletedCount() : 0;
    DeleteAllDownloadedAction->setEnabled(completed >= 1);
    DeleteAllDownloadedAction->setText(KeptText(11043) + (completed >= 1 ? countSuffix(completed) : QString()));
}

void TMainForm::DeleteAllDownloadedActionExecute()
{
    if (!DownloadList)
        return;
    // The list is tested before this question, so the user is not asked about something that could
    // not be carried out.
    if (ShowMessageBox(MessageBoxQuestion, MainText(13054), MainText(14057), 30, QStringLiteral("YES NO"),
                       QStringLiteral("YES"), false, false, nullptr) == MessageBoxYes)
        DownloadList->TrashAllCompleted(false);
}

void TMainForm::DownloadScreenActionExecute()
{
    guardedStep("Command", "progress window", [this] {
        if (CategoryView->IsHistoryView() || !DownloadList)
            return;
        TDownloadFileData *download = DownloadList->FindByID(DownloadView->SelectedDownloadID());
        // The lookup gives null when the selected id matches no download, and one that lies in the
        // trash gets no progress window from this command.
        if (download && download->NodeID != TReservedNodeID::Trash)
            download->ShowProgressWindow(false);
    });
}

void TMainForm::ShowProgressWindowById(qint32 id, bool toggle)
{
    guardedStep("Command", "progress window by id", [this, id, toggle] {
        if (TDownloadFileData *download = DownloadList ? DownloadList->FindByID(id) : nullptr)
            download->ShowProgressWindow(toggle);
    });
}

void TMainForm::ListViewDblClick()
{
    guardedStep("Command", "double click", [this] {
        // TODO: the history view opens the record's file or folder once the history view exists.
        if (CategoryView->IsHistoryView() || !DownloadList)
            return;
        TDownloadFileData *download = DownloadList->FindByID(DownloadView->SelectedDownloadID());
        if (!download)
            return;
        const bool shift = IsModifierKeyDown(TModifierKey::Shift);
        if (download->State == StateDownloaded) {
            if (shift)
                download->OpenFolder();
            else
                download->OpenFile();
        } else if (download->NodeID == TReservedNodeID::Trash) {
            // Only unfinished downloads get here, since the finished case is tested first: a
            // finished one in the trash still opens.
            return;
        } else if (shift) {
            download->OpenFolder();
        } else {
            // trigger() does nothing while the action is disabled, which a direct call to
            // DownloadScreenActionExecute would not respect.
            DownloadScreenAction->trigger();
        }
    });
}

void TMainForm::AddPendingDeleteID(qint32 id)
{
    // Uses the same "<id> " form as collectIDs, so the pending ids can be passed on as one string.
    // A repeated id is added again.
    PendingDeleteIDs += QString::number(id) + u' ';
}
