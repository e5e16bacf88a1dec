#pragma once

#include <QString>

#include "foundation/ALFAVPwd.h"
#include "foundation/myrndgen.h"

// The program only reads the alphabet form; tests write it the way the other side does.
inline QString scrambleAlphabetText(const QString &plain, quint32 seed = DefaultAlphabetSeed)
{
    TRanmar ranmar;
    ranmar.RanmarInit(seed);
    QString scrambled;
    for (QChar c : plain)
        scrambled +=
            AlphabetChar((AlphabetIndex(c) + static_cast<int>(ranmar.RanmarRandom(AlphabetSize - 1))) %
                         (AlphabetSize - 1));
    return scrambled;
}
