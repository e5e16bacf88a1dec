/*
 * Lets a transfer fetch selected members of a remote ZIP and turns the result into a valid smaller
 * archive. LoadCentralDirectory parses the directory into Members, BuildRanges converts their
 * selection into Ranges, and SaveRanges and LoadRanges carry these across runs. Once the data is
 * there, AssembleArchive closes the gaps in the file and writes a directory with corrected
 * offsets. CDOffset, where the directory begins, bounds the ranges and must be set before they are
 * built; SetState clears it, so anything that needs it has to run earlier.
 */
#include "transfer/ZIP.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTime>
#include <QtEndian>

#include "foundation/ExtFunc.h"
#include "foundation/TextCodec.h"
#include "services/ZipContentsWindow.h"

namespace {

constexpr qsizetype DirectoryRecordSize = 46;
// In the ZIP format a field with all bits set says that the real value stands in a 64-bit record,
// so these are markers and not sizes or counts.
constexpr quint32 Zip64Marker = 0xFFFFFFFF;
constexpr quint16 Zip64EntryMarker = 0xFFFF;
constexpr quint16 Utf8NameFlag = 0x0800;
const QByteArray EndSignature("PK\x05\x06", 4);
const QByteArray DirectorySignature("PK\x01\x02", 4);

// The caller must have made sure that the bytes at this offset exist; the same holds for dword.
// Unaligned offsets are fine.
quint16 word(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

quint32 dword(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

void putWord(QByteArray &bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void putDword(QByteArray &bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

TDateTime dosDateTimeValue(quint32 dosDateTime)
{
    // The low word packs hours, minutes and seconds in 5, 6 and 5 bits, with seconds in steps of
    // two: 0x6C2F is 13:33:30. The high word holds the years since 1980, the month and the day.
    const quint16 time = quint16(dosDateTime & 0xFFFF);
    const quint16 date = quint16(dosDateTime >> 16);
    const QDate day(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F);
    const QTime clock((time >> 11) & 0x1F, (time >> 5) & 0x3F, (time & 0x1F) * 2);
    // Archives may carry zero or impossible dates, such as month 0; these give 0.
    if (!day.isValid() || !clock.isValid())
        return 0;
    return toDateTimeValue(QDateTime(day, clock));
}

std::optional<qint64> parseDecimal(QByteArrayView text)
{
    // Eighteen digits always fit a qint64, so the multiplication below cannot overflow. Signs and
    // spaces are refused as well.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Fields of one line of the range file, all decimal.
std::optional<std::vector<qint64>> parseFields(const QByteArray &line, qsizetype count)
{
    const QList<QByteArray> parts = line.split(';');
    // Empty fields survive the split and are then refused by parseDecimal, so a line must have
    // exactly count numbers.
    if (parts.size() != count)
        return std::nullopt;
    std::vector<qint64> values;
    for (const QByteArray &part : parts) {
        const std::optional<qint64> value = parseDecimal(part);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

bool readAt(QFile &file, qint64 offset, qint64 count, QByteArray &into)
{
    if (!file.seek(offset))
        return false;
    into = file.read(count);
    return into.size() == count;
}

// Source and target may overlap as long as to lies before from: a chunk is read completely before
// it is written, and the writing only reaches bytes already read. The buffer must not be empty, or
// the loop would make no progress.
bool copyForward(QFile &file, qint64 from, qint64 to, qint64 count, QByteArray &buffer)
{
    while (count > 0) {
        const qint64 chunk = qMin<qint64>(count, buffer.size());
        if (!file.seek(from) || file.read(buffer.data(), chunk) != chunk)
            return false;
        if (!file.seek(to) || file.write(buffer.constData(), chunk) != chunk)
            return false;
        from += chunk;
        to += chunk;
        count -= chunk;
    }
    return true;
}

} // namespace

std::optional<TZipEndRecord> ParseZipEndRecord(QByteArrayView bytes)
{
    // The record must begin at the first byte; finding the signature in the archive's tail is the
    // caller's task.
    if (bytes.size() < ZipEndRecordSize || !bytes.startsWith(EndSignature))
        return std::nullopt;
    TZipEndRecord record;
    const quint16 diskEntries = word(bytes, 8);
    const quint16 totalEntries = word(bytes, 10);
    const quint32 size = dword(bytes, 12);
    const quint32 offset = dword(bytes, 16);
    if (diskEntries == Zip64EntryMarker || totalEntries == Zip64EntryMarker || size == Zip64Marker ||
        offset == Zip64Marker) {
        // One marker is enough, and the other fields then keep their defaults, so a caller has to
        // test Zip64 before using them.
        record.Zip64 = true;
        return record;
    }
    record.DiskEntries = diskEntries;
    record.TotalEntries = totalEntries;
    record.DirectorySize = size;
    record.DirectoryOffset = offset;
    return record;
}

QString TZipDirectoryRecord::Name() const
{
    if (Flags & Utf8NameFlag) {
        const QString name = decodeUtf8Strict(RawName);
        // An empty result for a name that has bytes means the text was not valid UTF-8, despite
        // its flag; the OEM code page is then used.
        if (!name.isEmpty() || RawName.isEmpty())
            return name;
    }
    return OemToAnsiStr(RawName);
}

TZipDirectory ReadZipDirectory(QByteArrayView directory)
{
    TZipDirectory result;
    qsizetype at = 0;
    while (at < directory.size()) {
        // A remainder too short for the fixed fields is a cut record if it starts with the
        // signature, otherwise foreign data after the last record.
        if (directory.size() - at < DirectoryRecordSize) {
            result.Truncated = directory.sliced(at).startsWith(DirectorySignature);
            result.EndedEarly = !result.Truncated;
            break;
        }
        const QByteArrayView bytes = directory.sliced(at);
        if (!bytes.startsWith(DirectorySignature)) {
            result.EndedEarly = true;
            break;
        }
        TZipDirectoryRecord record;
        record.At = at;
        record.NameLength = word(bytes, 28);
        record.ExtraLength = word(bytes, 30);
        // The variable lengths of name, extra field and comment lead to the next record: a 10-byte
        // name with neither of the others gives 46 + 10 = 56 bytes.
        record.Length = DirectoryRecordSize + record.NameLength + record.ExtraLength + word(bytes, 32);
        if (record.Length > bytes.size()) {
            result.Truncated = true;
            break;
        }
        record.Flags = word(bytes, 8);
        record.DosDateTime = dword(bytes, 12);
        record.MadeBy = word(bytes, 4);
        record.ExternalAttributes = dword(bytes, 38);
        const quint32 compressed = dword(bytes, 20);
        const quint32 size = dword(bytes, 24);
        const quint32 offset = dword(bytes, 42);
        if (compressed == Zip64Marker || size == Zip64Marker || offset == Zip64Marker) {
            // Reading stops here, but the records before this one stay in the result, so callers
            // check the flag and not just whether the list is empty.
            result.Zip64 = true;
            break;
        }
        record.CompressedSize = compressed;
        record.Size = size;
        record.LocalHeaderOffset = offset;
        record.RawName = bytes.sliced(DirectoryRecordSize, record.NameLength).toByteArray();
        result.Records.push_back(std::move(record));
        at += result.Records.back().Length;
    }
    return result;
}

TZIP::TZIP(const QString &RangeFile)
{
    if (!RangeFile.isEmpty())
        LoadRanges(RangeFile);
}

TZIP::~TZIP() = default;

void TZIP::SetState(quint8 NewState)
{
    if (NewState == ZipStates::Try || NewState == ZipStates::Impossible) {
        // Try turns member mode on and Impossible turns it off. Code that wants Try without member
        // mode has to clear the flag afterwards or set State directly.
        MemberMode = NewState == ZipStates::Try;
        CDOffset = 0;
        CDSize = 0;
        EntryCount = 0;
        // Without the directory's offset a reset could not lay the fetched directory out again.
        SelectionApplied = false;
    }
    // Impossible leaves Zip64 alone, so the reason for the refusal can still be read.
    if (NewState == ZipStates::Try) {
        Zip64 = false;
        AwaitingChoice = false;
    }
    State = NewState;
}

// Ranges are cut from the directory's order, so they are sound only when the members lie in that order
// before the directory.
bool TZIP::directoryIsUsable(const TZipDirectory &directory) const
{
    if (directory.Zip64 || directory.Records.empty())
        return false;
    // Starting at -1 lets the first member lie at offset 0, while the strict comparison refuses
    // two records with the same offset. A CDOffset of 0 means unknown and skips the upper bound.
    qint64 previous = -1;
    for (const TZipDirectoryRecord &record : directory.Records) {
        if (record.LocalHeaderOffset <= previous || (CDOffset > 0 && record.LocalHeaderOffset >= CDOffset))
            return false;
        previous = record.LocalHeaderOffset;
    }
    return true;
}

bool TZIP::LoadCentralDirectory(QByteArrayView Directory, const QString &RangeFile)
{
    CloseContentsWindow();
    Members.clear();
    const TZipDirectory directory = ReadZipDirectory(Directory);
    const qint64 read = qint64(directory.Records.size());
    // This must precede SetState, which zeroes EntryCount. With 10 entries announced and 7 read, 3
    // are unread.
    UnreadMembers = (directory.EndedEarly || directory.Truncated) && EntryCount > read ? EntryCount - read : 0;
    if (!directoryIsUsable(directory)) {
        SetState(ZipStates::Impossible);
        Zip64 = directory.Zip64;
        return false;
    }
    for (const TZipDirectoryRecord &record : directory.Records) {
        TZIPFileEntry member;
        member.Name = record.Name();
        member.Size = record.Size;
        member.CompressedSize = record.CompressedSize;
        member.Date = dosDateTimeValue(record.DosDateTime);
        member.LocalHeaderOffset = record.LocalHeaderOffset;
        Members.push_back(std::move(member));
    }
    // A selection saved earlier is put back on the new members. If the range file cannot be used,
    // the members are still loaded and the call succeeds.
    if (!RangeFile.isEmpty() && QFileInfo::exists(RangeFile) && LoadRanges(RangeFile))
        ApplyRangesToMembers();
    return true;
}

// Each range describes a skipped gap from PrevEnd to Start and wanted bytes from Start to End;
// neighbouring selected members share one. Members at 0, 100 and 300 with the directory at 500 and
// just the second selected give {0, 100, 300} and {300, 500, 500}. The empty range at the end
// covers the trailing gap, so the ranges reach CDOffset without a hole.
bool TZIP::BuildRanges()
{
    if (Members.empty())
        return false;
    PendingBytes = 0;
    Ranges.clear();
    bool open = true;
    qint64 previousEnd = 0;
    TZIPFTAEntry range;
    for (size_t i = 0; i < Members.size(); ++i) {
        const TZIPFileEntry &member = Members[i];
        const bool last = i + 1 == Members.size();
        if (open && member.Selected) {
            range = {previousEnd, member.LocalHeaderOffset, 0, 0};
            open = false;
        } else if (open && last) {
            Ranges.push_back({previousEnd, CDOffset, CDOffset, 0});
        }
        if (open || (member.Selected && !last))
            continue;
        // A range ends where the next unselected member's header begins, not at the compressed
        // size, so whatever lies between two members is fetched too. After a selected last member
        // the end is the directory.
        range.End = member.Selected ? CDOffset : member.LocalHeaderOffset;
        Ranges.push_back(range);
        previousEnd = range.End;
        if (last && !member.Selected)
            Ranges.push_back({previousEnd, CDOffset, CDOffset, 0});
        open = true;
    }
    UpdatePendingBytes();
    MemberMode = !Ranges.empty();
    if (MemberMode) {
        State = ZipStates::RangesReady;
        AwaitingChoice = false;
    }
    return MemberMode;
}

bool TZIP::ApplyRangesToMembers()
{
    if (Ranges.empty() || Members.empty())
        return false;
    for (TZIPFileEntry &member : Members) {
        const qint64 offset = member.LocalHeaderOffset;
        for (const TZIPFTAEntry &range : Ranges) {
            // A member that starts in a gap was left out, one that starts in wanted bytes was
            // chosen. A member outside all ranges keeps its selection.
            if (offset >= range.PrevEnd && offset < range.Start) {
                member.Selected = false;
                break;
            }
            if (offset >= range.Start && offset < range.End) {
                member.Selected = true;
                break;
            }
        }
    }
    return true;
}

bool TZIP::SaveRanges(const QString &RangeFile) const
{
    if (!MemberMode || Ranges.empty())
        return false;
    // The first line holds the directory's offset and size; each further line holds one range,
    // such as 0;100;300;0.
    QByteArray text = QByteArray::number(CDOffset) + ';' + QByteArray::number(CDSize) + "\r\n";
    for (const TZIPFTAEntry &range : Ranges) {
        text += QByteArray::number(range.PrevEnd) + ';' + QByteArray::number(range.Start) + ';' +
                QByteArray::number(range.End) + ';' + QByteArray::number(range.Done) + "\r\n";
    }
    // QSaveFile replaces the old file only on commit, so a failed write leaves the earlier ranges
    // intact.
    QSaveFile file(RangeFile);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

bool TZIP::LoadRanges(const QString &RangeFile)
{
    QFile file(RangeFile);
    // A missing file changes nothing, while one that exists but cannot be read or parsed also
    // turns member mode off.
    if (!file.exists())
        return false;
    const auto fail = [this] {
        MemberMode = false;
        return false;
    };
    if (!file.open(QIODevice::ReadOnly))
        return fail();
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() < 2)
        return fail();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    const auto head = parseFields(lines[0], 2);
    if (!head)
        return fail();
    // The ranges are collected aside, so a bad line further down leaves Ranges, CDOffset and
    // CDSize as they were.
    std::vector<TZIPFTAEntry> ranges;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto fields = parseFields(lines[i], 4);
        // A range that leaves its order or the archive's data would lay out a table that is not the file.
        const qint64 expectedPrevEnd = ranges.empty() ? 0 : ranges.back().End;
        if (!fields || (*fields)[0] != expectedPrevEnd || (*fields)[0] > (*fields)[1] ||
            (*fields)[1] > (*fields)[2] || (*fields)[2] > (*head)[0] || (*fields)[3] > 1)
            return fail();
        ranges.push_back({(*fields)[0], (*fields)[1], (*fields)[2], quint8((*fields)[3])});
    }
    Ranges = std::move(ranges);
    CDOffset = (*head)[0];
    CDSize = (*head)[1];
    UpdatePendingBytes();
    MemberMode = true;
    State = ZipStates::RangesReady;
    return true;
}

bool TZIP::IsPartial() const
{
    return State == ZipStates::RangesReady && CDOffset != 0;
}

bool TZIP::CanSelectMembers() const
{
    return !IsPartial() && !MemberMode && State != ZipStates::Impossible;
}

bool TZIP::ClearRangesDone()
{
    if (!MemberMode)
        return false;
    for (TZIPFTAEntry &range : Ranges)
        range.Done = 0;
    return true;
}

qint32 TZIP::NextPendingRange() const
{
    for (size_t i = 0; i < Ranges.size(); ++i) {
        if (Ranges[i].Done != 0)
            continue;
        // An empty last range is just the trailing gap and has nothing to fetch, so it counts as
        // the end of the work.
        if (i + 1 == Ranges.size() && Ranges[i].Start == Ranges[i].End)
            return -1;
        return qint32(i);
    }
    return -1;
}

void TZIP::UpdatePendingBytes()
{
    PendingBytes = 0;
    for (const TZIPFTAEntry &range : Ranges) {
        // Only wanted bytes count, not the gaps: {0, 100, 300} adds 200 until it is done.
        if (range.Done == 0)
            PendingBytes += range.End - range.Start;
    }
}

void TZIP::CloseContentsWindow()
{
    if (!ContentsWindow)
        return;
    ContentsWindow->Close();
    // The window object is deleted only if its tag is 1 after closing; otherwise it lives on and
    // the pointer stays set.
    if (ContentsWindow->Tag() == 1) {
        delete ContentsWindow;
        ContentsWindow = nullptr;
    }
}

void TZIP::ResetUnfinished()
{
    AwaitingChoice = false;
    // The comparison relies on the numeric order of the states: from RangesReady on, the ranges
    // and the directory's place are kept.
    if (State >= ZipStates::RangesReady)
        return;
    MemberMode = false;
    // State is set directly, because SetState would switch member mode on again.
    State = ZipStates::Try;
    CDOffset = 0;
}

qint64 TZIP::AssembleArchive(const QString &RangeFile, const QString &ArchiveFile)
{
    CloseContentsWindow();
    QFile::remove(RangeFile);
    // Compaction needs Ranges and CDOffset, so it runs before they are cleared. The result is the
    // new file size, or 0 on failure, and the state is reset in both cases.
    const qint64 result = CompactArchive(ArchiveFile);
    CDOffset = 0;
    Ranges.clear();
    SetState(ZipStates::Try);
    // This has to follow SetState, which turns member mode on for Try.
    MemberMode = false;
    return result;
}

QByteArray TZIP::BuildCentralDirectory(QByteArrayView Directory, QByteArrayView EndRecord) const
{
    if (Ranges.empty() || !EndRecord.startsWith(EndSignature) || EndRecord.size() < ZipEndRecordSize)
        return {};
    const TZipDirectory directory = ReadZipDirectory(Directory);
    if (directory.Zip64)
        return {};
    QByteArray result;
    size_t index = 0;
    qint64 skipped = 0;
    qint64 kept = 0;
    qint32 keptRecords = 0;
    qint64 enteredRange = -1;
    for (const TZipDirectoryRecord &record : directory.Records) {
        const qint64 offset = record.LocalHeaderOffset;
        // Records and ranges both rise by offset, so one index moving forward is enough to match
        // them.
        while (index < Ranges.size() && offset >= Ranges[index].End)
            ++index;
        if (index == Ranges.size())
            break;
        const TZIPFTAEntry &range = Ranges[index];
        if (offset < range.Start)
            continue;
        // The gap is added once, at the record that opens the range. With ranges {0, 100, 300} and
        // {300, 400, 500}, the member at 400 has 100 + 100 bytes skipped before it and moves to
        // 200.
        if (offset == range.Start)
            skipped += range.Start - range.PrevEnd;
        // A range's length counts once however many members it holds. The sum equals the bytes
        // that CompactArchive keeps and so becomes the new directory's offset.
        if (enteredRange != qint64(index)) {
            enteredRange = qint64(index);
            kept += range.End - range.Start;
        }
        QByteArray moved = Directory.sliced(record.At, record.Length).toByteArray();
        putDword(moved, 42, quint32(offset - skipped));
        result += moved;
        ++keptRecords;
    }
    if (result.isEmpty())
        return {};
    QByteArray end = EndRecord.first(ZipEndRecordSize).toByteArray();
    putWord(end, 8, quint16(keptRecords));
    putWord(end, 10, quint16(keptRecords));
    putDword(end, 12, quint32(result.size()));
    putDword(end, 16, quint32(kept));
    return result + end;
}

// Every range moves towards the start of the file, so the write position never passes the read position
// and one buffer serves ranges of any length.
qint64 TZIP::CompactArchive(const QString &ArchiveFile, qint64 copyBufferSize)
{
    QFile file(ArchiveFile);
    if (!file.exists() || Ranges.empty() || CDOffset == 0 || copyBufferSize <= 0)
        return 0;
    // The exact size shows that the directory and the end record lie where the reads below expect
    // them, with nothing after them.
    if (file.size() != CDOffset + CDSize + ZipEndRecordSize || !file.open(QIODevice::ReadWrite))
        return 0;
    QByteArray directory;
    QByteArray endRecord;
    if (!readAt(file, CDOffset, CDSize, directory) ||
        !readAt(file, file.size() - ZipEndRecordSize, ZipEndRecordSize, endRecord))
        return 0;
    // The new directory is built before any data moves, so a failure up to here leaves the file's
    // contents unchanged.
    const QByteArray newDirectory = BuildCentralDirectory(directory, endRecord);
    if (newDirectory.isEmpty())
        return 0;
    QByteArray buffer(int(copyBufferSize), Qt::Uninitialized);
    qint64 written = 0;
    for (const TZIPFTAEntry &range : Ranges) {
        const qint64 length = range.End - range.Start;
        if (length <= 0)
            continue;
        // A range already in its place, such as a first one starting at 0, needs no copying.
        if (range.Start != written && !copyForward(file, range.Start, written, length, buffer))
            return 0;
        written += length;
    }
    // The leftover data and the old directory are cut off before the new directory is appended.
    if (!file.resize(written) || !file.seek(written) || file.write(newDirectory) != newDirectory.size())
        return 0;
    file.close();
    // Closing flushes buffered bytes, so the error is asked for afterwards to catch a write that
    // fails only then.
    return file.error() == QFileDevice::NoError ? written + newDirectory.size() : 0;
}
