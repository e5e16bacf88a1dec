#include "foundation/ShownDates.h"

#include "foundation/NetDeclarations.h"

namespace {

// A system locale's short formats may drop the century and the seconds; every date with its time reads the
// same.
const QString ShownDateFormat = QStringLiteral("d MMM yyyy");

QString quotedLiteral(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The format with each month name ("MMM", "MMMM") of date written out as a quoted literal.
QString withLanguageMonthNames(const QString &format, const QDate &date)
{
    if (!date.isValid())
        return format;
    const qsizetype month = date.month() - 1;
    QString result;
    for (qsizetype k = 0; k < format.size();) {
        if (format[k] == u'\'') {
            const qsizetype end = format.indexOf(u'\'', k + 1);
            const qsizetype next = end < 0 ? format.size() : end + 1;
            result += format.mid(k, next - k);
            k = next;
            continue;
        }
        qsizetype run = 1;
        while (k + run < format.size() && format[k + run] == format[k])
            ++run;
        if (format[k] == u'M' && run >= 3)
            result += quotedLiteral(run == 3 ? ShortMonthNames[size_t(month)] : LongMonthNames[size_t(month)]);
        else
            result += format.mid(k, run);
        k += run;
    }
    return result;
}

} // namespace

QString ShownDateText(const QDate &date, const QLocale &locale)
{
    return locale.toString(date, withLanguageMonthNames(locale.dateFormat(QLocale::ShortFormat), date));
}

QString ShownDateTimeText(const QDateTime &moment, const QLocale &locale)
{
    return locale.toString(moment,
                           withLanguageMonthNames(ShownDateFormat + QStringLiteral(" HH:mm:ss"), moment.date()));
}
