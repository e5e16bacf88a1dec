#pragma once

#include <QString>
#include <QtGlobal>

struct TGzipUnpackResult
{
    bool Unpacked = false; // the partial file now holds the unpacked data
    qint64 Size = 0;       // its size when unpacked
    QString Error;         // why not, when not
    bool DataDamaged = false; // the compressed data are bad; otherwise the disk failed (no room, say)
};

// Unpacks a completed gzip-encoded body in place: the file moves to path + ".gz" and is unpacked into
// path. When that fails, the compressed data are back under path and nothing else is left behind.
TGzipUnpackResult UnpackGzipInPlace(const QString &path);
