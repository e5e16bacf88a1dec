/*
 * Tags a drag with the place its list has in this process's object tree, and finds that list again
 * by building the same tag for each candidate until one is equal. The object names must therefore
 * stay the same from the start of the drag to the drop.
 */
#include "widgets/ExplorerRows.h"

#include <QApplication>
#include <QMimeData>

QByteArray ExplorerRowsSource(const QWidget &list)
{
    QStringList names;
    for (const QObject *part = &list; part; part = part->parent())
        names.prepend(part->objectName());
    return (QString::number(QCoreApplication::applicationPid()) + u':' + names.join(u'/')).toUtf8();
}

QWidget *ExplorerRowsList(const QMimeData &data)
{
    const QByteArray source = data.data(QLatin1String(ExplorerRowsMimeType));
    // The last part is the list's own name: "4711:MainForm/Files" gives "Files", and data without
    // the type gives an empty name.
    const QString name = QString::fromUtf8(source).section(u'/', -1);
    if (name.isEmpty())
        return nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        QList<QWidget *> candidates = window->findChildren<QWidget *>(name);
        // findChildren leaves out the window itself, which may be the list.
        candidates.prepend(window);
        for (QWidget *candidate : candidates) {
            if (ExplorerRowsSource(*candidate) == source)
                return candidate;
        }
    }
    return nullptr;
}

QMimeData *TExplorerFileList::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    QMimeData *data = QTreeWidget::mimeData(items);
    if (data)
        data->setData(QLatin1String(ExplorerRowsMimeType), ExplorerRowsSource(*this));
    return data;
}
