/*
 * Packs a web search into one history text, an ss tag pair around the query and then a cat pair
 * around the category's index, and takes both parts out again.
 */
#include "widgets/SearchHistory.h"

const QStringList &SiteSearchCategoryCodes()
{
    static const QStringList codes{QStringLiteral("all"),      QStringLiteral("programs"),
                                   QStringLiteral("games"),    QStringLiteral("music"),
                                   QStringLiteral("video"),    QStringLiteral("archives"),
                                   QStringLiteral("documents")};
    return codes;
}

QString SearchHistoryEntry(const QString &query, int category)
{
    return QStringLiteral("<ss>") + query + QStringLiteral("</ss><cat>") + QString::number(category) +
           QStringLiteral("</cat>");
}

QString SearchHistoryQuery(const QString &entry)
{
    const qsizetype start = entry.indexOf(QLatin1String("<ss>"));
    // The last closing tag ends the query, so one typed into the query itself stays part of it.
    const qsizetype end = entry.lastIndexOf(QLatin1String("</ss>"));
    return start < 0 || end < start ? QString() : entry.mid(start + 4, end - start - 4);
}

int SearchHistoryCategory(const QString &entry)
{
    const qsizetype start = entry.indexOf(QLatin1String("<cat>"));
    const qsizetype end = entry.indexOf(QLatin1String("</cat>"), start);
    bool isNumber = false;
    const int category = start < 0 || end < 0 ? 0 : entry.mid(start + 5, end - start - 5).toInt(&isNumber);
    // The index must also fit the list of codes, so 6 passes while 7 and -1 become 0.
    return isNumber && category >= 0 && category < SiteSearchCategoryCodes().size() ? category : 0;
}
