/*
 * Offers a command in the download rows' popup menu that opens the site rule matching the selected
 * download's URL, or starts a new one. Both the update and the execution take the URL from
 * selectedURL, whose empty result means there is nothing to act on.
 */
#include "mainwindow/SiteRuleCommands.h"

#include <QAction>
#include <QMenu>

#include "dialogs/SitePasswordF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/SitePasswordList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"

TSiteRuleCommands::TSiteRuleCommands(TMainForm &form, TWindowMaker newWindow)
    : form(form), newWindow(std::move(newWindow))
{
    SitePropertiesAction = form.NewAction("SitePropertiesAction");
    connect(SitePropertiesAction, &QAction::triggered, this, &TSiteRuleCommands::SitePropertiesActionExecute);
    // The list commands and their popup menu must exist before this object is made.
    form.ListCommands->ListViewPopupMenu->addAction(SitePropertiesAction);
}

void TSiteRuleCommands::SitePropertiesActionUpdate()
{
    const QString url = selectedURL();
    const bool available = !url.isEmpty() && form.ProgrammOptions && form.ProgrammOptions->UseSiteManagerContextMenu;
    SitePropertiesAction->setEnabled(available);
    SitePropertiesAction->setVisible(available);
    // A non-empty URL implies that the password list exists, so it is not tested again.
    if (available)
        SitePropertiesAction->setText(form.KeptTexts[form.SitePasswords()->FindForURL(url) ? 11250 : 11249]);
}

void TSiteRuleCommands::SitePropertiesActionExecute()
{
    const QString url = selectedURL();
    if (url.isEmpty())
        return;
    // An empty newWindow function tests false, which selects the standard form.
    std::unique_ptr<ISiteRuleWindow> window =
        newWindow ? newWindow(form) : std::make_unique<TSitePasswordForm>(form, &form);
    TSitePassword *rule = form.SitePasswords()->FindForURL(url);
    // With no matching rule the host is filled in beforehand and Execute receives null.
    if (!rule)
        window->SetSiteText(TURL(url).Host);
    window->Execute(rule);
}

QString TSiteRuleCommands::selectedURL() const
{
    if (!form.DownloadList || !form.SitePasswords() || form.CategoryView->IsHistoryView())
        return {};
    // With several rows selected, the first one returned counts.
    const QList<TDownloadFileData *> selected = form.DownloadView->SelectedDownloads();
    return selected.isEmpty() ? QString() : selected.first()->URL;
}
