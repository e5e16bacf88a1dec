/*
 * Builds the site explorer's actions and popup menus and carries out their commands. UpdateActions
 * works out what is enabled from the list's selection, the tree's current node and the state of
 * that node's host. The handlers read the same widgets again when they run, then call the main
 * form or the TMainHost that does the listing. ShownFolder, ShownLog and the items of both widgets
 * lead to nodes and logs that a host owns, so they have to let go before that host is erased from
 * Hosts.
 */
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTreeWidget>

#include "dialogs/AllFilterF.h"
#include "widgets/FormParts.h"
#include "downloads/LogList.h"
#include "foundation/AppContext.h"
#include "foundation/HandOffFile.h"
#include "foundation/HistoryFiles.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/URL.h"
#include "foundation/URLFilterContext.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

// The filter dialog's result that leaves the list as it is; after another result
// FilterActionExecute fills the list again.
constexpr int filterCancelled = 2;
constexpr int lastOptionsPage = -1;
constexpr int siteManagerPage = 12;
constexpr int explorerOptionsPage = 19;
const QString helpTopic = QStringLiteral("tutorial_ftp.htm");

} // namespace

// ListView and TreeView must exist before this runs, and UpdateActions may run only after it,
// since it uses the actions made here.
void TSiteExplorerForm::buildCommands()
{
    // Adding the action to the form lets its shortcut work without a menu being open. The default
    // empty key gives no shortcut.
    const auto command = [this](const char *name, void (TSiteExplorerForm::*execute)(), QKeySequence key = {}) {
        QAction *action = NewNamedAction(this, name, execute);
        action->setShortcut(key);
        addAction(action);
        return action;
    };
    AddURLsAction = command("AddURLsAction", &TSiteExplorerForm::AddURLsActionExecute);
    OpenInBrowserAction = command("OpenInBrowserAction", &TSiteExplorerForm::OpenInBrowserActionExecute);
    CopyURLAction = command("CopyURLAction", &TSiteExplorerForm::CopyURLActionExecute);
    RefreshAction = command("RefreshAction", &TSiteExplorerForm::RefreshActionExecute, Qt::Key_F5);
    StopAction = command("StopAction", &TSiteExplorerForm::StopActionExecute, Qt::Key_F8);
    OpenAllSubfoldersAction =
        command("OpenAllSubfoldersAction", &TSiteExplorerForm::OpenAllSubfoldersActionExecute);
    DeleteAction = command("DeleteAction", &TSiteExplorerForm::DeleteActionExecute);
    CollapseAction = command("CollapseAction", &TSiteExplorerForm::CollapseActionExecute);
    LoginAction = command("LoginAction", &TSiteExplorerForm::LoginActionExecute);
    FilterAction = command("FilterAction", &TSiteExplorerForm::FilterActionExecute);
    FilterAction->setCheckable(true);
    ClearLogAction = command("ClearLogAction", &TSiteExplorerForm::ClearLogActionExecute);
    ClearURLHistoryListAction =
        command("ClearURLHistoryListAction", &TSiteExplorerForm::ClearURLHistoryListActionExecute);
    FTPExpOptionsAction = command("FTPExpOptionsAction", &TSiteExplorerForm::FTPExpOptionsActionExecute);
    OptionsAction = command("OptionsAction", &TSiteExplorerForm::OptionsActionExecute);
    SiteManagerAction = command("SiteManagerAction", &TSiteExplorerForm::SiteManagerActionExecute);
    ExitAction = command("ExitAction", &TSiteExplorerForm::ExitActionExecute, QKeySequence(Qt::ALT | Qt::Key_F4));
    QAction *help = command("HelpAction", &TSiteExplorerForm::HelpActionExecute, QKeySequence::HelpContents);
    help->setShortcutContext(Qt::WindowShortcut);

    ListViewPopupMenu = NewNamed<QMenu>(this, "ListViewPopupMenu");
    ListViewPopupMenu->addActions({AddURLsAction, CopyURLAction});
    ListViewPopupMenu->addSeparator();
    ListViewPopupMenu->addAction(OpenInBrowserAction);
    // Ctrl+C in the list copies its addresses; in the log view it copies the log.
    CopyURLAction->setShortcut(QKeySequence::Copy);
    // WidgetShortcut fires only when a widget holding the action has the focus itself, here the
    // list or the form. The default window context would also take Ctrl+C from the address box.
    CopyURLAction->setShortcutContext(Qt::WidgetShortcut);
    ListView->addAction(CopyURLAction);
    TreeViewPopupMenu = NewNamed<QMenu>(this, "TreeViewPopupMenu");
    TreeViewPopupMenu->addActions({AddURLsAction, RefreshAction, OpenAllSubfoldersAction, CollapseAction});
    TreeViewPopupMenu->addSeparator();
    TreeViewPopupMenu->addActions({StopAction, DeleteAction});
    DeleteAction->setShortcut(QKeySequence::Delete);
    // Del asks to remove a whole host, so the key must not work while text is being edited
    // elsewhere in the window.
    DeleteAction->setShortcutContext(Qt::WidgetShortcut);
    TreeView->addAction(DeleteAction);
    // A menu about to open gets fresh states instead of those of the last timer tick.
    for (QMenu *menu : {ListViewPopupMenu, TreeViewPopupMenu})
        connect(menu, &QMenu::aboutToShow, this, &TSiteExplorerForm::UpdateActions);
    // Qt gives this position in viewport coordinates for scrolling widgets, so the viewport has to
    // map it; mapping from ListView would shift the menu by the header and frame.
    connect(ListView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ListViewPopupMenu->popup(ListView->viewport()->mapToGlobal(at)); });
    connect(TreeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { TreeViewPopupMenu->popup(TreeView->viewport()->mapToGlobal(at)); });
    // Ticks catch changes that neither widget signals, such as a host starting the next folder of
    // its queue.
    connect(&Timer, &QTimer::timeout, this, &TSiteExplorerForm::UpdateActions);
    connect(ListView, &QTreeWidget::itemSelectionChanged, this, &TSiteExplorerForm::UpdateActions);
    connect(TreeView, &QTreeWidget::currentItemChanged, this, &TSiteExplorerForm::UpdateActions);
}

// The tree's node wins, and the folder shown in the list stands in when the tree has none. Null
// means that both are missing.
TFileFolder *TSiteExplorerForm::CurrentFolder() const
{
    TFileFolder *folder = NodeFolder(TreeView->currentItem());
    return folder ? folder : ShownFolder;
}

// Walks the rows from top to bottom, so copied and handed over addresses follow the order on
// screen. A selected row without a node is skipped, so the result may be empty although something
// is selected.
QList<TFileFolder *> TSiteExplorerForm::SelectedItems() const
{
    QList<TFileFolder *> nodes;
    for (int index = 0; index < ListView->topLevelItemCount(); ++index) {
        const QTreeWidgetItem *item = ListView->topLevelItem(index);
        if (item->isSelected() && ItemFolder(item))
            nodes.append(ItemFolder(item));
    }
    return nodes;
}

// Nothing is remembered between calls, so this can run at any moment once the actions exist. The
// choice between list and tree must stay the same as in AddURLsActionExecute, or the command would
// be enabled for one and act on the other.
void TSiteExplorerForm::UpdateActions()
{
    const QList<TFileFolder *> selected = SelectedItems();
    const TFileFolder *treeFolder = NodeFolder(TreeView->currentItem());
    // The focus settles which widget is meant: with two files selected but the tree focused, the
    // tree's folder counts.
    if (!selected.isEmpty() && !TreeView->hasFocus()) {
        // One file or folder is enough, because the handler leaves the other kinds out of a
        // multiple selection.
        AddURLsAction->setEnabled(std::any_of(selected.begin(), selected.end(), [](const TFileFolder *node) {
            return node->Kind() == fkFile || node->Kind() == fkFolder;
        }));
    } else {
        AddURLsAction->setEnabled(treeFolder && treeFolder->Kind() == fkFolder);
    }
    OpenInBrowserAction->setEnabled(!selected.isEmpty());
    CopyURLAction->setEnabled(!selected.isEmpty());
    const TFileFolder *current = CurrentFolder();
    const TMainHost *currentHost = current ? current->MainHost() : nullptr;
    // Anything but a folder being listed or waiting for it lists again; a stopped one too.
    RefreshAction->setEnabled(current && currentHost && current->ListState() != lsListing &&
                              !currentHost->Queue.contains(current));
    // A job whose listing ended keeps its connection open for the next folder: nothing is left to stop.
    StopAction->setEnabled(currentHost && currentHost->ListingJob && currentHost->ListingJob->IsDownloading() &&
                           currentHost->ListingUnderWay());
    OpenAllSubfoldersAction->setEnabled(treeFolder && treeFolder->NeedsListing());
    DeleteAction->setEnabled(treeFolder && treeFolder->MainHost());
    // A collapsed host root is the one case with nothing to do; from a deeper node the handler
    // climbs to the root and closes that.
    CollapseAction->setEnabled(treeFolder && (treeFolder->Kind() != fkHostRoot || TreeView->currentItem()->isExpanded()));
    LoginAction->setEnabled(!URLComboBox->currentText().isEmpty());
    FilterAction->setChecked(mainForm.Options().UseFilterModeFTPExp > 0);
}

// A single node opens the add window with its login beside it, while several nodes travel in a
// hand-off file that the main form is then told to fetch.
void TSiteExplorerForm::AddURLsActionExecute()
{
    const QList<TFileFolder *> selected = SelectedItems();
    if (!selected.isEmpty() && !TreeView->hasFocus()) {
        if (selected.size() == 1) {
            const TFileFolder *node = selected.first();
            handOver(node, node->GetShownURL());
            return;
        }
        THandOffList list;
        for (const TFileFolder *node : selected) {
            if (node->Kind() == fkFile || node->Kind() == fkFolder)
                list.Links.append(THandOffLink{.URL = node->GetURL()});
        }
        // The order matters: an empty list writes no file, and the main form hears nothing unless
        // the file was written.
        if (!list.Links.isEmpty() && writeHandOffFile(list))
            mainForm.PostCatchList(FilterContextGroup);
        return;
    }
    const TFileFolder *folder = NodeFolder(TreeView->currentItem());
    if (!folder)
        return;
    QString url = folder->GetShownURL();
    if (url.endsWith(u'\\'))
        url.chop(1);
    handOver(folder, url);
}

// The node must belong to a host, because the login is looked up there.
void TSiteExplorerForm::handOver(const TFileFolder *node, const QString &url)
{
    // The add window shows the address: the login goes in its own boxes, the password masked there.
    const auto [user, password] = ListingLogin(*node->MainHost());
    mainForm.AddUrlFromSiteExplorer(url, user, password);
}

// The job's login wins, since SetLogin may have changed it after the host read its own from the
// address. The pairs are never mixed: a job with a user but no password gives an empty password
// even if the host has one.
std::pair<QString, QString> TSiteExplorerForm::ListingLogin(const TMainHost &host)
{
    const IListingJob *job = host.ListingJob.get();
    if (job && (!job->User().isEmpty() || !job->Password().isEmpty()))
        return {job->User(), job->Password()};
    return {host.User, host.Password};
}

void TSiteExplorerForm::OpenInBrowserActionExecute()
{
    for (const TFileFolder *node : SelectedItems())
        ShellOpen(this, node->GetShownURL(), QString());
}

void TSiteExplorerForm::CopyURLActionExecute()
{
    QString text;
    for (const TFileFolder *node : SelectedItems())
        text += node->GetShownURL() + QStringLiteral("\r\n");
    // Removes the line break after the last address, so one selected row is copied as a bare
    // address.
    text = text.trimmed();
    // The main form learns the text before the clipboard changes, so it can already know it when
    // the change is noticed. Keep this order.
    mainForm.SetOwnClipboardText(text);
    QGuiApplication::clipboard()->setText(text);
}

void TSiteExplorerForm::RefreshActionExecute()
{
    if (TFileFolder *folder = CurrentFolder())
        SelectFolder(folder, true);
}

void TSiteExplorerForm::StopActionExecute()
{
    // Stops more than the current folder: StopListing also empties the host's queue.
    if (TFileFolder *folder = CurrentFolder())
        folder->MainHost()->StopListing();
    // StopListing does not repaint, unlike ListFolder and OnFolderListFailed.
    RepaintTree();
}

void TSiteExplorerForm::OpenAllSubfoldersActionExecute()
{
    TFileFolder *folder = NodeFolder(TreeView->currentItem());
    if (!folder)
        return;
    // Set before the queuing starts, so that the folder already carries the mark. OnFolderListed
    // calls QueueUnlistedSubfolders again as folders arrive, which carries the work on after this
    // returns.
    folder->OpenAllRequested = true;
    folder->QueueUnlistedSubfolders(false);
}

// Whichever node is current, its whole host is removed, not just that folder.
void TSiteExplorerForm::DeleteActionExecute()
{
    TFileFolder *folder = NodeFolder(TreeView->currentItem());
    IMainWindowServices *main = AppContext().MainWindow;
    if (!folder || !main)
        return;
    TMainHost *host = folder->MainHost();
    const int answer =
        main->ShowMessageBox(TMessageBox{.Icon = MessageBoxQuestion,
                                         .Caption = general(13054),
                                         .Text = FormatTemplate(other(31925), host->ServerName()),
                                         .CountdownSeconds = 30,
                                         .Buttons = QStringLiteral("YES NO"),
                                         .DefaultButton = QStringLiteral("YES"),
                                         .Owner = this});
    if (answer != MessageBoxYes)
        return;
    RemoveHost(host);
    // Cleared whatever host it belongs to, whereas RemoveHost does so only for a folder of the
    // removed host.
    ShownFolder = nullptr;
    RebuildTree();
    ShowFolderInList(nullptr, false);
    ShowLog(nullptr, false);
}

// Clears the log, the list and the tree first and erases the host last, as that frees its job and
// nodes. A host that is not in Hosts is left alone.
void TSiteExplorerForm::RemoveHost(TMainHost *host)
{
    const auto found = std::find_if(Hosts.begin(), Hosts.end(), [host](const auto &each) { return each.get() == host; });
    if (found == Hosts.end())
        return;
    // Nothing shown may point into the host once it is gone.
    if (host->ListingJob && ShownLog == host->ListingJob->Log()) {
        // The log is part of the job's record and goes with it.
        ShownLog = nullptr;
        LogListView->clear();
    }
    if (ShownFolder && ShownFolder->MainHost() == host) {
        ShownFolder = nullptr;
        ShowFolderInList(nullptr, false);
    }
    {
        // Taking items out can change the current item and so send signals; the flag marks this
        // time for code that checks it. The block ends before the erase, which restores the
        // earlier value.
        const QScopedValueRollback guard(rebuildingTree, true);
        // Runs backwards because a removal shifts the later items: taking out index 1 leaves index
        // 0, still to be visited, where it was.
        for (int index = TreeView->topLevelItemCount() - 1; index >= 0; --index) {
            if (NodeFolder(TreeView->topLevelItem(index)) == host->Root.get())
                delete TreeView->takeTopLevelItem(index);
        }
    }
    Hosts.erase(found);
}

// Climbs from any depth to the top node, so with /pub/docs current the whole host closes, not only
// pub.
void TSiteExplorerForm::CollapseActionExecute()
{
    QTreeWidgetItem *node = TreeView->currentItem();
    while (node && node->parent())
        node = node->parent();
    if (node)
        node->setExpanded(false);
}

void TSiteExplorerForm::LoginActionExecute()
{
    const QString text = URLComboBox->currentText();
    const TURL url(text);
    if (!url.Valid || url.Protocol != u"ftp")
        return;
    TMainHost *host = FindOrAddHost(text);
    // For "/" this only makes sure that the root exists, so ShowHost has a tree to show.
    host->FindOrAddPath(QStringLiteral("/"));
    ShowHost(host, nullptr);
    // Null is enough here: a host without a job gets one made for its root, and no listing has to
    // run first.
    host->GetListingJob(nullptr)->ShowLoginDialog(LoginMessage);
}

void TSiteExplorerForm::FilterActionExecute()
{
    TAllFilterForm filter(mainForm, this);
    if (filter.Execute(FilterContextFTPExplorer) != filterCancelled)
        ShowFolderInList(nullptr, false);
    // Needed after a cancel too: a click flips the tick of a checkable action, and this sets it
    // back to what the options say.
    UpdateActions();
}

void TSiteExplorerForm::ClearLogActionExecute()
{
    if (!ShownLog)
        return;
    // This is the job's own log, so its lines are gone for good, not just from the view.
    ShownLog->Clear();
    ShowLog(ShownLog, true);
}

void TSiteExplorerForm::ClearURLHistoryListActionExecute()
{
    // clear() also empties the edit field, so the typed address is kept and put back.
    const QString text = URLComboBox->currentText();
    URLComboBox->clear();
    URLComboBox->setCurrentText(text);
    ClearHistoryFile(AppContext().TempDir, QStringLiteral("FTPExpURLComboBox"));
}

void TSiteExplorerForm::FTPExpOptionsActionExecute()
{
    mainForm.ShowOptionsDialog(explorerOptionsPage);
}

void TSiteExplorerForm::OptionsActionExecute()
{
    mainForm.ShowOptionsDialog(lastOptionsPage);
}

void TSiteExplorerForm::SiteManagerActionExecute()
{
    mainForm.ShowOptionsDialog(siteManagerPage);
}

void TSiteExplorerForm::ExitActionExecute()
{
    // close() sends a close event, so the window's handling of that event still takes part.
    close();
}

void TSiteExplorerForm::HelpActionExecute()
{
    mainForm.ShowHelpTopic(helpTopic);
}
