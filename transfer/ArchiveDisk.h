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
    Refused,     // not written: its name or path is not allowed
    DiskFull
};

// A writer onto disk that refuses names with "..", absolute names and paths through symbolic links; no
// owner or permission comes from the archive.
archive *NewSecureDiskWriter();

// Writes the reader's current member as name, relative to the current folder.
TMemberOutcome WriteEntryToDisk(archive *reader, archive *writer, archive_entry *entry, const QByteArray &name,
                                bool isFolder);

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
