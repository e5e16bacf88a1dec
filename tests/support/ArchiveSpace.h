#pragma once

#include <QString>
#include <QStringList>

#include "transfer/ArchiveDisk.h"

inline constexpr qint64 MiB = 1024 * 1024;
// What an extraction leaves free for the rest of the system.
inline constexpr qint64 ExtractionMargin = 64 * MiB;

// A disk as extractions see it: Room free bytes beyond the margin; once ReadsBefore reads were made (-1:
// never), another program has filled it down to Later.
struct FreeSpaceScript
{
    FreeSpaceScript(qint64 room, int readsBefore = -1, qint64 later = 0)
        : Room(room), ReadsBefore(readsBefore), Later(later)
    {
    }

    qint64 Room;
    int ReadsBefore;
    qint64 Later;
    QStringList Folders; // asked about, in turn

    qint64 read(const QString &folder)
    {
        const bool filled = ReadsBefore >= 0 && Folders.size() >= ReadsBefore;
        Folders << folder;
        return ExtractionMargin + (filled ? Later : Room);
    }
};

// Extractions read the script while this lives.
class ScopedFreeSpace
{
public:
    explicit ScopedFreeSpace(FreeSpaceScript &script)
        : previous(SetArchiveFreeSpaceProvider([&script](const QString &folder) { return script.read(folder); }))
    {
    }
    ~ScopedFreeSpace() { SetArchiveFreeSpaceProvider(previous); }
    ScopedFreeSpace(const ScopedFreeSpace &) = delete;
    ScopedFreeSpace &operator=(const ScopedFreeSpace &) = delete;

private:
    TFreeSpaceProvider previous;
};
