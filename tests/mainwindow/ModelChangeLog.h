#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QObject>

#include <utility>

// The rows that a model's dataChanged signals named, first and last of each signal.
struct ChangeLog
{
    explicit ChangeLog(QAbstractItemModel &model)
    {
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &first, const QModelIndex &last) {
                             Rows.append({first.row(), last.row()});
                         });
    }
    QList<std::pair<int, int>> Rows;
};
