#pragma once

#include "transfer/PartialFile.h"

// Puts a partial file into states that no public call makes at once: a new file under an old object, a
// small flush threshold, a reservation that never ends.
struct TPartialFileTestAccess
{
    static void ForgetWrittenData(TPartialFile &file)
    {
        file.dataEnd = 0;
        file.writtenParts = {};
    }
    static void SetFlushThreshold(TPartialFile &file, qint64 bytes) { file.flushThreshold = bytes; }
    static void SetAllocating(TPartialFile &file, bool running) { file.allocationRunning = running; }
    // The caller reserves the space itself, as the file's creation would.
    static void SkipCreation(TPartialFile &file) { file.needCreateFile = false; }
};
