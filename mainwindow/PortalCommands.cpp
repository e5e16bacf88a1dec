/*
 * Creates three portal commands and puts the same actions into three submenus, so enabling or
 * disabling one shows in all of them. UpdateCommands works out from the selected row, the view it
 * stands in and the web panel which commands may run. The execute methods then branch on the view:
 * a download's page is opened by the main form from the download's ID, while a history record's
 * address is posted from here through postHistoryRecord.
 */
#include "mainwindow/PortalCommands.h"

#include <QAction>
#include <QMenu>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/PortalSite.h"
#include "foundation/URL.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/MainF.h"
#include "mainwindow/WebPanel.h"

TPortalCommands::TPortalCommands(TMainForm &form) : form(form)
{
    // Binds a named action to a member function; with this as the connection's context, Qt drops
    // the connection when this object goes.
    const auto command = [&](const char *name, void (TPortalCommands::*execute)()) {
        QAction *action = form.NewAction(name);
        connect(action, &QAction::triggered, this, execute);
        return action;
    };
    AddCommentToQKTopAction = command("AddCommentToQKTopAction", &TPortalCommands::AddCommentToQKTopActionExecute);
    ReadCommentsOnQKTopAction =
        command("ReadCommentsOnQKTopAction", &TPortalCommands::ReadCommentsOnQKTopActionExecute);
    FindMirrorsAction = command("FindMirrorsAction", &TPortalCommands::FindMirrorsActionExecute);
    const auto submenu = [&](const char *name, const QList<QAction *> &actions) {
        auto *menu = new QMenu(&form);
        menu->setObjectName(QLatin1String(name));
        menu->addActions(actions);
        return menu;
    };
    const QList<QAction *> all{AddCommentToQKTopAction, ReadCommentsOnQKTopAction, FindMirrorsAction};
    QKTopCommentsMenuItem = submenu("QKTopCommentsMenuItem", all);
    QKTopCommentsMenuItemLV = submenu("QKTopCommentsMenuItemLV", all);
    QKTopCommentsHistoryMenuItemLV = submenu("QKTopCommentsHistoryMenuItemLV", all);
}

void TPortalCommands::UpdateCommands()
{
    // Without a download list nothing counts as selected, so all three commands end up disabled.
    const bool one = form.DownloadList && form.DownloadView->SelectedRowCount() == 1;
    bool comment = false;
    bool read = false;
    bool mirrors = false;
    if (one && form.CategoryView->IsHistoryView()) {
        const QList<THistoryFileData> records = form.HistoryView->SelectedRecords();
        // The size check is strict: a record of 200000 bytes leaves both commands off, one of
        // 200001 turns them on. The count is tested first, so first() is not reached on an empty
        // list.
        comment = read = records.size() == 1 && records.first().Size > MinHistorySize;
    } else if (one) {
        const TDownloadFileData *download = form.DownloadList->FindByID(form.DownloadView->SelectedDownloadID());
        // An ID the list no longer knows gives null, which turns off the comment command alone;
        // reading and the mirror search do not look at the download here.
        comment = download && download->CanReportToTop(true);
        read = mirrors = true;
    }
    // Every command posts a form, which only a real browser in the panel can send.
    const bool posts = form.WebPanel->PostsForms();
    AddCommentToQKTopAction->setEnabled(posts && comment);
    ReadCommentsOnQKTopAction->setEnabled(posts && read);
    FindMirrorsAction->setEnabled(posts && mirrors);
}

void TPortalCommands::AddCommentToQKTopActionExecute()
{
    if (form.CategoryView->IsHistoryView())
        postHistoryRecord(PortalSite().PortalCommentURL, QStringLiteral("url="));
    else
        form.OpenAddCommentPage(form.DownloadView->SelectedDownloadID());
}

void TPortalCommands::ReadCommentsOnQKTopActionExecute()
{
    if (form.CategoryView->IsHistoryView())
        postHistoryRecord(PortalSite().PortalFileURL, QStringLiteral("readcomments=1&url="));
    else
        form.OpenReadCommentsPage(form.DownloadView->SelectedDownloadID());
}

void TPortalCommands::FindMirrorsActionExecute()
{
    if (!form.CategoryView->IsHistoryView())
        form.OpenFindMirrorsPage(form.DownloadView->SelectedDownloadID());
}

void TPortalCommands::postHistoryRecord(const QString &url, const QString &fields)
{
    // The selection is read again at the moment of the click, and an empty one posts nothing. The
    // address is encoded because it becomes the last value of a form body, where a bare & would
    // begin another field.
    const QList<THistoryFileData> records = form.HistoryView->SelectedRecords();
    if (!records.isEmpty())
        form.NavigateWebPanel(url, fields + URLEncodeStr(records.first().URL));
}
