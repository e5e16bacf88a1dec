/*
 * Overloads PrintTo, which GoogleTest finds by argument type, so that strings appear quoted, byte
 * arrays with a b prefix, and a list as {"a", "b"}, or {} when empty.
 */
#pragma once

// Readable failure messages for Qt values; force-included into every test source.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << "b\"" << bytes.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *out << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *out << '}';
}
