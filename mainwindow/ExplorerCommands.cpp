/*
 * Opens the site explorer window and keeps its menu command in step with the list's selection.
 * Both commands go through explorer(), which makes the window on first use and returns the same
 * one afterwards. selectedFTPLink decides whether a selection qualifies, and serves both the
 * updating and the execution of the second command. The remaining methods use an existing window
 * and never make one.
 */
#include "mainwindow/ExplorerCommands.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

#include "downloads/DownloadFileData.h"
#include "foundation/URL.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

// The one selected row's FTP link with its login; an empty URL when the selection has none.
struct TSelectedLink
{
    QString URL;
    QString User;
    QString Password;
};

TSelectedLink selectedFTPLink(const TMainForm &form)
{
    const TDownloadListView &view = *form.DownloadView;
    if (!form.DownloadList || view.SelectedRowCount() != 1)
        return {};
    if (form.CategoryView->IsHistoryView()) {
        // The row count was checked to be 1 above, so first() has an element.
        const int row = view.ListView->selectionModel()->selectedRows().first().row();
        if (row >= view.HistoryRows.size())
            return {};
        const QString &url = view.HistoryRows[row].URL;
        return url.toLower().startsWith(QLatin1String("ftp://")) ? TSelectedLink{url, {}, {}} : TSelectedLink{};
    }
    const QList<TDownloadFileData *> selected = view.SelectedDownloads(true);
    if (selected.size() != 1)
        return {};
    const TDownloadFileData &download = *selected.first();
    // A download whose address was not parsed counts as having no FTP link.
    if (!download.ParsedURL || download.ParsedURL->Protocol != QLatin1String("ftp"))
        return {};
    return {download.URL, download.User, download.Password};
}

} // namespace

TExplorerCommands::TExplorerCommands(TMainForm &form, TFormMaker newForm) : form(form), newForm(std::move(newForm))
{
    FTPExplorerAction = form.NewAction("FTPExplorerAction");
    connect(FTPExplorerAction, &QAction::triggered, this, &TExplorerCommands::FTPExplorerActionExecute);
    OpenWithFTPExplorerAction = form.NewAction("OpenWithFTPExplorerAction");
    // Disabled and hidden must start out together: the update compares only the enabled state and
    // would otherwise leave the visibility wrong.
    OpenWithFTPExplorerAction->setEnabled(false);
    OpenWithFTPExplorerAction->setVisible(false);
    connect(OpenWithFTPExplorerAction, &QAction::triggered, this,
            &TExplorerCommands::OpenWithFTPExplorerActionExecute);

    form.MainMenu->DownloadMenu->addActions({FTPExplorerAction, OpenWithFTPExplorerAction});
    // The same action stands in both menus, so one change of state serves both.
    form.ListCommands->ListViewPopupMenu->addAction(OpenWithFTPExplorerAction);
}

TExplorerCommands::~TExplorerCommands() = default;

void TExplorerCommands::UpdateCommands()
{
    OpenWithFTPExplorerActionUpdate();
}

// The reference is valid until CloseSiteExplorer; a call after that makes a new window.
ISiteExplorerForm &TExplorerCommands::explorer()
{
    if (!SiteExplorerForm)
        SiteExplorerForm = newForm ? newForm(form) : std::make_unique<TSiteExplorerForm>(form);
    return *SiteExplorerForm;
}

void TExplorerCommands::FTPExplorerActionExecute()
{
    // Three empty texts open the explorer without an address.
    explorer().OpenURL({}, {}, {});
}

void TExplorerCommands::OpenWithFTPExplorerActionUpdate()
{
    const bool enabled = !selectedFTPLink(form).URL.isEmpty();
    if (enabled == OpenWithFTPExplorerAction->isEnabled())
        return;
    OpenWithFTPExplorerAction->setEnabled(enabled);
    OpenWithFTPExplorerAction->setVisible(enabled);
}

void TExplorerCommands::OpenWithFTPExplorerActionExecute()
{
    // The selection is read anew, as it may have changed since the command was last updated.
    const TSelectedLink link = selectedFTPLink(form);
    if (!link.URL.isEmpty())
        explorer().OpenURL(link.URL, link.User, link.Password);
}

bool TExplorerCommands::IsSiteExplorerList(const QWidget *view) const
{
    // Without the test of view, a null view would match an explorer whose list is null.
    return SiteExplorerForm && view && SiteExplorerForm->FileList() == view;
}

void TExplorerCommands::SiteExplorerAddUrls()
{
    // Tests the pointer instead of calling explorer(), which would make a window just for this.
    if (SiteExplorerForm)
        SiteExplorerForm->AddURLsActionExecute();
}

void TExplorerCommands::CloseSiteExplorer()
{
    SiteExplorerForm.reset();
}
