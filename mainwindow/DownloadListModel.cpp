/*
 * Holds the download list's rows as ready texts and image indexes and serves them to the view by
 * role. Writers size the rows, set each row's download and then its cells, and a write that
 * changes nothing sends no signal. Changes made between BeginUpdate and EndUpdate are flagged in
 * changedRows and signalled in runs at the end. Fonts and colours are not stored but asked from
 * RowStyle when the view needs them.
 */
#include "mainwindow/DownloadListModel.h"

#include <QFont>
#include <QMimeData>

bool TDownloadListModel::SetColumns(const QList<int> &columnIds, const QStringList &newHeaders)
{
    // The same columns in the same order take over the new header texts, and the rows keep their
    // cells.
    if (columnIds == columns) {
        headers = newHeaders;
        if (!columns.isEmpty())
            emit headerDataChanged(Qt::Horizontal, 0, int(columns.size()) - 1);
        return false;
    }
    beginResetModel();
    columns = columnIds;
    headers = newHeaders;
    headerImages = QList<int>(columns.size(), -1);
    // The old texts belong to the old columns. After a true answer the caller has to fill the
    // cells again from column 0, as SetRowCell appends to the emptied lists.
    for (TRow &row : rows)
        row.Cells.clear();
    endResetModel();
    return true;
}

void TDownloadListModel::BeginUpdate()
{
    ++updateDepth;
}

void TDownloadListModel::EndUpdate()
{
    // Updates may be nested, and the outermost end does the signalling. An end without a begin is
    // ignored, so the depth cannot become negative.
    if (updateDepth > 0 && --updateDepth == 0)
        signalChangedRows();
}

void TDownloadListModel::ResizeRows(int count)
{
    const int current = int(rows.size());
    if (count > current) {
        // The range names the first and last new row: growing from 3 rows to 5 announces rows 3 to
        // 4.
        beginInsertRows({}, current, count - 1);
        rows.resize(size_t(count));
        endInsertRows();
    } else if (count < current && count >= 0) {
        beginRemoveRows({}, count, current - 1);
        rows.resize(size_t(count));
        // Flags of removed rows are dropped too; otherwise EndUpdate would signal rows that no
        // longer exist.
        if (changedRows.size() > rows.size())
            changedRows.resize(rows.size());
        endRemoveRows();
    }
}

void TDownloadListModel::SetRowDownload(int row, qint32 downloadID, int rowImage, int stateImage)
{
    if (row < 0)
        return;
    if (row >= rowCount())
        ResizeRows(row + 1);
    TRow &target = rows[size_t(row)];
    // A rebuild writes the same values to most rows again, and this return keeps them from being
    // repainted.
    if (target.DownloadID == downloadID && target.RowImage == rowImage && target.StateImage == stateImage)
        return;
    target.DownloadID = downloadID;
    target.RowImage = rowImage;
    target.StateImage = stateImage;
    rowChanged(row);
}

void TDownloadListModel::SetRowCell(int row, int cell, const QString &text)
{
    if (row < 0 || row >= rowCount() || cell < 0)
        return;
    QStringList &cells = rows[size_t(row)].Cells;
    if (cell < cells.size()) {
        if (cells[cell] == text)
            return;
        cells[cell] = text;
    } else {
        // A cell beyond the last one appended is the next one, as the rows are filled left to right.
        cells.append(text);
    }
    rowChanged(row);
}

void TDownloadListModel::SetHeaderImage(int column, int image)
{
    if (column < 0 || column >= headerImages.size() || headerImages[column] == image)
        return;
    headerImages[column] = image;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TDownloadListModel::SetRightAligned(const QList<bool> &columns)
{
    // The parameter hides the member of the same name, so this compares the new marks with the old
    // ones, not with the column ids.
    if (columns == rightAligned)
        return;
    rightAligned = columns;
    if (columnCount() > 0) {
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::TextAlignmentRole});
    }
}

QVariant TDownloadListModel::alignment(int column) const
{
    // A column beyond the end of the marks counts as false and is left-aligned.
    const Qt::Alignment side = rightAligned.value(column) ? Qt::AlignRight : Qt::AlignLeft;
    return QVariant::fromValue(side | Qt::AlignVCenter);
}

QVariant TDownloadListModel::picture(int image) const
{
    // Image -1, or one beyond the loaded pictures, gives an empty value, and the cell shows no
    // picture.
    return image >= 0 && image < images.size() ? QVariant(images[image]) : QVariant();
}

void TDownloadListModel::SetImages(const QList<QPixmap> &pictures)
{
    images = pictures;
    // Pictures stand in the first two columns alone, so with five columns the signal covers 0 to
    // 1, and with a single column just 0.
    if (!rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, qMin(1, columnCount() - 1)), {Qt::DecorationRole});
    if (!columns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QVariant TDownloadListModel::styleData(int row, int role) const
{
    // An empty value leaves the view to its own font and colours.
    if (!RowStyle)
        return {};
    const TListRowStyle style = RowStyle(row);
    if (role == Qt::FontRole) {
        if (!style.Bold && !style.Italic)
            return {};
        // Only the style is set, so the list's own font keeps its family and size.
        QFont font;
        font.setBold(style.Bold);
        font.setItalic(style.Italic);
        return font;
    }
    const std::optional<TColor> colour = role == Qt::BackgroundRole ? style.Background : style.Text;
    return colour ? QVariant(colour->ToQColor()) : QVariant();
}

qint32 TDownloadListModel::RowDownloadID(int row) const
{
    return row >= 0 && row < rowCount() ? rows[size_t(row)].DownloadID : 0;
}

int TDownloadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

int TDownloadListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns.size());
}

QVariant TDownloadListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TRow &row = rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: // the whole text of a cell cut by its column, an error's reason among them
        // Cells may be shorter than the columns, as after SetColumns has cleared them; the gap
        // shows as empty text.
        return index.column() < row.Cells.size() ? row.Cells[index.column()] : QString();
    case Qt::TextAlignmentRole:
        return alignment(index.column());
    case DownloadIDRole:
        return row.DownloadID;
    case RowImageRole:
        return row.RowImage;
    case StateImageRole:
        return row.StateImage;
    case Qt::DecorationRole:
        return index.column() == 0 ? picture(row.RowImage) : index.column() == 1 ? picture(row.StateImage) : QVariant();
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole:
        return styleData(index.row(), role);
    default:
        return {};
    }
}

QVariant TDownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0)
        return {};
    // The header lists are checked separately, since a section may have a text without having an
    // image entry.
    if (role == Qt::DisplayRole && section < headers.size())
        return headers[section];
    if (role == HeaderImageRole && section < headerImages.size())
        return headerImages[section];
    if (role == Qt::DecorationRole && section < headerImages.size())
        return picture(headerImages[section]);
    if (role == Qt::TextAlignmentRole && section < headers.size())
        return alignment(section);
    return {};
}

Qt::ItemFlags TDownloadListModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

QStringList TDownloadListModel::mimeTypes() const
{
    return {QString::fromLatin1(RowsMimeType)};
}

// The drop takes the selection, not the payload: the drag only has to be recognised as the list's own.
QMimeData *TDownloadListModel::mimeData(const QModelIndexList &) const
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(RowsMimeType), QByteArray());
    return data;
}

void TDownloadListModel::rowChanged(int row)
{
    // Outside a batch the change goes out at once. Within one it is only flagged, and the flags
    // are grown here when rows were added since the last flagging.
    if (updateDepth == 0) {
        emit dataChanged(index(row, 0), index(row, qMax(0, columnCount() - 1)));
        return;
    }
    if (changedRows.size() < rows.size())
        changedRows.resize(rows.size());
    changedRows[size_t(row)] = true;
}

// Neighbouring flagged rows go out as one range. With rows 2, 3, 4 and 7 flagged, two signals are
// sent, for 2 to 4 and for 7, instead of four.
void TDownloadListModel::signalChangedRows()
{
    const int lastColumn = qMax(0, columnCount() - 1);
    const int count = int(changedRows.size());
    for (int first = 0; first < count; ++first) {
        if (!changedRows[size_t(first)])
            continue;
        int last = first;
        while (last + 1 < count && changedRows[size_t(last + 1)])
            ++last;
        emit dataChanged(index(first, 0), index(last, lastColumn));
        // The loop's own increment then moves on to the row after the run.
        first = last;
    }
    // The flags are cleared but keep their size for the next batch.
    changedRows.assign(changedRows.size(), false);
}
