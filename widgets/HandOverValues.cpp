/*
 * Keeps texts by name in memory; each access lowers the name first, so "PostURL" and "posturl"
 * reach the same entry.
 */
#include "widgets/HandOverValues.h"

QString THandOverValues::Value(const QString &name) const
{
    return values.value(name.toLower());
}

void THandOverValues::SetValue(const QString &name, const QString &text)
{
    values.insert(name.toLower(), text);
}

QString THandOverValues::Take(const QString &name)
{
    return values.take(name.toLower());
}

void THandOverValues::Replace(const QList<std::pair<QString, QString>> &newValues)
{
    values.clear();
    // Of names that differ only in case, the later one wins.
    for (const auto &[name, text] : newValues)
        SetValue(name, text);
}

void THandOverValues::Clear()
{
    values.clear();
}
