/*
 * Encode writes a label's ASCII characters first, then takes the remaining code units in rising
 * value and writes each one's place as a variable-length number. The digit limits of those numbers
 * follow a bias that adapt recomputes after each insertion. HostToPunycode runs this on the parts
 * between the dots and joins them again.
 */
#include "transfer/puny.h"

#include <QStringList>

namespace {

constexpr qint64 Base = 36;
constexpr qint64 TMin = 1;
constexpr qint64 TMax = 26;
constexpr qint64 Skew = 38;
constexpr qint64 Damp = 700;
constexpr qint64 InitialBias = 72;
constexpr qint64 InitialN = 128;
constexpr char16_t Delimiter = u'-';
// Deltas beyond a signed 32-bit value make no sense for a host label; such a label stays as typed.
constexpr qint64 MaxDelta = 0x7FFFFFFF;

QChar digitChar(qint64 digit)
{
    return QChar(char16_t(digit < 26 ? u'a' + digit : u'0' + (digit - 26)));
}

// Limits k - bias to 1..26: with bias 72, k = 36 and 72 give 1 and k = 108 gives 26.
qint64 threshold(qint64 k, qint64 bias)
{
    if (k <= bias + TMin)
        return TMin;
    if (k >= bias + TMax)
        return TMax;
    return k - bias;
}

qint64 adapt(qint64 delta, qint64 numPoints, bool firstTime)
{
    delta = firstTime ? delta / Damp : delta / 2;
    delta += delta / numPoints;
    qint64 k = 0;
    while (delta > ((Base - TMin) * TMax) / 2) {
        delta /= Base - TMin;
        k += Base;
    }
    return k + (Base - TMin + 1) * delta / (delta + Skew);
}

// A digit below its threshold ends the number. With bias 72, 745 gives the digits 10, 21 and 0,
// written "kva".
void appendVariableLength(QString &output, qint64 q, qint64 bias)
{
    for (qint64 k = Base;; k += Base) {
        const qint64 t = threshold(k, bias);
        if (q < t)
            break;
        output += digitChar(t + (q - t) % (Base - t));
        q = (q - t) / (Base - t);
    }
    output += digitChar(q);
}

} // namespace

QString TPunyClass::Encode(const QString &Label)
{
    QString output;
    for (const QChar unit : Label) {
        if (unit.unicode() < InitialN)
            output += unit;
    }
    const qint64 basicCount = output.size();
    const qint64 total = Label.size();
    // An all-ASCII label gets no delimiter and so comes back unchanged, which HostToPunycode
    // relies on.
    if (basicCount > 0 && basicCount < total)
        output += QChar(Delimiter);

    qint64 n = InitialN;
    qint64 delta = 0;
    qint64 bias = InitialBias;
    for (qint64 handled = basicCount; handled < total;) {
        qint64 m = 0x10000;
        for (const QChar unit : Label) {
            if (unit.unicode() >= n && unit.unicode() < m)
                m = unit.unicode();
        }
        // For "bücher", (252 - 128) * 6 = 744; the "b" before the "ü" makes it 745.
        delta += (m - n) * (handled + 1);
        if (delta > MaxDelta)
            return Label;
        n = m;
        for (const QChar unit : Label) {
            if (unit.unicode() < n)
                ++delta;
            if (unit.unicode() != n)
                continue;
            appendVariableLength(output, delta, bias);
            bias = adapt(delta, handled + 1, handled == basicCount);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return output;
}

QString HostToPunycode(const QString &Host)
{
    QStringList labels = Host.split(u'.');
    for (QString &label : labels) {
        // An equal result means plain ASCII, an empty label or an error, so no prefix is added.
        const QString encoded = TPunyClass::Encode(label);
        if (encoded != label)
            label = QStringLiteral("xn--") + encoded;
    }
    return labels.join(u'.');
}
