#pragma once

#include <QByteArray>
#include <QTreeWidget>

class QMimeData;

// Rows dragged from the site explorer's file list carry this type; its data names the list they came from
// and the process it lives in, so that a window of the program can tell the explorer's rows from any other.
inline constexpr char ExplorerRowsMimeType[] = "application/x-tarvelo-explorer-rows";

// "<process id>:<window>/.../<list>": the object names from the list's window down to the list.
QByteArray ExplorerRowsSource(const QWidget &list);
// The list of this process that dragged rows name; none for rows of another process or of no list.
QWidget *ExplorerRowsList(const QMimeData &data);

// The explorer's file list, whose drags name it.
class TExplorerFileList final : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
};
