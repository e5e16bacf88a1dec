/*
 * Keeps the favorites as one flat list whose tree exists only through ParentID, with 0 for the top
 * level; the order of Items is also the order of siblings. Loading searches the text for its tags,
 * appends the usable entries, then repairs NextID, repeated IDs and nesting, in that order. Saving
 * checks and writes the entries in list order, with logins taken out of the addresses. Pointers
 * handed out stay valid while the list grows or is reordered, but not after their entry is deleted
 * or the list is loaded again.
 */
#include "siteexplorer/MyFavorites.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <limits>

#include "foundation/ALFAVPwd.h"
#include "foundation/LegacyCodePage.h"
#include "foundation/Numbers.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"

namespace {

constexpr quint8 highestStoredType = 5;
// The windows build the tree by recursion: a damaged or hostile file must not nest them past the stack.
constexpr int maxFavoriteDepth = 64;
const QString lineEnd = QStringLiteral("\r\n");
const QString elementIndent = QStringLiteral("         ");

QString element(const QString &tag, const QString &value)
{
    // The value goes in as it is, so callers escape text first; numbers and Base64 need no
    // escaping.
    return elementIndent + u'<' + tag + u'>' + value + QStringLiteral("</") + tag + u'>' + lineEnd;
}

// Names and URLs are stored with the characters that would end their element escaped; quotes stay as typed.
QString escaped(const QString &text)
{
    QString out = text;
    // The ampersand goes first: done last, it would turn the \"&lt;\" made from \"<\" into
    // \"&amp;lt;\".
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    return out;
}

QString lowered(const QString &text)
{
    return QLocale().toLower(text);
}

// A favorite as the file keeps it: the address without its password, the password with the login. The login
// the address names is the entry's unless the entry has one of its own.
TMyFavorite storedFavorite(const TMyFavorite &item)
{
    TMyFavorite stored = item;
    stored.URL = URLWithoutOwnPassword(item.URL);
    if (stored.URL != item.URL && item.User.isEmpty()) {
        const TURL address(item.URL);
        stored.User = address.User;
        stored.Password = address.Password;
    }
    return stored;
}

} // namespace

TMyFavoriteList::TMyFavoriteList(const QString &fileName) : FileName(fileName)
{
    LoadFromFile();
}

TMyFavorite *TMyFavoriteList::Add(qint32 id, qint32 parentID, quint8 favoriteType, const QString &name,
                                  const QString &url, const QString &user, const QString &password)
{
    // An ID of -1 asks for a fresh one; another value is taken as given, without a check whether
    // it is held.
    if (id == -1)
        id = newID(heldIDs());
    return append(TMyFavorite{.ID = id,
                              .ParentID = parentID,
                              .FavoriteType = favoriteType,
                              .Name = name,
                              .URL = url,
                              .User = user,
                              .Password = password});
}

TMyFavorite *TMyFavoriteList::append(TMyFavorite entry)
{
    // Entries are allocated singly, so the returned pointer outlives a growth of the vector.
    Items.push_back(std::make_unique<TMyFavorite>(std::move(entry)));
    return Items.back().get();
}

QSet<qint32> TMyFavoriteList::heldIDs() const
{
    QSet<qint32> ids;
    for (const auto &item : Items)
        ids.insert(item->ID);
    return ids;
}

// Past the highest ID the search goes on from 1: a list never holds as many entries as there are IDs.
qint32 TMyFavoriteList::newID(const QSet<qint32> &held)
{
    constexpr qint32 highestID = std::numeric_limits<qint32>::max();
    const auto step = [this] { NextID = NextID == highestID ? 1 : NextID + 1; };
    // With NextID 5 and the IDs 5 and 6 held, the result is 7 and NextID becomes 8. Stepping past
    // the result keeps an ID from being given out again right after its entry is deleted.
    while (held.contains(NextID))
        step();
    const qint32 id = NextID;
    step();
    return id;
}

bool TMyFavoriteList::Delete(qint32 id)
{
    if (IndexOfID(id) < 0)
        return false;
    // The whole subtree is known before anything goes, so no step reads an entry already freed.
    const QMultiHash<qint32, TMyFavorite *> children = childrenByParent();
    // The set also ends the walk in a damaged file whose entries are each other's parents, since
    // an ID is opened once.
    QSet<qint32> doomed{id};
    QList<qint32> open{id};
    while (!open.isEmpty()) {
        for (const TMyFavorite *child : children.values(open.takeLast())) {
            if (!doomed.contains(child->ID)) {
                doomed.insert(child->ID);
                open.append(child->ID);
            }
        }
    }
    std::erase_if(Items, [&doomed](const auto &item) { return doomed.contains(item->ID); });
    return true;
}

QMultiHash<qint32, TMyFavorite *> TMyFavoriteList::childrenByParent() const
{
    QMultiHash<qint32, TMyFavorite *> children;
    for (const auto &item : Items)
        children.insert(item->ParentID, item.get());
    return children;
}

TMyFavorite *TMyFavoriteList::FindByID(qint32 id) const
{
    const int index = IndexOfID(id);
    return index < 0 ? nullptr : Items[size_t(index)].get();
}

int TMyFavoriteList::IndexOfID(qint32 id) const
{
    const auto found = std::find_if(Items.begin(), Items.end(), [id](const auto &item) { return item->ID == id; });
    return found == Items.end() ? -1 : int(found - Items.begin());
}

TMyFavorite *TMyFavoriteList::FindSibling(const QString &name, qint32 parentID, const TMyFavorite *except) const
{
    // Names are compared without regard to case, so \"Work\" and \"work\" clash in one folder. The
    // except entry is passed over, which lets an entry be tested against its siblings without
    // meeting itself.
    const QString wanted = lowered(name);
    for (const auto &item : Items) {
        if (item.get() != except && item->ParentID == parentID && lowered(item->Name) == wanted)
            return item.get();
    }
    return nullptr;
}

bool TMyFavoriteList::isAncestor(qint32 id, const TMyFavorite *of) const
{
    // A damaged file may hold a cycle: the walk never takes more steps than there are entries.
    size_t steps = 0;
    // The walk begins with the entry itself, so an ID counts as its own ancestor and CanMove
    // refuses to put a folder into itself.
    for (const TMyFavorite *current = of; current && steps <= Items.size(); current = FindByID(current->ParentID)) {
        if (current->ID == id)
            return true;
        ++steps;
    }
    return false;
}

bool TMyFavoriteList::CanMove(qint32 id, qint32 targetID) const
{
    const TMyFavorite *entry = FindByID(id);
    const TMyFavorite *target = FindByID(targetID);
    if (entry && target && entry->ParentID != targetID && target->FavoriteType == FavoriteFolder)
        return !isAncestor(id, target) && !FindSibling(entry->Name, targetID, nullptr);
    // A target that names no entry stands for the top level. The move is refused when the entry is
    // there already or its name is taken; a target that exists but is no folder ends here as well
    // and gives false.
    return !target && entry && entry->ParentID != 0 && !FindSibling(entry->Name, 0, nullptr);
}

bool TMyFavoriteList::MoveTo(qint32 id, qint32 targetID)
{
    TMyFavorite *entry = FindByID(id);
    const TMyFavorite *target = FindByID(targetID);
    // Just the target's type is tested here. Cycles and repeated names have to be ruled out with
    // CanMove beforehand.
    if (!entry || (target && target->FavoriteType != FavoriteFolder))
        return false;
    // The place in Items does not change, so among its new siblings the entry stands where the
    // list order puts it.
    entry->ParentID = target ? target->ID : 0;
    return true;
}

bool TMyFavoriteList::Reorder(qint32 id, qint32 refID, bool before)
{
    const int index = IndexOfID(id);
    if (index < 0 || IndexOfID(refID) < 0)
        return false;
    std::unique_ptr<TMyFavorite> entry = std::move(Items[size_t(index)]);
    Items.erase(Items.begin() + index);
    // Looked up after the removal, which may have shifted it. Moving A before C in A, B, C leaves
    // B, C with C at 1, and inserting at 1 gives B, A, C.
    const int at = IndexOfID(refID) + (before ? 0 : 1);
    Items.insert(Items.begin() + at, std::move(entry));
    return true;
}

bool TMyFavoriteList::moveBeside(qint32 id, int step, bool testOnly)
{
    const int index = IndexOfID(id);
    if (index < 0)
        return false;
    const qint32 parentID = Items[size_t(index)]->ParentID;
    // Siblings need not be neighbours in Items, so entries of other parents are skipped. With the
    // parents 0, 7, 0, moving the first entry down puts it behind the third. The first or last
    // sibling finds no partner and gives false.
    for (int other = index + step; other >= 0 && other < int(Items.size()); other += step) {
        if (Items[size_t(other)]->ParentID == parentID)
            return testOnly || Reorder(id, Items[size_t(other)]->ID, step < 0);
    }
    return false;
}

bool TMyFavoriteList::MoveUp(qint32 id, bool testOnly)
{
    return moveBeside(id, -1, testOnly);
}

bool TMyFavoriteList::MoveDown(qint32 id, bool testOnly)
{
    return moveBeside(id, 1, testOnly);
}

bool TMyFavoriteList::SaveToFile(const QString &fileName) const
{
    if (Items.empty())
        return false;
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + lineEnd +
                   QStringLiteral("<FavoriteList") + lineEnd + QStringLiteral("   NextID=\"%1\">").arg(NextID) +
                   lineEnd;
    for (const auto &entry : Items) {
        // All entries are checked before the file is opened, so one that cannot be stored refuses
        // the whole save and leaves the file on disk untouched.
        if (entry->ID < 0 || entry->Name.isEmpty() || entry->FavoriteType > highestStoredType)
            return false;
        const TMyFavorite item = storedFavorite(*entry);
        text += QStringLiteral(" <MyFavorite>") + lineEnd;
        text += element(QStringLiteral("ID"), QString::number(item.ID));
        text += element(QStringLiteral("ParentID"), QString::number(item.ParentID));
        text += element(QStringLiteral("FavoriteType"), QString::number(item.FavoriteType));
        text += element(QStringLiteral("Name"), escaped(item.Name));
        if (!item.URL.isEmpty())
            text += element(QStringLiteral("URL"), escaped(item.URL));
        // User and password have different seeds, and LoadFromFile must use the same ones to read
        // them back.
        if (!item.User.isEmpty())
            text += element(QStringLiteral("User"), ScrambleToBase64(item.User, DefaultFavouriteUserSeed));
        if (!item.Password.isEmpty())
            text += element(QStringLiteral("Password"),
                            ScrambleToBase64(item.Password, DefaultFavouritePasswordSeed));
        text += QStringLiteral(" </MyFavorite>") + lineEnd;
    }
    text += QStringLiteral("</FavoriteList>") + lineEnd;
    // The file holds logins, which the scrambling does not protect.
    QSaveFile file(fileName.isEmpty() ? FileName : fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the first byte is written, so the contents are not readable by others even for a
    // moment.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(text.toUtf8());
    // QSaveFile writes to a temporary file and replaces the old one here; after a write error
    // commit returns false and the old file remains.
    return file.commit();
}

void TMyFavoriteList::LoadFromFile(const QString &fileName)
{
    QFile file(fileName.isEmpty() ? FileName : fileName);
    // Returns before anything is cleared, so a missing or unreadable file leaves the list as it
    // was.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    Items.clear();
    NextID = 1;
    // The encoding is looked for only before the end of the XML declaration, so a favorite's name
    // containing \"UTF-8\" does not decide it. Without a declaration the bytes are read in the
    // legacy code page.
    const bool utf8 = bytes.left(std::max<qsizetype>(bytes.indexOf("?>"), 0)).contains("UTF-8");
    const QString text = utf8 ? QString::fromUtf8(bytes) : decodeLegacyAnsi(bytes);
    const qsizetype nextStart = text.indexOf(QStringLiteral("NextID=\""));
    if (nextStart >= 0) {
        // The text searched for, NextID=\" with its quote, is 8 characters long. A value that is
        // unclosed or no number gives 1.
        const qsizetype from = nextStart + 8;
        const qsizetype end = text.indexOf(QStringLiteral("\">"), from);
        NextID = parseInt32Strict(QStringView(text).mid(from, end < 0 ? 0 : end - from)).value_or(1);
    }
    const qsizetype listEnd = text.indexOf(QStringLiteral("</FavoriteList>"));
    const QString open = QStringLiteral("<MyFavorite>");
    const QString close = QStringLiteral("</MyFavorite>");
    // Starting at 0 also lifts a stored NextID of 0 or below to at least 1 in the check after the
    // loop.
    qint32 highest = 0;
    for (qsizetype start = text.indexOf(open); start >= 0; start = text.indexOf(open, start + open.size())) {
        const qsizetype end = text.indexOf(close, start);
        // An entry without its closing tag, or one closing behind the end of the list, ends the
        // reading; those before it are kept.
        if (end < 0 || (listEnd >= 0 && end > listEnd))
            break;
        const QString block = text.mid(start, end - start);
        const auto number = [&block](const char *tag) {
            return parseInt32Strict(GetTagValue(block, QLatin1String(tag)).trimmed());
        };
        const std::optional<qint32> id = number("ID");
        const std::optional<qint32> parentID = number("ParentID");
        const std::optional<qint32> type = number("FavoriteType");
        // The type must fit the byte it is stored in. A block with an unusable number is skipped
        // and the reading goes on.
        if (!id || !parentID || !type || *type < 0 || *type > 255)
            continue;
        const auto value = [&block](const char *tag) { return XMLUnescape(GetTagValue(block, QLatin1String(tag))); };
        append(TMyFavorite{
            .ID = *id,
            .ParentID = *parentID,
            .FavoriteType = quint8(*type),
            .Name = value("Name"),
            .URL = value("URL"),
            .User = UnscrambleFromBase64(GetTagValue(block, QStringLiteral("User")), DefaultFavouriteUserSeed),
            .Password =
                UnscrambleFromBase64(GetTagValue(block, QStringLiteral("Password")), DefaultFavouritePasswordSeed)});
        highest = std::max(highest, *id);
    }
    // A file written elsewhere may name a NextID that its IDs have reached: new entries never repeat one.
    if (NextID <= highest)
        NextID = highest == std::numeric_limits<qint32>::max() ? 1 : highest + 1;
    // Needs the corrected NextID, and has to come before limitNesting, which finds children by the
    // ID of their parent.
    renumberRepeatedIDs();
    limitNesting();
}

// Only once the whole file is read are the IDs known that a fresh one must avoid. An ID held twice stays
// with its first folder (its first holder when no folder holds it), so the entries the file put in that
// folder stay there; an ID that names no entry (0 or below) goes to a fresh one too.
void TMyFavoriteList::renumberRepeatedIDs()
{
    QSet<qint32> held;
    QHash<qint32, const TMyFavorite *> keeper;
    for (const auto &item : Items) {
        if (item->ID <= 0)
            continue;
        held.insert(item->ID);
        const TMyFavorite *&first = keeper[item->ID];
        // For a link, a folder and another folder all with ID 4, the first folder replaces the
        // link as keeper and the second does not replace it; the link and the second folder get
        // fresh IDs.
        if (!first || (first->FavoriteType != FavoriteFolder && item->FavoriteType == FavoriteFolder))
            first = item.get();
    }
    for (const auto &item : Items) {
        if (item->ID <= 0 || keeper.value(item->ID) != item.get()) {
            item->ID = newID(held);
            held.insert(item->ID);
        }
    }
}

// An entry nested deeper than the windows may go moves to the top level, its subtree with it.
void TMyFavoriteList::limitNesting()
{
    const QMultiHash<qint32, TMyFavorite *> children = childrenByParent();
    QList<std::pair<TMyFavorite *, int>> open;
    for (TMyFavorite *entry : children.values(0))
        open.append({entry, 1});
    // An explicit stack is used instead of recursion, so deep nesting in the file does not deepen
    // the calls here. Unique IDs give each entry one parent, so the walk from the top level ends.
    while (!open.isEmpty()) {
        auto [entry, depth] = open.takeLast();
        // In a chain of 65 entries the last has depth 65 and becomes a top-level entry of depth 1;
        // its children count on from 2.
        if (depth > maxFavoriteDepth) {
            entry->ParentID = 0;
            depth = 1;
        }
        for (TMyFavorite *child : children.values(entry->ID))
            open.append({child, depth + 1});
    }
}
