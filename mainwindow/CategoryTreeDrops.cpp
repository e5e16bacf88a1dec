/*
 * Turns drags over the category tree into category moves, list commands and new downloads. An
 * event filter on the tree's viewport sorts drag events by the data they carry: links go their own
 * way, while dragged nodes and download rows are judged by one shared rule for both the pointer
 * feedback and the drop. For a node dropped on a status filter, free functions first work out a
 * command and a string of download ids; the same result tells whether the drop is possible and is
 * then carried out. A row drag supplies just its type, and the downloads acted on are the list's
 * current selection.
 */
#include "mainwindow/CategoryTreeDrops.h"

#include <QCoreApplication>
#include <algorithm>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTreeView>
#include <functional>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/ExtFunc.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"
#include "integration/LinkDropTarget.h"
#include "widgets/CategoryTreeModel.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/Scheduler.h"
#include "widgets/UrlOptionTags.h"

namespace {

using namespace TReservedNodeID;

// Height of the strips along the viewport's top and bottom edges in which a drag move scrolls the
// tree by one step.
constexpr int EdgeScrollMargin = 20;

// The upper bound 39 has to stay in step with isLinkDropNodeID, whose second range starts at 40.
bool isStatusFilter(qint32 id)
{
    return id >= Downloading && id <= 39;
}

// A paused or failed download can be started and a completed one restarted, so these states count
// together for a drop on the Downloading or queue filter.
bool idleOrDone(const TDownloadFileData &record)
{
    return record.State == StatePaused || record.State == StateError || record.State == StateDownloaded;
}

// A queued download counts as running, so a drop on the Paused filter also stops downloads that
// are still waiting.
bool running(const TDownloadFileData &record)
{
    return record.State == StateDownloading || record.State == StateQueued;
}

// The command behind this is a toggle: a download already scheduled would lose its mark, so it is
// left out, as are completed ones.
bool schedulable(const TDownloadFileData &record)
{
    return !record.Sheduled && record.State != StateDownloaded;
}

// A status filter's downloads; the scheduled ones narrowed to those the target's command can act on.
bool inStatusFilter(const TDownloadFileData &record, qint32 filterID, qint32 targetID)
{
    switch (filterID) {
    case Downloading:
        return record.State == StateDownloading;
    case Paused:
        return record.State == StatePaused;
    case WaitingInQueue:
        return record.State == StateQueued;
    case Completed:
        return record.State == StateDownloaded;
    case WithErrors:
        return record.State == StateError;
    // Being scheduled is a mark and not a state, so the target decides which of the marked
    // downloads count. Dropped on Paused, a scheduled download that is queued is taken, and one
    // that is already paused is not.
    case Scheduled:
        if (!record.Sheduled)
            return false;
        if (targetID == Downloading || targetID == WaitingInQueue)
            return record.State == StatePaused || record.State == StateError;
        return targetID == Paused && running(record);
    default:
        return false;
    }
}

// Builds the id string that the list commands take: downloads 7 and 12 give "7 12 ". Downloads in
// the trash are skipped whatever the test says, and an empty string means there is nothing to do.
QString idsWhere(const TDownloadFileList &list, const std::function<bool(const TDownloadFileData &)> &taken)
{
    QString ids;
    for (const auto &record : list.Items)
        if (record->NodeID != Trash && taken(*record))
            ids += QString::number(record->ID) + u' ';
    return ids;
}

// The target filter picks the command, and a download must both belong to the dragged category and
// be in a state the command suits. Targets without a command here, such as Completed, give the
// empty result.
TFilterDrop categoryOnFilter(const TMyNodeList &categories, const TDownloadFileList &list, qint32 sourceID,
                             qint32 targetID)
{
    const QString subtree = categories.GetSubtreeIDs(sourceID);
    const auto inSource = [&](const TDownloadFileData &record) {
        // The default category stands for the downloads of all categories. For others the id is
        // searched with a space on both sides, so that 4 is not found inside 41 or 14; this needs
        // GetSubtreeIDs to put spaces around the first and the last id too.
        return sourceID == DefaultCategory || subtree.contains(u' ' + QString::number(record.NodeID) + u' ');
    };
    const auto drop = [&](TFilterDrop::Command action, bool (*acted)(const TDownloadFileData &)) {
        return TFilterDrop{action, idsWhere(list, [&](const TDownloadFileData &r) { return inSource(r) && acted(r); })};
    };
    switch (targetID) {
    case Downloading:
    case WaitingInQueue:
        // A category can hold paused and completed downloads at once, so a single command would
        // not do for all of them; both steps later get the same ids.
        return drop(TFilterDrop::StartThenRedownload, idleOrDone);
    case Paused:
        return drop(TFilterDrop::Stop, running);
    case Scheduled:
        return drop(TFilterDrop::ToggleSchedule, schedulable);
    default:
        return {};
    }
}

// The source filter settles which downloads are meant, so one command is enough for them. Pairs
// without a command, such as Completed onto Paused, keep None and give the empty result.
TFilterDrop filterOnFilter(const TDownloadFileList &list, qint32 sourceID, qint32 targetID)
{
    TFilterDrop::Command action = TFilterDrop::None;
    bool onlySchedulable = false;
    if (targetID == Downloading || targetID == WaitingInQueue) {
        if (sourceID == Completed)
            action = TFilterDrop::Redownload;
        else if (sourceID == Paused || sourceID == WithErrors || sourceID == Scheduled)
            action = TFilterDrop::Start;
    } else if (targetID == Paused) {
        if (sourceID == Downloading || sourceID == WaitingInQueue || sourceID == Scheduled)
            action = TFilterDrop::Stop;
    } else if (targetID == Scheduled && sourceID != Completed && sourceID != Scheduled) {
        // The state filters do not look at the schedule mark, so the flag adds that test. With 3
        // paused, 5 paused and scheduled and 8 queued, Paused dropped on Scheduled gives "3 ".
        action = TFilterDrop::ToggleSchedule;
        onlySchedulable = true;
    }
    if (action == TFilterDrop::None)
        return {};
    return {action, idsWhere(list, [&](const TDownloadFileData &record) {
                return inStatusFilter(record, sourceID, targetID) && (!onlySchedulable || !record.Sheduled);
            })};
}

} // namespace

// Changes nothing, so it can be asked on drag moves as well as at the drop. An empty id string is
// the refusal, whether the nodes do not fit together or no download qualifies.
TFilterDrop NodeOnFilterDrop(const TMyNodeList &categories, const TDownloadFileList &list, qint32 sourceID,
                             qint32 targetID)
{
    if (sourceID >= PortalRoot || !isStatusFilter(targetID))
        return {};
    const TMyNode *source = categories.FindNode(sourceID);
    if (!source)
        return {};
    // The default category is admitted by its id, whatever node type it has.
    const auto kind = TNodeType(source->NodeType);
    if (kind == TNodeType::BuiltInContainer || kind == TNodeType::UserCategory || sourceID == DefaultCategory)
        return categoryOnFilter(categories, list, sourceID, targetID);
    if (isStatusFilter(sourceID))
        return filterOnFilter(list, sourceID, targetID);
    return {};
}

// The caller owns the result; startNodeDrag passes it to the QDrag, which takes it over.
QMimeData *NodeDragData(qint32 id)
{
    auto *data = new QMimeData;
    // The value reads "<process id>:<node id>", for example "4120:57". The process id keeps
    // another running instance from taking the node for one of its own.
    data->setData(TCategoryTreeDrops::NodeMimeType,
                  QByteArray::number(QCoreApplication::applicationPid()) + ':' + QByteArray::number(id));
    return data;
}

namespace {

// The node id a drag of this program's tree carries; 0 for any other data.
qint32 draggedNodeID(const QMimeData *data)
{
    // data must not be null. When the type is absent, the empty array splits into one empty part,
    // so the size test rejects it just as it rejects a malformed value.
    const QList<QByteArray> parts = data->data(TCategoryTreeDrops::NodeMimeType).split(':');
    if (parts.size() != 2 || parts[0].toLongLong() != QCoreApplication::applicationPid())
        return 0;
    return parts[1].toInt();
}

// The gap between the two ranges leaves out the status filters, and the upper bound leaves out the
// web pages and the history.
bool isLinkDropNodeID(qint32 id)
{
    return id == DefaultCategory || (id >= CloudsRoot && id < Downloading) ||
           (id >= 40 && id < PortalRoot);
}

// A link from a page, not one of the program's own drags.
bool isLinkDrag(const QMimeData *data)
{
    // The null test has to come first, as the other tests read data. Rows are ruled out by their
    // type before the text is looked at, so a row drag that also carries link text still counts as
    // rows.
    return data && draggedNodeID(data) == 0 && !data->hasFormat(TDownloadListModel::RowsMimeType) &&
           !DraggedLinkText(*data).isEmpty();
}

} // namespace

TCategoryTreeDrops::TCategoryTreeDrops(TMainForm &form) : form(form)
{
    QTreeView *tree = form.CategoryView->TreeView;
    tree->setDragEnabled(true);
    tree->viewport()->setAcceptDrops(true);
    // Drag events of an item view arrive at its viewport. This filter is installed after the
    // category view's own and so runs before it; events it does not handle are passed on.
    tree->viewport()->installEventFilter(this);
    form.CategoryView->StartNodeDrag = [this] { startNodeDrag(); };
}

// The tree outlives its drop handler at shutdown: it then takes no drop and starts no drag. The event
// filter goes with this object.
TCategoryTreeDrops::~TCategoryTreeDrops()
{
    QTreeView *tree = form.CategoryView->TreeView;
    tree->viewport()->setAcceptDrops(false);
    tree->setDragEnabled(false);
    // The callback captures this, so it must not outlive the object.
    form.CategoryView->StartNodeDrag = {};
}

void TCategoryTreeDrops::startNodeDrag()
{
    QTreeView *tree = form.CategoryView->TreeView;
    // With no current item the data is an invalid variant, which toInt turns into 0.
    const qint32 id = tree->currentIndex().data(TCategoryTreeModel::CategoryIDRole).toInt();
    if (id == 0)
        return;
    auto *drag = new QDrag(tree);
    drag->setMimeData(NodeDragData(id));
    // Does not return until the drag ends, so the drop on this tree is handled inside this call.
    // Both actions have to be offered, because dropAction answers with a move for a new parent and
    // with a link for a filter.
    drag->exec(Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
}

qint32 TCategoryTreeDrops::nodeIDAt(const QPoint &pos) const
{
    return form.CategoryView->TreeView->indexAt(pos).data(TCategoryTreeModel::CategoryIDRole).toInt();
}

qint32 TCategoryTreeDrops::linkNodeIDAt(const QPoint &pos) const
{
    const QTreeView *tree = form.CategoryView->TreeView;
    const QModelIndex index = tree->indexAt(pos);
    // indexAt also finds an item from the indentation in front of it; the rectangle test narrows
    // the hit to the item itself.
    if (!index.isValid() || !tree->visualRect(index).contains(pos))
        return 0;
    return index.data(TCategoryTreeModel::CategoryIDRole).toInt();
}

Qt::DropAction TCategoryTreeDrops::TreeLinkDragOver(const QPoint &pos) const
{
    if (pos.x() <= 0 || pos.y() <= 0)
        return Qt::LinkAction;
    return isLinkDropNodeID(linkNodeIDAt(pos)) ? Qt::LinkAction : Qt::IgnoreAction;
}

void TCategoryTreeDrops::TreeLinkDrop(const TDragDropInfo &info, const QPoint &pos)
{
    if (info.Kind > 0 || pos.x() <= 0 || pos.y() <= 0)
        return;
    // A return inside the step leaves just the step, so the notice about links not taken still
    // appears when the url is invalid or goes to the mirrors.
    guardedStep("Tree drop", "link", [&] {
        QString url = info.URL;
        QString tags;
        StripDownloadSuffix(url, tags, true);
        if (!TURL(url).Valid)
            return;
        tags = PageLinkTags(tags, false, "Tree drop");
        // The category dropped on replaces one that came with the link, so the old tag is taken
        // out before the new one is appended. Over a node that takes no links the tags stay as
        // they are.
        if (const qint32 id = linkNodeIDAt(pos); isLinkDropNodeID(id))
            tags = WithoutTag(tags, QStringLiteral("category")) + QStringLiteral("<category>%1</category>").arg(id);
        // A true answer ends the drop, so that the url is not handed over as a new download as
        // well.
        if (!tags.isEmpty() && form.AddMirrorsFromOptions(url, tags))
            return;
        form.HandOverOwnURL(url, tags);
    });
    if (!info.NotTaken.isEmpty())
        form.ShowMessageBox(NotTakenLinksNotice(info.NotTaken, form.MainText(13053), form.MainText(14572)));
}

// Both dropAction and TreeViewDragDrop ask this method, so the action shown and the drop performed
// follow the same rules. A node drag is settled before the row type is looked at.
TCategoryTreeDrops::Rule TCategoryTreeDrops::ruleFor(const QMimeData *data, qint32 targetID) const
{
    if (targetID == 0 || !form.Categories())
        return Rule::Refused;
    if (const qint32 sourceID = draggedNodeID(data); sourceID != 0) {
        if (sourceID == targetID)
            return Rule::Refused;
        // A new parent is tried before a filter command, so where the category list allows the
        // move, the move wins.
        if (form.Categories()->CanMoveNode(sourceID, targetID))
            return Rule::NewParent;
        return CanDropNodeOnFilter(sourceID, targetID) ? Rule::OntoFilter : Rule::Refused;
    }
    if (data->hasFormat(TDownloadListModel::RowsMimeType) && CanDropDownloadsOnNode(targetID))
        return Rule::Rows;
    return Rule::Refused;
}

Qt::DropAction TCategoryTreeDrops::TreeViewDragOver(const QMimeData *data, const QPoint &pos,
                                                    Qt::DropAction proposed)
{
    // Comes first because scrolling and expanding can bring another node under pos, and the action
    // has to answer for the node that is there now.
    scrollAndExpand(pos);
    return dropAction(data, pos, proposed);
}

// Free of side effects, so the drop can ask for its action without scrolling the tree and hitting
// a different node.
Qt::DropAction TCategoryTreeDrops::dropAction(const QMimeData *data, const QPoint &pos, Qt::DropAction proposed) const
{
    switch (ruleFor(data, nodeIDAt(pos))) {
    case Rule::NewParent:
        return Qt::MoveAction;
    case Rule::OntoFilter:
        return Qt::LinkAction;
    case Rule::Rows:
        return proposed;
    case Rule::Refused:
        break;
    }
    return Qt::IgnoreAction;
}

bool TCategoryTreeDrops::TreeViewDragDrop(const QMimeData *data, const QPoint &pos)
{
    const qint32 targetID = nodeIDAt(pos);
    switch (ruleFor(data, targetID)) {
    case Rule::NewParent:
        if (const qint32 sourceID = draggedNodeID(data); form.Categories()->SetParentID(sourceID, targetID)) {
            // The rebuild throws the items away, so the moved node is selected again by its id.
            // After a refused SetParentID the tree is left as it is.
            form.CategoryView->RebuildCategoryTree(sourceID);
            return true;
        }
        return false;
    case Rule::OntoFilter:
        return DropNodeOnFilter(draggedNodeID(data), targetID);
    case Rule::Rows:
        return DropDownloadsOnNode(targetID);
    case Rule::Refused:
        break;
    }
    return false;
}

void TCategoryTreeDrops::scrollAndExpand(const QPoint &pos)
{
    QTreeView *tree = form.CategoryView->TreeView;
    if (pos.y() < EdgeScrollMargin)
        tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (pos.y() > tree->viewport()->height() - EdgeScrollMargin)
        tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Looked up after the scroll step, so that it is the item now under the pointer.
    const QModelIndex index = tree->indexAt(pos);
    if (!index.isValid() || tree->isExpanded(index) || !tree->model()->hasChildren(index))
        return;
    const QRect item = tree->visualRect(index);
    // The expand sign lies in the one indentation step before the item: with the item starting at
    // 40 and an indentation of 20, x from 20 to 39 opens it.
    if (pos.x() >= item.left() - tree->indentation() && pos.x() < item.left()) {
        tree->expand(index);
        // Expanding has already set the category's flag through TreeViewExpanded, so the node is
        // open again after the rebuild. The 0 selects no node, and index must not be used
        // afterwards.
        form.CategoryView->RebuildCategoryTree(0);
    }
}

bool TCategoryTreeDrops::CanDropNodeOnFilter(qint32 sourceID, qint32 targetID) const
{
    return form.Categories() && form.DownloadList &&
           !NodeOnFilterDrop(*form.Categories(), *form.DownloadList, sourceID, targetID).IDs.isEmpty();
}

bool TCategoryTreeDrops::DropNodeOnFilter(qint32 sourceID, qint32 targetID)
{
    if (!form.Categories() || !form.DownloadList)
        return false;
    TDownloadFileList &list = *form.DownloadList;
    // Worked out anew at the drop, since downloads may have changed state after the last drag
    // move.
    const TFilterDrop drop = NodeOnFilterDrop(*form.Categories(), list, sourceID, targetID);
    if (drop.IDs.isEmpty())
        return false;
    switch (drop.Action) {
    case TFilterDrop::StartThenRedownload:
        // The ids were fixed beforehand, so the second command gets the same downloads even if the
        // start has changed their states.
        list.StartByIDs(drop.IDs, false, false);
        list.RedownloadByIDs(drop.IDs, true);
        break;
    case TFilterDrop::Start:
        list.StartByIDs(drop.IDs, false, false);
        break;
    case TFilterDrop::Redownload:
        list.RedownloadByIDs(drop.IDs, true);
        break;
    case TFilterDrop::Stop:
        list.StopByIDs(drop.IDs);
        break;
    case TFilterDrop::ToggleSchedule:
        list.ToggleScheduleByIDs(drop.IDs);
        form.RequestListRefresh();
        break;
    case TFilterDrop::None:
        break;
    }
    return true;
}

bool TCategoryTreeDrops::CanDropDownloadsOnNode(qint32 targetID) const
{
    if (targetID >= PortalRoot || targetID == form.CategoryView->ShowingCategoryID() || targetID == CategoriesRoot ||
        targetID == AutoUpdateRoot || !form.DownloadList)
        return false;
    const QList<TDownloadFileData *> selected = form.DownloadView->SelectedDownloads(true);
    // One suitable download in the selection is enough: a running one among completed ones allows
    // a drop on Paused.
    const auto any = [&](const std::function<bool(const TDownloadFileData &)> &taken) {
        return std::any_of(selected.begin(), selected.end(), [&](const TDownloadFileData *record) {
            return record->NodeID != Trash && taken(*record);
        });
    };
    switch (targetID) {
    case Trash:
        return any([](const TDownloadFileData &) { return true; });
    case Downloading:
    case WaitingInQueue:
        return any(idleOrDone);
    case Paused:
        return any(running);
    case Scheduled:
        return any(schedulable);
    default:
        break;
    }
    if (targetID == StatusRoot || isStatusFilter(targetID))
        return false;
    // For a plain category, downloads in the trash count too, so they can be dragged back out. One
    // download from another category is enough.
    return std::any_of(selected.begin(), selected.end(),
                       [targetID](const TDownloadFileData *record) { return record->NodeID != targetID; });
}

bool TCategoryTreeDrops::DropDownloadsOnNode(qint32 targetID)
{
    if (targetID >= PortalRoot || targetID == form.CategoryView->ShowingCategoryID() ||
        targetID == CategoriesRoot || !form.DownloadList || form.DownloadView->SelectedRowCount() == 0)
        return false;
    // The commands are given no ids, as they work from the list's own selection.
    switch (targetID) {
    case Trash:
        form.ListCommands->DeleteActionExecute(false);
        return true;
    case Downloading:
    case WaitingInQueue:
        form.ListCommands->StartActionExecute();
        return true;
    case Paused:
        form.ListCommands->PauseActionExecute();
        return true;
    case Scheduled:
        form.Scheduler->SheduleFileActionExecute();
        return true;
    default:
        break;
    }
    if (targetID == StatusRoot || isStatusFilter(targetID))
        return false;
    return moveDownloadsTo(targetID);
}

bool TCategoryTreeDrops::moveDownloadsTo(qint32 targetID)
{
    QList<qint32> ids;
    for (const TDownloadFileData *record : form.DownloadView->SelectedDownloads(true))
        ids.append(record->ID);
    // Looked up afresh each time: the question's loop may have changed the list or the categories.
    const auto findRecord = [this](qint32 id) { return form.DownloadList ? form.DownloadList->FindByID(id) : nullptr; };
    const auto findTarget = [this, targetID] { return form.Categories() ? form.Categories()->FindNode(targetID) : nullptr; };
    // The folder question comes up at most once per drop, at the first unfinished download whose
    // folder differs from the target's. Its answer then holds for the later ones: with downloads
    // saved in A and B and a target saving to C, a single Yes sends both to C.
    bool asked = false;
    bool newFolder = false;
    bool moved = false;
    for (const qint32 id : ids) {
        TDownloadFileData *record = findRecord(id);
        const TMyNode *target = findTarget();
        if (!record || !target || record->NodeID == targetID)
            continue;
        // These downloads change category but keep their folder, and they never bring up the
        // question.
        const bool keepsFolder = targetID == DefaultCategory || record->State == StateDownloaded;
        if (!keepsFolder && !asked && NormalizeDir(record->SaveDir) != NormalizeDir(target->SaveTo)) {
            asked = true;
            newFolder = form.ShowMessageBox({.Icon = MessageBoxQuestion,
                                             .Caption = form.MainText(13054),
                                             .Text = form.MainText(14133),
                                             .CountdownSeconds = 30,
                                             .Buttons = QStringLiteral("YES NO"),
                                             .DefaultButton = QStringLiteral("YES")}) == MessageBoxYes;
            record = findRecord(id);
            target = findTarget();
            if (!record || !target)
                continue;
        }
        if (newFolder && !keepsFolder) {
            record->SaveDir = target->SaveTo;
            record->RefreshProgressWindow();
        }
        record->SetNodeID(targetID);
        moved = true;
    }
    // The list may have gone while the question was open, so the pointer is tested again.
    if (form.DownloadList) {
        form.DownloadList->MarkModified();
        form.DownloadView->RefreshDownloadRows();
    }
    return moved;
}

// Returning true keeps the item view's own drag handling away from the three drag events; other
// events pass through.
bool TCategoryTreeDrops::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *enter = static_cast<QDragEnterEvent *>(event);
        const QMimeData *data = enter->mimeData();
        // Judges the data and not the position. Qt sends no move events after a refused enter, so
        // a drag that comes in over an unsuitable node must still be accepted here.
        if (draggedNodeID(data) != 0 || data->hasFormat(TDownloadListModel::RowsMimeType) || isLinkDrag(data))
            enter->acceptProposedAction();
        else
            enter->ignore();
        return true;
    }
    case QEvent::DragMove: {
        auto *move = static_cast<QDragMoveEvent *>(event);
        const QPoint pos = move->position().toPoint();
        const Qt::DropAction action = isLinkDrag(move->mimeData())
                                          ? TreeLinkDragOver(pos)
                                          : TreeViewDragOver(move->mimeData(), pos, move->proposedAction());
        if (action == Qt::IgnoreAction) {
            move->ignore();
        } else {
            // accept keeps the action just set, whereas acceptProposedAction would put the
            // proposed one back.
            move->setDropAction(action);
            move->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (isLinkDrag(drop->mimeData())) {
            TreeLinkDrop(DraggedLinkDrop(*drop->mimeData()), drop->position().toPoint());
            // A link action tells the source to keep its data, which a move would not.
            drop->setDropAction(Qt::LinkAction);
            drop->accept();
            return true;
        }
        // Settled before the drop runs, because the drop can rebuild the tree or change the
        // downloads, after which the rule could answer differently.
        const Qt::DropAction action = dropAction(drop->mimeData(), drop->position().toPoint(), drop->proposedAction());
        if (action != Qt::IgnoreAction && TreeViewDragDrop(drop->mimeData(), drop->position().toPoint())) {
            drop->setDropAction(action);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}
