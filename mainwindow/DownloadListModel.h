#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <functional>
#include <vector>

#include "mainwindow/ListColours.h"

// The rows of the download list: row i shows the download whose RowIndex is i. A cell changes, and its
// change is signalled, only when its text differs; between BeginUpdate and EndUpdate the changed rows
// are signalled together at the end, so a rebuild of 100,000 rows repaints once.
class TDownloadListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int DownloadIDRole = Qt::UserRole + 1;
    static constexpr int RowImageRole = Qt::UserRole + 2;
    static constexpr int StateImageRole = Qt::UserRole + 3;
    // What a drag of rows carries; only the list's own drags have it.
    static constexpr const char *RowsMimeType = "application/x-tarvelo-download-rows";
    // Of a column header: the image index, -1 for none.
    static constexpr int HeaderImageRole = Qt::UserRole + 4;

    using QAbstractTableModel::QAbstractTableModel;

    // How a row is drawn; asked for each painted cell, so it follows the records without a signal.
    std::function<TListRowStyle(int row)> RowStyle;

    // The visible columns by id and their headers. Other columns than before cost the rows their texts
    // (they keep their downloads) and answer true.
    bool SetColumns(const QList<int> &columnIds, const QStringList &headers);
    const QList<int> &Columns() const { return columns; }
    // Other columns start without images.
    void SetHeaderImage(int column, int image);
    // The cells and the header of the columns marked true are right-aligned; other columns left.
    void SetRightAligned(const QList<bool> &rightAligned);

    void BeginUpdate();
    void EndUpdate();
    // Appends rows until count rows exist, or removes surplus rows from the end.
    void ResizeRows(int count);
    // Sets the row's download (0: none) and images, appending rows until the row exists.
    void SetRowDownload(int row, qint32 downloadID, int rowImage, int stateImage);
    // The pictures of the row, state and header images, shown in the caption and state cells and the
    // headers.
    void SetImages(const QList<QPixmap> &images);
    // Writes one cell (column 0 is the caption); appended when the row has fewer cells.
    void SetRowCell(int row, int cell, const QString &text);
    // The id of the download the row shows; 0 for none or a row that does not exist.
    qint32 RowDownloadID(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

private:
    struct TRow
    {
        qint32 DownloadID = 0;
        int RowImage = -1;
        int StateImage = -1;
        QStringList Cells;
    };

    QVariant alignment(int column) const;
    QVariant picture(int image) const;
    QVariant styleData(int row, int role) const;
    void rowChanged(int row);
    void signalChangedRows();

    QList<int> columns;
    QStringList headers;
    QList<int> headerImages;
    QList<bool> rightAligned;
    QList<QPixmap> images;
    std::vector<TRow> rows;
    int updateDepth = 0;
    std::vector<bool> changedRows; // rows whose change waits for EndUpdate
};
