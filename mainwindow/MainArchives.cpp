/*
 * Runs the archive commands for the selected download (unpack, test, fetch a ZIP's contents
 * first), the size query and the limit on simultaneous downloads. UpdateArchiveCommands fits the
 * actions to the selection: UnZIPToActionUpdate decides whether an archive is selected, and the
 * other archive updates read the answer from its action's enabled state. The Execute methods look
 * the selection up again when they run, so they don't rely on the last update. The limit is kept
 * in ProgrammOptions, and both the popup's tick and the button's number are derived from it.
 */
#include "mainwindow/MainF.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeView>
#include <vector>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/GuardedStep.h"
#include "services/DialogServices.h"
#include "transfer/RARArchive.h"
#include "transfer/ZIP.h"
#include "transfer/ZIPArchive.h"

namespace {

// Stored as data on the submenu's action, where UpdateArchiveCommands reads it to choose the
// submenu's title.
constexpr int ArchiveTagZIP = 0;
constexpr int ArchiveTagRAR = 1;
constexpr int MaxDownloadsChoices = 10;
// From this many fetched bytes on, switching to the contents first asks: they are lost.
constexpr qint64 ContentsQuestionBytes = 10000;

bool isZip(const QString &name)
{
    return name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

bool isRar(const QString &name)
{
    return name.endsWith(QLatin1String(".rar"), Qt::CaseInsensitive);
}

// The folder named after the archive, beside it: its path without the extension's four characters.
QString namedFolder(const QString &archive)
{
    // "/d/film.zip" becomes "/d/film/". The path must end in a four-character extension, which
    // callers ensure by testing for .zip or .rar first.
    return archive.chopped(4) + u'/';
}

void showAction(QAction *action, bool shown)
{
    // Hiding alone would not do: the other updates ask UnZIPToAction whether it is enabled, not
    // whether it is visible.
    action->setEnabled(shown);
    action->setVisible(shown);
}

// The contents can be fetched first only while the final name is still the ZIP's own.
bool canFetchZipContents(const TDownloadFileData &download)
{
    return isZip(download.GetFileName()) && download.PendingFileName.isEmpty();
}

} // namespace

// Both menus, PropertiesAction and the toolbar must exist before this runs, since everything is
// inserted into them.
void TMainForm::buildArchiveMenus()
{
    UnZIPToHereAction = newAction("UnZIPToHereAction", &TMainForm::UnZIPToHereActionExecute);
    UnZIPToAction = newAction("UnZIPToAction", &TMainForm::UnZIPToActionExecute);
    UnZIPToFolderAction = newAction("UnZIPToFolderAction", &TMainForm::UnZIPToFolderActionExecute);
    UnZIPToFolderAndOpenAction =
        newAction("UnZIPToFolderAndOpenAction", &TMainForm::UnZIPToFolderAndOpenActionExecute);
    TestZIPCommand = newAction("TestZIPAction", &TMainForm::TestZIPActionExecute);
    TestRARAction = newAction("TestRARAction", &TMainForm::TestRARActionExecute);
    ZIPPreviewAction = newAction("ZIPPreviewAction", &TMainForm::ZIPPreviewActionExecute);
    GetSizeAction = newAction("GetSizeAction", &TMainForm::GetSizeActionExecute);
    MaxNumberSimultaneouslyDownloadsAction = newAction("MaxNumberSimultaneouslyDownloadsAction",
                                                       &TMainForm::MaxNumberSimultaneouslyDownloadsActionExecute);

    ARCHIVEMenuItem = new QMenu(this);
    ARCHIVEMenuItem->setObjectName(QStringLiteral("ARCHIVEMenuItem"));
    ARCHIVEMenuItem->addActions({UnZIPToHereAction, UnZIPToAction, UnZIPToFolderAction, UnZIPToFolderAndOpenAction});
    ARCHIVEMenuItem->addSeparator();
    ARCHIVEMenuItem->addActions({TestZIPCommand, TestRARAction});
    ARCHIVEMenuItem->menuAction()->setData(ArchiveTagZIP);
    // Both menus share the same actions and the same submenu, so one update serves them both. Each
    // insertion goes directly before PropertiesAction, which keeps the items in the order written
    // here.
    for (QMenu *menu : {ListViewPopupMenu, DownloadMenu}) {
        menu->insertActions(PropertiesAction, {ZIPPreviewAction, GetSizeAction});
        menu->insertMenu(PropertiesAction, ARCHIVEMenuItem);
        menu->insertSeparator(PropertiesAction);
    }

    MaxDownloadsPopupMenu = new QMenu(this);
    MaxDownloadsPopupMenu->setObjectName(QStringLiteral("MaxDownloadsPopupMenu"));
    for (int value = 1; value <= MaxDownloadsChoices; ++value) {
        // The item's text is also its value: the click handler parses it and the popup handler
        // compares it with the current limit, so it has to stay a bare number.
        QAction *item = MaxDownloadsPopupMenu->addAction(QString::number(value));
        item->setObjectName(QStringLiteral("MaxDownloadsMenuItem%1").arg(value));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { MaxDownloadsMenuItem1Click(item); });
    }
    // The ticks are set each time the menu opens, so a limit changed elsewhere shows correctly.
    connect(MaxDownloadsPopupMenu, &QMenu::aboutToShow, this, &TMainForm::MaxDownloadsPopupMenuPopup);
    ToolBar->addSeparator();
    ToolBar->addAction(MaxNumberSimultaneouslyDownloadsAction);
}

// The two folder captions set here are bare templates; their updates fill in the archive's name.
// The submenu title, the preview caption and the limit's hint are also set by updates, so
// UpdateArchiveCommands has to follow a change of language.
void TMainForm::applyArchiveLanguage()
{
    UnZIPToHereAction->setText(MainText(11239));
    UnZIPToAction->setText(MainText(11237));
    UnZIPToFolderAction->setText(MainText(11238));
    UnZIPToFolderAndOpenAction->setText(MainText(11255));
    TestZIPCommand->setText(MainText(11234));
    TestRARAction->setText(MainText(11242));
    GetSizeAction->setText(MainText(11224));
    MaxNumberSimultaneouslyDownloadsAction->setText(MainText(15103));
}

void TMainForm::UpdateArchiveCommands()
{
    // This goes first: it tests the selection, sets the submenu's tag and sets the enabled state
    // that the next five updates read. In another order they would show the result for the
    // previous selection.
    UnZIPToActionUpdate();
    UnZIPToHereActionUpdate();
    UnZIPToFolderActionUpdate();
    UnZIPToFolderAndOpenActionUpdate();
    TestZIPActionUpdate();
    TestRARActionUpdate();
    const bool archive = UnZIPToAction->isEnabled();
    ARCHIVEMenuItem->menuAction()->setVisible(archive);
    ARCHIVEMenuItem->setEnabled(archive);
    ARCHIVEMenuItem->setTitle(
        MainText(ARCHIVEMenuItem->menuAction()->data().toInt() == ArchiveTagRAR ? 11236 : 11235));
    ZIPPreviewActionUpdate();
    GetSizeActionUpdate();
    MaxNumberSimultaneouslyDownloadsActionUpdate();
}

// --- Unpacking and testing ---

TDownloadFileData *TMainForm::selectedFinishedDownload() const
{
    // With several rows selected this still returns a download, the first of the list it gets.
    // Callers that need exactly one row must check the count themselves. An empty list yields null
    // through value(0).
    if (IsHistoryView() || !DownloadList || DownloadView->SelectedRowCount() == 0)
        return nullptr;
    TDownloadFileData *download = DownloadView->SelectedDownloads(true).value(0);
    return download && download->State == StateDownloaded ? download : nullptr;
}

// Answers whether exactly one finished ZIP or RAR is selected and, if so, stores its kind as the
// submenu's tag. Without an archive the tag keeps its old value, which doesn't show because the
// submenu is then hidden. If the step ends early, found is still false and the commands disappear.
bool TMainForm::SelectedArchiveKind()
{
    bool found = false;
    guardedStep("Archive commands", "selection", [&] {
        const TDownloadFileData *download = DownloadView->SelectedRowCount() == 1 ? selectedFinishedDownload() : nullptr;
        if (!download || !(isZip(download->FileName) || isRar(download->FileName)))
            return;
        ARCHIVEMenuItem->menuAction()->setData(isRar(download->FileName) ? ArchiveTagRAR : ArchiveTagZIP);
        found = true;
    });
    return found;
}

void TMainForm::UnZIPToActionUpdate()
{
    showAction(UnZIPToAction, SelectedArchiveKind());
}

void TMainForm::UnZIPToHereActionUpdate()
{
    showAction(UnZIPToHereAction, UnZIPToAction->isEnabled());
}

void TMainForm::UnZIPToFolderActionUpdate()
{
    showAction(UnZIPToFolderAction, UnZIPToAction->isEnabled());
    // An enabled UnZIPToAction means the name ends in .zip or .rar, so dropping four characters
    // removes just the extension.
    if (const TDownloadFileData *download = UnZIPToAction->isEnabled() ? selectedFinishedDownload() : nullptr)
        UnZIPToFolderAction->setText(FormatTemplate(MainText(11238), download->FileName.chopped(4)));
}

void TMainForm::UnZIPToFolderAndOpenActionUpdate()
{
    showAction(UnZIPToFolderAndOpenAction, UnZIPToAction->isEnabled());
    if (const TDownloadFileData *download = UnZIPToAction->isEnabled() ? selectedFinishedDownload() : nullptr)
        UnZIPToFolderAndOpenAction->setText(FormatTemplate(MainText(11255), download->FileName.chopped(4)));
}

void TMainForm::TestZIPActionUpdate()
{
    // An archive of the other kind hides this action, so at most one of the two test commands is
    // visible.
    const TDownloadFileData *download = UnZIPToAction->isEnabled() ? selectedFinishedDownload() : nullptr;
    showAction(TestZIPCommand, download && isZip(download->FileName));
}

void TMainForm::TestRARActionUpdate()
{
    const TDownloadFileData *download = UnZIPToAction->isEnabled() ? selectedFinishedDownload() : nullptr;
    showAction(TestRARAction, download && isRar(download->FileName));
}

void TMainForm::showArchiveNotice(int icon, int captionId, const QString &text, int seconds)
{
    TMessageBox box;
    box.Icon = icon;
    box.Caption = MainText(captionId);
    box.Text = text;
    box.CountdownSeconds = seconds;
    ShowMessageBox(box);
}

// Finds the archive a command works on; zip and rar say which kinds the caller accepts. Unlike the
// updates, it also checks that the file is still on disk and tells the user if it is gone. On null
// the caller just returns, as any notice has already been shown.
TDownloadFileData *TMainForm::selectedArchive(bool zip, bool rar)
{
    TDownloadFileData *download = selectedFinishedDownload();
    if (!download || !((zip && isZip(download->FileName)) || (rar && isRar(download->FileName))))
        return nullptr;
    if (!QFileInfo::exists(download->FileName)) {
        showArchiveNotice(MessageBoxInformation, 13052, FormatTemplate(MainText(14211), download->FileName), 30);
        return nullptr;
    }
    return download;
}

void TMainForm::unpackSelected(TUnpackTarget target)
{
    const TDownloadFileData *download = selectedArchive(true, true);
    if (!download)
        return;
    // The path is copied and the download is not touched after this line, so nothing that happens
    // to it while the folder dialog is open affects the unpacking.
    const QString archive = download->FileName;
    // The folder is held with its trailing slash. Where a plain path is wanted, for the dialog's
    // start, the check on disk and the shell, chopped(1) takes the slash off.
    QString folder = ExtractFilePath(archive);
    if (target == TUnpackTarget::ChosenFolder) {
        IDialogServices *dialogs = AppContext().Dialogs;
        // A missing dialog service is treated like a cancelled dialog: the empty path ends the
        // command before anything is unpacked.
        const QString chosen = dialogs ? dialogs->ChooseFolder(MainText(14263), folder.chopped(1)) : QString();
        if (chosen.isEmpty())
            return;
        folder = NormalizeDir(chosen);
    } else if (target != TUnpackTarget::Here) {
        folder = namedFolder(archive);
    }
    guardedStep("Archive commands", "unpack", [&] {
        if (isRar(archive))
            ExtractRarArchive(archive, folder);
        else
            UnZIPArchive(archive, folder, true);
    });
    // The folder is opened if it exists on disk, whatever the unpacking reported. If nothing
    // created it, nothing is opened.
    if (target == TUnpackTarget::NamedFolderAndOpen && QFileInfo(folder.chopped(1)).isDir())
        ShellOpen(this, folder.chopped(1), QString());
}

void TMainForm::UnZIPToHereActionExecute()
{
    unpackSelected(TUnpackTarget::Here);
}

void TMainForm::UnZIPToActionExecute()
{
    unpackSelected(TUnpackTarget::ChosenFolder);
}

void TMainForm::UnZIPToFolderActionExecute()
{
    unpackSelected(TUnpackTarget::NamedFolder);
}

void TMainForm::UnZIPToFolderAndOpenActionExecute()
{
    unpackSelected(TUnpackTarget::NamedFolderAndOpen);
}

void TMainForm::TestZIPAction()
{
    TestZIPActionExecute();
}

void TMainForm::TestZIPActionExecute()
{
    TDownloadFileData *download = selectedArchive(true, false);
    if (!download)
        return;
    guardedStep("Archive commands", "ZIP test", [&] {
        std::vector<TZIPErrorEntry> damaged;
        const QString archive = download->FileName;
        // There are three outcomes. An intact archive gets a positive notice. A failed test with
        // no damaged entries listed gets a plain notice, since there is nothing to repair. With
        // entries listed, the list is moved to the download, which takes over the repair.
        if (TestZIPArchive(archive, &damaged))
            showArchiveNotice(MessageBoxPositive, 13051, FormatTemplate(MainText(14254), archive), 30);
        else if (damaged.empty())
            showArchiveNotice(MessageBoxInformation, 13052, FormatTemplate(MainText(14255), archive), 60);
        else
            download->RepairDamagedArchive(std::move(damaged));
    });
}

void TMainForm::TestRARActionExecute()
{
    const TDownloadFileData *download = selectedArchive(false, true);
    if (!download)
        return;
    const QString archive = download->FileName;
    QString error;
    // The RAR test reports failure as a text, not as a list of entries, so the user gets that text
    // and no repair is begun.
    if (TestRarArchive(archive, error))
        showArchiveNotice(MessageBoxPositive, 13051, FormatTemplate(MainText(14254), archive), 30);
    else
        showArchiveNotice(MessageBoxInformation, 13052, FormatTemplate(MainText(14264), archive, error), 60);
}

// --- ZIP preview ---

TDownloadFileData *TMainForm::zipPreviewCandidate() const
{
    // Only a single unfinished download outside the trash qualifies, and not one marked as unable
    // to resume. The update and the command both use this test, so they agree on what can be
    // previewed.
    if (IsHistoryView() || !DownloadList || DownloadView->SelectedRowCount() != 1)
        return nullptr;
    TDownloadFileData *download = DownloadView->SelectedDownloads(true).value(0);
    if (!download || download->State == StateDownloaded || download->ResumeMode == ResumeNotSupported ||
        download->NodeID == TReservedNodeID::Trash)
        return nullptr;
    return download;
}

void TMainForm::ZIPPreviewActionUpdate()
{
    // No candidate hides the action. A candidate that can't be previewed, such as an unfinished
    // file that isn't a ZIP, leaves it visible but disabled. A partial ZIP enables it with the
    // second caption, and a ZIP whose contents can still be fetched enables it with the first.
    bool shown = false;
    bool enabled = false;
    int caption = 11226;
    guardedStep("Archive commands", "ZIP preview", [&] {
        const TDownloadFileData *download = zipPreviewCandidate();
        shown = download;
        if (!download)
            return;
        if (download->ZIP && download->ZIP->IsPartial()) {
            enabled = true;
            caption = 11225;
        } else if (canFetchZipContents(*download)) {
            enabled = !download->ZIP || download->ZIP->CanSelectMembers();
        }
    });
    ZIPPreviewAction->setVisible(shown);
    ZIPPreviewAction->setEnabled(enabled);
    ZIPPreviewAction->setText(MainText(caption));
}

void TMainForm::ZIPPreviewActionExecute()
{
    guardedStep("Archive commands", "ZIP preview", [&] {
        TDownloadFileData *download = zipPreviewCandidate();
        if (!download)
            return;
        // The order matters: a download that already holds a partial ZIP goes straight to its
        // contents. Restarting is considered only for the others, since it gives up the bytes
        // fetched so far.
        if (download->ZIP && download->ZIP->IsPartial())
            ShowZipContents(download);
        else if (canFetchZipContents(*download))
            ConfirmDownloadWholeFile(download);
    });
}

void TMainForm::ConfirmDownloadWholeFile(TDownloadFileData *download)
{
    if (!download)
        return;
    // With 9999 bytes fetched the download restarts at once; with 10000 the user is asked. Any
    // answer but Yes leaves the download as it is.
    if (download->DownloadedSize >= ContentsQuestionBytes) {
        TMessageBox box;
        box.Icon = MessageBoxQuestion;
        box.Caption = MainText(13054);
        box.Text = MainText(14146);
        box.CountdownSeconds = 30;
        box.Buttons = QStringLiteral("YES NO");
        box.DefaultButton = QStringLiteral("YES");
        if (ShowMessageBox(box) != MessageBoxYes)
            return;
    }
    download->RestartForZipContents();
}

// --- Size query ---

QList<TDownloadFileData *> TMainForm::sizeQueryDownloads() const
{
    QList<TDownloadFileData *> downloads = DownloadView->SelectedDownloads();
    // What remains are paused or queued downloads with no known size and no fetched bytes, the
    // ones for which a query can still tell something new.
    downloads.removeIf([](const TDownloadFileData *download) {
        return !(download->State == StatePaused || download->State == StateQueued) || download->Size != 0 ||
               download->DownloadedSize != 0;
    });
    return downloads;
}

void TMainForm::GetSizeActionUpdate()
{
    showAction(GetSizeAction, !sizeQueryDownloads().isEmpty());
}

void TMainForm::GetSizeActionExecute()
{
    QString ids;
    // Each ID is followed by a space, so downloads 7 and 12 give "7 12 ". The same text then
    // serves to start them and to select them again.
    for (const TDownloadFileData *download : sizeQueryDownloads())
        ids += QString::number(download->ID) + u' ';
    if (ids.isEmpty())
        return;
    DownloadList->StartByIDs(ids, false, true);
    DownloadView->ReselectIDs(ids);
}

// --- Maximum number of downloads ---

void TMainForm::MaxNumberSimultaneouslyDownloadsActionUpdate()
{
    const QString value = QString::number(ProgrammOptions->MaxNumberSimultaneouslyDownloads);
    SetActionHint(MaxNumberSimultaneouslyDownloadsAction,
                  MaxNumberSimultaneouslyDownloadsAction->text() + u' ' + value);
    // The button's face is the number until the skin brings its digit images.
    MaxNumberSimultaneouslyDownloadsAction->setIconText(value);
}

void TMainForm::MaxNumberSimultaneouslyDownloadsActionExecute()
{
    QWidget *button = ToolBar->widgetForAction(MaxNumberSimultaneouslyDownloadsAction);
    // The button is missing if the action isn't on the toolbar, and not visible if the toolbar has
    // no room for it. The popup would then have nothing to open under.
    if (!button || !button->isVisible())
        return;
    const QRect face = button->geometry();
    // geometry() is relative to the toolbar, so the toolbar, not the button, has to map the point
    // to the screen.
    MaxDownloadsPopupMenu->popup(ToolBar->mapToGlobal(QPoint(face.left() + 3, face.bottom())));
}

void TMainForm::MaxDownloadsPopupMenuPopup()
{
    // The menu offers 1 to 10. A limit of 12 matches no item and leaves them all unticked.
    const QString current = QString::number(ProgrammOptions->MaxNumberSimultaneouslyDownloads);
    for (QAction *item : MaxDownloadsPopupMenu->actions())
        item->setChecked(item->text() == current);
}

void TMainForm::MaxDownloadsMenuItem1Click(QAction *item)
{
    guardedStep("Archive commands", "maximum downloads", [&] { ChangeMaxDownloads(item->text().toInt()); });
    // A click flips the tick of a checkable item, so choosing the current limit again would untick
    // it. Setting all ticks anew from the option corrects that and clears the previous choice.
    MaxDownloadsPopupMenuPopup();
}

void TMainForm::ChangeMaxDownloads(qint32 limit)
{
    const qint32 previous = ProgrammOptions->MaxNumberSimultaneouslyDownloads;
    if (limit == previous)
        return;
    // The new value is stored before the list is told, so that code reading the option from there
    // on finds the new limit.
    ProgrammOptions->MaxNumberSimultaneouslyDownloads = limit;
    ProgrammOptions->Save();
    if (DownloadList) {
        // Going from 5 to 3 may leave too many downloads running, so the limit is enforced. Going
        // from 3 to 5 frees two places, so the scheduler runs to fill them.
        if (limit < previous)
            DownloadList->EnforceMaxDownloads();
        else
            DownloadList->Schedule(false, NoPreferredID);
    }
    MaxNumberSimultaneouslyDownloadsActionUpdate();
}
