#pragma once

#include <QObject>
#include <QString>
#include <Qt>

class QMimeData;
class QPoint;
struct TDragDropInfo;
class TDownloadFileList;
class TMainForm;
class TMyNodeList;

// The list command a category or a status filter dropped on a status filter runs, and the downloads it
// acts on ("<id> " each; empty when the drop does nothing).
struct TFilterDrop
{
    enum Command
    {
        None,
        StartThenRedownload, // a plain start, then a restart in update mode of the completed ones
        Start,
        Redownload,
        Stop,
        ToggleSchedule
    };
    Command Action = None;
    QString IDs;
};
TFilterDrop NodeOnFilterDrop(const TMyNodeList &categories, const TDownloadFileList &list, qint32 sourceID,
                             qint32 targetID);

// What a drag of the tree's node id carries; only this program takes it.
QMimeData *NodeDragData(qint32 id);

// Drops on the category tree: a category onto another node gives it a new parent, a category or a status
// filter onto a status filter runs a list command on the downloads it holds, download rows of the
// list move into a category, go to the trash or run a list command, and a link dragged from a page
// becomes a download of the category it is dropped on.
class TCategoryTreeDrops final : public QObject
{
public:
    // The drag of one of the tree's nodes carries its id under this type.
    static constexpr const char *NodeMimeType = "application/x-tarvelo-category";

    explicit TCategoryTreeDrops(TMainForm &form);
    ~TCategoryTreeDrops() override;

    bool CanDropDownloadsOnNode(qint32 targetID) const;
    bool DropDownloadsOnNode(qint32 targetID);
    bool CanDropNodeOnFilter(qint32 sourceID, qint32 targetID) const;
    bool DropNodeOnFilter(qint32 sourceID, qint32 targetID);

    // The drop action the tree shows for data over pos: move for a new parent, link for a drop on a
    // filter, proposed for download rows; IgnoreAction when the drop would be refused.
    Qt::DropAction TreeViewDragOver(const QMimeData *data, const QPoint &pos, Qt::DropAction proposed);
    bool TreeViewDragDrop(const QMimeData *data, const QPoint &pos);
    // A link is taken on the default category, the built-in and user categories and the cloud folders,
    // and only on the item itself.
    Qt::DropAction TreeLinkDragOver(const QPoint &pos) const;
    // Hands the link over to the add window with the category of the node under pos; the page's own
    // folder, hidden mark and download id are not taken.
    void TreeLinkDrop(const TDragDropInfo &info, const QPoint &pos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Rule
    {
        Refused,
        NewParent,
        OntoFilter,
        Rows
    };
    Rule ruleFor(const QMimeData *data, qint32 targetID) const;
    Qt::DropAction dropAction(const QMimeData *data, const QPoint &pos, Qt::DropAction proposed) const;
    qint32 nodeIDAt(const QPoint &pos) const;
    // The id of the node whose item itself is at pos; 0 beside the items.
    qint32 linkNodeIDAt(const QPoint &pos) const;
    void startNodeDrag();
    // Scrolls near the tree's edges and opens a collapsed node whose expand sign the pointer is on.
    void scrollAndExpand(const QPoint &pos);
    bool moveDownloadsTo(qint32 targetID);

    TMainForm &form;
};
