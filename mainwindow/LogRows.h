#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QLocale>
#include <functional>
#include <optional>

#include "downloads/LogList.h"

// One row of the log list: the first row of an entry shows its number and time, each further line of the
// entry's text has a row of its own.
struct TLogRow
{
    qint32 Number = 0;
    TLogKind Kind = TLogKind::Information;
    bool First = true;
    QString Time;
    QString Text;
};

// The rows of the log list; each fill, insertion or append is one change of the model.
class TLogRows final : public QAbstractTableModel
{
public:
    // The background of a row, or none for the list's own.
    using TRowColour = std::function<std::optional<QColor>(const TLogRow &)>;
    // The image of an entry's first row.
    using TRowImage = std::function<QVariant(const TLogRow &)>;

    explicit TLogRows(QObject *parent);

    // An entry's rows; the panel's fill and append split at LF (or CR without LF) and trim the further
    // lines, the insertion of older entries splits at CR LF only and keeps the first line as it is.
    static QList<TLogRow> EntryRows(const TLogItem &item, bool crLfOnly, const QLocale &locale);

    void SetRows(QList<TLogRow> rows);
    void InsertRows(int at, const QList<TLogRow> &rows);
    const QList<TLogRow> &Rows() const { return rows; }
    void SetHeaders(const QStringList &headers);
    TRowColour RowColour;
    TRowImage RowImage;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<TLogRow> rows;
    QStringList headers;
};
