#include "transfer/ZIPArchive.h"

#include <algorithm>
#include <functional>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <archive.h>
#include <archive_entry.h>

#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/ArchiveDisk.h"

namespace {

const QString UserCancelledPassword = QStringLiteral("UserCancelEnterZIPPassword");
constexpr qint64 ZIPArchiveReadChunk = 65536;
constexpr int ZIPArchiveMessageSeconds = 30;
const QByteArray ZIPArchiveEndSignature("PK\x05\x06", 4);

// What the questions of one operation share; operations never overlap.
struct TZipSharedState
{
    QString ZipPassword;
    QString ZipPasswordFile;
    bool ZipSkipAll = false;
    qint32 ZipFileCount = 0;
    qint64 ZipByteCount = 0;
    TLeftOutMembers LeftOut;
};

TZipSharedState zipState;

// The shared state starts and ends every operation cleared, however the operation ends.
class TZipOperation
{
public:
    TZipOperation() { zipState = {}; }
    ~TZipOperation() { zipState = {}; }
    TZipOperation(const TZipOperation &) = delete;
    TZipOperation &operator=(const TZipOperation &) = delete;
};

// The directory of an archive and, per member, where its stretch of the archive ends. An archive of the
// 64-bit format, which is not read, has Zip64 set and nothing else.
struct TArchiveLayout
{
    qint64 DirectoryOffset = 0;
    QByteArray Directory{};
    qint64 Entries = 0; // as the end record counts them
    TZipDirectory Walk{};
    std::vector<qint64> StretchEnds{};
    bool Zip64 = false;
};

// Where the end record starts: an archive's comment of up to 65,535 bytes may follow it, so it is the last
// signature whose comment length reaches the end of the file exactly. None when there is no such record.
std::optional<qint64> endRecordAt(QFile &file)
{
    constexpr qint64 LongestComment = 65535;
    const qint64 size = file.size();
    const qint64 tailSize = qMin(size, ZipEndRecordSize + LongestComment);
    if (!file.seek(size - tailSize))
        return std::nullopt;
    const QByteArray tail = file.read(tailSize);
    for (qsizetype at = tail.lastIndexOf(ZIPArchiveEndSignature); at >= 0;
         at = at > 0 ? tail.lastIndexOf(ZIPArchiveEndSignature, at - 1) : -1) {
        const qint64 comment = tail.size() - at - ZipEndRecordSize;
        if (comment >= 0 && qFromLittleEndian<quint16>(tail.constData() + at + 20) == comment)
            return size - tailSize + at;
    }
    return std::nullopt;
}

// None when the archive has no readable end record or directory.
std::optional<TArchiveLayout> readLayout(QFile &file)
{
    const std::optional<qint64> endAt = endRecordAt(file);
    if (!endAt || !file.seek(*endAt))
        return std::nullopt;
    const std::optional<TZipEndRecord> end = ParseZipEndRecord(file.read(ZipEndRecordSize));
    if (end && end->Zip64)
        return TArchiveLayout{.Zip64 = true};
    if (!end || end->DirectoryOffset == 0 || end->DirectorySize == 0 ||
        end->DirectoryOffset + end->DirectorySize > *endAt || !file.seek(end->DirectoryOffset))
        return std::nullopt;
    TArchiveLayout layout;
    layout.DirectoryOffset = end->DirectoryOffset;
    layout.Entries = end->TotalEntries;
    layout.Directory = file.read(end->DirectorySize);
    if (layout.Directory.size() != end->DirectorySize)
        return std::nullopt;
    layout.Walk = ReadZipDirectory(layout.Directory);
    if (layout.Walk.Zip64)
        return TArchiveLayout{.Zip64 = true};
    std::vector<qint64> starts;
    for (const TZipDirectoryRecord &record : layout.Walk.Records)
        starts.push_back(record.LocalHeaderOffset);
    std::sort(starts.begin(), starts.end());
    for (const TZipDirectoryRecord &record : layout.Walk.Records) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), record.LocalHeaderOffset);
        layout.StretchEnds.push_back(next == starts.end() ? layout.DirectoryOffset : *next);
    }
    return layout;
}

// One member's stretch of the archive followed by a directory of that member alone: libarchive reads the
// member as an archive of its own, with the sizes of the real directory, and no other member can get in
// its way.
class TMemberStream
{
public:
    TMemberStream(QFile &file, qint64 start, qint64 length, QByteArray tail)
        : file(file), start(start), length(length), tail(std::move(tail))
    {
    }

    static la_ssize_t read(archive *, void *data, const void **buffer)
    {
        auto &stream = *static_cast<TMemberStream *>(data);
        if (stream.position < stream.length) {
            stream.chunk.resize(qMin(ZIPArchiveReadChunk, stream.length - stream.position));
            if (!stream.file.seek(stream.start + stream.position))
                return ARCHIVE_FATAL;
            const qint64 got = stream.file.read(stream.chunk.data(), stream.chunk.size());
            if (got <= 0)
                return ARCHIVE_FATAL;
            stream.position += got;
            *buffer = stream.chunk.constData();
            return got;
        }
        const qint64 at = stream.position - stream.length;
        if (at >= stream.tail.size())
            return 0;
        *buffer = stream.tail.constData() + at;
        stream.position = stream.length + stream.tail.size();
        return stream.tail.size() - at;
    }

    static la_int64_t seek(archive *, void *data, la_int64_t offset, int whence)
    {
        auto &stream = *static_cast<TMemberStream *>(data);
        const qint64 total = stream.length + stream.tail.size();
        const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? stream.position : total;
        if (base + offset < 0 || base + offset > total)
            return ARCHIVE_FATAL;
        stream.position = base + offset;
        return stream.position;
    }

private:
    QFile &file;
    qint64 start;
    qint64 length;
    QByteArray tail;
    qint64 position = 0;
    QByteArray chunk;
};

QByteArray singleMemberDirectory(const TArchiveLayout &layout, const TZipDirectoryRecord &record, qint64 length)
{
    QByteArray tail = layout.Directory.mid(record.At, record.Length);
    qToLittleEndian<quint32>(0, tail.data() + 42);
    QByteArray end(ZipEndRecordSize, '\0');
    end.replace(0, 4, "PK\x05\x06");
    qToLittleEndian<quint16>(1, end.data() + 8);
    qToLittleEndian<quint16>(1, end.data() + 10);
    qToLittleEndian<quint32>(quint32(record.Length), end.data() + 12);
    qToLittleEndian<quint32>(quint32(length), end.data() + 16);
    return tail + end;
}

// libarchive asks again for the same member only after the last password failed.
struct TPasswordAsking
{
    QString Member{};
    int Calls = 0;
    bool GaveUp = false;
    QByteArray Given{};
};

const char *askPassword(TPasswordAsking &asking, bool incorrect)
{
    if (zipState.ZipPassword == UserCancelledPassword)
        return nullptr;
    if (!zipState.ZipPassword.isEmpty()) {
        // Answering a failed password once more would have it tried forever.
        if (incorrect && asking.Member != zipState.ZipPasswordFile)
            return nullptr;
        if (!incorrect) {
            asking.Given = zipState.ZipPassword.toUtf8();
            return asking.Given.constData();
        }
    }
    const QString caption = incorrect ? ArchiveText(TLanguageSection::UserMessages, 14256)
                                      : ArchiveText(TLanguageSection::OptionsForm, 15254);
    const QString prompt = FormatTemplate(ArchiveText(TLanguageSection::UserMessages, 14257), asking.Member);
    IMainWindowServices *window = AppMainWindow();
    const QString answer = window ? window->AskPassword(caption, prompt) : QString();
    zipState.ZipPassword = answer.isEmpty() ? UserCancelledPassword : answer;
    zipState.ZipPasswordFile = asking.Member;
    if (answer.isEmpty())
        return nullptr;
    asking.Given = answer.toUtf8();
    return asking.Given.constData();
}

const char *passphraseCallback(archive *, void *data)
{
    auto &asking = *static_cast<TPasswordAsking *>(data);
    const char *answer = askPassword(asking, asking.Calls++ > 0);
    asking.GaveUp = answer == nullptr;
    return answer;
}

using TEntryHandler = std::function<TMemberOutcome(archive *reader, archive_entry *entry)>;

TMemberOutcome readMember(QFile &file, const TArchiveLayout &layout, size_t index, const TEntryHandler &handle)
{
    const TZipDirectoryRecord &record = layout.Walk.Records[index];
    const qint64 length = layout.StretchEnds[index] - record.LocalHeaderOffset;
    if (length <= 0)
        return TMemberOutcome::Damaged;
    TMemberStream stream(file, record.LocalHeaderOffset, length, singleMemberDirectory(layout, record, length));
    TPasswordAsking asking{record.Name()};
    archive *reader = archive_read_new();
    archive_read_support_format_zip_seekable(reader);
    archive_read_set_read_callback(reader, TMemberStream::read);
    archive_read_set_seek_callback(reader, TMemberStream::seek);
    archive_read_set_callback_data(reader, &stream);
    archive_read_set_passphrase_callback(reader, &asking, passphraseCallback);
    TMemberOutcome outcome = TMemberOutcome::Damaged;
    archive_entry *entry = nullptr;
    if (archive_read_open1(reader) == ARCHIVE_OK && archive_read_next_header(reader, &entry) >= ARCHIVE_WARN)
        outcome = handle(reader, entry);
    if (outcome == TMemberOutcome::Damaged && asking.GaveUp)
        outcome = TMemberOutcome::BadPassword;
    archive_read_free(reader);
    return outcome;
}

// A member made on Unix says its kind in its mode; libarchive reads a FIFO as a plain file, so it is
// told by the record itself.
bool isFifoEntry(const TZipDirectoryRecord &record)
{
    constexpr quint16 MadeOnUnix = 3;
    constexpr quint32 TypeBits = 0170000, Fifo = 0010000;
    return record.MadeBy >> 8 == MadeOnUnix && (record.ExternalAttributes >> 16 & TypeBits) == Fifo;
}

bool isFolderEntry(const TZipDirectoryRecord &record)
{
    return record.CompressedSize == 0 && (record.RawName.endsWith('/') || record.RawName.endsWith('\\'));
}

// --- Extraction ---

// Names come from outside: absolute ones and ones that climb out are never written (the writer would
// refuse them as well; they are not worth a question about a file they would replace).
bool isHostileName(const QString &name)
{
    return !IsMemberNameInside(name) || (name.size() > 1 && name[1] == u':');
}

int resultOf(TMemberOutcome outcome)
{
    switch (outcome) {
    case TMemberOutcome::Good:
    case TMemberOutcome::Kept:
    case TMemberOutcome::Cancelled:
        return UnzipResults::Success;
    case TMemberOutcome::Refused:
        return UnzipResults::Warning;
    case TMemberOutcome::Damaged:
        return UnzipResults::EntryErrors;
    case TMemberOutcome::BadPassword:
        return UnzipResults::BadPassword;
    // A member past the bounds had no room in them.
    case TMemberOutcome::DiskFull:
    case TMemberOutcome::OverLimit:
        return UnzipResults::DiskFull;
    }
    return UnzipResults::EntryErrors;
}

// The last entry read before a damaged record of the directory; empty when none was.
QString lastReadEntryName(const TZipDirectory &walk)
{
    return walk.Records.empty() ? QString() : walk.Records.back().Name();
}

// How many members the end record counts past a damaged directory record: they are not even named.
qint64 unreadPastDamage(const TArchiveLayout &layout)
{
    const qint64 read = qint64(layout.Walk.Records.size());
    return (layout.Walk.EndedEarly || layout.Walk.Truncated) && layout.Entries > read ? layout.Entries - read : 0;
}

int extractMembers(QFile &file, const TArchiveLayout &layout, TArchiveDiskWriter &writer)
{
    int result = UnzipResults::Success;
    for (size_t i = 0; i < layout.Walk.Records.size(); ++i) {
        const TZipDirectoryRecord &record = layout.Walk.Records[i];
        const QString name = record.Name().replace(u'\\', u'/');
        const bool isFolder = name.endsWith(u'/');
        if (isHostileName(name) || isFifoEntry(record)) {
            zipState.LeftOut.Add(name, isHostileName(name) ? TLeftOutReason::OutsideFolder : TLeftOutReason::NotWritten);
            result = std::max(result, UnzipResults::Warning);
            continue;
        }
        const TMemberOutcome outcome = readMember(file, layout, i, [&](archive *reader, archive_entry *entry) {
            return writer.Write(reader, entry, name, isFolder);
        });
        if (outcome == TMemberOutcome::Cancelled) {
            // Nothing after a cancelled question stays on disk: nothing more is written.
            zipState.ZipSkipAll = true;
            break;
        }
        result = std::max(result, resultOf(outcome));
        if (const std::optional<TLeftOutReason> reason = LeftOutReason(name, outcome))
            zipState.LeftOut.Add(name, *reason);
        if (outcome == TMemberOutcome::DiskFull || outcome == TMemberOutcome::OverLimit)
            break;
        if (outcome == TMemberOutcome::Good && !isFolder) {
            ++zipState.ZipFileCount;
            zipState.ZipByteCount += record.Size;
        }
    }
    if (const qint64 unread = unreadPastDamage(layout)) {
        zipState.LeftOut.AddUnread(unread, lastReadEntryName(layout.Walk));
        result = std::max(result, UnzipResults::Warning);
    }
    return result;
}

int extract(const QString &archivePath, const QString &folder, const TExtractOptions &options = {})
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return UnzipResults::NotFound;
    const std::optional<TArchiveLayout> layout = readLayout(file);
    if (!layout)
        return UnzipResults::BadArchive;
    if (layout->Zip64)
        return UnzipResults::FormatNotRead;
    if (layout->Walk.Records.empty()) {
        // A directory damaged at its first record holds members all the same: the damage is the reason.
        const qint64 unread = unreadPastDamage(*layout);
        if (unread == 0)
            return UnzipResults::NoFiles;
        zipState.LeftOut.AddUnread(unread, QString());
        return UnzipResults::BadArchive;
    }
    TArchiveDiskWriter writer(folder, options);
    if (!writer.HasFolder())
        return UnzipResults::DiskFull;
    return extractMembers(file, *layout, writer);
}

// Warnings alone still count as an extraction that worked.
bool countsAsSuccess(int result)
{
    return result == UnzipResults::Success ||
           (result == UnzipResults::Warning &&
            UnzipResultText(UnzipResults::Warning).toLower().contains(QLatin1String("warning")));
}

// The report's text followed by the members left behind, when any were.
QString withLeftOut(const QString &text)
{
    const QString leftOut = zipState.LeftOut.Text();
    return leftOut.isEmpty() ? text : text + QStringLiteral("\r\n") + leftOut;
}

void showResult(int result, const QString &archivePath)
{
    IMainWindowServices *window = AppMainWindow();
    if (!window)
        return;
    const QString count = QString::number(zipState.ZipFileCount);
    const QString bytes = QString::number(zipState.ZipByteCount);
    TMessageBox box;
    box.CountdownSeconds = ZIPArchiveMessageSeconds;
    if (countsAsSuccess(result)) {
        const bool skipped = zipState.ZipSkipAll;
        const bool whole = zipState.LeftOut.IsEmpty();
        box.Icon = skipped ? MessageBoxError : whole ? MessageBoxInformation : MessageBoxWarning;
        box.Caption = ArchiveText(TLanguageSection::GeneralMessages, skipped ? 13052 : whole ? 13051 : 13053);
        box.Text = withLeftOut(
            FormatTemplate(ArchiveText(TLanguageSection::UserMessages, skipped ? 14260 : 14259), count, bytes));
        window->ShowMessageBox(box);
        return;
    }
    // Not a damaged archive: one whose format is not read.
    const QString failure =
        result == UnzipResults::FormatNotRead
            ? FormatTemplate(ArchiveText(TLanguageSection::UserMessages, 14277), archivePath)
            : withLeftOut(FormatTemplate(ArchiveText(TLanguageSection::UserMessages, 14261),
                                         UnzipResultText(result), count, QString(), bytes));
    if (result == UnzipResults::EntryErrors) {
        box.Icon = MessageBoxError;
        box.Caption = ArchiveText(TLanguageSection::GeneralMessages, 13052);
        box.Text = failure + QStringLiteral("\r\n") + ArchiveText(TLanguageSection::UserMessages, 14262);
        box.Buttons = QStringLiteral("YES CANCEL");
        box.DefaultButton = QStringLiteral("YES");
        if (window->ShowMessageBox(box) == MessageBoxYes)
            window->TestZIPAction();
        return;
    }
    box.Icon = MessageBoxWarning;
    box.Caption = ArchiveText(TLanguageSection::GeneralMessages, 13053);
    box.Text = failure;
    window->ShowMessageBox(box);
}

} // namespace

bool IsZip64Archive(const QString &ArchivePath)
{
    QFile file(ArchivePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<TArchiveLayout> layout = readLayout(file);
    return layout && layout->Zip64;
}

bool TestZIPArchive(const QString &ArchivePath, std::vector<TZIPErrorEntry> *Damaged, QString *Reason)
{
    if (!Damaged || !QFileInfo::exists(ArchivePath))
        return false;
    const TZipOperation operation;
    QFile file(ArchivePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<TArchiveLayout> layout = readLayout(file);
    if (!layout || layout->Zip64)
        return false;
    bool result = !layout->Walk.EndedEarly && !layout->Walk.Truncated;
    if (const qint64 unread = unreadPastDamage(*layout); Reason)
        *Reason = unread > 0 ? UnreadMembersText(unread, lastReadEntryName(layout->Walk)) : QString();
    bool anyGood = false;
    bool errorReported = false;
    const size_t firstNew = Damaged->size();
    for (size_t i = 0; i < layout->Walk.Records.size(); ++i) {
        const TZipDirectoryRecord &record = layout->Walk.Records[i];
        if (isFolderEntry(record))
            continue;
        const TMemberOutcome outcome = readMember(file, *layout, i, ReadEntryToEnd);
        if (outcome == TMemberOutcome::Good) {
            anyGood = true;
            continue;
        }
        result = false;
        if (outcome == TMemberOutcome::Damaged) {
            errorReported = true;
            Damaged->push_back({record.LocalHeaderOffset, record.LocalHeaderOffset + record.CompressedSize +
                                                              record.NameLength + record.ExtraLength + 30});
        }
    }
    // Nothing read back at all: the archive as a whole is unusable and there is nothing to repair by ranges.
    if (errorReported && !anyGood)
        Damaged->resize(firstNew);
    return result;
}

bool UnZIPArchive(const QString &ArchivePath, const QString &Folder, bool Interactive)
{
    if (!Interactive)
        return UnZIPArchiveResult(ArchivePath, Folder) == UnzipResults::Success;
    if (!QFileInfo::exists(ArchivePath))
        return false;
    const TZipOperation operation;
    const int result = extract(ArchivePath, Folder);
    showResult(result, ArchivePath);
    return countsAsSuccess(result);
}

int UnZIPArchiveResult(const QString &ArchivePath, const QString &Folder, const TExtractOptions &Options)
{
    if (!QFileInfo::exists(ArchivePath))
        return UnzipResults::NotFound;
    const TZipOperation operation;
    return extract(ArchivePath, Folder, Options);
}
