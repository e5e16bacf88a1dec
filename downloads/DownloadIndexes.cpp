#include "downloads/DownloadIndexes.h"

#include "downloads/DownloadFileData.h"
#include "foundation/URL.h"

namespace {

// One user written with a blank or with "%20" names one download. A download keeps its password apart from
// its address, so the password names none.
QString urlKey(const QString &url)
{
    return URLWithLoginEncoded(URLWithoutOwnPassword(url));
}

} // namespace

TDownloadFileData *TDownloadIndexes::byID(qint32 id, bool newestFirst)
{
    ensureFresh(newestFirst);
    TDownloadFileData *record = ids.value(id);
    if (record && (record->ID != id || !isCurrent(record))) {
        rebuild(newestFirst);
        record = ids.value(id);
    }
    return record;
}

QList<TDownloadFileData *> TDownloadIndexes::withURL(const QString &url)
{
    ensureFresh(builtNewestFirst);
    const QString key = urlKey(url);
    QList<TDownloadFileData *> found = urls.value(key);
    for (TDownloadFileData *record : found) {
        if (urlKey(record->URL) != key || !isCurrent(record)) {
            rebuild(builtNewestFirst);
            return urls.value(key);
        }
    }
    return found;
}

qint32 TDownloadIndexes::positionOf(TDownloadFileData *record)
{
    if (isCurrent(record))
        return record->ListIndex;
    rebuild(builtNewestFirst);
    return isCurrent(record) ? record->ListIndex : -1;
}

void TDownloadIndexes::added(TDownloadFileData *record, bool atEnd, bool newestFirst)
{
    if (stale || builtNewestFirst != newestFirst || indexedCount + 1 != items.size() ||
        ids.contains(record->ID)) {
        stale = true; // rebuilt at the next lookup; a duplicate id then goes to the newest of them
        return;
    }
    if (atEnd)
        record->ListIndex = qint32(items.size()) - 1;
    else
        positionsStale = true;
    ids.insert(record->ID, record);
    urls[urlKey(record->URL)].append(record);
    ++indexedCount;
}

void TDownloadIndexes::urlChanged(TDownloadFileData *record, const QString &oldURL)
{
    if (stale)
        return;
    const auto bucket = urls.find(urlKey(oldURL));
    // A record that is not indexed yet (still being filled before it goes into the items) is left out.
    if (bucket == urls.end() || !bucket->removeOne(record))
        return;
    if (bucket->isEmpty())
        urls.erase(bucket);
    urls[urlKey(record->URL)].append(record);
}

void TDownloadIndexes::ensureFresh(bool newestFirst)
{
    if (stale || indexedCount != items.size() || builtNewestFirst != newestFirst)
        rebuild(newestFirst);
}

void TDownloadIndexes::ensurePositions()
{
    if (!positionsStale)
        return;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i])
            items[i]->ListIndex = qint32(i);
    }
    positionsStale = false;
}

void TDownloadIndexes::rebuild(bool newestFirst)
{
    ids.clear();
    urls.clear();
    ids.reserve(qsizetype(items.size()));
    const qint32 count = qint32(items.size());
    // From the oldest end to the newest, so that of duplicate ids the newest stays.
    for (qint32 step = 0; step < count; ++step) {
        const qint32 i = newestFirst ? count - 1 - step : step;
        TDownloadFileData *record = items[i].get();
        if (!record)
            continue;
        record->ListIndex = i;
        ids.insert(record->ID, record);
        urls[urlKey(record->URL)].append(record);
    }
    indexedCount = items.size();
    stale = false;
    positionsStale = false;
    builtNewestFirst = newestFirst;
}

bool TDownloadIndexes::isCurrent(const TDownloadFileData *record)
{
    ensurePositions();
    const qint32 index = record->ListIndex;
    return index >= 0 && size_t(index) < items.size() && items[index].get() == record;
}
