/*
 * Two deterministic generators whose output depends on nothing but their seeds. TRanmar draws on
 * TRanmarStream just once, in RanmarInit, to fill its table; later draws read the table.
 */
#include "foundation/myrndgen.h"

namespace {

constexpr double twoPow24 = 16777216.0;
constexpr double ranmarCd = 7654321.0 / twoPow24;
constexpr double ranmarCm = 16777213.0 / twoPow24;

} // namespace

quint32 TRunTimeRandom::Draw(quint32 n)
{
    // Wraps modulo 2^32. The 64-bit product below keeps the upper half: state 2^31 with n = 10
    // gives 5.
    state = state * 134775813u + 1u;
    return static_cast<quint32>((static_cast<quint64>(state) * n) >> 32);
}

TRanmarStream::TRanmarStream(int firstSeed, int secondSeed)
{
    int i = (firstSeed / 177) % 177 + 2;
    int j = firstSeed % 177 + 2;
    int k = (secondSeed / 169) % 178 + 1;
    int l = secondSeed % 169;
    // Each entry is a 24-bit fraction built bit by bit, t being the weight of the current bit,
    // from 0.5 downwards.
    for (int ii = 1; ii <= 97; ++ii) {
        double s = 0.0;
        double t = 0.5;
        for (int jj = 1; jj <= 24; ++jj) {
            const int m = (((i * j) % 179) * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32)
                s += t;
            t *= 0.5;
        }
        u[ii] = s;
    }
    c = 362436.0 / twoPow24;
}

double TRanmarStream::Next()
{
    double uni = u[i97] - u[j97];
    if (uni < 0.0)
        uni += 1.0;
    u[i97] = uni;
    if (--i97 == 0)
        i97 = 97;
    if (--j97 == 0)
        j97 = 97;
    c -= ranmarCd;
    if (c < 0.0)
        c += ranmarCm;
    uni -= c;
    if (uni < 0.0)
        uni += 1.0;
    return uni;
}

void TRanmar::RanmarInit(quint32 seed)
{
    const int firstSeed = static_cast<int>(seed % 31328u);
    const int secondSeed = (firstSeed * 7 + 9373) % 30081;
    TRanmarStream stream(firstSeed, secondSeed);
    table[0] = 0;
    for (int i = 1; i < TableSize; ++i)
        table[i] = static_cast<quint32>(stream.Next() * twoPow24);
    position = 0;
}

quint32 TRanmar::RanmarRandom(quint32 n)
{
    // Moves first, so the first draw after RanmarInit reads table[1] and the leading 0 comes up at
    // the 501st. n must not be 0.
    position = (position + 1) % TableSize;
    return table[position] % n;
}
