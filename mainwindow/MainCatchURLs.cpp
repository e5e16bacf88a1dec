/*
 * Shows the window of caught links and passes the marked ones to the add window.
 * AddingURLsActionExecute lets one list at a time into showCatchList and queues the rest. If the
 * window is accepted, addCaughtLinks makes either one download with mirrors or one request per
 * link. The pending context and the auto-accept time are members taken with std::exchange, so each
 * value serves one list and is then reset to 0.
 */
#include <QApplication>
#include <QCheckBox>
#include <QTreeWidget>

#include "dialogs/CatchURLsF.h"
#include "dialogs/FileInfoF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/Numbers.h"
#include "foundation/Regk4z.h"
#include "foundation/URL.h"
#include "integration/Integration.h"
#include "foundation/TagStrings.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/MainF.h"

// One marked link of an accepted caught-links window, with what the add window gets for it.
struct TCaughtLink
{
    QString URL{};
    QString Comment{};
    QString Referer{};
    QString SaveAs{};
    QString SaveTo{};
};

namespace {

constexpr int resultApplied = 1;
constexpr qint32 autoUpdateRoot = 5;
constexpr qint32 fallbackCategory = 24;


QList<TCaughtLink> markedLinks(const TCatchURLsForm &form)
{
    // The four lists are indexed by row, so they have to run parallel to the tree's top-level
    // items. The three optional ones are read only when the form says it has them.
    const QStringList urls = form.URLs();
    const QStringList referers = form.Referers();
    const QStringList names = form.SaveAsNames();
    const QStringList folders = form.SaveToFolders();
    QList<TCaughtLink> links;
    for (int row = 0; row < form.ListView->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = form.ListView->topLevelItem(row);
        if (item->checkState(TCatchURLsForm::IconColumn) != Qt::Checked)
            continue;
        TCaughtLink link{urls[row], item->text(TCatchURLsForm::CommentColumn)};
        // A link without a referer of its own falls back to that of the page.
        link.Referer = form.HasReferers && !referers[row].isEmpty() ? referers[row] : form.PageReferer;
        link.SaveAs = form.HasSaveAsNames ? names[row] : QString();
        link.SaveTo = form.HasSaveToFolders ? folders[row] : QString();
        links.append(link);
    }
    return links;
}

TAddRequest requestFor(const TCaughtLink &link, const TCatchURLsForm &form)
{
    TAddRequest request;
    // The add window shows the address: a login's password goes into its masked box instead.
    const TURL parsed(link.URL);
    request.URL = URLWithoutOwnPassword(link.URL);
    // The addresses differ only if a password was taken out, and only then are user and password
    // passed separately.
    if (request.URL != link.URL) {
        request.User = parsed.User;
        request.Password = parsed.Password;
    }
    request.Referer = link.Referer;
    request.FileName = link.SaveAs;
    request.Comment = link.Comment;
    request.SaveFolder = link.SaveTo;
    request.LastOfBatch = true;
    request.UsePostData = true;
    request.Cookies = form.Cookies;
    request.DeleteIfError = form.DeleteIfError != 0;
    return request;
}

} // namespace

void TMainForm::AddingURLsActionExecute()
{
    // A window nested in the open one would share its batch flag and context; the list waits instead.
    if (CatchURLsWindow) {
        // The context is taken now, since the member is reset before the waiting list gets its
        // turn.
        pendingCatchLists.append(std::exchange(CatchListContext, 0));
        return;
    }
    showCatchList(std::exchange(CatchListContext, 0));
    // The queue is tested again after each window because more lists may arrive while one is open.
    // They are shown in order of arrival.
    while (!pendingCatchLists.isEmpty())
        showCatchList(pendingCatchLists.takeFirst());
}

void TMainForm::showCatchList(int context)
{
    TCatchURLsForm form(*this, this);
    // The pointer refers to a local object and marks a window as open. It is cleared only after
    // the links have been added, so a list that arrives while the add windows are up still waits.
    CatchURLsWindow = &form;
    form.TimerTag = std::exchange(CatchAutoAcceptSeconds, 0);
    if (form.Execute(context) == resultApplied)
        addCaughtLinks(form);
    CatchListContext = 0;
    Settings->WriteSetting(QStringLiteral("UseAutoGetDescriptionFromIE"), QStringLiteral("1"));
    CatchURLsWindow = nullptr;
}

void TMainForm::addCaughtLinks(const TCatchURLsForm &form)
{
    const QList<TCaughtLink> links = markedLinks(form);
    std::unique_ptr<IAddDownloadWindow> window =
        parts.NewAddWindow ? parts.NewAddWindow(*this) : NewFileInfoSlotWindow(*this);
    // The tag decides what the tick box means: with 0 it makes the links mirrors of one download,
    // with 1 it concerns the automatic update of a playlist.
    if (form.AsMirrorsOrToAutoupdateCheckBoxTag == 0 && form.AsMirrorsOrToAutoupdateCheckBox->isChecked()) {
        if (!links.isEmpty()) {
            QString mirrors;
            // The first marked link becomes the download and the rest its mirrors: A, B and C give
            // the address A and the text "B\r\nC", with the last line break trimmed off.
            for (qsizetype index = 1; index < links.size(); ++index)
                mirrors += links[index].URL + QStringLiteral("\r\n");
            TAddRequest request;
            request.URL = links.first().URL;
            request.Referer = form.PageReferer;
            request.Comment = links.first().Comment;
            request.LastOfBatch = true;
            request.MirrorsText = mirrors.trimmed();
            request.UsePostData = true;
            window->Execute(request);
        }
    } else {
        if (form.AsMirrorsOrToAutoupdateCheckBoxTag == 1)
            movePlaylistDownload(form);
        addEachCaughtLink(links, form, *window);
    }
    QApplication::processEvents();
    window.reset();
    SetCatchUrlsOpen(false);
}

// The download a playlist list came from goes into, or out of, the automatically updated categories.
void TMainForm::movePlaylistDownload(const TCatchURLsForm &form)
{
    const qint32 id = GetTagValue(form.SaveToFolder, QStringLiteral("rID")).toInt();
    // Text that isn't a number converts to 0, so a missing or broken ID never reaches the search.
    TDownloadFileData *download = id > 0 && DownloadList ? DownloadList->FindByID(id) : nullptr;
    if (!download || !categories)
        return;
    const bool inAutoUpdate = DownloadList->GetCategoryParentID(id) == autoUpdateRoot;
    const bool wanted = form.AsMirrorsOrToAutoupdateCheckBox->isChecked();
    if (wanted == inAutoUpdate)
        return;
    if (wanted)
        download->SetNodeID(categories->FindDailyUpdateNode());
    else
        download->SetNodeID(categories->FindNode(fallbackCategory) ? fallbackCategory : 1);
    DownloadView->RefreshDownloadRows();
    DownloadView->CountsRefreshPending = true;
    DownloadList->MarkModified();
}

void TMainForm::addEachCaughtLink(const QList<TCaughtLink> &links, const TCatchURLsForm &form,
                                  IAddDownloadWindow &window)
{
    // Shows the add window link by link until the user decides otherwise. The question comes only
    // after a shown window, so never before the first link. If that window was applied, Yes adds
    // the remaining links without windows; if it was not, Yes ends the batch. Any other answer
    // goes on to the next window.
    bool showWindows = true;
    bool ask = true;
    bool previousShown = false;
    int previousResult = 0;
    for (qsizetype index = 0; index < links.size(); ++index) {
        if (previousShown) {
            QApplication::processEvents();
            // The message box call is the only place that can clear ask. After that the question
            // is skipped and showWindows keeps its value.
            if (ask) {
                const bool applied = previousResult == resultApplied;
                const TMessageBox question{
                    .Icon = MessageBoxQuestion,
                    .Caption = LanguageText(TLanguageSection::GeneralMessages, 13054),
                    .Text = LanguageText(TLanguageSection::UserMessages, applied ? 14087 : 14086),
                    .CountdownSeconds = 30,
                    .Buttons = QStringLiteral("YES NO"),
                    .DefaultButton = QStringLiteral("YES"),
                    .StayOnTop = true};
                const int answer = ShowMessageBoxDontAsk(
                    question, LanguageText(TLanguageSection::UserMessages, 14085), ask, false);
                if (answer == MessageBoxYes && !applied)
                    return;
                if (answer == MessageBoxYes)
                    showWindows = false;
            }
        }
        TAddRequest request = requestFor(links[index], form);
        if (showWindows) {
            if (request.SaveFolder.isEmpty())
                request.SaveFolder = form.SaveToFolder;
            previousResult = window.Execute(request);
            previousShown = true;
        } else {
            request.ApplyNow = true;
            // Without windows, only the final link closes the batch. If Yes comes after the first
            // of four links, the second and third carry false and the fourth true.
            request.LastOfBatch = index == links.size() - 1;
            window.Execute(request);
            previousShown = false;
        }
    }
}

bool TMainForm::IsCatchClipboardVideoOn() const
{
    if (!IsVideoServicesEnabled())
        return false;
    // A missing or unreadable setting counts as 0. Only the low byte is tested, so 256 means off
    // and 257 on.
    const qint32 value = parseInt32Strict(Settings->ReadSetting(QStringLiteral("CatchClipboardVideo"))).value_or(0);
    return (value & 0xff) != 0;
}
