/*
 * Plans which byte range each connection fetches and keeps the ranges consistent as data arrives.
 * AllocatePart first hands back an unfinished part that no section fetches, then a pending ZIP
 * range, and only then cuts a new part out of what a running one still lacks. Such a cut is
 * provisional: both parts share one end until the new one receives data, when AdvancePart shortens
 * the older. AdvancePart also joins finished parts to their neighbours, so a whole file shrinks to
 * one part from 0, which CheckCompletion looks for.
 */
#include "transfer/PartTable.h"

#include <algorithm>
#include <optional>

#include "foundation/Numbers.h"
#include "transfer/PlanningContext.h"

namespace {

// Stages of a ZIP transfer as the context reports them. The first lets an untouched part become
// the tail request, the last puts pending ranges before any split, and the two between hold back
// the follow-up section in AdvancePart.
constexpr qint32 ZipStateTry = 0;
constexpr qint32 ZipStateTailHonoured = 1;
constexpr qint32 ZipStateDirectory = 2;
constexpr qint32 ZipStateRangesReady = 3;

// End - Position in wrapping 64-bit arithmetic: a tail request at a negative offset with an open end
// comes out negative, so it is never split.
qint64 rawGap(const TPart &part)
{
    // Unsigned operands make the overflow defined. With Position -22 and End OpenEnd the sum 2^63
    // + 21 wraps to -2^63 + 21, which no search for the widest gap picks.
    return static_cast<qint64>(static_cast<quint64>(part.End) - static_cast<quint64>(part.Position));
}

// Divides in floating point and rounds, where integer division would cut off. The divisor must not
// be 0: callers pass 2, 20 or a percentage above 4.
qint64 roundedQuotient(qint64 dividend, qint64 divisor)
{
    return roundHalfEven(static_cast<double>(dividend) / static_cast<double>(divisor));
}

QString lowerCaseExtension(const QString &fileName)
{
    // A dot counts only behind the last slash: "a.b/c" has no extension. With neither character
    // both searches give -1 and the result is empty too.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > fileName.lastIndexOf(u'/') ? fileName.mid(dot).toLower() : QString();
}

} // namespace

bool IsPreviewableContent(const QString &contentType, const QString &fileName, const QString &nextUrl)
{
    // Prefixes are compared, so a type followed by parameters still matches.
    if (contentType.startsWith(u"video/") || contentType.startsWith(u"audio/mp4"))
        return true;
    const QString extension = lowerCaseExtension(fileName);
    return contentType.startsWith(u"application/octet-stream") &&
           (extension == u".mp4" || extension == u".flv" || extension == u".webm") && nextUrl.isEmpty();
}

TPartTable::TPartTable(TPlanningContext &context) : context(context)
{
    // The first part needs an end above 0 from the start: with all three offsets at 0 it would
    // count as free.
    entries[0].Part.End = OpenEnd;
}

std::array<TPart, PartCount> TPartTable::Parts() const
{
    std::array<TPart, PartCount> parts;
    for (qint32 i = 0; i < PartCount; ++i)
        parts[i] = entries[i].Part;
    return parts;
}

void TPartTable::ResetParts()
{
    // Replaces the whole entry, so bytes still waiting in its buffer are dropped along with the
    // range.
    for (TPartEntry &entry : entries)
        entry = TPartEntry();
    // With the directory at 900 and a size of 1000, part 0 fetches 0 to 899 and part 1 stands
    // finished at 900 to 999. When part 0 ends, the merge turns both into one part from 0 to 1000,
    // which counts as complete.
    if (context.GetZipMemberMode() && context.GetZipSelectionApplied()) {
        const qint64 directory = context.GetZipDirectoryOffset();
        const qint64 size = context.GetSize();
        entries[0].Part = {0, 0, directory, 0};
        entries[1].Part = {directory, size, size, 0};
    } else {
        entries[0].Part.End = OpenEnd;
    }
}

qint32 TPartTable::FreePart() const
{
    for (qint32 i = 0; i < PartCount; ++i) {
        const TPartEntry &entry = entries[i];
        if (entry.Part.IsFree() && entry.Buffer.Data.isEmpty() && !context.PartHasSection(i))
            return i;
    }
    return -1;
}

bool TPartTable::RollbackPart(qint32 part)
{
    TPart &target = entries[part].Part;
    if (target.Rollback != 1)
        return false;
    // Position 10000 goes back to 7952, but never before Start. The same length comes off the
    // buffer, so bytes about to be fetched again are not written as well; a shorter buffer just
    // becomes empty. Clearing the flag keeps the tail from being taken back twice.
    target.Position = std::max(target.Position - RollbackBytes, target.Start);
    target.Rollback = 0;
    entries[part].Buffer.Data.chop(RollbackBytes);
    return true;
}

qint32 TPartTable::AllocatePart()
{
    if (context.ZipAwaitsChoice())
        return -1;
    for (qint32 i = 0; i < PartCount; ++i) {
        const TPart &part = entries[i].Part;
        // A split-off section that has not received yet decides whether the server takes another one.
        if (part.Start == part.Position && part.Start > 0 && part.End > 0 &&
            context.GetActiveSections() > 0 && context.PartHasSection(i)) {
            context.AddLog(0, TLogKind::Information, QStringLiteral("Can't start new section."));
            return -1;
        }
    }
    // Ranges left behind by an ended section come before any split, since a split would leave them
    // unfetched. The count of finished parts is needed below to decide on filling holes.
    qint32 finishedCount = 0;
    if (const std::optional<qint32> orphan = takeOrphanedPart(finishedCount))
        return *orphan;

    if (context.GetZipMemberMode() && context.GetZipState() == ZipStateRangesReady) {
        const qint32 range = context.ZipNextPendingRange();
        if (range >= 0)
            return context.TakeZipRange(range);
    }
    qint64 gap = 0;
    bool completed = false;
    // Preview planning needs room to place parts close together: with a minimal section of 100000
    // bytes the size must exceed 2000000.
    const bool preview =
        context.PreviewPlanningWanted() && context.GetSize() > 20 * context.GetMinSectionSize();
    qint32 result = preview ? planPreviewPart(gap, completed) : planOrdinaryPart(gap, completed);
    // Holes are looked for only when the planner found nothing left to fetch, the file is still
    // not complete and at least two parts are finished, since a hole here lies between two of
    // them.
    if (result < 0 && gap == 0 && !completed && finishedCount >= 2)
        result = fillHoles();
    return result;
}

std::optional<qint32> TPartTable::takeOrphanedPart(qint32 &finishedCount)
{
    std::optional<qint32> orphan;
    for (qint32 i = 0; i < PartCount; ++i) {
        const TPart &part = entries[i].Part;
        if (!part.IsFinished()) {
            if (!orphan && !context.PartHasSection(i))
                orphan = i;
        } else if (part.Position != 0) {
            // A free part also counts as finished, with 0 == 0; the test of Position keeps it out
            // of the count.
            ++finishedCount;
        }
    }
    if (!orphan)
        return std::nullopt;

    // Taken back before the part is handed out, so the new section asks for the damaged tail
    // again.
    RollbackPart(*orphan);
    TPart &part = entries[*orphan].Part;
    const bool memberMode = context.GetZipMemberMode() && !context.SizeQueryBypassesLimit();
    // Turns the untouched first part into the tail request by moving Start and Position together.
    // They stay equal, so the part still counts as one that has received nothing.
    if (memberMode && context.GetZipState() == ZipStateTry && part.Start == 0 && part.Position == 0) {
        part.Start = ZipTailStart;
        part.Position = ZipTailStart;
    }
    // A pending ZIP range goes first; the orphan stays unfinished and without a section, so a
    // later call finds it again.
    if (memberMode && context.GetZipState() == ZipStateRangesReady) {
        const qint32 range = context.ZipNextPendingRange();
        if (range >= 0)
            return context.TakeZipRange(range);
    }
    return orphan;
}

// Places the new part a short way ahead of the furthest position instead of in the middle of the
// widest gap, so that the file fills from its beginning.
qint32 TPartTable::planPreviewPart(qint64 &gap, bool &completed)
{
    const qint64 minSection = context.GetMinSectionSize();
    const qint64 size = context.GetSize();
    qint32 furthest = -1;
    for (qint32 i = 0; i < PartCount; ++i) {
        if (entries[i].Part.Position > (furthest < 0 ? 0 : entries[furthest].Part.Position))
            furthest = i;
    }
    const bool openEnd = furthest >= 0 && entries[furthest].Part.End == OpenEnd;
    if (furthest >= 0)
        gap = openEnd ? 10 * minSection : entries[furthest].Part.End - entries[furthest].Part.Position;

    qint64 step = 5 * minSection;
    qint64 steps = 10;
    // With 60 percent left and a gap of 60000000, step is 1000000 and steps is 30, so the new part
    // starts at most about half the gap ahead. The branch for 4 percent or less keeps that bound
    // with 20 and 10, and also avoids dividing by a percentage of 0.
    if (!openEnd && size != 0) {
        const qint64 remainingPercent = roundHalfEven(static_cast<double>(size - context.GetDownloaded()) /
                                                      static_cast<double>(size) * 100);
        if (remainingPercent <= 4) {
            step = roundedQuotient(gap, 20);
        } else {
            step = roundedQuotient(gap, remainingPercent);
            steps = roundedQuotient(remainingPercent, 2);
        }
    }
    const qint64 limit = context.IsAudioOfVideo() ? minSection : 8 * minSection;
    qint64 ahead = step;
    // Stops at the first multiple beyond the limit: with steps of 1000000 and a limit of 8000000
    // it ends at 9000000. A first step already beyond the limit is kept as it is.
    for (qint64 k = 1; k <= steps && ahead <= limit; ++k)
        ahead = step * k;

    // Too close to be worth a section of its own. A gap of 0 means that nothing was received yet
    // or that the furthest part is finished, and only then is completion checked.
    if (furthest < 0 || ahead <= minSection) {
        if (gap == 0)
            completed = context.PartComplete(-1);
        return -1;
    }
    return placeNewPart(entries[furthest].Part.Position + ahead, entries[furthest].Part.End);
}

// Finds the part with the most left to fetch and cuts it in half. Finished parts offer 0 and the
// tail request a negative gap, so neither is chosen.
qint32 TPartTable::planOrdinaryPart(qint64 &gap, bool &completed)
{
    const qint64 minSection = context.GetMinSectionSize();
    qint32 widest = -1;
    for (qint32 i = 0; i < PartCount; ++i) {
        const qint64 raw = rawGap(entries[i].Part);
        if (raw > gap) {
            widest = i;
            // An open part offers ten minimal sections: a later part with a wider real gap wins.
            gap = entries[i].Part.End == OpenEnd ? 10 * minSection : raw;
        }
    }
    // Both halves must exceed the minimal section. Position 2000 and End 10000 with a minimum of
    // 1000 give a new part from 6000 to 10000.
    if (widest >= 0 && minSection < roundedQuotient(gap, 2)) {
        const TPart &widestPart = entries[widest].Part;
        const qint64 start =
            widestPart.End == OpenEnd
                ? widestPart.Position + 10 * minSection
                : widestPart.Position + roundedQuotient(widestPart.End - widestPart.Position, 2);
        return placeNewPart(start, widestPart.End);
    }
    if (gap == 0)
        completed = context.PartComplete(-1);
    return -1;
}

// The new part starts empty and takes over the end of the part it is cut from, whose own end stays
// as it is until cutParentPart. Without a free entry the result is -1.
qint32 TPartTable::placeNewPart(qint64 start, qint64 end)
{
    const qint32 part = FreePart();
    if (part >= 0)
        entries[part].Part = {start, start, end, 0};
    return part;
}

// Repairs a table whose parts are all finished but leave bytes between them. Finished parts 0 to
// 100 and 300 to 500 make the first one end at 300, so its section fetches 100 to 299. Only the
// last part lengthened is returned; others are unfinished now and are found as orphans later.
qint32 TPartTable::fillHoles()
{
    qint32 result = -1;
    for (qint32 k = 0; k < PartCount; ++k) {
        TPart &finished = entries[k].Part;
        if (finished.End <= 0 || finished.Position != finished.End || context.PartHasSection(k))
            continue;
        qint32 follower = -1;
        qint32 candidate = -1;
        for (qint32 j = 0; j < PartCount && follower < 0; ++j) {
            const TPart &other = entries[j].Part;
            if (j == k)
                continue;
            // A part starting exactly at the end leaves no hole and stops the search. Otherwise
            // the nearest later part bounds the hole: among parts that do not overlap, one
            // starting before the candidate's end lies in front of it.
            if (other.Start == finished.End)
                follower = j;
            else if (other.Start > finished.End &&
                     (candidate < 0 || other.Start < entries[candidate].Part.End))
                candidate = j;
        }
        if (follower >= 0) {
            // Merged, not dropped: its bytes are present and nothing else covers them.
            entries[follower].Part.Start = finished.Start;
            finished.Clear();
        } else if (candidate >= 0) {
            finished.End = entries[candidate].Part.Start;
            result = k;
        }
    }
    return result;
}

bool TPartTable::AdvancePart(qint32 part, qint32 count)
{
    TPart &current = entries[part].Part;
    // Must run before Position moves, because Start == Position is what marks the first data.
    if (!current.HasReceived() && context.GetRangesSupported())
        cutParentPart(part);
    current.Position += count;
    const bool finished = current.Position >= current.End;
    if (finished)
        current.Position = current.End;
    else
        context.UpdateProgress(count);
    // The overtaken entries are free again, so this part is noted as the one whose data asks for a
    // replacement section, which happens below in the same call when the conditions hold.
    if (dropOvertakenParts(part)) {
        context.UpdateProgress(0);
        context.SetReRequestPart(part);
    }
    if (finished) {
        mergeFinishedPart(part);
        context.UpdateProgress(0);
    }
    const qint32 zipState = context.GetZipState();
    if (context.GetRangesSupported() && count > 0 && part == context.GetReRequestPart() &&
        zipState != ZipStateTailHonoured && zipState != ZipStateDirectory) {
        context.SetReRequestPart(-1);
        context.RequestSection();
    }
    context.ScheduleMediaCheck();
    return finished;
}

// The split takes effect with the new part's first data: the part it was cut from stops at its start.
void TPartTable::cutParentPart(qint32 part)
{
    // The parent is known by the shared end and an earlier start: a parent from 0 to 10000 ends at
    // 6000 once the part at 6000 receives data.
    const TPart &current = entries[part].Part;
    for (qint32 j = 0; j < PartCount; ++j) {
        if (j != part && entries[j].Part.End == current.End && entries[j].Part.Start < current.Start) {
            entries[j].Part.End = current.Start;
            return;
        }
    }
}

// Parts ahead of this one that it reached before they received anything are fetched by it already.
bool TPartTable::dropOvertakenParts(qint32 part)
{
    // Covers a split that never took effect: when a part ending at 10000 has reached 7000, an
    // empty one from 6000 to 10000 is cleared. One that has received data is left alone.
    const TPart &current = entries[part].Part;
    bool dropped = false;
    for (qint32 j = 0; j < PartCount; ++j) {
        TPart &other = entries[j].Part;
        if (j == part || other.IsFree() || other.HasReceived() || other.End != current.End ||
            other.Start < current.Start || other.Start >= current.Position)
            continue;
        const bool hasSection = context.PartHasSection(j);
        other.Clear();
        if (hasSection)
            context.DeleteSection(j);
        dropped = true;
    }
    return dropped;
}

// A finished part joins the part that continues it, so the finished file is one part from 0.
void TPartTable::mergeFinishedPart(qint32 part)
{
    // A finished part from 0 to 6000 gives its start to the part from 6000, which then runs from
    // 0. The cleared entry may still hold unwritten bytes, and FreePart withholds its index until
    // they are written.
    TPart &current = entries[part].Part;
    for (qint32 j = 0; j < PartCount; ++j) {
        if (j != part && !entries[j].Part.IsFree() && entries[j].Part.Start == current.End) {
            entries[j].Part.Start = current.Start;
            current.Clear();
            return;
        }
    }
    // No part continues exactly here, so one that overlaps the end takes the range over, provided
    // it has received data and reaches at least as far.
    for (qint32 j = 0; j < PartCount; ++j) {
        TPart &other = entries[j].Part;
        if (j != part && other.Start > 0 && other.Start < other.Position && other.Start <= current.End &&
            other.End >= current.End) {
            other.Start = current.Start;
            current.Clear();
            return;
        }
    }
}

TCompletion TPartTable::CheckCompletion(qint64 size, bool zipRangePending)
{
    // All starts at 0 means that merging has left one real part, the others being free.
    const bool allFromZero = std::all_of(entries.begin(), entries.end(),
                                         [](const TPartEntry &entry) { return entry.Part.Start == 0; });
    if (allFromZero && !zipRangePending) {
        for (qint32 i = 0; i < PartCount; ++i) {
            TPart &part = entries[i].Part;
            // Without a known size an open part that has received data counts as finished, so the
            // caller must ask only once the data has ended.
            const bool finished = (part.Position > 0 && part.Position == part.End) ||
                                  (part.Position != 0 && part.End == OpenEnd && size == 0);
            if (!finished)
                continue;
            if (size == 0 || part.End == size)
                return {true, i};
            // The size learnt later than the part ended: the part goes on to the real end.
            part.End = size;
            break;
        }
    }
    if (zipRangePending)
        return {};
    // Also accepts a part covering the whole file while other entries still start above 0.
    for (qint32 i = 0; i < PartCount; ++i) {
        const TPart &part = entries[i].Part;
        if (part.Start == 0 && size > 0 && size != OpenEnd && part.End == size && part.Position == part.End)
            return {true, i};
    }
    // A table of only free parts with size 0 is an empty file. A freshly reset table does not
    // match, as its first part has an open end.
    if (size == 0 && std::all_of(entries.begin(), entries.end(),
                                 [](const TPartEntry &entry) { return entry.Part.IsFree(); }))
        return {true, -1};
    return {};
}
