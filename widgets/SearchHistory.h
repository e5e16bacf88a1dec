#pragma once

#include <QString>
#include <QStringList>

// The input history of the web searches, "search.hnt" in the temporary folder.
inline const QString SearchHistoryName = QStringLiteral("search");
// The portal search's category codes by index: 0 "all" to 6 "documents".
const QStringList &SiteSearchCategoryCodes();
// The entry of the web-search history for a query in a category, and the query an entry holds.
QString SearchHistoryEntry(const QString &query, int category);
QString SearchHistoryQuery(const QString &entry);
// The category of an entry; 0 for one that is not a number or names no category.
int SearchHistoryCategory(const QString &entry);
