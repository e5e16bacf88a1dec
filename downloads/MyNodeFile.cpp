// The category file "nodelist.xml": its fixed layout, the reader that brings older files up to date,
// its repair from the backup or the template, and the file of deleted built-in nodes.
#include "downloads/MyNodes.h"

#include <algorithm>
#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/Language.h"
#include "foundation/LegacyCodePage.h"
#include "foundation/Numbers.h"
#include "foundation/TagStrings.h"
#include "foundation/TextCodec.h"
#include "foundation/SystemHelpers.h"

namespace {

using namespace TReservedNodeID;

// Reading and writing STime share this pattern, so a saved time parses back on the next load.
// Changing it would make the times in existing files malformed, and readSchedule then drops the
// whole schedule.
const QString myNodeFileTimePattern = QStringLiteral("hh:mm:ss");
const QString nodeIndent = QStringLiteral("         ");
constexpr qint32 myNodeFileCyrillicCharset = 204;

// Video pages that the video category catches by address.
const QString tubeMask = QStringLiteral(R"('[a-z]{2,5}tube\.(com|ru)')");
const QString shortLinkMask = QStringLiteral(R"('\/\/youtu\.be\/')");
const QString videoHostMask = QStringLiteral(R"('\/\/video\.[a-z]{2,10}\.')");
const QString socialVideoMask = QStringLiteral(R"('facebook\.com\/video')");
// Built from the constants above it, which must stay defined first in this file. When this text
// changes, its former value has to join olderVideoLists, or files that hold that value keep it.
const QString currentVideoList = QStringLiteral("AVI MPG MPEG QT WMV MOV FLV MKV TS M2TS MP4 ") + tubeMask +
                                 u' ' + shortLinkMask + u' ' + videoHostMask + u' ' + socialVideoMask;

// The lists that earlier versions gave the video category; they are replaced by the current one.
QStringList olderVideoLists()
{
    // Each list is compared as a whole string in readRecord, so word order and single blanks
    // count. A list the user has edited equals none of them and is left alone.
    const QString base = QStringLiteral("AVI MPG MPEG QT WMV MOV");
    const QString masks = tubeMask + u' ' + videoHostMask;
    const QString list4 = base + QStringLiteral(" FLV MKV TS ") + masks;
    return {base,
            base + QStringLiteral(" FLV ") + masks,
            base + QStringLiteral(" FLV MKV ") + masks,
            list4,
            list4 + u' ' + socialVideoMask,
            base + QStringLiteral(" FLV MKV TS MP4 ") + masks + u' ' + socialVideoMask,
            QString(currentVideoList).remove(QStringLiteral(" M2TS"))};
}

// The result picks the code page in decodeFileText and decides in readRecord whether Cyrillic
// names are kept. Without a language name it is 1 and no language file is read.
qint32 languageCharset(const QString &languageName)
{
    if (languageName.isEmpty())
        return 1;
    // The categories load before the language texts, so the file is read here for its CHARSET alone.
    TLanguage language;
    language.LoadFromFile(AppContext().ProgramDir + QStringLiteral("Languages/") + languageName +
                          QStringLiteral(".lng"));
    return language.Charset;
}

// Text that is not well-formed UTF-8 was written in the legacy code page of the user's language.
QString decodeFileText(const QByteArray &bytes, qint32 charset)
{
    // The bytes decide, not the encoding named in the prolog. Pure ASCII text passes as UTF-8 and
    // reads the same either way.
    if (isWellFormedUtf8(bytes))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(legacyAnsiCodecNameFor(charset).constData());
    // Latin-1 gives every byte a character, so even with an unknown codec the ASCII tags are still
    // found and only names may look wrong.
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
}

// Takes a copy because RebasePortablePath changes its argument in place; callers can then use the
// result inside an expression.
QString rebasePortable(QString path)
{
    RebasePortablePath(path);
    return path;
}

// QSaveFile writes to a temporary file and replaces the target on commit, so a failed write leaves
// the former file as it was. The reason is filled in on failure alone and may be null.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *reason)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && CommitWhole(file, bytes))
        return true;
    if (reason)
        *reason = path + QStringLiteral(": ") + file.errorString();
    return false;
}

// Both tags are part of the search text, which makes a plain substring search exact: "<ID>7</ID>"
// is found neither in "<ID>70</ID>" nor in "<ParentID>7</ParentID>". The reader's absence tests
// and the file of deleted nodes rely on that.
QString idTag(qint32 id)
{
    return QStringLiteral("<ID>") + QString::number(id) + QStringLiteral("</ID>");
}

std::optional<qint32> intTag(const QString &record, const QString &key)
{
    return parseInt32Strict(GetTagValue(record, key));
}

// A byte field: a number outside 0 to 255 is as malformed as no number.
std::optional<quint8> byteTag(const QString &record, const QString &key)
{
    const std::optional<qint32> value = intTag(record, key);
    return value ? fittingNumber<quint8>(*value) : std::nullopt;
}

// Nodes that are no download categories keep no folder; the others fall back to one named after them.
QString folderOfNode(qint32 id, const QString &name, const QString &saveTo, const TMyNodeList &list)
{
    // For these ids a stored folder is ignored too, not just a missing one. Any other node with an
    // empty folder, such as 24 named "Video", gets the "Video" folder under the default folder.
    if ((id >= 1 && id <= 4) || (id >= 30 && id <= 40) || id >= History)
        return QString();
    if (saveTo.isEmpty())
        return list.FolderNamedAfter(name);
    return NormalizeDir(saveTo);
}

// Returns null when one of the three required numbers is missing or malformed, or when an optional
// field is present but unreadable. The node itself is still loaded then, just without a schedule.
// An empty optional field keeps the value the structure starts with.
std::unique_ptr<TNodeSheduleData> readSchedule(const QString &record)
{
    auto schedule = std::make_unique<TNodeSheduleData>();
    const auto active = byteTag(record, QStringLiteral("SActive"));
    const auto type = byteTag(record, QStringLiteral("SType"));
    const auto action = byteTag(record, QStringLiteral("SActionType"));
    if (!active || !type || !action)
        return nullptr;
    schedule->SActive = *active;
    schedule->SType = *type;
    schedule->SActionType = *action;
    if (const QString time = GetTagValue(record, QStringLiteral("STime")); !time.isEmpty()) {
        const auto value = parseDateTimePattern(myNodeFileTimePattern, time);
        if (!value)
            return nullptr;
        schedule->STime = *value;
    }
    if (const QString period = GetTagValue(record, QStringLiteral("SPeriod")); !period.isEmpty()) {
        const auto value = parseInt32Strict(period);
        if (!value)
            return nullptr;
        schedule->SPeriod = *value;
    }
    if (const QString days = GetTagValue(record, QStringLiteral("SDaysOfWeek")); !days.isEmpty())
        schedule->SDaysOfWeek = days;
    if (const QString last = GetTagValue(record, QStringLiteral("SLastUpdateTime")); !last.isEmpty()) {
        const auto value = parseDoubleFixed(last);
        if (!value)
            return nullptr;
        schedule->SLastUpdateTime = *value;
    }
    return schedule;
}

// The value goes in exactly as given, so text that may hold markup characters has to be escaped by
// the caller, as SaveToFile does for names, folders and extension lists.
void appendTag(QString &text, const QString &key, const QString &value)
{
    text += nodeIndent + u'<' + key + u'>' + value + QStringLiteral("</") + key + QStringLiteral(">\r\n");
}

// The three numbers readSchedule insists on are always written. The others are left out when they
// are zero, and the weekdays unless SType is 2, which the reader accepts as an empty field.
void appendSchedule(QString &text, const TNodeSheduleData &schedule)
{
    appendTag(text, QStringLiteral("SActive"), QString::number(schedule.SActive));
    appendTag(text, QStringLiteral("SType"), QString::number(schedule.SType));
    appendTag(text, QStringLiteral("SActionType"), QString::number(schedule.SActionType));
    if (schedule.STime > 0)
        appendTag(text, QStringLiteral("STime"),
                  formatDateTimePattern(myNodeFileTimePattern, schedule.STime));
    if (schedule.SPeriod > 0)
        appendTag(text, QStringLiteral("SPeriod"), QString::number(schedule.SPeriod));
    if (schedule.SType == 2)
        appendTag(text, QStringLiteral("SDaysOfWeek"), schedule.SDaysOfWeek);
    // Daily and week-day schedules need the stamp too, or a restart runs the day's update again.
    if (schedule.SLastUpdateTime > 0)
        appendTag(text, QStringLiteral("SLastUpdateTime"), formatDoubleFixed(schedule.SLastUpdateTime));
}

} // namespace

// One pass of the reader over a file's text, with what the file held before any record was taken.
class TMyNodeList::FileReader
{
public:
    // The absence flags are taken from the whole text before the first record is read. They
    // therefore tell what the file lacked, and stay the same while readRecord adds nodes to the
    // list.
    FileReader(TMyNodeList &list, const QString &body, bool utf8, qint32 charset, bool olderVersion)
        : list(list), fileText(body), utf8(utf8), charset(charset), olderVersion(olderVersion)
    {
        const auto absent = [&body](qint32 id) { return !body.contains(idTag(id)); };
        absentHistory = absent(History);
        absentAutoUpdate = absent(AutoUpdateRoot);
        absentClouds = absent(CloudsRoot);
        absentSeeding = absent(Seeding);
        absentNews = absent(70006);
        // Each flag includes the one before: a missing search node counts only if news is missing
        // as well, and the portal only if both are. A file with 70005 but without 70006 thus gets
        // the news node alone.
        absentSearch = absentNews && absent(70005);
        absentPortal = absentSearch && absent(PortalRoot);
        absentGames = absent(70003);
    }

    void readRecord(const QString &record);

private:
    // Only files whose prolog names UTF-8 have their values unescaped here; in others the value is
    // taken as it stands.
    QString textTag(const QString &record, const QString &key) const
    {
        const QString value = GetTagValue(record, key);
        return utf8 ? XMLUnescape(value) : value;
    }
    // Built-in nodes get type 0, which CanMoveNode refuses both as the moved node and as the
    // target. If the id is already in the list, AddNode adds nothing and returns null.
    TMyNode *addBuiltIn(qint32 id, qint32 parentID, const QString &name, qint32 image, qint32 expanded = 0)
    {
        return list.AddNode(id, parentID, 0, name, folderOfNode(id, name, QString(), list),
                            QString(), image, expanded);
    }
    void addNodesBefore(qint32 id);
    void addNodesAfter(qint32 id);
    void addCloudFolders();

    TMyNodeList &list;
    // A copy of the full text, kept because addCloudFolders must also know the ids of records that
    // have not been read yet.
    const QString fileText;
    const bool utf8;
    const qint32 charset;
    const bool olderVersion; // a file of before version 2
    bool absentHistory, absentAutoUpdate, absentClouds, absentSeeding;
    bool absentNews, absentSearch, absentPortal, absentGames;
};

// Turns one record into a node in a fixed order: parse, bring old values up to date, add missing
// built-in nodes that belong before it, add the node, then those that belong after it. List order
// is the order of siblings in the tree, so these steps decide where a new node appears.
void TMyNodeList::FileReader::readRecord(const QString &record)
{
    const auto id = intTag(record, QStringLiteral("ID"));
    const auto parentID = intTag(record, QStringLiteral("ParentID"));
    const auto nodeType = byteTag(record, QStringLiteral("NodeType"));
    const auto imageIndex = intTag(record, QStringLiteral("ImageIndex"));
    const auto expanded = intTag(record, QStringLiteral("Expanded"));
    if (!id || !parentID || !nodeType || !imageIndex || !expanded)
        return; // a malformed record is dropped with everything that would follow it
    QString name = textTag(record, QStringLiteral("Name"));
    QString extList = textTag(record, QStringLiteral("ExtList"));
    qint32 image = *imageIndex;
    std::unique_ptr<TNodeSheduleData> schedule;
    // Only children of the auto-update root carry a schedule; AddNode would discard one given for
    // any other parent.
    if (*parentID == AutoUpdateRoot)
        schedule = readSchedule(record);

    // Older versions' files came with Cyrillic names that other code pages could not show; the names in a
    // file of this program's are the user's or the language's, and stay.
    if (olderVersion && charset != myNodeFileCyrillicCharset && *id >= 21 && *id <= 24) {
        static const QString englishNames[] = {QStringLiteral("Programs"), QStringLiteral("Archives"),
                                               QStringLiteral("Music"), QStringLiteral("Video")};
        // The id range tested above keeps the index within 0 to 3: id 23 gives index 2, "Music".
        name = englishNames[*id - 21];
    }
    // Runs after the name was settled, because a record without a folder gets one named after the
    // node.
    QString saveTo = folderOfNode(*id, name, textTag(record, QStringLiteral("SaveTo")), list);

    addNodesBefore(*id);
    if (*id == 70004)
        image = 50;
    if (*id == DefaultCategory && absentAutoUpdate)
        image = 34;
    // Only the exact former default is extended; a list the user changed in any way stays.
    if (*id == 23 && extList == QStringLiteral("MP3 WMA OGG"))
        extList = QStringLiteral("MP3 WMA OGG FLAC AAC ALAC M4A");
    if (*id == 24 && olderVideoLists().contains(extList))
        extList = currentVideoList;
    saveTo = rebasePortable(saveTo);

    // The last update time belongs to the stored node and survives the load.
    const TDateTime lastUpdate = schedule ? schedule->SLastUpdateTime : 0;
    // Returns null when an earlier record or an added built-in node already took this id, so the
    // first one wins.
    TMyNode *node =
        list.AddNode(*id, *parentID, *nodeType, name, saveTo, extList, image, *expanded, std::move(schedule));
    // AddNode sets the stamp to zero, hence the value copied above is put back here. It had to be
    // copied before the move, which leaves the local schedule empty.
    if (node && node->Schedule)
        node->Schedule->SLastUpdateTime = lastUpdate;
    addNodesAfter(*id);
}

// Each group hangs on an anchor record and is added just ahead of it. A file without that anchor,
// or with a malformed record for it, does not get the group.
void TMyNodeList::FileReader::addNodesBefore(qint32 id)
{
    if (id == Trash && absentHistory) {
        addBuiltIn(History, 0, QStringLiteral("History"), 30);
        const QString periods[] = {QStringLiteral("Today"), QStringLiteral("Yesterday"),
                                   QStringLiteral("Week"), QStringLiteral("Month")};
        for (int k = 0; k < 4; ++k)
            addBuiltIn(History + 1 + k, History, periods[k], 31);
    }
    // The nesting follows the way the flags include each other, so each case adds just the missing
    // tail. From nothing, the order is portal, programs, music, games, video, search, news; with
    // the portal present but neither search nor news, only those two are added.
    if (id == StatusRoot && absentNews) {
        if (absentSearch) {
            if (absentPortal) {
                addBuiltIn(PortalRoot, 0, QStringLiteral("Skarnow"), 46, 1);
                addBuiltIn(70001, PortalRoot, QStringLiteral("Programs"), 47);
                addBuiltIn(70002, PortalRoot, QStringLiteral("Music"), 48);
                addBuiltIn(70003, PortalRoot, QStringLiteral("Games"), 53);
                addBuiltIn(70004, PortalRoot, QStringLiteral("Video"), 50);
            }
            addBuiltIn(70005, PortalRoot, QStringLiteral("Search"), 49);
        }
        addBuiltIn(70006, PortalRoot, QStringLiteral("News"), 52);
    }
    // Covers a file that has the portal section but no games node, and puts games ahead of video.
    // When the whole portal is absent, the branch above adds games with the rest.
    if (id == 70004 && absentGames && !absentPortal)
        addBuiltIn(70003, PortalRoot, QStringLiteral("Games"), 53);
}

void TMyNodeList::FileReader::addNodesAfter(qint32 id)
{
    // Seeding is put right behind the completed node, so it follows it among the children of the
    // status root.
    if (id == Completed && absentSeeding)
        addBuiltIn(Seeding, StatusRoot, QStringLiteral("Seeding"), 8);
    // Node 24 is the anchor for the auto-update and cloud nodes, so both come after the video
    // category.
    if (id != 24)
        return;
    if (absentAutoUpdate) {
        // NameAutoUpdateFolder looks for the folder under the same word "Autoupdate" when it
        // renames it, so the two texts have to change together.
        const QString folder =
            rebasePortable(NormalizeDir(NormalizeDir(list.DefaultFolder) + QStringLiteral("Autoupdate")));
        list.AddNode(AutoUpdateRoot, CategoriesRoot, 1, QStringLiteral("Autoupdate"), folder, QString(), 35,
                     0);
        auto daily = std::make_unique<TNodeSheduleData>();
        daily->SActive = 1;
        daily->SType = 1;
        daily->SActionType = 1;
        // NameReservedNodes replaces exactly this name by the text of the user's language; another
        // spelling here would stay visible in the tree.
        list.AddNode(EverydayUpdate, AutoUpdateRoot, 2, QStringLiteral("EverydayUpdateCategory"), folder,
                     QString(), 36, 0, std::move(daily));
    }
    addCloudFolders();
}

// Adds the cloud folders found on this system that are neither in the file nor deleted by the
// user. It runs on each load that reads node 24, so a newly found cloud folder appears without any
// other step.
void TMyNodeList::FileReader::addCloudFolders()
{
    QString deleted;
    // If the file cannot be opened the text stays empty, and no node counts as deleted.
    if (QFile file(list.deletedNodesFile()); file.open(QIODevice::ReadOnly))
        deleted = QString::fromUtf8(file.readAll());
    // A function set in the environment takes the place of the system lookup.
    const QStringList clouds = list.environment.CloudFolders ? list.environment.CloudFolders() : [] {
        QStringList found;
        GetCloudFoldersXML(&found);
        return found;
    }();
    if (clouds.isEmpty())
        return;
    if (absentClouds && !deleted.contains(idTag(CloudsRoot)))
        list.AddNode(CloudsRoot, CategoriesRoot, 2, QStringLiteral("Clouds"),
                     NormalizeDir(NormalizeDir(list.DefaultFolder) + QStringLiteral("Clouds")), QString(), 54,
                     0);
    // Without a root in the list or the file, the user has deleted it, and its folders must not
    // come back alone. If the file does hold the root but its record comes later, the folders may
    // be added now, since the parent is tied by id only.
    if (!list.FindNode(CloudsRoot) && absentClouds)
        return;
    for (const QString &entry : clouds) {
        const qint32 id = parseInt32Strict(GetTagValue(entry, QStringLiteral("CLID"))).value_or(0);
        const qint32 icon = parseInt32Strict(GetTagValue(entry, QStringLiteral("CLICONINDEX"))).value_or(0);
        // The whole file is searched, not the list, because the record with this id may still be
        // ahead. Adding the node now would make AddNode refuse the user's own record as a
        // duplicate. An unreadable id became 0 and is skipped here too.
        if (id <= 0 || fileText.contains(idTag(id)) || deleted.contains(idTag(id)))
            continue;
        // The icon number is an offset from image 54: 2 gives image 56, a missing one 54 itself.
        list.AddNode(id, CloudsRoot, 2, GetTagValue(entry, QStringLiteral("CLNAME")),
                     GetTagValue(entry, QStringLiteral("CLFOLDER")), QString(), 54 + icon, 0);
    }
}

TMyNodeList::TMyNodeList(const QString &fileName, const QString &templateFolder, const QString &defaultFolder,
                         TNodeListEnvironment environment)
    : DefaultFolder(defaultFolder.isEmpty() ? GetDefaultSaveFolder(QString()) : defaultFolder),
      FileName(fileName), environment(std::move(environment))
{
    LoadFromFile(FileName);
    // The main file must hold the status nodes besides 1 to 4; for the backup below, 1 to 4 are
    // enough.
    if (hasNodes({1, 2, 3, 4, Downloading, Paused, Scheduled, WaitingInQueue, Completed, WithErrors}))
        return;
    const QFileInfo backup(FileName + u'c');
    // The backup is the file that SaveToFile writes for the name "reserve". One of 1999 bytes or
    // less is not considered.
    if (backup.isFile() && backup.size() > 1999) {
        LoadFromFile(backup.filePath());
        if (hasNodes({1, 2, 3, 4}))
            return;
    }
    QFile templateFile(templateFolder + QStringLiteral("nodelist.xml"));
    QString reason;
    // The template first becomes the category file itself and is then loaded from there. The
    // conditions run in order, so the folder exists before the write. On failure the list stays as
    // the last load left it.
    if (!templateFile.open(QIODevice::ReadOnly) || !QDir().mkpath(QFileInfo(FileName).absolutePath()) ||
        !writeFileAtomically(FileName, templateFile.readAll(), &reason)) {
        qWarning("Category template not installed: %s",
                 qPrintable(reason.isEmpty() ? templateFile.fileName() : reason));
        return;
    }
    LoadFromFile(FileName);
}

// Replaces the whole list by the file's nodes. A path that is no file leaves the list untouched,
// whereas an existing file that cannot be opened leaves it empty.
void TMyNodeList::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile())
        return;
    Items.clear();
    NextID = 1;
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    const qint32 charset = languageCharset(environment.LanguageName);
    const qsizetype prologEnd = bytes.indexOf("?>");
    // Only the prolog is searched, so a category name containing "UTF-8" does not count. The flag
    // governs unescaping in the reader; how the bytes are decoded was decided by their content.
    const bool utf8 = prologEnd >= 0 && bytes.left(prologEnd + 2).contains("UTF-8");

    QString body = decodeFileText(bytes, charset);
    // Cuts through the nine characters of "<NodeList", leaving the attributes at the front for the
    // version test and the NextID search below.
    if (const qsizetype start = body.indexOf(QStringLiteral("<NodeList")); start >= 0)
        body.remove(0, start + 9);
    if (const qsizetype end = body.indexOf(QStringLiteral("</NodeList>")); end >= 0)
        body.truncate(end);
    body = body.trimmed();
    // Version must be the very first attribute, as SaveToFile writes it. A file without it, or
    // with another attribute ahead of it, is treated as older.
    const bool olderVersion = !body.startsWith(QStringLiteral("Version=\""));
    if (olderVersion)
        body = ConvertLegacyEntities(body);
    std::optional<qint32> storedNextID;
    if (const qsizetype attribute = body.indexOf(QStringLiteral("NextID=\"")); attribute >= 0) {
        // Skips the eight characters of the attribute's name, equals sign and quote. If the
        // closing quote is missing, the rest of the text is tried and fails as a number.
        const qsizetype valueStart = attribute + 8;
        const qsizetype valueEnd = body.indexOf(u'"', valueStart);
        storedNextID = parseInt32Strict(body.mid(valueStart, valueEnd < 0 ? -1 : valueEnd - valueStart));
    }

    FileReader reader(*this, body, utf8, charset, olderVersion);
    const QString open = QStringLiteral("<MyNode>"), close = QStringLiteral("</MyNode>");
    for (qsizetype from = 0;;) {
        const qsizetype start = body.indexOf(open, from);
        const qsizetype end = body.indexOf(close, from);
        if (start < 0 || end < 0)
            break;
        // A closing tag that comes before the next opening one yields an empty record, which is
        // dropped, and the search goes on behind it. A last record without its closing tag ends
        // the loop.
        reader.readRecord(end > start ? body.mid(start + open.size(), end - start - open.size()) : QString());
        from = end + close.size();
    }
    // Has to wait until all records are in, since a parent may stand later in the file than its
    // child.
    repairParentLoops();
    NextID = repairedNextID(storedNextID);
}

qint32 TMyNodeList::repairedNextID(std::optional<qint32> stored) const
{
    // A damaged or stale value must never hand out the id of a loaded node, and the program's own high
    // ranges (web pages, history) never go to a user's category.
    qint32 next = FirstUserCategory;
    // The stored number can only raise the result. If both numbers exceed FirstUserCategory and
    // lie below PortalRoot, a stored 150 and a loaded id 180 give 181.
    if (stored && *stored < PortalRoot)
        next = std::max(next, *stored);
    for (const auto &node : Items)
        if (node->ID < PortalRoot)
            next = std::max(next, node->ID + 1);
    return next;
}

void TMyNodeList::repairParentLoops()
{
    // A node whose chain of parents comes back to a node already on the chain closes a loop: it moves to
    // the top level, so every walk up the tree ends.
    for (const auto &start : Items) {
        std::set<qint32> chain{start->ID};
        for (TMyNode *node = start.get();;) {
            TMyNode *parent = FindNode(node->ParentID);
            if (!parent)
                break;
            // The node whose parent closes the loop is the one moved. With 5 under 7 and 7 under
            // 5, the walk from 5 collects 5 and 7, then meets 5 again, so 7 goes to the top level
            // and 5 stays under it.
            if (!chain.insert(parent->ID).second) {
                node->ParentID = 0;
                break;
            }
            node = parent;
        }
    }
}

// Builds the full text in memory before anything is written, so one invalid node stops the save
// with the old file intact. An empty name means the list's own file and "reserve" its backup.
bool TMyNodeList::SaveToFile(const QString &fileName, QString *reason) const
{
    const QString target = fileName.isEmpty()                      ? FileName
                           : fileName == QStringLiteral("reserve") ? FileName + u'c'
                                                                   : fileName;
    const auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    // An empty list is refused, so a load that brought nothing cannot wipe out the stored
    // categories.
    if (Items.empty())
        return fail(QStringLiteral("The category list is empty."));
    // LoadFromFile depends on this header: UTF-8 in the prolog turns on unescaping, and Version as
    // the first attribute marks the file as current.
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<NodeList Version=\"2\"\r\n"
                                  "   NextID=\"") +
                   QString::number(NextID) + QStringLiteral("\">\r\n");
    for (const auto &node : Items) {
        if (node->ID < 0 || node->Name.isEmpty() || node->NodeType > 10)
            return fail(QStringLiteral("Category %1 \"%2\" is invalid (id, name or type); nothing was saved.")
                            .arg(node->ID)
                            .arg(node->Name));
        text += QStringLiteral(" <MyNode>\r\n");
        appendTag(text, QStringLiteral("ID"), QString::number(node->ID));
        appendTag(text, QStringLiteral("ParentID"), QString::number(node->ParentID));
        appendTag(text, QStringLiteral("NodeType"), QString::number(node->NodeType));
        appendTag(text, QStringLiteral("Name"), XMLEscape(node->Name));
        if (!node->SaveTo.isEmpty())
            appendTag(text, QStringLiteral("SaveTo"), XMLEscape(node->SaveTo));
        if (!node->ExtList.isEmpty())
            appendTag(text, QStringLiteral("ExtList"), XMLEscape(node->ExtList));
        appendTag(text, QStringLiteral("ImageIndex"), QString::number(node->ImageIndex));
        appendTag(text, QStringLiteral("Expanded"), QString::number(node->Expanded));
        if (node->ParentID == AutoUpdateRoot && node->Schedule)
            appendSchedule(text, *node->Schedule);
        text += QStringLiteral(" </MyNode>\r\n");
    }
    text += QStringLiteral("</NodeList>\r\n");
    return writeFileAtomically(target, text.toUtf8(), reason);
}

// Adds the id to the file that addCloudFolders consults, rewriting the file as a whole. An id
// already there counts as success, so repeated deletes do not lengthen it.
bool TMyNodeList::rememberDeletedNode(qint32 ID) const
{
    QByteArray text;
    if (QFile existing(deletedNodesFile()); existing.open(QIODevice::ReadOnly))
        text = existing.readAll();
    const QByteArray line = idTag(ID).toUtf8();
    if (text.contains(line))
        return true;
    QString reason;
    if (writeFileAtomically(deletedNodesFile(), text + line + "\r\n", &reason))
        return true;
    qWarning("Deleted category %d not remembered: %s", ID, qPrintable(reason));
    return false;
}
