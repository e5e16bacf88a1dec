#pragma once

#include <array>
#include <limits>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class TPlanningContext;

// The end of a part that runs to the end of a file whose size is not known yet.
inline constexpr qint64 OpenEnd = std::numeric_limits<qint64>::max();
inline constexpr qint32 PartCount = 11;
// A broken connection may have delivered a damaged tail of this length.
inline constexpr qint64 RollbackBytes = 2048;
// Start and position of the request for the end record of a remote ZIP.
inline constexpr qint64 ZipTailStart = -22;

// Content a player can start on before it is complete: video, MP4 audio, or an untyped .mp4, .flv or
// .webm file that does not lead on to another address. Part of the preview-planning decision.
bool IsPreviewableContent(const QString &contentType, const QString &fileName, const QString &nextUrl);

// One byte range of the target file; the layout is also the partial file's trailer record.
struct TPart
{
    qint64 Start = 0;    // first offset of the part
    qint64 Position = 0; // bytes Start..Position-1 are present
    qint64 End = 0;      // offset after the last byte, OpenEnd while the size is unknown
    qint64 Rollback = 0; // 1 when the last data came through a connection whose tail may be damaged (a proxy)

    bool IsFree() const { return Start == 0 && Position == 0 && End == 0; }
    bool IsFinished() const { return Position == End; }
    bool HasReceived() const { return Start != Position; }
    void Clear() { *this = TPart(); }
    bool operator==(const TPart &) const = default;
};
static_assert(sizeof(TPart) == 32);

// Received bytes of one part that are not written yet; they belong at FileOffset onwards.
struct TFTSBuffer
{
    qint64 FileOffset = 0;
    QByteArray Data;
};

// A copy of a transfer's part table for the progress window's section map.
struct TDownloadParts
{
    std::array<TPart, PartCount> Parts;
};

struct TCompletion
{
    bool Complete = false;
    qint32 FinishedPart = -1; // the finished part starting at 0, -1 for an empty file
};

// The eleven parts of a transfer with their write buffers, and the planning of the sections that fetch
// them. A part and its buffer live in one entry: an index is handed out again only once its buffer is
// written and no section is bound to it, so unwritten bytes never take a new part's offsets.
class TPartTable
{
public:
    explicit TPartTable(TPlanningContext &context);

    TPart &operator[](qint32 part) { return entries[part].Part; }
    const TPart &operator[](qint32 part) const { return entries[part].Part; }
    TFTSBuffer &Buffer(qint32 part) { return entries[part].Buffer; }
    const TFTSBuffer &Buffer(qint32 part) const { return entries[part].Buffer; }
    std::array<TPart, PartCount> Parts() const;

    // Clears the table to one open part at 0; with a ZIP selection applied to a running transfer, to
    // the archive's data up to the directory plus the directory counted as fetched.
    void ResetParts();
    // The part a new section should fetch, or -1 when no section is to be opened.
    qint32 AllocatePart();
    // Accounts count received bytes to the part; true when it became finished (and was merged).
    bool AdvancePart(qint32 part, qint32 count);
    // Takes back the possibly damaged tail of a part whose rollback flag is 1; true when it did.
    bool RollbackPart(qint32 part);
    // Whether the table holds the whole file; lengthens a finished part from 0 that ends short of size.
    TCompletion CheckCompletion(qint64 size, bool zipRangePending);
    // The first part that may take a new range: free, its buffer empty and no section bound to it; -1
    // when there is none.
    qint32 FreePart() const;

private:
    std::optional<qint32> takeOrphanedPart(qint32 &finishedCount);
    qint32 planPreviewPart(qint64 &gap, bool &completed);
    qint32 planOrdinaryPart(qint64 &gap, bool &completed);
    qint32 fillHoles();
    qint32 placeNewPart(qint64 start, qint64 end);
    void cutParentPart(qint32 part);
    bool dropOvertakenParts(qint32 part);
    void mergeFinishedPart(qint32 part);

    struct TPartEntry
    {
        TPart Part;
        TFTSBuffer Buffer;
    };

    TPlanningContext &context;
    std::array<TPartEntry, PartCount> entries;
};
