/*
 * Holds the nodes of a host's remote tree and the rules for merging listings into it, sorting it,
 * forming URLs and finding folders still to be listed. A listing is applied as BeginMerge, one
 * MergeChild per entry, then EndMerge; in between, the children known before wait in mergeIndex
 * and move back into children as they are named. Merging an entry invalidates the applied sort, so
 * Sort has to follow. Folders are queued through the host, which a node also tells of its
 * destruction.
 */
#include "siteexplorer/FileFolder.h"

#include <algorithm>
#include <cmath>

#include <QCollator>
#include <QUrl>

#include "foundation/Clock.h"
#include "siteexplorer/SiteExplorerEngine.h"

namespace {

// A server's name that would name another folder than the one listed, or none at all.
bool isForeignName(const TFileFolderEntry &entry)
{
    if (entry.Name.isEmpty() || entry.Name.contains(u'/') || entry.Name.contains(QChar(0)))
        return true;
    if (entry.Name == u".")
        return true;
    // The name \"..\" passes just for the parent link itself; a file or folder calling itself so
    // would lead out of the listed folder.
    return entry.Name == u".." && entry.Kind != fkParentLink;
}

QString encodedLogin(const QString &text)
{
    // Escapes the signs that divide a login from the rest of a URL, so the user a@b becomes a%40b.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The characters that a URL would read as something else than the path are escaped, so that the URL
// parses back to the node's path.
QString encodedPath(const QString &path)
{
    QString result;
    result.reserve(path.size());
    for (const QChar c : path) {
        const char16_t code = c.unicode();
        // The path \"/a b#1\" becomes \"/a%20b%231\". The percent sign is escaped too, or a name
        // holding \"%20\" would come back with a space. Letters outside ASCII stay as they are.
        if (code == u'%' || code == u'#' || code == u'?' || code == u' ' || code < 0x20 || code == 0x7F)
            result += u'%' + QString::number(code, 16).toUpper().rightJustified(2, u'0');
        else
            result += c;
    }
    return result;
}

QString fileFolderExtensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // The last dot counts and stays in the result: \"a.tar.gz\" gives \".gz\", \".profile\" gives
    // all of itself, and a name without a dot gives an empty text.
    return dot < 0 ? QString() : name.mid(dot);
}

const QCollator &userCollator()
{
    // Each thread makes its own collator at its first comparison and keeps it, so none is shared
    // between threads.
    static thread_local const QCollator collator = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

int compareTexts(const QString &a, const QString &b)
{
    const int result = userCollator().compare(a, b);
    return (result > 0) - (result < 0);
}

template <typename T> int compareNumbers(T a, T b)
{
    // Compared rather than subtracted, as the difference of two 64-bit sizes need not fit the
    // result.
    return (a > b) - (a < b);
}

} // namespace

TFileFolder::TFileFolder(const QString &path, const QString &name, TFileFolderKind kind, bool expanded,
                         TMainHost *host, qint64 size, TDateTime date)
    : Expanded(expanded), path(path), name(name), size(size), date(date), kind(kind), host(host)
{
}

TFileFolder::~TFileFolder()
{
    // The host's queue must never point at a swept node.
    if (host)
        host->Forget(this);
}

IMainHost *TFileFolder::Host() const
{
    return host;
}

void TFileFolder::BeginMerge()
{
    // A first listing has no children to match, so lookup stays off until EndMerge and each
    // accepted entry is added without a search.
    ChildLookup = false;
    mergeIndex.reset();
    if (children.empty())
        return;
    ChildLookup = true;
    mergeIndex = std::make_unique<TMergeIndex>();
    mergeIndex->unmerged = std::move(children);
    children.clear();
    const qsizetype count = qsizetype(mergeIndex->unmerged.size());
    mergeIndex->nextOfSameName.assign(size_t(count), -1);
    mergeIndex->firstUnmerged.reserve(count);
    // Going backwards leaves the first child of a name at the head of its chain. For a, b, a the
    // head of a is 0, nextOfSameName[0] is 2 and nextOfSameName[2] is -1.
    for (qsizetype pos = count - 1; pos >= 0; --pos) {
        TFileFolder *child = mergeIndex->unmerged[size_t(pos)].get();
        child->Seen = false;
        mergeIndex->nextOfSameName[size_t(pos)] = mergeIndex->firstUnmerged.value(child->name, -1);
        mergeIndex->firstUnmerged.insert(child->name, pos);
    }
}

IFileFolder *TFileFolder::MergeChild(const TFileFolderEntry &entry)
{
    if (isForeignName(entry))
        return nullptr;
    return MergeChild(std::make_unique<TFileFolder>(entry.Path, entry.Name, TFileFolderKind(entry.Kind), false,
                                                    host, entry.Size, entry.Date));
}

TFileFolder *TFileFolder::MergeChild(std::unique_ptr<TFileFolder> entry)
{
    // No sort key of CompareChildren has this value, so the next Sort with a usual key does not
    // return early.
    AppliedSort = 999;
    const bool parentLink = entry->kind == fkParentLink;
    TFileFolder *existing = FindChild(entry->name);
    entry->parent = this;
    if (!existing) {
        // A file has no contents to list and counts as listed at once, while a new folder waits as
        // lsNotListed.
        if (entry->kind == fkFile) {
            entry->listState = lsListed;
            entry->timeListed = Clock().Now();
        }
        entry->Seen = true;
        existing = entry.get();
        place(std::move(entry), parentLink);
        return existing;
    }
    existing->size = entry->size;
    existing->date = entry->date;
    // As a file the node counted as listed; now that it is a folder its contents are unknown, so
    // its state starts over.
    if (existing->kind == fkFile && entry->kind == fkFolder) {
        existing->kind = fkFolder;
        existing->listState = existing->listState == lsListing ? lsFailed : lsNotListed;
    }
    existing->Seen = true;
    // A node still waiting moves to its place in the new order. One that is already placed was
    // named before, and goes to the end: naming b again turns a, b, c into a, c, b.
    if (std::unique_ptr<TFileFolder> owned = takeUnmerged(existing)) {
        place(std::move(owned), parentLink);
    } else if (!parentLink) {
        const auto at = std::find_if(children.begin(), children.end(),
                                     [existing](const auto &child) { return child.get() == existing; });
        std::rotate(at, at + 1, children.end());
    }
    return existing;
}

void TFileFolder::EndMerge()
{
    ChildLookup = true;
    // With mergeIndex null again, FindChild searches children. The nodes the listing never named
    // are destroyed together with swept when the method returns.
    const std::unique_ptr<TMergeIndex> swept = std::move(mergeIndex);
    std::erase_if(children, [](const auto &child) { return !child->Seen; });
}

TFileFolder *TFileFolder::FindChild(const QString &childName) const
{
    if (!ChildLookup)
        return nullptr;
    if (mergeIndex) {
        // The children not named yet stand before those already merged, as in a list searched in order.
        const qsizetype pos = mergeIndex->firstUnmerged.value(childName, -1);
        return pos >= 0 ? mergeIndex->unmerged[size_t(pos)].get() : mergeIndex->firstMerged.value(childName);
    }
    for (const auto &child : children) {
        if (child->name == childName)
            return child.get();
    }
    return nullptr;
}

std::unique_ptr<TFileFolder> TFileFolder::takeUnmerged(const TFileFolder *child)
{
    if (!mergeIndex)
        return {};
    const auto first = mergeIndex->firstUnmerged.find(child->name);
    if (first == mergeIndex->firstUnmerged.end() || mergeIndex->unmerged[size_t(*first)].get() != child)
        return {};
    const qsizetype pos = *first;
    // The next waiting child of that name becomes the head, so two entries of one name pair with
    // two old nodes in order. The emptied slot is no longer reached by lookup.
    const qsizetype next = mergeIndex->nextOfSameName[size_t(pos)];
    if (next < 0)
        mergeIndex->firstUnmerged.erase(first);
    else
        *first = next;
    return std::move(mergeIndex->unmerged[size_t(pos)]);
}

void TFileFolder::place(std::unique_ptr<TFileFolder> child, bool atFront)
{
    // The first node placed under a name keeps the record, so once the waiting ones are used up,
    // further entries of that name update that node.
    if (mergeIndex && !mergeIndex->firstMerged.contains(child->name))
        mergeIndex->firstMerged.insert(child->name, child.get());
    children.insert(atFront ? children.begin() : children.end(), std::move(child));
}

QString TFileFolder::GetURL() const
{
    return url(true);
}

QString TFileFolder::GetShownURL() const
{
    return url(false);
}

QString TFileFolder::url(bool withPassword) const
{
    if (!host)
        return {};
    QString text = host->Scheme + QStringLiteral("://");
    // The password is written only behind a user name; without a user the URL has no login part at
    // all.
    if (!host->User.isEmpty()) {
        text += encodedLogin(host->User);
        if (withPassword)
            text += u':' + encodedLogin(host->Password);
        text += u'@';
    }
    return text + host->ServerName() + encodedPath(path);
}

void TFileFolder::Sort(int key)
{
    // Set before the sort, because CompareChildren reads the key and its sign from here.
    WantedSort = key;
    if (AppliedSort == key || children.size() < 2)
        return;
    // A stable merge sort stays safe with the date key's tolerance, which is not transitive.
    std::stable_sort(children.begin(), children.end(),
                     [this](const auto &a, const auto &b) { return CompareChildren(a.get(), b.get()) < 0; });
    AppliedSort = key;
}

int TFileFolder::CompareChildren(const TFileFolder *a, const TFileFolder *b) const
{
    if (!a->host || a == b)
        return 0;
    // ".." stays first whichever the direction.
    if (a->kind == fkParentLink)
        return -1;
    if (b->kind == fkParentLink)
        return 1;
    int result = 0;
    switch (std::abs(WantedSort)) {
    case 1:
        result = compareTexts(a->name, b->name);
        break;
    case 2:
        result = compareTexts(fileFolderExtensionOf(a->name), fileFolderExtensionOf(b->name));
        if (result == 0)
            result = compareTexts(a->name, b->name);
        break;
    case 3:
        result = compareNumbers(a->size, b->size);
        if (result == 0)
            result = compareTexts(a->name, b->name);
        break;
    case 4:
        // Date differences are rounded to steps of 0.00001: 0.000004 becomes 0 and counts as
        // equal, 0.00002 becomes 2.
        result = compareNumbers<long>(std::lround((a->date - b->date) * 100000), 0);
        break;
    case 5:
        result = compareTexts(a->path, b->path);
        break;
    default:
        break;
    }
    // A negative key turns the name tie-break round too: -3 puts the largest first and equal sizes
    // in descending name order.
    return WantedSort < 0 ? -result : result;
}

void TFileFolder::QueueUnlistedSubfolders(bool afterListing)
{
    // afterListing lets the request through while the state is not yet lsListed; otherwise it
    // stays pending until the folder has been listed.
    if (kind == fkFile || !OpenAllRequested || (!afterListing && listState != lsListed))
        return;
    std::vector<TFileFolder *> unlisted;
    for (const auto &child : children) {
        if (child->kind == fkFolder && child->listState == lsNotListed)
            unlisted.push_back(child.get());
    }
    for (TFileFolder *child : unlisted) {
        if (child->host)
            child->host->EnqueueFolder(child, false);
    }
    OpenAllRequested = false;
}

bool TFileFolder::NeedsListing() const
{
    // A failed folder answers no, so this test does not ask for it again, and neither does a
    // folder whose request is still pending.
    if (OpenAllRequested || kind == fkFile || listState == lsFailed)
        return false;
    if (listState != lsListed)
        return true;
    return std::any_of(children.begin(), children.end(), [](const auto &child) {
        return child->kind == fkFolder && child->listState == lsNotListed;
    });
}
