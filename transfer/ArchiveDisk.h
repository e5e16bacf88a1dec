#pragma once

#include <QByteArray>
#include <QString>

#include "foundation/Language.h"

struct archive;
struct archive_entry;

// What became of one archive member.
enum class TMemberOutcome
{
    Good,
    Damaged,     // its data did not read back
    BadPassword, // no password, or none that worked
    Refused,     // not written: its name, path or kind (a link, a device, ...) is not allowed
    DiskFull,
    Kept,        // not written: the user kept the file already there
    Cancelled    // not written: the user cancelled the question, and nothing more is to be written
};

// The one way members of an archive reach the disk, for every archive format: names relative to the
// current folder (see TCurrentFolder), never "..", absolute names or paths through symbolic links; only
// regular files and folders, with no owner or permission from the archive; and a question before an
// existing file is replaced, whose answers "to all" hold for the writer's life.
class TArchiveDiskWriter
{
public:
    TArchiveDiskWriter();
    ~TArchiveDiskWriter();
    TArchiveDiskWriter(const TArchiveDiskWriter &) = delete;
    TArchiveDiskWriter &operator=(const TArchiveDiskWriter &) = delete;

    // Writes the reader's current member as name.
    TMemberOutcome Write(archive *reader, archive_entry *entry, const QString &name, bool isFolder);

private:
    enum class TDecision
    {
        Write,
        Keep,
        Cancel
    };

    TDecision decide(const QString &name, bool isFolder);
    TMemberOutcome writeData(archive *reader);

    archive *writer;
    QString folder;
    bool yesToAll = false;
    bool noToAll = false;
};

// Reads the reader's current member to its end without keeping it.
TMemberOutcome ReadEntryToEnd(archive *reader, archive_entry *entry);

// Entry paths stay relative to the target folder, so that libarchive's checks see only what the archive
// names. Made, then entered, for the life of the object.
class TCurrentFolder
{
public:
    explicit TCurrentFolder(const QString &folder);
    ~TCurrentFolder();
    TCurrentFolder(const TCurrentFolder &) = delete;
    TCurrentFolder &operator=(const TCurrentFolder &) = delete;
    bool Entered() const { return entered; }

private:
    QString previous;
    bool entered;
};

// The archive operations' text from the main window; empty without one.
QString ArchiveText(TLanguageSection section, int id);
