/*
 * Unpacks or tests an archive with libarchive, reporting the outcome as a flag, an error text and,
 * for the interactive call, a message box. The three public functions set up a TRarWalk and pass
 * it through one shared loop, which hands each readable member to a callback: extraction writes it
 * to disk, testing only reads it through. The password callback, the loop and the final message
 * all work on that same TRarWalk, so its settings must be filled in before the walk starts. A
 * failed member usually marks the walk as failed and lets it go on.
 */
#include "transfer/RARArchive.h"

#include <functional>

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include "foundation/AppContext.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/ArchiveDisk.h"
#include "transfer/Rar5Headers.h"

namespace {

constexpr size_t ReadBlock = 65536;
constexpr int MessageSeconds = 30;

// One walk over an archive: its password, what it extracted and the last error.
struct TRarWalk
{
    // Set at the start of the walk, before libarchive can ask for a password, because the question
    // shows it.
    QString ArchiveName;
    bool Quiet = false; // nothing asked or shown
    std::optional<TExtractLimits> Limits;
    bool PasswordAsked = false;
    // Kept here because the callback hands libarchive a pointer into these bytes, which has to
    // outlive the call.
    QByteArray Password;
    qint32 FileCount = 0;
    qint64 TotalBytes = 0;
    QString LastError;
    // Starts true and is only ever lowered, by Fail; a later good member does not restore it, and
    // LastError holds the latest failure.
    bool Result = true;
    TLeftOutMembers LeftOut;

    void Fail(int code)
    {
        Result = false;
        LastError = RarErrorText(code);
    }
};

// libarchive keeps an answer and tries it on every encrypted member by itself; it asks again only after
// that answer failed, and asking the user twice in one walk is not wanted.
const char *passphrase(archive *, void *data)
{
    auto &walk = *static_cast<TRarWalk *>(data);
    if (walk.PasswordAsked || walk.Quiet)
        return nullptr;
    // Set before the dialog opens, so a refused or empty answer also counts as the one question of
    // this walk.
    walk.PasswordAsked = true;
    if (IMainWindowServices *window = AppContext().MainWindow)
        walk.Password = window
                            ->AskPassword(ArchiveText(TLanguageSection::OptionsForm, 15254),
                                          FormatTemplate(ArchiveText(TLanguageSection::UserMessages, 14257),
                                                         walk.ArchiveName))
                            .toUtf8();
    // Null tells libarchive that there is no password to try.
    return walk.Password.isEmpty() ? nullptr : walk.Password.constData();
}

// Called only for outcomes that failed; Good, Kept and Cancelled are handled by the loop before it
// gets here.
int errorOf(TMemberOutcome outcome)
{
    switch (outcome) {
    case TMemberOutcome::Refused:
        return RarErrors::CreateError;
    case TMemberOutcome::DiskFull:
    case TMemberOutcome::OverLimit:
        return RarErrors::WriteError;
    default:
        return RarErrors::CRCError;
    }
}

// Only a ZIP's members can be decrypted; a RAR member's data would read as damage, or as its ciphertext.
bool isEncryptedRarMember(archive *reader, archive_entry *entry, const std::vector<bool> &rar5Encrypted,
                          size_t index)
{
    switch (archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_RAR:
        return archive_entry_is_data_encrypted(entry) > 0;
    case ARCHIVE_FORMAT_RAR_V5:
        return archive_entry_is_data_encrypted(entry) > 0 || (index < rar5Encrypted.size() && rar5Encrypted[index]);
    default:
        return false;
    }
}

using TEntryHandler = std::function<TMemberOutcome(archive *reader, archive_entry *entry)>;

// Runs handle on each member until the archive ends, the user cancels or the disk or limit is
// exhausted. ARCHIVE_WARN still delivers a usable header, so it continues the loop. After the
// loop, any status but ARCHIVE_EOF counts as damage only if nothing failed earlier: a break for a
// full disk leaves ARCHIVE_OK behind, and its WriteError must not be replaced by CRCError.
void walkArchive(const QString &path, TRarWalk &walk, const TEntryHandler &handle)
{
    if (path.isEmpty()) {
        walk.Fail(RarErrors::BadArchive);
        return;
    }
    walk.ArchiveName = QFileInfo(path).fileName();
    archive *reader = archive_read_new();
    archive_read_support_format_rar(reader);
    archive_read_support_format_rar5(reader);
    // A ZIP saved under a RAR name unpacks as well.
    archive_read_support_format_zip(reader);
    archive_read_set_passphrase_callback(reader, &walk, passphrase);
    if (archive_read_open_filename(reader, QFile::encodeName(path).constData(), ReadBlock) != ARCHIVE_OK) {
        walk.Fail(QFileInfo::exists(path) ? RarErrors::BadArchive : RarErrors::OpenError);
        archive_read_free(reader);
        return;
    }
    // Read through a separate file handle, so libarchive's position is untouched. The list is
    // empty for a ZIP or an older RAR, which the index check in isEncryptedRarMember allows for.
    const std::vector<bool> rar5Encrypted = Rar5EncryptedMembers(path);
    archive_entry *entry = nullptr;
    int status = ARCHIVE_OK;
    bool cancelled = false;
    for (size_t index = 0;
         (status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN; ++index) {
        const QString name = QFile::decodeName(archive_entry_pathname(entry));
        if (isEncryptedRarMember(reader, entry, rar5Encrypted, index)) {
            // The continue still advances index, which has to count skipped members too, or the
            // later flags would be matched to the wrong members.
            walk.Fail(RarErrors::EncryptedEntry);
            walk.LeftOut.Add(name, TLeftOutReason::Encrypted);
            continue;
        }
        const TMemberOutcome outcome = handle(reader, entry);
        if (outcome == TMemberOutcome::Good || outcome == TMemberOutcome::Kept)
            continue;
        // A cancelled question ends the walk as a stop does: the result keeps its value.
        cancelled = outcome == TMemberOutcome::Cancelled;
        if (cancelled)
            break;
        walk.Fail(errorOf(outcome));
        if (const std::optional<TLeftOutReason> reason = LeftOutReason(name, outcome))
            walk.LeftOut.Add(name, *reason);
        // These two outcomes would meet the following members as well, whereas a refused or
        // damaged member says nothing about the next.
        if (outcome == TMemberOutcome::DiskFull || outcome == TMemberOutcome::OverLimit)
            break;
    }
    // A header that does not read loses the rest of the archive: that is damage, not success.
    if (status != ARCHIVE_EOF && walk.Result && !cancelled)
        walk.Fail(RarErrors::CRCError);
    archive_read_free(reader);
}

void showResult(const TRarWalk &walk)
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return;
    const QString count = QString::number(walk.FileCount);
    const QString bytes = QString::number(walk.TotalBytes);
    TMessageBox box;
    box.CountdownSeconds = MessageSeconds;
    if (walk.Result) {
        box.Icon = MessageBoxInformation;
        box.Caption = ArchiveText(TLanguageSection::GeneralMessages, 13051);
        box.Text = FormatTemplate(ArchiveText(TLanguageSection::UserMessages, 14259), count, bytes);
    } else {
        box.Icon = MessageBoxWarning;
        box.Caption = ArchiveText(TLanguageSection::GeneralMessages, 13053);
        // The bytes fill both places a translation may put them.
        box.Text =
            FormatTemplate(ArchiveText(TLanguageSection::UserMessages, 14261), walk.LastError, count, bytes, bytes);
        // Members are added to LeftOut only after Fail, so the list needs no place in the success
        // message.
        if (const QString leftOut = walk.LeftOut.Text(); !leftOut.isEmpty())
            box.Text += QStringLiteral("\r\n") + leftOut;
    }
    window->ShowMessageBox(box);
}

void extractInto(const QString &archivePath, const QString &folder, TRarWalk &walk)
{
    // A quiet walk has nobody to answer a question, so it replaces existing files outright.
    TArchiveDiskWriter writer(folder, {walk.Quiet ? TReplacing::Always : TReplacing::Ask, walk.Limits});
    if (!writer.HasFolder()) {
        walk.Fail(RarErrors::CreateError);
        return;
    }
    walkArchive(archivePath, walk, [&](archive *reader, archive_entry *entry) {
        const char *name = archive_entry_pathname(entry);
        if (!name || !*name)
            return TMemberOutcome::Refused;
        const bool isFolder = archive_entry_filetype(entry) == AE_IFDIR;
        const qint64 size = archive_entry_size(entry);
        const TMemberOutcome outcome = writer.Write(reader, entry, QFile::decodeName(name), isFolder);
        // Folders and files the user chose to keep are not counted. A folder, two written files of
        // 100 and 50 bytes and one kept file give FileCount 2 and TotalBytes 150.
        if (outcome == TMemberOutcome::Good && !isFolder) {
            ++walk.FileCount;
            walk.TotalBytes += size;
        }
        return outcome;
    });
}

} // namespace

bool ExtractRarArchive(const QString &ArchivePath, const QString &Folder)
{
    TRarWalk walk;
    extractInto(ArchivePath, Folder, walk);
    showResult(walk);
    return walk.Result;
}

bool ExtractRarArchiveQuietly(const QString &ArchivePath, const QString &Folder,
                              const std::optional<TExtractLimits> &Limits)
{
    TRarWalk walk;
    walk.Quiet = true;
    walk.Limits = Limits;
    extractInto(ArchivePath, Folder, walk);
    return walk.Result;
}

// Quiet stays false, so a test may ask for a password too. ErrorText is overwritten even on
// success, then with an empty text.
bool TestRarArchive(const QString &ArchivePath, QString &ErrorText)
{
    TRarWalk walk;
    walkArchive(ArchivePath, walk, ReadEntryToEnd);
    ErrorText = walk.LastError;
    return walk.Result;
}
