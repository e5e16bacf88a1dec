#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "foundation/Language.h"

struct archive;
struct archive_entry;

// What became of one archive member.
enum class TMemberOutcome
{
    Good,
    Damaged,     // its data did not read back, or there was more of it than its header declares
    BadPassword, // no password, or none that worked
    Refused,     // not written: its name, path or kind (a link, a device, ...) is not allowed
    DiskFull,    // not written, or written in part and removed: the disk has no room for it
    Kept,        // not written: the user kept the file already there
    Cancelled,   // not written: the user cancelled the question, and nothing more is to be written
    OverLimit    // not written, or written in part and removed: past the extraction's bounds
};

// Free bytes of the file system that holds a folder.
using TFreeSpaceProvider = std::function<qint64(const QString &folder)>;

// Replaces how extractions read the free space (tests); an empty provider restores the file system's own
// figure. Returns the provider in use before.
TFreeSpaceProvider SetArchiveFreeSpaceProvider(TFreeSpaceProvider provider);

// Whether an existing file is replaced without a question (an unattended extraction).
enum class TReplacing
{
    Ask,
    Always
};

// Bounds of an unattended extraction of a small archive, held whatever the members' headers declare.
struct TExtractLimits
{
    qint64 MemberBytes = 0;
    qint64 TotalBytes = 0;
    int Members = 0;
};

// How an extraction writes: whether it asks before replacing, and its bounds (none: only the disk's).
struct TExtractOptions
{
    TReplacing Replacing = TReplacing::Ask;
    std::optional<TExtractLimits> Limits;
};

// Whether a member's name stays below the folder it is extracted into: not empty, not absolute, and with
// no ".." among its parts.
bool IsMemberNameInside(const QString &name);

// The one way members of an archive reach the disk, for every archive format: names relative to the
// writer's folder, never "..", absolute names or paths through symbolic links; only regular files and
// folders, with no owner or permission from the archive; a question before an existing file is replaced
// (unless told to replace always), whose answers "to all" hold for the writer's life; and no file that does
// not fit the free space, or that grows past the size its header declares or past the extraction's bounds.
class TArchiveDiskWriter
{
public:
    // Writes below into (made when missing) by absolute paths: the process's current folder never changes,
    // since other threads resolve relative paths meanwhile.
    explicit TArchiveDiskWriter(const QString &into, const TExtractOptions &options = {});
    ~TArchiveDiskWriter();
    TArchiveDiskWriter(const TArchiveDiskWriter &) = delete;
    TArchiveDiskWriter &operator=(const TArchiveDiskWriter &) = delete;

    // Whether the folder is there to write into.
    bool HasFolder() const { return !folder.isEmpty(); }

    // Writes the reader's current member as memberName, relative to the folder, with the name's invisible and
    // direction characters written as their escapes.
    TMemberOutcome Write(archive *reader, archive_entry *entry, const QString &memberName, bool isFolder);

private:
    enum class TDecision
    {
        Write,
        Keep,
        Cancel
    };

    TDecision decide(const QString &name, const QString &path, bool isFolder);
    TMemberOutcome writeData(archive *reader, qint64 declared);
    bool roomFor(qint64 bytes) const;
    bool withinLimits(qint64 memberBytes, qint64 moreBytes) const;

    archive *writer;
    QString folder; // canonical: no symbolic link on the way to it
    std::optional<TExtractLimits> limits;
    int members = 0;
    qint64 totalBytes = 0;
    bool yesToAll = false;
    bool noToAll = false;
};

// Why an extraction left a member behind.
enum class TLeftOutReason
{
    OutsideFolder, // its path leads out of the folder
    NotWritten,    // not a file or a folder, or its path passes through a link
    Encrypted      // a RAR member, which is not decrypted
};

// Why a member of name with that outcome stayed behind; none for one that came out, that the user kept, or
// whose outcome the report names by itself (damage, no password, no room, a cancelled question).
std::optional<TLeftOutReason> LeftOutReason(const QString &name, TMemberOutcome outcome);

// The members an extraction left behind, each with its reason, for the report the user is shown: an
// extraction that left anything behind never reads as a whole one.
class TLeftOutMembers
{
public:
    void Add(const QString &name, TLeftOutReason reason);
    // The archive's directory ended early: unread entries past lastRead (empty: none was read).
    void AddUnread(qint64 unread, const QString &lastRead);
    bool IsEmpty() const { return named.isEmpty(); }
    // A heading and a line per member, the first few by name; empty when nothing was left behind.
    QString Text() const;

private:
    QStringList named;
    qint64 unnamed = 0; // left behind past the named lines
};

// Reads the reader's current member to its end without keeping it.
TMemberOutcome ReadEntryToEnd(archive *reader, archive_entry *entry);

// The archive operations' text from the main window; empty without one.
QString ArchiveText(TLanguageSection section, int id);
// The members past a damaged record of the archive's directory: how many, and the last member read before
// it (empty: the damage is at the first record).
QString UnreadMembersText(qint64 unread, const QString &lastRead);
