#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>

// The rows of a list whose owner keeps the data: the owner sets the row count, and a row's cells are asked
// for only while it is shown.
class TOwnerDataRows final : public QAbstractTableModel
{
public:
    // Fills the cells of row; false when the row cannot be read, which then shows empty.
    using TRowReader = std::function<bool(int row, QStringList &cells)>;

    TOwnerDataRows(int columns, TRowReader reader, QObject *parent);

    // Rows that stay keep their selection; every shown row is read again.
    void SetItemCount(int count);
    // The same, once the view has finished its pass: for a reader, which runs while rows are drawn.
    void SetItemCountLater(int count);
    int ItemCount() const { return itemCount; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override;

private:
    int itemCount = 0;
    QStringList headers;
    TRowReader reader;
};
