#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct TMpegAudioInfo
{
    bool Valid = false;
    QString Format;             // version and layer, "1 Layer III"
    qint64 DurationSeconds = 0; // of the whole file
    qint32 SampleRate = 0;      // Hz
    qint32 BitRate = 0;         // kbit/s, -1 for a variable bit rate
};

// Reads the first MPEG audio frame found in the first bytes of a file; the duration is that of the
// whole file of fileSize bytes.
TMpegAudioInfo ReadMpegAudioHeader(const QByteArray &start, qint64 fileSize);
