#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

struct ZipMember
{
    QString name;
    QByteArray data;
    bool deflate = true;
};

// Writes a ZIP archive with python3's zipfile (names flagged UTF-8 when they are not ASCII); true on
// success.
bool writeZipArchive(const QString &path, const std::vector<ZipMember> &members, const QByteArray &comment = {});

// Writes bytes to path, making its folder; true on success.
bool writeBytes(const QString &path, const QByteArray &bytes);

// An archive of Debian's zip with every member under password; the members are written into folder first.
bool writeProtectedZipArchive(const QString &path, const QString &folder, const std::vector<ZipMember> &members,
                              const QString &password);

// How an archive comes to be of the 64-bit format.
enum class Zip64Kind
{
    ByCount, // python3's zipfile, the members followed by empty ones past the 65,535 the end record counts
    BySize   // Debian's zip told to write every size and offset in the 64-bit fields (-fz)
};

// An archive of Debian's zip holding members (deflated or stored as zip decides); true on success.
bool writeZipToolArchive(const QString &path, const std::vector<ZipMember> &members);

// The same archive with the signature of its directory's second record broken: the directory is damaged
// after its first entry.
QByteArray withDirectoryDamagedAfterFirstEntry(QByteArray archive);

// An archive of the 64-bit format holding members (stored as given for ByCount); true on success.
bool writeZip64Archive(const QString &path, Zip64Kind kind, const std::vector<ZipMember> &members);

// Every member of an archive with data, as libarchive reads it: name to bytes; none when the archive or a
// member cannot be read.
std::optional<std::map<QString, QByteArray>> readZipArchive(const QString &path);

// The archive's central directory, found through its end record; empty when there is none.
QByteArray zipCentralDirectory(const QByteArray &archive);
