/*
 * Collects the received bytes of each part in memory and writes them to the partial file, followed
 * by a trailer that holds the part table. Data enters by WriteData, by ReceiveSpace and then
 * WriteReceived, or by MoveFromSocket past the buffers; flushBuffers decides when to write and
 * whether on this thread or the writing thread. The trailer on disk claims only bytes the file
 * already holds, so a flush in flight is settled before other work on the file, and a failed write
 * moves the parts back. The lock is taken again by nested calls and must therefore be recursive.
 */
#include "transfer/PartialFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStorageInfo>

#include "foundation/Clock.h"
#include "foundation/ConnectionTypes.h"
#include "foundation/Numbers.h"
#include "foundation/SystemHelpers.h"
#include "transfer/DownloadFilesLock.h"
#include "transfer/FileThread.h"
#include "transfer/ShownReasons.h"

namespace {

constexpr qint64 PreallocateAbove = 10000000;
// FAT32 keeps a file's length in 32 bits, so the largest file is one byte short of this and a size
// equal to it is refused already.
constexpr qint64 Fat32FileLimit = qint64(1) << 32;
constexpr qint64 MediaHeaderBytes = 10000;
// The separate copy of the table is kept only when both the size and the downloaded amount exceed
// these.
constexpr qint64 BackupAboveSize = 10485760;
constexpr qint64 BackupAboveDownloaded = 2097152;
// The free space is read again after this long, or sooner when the estimate nears the need.
constexpr qint64 FreeSpaceRecheckMs = 5000;
constexpr qint64 FreeSpaceComfort = qint64(64) << 20;
// Buffered bytes beyond which reading waits for a running reservation (zero-filling a FAT32 stick takes
// minutes).
constexpr qint64 AllocationBufferBound = qint64(32) << 20;
// Flushes from this size on are written on the writing thread: for smaller ones handing them over costs
// about what the write does.
constexpr qint64 WriteBehindFrom = qint64(256) << 10;

// Free bytes where folder lives; none when the folder does not exist, the largest value when the file
// system does not tell.
std::optional<qint64> readFreeSpace(const QString &folder)
{
    if (!QFileInfo::exists(folder))
        return std::nullopt;
    const QStorageInfo info(folder);
    const qint64 free = info.isValid() ? info.bytesAvailable() : -1;
    return free >= 0 ? free : std::numeric_limits<qint64>::max();
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// The mount point that holds path, as the messages name the drive.
QString driveOf(const QString &path)
{
    return QStorageInfo(folderOf(path)).rootPath();
}

// pwrite may take fewer bytes than offered, so the loop goes on with the rest, and a call
// interrupted by a signal is repeated. A result of 0 counts as failure, since the loop would
// otherwise not end.
bool writeAllAt(int fd, const char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t written = pwrite(fd, data, size_t(size), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

bool writeBuffer(int fd, const TFTSBuffer &buffer)
{
    return writeAllAt(fd, buffer.Data.constData(), buffer.Data.size(), buffer.FileOffset);
}

// Reads the full length or fails: reaching the end of the file early gives a count of 0 and so
// false.
bool readAllAt(int fd, char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t count = pread(fd, data, size_t(size), offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        data += count;
        size -= count;
        offset += count;
    }
    return true;
}

// Position may not pass dataEnd, as the table would then claim bytes the file does not have. While
// the size is 0 the end cannot be checked against it. The negative start of a ZIP tail request
// counts as damage here.
bool isDamaged(const TPart &part, qint64 size, qint64 dataEnd)
{
    return part.Start < 0 || part.Position < 0 || part.End < 0 || part.Rollback < 0 ||
           (size > 0 && part.End > size) || part.Position < part.Start || part.Position > part.End ||
           part.Position > dataEnd;
}

// The file passes itself as the owner, which is what makes the cast back in the callback valid.
void allocateInFileThread(TPartialFile &file, const QString &path, qint64 size)
{
    TFileThread::Start(&file, path, size, [](QObject *owner, const QString &, const QString &) {
        static_cast<TPartialFile *>(owner)->AllocationDone();
    });
}

} // namespace

bool IsFAT32Drive(const QString &path)
{
    return path.startsWith(u'/') && GetDriveFileSystem(path) == u"FAT32";
}

TPartialFile::TPartialFile(IPartialFileHost &host, QObject *parent)
    : QObject(parent), AllocationStarter(allocateInFileThread), FreeSpaceReader(readFreeSpace),
      BufferWriter(writeBuffer), host(host)
{
}

TPartialFile::~TPartialFile()
{
    // The host may be going already: the flush in flight ends without its trailer, which claims the
    // bytes of the one before.
    writeBehind.Wait();
    // Without a flight CloseFile has nothing to settle, so it neither writes a trailer nor calls
    // the host.
    inFlight.reset();
    CloseFile();
}

void TPartialFile::SetPartialPath(const QString &path)
{
    if (path == partialPath)
        return;
    // Closed while the old path still stands, because settling the flush in flight writes the old
    // file's trailer and may name that path in a message.
    CloseFile();
    partialPath = path;
    trailerOffset = -1;
    ownFile = false;
    needCreateFile = true;
}

bool TPartialFile::IsForeignFile() const
{
    // A file becomes this transfer's own when it is created here or when ReadTrailer finds it;
    // until then an existing one belongs to something else.
    return !ownFile && QFileInfo::exists(partialPath);
}

void TPartialFile::SetChunked(bool chunked)
{
    Chunked = chunked;
    // The decoder carries its state from block to block, so each new body needs it cleared.
    decoder.Reset();
}

QString TPartialFile::downloadText(int id) const
{
    return host.LanguageText(TLanguageSection::DownloadMessages, id);
}

void TPartialFile::showFileMessage(int captionId, const QString &text, int seconds)
{
    TMessageBox box;
    box.Icon = MessageBoxWarning;
    box.Caption = downloadText(captionId);
    box.Text = text;
    box.CountdownSeconds = seconds;
    host.ShowMessageBox(box);
}

// Creation

bool TPartialFile::CreatePartialFile()
{
    // Cleared before the attempt, so a failure is not repeated with each block that arrives.
    needCreateFile = false;
    if (QFileInfo::exists(partialPath))
        return true;
    ownFile = true;
    QDir().mkpath(folderOf(partialPath));
    const qint64 size = host.GetSize();
    const bool fat32 = IsFAT32Drive(partialPath);
    // Checked before anything is written, since such a file could never be finished on this drive.
    if (fat32 && size >= Fat32FileLimit) {
        const QString text =
            FormatTemplate(downloadText(20018), driveOf(partialPath), QFileInfo(partialPath).fileName());
        host.AddLog(0, TLogKind::Error, downloadText(20010) + QStringLiteral(". ") + text);
        host.ShowReason({20018, {driveOf(partialPath), QFileInfo(partialPath).fileName()}});
        host.StopWithError(false);
        showFileMessage(20010, text, 60);
        return false;
    }
    // A reserved file does not exist yet when this returns true. Data is accepted meanwhile, and
    // the flushes wait for AllocationDone.
    if (size > PreallocateAbove && (options.UseReserveDiskSpace || fat32)) {
        AllocateInThread(partialPath, size);
        return true;
    }
    // Files here are sparse without being asked: writes far into the file cost no zero-filling.
    CloseFile();
    // Opened only to create the file; this handle closes at the end of the function and OpenFile
    // opens the one used for writing.
    QFile file(partialPath);
    if (file.open(QIODevice::WriteOnly))
        return true;
    QFile::remove(partialPath);
    const QString text = FormatTemplate(downloadText(20014), partialPath);
    host.AddLog(0, TLogKind::Error, downloadText(20010) + QStringLiteral(". ") + text);
    host.ShowReason({20014, {partialPath}});
    host.StopWithError(false);
    showFileMessage(20010, text, 30);
    return false;
}

void TPartialFile::AllocateInThread(const QString &path, qint64 size)
{
    CloseFile();
    // Set before the start, since AllocationDone clears it and may be reached before the starter
    // returns.
    allocationRunning = true;
    // The allocated file holds size bytes before its trailer.
    dataEnd = qMax(dataEnd, size);
    AllocationStarter(*this, path, size);
}

void TPartialFile::AllocationDone()
{
    // Cleared first, or the flush below would only be put off again. That flush runs before the
    // waiting functions, which may rely on the bytes being in the file.
    allocationRunning = false;
    host.HoldReads(false);
    if (flushWaiting) {
        flushWaiting = false;
        const qint64 truncateAt = std::exchange(waitingTruncateAt, -1);
        QMutexLocker lock(&DownloadFilesLock());
        flushBuffers(true, -1, 0, truncateAt);
    }
    // The list is emptied before it is walked, so a function that registers another one does not
    // change the vector under the loop.
    const std::vector<std::function<void()>> waiting = std::exchange(afterAllocation, {});
    for (const auto &next : waiting)
        next();
}

void TPartialFile::AfterAllocation(std::function<void()> next)
{
    if (allocationRunning)
        afterAllocation.push_back(std::move(next));
    else
        next();
}

// Accepting data

bool TPartialFile::acceptsData(qint32 part, bool force)
{
    if (!force && !host.IsDownloading())
        return false;
    // The file is created only when the first data is accepted, not when its path is set.
    if (needCreateFile && !CreatePartialFile())
        return false;
    // An end of 0 marks a free or cleared part. Data still arriving for one that was dropped is
    // refused, as it has no place in the file.
    return part >= 0 && part < PartCount && host.PartAt(part).End > 0;
}

bool TPartialFile::WriteData(qint32 part, QByteArrayView data, bool rollback, bool force)
{
    QMutexLocker lock(&DownloadFilesLock());
    if (!acceptsData(part, force))
        return false;
    QByteArray &buffer = host.BufferAt(part).Data;
    const qsizetype from = buffer.size();
    buffer.append(data.data(), data.size());
    return acceptReceived(part, from, rollback);
}

// Lends room at the end of the part's buffer so that a read can go straight into it. The buffer
// counts the whole room as data until WriteReceived cuts it, so that call must follow before a
// flush. The pointer holds only until the buffer changes.
char *TPartialFile::ReceiveSpace(qint32 part, qint64 maxBytes)
{
    QByteArray &buffer = host.BufferAt(part).Data;
    const qsizetype from = buffer.size();
    // Grows to at least twice the old capacity, so that many small blocks do not each move the
    // buffer.
    if (buffer.capacity() < from + maxBytes)
        buffer.reserve(qMax(from + maxBytes, 2 * buffer.capacity()));
    buffer.resize(from + maxBytes);
    receiveStart[part] = from;
    return buffer.data() + from;
}

bool TPartialFile::WriteReceived(qint32 part, qint64 count, bool rollback, bool force)
{
    QMutexLocker lock(&DownloadFilesLock());
    // Taking the start away makes each ReceiveSpace good for one call; a second call finds -1 and
    // changes nothing.
    const qsizetype from = std::exchange(receiveStart[part], -1);
    QByteArray &buffer = host.BufferAt(part).Data;
    if (from < 0)
        return false;
    // With 1000 bytes buffered and 4096 lent the buffer holds 5096; after 700 received bytes it is
    // cut to 1700.
    buffer.truncate(from + count);
    if (!acceptsData(part, force)) {
        buffer.truncate(from);
        return false;
    }
    return acceptReceived(part, from, rollback);
}

// Returns true when the body is over for this part: its last chunk came, the part is full, or the
// chunk coding is broken.
bool TPartialFile::acceptReceived(qint32 part, qsizetype from, bool rollback)
{
    QMutexLocker lock(&DownloadFilesLock());
    TFTSBuffer &buffer = host.BufferAt(part);
    bool lastChunk = false;
    if (Chunked) {
        // Decodes in place from the new bytes on, so the buffer holds only file content before
        // anything is counted.
        const TChunkResult chunk = decoder.DecodeChunked(buffer.Data, from);
        // The body ends here, short of its last chunk: the attempt fails as one cut short does.
        if (chunk == TChunkResult::Invalid) {
            buffer.Data.truncate(from);
            host.AddLog(0, TLogKind::Error, QStringLiteral("Invalid chunked transfer coding"));
            host.ShowReason({ShownReasonText::DataDamaged, {}});
            return true;
        }
        lastChunk = chunk == TChunkResult::Finished;
    }
    diskFull = false;
    diskNearlyFull = false;
    TPart &target = host.PartAt(part);
    // The flag follows the latest block, so a block from an ordinary connection clears the mark of
    // an earlier one.
    target.Rollback = rollback ? 1 : 0;
    // Must come before the flush, which moves Position: the buffer's file offset and the room left
    // are taken from Position as it stands before this block.
    const qint64 count = appendToBuffer(part, from);
    const bool finished = flushBuffers(false, part, count, -1);
    lock.unlock();
    reportDiskFull();
    return lastChunk || finished;
}

// Moves bytes from the socket to the file without passing them through the buffers. A negative
// result means this way cannot be used now; 0 means that nothing was moved or that the write
// failed. Otherwise it is the number of bytes moved.
qint64 TPartialFile::MoveFromSocket(qint32 part, int socket, qint64 maxBytes, bool force, bool &complete)
{
    complete = false;
    QMutexLocker lock(&DownloadFilesLock());
    settleWrites();
    if (!spliceUsable || Chunked || allocationRunning || diskFull || diskNearlyFull || openFailed ||
        !acceptsData(part, force) || OpenFile() < 0)
        return -1;
    TPart &target = host.PartAt(part);
    // Bounds the amount taken, so a server that sends too much cannot run into the next part.
    const qint64 room = target.End - target.Position;
    if (room <= 0)
        return -1;
    const qint64 taken = splice.Take(socket, qMin(maxBytes, room));
    if (taken <= 0) {
        // A negative result turns this way off for later calls too, while 0 leaves it on.
        spliceUsable = taken == 0;
        return taken;
    }
    // Kept aside because AdvancePart moves Position and may clear the part by merging it.
    const qint64 offset = target.Position;
    target.Rollback = 0;
    dataEnd = qMax(dataEnd, offset + taken);
    // As a flush does: the trailer moves behind the new data first, claiming only what the file holds.
    // The part's buffered bytes go first: the buffer only ever grows by bytes that follow its own.
    if ((trailerOffset != dataEnd && !writeTrailer(writtenParts)) || !writePartBuffer(part) ||
        !putSpliced(offset)) {
        // The moved bytes are not counted yet, as AdvancePart runs only after the write; only
        // buffered bytes have to be taken back.
        rollBackUnwritten();
        reportWriteFailure();
        return 0;
    }
    writtenSinceFreeSpace += taken;
    movedSinceTable += taken;
    complete = host.AdvancePart(part, qint32(taken));
    // The table follows at the pace of the buffered flushes, and at once when the part is whole.
    if (complete || movedSinceTable > flushThreshold)
        flushBuffers(true, -1, 0, -1);
    lock.unlock();
    reportDiskFull();
    return taken;
}

bool TPartialFile::putSpliced(qint64 offset)
{
    if (splice.Put(fileHandle, offset))
        return true;
    // A file system that takes no spliced bytes gets them written as read back from the pipe, and the
    // buffered way from then on.
    spliceUsable = false;
    const QByteArray rest = splice.TakeUnwritten();
    return !rest.isEmpty() && writeAllAt(fileHandle, rest.constData(), rest.size(), offset);
}

void TPartialFile::reportDiskFull()
{
    if (diskFull || diskNearlyFull)
        showFileMessage(20012, FormatTemplate(downloadText(20013), partialPath), 30);
}

// Fixes where the new bytes belong and cuts what exceeds the part. At Position 4800 and End 5000 a
// block of 300 bytes keeps 200. The offset is set only for an empty buffer, since later bytes
// follow on directly.
qint64 TPartialFile::appendToBuffer(qint32 part, qsizetype from)
{
    TFTSBuffer &buffer = host.BufferAt(part);
    const TPart &target = host.PartAt(part);
    if (from == 0)
        buffer.FileOffset = target.Position;
    // A server that sends more than was asked must not overwrite the next part.
    const qint64 room = qMax<qint64>(0, target.End - target.Position);
    qint64 count = buffer.Data.size() - from;
    if (count > room) {
        count = room;
        buffer.Data.truncate(from + count);
    }
    // Raised before any write, so the trailer is placed behind all bytes that are still buffered.
    dataEnd = qMax(dataEnd, target.Position + count);
    return count;
}

// Buffering and flushing

bool TPartialFile::WriteBuffers(qint64 truncateAt)
{
    QMutexLocker lock(&DownloadFilesLock());
    // After a full disk a plain flush is refused, but one that cuts the file at offset 0 or above
    // still runs.
    if ((diskFull || diskNearlyFull) && truncateAt < 0)
        return false;
    return flushBuffers(true, -1, 0, truncateAt);
}

bool TPartialFile::FlushAll()
{
    return WriteBuffers(-1);
}

qint64 TPartialFile::bufferedBytes() const
{
    qint64 sum = 0;
    for (qint32 i = 0; i < PartCount; ++i)
        sum += host.BufferAt(i).Data.size();
    return sum;
}

// Counts a new block, then writes the buffers if they are large enough, the part is finished or
// the caller insists. The result tells whether the part became finished; a failed write gives
// false.
bool TPartialFile::flushBuffers(bool flushAll, qint32 part, qint64 count, qint64 truncateAt)
{
    // A flush that has ended is settled before the new block is counted. If it failed, the
    // rollback has emptied the buffers, this block included, so it must not advance the part.
    if (writeBehind.Ended() && !settleWrites())
        return false;
    bool result = false;
    // Counted before the write, so the table that goes into the trailer includes these bytes.
    if (part >= 0 && count > 0)
        result = host.AdvancePart(part, qint32(count));
    const qint64 sum = bufferedBytes();
    // With the smallest threshold of 20000 bytes, used while the size is unknown, this begins
    // above 2000000 buffered bytes, provided the threshold has been set.
    host.SetWriteBackLagging(sum > 100 * flushThreshold);
    if (allocationRunning)
        host.HoldReads(sum > AllocationBufferBound);
    const bool forced = flushAll || result;
    if (!forced && (sum <= flushThreshold || allocationRunning))
        return result;
    // The file is still being laid out, so the request is only remembered.
    if (allocationRunning) {
        // Written once the allocation is done; AfterAllocation lets what follows wait for it.
        flushWaiting = true;
        if (truncateAt != -1)
            waitingTruncateAt = truncateAt;
        return result;
    }
    // After a failed open the bytes stay buffered, and an ordinary flush first tries to open the
    // file before it does anything else.
    if (!forced && openFailed && OpenFile() < 0)
        return result;
    openFailed = false;
    // Only one flush may be in flight, since its table must reach the trailer before a newer one
    // does.
    if (!settleWrites())
        return false;
    checkFlushSpace();
    if (diskFull) {
        // There is no room for the buffered bytes, so they are given up and fetched again later.
        rollBackUnwritten();
        logDiskFull();
        if (host.IsDownloading())
            host.StopWithError(false);
        else
            showFileMessage(20012, FormatTemplate(downloadText(20013), partialPath), 30);
        return false;
    }
    if (part >= 0)
        host.CheckZipTail(part);
    // Nothing is lost here: the buffers are kept and a later flush tries again.
    if (OpenFile() < 0) {
        openFailed = true;
        return result;
    }
    // A part's end, a truncation or a forced flush writes at once, as what follows reads the file; so
    // does a small flush.
    if (!(forced || sum < WriteBehindFrom ? writeToFile(truncateAt) : startBackgroundFlush())) {
        reportWriteFailure();
        return false;
    }
    // The flush empties the buffer's data but leaves its FileOffset, so this still gives where the
    // written bytes began.
    if (part >= 0)
        host.CheckZipDirectoryFetched(part, host.BufferAt(part).FileOffset);
    host.SaveZipRanges();
    // This flush still fitted but the next might not, so the transfer stops while the file and its
    // trailer agree.
    if (diskNearlyFull) {
        logDiskFull();
        host.StopWithError(false);
    }
    return result;
}

void TPartialFile::logDiskFull()
{
    host.AddLog(0, TLogKind::Error,
                downloadText(20012) + QStringLiteral(". ") + FormatTemplate(downloadText(20013), partialPath));
    host.ShowReason({20013, {partialPath}});
}

void TPartialFile::reportWriteFailure()
{
    const QString text = FormatTemplate(downloadText(20011), partialPath);
    host.AddLog(0, TLogKind::Error, downloadText(20010) + QStringLiteral(". ") + text);
    host.ShowReason({20011, {partialPath}});
    host.StopWithError(false);
    showFileMessage(20010, text, 30);
}

// Asking the file system is costly, so a recent answer less what was written since is used while
// there is ample room. An estimate of 1 GiB gives a quarter of 256 MiB, enough for any need below
// 192 MiB; one of 256 MiB gives just 64 MiB and is read again. Other programs may fill the disk
// too, hence the margin and the time limit.
std::optional<qint64> TPartialFile::freeSpace(qint64 needed)
{
    const qint64 now = Clock().MonotonicMs();
    if (lastFreeSpace && now - freeSpaceReadMs < FreeSpaceRecheckMs) {
        const qint64 estimate = *lastFreeSpace - writtenSinceFreeSpace;
        if (estimate / 4 > qMax<qint64>(needed, 0) + FreeSpaceComfort)
            return estimate;
    }
    lastFreeSpace = FreeSpaceReader(folderOf(partialPath));
    writtenSinceFreeSpace = 0;
    freeSpaceReadMs = now;
    return lastFreeSpace;
}

void TPartialFile::checkFlushSpace()
{
    const qint64 fileSize = GetFileEnd();
    // Only growth beyond the present file needs space: with a file of 1000000 bytes, data up to
    // 1500000 and a threshold of 20000 this is 520000. A file already reserved gives a negative
    // need.
    const qint64 nearlyNeeded = dataEnd + flushThreshold - fileSize;
    const std::optional<qint64> free = freeSpace(nearlyNeeded);
    // A missing folder counts as a full disk. Otherwise the disk is full when the data and the
    // largest trailer do not fit, and nearly full when a further threshold of data would not.
    if (!free)
        diskFull = true;
    else if (dataEnd + MaxTrailerBytes - fileSize > *free)
        diskFull = true;
    else if (nearlyNeeded > *free)
        diskNearlyFull = true;
}

bool TPartialFile::writeToFile(qint64 truncateAt)
{
    // The buffers may overwrite the trailer where it stands. Putting the table as last written at the
    // new place first keeps a trailer at the end of the file that claims only data the file holds,
    // whenever the process dies.
    if (trailerOffset != dataEnd && !writeTrailer(writtenParts))
        return false;
    // With the old trailer at 1000 and dataEnd at 1800, the old table now stands at 1800, the
    // buffers may cover 1000 to 1799, and the new table then replaces the copy at 1800.
    for (qint32 i = 0; i < PartCount; ++i) {
        if (!writePartBuffer(i)) {
            rollBackUnwritten();
            return false;
        }
    }
    // Copied once all the buffers are in the file, so the new table claims nothing that is missing
    // from it.
    TPartArray table;
    for (qint32 i = 0; i < PartCount; ++i)
        table[i] = host.PartAt(i);
    if (!writeTrailer(table))
        return false;
    writtenParts = table;
    movedSinceTable = 0;
    // Cut last, because writing the trailer afterwards would lengthen the file again.
    if (truncateAt > 0)
        return TruncateFile(truncateAt);
    if (truncateAt == TruncateToEmpty)
        return TruncateFile(0);
    return true;
}

// Hands the buffers to the writing thread and returns without waiting. The table is copied at this
// moment but reaches the trailer only in settleWrites, so a crash in between leaves the older
// table, which the file still satisfies.
bool TPartialFile::startBackgroundFlush()
{
    // The trailer stands behind every buffered byte first, so the writing thread never overwrites it.
    if (trailerOffset != dataEnd && !writeTrailer(writtenParts))
        return false;
    auto flight = std::make_shared<TFlushInFlight>();
    for (qint32 i = 0; i < PartCount; ++i) {
        TFTSBuffer &buffer = host.BufferAt(i);
        flight->Buffers[i].FileOffset = buffer.FileOffset;
        // Swaps in an emptied buffer from an earlier flush, so receiving goes on without a new
        // allocation.
        flight->Buffers[i].Data = std::exchange(buffer.Data, std::move(spareBuffers[i]));
        // Counted before the bytes are written, which makes the free space estimate err on the low
        // side.
        writtenSinceFreeSpace += flight->Buffers[i].Data.size();
        flight->Table[i] = host.PartAt(i);
    }
    movedSinceTable = 0;
    inFlight = flight;
    // The task shares ownership of the buffers and uses a copy of the descriptor. It touches
    // neither the parts nor the host, but the descriptor must stay open until it has ended, which
    // is why CloseFile settles first.
    writeBehind.Start([flight, file = fileHandle, write = BufferWriter] {
        return std::all_of(flight->Buffers.begin(), flight->Buffers.end(), [&](const TFTSBuffer &buffer) {
            return buffer.Data.isEmpty() || write(file, buffer);
        });
    });
    return true;
}

// Waits for the flush in flight; once its bytes are in the file the trailer claims them. False when they
// could not all be written: their parts go back to what the file holds and the transfer stops.
bool TPartialFile::settleWrites()
{
    if (!inFlight)
        return true;
    QMutexLocker lock(&DownloadFilesLock());
    const bool written = writeBehind.Wait();
    // Taken out before the trailer and the host calls, so a nested call finds no flight and
    // returns at once.
    const std::shared_ptr<TFlushInFlight> flight = std::exchange(inFlight, nullptr);
    // The table is the one from the start of the flush. Bytes received since are not claimed,
    // although they may already have raised dataEnd.
    if (written && writeTrailer(flight->Table)) {
        writtenParts = flight->Table;
        keepSpareBuffers(flight->Buffers);
        return true;
    }
    // Which buffers were written is not known, so each part returns to where its buffer in flight
    // began; newer buffered bytes lie behind that point and go as well.
    for (const TFTSBuffer &buffer : flight->Buffers)
        if (!buffer.Data.isEmpty())
            rollBackTo(buffer.FileOffset);
    rollBackUnwritten();
    reportWriteFailure();
    return false;
}

void TPartialFile::keepSpareBuffers(std::array<TFTSBuffer, PartCount> &buffers)
{
    for (qint32 i = 0; i < PartCount; ++i) {
        QByteArray &data = buffers[i].Data;
        // As after a flush at once: the room stays unless a burst made it large.
        if (data.capacity() <= 4 * flushThreshold) {
            // Resizing to 0 keeps the capacity, which is what makes the buffer worth keeping.
            data.resize(0);
            spareBuffers[i] = std::move(data);
        }
    }
}

bool TPartialFile::writePartBuffer(qint32 part)
{
    TFTSBuffer &buffer = host.BufferAt(part);
    if (buffer.Data.isEmpty())
        return true;
    // On failure the buffer stays filled, since rollBackUnwritten needs its offset to know how far
    // to go back.
    if (!BufferWriter(fileHandle, buffer))
        return false;
    writtenSinceFreeSpace += buffer.Data.size();
    // Keep the room for the next data unless a burst made it large.
    if (buffer.Data.capacity() > 4 * flushThreshold)
        buffer.Data = QByteArray();
    else
        buffer.Data.resize(0);
    return true;
}

bool TPartialFile::writeTrailer(const TPartArray &parts)
{
    // The trailer carries the table and the address, so its length varies and it is found from the
    // end of the file.
    const QByteArray trailer = EncodeTrailer(parts, host.TrailerURL().trimmed().toUtf8());
    if (!writeAllAt(fileHandle, trailer.constData(), trailer.size(), dataEnd))
        return false;
    writtenSinceFreeSpace += trailer.size();
    trailerOffset = dataEnd;
    // The reader looks for the trailer at the end of the file: cut an older one that lies beyond.
    const qint64 trailerEnd = dataEnd + trailer.size();
    struct stat status;
    if (fstat(fileHandle, &status) == 0 && status.st_size > trailerEnd)
        return ftruncate(fileHandle, trailerEnd) == 0;
    return true;
}

void TPartialFile::rollBackUnwritten()
{
    // Unwritten bytes are lost: their parts go back to what the file holds.
    for (qint32 k = 0; k < PartCount; ++k) {
        TFTSBuffer &buffer = host.BufferAt(k);
        if (buffer.Data.isEmpty())
            continue;
        rollBackTo(buffer.FileOffset);
        buffer.Data.resize(0);
    }
    host.UpdateProgress(0);
}

// The part holding the file offset goes back to it.
void TPartialFile::rollBackTo(qint64 offset)
{
    // Searched by offset, not by index, because a merge may have passed the range to another part.
    // A part from 0 to 6000 merged into one that has reached 8000 leaves its buffer at 5500
    // behind; the surviving part then goes back from 8000 to 5500.
    for (qint32 i = 0; i < PartCount; ++i) {
        TPart &part = host.PartAt(i);
        if (part.Start <= offset && offset < part.Position)
            part.Position = offset;
    }
}

// Returns up to count bytes from the start of the file, including what is still only in this
// part's buffer. When the buffer alone holds them the disk is not read.
QByteArray TPartialFile::ReadFileStart(qint32 part, qint64 count)
{
    QMutexLocker lock(&DownloadFilesLock());
    settleWrites();
    const TFTSBuffer &buffer = host.BufferAt(part);
    if (buffer.FileOffset == 0 && buffer.Data.size() >= count)
        return buffer.Data.first(count);
    QByteArray start(count, '\0');
    qint64 onDisk = 0;
    if (OpenFile() >= 0) {
        onDisk = qMax<qint64>(0, pread(fileHandle, start.data(), size_t(count), 0));
    }
    qint64 end = onDisk;
    // Buffered bytes are laid over those read: with count 10000, 8000 bytes on disk and 1500
    // buffered at 8000, the result is 9500 bytes long.
    if (!buffer.Data.isEmpty() && buffer.FileOffset < count) {
        const qint64 length = qMin<qint64>(buffer.Data.size(), count - buffer.FileOffset);
        std::memcpy(start.data() + buffer.FileOffset, buffer.Data.constData(), size_t(length));
        end = qMax(end, buffer.FileOffset + length);
    }
    start.truncate(end);
    return start;
}

// The file

int TPartialFile::OpenFile()
{
    // Opened on first use and kept. Without O_CREAT a missing file stays missing and the result is
    // -1; O_CLOEXEC keeps started programs from inheriting the handle.
    if (fileHandle < 0 && !partialPath.isEmpty())
        fileHandle = ::open(QFile::encodeName(partialPath).constData(), O_RDWR | O_CLOEXEC);
    return fileHandle;
}

void TPartialFile::CloseFile()
{
    // The writing thread uses this descriptor, so its work must end before the descriptor is
    // closed.
    settleWrites();
    if (fileHandle >= 0)
        ::close(fileHandle);
    fileHandle = -1;
}

qint64 TPartialFile::GetFileEnd()
{
    settleWrites();
    struct stat status;
    if (OpenFile() < 0 || fstat(fileHandle, &status) != 0)
        return 0;
    // Includes the trailer, so it is usually more than the data. A file that cannot be opened
    // gives 0.
    return status.st_size;
}

bool TPartialFile::TruncateFile(qint64 offset)
{
    settleWrites();
    if (OpenFile() < 0 || ftruncate(fileHandle, offset) != 0)
        return false;
    // A trailer at or beyond the cut is gone; -1 makes the next flush write one before the
    // buffers.
    if (trailerOffset >= offset)
        trailerOffset = -1;
    return true;
}

// The size and the space it needs

void TPartialFile::SetFileSize(qint64 size)
{
    QMutexLocker lock(&DownloadFilesLock());
    qint64 threshold = 20000;
    if (size > 0) {
        // Parts with an open end get the real one now that it is known.
        for (qint32 i = 0; i < PartCount; ++i)
            if (host.PartAt(i).End == OpenEnd)
                host.PartAt(i).End = size;
        // The base is a twentieth of the size, at least 40960: 10000000 gives 500000. Where that
        // exceeds 1024000 it becomes 512000, as for 100000000, and above 512000000 bytes it is
        // 1024000. The connection type then scales it.
        qint64 base = std::max<qint64>(roundHalfEven(double(size) / 20), 40960);
        if (base > 1024000)
            base = 512000;
        if (size > 512000000)
            base = 1024000;
        threshold = roundHalfEven(double(base) * BufferFactor(options.ConnectionType));
        // The trailer then goes behind the full reserved length from the start and does not have
        // to move as data arrives.
        if (options.UseReserveDiskSpace)
            dataEnd = size;
    }
    flushThreshold = threshold;
    if (size < MediaHeaderBytes)
        host.ClearMediaCheckPending();
}

bool TPartialFile::HasDiskSpace(qint64 &free, qint64 &needed)
{
    free = 0;
    needed = 0;
    const qint64 size = host.GetSize();
    // An unknown size, a missing folder or a file system that does not tell counts as enough
    // space, so the transfer is not stopped on a guess.
    if (size <= 0 || size == OpenEnd)
        return true;
    const std::optional<qint64> space = FreeSpaceReader(folderOf(partialPath));
    if (!space || *space == std::numeric_limits<qint64>::max())
        return true;
    free = *space;
    const QFileInfo file(partialPath);
    // What the file already occupies need not be found again.
    needed = size - (file.exists() ? file.size() : 0);
    return free >= needed;
}

bool TPartialFile::CheckDiskSpace()
{
    qint64 free = 0;
    qint64 needed = 0;
    if (HasDiskSpace(free, needed))
        return true;
    diskFull = true;
    host.AddLog(0, TLogKind::Information,
                QStringLiteral("Unsufficient disk space for store file: ") + partialPath);
    host.StopWithError(false);
    showFileMessage(20012,
                    FormatTemplate(downloadText(20016), partialPath, host.SizeToText(2, 1, needed),
                                   driveOf(partialPath), host.SizeToText(2, 1, free)),
                    30);
    return false;
}

// The part table on disk

bool TPartialFile::ReadTrailer()
{
    // Loads the table the last run left and returns whether a trailer was found. Whatever the
    // source, the table is checked and, if unusable, replaced by the backup or a fresh one, so the
    // caller gets a table it can go on with.
    QMutexLocker lock(&DownloadFilesLock());
    settleWrites();
    bool read = false;
    ownFile = QFileInfo::exists(partialPath);
    if (!partialPath.contains(u'*') && ownFile && OpenFile() >= 0) {
        const qint64 length = GetFileEnd();
        // The trailer's length is not known beforehand, so as much of the end is read as the
        // longest one could take, or the whole file if it is shorter.
        QByteArray tail(qMin(length, MaxTrailerBytes), Qt::Uninitialized);
        const std::optional<TTrailer> trailer =
            readAllAt(fileHandle, tail.data(), tail.size(), length - tail.size()) ? ParseTrailer(tail, length)
                                                                                  : std::nullopt;
        if (trailer) {
            for (qint32 i = 0; i < PartCount; ++i)
                host.PartAt(i) = trailer->Parts[i];
            dataEnd = trailer->DataEnd;
            trailerOffset = dataEnd;
            read = true;
        }
    }
    validateTable();
    host.UpdateProgress(0);
    // A negative amount shows that the ranges contradict each other although each one passed its
    // own check.
    if (host.GetDownloaded() < 0) {
        if (!LoadSectionTableBackup())
            host.ResetParts();
        host.UpdateProgress(0);
    }
    // When the size is unknown, the furthest finite end in the table stands in for it: ends of
    // 6000 and 10000 give 10000.
    if (host.GetDownloaded() > 0 && host.GetSize() == 0 && host.PartAt(0).End != OpenEnd) {
        qint64 size = 0;
        for (qint32 i = 0; i < PartCount; ++i)
            if (host.PartAt(i).End != OpenEnd)
                size = qMax(size, host.PartAt(i).End);
        host.SetSize(size);
    }
    host.ResetHangRecords();
    for (qint32 i = 0; i < PartCount; ++i) {
        // The media check is dropped when the first 10000 bytes are already passed or the first
        // part ends before them.
        const TPart &part = host.PartAt(i);
        if (part.Start == 0 && part.End > 0 &&
            (part.Position > MediaHeaderBytes || part.End < MediaHeaderBytes)) {
            host.ClearMediaCheckPending();
            break;
        }
    }
    // The next flush may first put this table at a new place before it writes, so it has to match
    // what was just loaded.
    for (qint32 i = 0; i < PartCount; ++i)
        writtenParts[i] = host.PartAt(i);
    return read;
}

void TPartialFile::validateTable()
{
    const qint64 size = host.GetSize();
    // Goes on checking after a backup was loaded. Loading removes the backup, so another damaged
    // part finds none and leads to a reset.
    for (qint32 i = 0; i < PartCount; ++i) {
        if (!isDamaged(host.PartAt(i), size, dataEnd))
            continue;
        if (!LoadSectionTableBackup()) {
            host.ResetParts();
            break;
        }
    }
    // A table in which no part has an end gives nothing to fetch and is replaced as well.
    for (qint32 i = 0; i < PartCount; ++i)
        if (host.PartAt(i).End > 0)
            return;
    if (!LoadSectionTableBackup())
        host.ResetParts();
}

void TPartialFile::SaveSectionTableBackup()
{
    // Ends the flight first, so writtenParts is the table of the last trailer and the backup
    // claims only bytes that are in the file.
    settleWrites();
    if (host.GetSize() <= BackupAboveSize || host.GetDownloaded() <= BackupAboveDownloaded)
        return;
    if (std::none_of(writtenParts.begin(), writtenParts.begin() + 6,
                     [](const TPart &part) { return part.End > 0; }))
        return;
    QFile backup(partialPath + u'r');
    if (backup.open(QIODevice::ReadWrite))
        backup.write(EncodePartTable(writtenParts));
}

bool TPartialFile::LoadSectionTableBackup()
{
    const qint64 size = host.GetSize();
    QFile backup(partialPath + u'r');
    if (size <= 0 || !backup.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = backup.read(PartTableBytes);
    backup.close();
    // Used once: a copy that turns out to be bad must not be loaded again.
    backup.remove();
    if (bytes.size() < PartTableBytes)
        return false;
    const TPartArray parts = DecodePartTable(bytes);
    qint64 largestPosition = 0;
    for (qint32 i = 0; i < PartCount; ++i) {
        host.PartAt(i) = parts[i];
        largestPosition = qMax(largestPosition, parts[i].Position);
    }
    dataEnd = options.UseReserveDiskSpace ? size : largestPosition;
    // The file must reach as far as the table claims. On false the parts are already overwritten,
    // so the callers reset them.
    return GetFileEnd() >= dataEnd;
}

void TPartialFile::ResetFile()
{
    QMutexLocker lock(&DownloadFilesLock());
    settleWrites();
    // The file is emptied only if it is this transfer's own and the ZIP mode does not keep it; the
    // truncation stands last, so it runs only when the other conditions hold.
    if (!host.ZipKeepsFileOnReset() && QFileInfo::exists(partialPath) && ownFile && TruncateFile(0)) {
        for (qint32 i = 0; i < PartCount; ++i)
            host.BufferAt(i).Data.resize(0);
        // The emptied file holds no part, so a trailer written ahead of the next data must claim
        // none.
        writtenParts = {};
        const qint64 size = host.GetSize();
        dataEnd = options.UseReserveDiskSpace && size > 0 ? size : 0;
    }
    host.ResetParts();
    host.ClearZipRangesDone();
    host.UpdateProgress(0);
}
