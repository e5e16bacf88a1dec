#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDownloadFileData;

// Hash indexes over the list's items by id and by URL, so that lookups stay fast with a very long list.
// They are kept up to date by the list's own changes and by the records' URL changes; any change they
// cannot follow (items added, removed or reordered from outside) is caught by a size check or by checking
// each hit, and then they are rebuilt in one pass. Trash membership and POST bodies are not indexed:
// callers filter the few records of a URL by them.
class TDownloadIndexes
{
public:
    using TItems = std::vector<std::unique_ptr<TDownloadFileData>>;

    explicit TDownloadIndexes(const TItems &items) : items(items) {}

    // The record with id, or nullptr. With duplicate ids (a damaged list file), the one nearest to the
    // newest end wins.
    TDownloadFileData *byID(qint32 id, bool newestFirst);
    // Every item whose URL is url, its login read decoded, in no particular order.
    QList<TDownloadFileData *> withURL(const QString &url);
    // The record's position in the items; its ListIndex is brought up to date.
    qint32 positionOf(TDownloadFileData *record);

    // The record has just been put into the items (at the end when atEnd).
    void added(TDownloadFileData *record, bool atEnd, bool newestFirst);
    void urlChanged(TDownloadFileData *record, const QString &oldURL);
    // Items changed places.
    void reordered() { positionsStale = true; }
    // Something changed that the indexes cannot follow (a record went away, ids were set from outside).
    void invalidate() { stale = true; }

private:
    void ensureFresh(bool newestFirst);
    void ensurePositions();
    void rebuild(bool newestFirst);
    bool isCurrent(const TDownloadFileData *record);

    const TItems &items;
    QHash<qint32, TDownloadFileData *> ids;
    QHash<QString, QList<TDownloadFileData *>> urls;
    size_t indexedCount = 0;
    bool stale = true;
    bool positionsStale = true;
    bool builtNewestFirst = false;
};
