/*
 * Puts the download list in order, either by a sort key or by moving chosen records next to
 * others. The sort methods set the signed SortKey and run sortItems, which sorts lightweight
 * entries through TDownloadOrder and then rebuilds Items from them; CompareDownloads applies the
 * same rules to one pair. Moves rotate records inside Items and leave SortKey as it is. Sorts and
 * batch moves finish by renumbering the items, marking the list modified and refreshing the main
 * window's rows if there is a window.
 */
#include "downloads/DownloadFileList.h"

#include <QCollator>
#include <algorithm>
#include <cmath>
#include <optional>

#include "downloads/DownloadFileData.h"
#include "foundation/AppContext.h"
#include "services/MainWindowServices.h"

// The order of the list: sorting by a column or key, and moving downloads next to others.

namespace {

// Values start at 1 because the sign of SortKey carries the direction, and zero could not be
// negated. SortByColumn maps column 0 to NameKey, column 1 to StateKey and so on, so renumbering a
// key changes which column sorts by it.
enum TSortKey : qint32
{
    NameKey = 1,
    StateKey = 2,
    SizeKey = 3,
    DownloadedKey = 4,
    TimeLeftKey = 5,
    SpeedKey = 6,
    DownloadTimeKey = 7,
    DateAddedKey = 8,
    URLKey = 9,
    FolderKey = 10,
    CommentKey = 11,
    ExtensionKey = 12,
    PriorityKey = 13
};

template <typename T>
qint32 threeWay(T a, T b)
{
    // Yields -1, 0 or 1. Subtracting the values themselves could overflow or lose the sign when
    // narrowed to qint32.
    return (a > b) - (a < b);
}

qint32 idTieBreak(const TDownloadFileData &a, const TDownloadFileData &b)
{
    return threeWay(a.ID, b.ID);
}

// Ascending order runs from finished downloads (0) through errors and pauses to queued (5) and
// running ones (6).
qint32 stateRank(quint8 state)
{
    switch (state) {
    case StatePaused:
        return 3;
    case StatePausing:
        return 4;
    case StateDownloading:
        return 6;
    case StateError:
        return 1;
    case StateErroring:
        return 2;
    case StateQueued:
        return 5;
    default: // downloaded and seeding
        return 0;
    }
}

qint32 priorityRank(quint8 priority)
{
    switch (priority) {
    case PriorityNormal:
        return 2;
    case PriorityHigh:
        return 3;
    case PriorityLow:
        return 1;
    default:
        return 0;
    }
}

// Whole percent, halves to even.
qint32 percentDifference(const TDownloadFileData &a, const TDownloadFileData &b)
{
    // Both sizes must be above zero; compareRecords checks this before calling. The difference is
    // rounded, not each percentage: 10.0 and 10.4 count as equal, as do 10.4 and 10.8, yet 10.0
    // and 10.8 differ by 1.
    const double difference =
        double(a.DownloadedSize) / double(a.Size) * 100 - double(b.DownloadedSize) / double(b.Size) * 100;
    return qint32(std::nearbyint(difference));
}

QString fileExtension(const QString &name)
{
    // The dot is kept and only the last one counts: "a.tar.gz" gives ".gz". A name without a dot
    // gives an empty text.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// Compares downloads under one sort key. Texts are turned into collation keys once per record, so that a
// sort of a long list compares bytes instead of collating in every comparison.
class TDownloadOrder
{
public:
    struct TEntry
    {
        TDownloadFileData *Record = nullptr;
        std::optional<QCollatorSortKey> Text;
        size_t Slot = 0; // the record's place in the items before the sort
    };

    explicit TDownloadOrder(qint32 signedKey) : key(std::abs(signedKey)), descending(signedKey < 0)
    {
        collator.setCaseSensitivity(Qt::CaseInsensitive);
    }

    TEntry entryOf(TDownloadFileData *record, size_t slot = 0) const
    {
        TEntry entry{record, std::nullopt, slot};
        if (record) {
            // Folded first: a collator for the C locale compares code points and ignores the case setting.
            if (const std::optional<QString> text = sortText(*record))
                entry.Text = collator.sortKey(text->toCaseFolded());
        }
        return entry;
    }

    qint32 compare(const TEntry &a, const TEntry &b) const
    {
        // A missing record, or one that belongs to no list, compares equal to everything.
        if (!a.Record || !b.Record || !a.Record->List || !b.Record->List)
            return 0;
        const qint32 result = compareRecords(a, b);
        // Negating the final result also reverses the ID tie-break, so equal names run from high
        // to low ID in a descending sort.
        return descending ? -result : result;
    }

private:
    // Every key handled here must be one whose comparison in compareRecords reads Text, and the
    // reverse: that code dereferences Text without checking it.
    std::optional<QString> sortText(const TDownloadFileData &record) const
    {
        switch (key) {
        case NameKey:
            return record.GetFileName();
        case URLKey:
            return record.URL;
        case FolderKey:
            return record.SaveDir;
        case CommentKey:
            return record.Comment;
        case ExtensionKey:
            return fileExtension(record.GetFileName());
        default:
            return std::nullopt;
        }
    }

    // Cases that break fall through to the ID tie-break, while those that return at once may
    // report a tie. In sortItems such ties keep their current relative order, in both directions.
    qint32 compareRecords(const TEntry &ea, const TEntry &eb) const
    {
        const TDownloadFileData &a = *ea.Record;
        const TDownloadFileData &b = *eb.Record;
        qint32 result = 0;
        switch (key) {
        case NameKey:
        case FolderKey:
        case CommentKey:
        case ExtensionKey:
            result = threeWay(ea.Text->compare(*eb.Text), 0);
            break;
        case URLKey:
            return threeWay(ea.Text->compare(*eb.Text), 0);
        case StateKey:
            result = threeWay(stateRank(a.State), stateRank(b.State));
            if (result == 0 && a.Size > 0 && b.Size > 0)
                return percentDifference(a, b);
            break;
        case SizeKey:
            result = threeWay(a.Size, b.Size);
            break;
        case DownloadedKey:
            return threeWay(a.DownloadedSize, b.DownloadedSize);
        case TimeLeftKey:
            result = threeWay(a.TimeLeft, b.TimeLeft);
            break;
        case SpeedKey:
            return threeWay(a.Speed, b.Speed);
        case DownloadTimeKey:
            return threeWay(a.DownloadTime, b.DownloadTime);
        case DateAddedKey:
            result = threeWay(a.Date, b.Date);
            break;
        case PriorityKey:
            result = threeWay(priorityRank(a.Priority), priorityRank(b.Priority));
            break;
        default:
            return 0;
        }
        return result != 0 ? result : idTieBreak(a, b);
    }

    qint32 key;
    bool descending;
    QCollator collator;
};

} // namespace

qint32 TDownloadFileList::CompareDownloads(const TDownloadFileData &A, const TDownloadFileData &B) const
{
    const TDownloadOrder order(SortKey);
    // The cast is needed only because TEntry holds a non-const pointer; the comparison just reads
    // the records.
    return order.compare(order.entryOf(const_cast<TDownloadFileData *>(&A)),
                         order.entryOf(const_cast<TDownloadFileData *>(&B)));
}

void TDownloadFileList::sortItems()
{
    const TDownloadOrder order(SortKey);
    std::vector<TDownloadOrder::TEntry> entries;
    entries.reserve(Items.size());
    for (size_t slot = 0; slot < Items.size(); ++slot)
        entries.push_back(order.entryOf(Items[slot].get(), slot));
    // A merge sort stays within bounds even though the percentage comparison is not transitive.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const auto &a, const auto &b) { return order.compare(a, b) < 0; });
    std::vector<std::unique_ptr<TDownloadFileData>> sorted;
    sorted.reserve(Items.size());
    // Each slot occurs in exactly one entry, so every record is moved out once. Items holds null
    // pointers from here until it is replaced below.
    for (const auto &entry : entries)
        sorted.push_back(std::move(Items[entry.Slot]));
    Items = std::move(sorted);
    numberItems();
    MarkModified();
    if (IMainWindowServices *window = AppContext().MainWindow)
        window->RefreshDownloadRows();
}

void TDownloadFileList::SortByColumn(qint32 Column)
{
    // Choosing the current column again flips the direction, another column starts ascending. With
    // SortKey 3, column 2 gives -3, and once more gives 3.
    SortKey = std::abs(SortKey) == Column + 1 ? -SortKey : Column + 1;
    sortItems();
}

void TDownloadFileList::SortByDateAdded(bool Descending)
{
    SortKey = Descending ? -DateAddedKey : DateAddedKey;
    sortItems();
}

void TDownloadFileList::SortByExtension(bool Descending)
{
    SortKey = Descending ? -ExtensionKey : ExtensionKey;
    sortItems();
}

void TDownloadFileList::SortByPriority(bool Descending)
{
    SortKey = Descending ? -PriorityKey : PriorityKey;
    sortItems();
}

// --- Moving within the list ---

bool TDownloadFileList::MoveID(qint32 ID, qint32 Target, bool Before, bool Refresh)
{
    const qint32 from = IndexOfID(ID);
    if (from < 0 || ID == Target)
        return false;
    // Where the target stands once the record is out of the list.
    qint32 target = std::max(IndexOfID(Target), 0);
    // Taking the record out shifts everything behind it down by one. In A B C D, moving A after C
    // turns target 2 into 1 and makes the destination 2, giving B C A D.
    if (target > from)
        --target;
    // An unknown Target was taken as index 0. The upper limit matters when the list holds a single
    // record and is asked to place it after such a target.
    const qint32 to = std::min(Before ? target : target + 1, qint32(Items.size()) - 1);
    const auto at = Items.begin();
    if (to > from)
        std::rotate(at + from, at + from + 1, at + to + 1);
    else if (to < from)
        std::rotate(at + to, at + from, at + from + 1);
    // Positions have changed, and MoveByIDs looks up the next ID straight after this call.
    indexes.reordered();
    if (Refresh) {
        MarkModified();
        if (IMainWindowServices *window = AppContext().MainWindow)
            window->RefreshDownloadRows();
    }
    return true;
}

bool TDownloadFileList::MoveByIDs(const QString &IDs, qint32 Target, bool Before, bool SwitchToBefore)
{
    const QList<qint32> ids = ReadDownloadIDs(IDs).IDs;
    if (ids.isEmpty())
        return false;
    bool moved = false;
    // Each moved record becomes the target for the next. Moving 5, 6, 7 after 2 gives 2 5 6 7;
    // with Before set they end up reversed, as 7 6 5 2. SwitchToBefore places the first after the
    // target and the rest before their predecessor: 2 7 6 5. An ID that cannot be moved is skipped
    // and leaves the target unchanged.
    for (const qint32 id : ids) {
        if (!MoveID(id, Target, Before, false))
            continue;
        moved = true;
        Target = id;
        Before = Before || SwitchToBefore;
    }
    // Done once for the whole batch, since MoveID was told not to refresh.
    numberItems();
    MarkModified();
    if (IMainWindowServices *window = AppContext().MainWindow)
        window->RefreshDownloadRows();
    return moved;
}
