/*
 * Orders the rows of a mirror list by URL or by ping result, and makes the ping text that the
 * second order reads back. Both directions share the " ms" suffix, so a change to how times are
 * written must still parse in the comparison.
 */
#include "dialogs/MirrorRows.h"

namespace {

const QString msMark = QStringLiteral(" ms");
// Part of the error text of an echo that got no answer in time.
const QString timedOutCode = QStringLiteral("11010");

int compareProximity(const QString &a, const QString &b)
{
    const bool aMeasured = a.contains(msMark);
    const bool bMeasured = b.contains(msMark);
    // A measured time goes ahead of any other text: "80 ms" comes before "Timeout".
    if (aMeasured != bMeasured)
        return aMeasured ? -1 : 1;
    if (!aMeasured)
        return 0;
    bool aOk = false;
    bool bOk = false;
    // Compared as numbers, since as text "10 ms" would come before "9 ms".
    const qint64 aMs = a.chopped(msMark.size()).toLongLong(&aOk);
    const qint64 bMs = b.chopped(msMark.size()).toLongLong(&bOk);
    if (!aOk || !bOk)
        return 0;
    return aMs < bMs ? -1 : (aMs > bMs ? 1 : 0);
}

} // namespace

int CompareMirrorRows(const TMirrorRow &a, const TMirrorRow &b, int column)
{
    if (a.Index == 0 || b.Index == 0)
        return 0;
    switch (column) {
    case 1:
        return QString::compare(a.URL, b.URL, Qt::CaseInsensitive);
    case 2:
        return compareProximity(a.Proximity, b.Proximity);
    default:
        return 0;
    }
}

QString PingProximityText(const QString &error, qint32 roundTripMs)
{
    if (error.contains(timedOutCode))
        return QStringLiteral("Timeout");
    if (!error.isEmpty())
        return error;
    return QString::number(roundTripMs) + msMark;
}
