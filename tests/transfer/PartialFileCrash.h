#pragma once

#include <QByteArray>

#include "transfer/PartialFileTrailer.h"

// The partial file that partial_file_writer keeps writing until it is killed.
inline constexpr qint64 CrashFileSize = 6000000;

inline TPartArray CrashFileLayout()
{
    TPartArray parts{};
    parts[0] = {0, 0, 2000000, 0};
    parts[1] = {2000000, 2000000, 4000000, 0};
    parts[2] = {4000000, 4000000, CrashFileSize, 0};
    return parts;
}

// The byte that belongs at offset: it differs from its neighbours and is rarely 0.
inline char PatternByte(qint64 offset)
{
    return char((quint64(offset) * 2654435761u) >> 13);
}

inline QByteArray PatternBytes(qint64 offset, qint64 count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i)
        bytes[i] = PatternByte(offset + i);
    return bytes;
}
