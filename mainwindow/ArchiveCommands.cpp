/*
 * Offers unpacking, testing, ZIP preview and size query for the downloads selected in the list.
 * The Update methods decide what is shown and enabled, and the Execute methods look the selection
 * up again before they act. For the archive commands the enabled state of UnZIPToAction is the
 * shared answer to whether one finished archive is selected, so its update has to run before the
 * others that read it. The submenu action's data holds the archive's kind, which picks the
 * submenu's title. The four unpacking commands share unpackSelected and differ only in the target
 * folder.
 */
#include "mainwindow/ArchiveCommands.h"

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
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "services/DialogServices.h"
#include "transfer/RARArchive.h"
#include "transfer/ZIP.h"
#include "transfer/ZIPArchive.h"

namespace {

constexpr int ArchiveTagZIP = 0;
constexpr int ArchiveTagRAR = 1;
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
    // Right only for ".zip" and ".rar", both four characters long: "/d/pack.rar" gives "/d/pack/".
    return archive.chopped(4) + u'/';
}

void showAction(QAction *action, bool shown)
{
    // The enabled flag is more than looks: the other archive updates read UnZIPToAction's back
    // through isEnabled.
    action->setEnabled(shown);
    action->setVisible(shown);
}

// The contents can be fetched first only while the final name is still the ZIP's own.
bool canFetchZipContents(const TDownloadFileData &download)
{
    return isZip(download.GetFileName()) && download.PendingFileName.isEmpty();
}

} // namespace

TArchiveCommands::TArchiveCommands(TMainForm &form) : form(form)
{
    // Creates a named action and ties its trigger to a member function. With this object as the
    // receiver, Qt drops the connection when the object is destroyed.
    const auto command = [this, &form](const char *name, void (TArchiveCommands::*execute)()) {
        QAction *action = form.NewAction(name);
        connect(action, &QAction::triggered, this, execute);
        return action;
    };
    UnZIPToHereAction = command("UnZIPToHereAction", &TArchiveCommands::UnZIPToHereActionExecute);
    UnZIPToAction = command("UnZIPToAction", &TArchiveCommands::UnZIPToActionExecute);
    UnZIPToFolderAction = command("UnZIPToFolderAction", &TArchiveCommands::UnZIPToFolderActionExecute);
    UnZIPToFolderAndOpenAction =
        command("UnZIPToFolderAndOpenAction", &TArchiveCommands::UnZIPToFolderAndOpenActionExecute);
    TestZIPCommand = command("TestZIPAction", &TArchiveCommands::TestZIPActionExecute);
    TestRARAction = command("TestRARAction", &TArchiveCommands::TestRARActionExecute);
    ZIPPreviewAction = command("ZIPPreviewAction", &TArchiveCommands::ZIPPreviewActionExecute);
    ZIPPreviewActionTB = command("ZIPPreviewActionTB", &TArchiveCommands::ZIPPreviewActionExecute);
    GetSizeAction = command("GetSizeAction", &TArchiveCommands::GetSizeActionExecute);

    ARCHIVEMenuItem = new QMenu(&form);
    ARCHIVEMenuItem->setObjectName(QStringLiteral("ARCHIVEMenuItem"));
    ARCHIVEMenuItem->addActions(
        {UnZIPToHereAction, UnZIPToAction, UnZIPToFolderAction, UnZIPToFolderAndOpenAction});
    ARCHIVEMenuItem->addSeparator();
    ARCHIVEMenuItem->addActions({TestZIPCommand, TestRARAction});
    // A starting value, so that the title can be chosen before any archive has been selected;
    // SelectedArchiveKind overwrites it.
    ARCHIVEMenuItem->menuAction()->setData(ArchiveTagZIP);
    QAction *properties = form.ListCommands->PropertiesAction;
    // Each insertion lands directly before Properties, so the entries appear in the order of the
    // calls: preview, size, submenu, separator, Properties. The one submenu is shared by both
    // menus, hence a single update serves both. ListCommands and MainMenu must already be built
    // when this constructor runs.
    for (QMenu *menu : {form.ListCommands->ListViewPopupMenu, form.MainMenu->DownloadMenu}) {
        menu->insertActions(properties, {ZIPPreviewAction, GetSizeAction});
        menu->insertMenu(properties, ARCHIVEMenuItem);
        menu->insertSeparator(properties);
    }
}

void TArchiveCommands::UpdateArchiveCommands()
{
    // This has to stay first: it examines the selection and sets the kind, and the five updates
    // after it rely on the enabled state it leaves. Moved further down, they would show the state
    // of the previous selection.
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
        form.KeptTexts[ARCHIVEMenuItem->menuAction()->data().toInt() == ArchiveTagRAR ? 11236 : 11235]);
    ZIPPreviewActionTBUpdate();
    GetSizeActionUpdate();
}

// --- Unpacking and testing ---

TDownloadFileData *TArchiveCommands::selectedFinishedDownload() const
{
    if (form.CategoryView->IsHistoryView() || !form.DownloadList || form.DownloadView->SelectedRowCount() == 0)
        return nullptr;
    // Several selected rows are accepted here and the first record returned is used; callers that
    // need exactly one row check the count themselves. On an empty list value(0) gives null, where
    // first() would be undefined.
    TDownloadFileData *download = form.DownloadView->SelectedDownloads(true).value(0);
    return download && download->State == StateDownloaded ? download : nullptr;
}

bool TArchiveCommands::SelectedArchiveKind()
{
    bool found = false;
    guardedStep("Archive commands", "selection", [&] {
        // The commands are offered for exactly one row, which is stricter than
        // selectedFinishedDownload itself.
        const TDownloadFileData *download =
            form.DownloadView->SelectedRowCount() == 1 ? selectedFinishedDownload() : nullptr;
        if (!download || !(isZip(download->FileName) || isRar(download->FileName)))
            return;
        // Written only on a match, so the kind of the last archive remains when the selection is
        // something else. UpdateArchiveCommands hides the submenu in that case.
        ARCHIVEMenuItem->menuAction()->setData(isRar(download->FileName) ? ArchiveTagRAR : ArchiveTagZIP);
        found = true;
    });
    return found;
}

void TArchiveCommands::UnZIPToActionUpdate()
{
    showAction(UnZIPToAction, SelectedArchiveKind());
}

void TArchiveCommands::UnZIPToHereActionUpdate()
{
    showAction(UnZIPToHereAction, UnZIPToAction->isEnabled());
}

void TArchiveCommands::UnZIPToFolderActionUpdate()
{
    showAction(UnZIPToFolderAction, UnZIPToAction->isEnabled());
    // Without an archive the folder name is empty, but the action has just been hidden, so that
    // text is not seen.
    UnZIPToFolderAction->setText(FormatTemplate(form.KeptTexts[11238], archiveFolderName()));
}

void TArchiveCommands::UnZIPToFolderAndOpenActionUpdate()
{
    showAction(UnZIPToFolderAndOpenAction, UnZIPToAction->isEnabled());
    UnZIPToFolderAndOpenAction->setText(FormatTemplate(form.KeptTexts[11255], archiveFolderName()));
}

// The folder named after the selected archive; empty while no archive can be unpacked.
QString TArchiveCommands::archiveFolderName() const
{
    // The enabled state stands for a name ending in ".zip" or ".rar", which is what makes dropping
    // four characters correct: "/d/pack.zip" gives "/d/pack". It is as current as the last
    // UnZIPToActionUpdate.
    const TDownloadFileData *download = UnZIPToAction->isEnabled() ? selectedFinishedDownload() : nullptr;
    return download ? download->FileName.chopped(4) : QString();
}

void TArchiveCommands::TestZIPActionUpdate()
{
    // The submenu covers both kinds, but each test fits one: a ZIP shows this command and hides
    // the RAR test, and a RAR the reverse.
    const TDownloadFileData *download = UnZIPToAction->isEnabled() ? selectedFinishedDownload() : nullptr;
    showAction(TestZIPCommand, download && isZip(download->FileName));
}

void TArchiveCommands::TestRARActionUpdate()
{
    const TDownloadFileData *download = UnZIPToAction->isEnabled() ? selectedFinishedDownload() : nullptr;
    showAction(TestRARAction, download && isRar(download->FileName));
}

void TArchiveCommands::showArchiveNotice(int icon, int captionId, const QString &text, int seconds)
{
    TMessageBox box;
    box.Icon = icon;
    box.Caption = form.MainText(captionId);
    box.Text = text;
    box.CountdownSeconds = seconds;
    form.ShowMessageBox(box);
}

TDownloadFileData *TArchiveCommands::selectedArchive(bool zip, bool rar)
{
    TDownloadFileData *download = selectedFinishedDownload();
    // The flags name the accepted extensions: unpacking passes both, each test only its own. A
    // wrong selection returns null silently, while a file gone from the disk gets a notice.
    if (!download || !((zip && isZip(download->FileName)) || (rar && isRar(download->FileName))))
        return nullptr;
    if (!QFileInfo::exists(download->FileName)) {
        showArchiveNotice(MessageBoxError, 13052,
                          FormatTemplate(form.MainText(14211), download->FileName), 30);
        return nullptr;
    }
    return download;
}

void TArchiveCommands::unpackSelected(TUnpackTarget target)
{
    const TDownloadFileData *download = selectedArchive(true, true);
    if (!download)
        return;
    // The path is copied and the record is not used after this line, so nothing below depends on
    // the record outliving the folder dialog.
    const QString archive = download->FileName;
    QString folder = ExtractFilePath(archive);
    if (target == TUnpackTarget::ChosenFolder) {
        IDialogServices *dialogs = AppContext().Dialogs;
        // Without dialog services the folder stays empty, which ends the command just as
        // cancelling the dialog does.
        const QString chosen =
            dialogs ? dialogs->ChooseFolder(form.MainText(14263), folder.chopped(1)) : QString();
        if (chosen.isEmpty())
            return;
        folder = NormalizeDir(chosen);
    } else if (target != TUnpackTarget::Here) {
        // Both named-folder targets come here: "/d/pack.zip" unpacks into "/d/pack/". For Here,
        // the folder stays the archive's own.
        folder = namedFolder(archive);
    }
    guardedStep("Archive commands", "unpack", [&] {
        if (isRar(archive))
            ExtractRarArchive(archive, folder);
        else
            UnZIPArchive(archive, folder, true);
    });
    // The folder's existence decides whether it is opened, not the outcome of the unpacking, which
    // is not passed out of the step. The last character, the trailing "/", is cut off for the
    // check and for the shell.
    if (target == TUnpackTarget::NamedFolderAndOpen && QFileInfo(folder.chopped(1)).isDir())
        ShellOpen(&form, folder.chopped(1), QString());
}

void TArchiveCommands::UnZIPToHereActionExecute()
{
    unpackSelected(TUnpackTarget::Here);
}

void TArchiveCommands::UnZIPToActionExecute()
{
    unpackSelected(TUnpackTarget::ChosenFolder);
}

void TArchiveCommands::UnZIPToFolderActionExecute()
{
    unpackSelected(TUnpackTarget::NamedFolder);
}

void TArchiveCommands::UnZIPToFolderAndOpenActionExecute()
{
    unpackSelected(TUnpackTarget::NamedFolderAndOpen);
}

void TArchiveCommands::TestZIPActionExecute()
{
    TDownloadFileData *download = selectedArchive(true, false);
    if (!download)
        return;
    guardedStep("Archive commands", "ZIP test", [&] {
        std::vector<TZIPErrorEntry> damaged;
        QString reason;
        const QString archive = download->FileName;
        // The order of the cases matters. A Zip64 archive gets a warning and is not tested at all.
        // Otherwise a passed test is reported; a failed one without damaged entries gives an
        // error, with the reason if there is one; and only a list of damaged entries leads to the
        // repair, which takes the list over by move.
        if (IsZip64Archive(archive))
            showArchiveNotice(MessageBoxWarning, 13053, FormatTemplate(form.MainText(14276), archive), 30);
        else if (TestZIPArchive(archive, &damaged, &reason))
            showArchiveNotice(MessageBoxInformation, 13051, FormatTemplate(form.MainText(14254), archive), 30);
        else if (damaged.empty())
            showArchiveNotice(MessageBoxError, 13052,
                              reason.isEmpty() ? FormatTemplate(form.MainText(14255), archive)
                                               : FormatTemplate(form.MainText(14264), archive, reason),
                              60);
        else
            download->RepairDamagedArchive(std::move(damaged));
    });
}

void TArchiveCommands::TestRARActionExecute()
{
    const TDownloadFileData *download = selectedArchive(false, true);
    if (!download)
        return;
    const QString archive = download->FileName;
    QString error;
    // Unlike the ZIP test, this one ends in a notice either way: it yields an error text but no
    // list of damaged entries to repair from.
    if (TestRarArchive(archive, error))
        showArchiveNotice(MessageBoxInformation, 13051, FormatTemplate(form.MainText(14254), archive), 30);
    else
        showArchiveNotice(MessageBoxError, 13052, FormatTemplate(form.MainText(14264), archive, error),
                          60);
}

// --- ZIP preview ---

TDownloadFileData *TArchiveCommands::zipPreviewCandidate() const
{
    if (form.CategoryView->IsHistoryView() || !form.DownloadList || form.DownloadView->SelectedRowCount() != 1)
        return nullptr;
    TDownloadFileData *download = form.DownloadView->SelectedDownloads(true).value(0);
    // A ZIP keeps its directory at the end of the file, so reading it ahead of the rest needs a
    // download that can start at an offset; one known not to resume is left out. A finished file
    // has nothing left to fetch first.
    if (!download || download->State == StateDownloaded || download->ResumeMode == ResumeNotSupported ||
        download->NodeID == TReservedNodeID::Trash)
        return nullptr;
    return download;
}

void TArchiveCommands::ZIPPreviewActionUpdate()
{
    bool shown = false;
    bool enabled = false;
    int caption = 11226;
    guardedStep("Archive commands", "ZIP preview", [&] {
        const TDownloadFileData *download = zipPreviewCandidate();
        // Set before the name is looked at, so an unfinished download that is not a ZIP still
        // shows the command, greyed out.
        shown = download;
        if (!download)
            return;
        // A partial ZIP is asked about first, since its contents can be shown whatever the file
        // name says now. Otherwise the command offers to fetch the contents, and stays disabled if
        // a ZIP object exists that cannot select members.
        if (download->ZIP && download->ZIP->IsPartial()) {
            enabled = true;
            caption = 11225;
        } else if (canFetchZipContents(*download)) {
            enabled = !download->ZIP || download->ZIP->CanSelectMembers();
        }
    });
    ZIPPreviewAction->setVisible(shown);
    ZIPPreviewAction->setEnabled(enabled);
    ZIPPreviewAction->setText(form.KeptTexts[caption]);
}

// The toolbar's button stays where the user put it: it follows the menu command's state, not its visibility.
void TArchiveCommands::ZIPPreviewActionTBUpdate()
{
    // The menu command is refreshed first because its text and state are copied below. This also
    // makes the one call in UpdateArchiveCommands enough for both actions.
    ZIPPreviewActionUpdate();
    TMainForm::SetActionHint(ZIPPreviewActionTB, ZIPPreviewAction->text());
    ZIPPreviewActionTB->setEnabled(ZIPPreviewAction->isEnabled());
}

void TArchiveCommands::ZIPPreviewActionExecute()
{
    guardedStep("Archive commands", "ZIP preview", [&] {
        // The menu and toolbar actions both end here. The candidate is looked up afresh, as their
        // state may date from an earlier selection.
        TDownloadFileData *download = zipPreviewCandidate();
        if (!download)
            return;
        if (download->ZIP && download->ZIP->IsPartial())
            form.ShowZipContents(download);
        else if (canFetchZipContents(*download))
            ConfirmDownloadWholeFile(download);
    });
}

void TArchiveCommands::ConfirmDownloadWholeFile(TDownloadFileData *download)
{
    if (!download)
        return;
    // With 9999 bytes fetched the restart follows at once; with 10000 it needs a Yes, and any
    // other result leaves the download as it was.
    if (download->DownloadedSize >= ContentsQuestionBytes) {
        TMessageBox box;
        box.Icon = MessageBoxQuestion;
        box.Caption = form.MainText(13054);
        box.Text = form.MainText(14146);
        box.CountdownSeconds = 30;
        box.Buttons = QStringLiteral("YES NO");
        box.DefaultButton = QStringLiteral("YES");
        if (form.ShowMessageBox(box) != MessageBoxYes)
            return;
    }
    download->RestartForZipContents();
}

// --- Size query ---

QList<TDownloadFileData *> TArchiveCommands::sizeQueryDownloads() const
{
    QList<TDownloadFileData *> downloads = form.DownloadView->SelectedDownloads();
    // Keeps only paused or queued downloads with no size and nothing fetched; one paused at 500
    // bytes drops out. The removal works on a local list and leaves the selection in the view
    // alone.
    downloads.removeIf([](const TDownloadFileData *download) {
        return !(download->State == StatePaused || download->State == StateQueued) || download->Size != 0 ||
               download->DownloadedSize != 0;
    });
    return downloads;
}

void TArchiveCommands::GetSizeActionUpdate()
{
    showAction(GetSizeAction, !sizeQueryDownloads().isEmpty());
}

void TArchiveCommands::GetSizeActionExecute()
{
    // Each number is followed by a space: downloads 7 and 12 give "7 12 ". The text is built once,
    // before the start, because the filter looks at states that starting may change, and the same
    // rows are to be selected again afterwards.
    QString ids;
    for (const TDownloadFileData *download : sizeQueryDownloads())
        ids += QString::number(download->ID) + u' ';
    if (ids.isEmpty())
        return;
    form.DownloadList->StartByIDs(ids, false, true);
    form.DownloadView->ReselectIDs(ids);
}
