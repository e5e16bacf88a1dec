/*
 * Makes ZIP archives for tests with outside tools, Debian's zip and python3's zipfile, and reads
 * them back with libarchive. The writers first put the members' bytes into files, in a temporary
 * folder or in one the caller names, then run the tool over them and report success only when it
 * ended normally with exit code 0. Two further helpers work on the raw bytes of an archive: one
 * damages its directory, the other cuts the directory out.
 */
#include "ZipFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <archive.h>
#include <archive_entry.h>

namespace {

// Takes the archive's path, the comment in hexadecimal and then three arguments for each member:
// name, source file and method. The fixed date_time keeps the time of the run out of the archive.
const char *const writerScript = R"(
import sys, zipfile
out, comment = sys.argv[1], bytes.fromhex(sys.argv[2])
with zipfile.ZipFile(out, 'w') as archive:
    archive.comment = comment
    args = sys.argv[3:]
    for i in range(0, len(args), 3):
        name, source, method = args[i], args[i + 1], args[i + 2]
        info = zipfile.ZipInfo(name, date_time=(2024, 5, 17, 13, 45, 30))
        info.compress_type = zipfile.ZIP_DEFLATED if method == 'deflate' else zipfile.ZIP_STORED
        with open(source, 'rb') as data:
            archive.writestr(info, data.read())
)";

// The members, then empty ones until the count no longer fits the 32-bit end record.
const char *const manyMembersScript = R"(
import sys, zipfile
out, args = sys.argv[1], sys.argv[2:]
with zipfile.ZipFile(out, 'w') as archive:
    for i in range(0, len(args), 2):
        if args[i].endswith('/'):
            archive.writestr(args[i], b'')
            continue
        with open(args[i + 1], 'rb') as data:
            archive.writestr(args[i], data.read())
    for i in range(70000):
        archive.writestr('filler/%05d' % i, b'')
)";

// False also when the program could not be started, since waitForFinished() then fails, and when
// it takes longer than 120 seconds.
bool ranToTheEnd(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Writes the members as files and folders under sources for an archiving tool; their names, or none when
// one could not be written.
std::optional<QStringList> writeSources(const QTemporaryDir &sources, const std::vector<ZipMember> &members)
{
    QStringList names;
    for (const ZipMember &member : members) {
        // A name ending in a slash stands for a folder, and its data is not used. Members go by
        // their real names here, so two of the same name would share one file.
        const bool folder = member.name.endsWith(u'/');
        if (folder ? !QDir().mkpath(sources.filePath(member.name)) : !writeBytes(sources.filePath(member.name), member.data))
            return std::nullopt;
        names << member.name;
    }
    return names;
}

} // namespace

bool writeZipToolArchive(const QString &path, const std::vector<ZipMember> &members)
{
    QTemporaryDir sources;
    const std::optional<QStringList> names = writeSources(sources, members);
    QProcess tool;
    tool.setWorkingDirectory(sources.path());
    // The tool runs inside the sources folder so that the archive holds the members' relative
    // names. A relative path would therefore put the archive into that temporary folder too, so
    // path has to be absolute. The test of names comes first, because *names may be read only when
    // there is a value.
    return names && ranToTheEnd(tool, QStringLiteral("zip"), QStringList{QStringLiteral("-q"), path} + *names);
}

QByteArray withDirectoryDamagedAfterFirstEntry(QByteArray archive)
{
    const qsizetype first = archive.indexOf("PK\x01\x02");
    // The search goes on behind the 4 bytes of the first signature. An archive with fewer than two
    // directory records comes back unchanged. Raw bytes are compared, so stored member data must
    // not contain the signature itself.
    const qsizetype second = first < 0 ? -1 : archive.indexOf("PK\x01\x02", first + 4);
    // One byte is replaced and none added, so every offset and size in the archive still fits.
    if (second >= 0)
        archive[second] = 'X';
    return archive;
}

bool writeZip64Archive(const QString &path, Zip64Kind kind, const std::vector<ZipMember> &members)
{
    QTemporaryDir sources;
    const std::optional<QStringList> found = writeSources(sources, members);
    if (!found)
        return false;
    const QStringList &names = *found;
    QProcess tool;
    tool.setWorkingDirectory(sources.path());
    if (kind == Zip64Kind::BySize)
        return ranToTheEnd(tool, QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-fz"), path} + names);
    // The script takes pairs of name and source file. For a folder it looks at the name alone, but
    // the pair must be complete to keep the following ones in step. Its 70,000 filler members
    // exceed 65,535 whatever members are given.
    QStringList arguments{QStringLiteral("-c"), QString::fromLatin1(manyMembersScript), path};
    for (const QString &name : names)
        arguments << name << sources.filePath(name);
    return ranToTheEnd(tool, QStringLiteral("/usr/bin/python3"), arguments);
}

bool writeZipArchive(const QString &path, const std::vector<ZipMember> &members, const QByteArray &comment)
{
    QTemporaryDir sources;
    QStringList arguments{QStringLiteral("-c"), QString::fromLatin1(writerScript), path,
                          QString::fromLatin1(comment.toHex())};
    for (size_t i = 0; i < members.size(); ++i) {
        // The source files are called 0, 1, 2 and so on, and the member's name is only an
        // argument. So names that could not be file names, or that occur twice, can still be
        // written to an archive.
        const QString source = sources.filePath(QString::number(i));
        QFile file(source);
        // The file closes at the end of each round, which flushes it before python3 reads it.
        if (!file.open(QIODevice::WriteOnly) || file.write(members[i].data) != members[i].data.size())
            return false;
        arguments << members[i].name << source
                  << (members[i].deflate ? QStringLiteral("deflate") : QStringLiteral("store"));
    }
    QProcess python;
    // The system's own interpreter, as the peer servers use: a version manager's python3 earlier on the
    // path may take seconds to start.
    python.start(QStringLiteral("/usr/bin/python3"), arguments);
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    // The result needs no check here: without the folder, opening the file fails and the function
    // returns false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeProtectedZipArchive(const QString &path, const QString &folder, const std::vector<ZipMember> &members,
                              const QString &password)
{
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-P"), password, path};
    for (const ZipMember &member : members) {
        // Unlike the other writers, this one leaves its source files behind, in the caller's
        // folder. zip runs in that folder, so the names stay relative to it and a relative path
        // for the archive would count from there as well.
        if (!writeBytes(folder + u'/' + member.name, member.data))
            return false;
        arguments << member.name;
    }
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"), arguments);
    return zip.waitForFinished(60000) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
}

std::optional<std::map<QString, QByteArray>> readZipArchive(const QString &path)
{
    archive *reader = archive_read_new();
    archive_read_support_format_zip(reader);
    std::optional<std::map<QString, QByteArray>> result;
    if (archive_read_open_filename(reader, QFile::encodeName(path).constData(), 65536) == ARCHIVE_OK) {
        result.emplace();
        archive_entry *entry = nullptr;
        int status = ARCHIVE_OK;
        // Only a loop that ends with ARCHIVE_EOF has read the whole archive. Any other status, a
        // warning included, ends it early and the result is dropped below, so a caller never gets
        // part of the members.
        while ((status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
            QByteArray data;
            char chunk[65536];
            la_ssize_t got = 0;
            while ((got = archive_read_data(reader, chunk, sizeof chunk)) > 0)
                data.append(chunk, got);
            // Zero means the end of the member's data, a negative count a read error. The status
            // is set by hand because the last header was read well and would still say ARCHIVE_OK.
            if (got < 0) {
                status = ARCHIVE_FATAL;
                break;
            }
            // The UTF-8 name is null when libarchive cannot convert it; the name as stored is used
            // then. Of two members with one name, the later one stays in the map.
            const char *name = archive_entry_pathname_utf8(entry);
            (*result)[QString::fromUtf8(name ? name : archive_entry_pathname(entry))] = data;
        }
        if (status != ARCHIVE_EOF)
            result.reset();
    }
    archive_read_free(reader);
    return result;
}

QByteArray zipCentralDirectory(const QByteArray &archive)
{
    // An end record without a comment is exactly 22 bytes long and closes the archive. With an
    // archive comment behind it the signature is not at this place, and the result is empty.
    if (archive.size() < 22 || !archive.right(22).startsWith("PK\x05\x06"))
        return {};
    const QByteArray end = archive.right(22);
    // The directory's size lies at byte 12 of the record and its offset at byte 16, both
    // little-endian. With size 51 and offset 40, the bytes 40 to 90 of the archive are returned.
    const quint32 size = qFromLittleEndian<quint32>(end.constData() + 12);
    const quint32 offset = qFromLittleEndian<quint32>(end.constData() + 16);
    return archive.mid(offset, size);
}
