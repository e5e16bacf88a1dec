#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include "foundation/DateTimeValue.h"

class IZipContentsWindow;

namespace ZipStates {
inline constexpr quint8 Try = 0;          // the tail was asked for
inline constexpr quint8 TailHonoured = 1; // the server answered the tail range
inline constexpr quint8 Directory = 2;    // the central directory is being fetched
inline constexpr quint8 RangesReady = 3;  // directory loaded, then ranges ready
inline constexpr quint8 Impossible = 4;
} // namespace ZipStates

// The end-of-central-directory record without a comment.
inline constexpr qint64 ZipEndRecordSize = 22;

// The fields of an end record that member mode uses.
struct TZipEndRecord
{
    quint16 DiskEntries = 0;
    quint16 TotalEntries = 0;
    qint64 DirectorySize = 0;
    qint64 DirectoryOffset = 0;
    // It carries the markers of the 64-bit format, whose own end record, which is not read, holds the
    // directory's place: the fields above are 0.
    bool Zip64 = false;
};

// Reads an end record from the start of bytes; none without its signature or when short.
std::optional<TZipEndRecord> ParseZipEndRecord(QByteArrayView bytes);

// One central-directory record. The 32-bit fields of the format are unsigned.
struct TZipDirectoryRecord
{
    qsizetype At = 0;     // where it starts in the directory
    qsizetype Length = 0; // 46 plus its name, extra field and comment
    quint16 Flags = 0;
    quint32 DosDateTime = 0; // time in the low word, date in the high word
    quint16 MadeBy = 0;      // the system that made it in the high byte, 3 for Unix
    quint32 ExternalAttributes = 0; // made on Unix: the mode in the high word
    qint64 CompressedSize = 0;
    qint64 Size = 0;
    quint16 NameLength = 0;
    quint16 ExtraLength = 0;
    qint64 LocalHeaderOffset = 0;
    QByteArray RawName;

    QString Name() const; // UTF-8 when flagged, else the DOS page
};

struct TZipDirectory
{
    std::vector<TZipDirectoryRecord> Records;
    bool Zip64 = false;      // a size or an offset holds the 64-bit marker
    bool Truncated = false;  // a record's lengths ran past the bytes
    bool EndedEarly = false; // bytes that are not a record's signature ended the walk
};

// Walks the records from the first byte while the signature holds; a record that would run past the end
// ends the walk without being read.
TZipDirectory ReadZipDirectory(QByteArrayView directory);

struct TZIPFileEntry
{
    QString Name;
    qint64 Size = 0;
    qint64 CompressedSize = 0;
    TDateTime Date = 0;
    qint64 LocalHeaderOffset = 0;
    bool Selected = true;
};

// A stretch of the archive to fetch; [PrevEnd, Start) before it is skipped.
struct TZIPFTAEntry
{
    qint64 PrevEnd = 0;
    qint64 Start = 0;
    qint64 End = 0;
    quint8 Done = 0; // 1 once taken into the part table

    bool operator==(const TZIPFTAEntry &) const = default;
};

// A damaged member found by the archive test: its local header to the end of its data.
struct TZIPErrorEntry
{
    qint64 Start = 0;
    qint64 End = 0;
};

// The remote ZIP state of one download: the archive's members, the ranges that hold the chosen ones, and
// where the fetch of the tail and the directory stands. The record owns it and shares it with its
// transfer; the range file keeps the choice across restarts.
class TZIP
{
public:
    explicit TZIP(const QString &RangeFile);
    ~TZIP();
    TZIP(const TZIP &) = delete;
    TZIP &operator=(const TZIP &) = delete;

    bool MemberMode = false; // wanted or on
    quint8 State = ZipStates::Try;
    qint64 CDOffset = 0;
    qint64 CDSize = 0;
    qint64 EntryCount = 0; // the members the end record counts
    // Members past a damaged record of the loaded directory, which could not be read.
    qint64 UnreadMembers = 0;
    bool SelectionChanged = false; // the contents window's scratch flag
    std::vector<TZIPFileEntry> Members;
    qint64 PendingBytes = 0; // of the ranges not yet taken
    std::vector<TZIPFTAEntry> Ranges;
    // The choice was applied to a running transfer: a reset keeps the file and counts the directory as
    // fetched.
    bool SelectionApplied = false;
    IZipContentsWindow *ContentsWindow = nullptr; // set by the main window while it is open
    // The tail or the directory is of the 64-bit format, which is not read: not a damaged archive.
    bool Zip64 = false;
    // The directory, or the news that it cannot be read, waits for the user's choice: the transfer fetches
    // nothing more meanwhile. A choice of members, a stop or a new try ends the wait.
    bool AwaitingChoice = false;

    // 0 (try) and 4 (impossible) also decide member mode and forget the directory; 0 forgets the format.
    void SetState(quint8 NewState);
    // Reads the members from the fetched directory; with a range file the choice comes back from it.
    bool LoadCentralDirectory(QByteArrayView Directory, const QString &RangeFile);
    // Turns the choice into ranges; member mode follows the result.
    bool BuildRanges();
    bool ApplyRangesToMembers();
    bool SaveRanges(const QString &RangeFile) const;
    bool LoadRanges(const QString &RangeFile);
    // The directory is loaded and the archive is fetched by members.
    bool IsPartial() const;
    bool CanSelectMembers() const;
    bool ClearRangesDone();
    // The first range not taken yet; the closing empty range counts as none; negative when none is left.
    qint32 NextPendingRange() const;
    void UpdatePendingBytes();
    void CloseContentsWindow();
    // A transfer that settles before the directory was loaded gives member mode up; a settled one waits for
    // no choice.
    void ResetUnfinished();
    // After completion: packs the fetched ranges into a smaller archive; its size, 0 when nothing was
    // packed.
    qint64 AssembleArchive(const QString &RangeFile, const QString &ArchiveFile);
    // The directory of the kept members with their offsets moved, and the end record; empty on failure.
    QByteArray BuildCentralDirectory(QByteArrayView Directory, QByteArrayView EndRecord) const;
    qint64 CompactArchive(const QString &ArchiveFile, qint64 copyBufferSize = DefaultCopyBufferSize);

    static constexpr qint64 DefaultCopyBufferSize = 1 << 20;

private:
    bool directoryIsUsable(const TZipDirectory &directory) const;
};
