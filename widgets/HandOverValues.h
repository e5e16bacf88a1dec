#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <utility>

// The values that come with a hand-over ("AddingURL", "AddingREF", "AddingURLOptions" + slot,
// "PostURL", "PostData", "FLVForPlay"). They may hold logins, cookies and POST bodies, so they live only
// here, in memory: never in the settings file, never in a log. Names match case-insensitively, as
// settings names do.
class THandOverValues
{
public:
    // The value of name; empty when there is none.
    QString Value(const QString &name) const;
    void SetValue(const QString &name, const QString &text);
    // The value of name, which is gone afterwards.
    QString Take(const QString &name);
    // The values of a new frame, in place of whatever a previous one left unread.
    void Replace(const QList<std::pair<QString, QString>> &values);
    void Clear();

private:
    QHash<QString, QString> values; // by lower-case name
};
