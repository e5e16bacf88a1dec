#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include "foundation/Language.h"
#include "services/MainWindowServices.h"
#include "transfer/ChunkedDecoder.h"
#include "transfer/PartTable.h"
#include "transfer/PartialFileTrailer.h"
#include "transfer/SocketSplice.h"
#include "transfer/TransferHost.h"
#include "transfer/WriteBehind.h"

// Values of the options object that the partial file follows.
struct TPartialFileOptions
{
    bool UseReserveDiskSpace = false;
    qint32 ConnectionType = 0; // index into the buffer factors, 0..10
};

// What the partial file needs of its transfer, the download record and the windows beyond the shared
// host. The transfer implements it and owns both.
class IPartialFileHost : public virtual ITransferHost
{
public:
    // Each part's write buffer lives with the part.
    virtual TFTSBuffer &BufferAt(qint32 part) = 0;
    // Accounts count bytes to the part; true when it finished.
    virtual bool AdvancePart(qint32 part, qint32 count) = 0;
    virtual void ResetParts() = 0;
    // A size learnt from the partial file or its unpacking; the record takes it too.
    virtual void SetSize(qint64 size) = 0;
    // The media header need not be read (the start of the file is there or the file is small).
    virtual void ClearMediaCheckPending() = 0;
    // Every part's hang record starts again from its position.
    virtual void ResetHangRecords() = 0;
    // The download's address for the trailer, without user and password.
    virtual QString TrailerURL() const = 0;

    // The windows.
    virtual void ShowMessageBox(const TMessageBox &box) = 0;
    virtual QString SizeToText(int decimalsMbGb, int decimalsKb, qint64 bytes) const = 0;
    // More than a hundred flush thresholds wait in memory: the speed limiter slows the reads.
    virtual void SetWriteBackLagging(bool lagging) = 0;
    // Nothing can be written while the space is reserved: past a bound the sections' reads wait.
    virtual void HoldReads(bool hold) = 0;

    // The remote ZIP member download.
    virtual void CheckZipTail(qint32 part) = 0;
    virtual void CheckZipDirectoryFetched(qint32 part, qint64 fileOffset) = 0;
    virtual void SaveZipRanges() = 0;
    // Member mode with the central directory's part set up: the file is kept on a reset.
    virtual bool ZipKeepsFileOnReset() const = 0;
    virtual void ClearZipRangesDone() = 0;
};

// The partial download file "<FileName>.QKF" of one transfer: per-part write buffers flushed together,
// the part table written as a trailer behind the data after every flush, its ".QKFr" backup, creation
// and preallocation, disk-space checks and the chunked-body decoder. Everything runs on the GUI thread
// but the bytes of a large flush that nothing forces: they go into the file on a writing thread while
// the next ones arrive, and the trailer claims them once they are there. The trailer and the table are
// touched under DownloadFilesLock.
class TPartialFile : public QObject
{
    Q_OBJECT
public:
    explicit TPartialFile(IPartialFileHost &host, QObject *parent = nullptr);
    ~TPartialFile() override;

    void SetPartialPath(const QString &path);
    const QString &PartialPath() const { return partialPath; }
    // A file is at the partial path that this transfer neither created nor resumed: it is not ours to
    // cut or write into.
    bool IsForeignFile() const;
    void SetOptions(const TPartialFileOptions &value) { options = value; }
    // A chunked body starts (or none): the decoder starts afresh.
    void SetChunked(bool chunked);
    bool IsChunked() const { return Chunked; }
    const TChunkedDecoder &Decoder() const { return decoder; }

    // Creates the file before the first data; false when it cannot be (the transfer is stopped).
    bool CreatePartialFile();
    // A run starts: the file is made (or found) when its first data are written.
    void CreateOnFirstData() { needCreateFile = true; }
    // The file is made now if the run has not made it yet; false when it cannot be.
    bool EnsureCreated() { return !needCreateFile || CreatePartialFile(); }
    // A new run tries again what the disk refused in the last one.
    void ClearDiskFull() { diskFull = diskNearlyFull = false; }
    void ClearOpenFailure() { openFailed = false; }

    // Accepts body bytes of a part. True when the part finished or a chunked body ended: with its last
    // chunk, or broken (the decoder says which). Bytes past the part's end are dropped.
    bool WriteData(qint32 part, QByteArrayView data, bool rollback, bool force);
    // The same for bytes read straight into the part's buffer: ReceiveSpace gives room for up to
    // maxBytes, WriteReceived accepts the count that was read there.
    char *ReceiveSpace(qint32 part, qint64 maxBytes);
    bool WriteReceived(qint32 part, qint64 count, bool rollback, bool force);
    // Moves at most maxBytes of a part's body from a plain connection's socket straight into the file,
    // past the part buffers: the count moved (0 when the socket holds none), or -1 when the bytes must go
    // the buffered way (nothing was taken). complete as WriteData answers.
    qint64 MoveFromSocket(qint32 part, int socket, qint64 maxBytes, bool force, bool &complete);

    // Writes every buffer and the trailer; truncateAt > 0 cuts the file there after the trailer,
    // TruncateToEmpty cuts it to 0 bytes. False when nothing could be written.
    bool WriteBuffers(qint64 truncateAt);
    bool FlushAll();
    // Runs next once no allocation holds the file: at once, or after the forced flushes that waited.
    void AfterAllocation(std::function<void()> next);

    // Reads the part table back from the file, or the backup, or starts it afresh; true when the file
    // held a trailer.
    bool ReadTrailer();
    void SaveSectionTableBackup();
    bool LoadSectionTableBackup();
    // The size became known: open ends take it, and the flush threshold follows it.
    void SetFileSize(qint64 size);
    // Starts the file from nothing.
    void ResetFile();
    // The first count bytes of the file as far as they arrived: what is on disk with the part's
    // unwritten bytes laid over it.
    QByteArray ReadFileStart(qint32 part, qint64 count);

    int OpenFile();
    void CloseFile();
    qint64 GetFileEnd();
    bool TruncateFile(qint64 offset);
    bool HasDiskSpace(qint64 &free, qint64 &needed);
    bool CheckDiskSpace();

    void AllocateInThread(const QString &path, qint64 size);
    void AllocationDone();
    // Reserves the file's space and calls AllocationDone on this thread when done; tests replace it.
    std::function<void(TPartialFile &file, const QString &path, qint64 size)> AllocationStarter;

    static constexpr qint64 TruncateToEmpty = -1000;
    // The table as last written into the trailer.
    const TPartArray &WrittenParts() const { return writtenParts; }
    // Where the data end and the trailer begins.
    qint64 DataEnd() const { return dataEnd; }
    // Buffered bytes of a part that make a flush.
    qint64 FlushThreshold() const { return flushThreshold; }
    bool IsDiskFull() const { return diskFull; }
    // The file's space is being reserved: nothing is written meanwhile.
    bool IsAllocating() const { return allocationRunning; }

    // Free bytes of the file system holding a folder; none when the folder does not exist. Tests
    // replace it.
    std::function<std::optional<qint64>(const QString &folder)> FreeSpaceReader;
    // Puts a buffer's bytes into the file at the buffer's offset, on the GUI thread or the writing
    // thread; tests replace it.
    std::function<bool(int file, const TFTSBuffer &buffer)> BufferWriter;

private:
    friend struct TPartialFileTestAccess;

    bool acceptsData(qint32 part, bool force);
    bool acceptReceived(qint32 part, qsizetype from, bool rollback);
    qint64 appendToBuffer(qint32 part, qsizetype from);
    bool flushBuffers(bool flushAll, qint32 part, qint64 count, qint64 truncateAt);
    void checkFlushSpace();
    bool writeToFile(qint64 truncateAt);
    bool startBackgroundFlush();
    bool settleWrites();
    void keepSpareBuffers(std::array<TFTSBuffer, PartCount> &buffers);
    void rollBackTo(qint64 offset);
    bool writeTrailer(const TPartArray &parts);
    void rollBackUnwritten();
    bool writePartBuffer(qint32 part);
    bool putSpliced(qint64 offset);
    void reportDiskFull();
    void logDiskFull();
    void reportWriteFailure();
    void showFileMessage(int captionId, const QString &text, int seconds);
    QString downloadText(int id) const;
    std::optional<qint64> freeSpace(qint64 needed);
    void validateTable();
    qint64 bufferedBytes() const;

    IPartialFileHost &host;
    TPartArray writtenParts{};
    qint64 dataEnd = 0;
    qint64 flushThreshold = 100000;
    bool needCreateFile = false;
    bool diskFull = false;
    bool diskNearlyFull = false;
    bool openFailed = false;
    bool allocationRunning = false;
    int fileHandle = -1;
    QString partialPath;
    TPartialFileOptions options;
    bool Chunked = false;
    bool ownFile = false; // the file at the path was created or resumed by this transfer
    TChunkedDecoder decoder;
    qint64 trailerOffset = -1; // where the last trailer was written, -1 unknown
    TSocketSplice splice;
    bool spliceUsable = true;
    // Bytes moved straight into the file since the table was last written.
    qint64 movedSinceTable = 0;
    // A forced flush that waits for the allocation, with its truncation (-1 none).
    bool flushWaiting = false;
    qint64 waitingTruncateAt = -1;
    std::vector<std::function<void()>> afterAllocation;
    std::array<qsizetype, PartCount> receiveStart{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // The free space last read and what was written since, so it is not read before every flush.
    std::optional<qint64> lastFreeSpace;
    qint64 writtenSinceFreeSpace = 0;
    qint64 freeSpaceReadMs = 0;
    // A flush whose buffers the writing thread puts into the file, with the table the trailer takes once
    // they are there.
    struct TFlushInFlight
    {
        std::array<TFTSBuffer, PartCount> Buffers;
        TPartArray Table{};
    };
    std::shared_ptr<TFlushInFlight> inFlight;
    // The emptied buffers of the last flush in flight, room for the next bytes.
    std::array<QByteArray, PartCount> spareBuffers;
    TWriteBehind writeBehind;
};

// The file system of the path is FAT32 ("/" paths are asked; relative ones are not).
bool IsFAT32Drive(const QString &path);
