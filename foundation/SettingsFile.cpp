/*
 * Reads and changes name=value lines in the sections of INI files while leaving the lines around
 * them as they were. read and names go through currentLines, which serves a mutex-guarded cache as
 * long as the file's signature is unchanged. update and updateMany go through applyUnderLock,
 * which takes a lock file, reads the file afresh, changes the lines in memory, writes them out and
 * refreshes the cache. writeSection and readSection work on the file directly, with neither lock
 * nor cache. Values are escaped when written and unescaped when read, so each takes one line.
 */
#include "foundation/SettingsFile.h"

#include <algorithm>
#include <map>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QThread>

#include "foundation/FileOps.h"

namespace {

constexpr long fatMagic = 0x4d44; // vfat/msdos: inode numbers and times cannot tell a replace apart
constexpr int lockTimeoutMs = 5000;

// Tells whether a file is still the one that was cached. An atomic replace normally shows as a new
// inode, an edit in place as new times or a new size.
struct FileSignature
{
    dev_t device = 0;
    ino_t inode = 0;
    // No real file has size -1, so a default signature matches none.
    off_t size = -1;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileSignature &o) const
    {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<FileSignature> signatureOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileSignature{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool signatureIsReliable(const QString &path)
{
    struct statfs info;
    return ::statfs(QFile::encodeName(path).constData(), &info) != 0 || info.f_type != fatMagic;
}

// A line as the file holds it, without its "\n" (a "\r" before it stays): lines that are not changed are
// written back byte for byte, whatever their encoding.
using Lines = QList<QByteArray>;

// For comparing and parsing only; unchanged lines are written back from their bytes, not from this
// text.
QString textOf(const QByteArray &line)
{
    return QString::fromUtf8(line.endsWith('\r') ? line.chopped(1) : line);
}

struct CachedFile
{
    FileSignature signature;
    Lines lines;
};

// Guards cache, which readers and writers on different threads share.
QMutex cacheMutex;
std::map<QString, CachedFile> cache;

// The file's lines; none for a missing file, nullopt for one that is there but cannot be read.
std::optional<Lines> readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QFileInfo info(path);
        // exists() follows links, so a dangling link needs the second test to count as unreadable
        // instead of missing.
        return info.exists() || info.isSymLink() ? std::nullopt : std::optional<Lines>(Lines());
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Splitting "a\n" gives "a" and an empty piece; the piece is dropped, or each rewrite would
    // add a blank line.
    Lines lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The file's lines as they are now, from the cache while the file is unchanged.
Lines currentLines(const QString &path)
{
    // Taken before the file is read: the other order could pair old lines with a new signature and
    // keep serving them.
    const auto signature = signatureOf(path);
    if (!signature)
        return {};
    QMutexLocker locker(&cacheMutex);
    const auto cached = cache.find(path);
    if (cached != cache.end() && cached->second.signature == *signature && signatureIsReliable(path))
        return cached->second.lines;
    const Lines lines = readLines(path).value_or(Lines());
    // A file replaced while it was read gets a new signature and is read again next time.
    cache[path] = CachedFile{*signature, lines};
    return lines;
}

bool isSectionHeader(const QString &line)
{
    return line.startsWith(u'[') && line.trimmed().endsWith(u']');
}

bool isHeaderOf(const QString &line, const QString &section)
{
    const QString trimmed = line.trimmed();
    return isSectionHeader(trimmed) &&
           trimmed.mid(1, trimmed.size() - 2).compare(section, Qt::CaseInsensitive) == 0;
}

QString nameOf(const QString &line)
{
    const qsizetype equals = line.indexOf(u'=');
    // The first "=" ends the name, so a value may contain more of them. A line without one has no
    // name.
    return equals < 0 ? QString() : line.left(equals);
}

bool sameName(const QString &a, const QString &b)
{
    // Registry value names compare case-insensitively, ASCII letters only.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(x) != lower(y))
            return false;
    }
    return true;
}

// [begin, end) of the section's body lines, or begin == -1 when the section is missing.
std::pair<qsizetype, qsizetype> sectionRange(const Lines &lines, const QString &section)
{
    // Only the first section with this name counts.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!isHeaderOf(textOf(lines[i]), section))
            continue;
        qsizetype end = i + 1;
        while (end < lines.size() && !isSectionHeader(textOf(lines[end])))
            ++end;
        return {i + 1, end};
    }
    return {-1, -1};
}

qsizetype indexOfName(const Lines &lines, std::pair<qsizetype, qsizetype> range, const QString &name)
{
    // The test i >= 0 makes the loop do nothing for the missing-section range {-1, -1}.
    for (qsizetype i = range.first; i >= 0 && i < range.second; ++i)
        if (sameName(nameOf(textOf(lines[i])), name))
            return i;
    return -1;
}

// Applies the change to lines; false when there was nothing to change.
bool applyChange(Lines &lines, const QString &section, const QString &name,
                 const std::optional<QString> &value)
{
    // A value of nullopt asks for removal. Storing the value that is already there still counts as
    // a change, so the file is rewritten.
    auto range = sectionRange(lines, section);
    const qsizetype at = indexOfName(lines, range, name);
    if (!value) {
        if (at < 0)
            return false;
        lines.removeAt(at);
        return true;
    }
    if (at >= 0) {
        // Like a registry value, an existing name keeps its spelling.
        const bool crlf = lines[at].endsWith('\r');
        lines[at] = (nameOf(textOf(lines[at])) + u'=' + SettingsFile::escapeValue(*value)).toUtf8();
        if (crlf)
            lines[at] += '\r';
        return true;
    }
    const QByteArray line = (name + u'=' + SettingsFile::escapeValue(*value)).toUtf8();
    if (range.first < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append((u'[' + section + u']').toUtf8());
        // The new section has an empty body at the end of the file, so the insertion below lands
        // right after its header.
        range = {lines.size(), lines.size()};
    }
    // Steps back over trailing blank lines so that the gap before the next section survives. With
    // a body of "A=1" and one blank line at indexes 1 and 2, the range is [1, 3) and the new line
    // goes in at 2.
    qsizetype insertAt = range.second;
    while (insertAt > range.first && lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    lines.insert(insertAt, line);
    return true;
}

bool writeLines(const QString &path, const Lines &lines, SettingsFile::FileMode mode)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Done before any content is written, so private values are not put into a file with wider
    // permissions. A false return leaves the old file in place, because QSaveFile replaces it only
    // on commit.
    if (mode == SettingsFile::FileMode::Private && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
        return false;
    QByteArray content;
    for (const QByteArray &line : lines) {
        content += line;
        content += '\n';
    }
    return CommitWhole(file, content);
}

// Existing mode requires the folder to be there. Private mode creates it if needed and narrows it
// to its owner on each write, failing if that cannot be done.
bool ensureFolder(const QString &path, SettingsFile::FileMode mode)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (mode == SettingsFile::FileMode::Existing)
        return QFileInfo(folder).isDir();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(folder,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// An "=" would cut the name short on reading, and a line break would split the entry in two.
bool validName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'=') && !name.contains(u'\n') && !name.contains(u'\r');
}

// QLockFile's own wait doubles its pause after each miss, so a writer among busy peers tries only a few
// times and gives up while the others take turns; short even pauses give it its share.
bool lockWithin(QLockFile &lock, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Each try returns at once; with 10 ms pauses, a 5000 ms timeout allows at most about 500
    // tries.
    while (!lock.tryLock(0)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

bool applyUnderLock(const QString &path, const QString &section, const QList<SettingsFile::Change> &changes,
                    SettingsFile::FileMode mode, bool *changed)
{
    if (changed)
        *changed = false;
    // All names are checked before anything is touched, so one bad name rejects the whole batch.
    if (!std::all_of(changes.begin(), changes.end(),
                     [](const auto &change) { return validName(change.first); }) ||
        !ensureFolder(path, mode))
        return false;
    // The lock is a separate file because the data file itself is replaced by each write. It is
    // held until the function returns.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lockWithin(lock, lockTimeoutMs))
        return false;
    // A file that is there but cannot be read is never replaced by one holding only this change.
    std::optional<Lines> lines = readLines(path);
    if (!lines)
        return false;
    bool anyChange = false;
    for (const auto &[name, value] : changes)
        anyChange = applyChange(*lines, section, name, value) || anyChange;
    // Removing a name that is not there succeeds without a write; changed stays false.
    if (!anyChange)
        return true;
    if (!writeLines(path, *lines, mode))
        return false;
    if (changed)
        *changed = true;
    // Still under the lock, so no other writer that honours it can slip in between the write and
    // the signature.
    if (const auto signature = signatureOf(path)) {
        QMutexLocker locker(&cacheMutex);
        cache[path] = CachedFile{*signature, *lines};
    }
    return true;
}

} // namespace

namespace SettingsFile {

std::optional<QString> read(const QString &path, const QString &section, const QString &name)
{
    const Lines lines = currentLines(path);
    const qsizetype at = indexOfName(lines, sectionRange(lines, section), name);
    if (at < 0)
        return std::nullopt;
    const QString line = textOf(lines[at]);
    return unescapeValue(line.mid(line.indexOf(u'=') + 1));
}

QStringList names(const QString &path, const QString &section)
{
    const Lines lines = currentLines(path);
    const auto range = sectionRange(lines, section);
    QStringList result;
    for (qsizetype i = range.first; i >= 0 && i < range.second; ++i)
        if (const QString name = nameOf(textOf(lines[i])); !name.isEmpty())
            result.append(name);
    return result;
}

bool update(const QString &path, const QString &section, const QString &name,
            const std::optional<QString> &value, FileMode mode, bool *changed)
{
    return applyUnderLock(path, section, {{name, value}}, mode, changed);
}

bool updateMany(const QString &path, const QString &section, const QList<Change> &changes, FileMode mode)
{
    return applyUnderLock(path, section, changes, mode, nullptr);
}

// Replaces the whole file with this one section; anything else in it is lost. An invalid name
// returns false before the file is opened.
bool writeSection(const QString &path, const QString &section, const Values &values, FileMode mode)
{
    Lines lines{(u'[' + section + u']').toUtf8()};
    for (const auto &[name, value] : values) {
        if (!validName(name))
            return false;
        lines.append((name + u'=' + escapeValue(value)).toUtf8());
    }
    return writeLines(path, lines, mode);
}

// Gives nullopt for a missing or unreadable file, but an empty list when the file lacks the
// section.
std::optional<Values> readSection(const QString &path, const QString &section)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const std::optional<Lines> lines = readLines(path);
    if (!lines)
        return std::nullopt;
    const auto range = sectionRange(*lines, section);
    Values values;
    for (qsizetype i = range.first; i >= 0 && i < range.second; ++i) {
        const QString line = textOf((*lines)[i]);
        if (const QString name = nameOf(line); !name.isEmpty())
            values.append({name, unescapeValue(line.mid(name.size() + 1))});
    }
    return values;
}

// The backslash is escaped too; otherwise "C:\new" would come back with a line break in place of
// "\n".
QString escapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QString unescapeValue(const QString &stored)
{
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored[i];
        // A lone backslash at the end has nothing to pair with and is kept.
        if (c != u'\\' || i + 1 == stored.size()) {
            out += c;
            continue;
        }
        // Unknown pairs such as "\t" keep both characters, so hand-written paths mostly survive.
        const QChar next = stored[++i];
        if (next == u'r')
            out += u'\r';
        else if (next == u'n')
            out += u'\n';
        else if (next == u'\\')
            out += u'\\';
        else
            out += QString(c) + next;
    }
    return out;
}

} // namespace SettingsFile
