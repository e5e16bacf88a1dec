/*
 * Runs one FTP transfer, of a file or of a folder's listing, on top of TDownloadFile. Start resets
 * the state, takes a login and asks for a section; the methods that take a slot apply what that
 * section learned from the server. Replies pass through ParseSizeAndDate into ApplySizeReply,
 * which compares them with Size and LastModified and then goes on, restarts or stops. The
 * one-second tick weighs ErrorCount against a limit and ends the transfer beyond it. The owner and
 * its options may be missing, and the code then falls back to defaults.
 */
#include "transfer/DownloadFTPFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include "foundation/AppContext.h"
#include "foundation/DateTimeValue.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "transfer/ShownReasons.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "services/MainWindowServices.h"
#include "services/SiteExplorerServices.h"
#include "transfer/DownloadHistory.h"
#include "transfer/FTPListing.h"
#include "transfer/HTTPResponseAnalysis.h"
#include "transfer/PartialFileNames.h"
#include "transfer/ProxyChoice.h"
#include "transfer/ZIP.h"

namespace {

// The calls of AnySectionReceiving between two clearings of the sections' received flags: 40 calls
// count down to 0 and the next one clears.
constexpr qint32 ReceivingResetCalls = 40;
constexpr qint32 DownloadTimeStep = 5;
constexpr int ErrorBalloonKind = 1;
constexpr int DownloadFTPFileHelpLinkText = 32303;
constexpr int DownloadFTPFileSameFileText = 20119;
constexpr int DownloadFTPFileFoundInHistoryText = 20120;
constexpr int DownloadFTPFileInformationCaptionText = 13054;
constexpr int QuestionSeconds = 60;
constexpr qint32 ZipTailSize = 22; // the end record of a ZIP archive
const QString RemoteDateFormat = QStringLiteral("MM/dd/yyyy hh:mm:ss");

// Empty, non-numeric and overflowing text all give 0, which the callers read as "no size found".
qint64 numberOr0(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

// The words of a listing line, at most 13; the file's name stays one word even when it holds blanks.
QStringList listingWords(const QString &line, const QString &name)
{
    QStringList words;
    QString rest = line.trimmed();
    while (!rest.isEmpty()) {
        const qsizetype blank = rest.indexOf(u' ');
        // With the name "my file.txt", "-rw-r--r-- 1 u g 5 Mar 15 2021 my file.txt" gives 9 words,
        // the last being the whole name. Size and date are found by counting back from the end, so
        // a name split at its blank would shift them. After 12 words the rest becomes the 13th
        // unsplit.
        if ((!name.isEmpty() && rest.startsWith(name)) || blank < 0 || words.size() == 12) {
            words << rest;
            break;
        }
        words << rest.left(blank);
        rest = rest.mid(blank + 1).trimmed();
    }
    return words;
}

// Needs at least one word, which ParseSizeAndDate makes sure of. Three layouts are tried in turn,
// each only while the size is still 0.
qint64 listingSize(const QStringList &words)
{
    const qsizetype count = words.size();
    qint64 size = 0;
    if ((words[0].contains(QLatin1String("r-")) || words[0].contains(QLatin1String("rw"))) && count > 4)
        size = numberOr0(words[4]);
    // Five from the end stands just before month, day, time and name. In "-rw-r--r-- 1 u 5 Mar 15
    // 2021 a.txt", which has no group, word 4 is "Mar" and reads as 0, but of the 8 words number 3
    // is the size 5.
    if (size == 0 && count > 6)
        size = numberOr0(words[count - 5]);
    // The four-word layout, date, time, size and name: "12-31-99 10:30PM 1234 a.txt" gives 1234.
    if (size == 0 && count == 4)
        size = numberOr0(words[2]);
    return size;
}

// "Mar 15 10:30" (this year, or the last when that lies ahead) or "Mar 15 2021".
QDateTime monthNameDate(const QStringList &words, const QDateTime &now)
{
    const qsizetype count = words.size();
    if (count < 4)
        return {};
    // The places are counted from the end because the columns before the month vary; this relies
    // on the name being the one last word.
    const int month = MonthFromName(words[count - 4]);
    if (month < 1)
        return {};
    const QString last = words[count - 2];
    const int day = words[count - 3].toInt();
    // A colon tells a time of day from a year, as listings show one or the other in this column.
    const qsizetype colon = last.indexOf(u':');
    if (colon < 0)
        return QDateTime(QDate(last.toInt(), month, day), QTime(0, 0));
    const QTime time(last.left(colon).toInt(), last.mid(colon + 1, 2).toInt());
    QDateTime date(QDate(now.date().year(), month, day), time);
    // Read on 10 January 2024, "Mar 15 10:30" first becomes 15 March 2024, which lies ahead, so it
    // is taken as 15 March 2023.
    if (date > now)
        date = QDateTime(QDate(now.date().year() - 1, month, day), time);
    return date;
}

// "12-31-99" (two-digit years of 50 or less are this century's) or "12-31-1999", with "-" or "/".
QDate numericDate(const QStringList &words)
{
    for (const QChar separator : {u'-', u'/'}) {
        for (const QString &word : words) {
            const qsizetype first = word.indexOf(separator);
            // The same separator has to stand again three characters on, which fixes the day at
            // two digits: in "12-31-99" the two are at 2 and 5.
            if (first < 0 || word.mid(first + 3, 1) != separator)
                continue;
            const int month = word.left(2).toInt();
            const int day = word.mid(first + 1, 2).toInt();
            // The length decides the form: "12-31-99" has 8 characters and gives 99, so 1999,
            // while "12-31-1999" has 10 and its year is read whole.
            int year = word.mid(first + 4, word.size() < 9 ? 2 : 4).toInt();
            if (word.size() < 9)
                year += year <= 50 ? 2000 : 1900;
            return QDate(year, month, day);
        }
    }
    return {};
}

// "10:30", "10:30PM": twelve o'clock marked am is midnight, marked pm noon.
std::optional<QTime> timeOfDay(const QStringList &words)
{
    for (const QString &word : words) {
        const qsizetype colon = word.indexOf(u':');
        if (colon < 0)
            continue;
        int hour = word.left(colon).toInt();
        const bool pm = word.contains(QLatin1String("pm"), Qt::CaseInsensitive);
        const bool am = word.contains(QLatin1String("am"), Qt::CaseInsensitive);
        // "10:30PM" becomes 22:30 and "12:15AM" 0:15. The minutes are only the two characters
        // after the colon, so the suffix never gets into them.
        if (pm && hour < 12)
            hour += 12;
        else if (am && hour == 12)
            hour = 0;
        return QTime(hour, word.mid(colon + 1, 2).toInt());
    }
    return std::nullopt;
}

// A month's name is tried first, then the numeric form. A numeric date without a time means
// midnight, a time without a date means today, and neither gives an invalid value, which leaves
// the entry undated.
QDateTime listingDate(const QStringList &words, const QDateTime &now)
{
    if (const QDateTime named = monthNameDate(words, now); named.isValid())
        return named;
    const QDate date = numericDate(words);
    const std::optional<QTime> time = timeOfDay(words);
    if (!time)
        return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    return QDateTime(date.isValid() ? date : now.date(), *time);
}

// A stored remote date: the fixed form, or the locale's short form an older record holds.
QDateTime readRemoteDate(const QString &text)
{
    const QDateTime fixed = QDateTime::fromString(text, RemoteDateFormat);
    if (fixed.isValid())
        return fixed;
    // The short form's two-digit years read as 19xx; no server listed files from before 1950.
    const QDateTime local = QLocale().toDateTime(text, QLocale::ShortFormat);
    // A stored "3/15/21" read as 1921 becomes 2021. Text in neither form stays invalid, and
    // sizeOrDateChanged then reports no change of date.
    return local.isValid() && local.date().year() < 1950 ? local.addYears(100) : local;
}

} // namespace

// Reads three kinds of text: a "213" reply, the reply that opens a transfer, and a line of a
// listing. Size 0 and an empty Date mean that nothing was found; only a listing line can give a
// date.
TFTPSizeAndDate ParseSizeAndDate(const QString &text, const QString &name, bool fromTransfer,
                                 const QDateTime &now)
{
    TFTPSizeAndDate result;
    if (text.startsWith(QLatin1String("213"))) {
        // Skips the code and its blank, and drops whatever follows the number: "213 1048576 x"
        // gives 1048576.
        QString rest = text.mid(4);
        const qsizetype blank = rest.indexOf(u' ');
        if (blank > 0)
            rest = rest.left(blank);
        result.Size = numberOr0(rest.trimmed());
        return result;
    }
    if (fromTransfer) {
        // Only a statement of bytes: digits in parentheses may be the file name's own ("x (5).bin").
        static const QRegularExpression bytes(QStringLiteral("^\\((\\d+) bytes\\)"),
                                              QRegularExpression::CaseInsensitiveOption);
        // Only the last parenthesis is looked at: "150 Opening x (5).bin (1048576 bytes)" gives
        // 1048576, and "150 Opening x (5).bin" gives 0.
        const QRegularExpressionMatch match = bytes.match(text.mid(text.lastIndexOf(u'(')));
        result.Size = match.hasMatch() ? numberOr0(match.captured(1)) : 0;
        return result;
    }
    // The size in a link's line is that of the link itself and not of the file it leads to, so
    // both size and date stay unknown.
    if (text.contains(QLatin1String(" -> ")))
        return result; // a link
    const QStringList words = listingWords(text, name);
    if (words.isEmpty())
        return result;
    result.Size = listingSize(words);
    const QDateTime date = listingDate(words, now);
    if (date.isValid())
        result.Date = date.toString(RemoteDateFormat);
    return result;
}

TDownloadFTPFile::TDownloadFTPFile(IHTTPTransferOwner *Owner) : TDownloadFile(Owner), FTPOwner(Owner) {}

TDownloadFTPFile::~TDownloadFTPFile()
{
    // The sections reach back into this object while they go.
    ClearSectionSlots();
}

// The cast is unchecked, so only TDownloadFTPSection objects may go into the slots, as
// OpenRequestedSection does. An empty slot gives null, which callers test for.
TDownloadFTPSection *TDownloadFTPFile::FTPSection(qint32 slot) const
{
    return static_cast<TDownloadFTPSection *>(SectionInSlot(slot));
}

const TProgrammOptions *TDownloadFTPFile::options() const
{
    return FTPOwner ? FTPOwner->Options() : nullptr;
}

TProgrammOptions &TDownloadFTPFile::Options()
{
    // One object serves all transfers without a record, so a change made through the returned
    // reference shows in each of them. SaveOptions does not store it.
    static TProgrammOptions defaults; // a transfer without a record runs on the factory values
    TProgrammOptions *values = FTPOwner ? FTPOwner->Options() : nullptr;
    return values ? *values : defaults;
}

void TDownloadFTPFile::SaveOptions()
{
    if (TProgrammOptions *values = FTPOwner ? FTPOwner->Options() : nullptr)
        values->Save();
}

QString TDownloadFTPFile::HTTPVersion() const
{
    return options() ? options()->HTTPVer : QStringLiteral("HTTP/1.1");
}

qint32 TDownloadFTPFile::ErrorLimit() const
{
    // Without options the limit is 0, so the first error ends the transfer. Folder listings have a
    // limit of their own.
    if (!options())
        return 0;
    return IsListingFolder() ? options()->MaxNumberRestartAttemptFTPExp : options()->MaxNumberRestartAttempt;
}

qint32 TDownloadFTPFile::AttemptPause() const
{
    return options() ? options()->AttemptPause : 0;
}

QString TDownloadFTPFile::text(TLanguageSection section, int id) const
{
    return Owner ? Owner->LanguageText(section, id) : QString();
}

qint32 TDownloadFTPFile::logIDOf(qint32 slot) const
{
    const TDownloadFTPSection *section = slot >= 0 && slot < SectionSlotCount ? FTPSection(slot) : nullptr;
    return section ? section->LogTabID() : 0;
}

// --- Start and stop ---

void TDownloadFTPFile::Start()
{
    const THandlerScope scope(*this);
    PathListed = false;
    DialUpWait = false;
    PendingFolder = nullptr;
    // The old sections go and the count is zeroed together, since RequestSection compares
    // ActiveSections with the limit and a stale count would keep the first section from opening.
    ClearSectionSlots();
    ActiveSections = 0;
    if (!URL)
        return;
    // Has to come before the first section is opened, because Setup hands the section this URL
    // with its login.
    takeSiteRuleLogin();
    TDownloadFile::Start();
    Limits.AppliedSectionLimit = GetMaxSections(false);
    // RequestSection does nothing in any other state, so this has to be set before it is called.
    SetState(TransferStates::Downloading);
    RequestSection();
}

void TDownloadFTPFile::takeSiteRuleLogin()
{
    // A login in the address itself wins over the site rule. Once a rule's login is written into
    // the URL, HasUserInfo is set and a later Start keeps it.
    if (URL->HasUserInfo || !SiteRules)
        return;
    const std::optional<TSiteLogin> login = SiteRuleLoginFor(SiteRules, *URL, URL->URL);
    if (!login || login->User.isEmpty())
        return;
    URL->HasUserInfo = true;
    URL->User = login->User;
    URL->Password = login->Password;
}

void TDownloadFTPFile::Stop(bool requeue)
{
    TDownloadFile::Stop(requeue);
}

void TDownloadFTPFile::StopWithError(bool retry)
{
    const THandlerScope scope(*this);
    if (retry && Owner && options() && options()->UseErrorIgnoring) {
        Owner->MarkForRetry();
        Owner->CloseProgressWindow();
    }
    PathListed = false;
    SetState(TransferStates::Error);
    // Both the folder being listed and the one waiting behind it are told, with code 0.
    // PendingFolder is emptied before any host is called, so a host that calls back does not find
    // it still waiting.
    for (IFileFolder *folder : {ListedFolder, std::exchange(PendingFolder, nullptr)})
        if (folder && folder->Host())
            folder->Host()->OnFolderListFailed(folder, 0);
}

// --- Sections ---

void TDownloadFTPFile::RequestSection()
{
    const THandlerScope scope(*this);
    if (ActiveSections >= GetMaxSections(false) || State != TransferStates::Downloading)
        return;
    // While the connection is down no section is opened and the request is dropped here;
    // DialUpWait tells that one is still owed.
    if (waitForDialUp())
        return;
    TDownloadFile::RequestSection();
}

bool TDownloadFTPFile::waitForDialUp()
{
    const TProgrammOptions *values = options();
    IMainWindowServices *window = AppContext().MainWindow;
    if (!values || !values->UseDialUp || !window || window->IsConnectionUp())
        return false;
    // With no connection name nothing is dialled and DialUpWait is left alone, but the result is
    // still true, so no section opens while the line is down.
    if (!values->DialUpConnectionName.isEmpty()) {
        DialUpWait = true;
        window->StartDialUp();
    }
    return true;
}

void TDownloadFTPFile::OpenRequestedSection()
{
    // Without a known size a further part starts at a guess that may lie past the end, where servers refuse
    // the transfer again and again: one section fetches such a file to its end.
    if (Size == 0 && ActiveSections > 0)
        return;
    const qint32 part = AllocatePart();
    if (part < 0)
        return;
    const qint32 logID = Owner ? Owner->NewSectionLogID() : 0;
    auto created = std::make_unique<TDownloadFTPSection>(this, logID);
    // The plain pointer is taken before the move, which leaves the unique_ptr empty; from then on
    // the slot owns the section.
    TDownloadFTPSection *section = created.get();
    const qint32 slot = AddSection(std::move(created));
    if (slot < 0)
        return; // every slot is taken
    // The section needs its slot, address, proxy and part before Connect starts it.
    section->Setup(slot, URL.get(), Proxy, part);
    AddLog(logID, TLogKind::Information, QStringLiteral("Start new section [%1]").arg(slot + 1));
    section->Connect();
    if (Owner)
        Owner->AddLogTab(logID);
}

bool TDownloadFTPFile::AnySectionReceiving() const
{
    // Two or more active sections count as receiving without a look at their flags, and the
    // countdown stands still meanwhile.
    if (ActiveSections >= 2)
        return true;
    // The answer is taken before the flags are cleared, so the call that clears them still reports
    // the data that came in before.
    const bool receiving = TDownloadFile::AnySectionReceiving();
    if (ReceivingResetCountdown > 0) {
        --ReceivingResetCountdown;
        return receiving;
    }
    // Data that stopped flowing no longer counts once the flags start afresh.
    for (qint32 slot = 0; slot < SectionSlotCount; ++slot)
        if (TDownloadFTPSection *section = FTPSection(slot))
            section->ClearReceived();
    ReceivingResetCountdown = ReceivingResetCalls;
    return receiving;
}

bool TDownloadFTPFile::CanReuseConnection()
{
    return State == TransferStates::Downloading && ActiveSections == 1;
}

void TDownloadFTPFile::ListNextFolder(IFileFolder *folder)
{
    const THandlerScope scope(*this);
    // Without exactly one active section in a running download there is no connection to go on
    // with, so the folder gets a fresh Start.
    if (!CanReuseConnection()) {
        ListedFolder = folder;
        URL->Document = folder->Path();
        Start();
        return;
    }
    for (qint32 slot = 0; slot < SectionSlotCount; ++slot) {
        if (TDownloadFTPSection *section = FTPSection(slot)) {
            if (section->ListReplyPending()) {
                PendingFolder = folder; // listed once the last listing is settled (FolderListed)
                return;
            }
            ListedFolder = folder;
            URL->Document = folder->Path();
            // The new path has not been listed yet; the flag belongs to the folder before it. The
            // connection and its login are kept, and only the listing is asked for anew.
            PathListed = false;
            DialUpWait = false;
            section->ListAgain();
            return;
        }
    }
}

// --- The one-second tick ---

void TDownloadFTPFile::OnErrorSecond()
{
    if (!FTPOwner)
        return;
    // Time is passed on in lumps: four ticks only count, the fifth adds 5 seconds and starts again
    // from 0.
    if (++secondsCounted == DownloadTimeStep) {
        FTPOwner->AddDownloadTime(DownloadTimeStep);
        secondsCounted = 0;
    }
    // AnySectionReceiving stands last in the test below, so this tick moves its countdown only in
    // seconds when the errors are above this limit.
    const qint32 maxErrors = options() ? options()->MaxNumberRestartAttempt : 0;
    // Flowing data forgive the errors, but only data that a later attempt need not fetch again: a listing
    // that breaks off starts again from nothing, and so does a file on a server without REST.
    if (ErrorCount > maxErrors && !IsListingFolder() && KeepsBrokenParts() && AnySectionReceiving())
        ErrorCount = 0;
    const qint32 limit = ErrorLimit();
    // The count has to go above the limit: with a limit of 3 the fourth error ends the download. A
    // size query ends at its first error.
    if (ErrorCount > limit || (IsSizeQuery() && ErrorCount > 0)) {
        reachErrorLimit(limit);
        return;
    }
    for (qint32 slot = 0; slot < SectionSlotCount; ++slot)
        if (TDownloadFTPSection *section = FTPSection(slot))
            section->OnTick();
}

void TDownloadFTPFile::reachErrorLimit(qint32 limit)
{
    if (IsSizeQuery())
        AddLog(0, TLogKind::Information, QStringLiteral("Error while get size. Download stopped"));
    else
        AddLog(0, TLogKind::Information,
               QStringLiteral("Maximum number of errors (%1) for one download reached").arg(limit));
    // Without this the next tick would find the count still above the limit and report the failure
    // again.
    ErrorCount = 0;
    const QString help = PortalSite().HelpFileName;
    const QString linkText = text(TLanguageSection::OtherForms, DownloadFTPFileHelpLinkText);
    // No text of its own: the notice names the failure as the row does.
    if (Owner)
        Owner->ShowBalloon(ErrorBalloonKind, QString(), linkText,
                           help + (LastSocketError > 0 ? QStringLiteral("::/download_error_code.htm")
                                                       : QStringLiteral("::/download_error_other.htm")));
    StopWithError(true);
}

// --- What the replies taught ---

bool TDownloadFTPFile::acceptsSize(qint64 size, bool fromTransferStart) const
{
    // For a reply to the size query: a positive size is always taken, a zero only while no size is
    // known, so a server without an answer cannot wipe out a known size.
    if (!fromTransferStart)
        return size > 0 || Size == 0;
    // At the start of a transfer a confirmed size is kept when the reply names none or the same
    // one. A different positive size gets through, so that ApplySizeReply can notice the change.
    return !((size <= 0 || size == Size) && SizeConfirmed);
}

// Dates compare as dates: the same moment in another form (an older record's locale text) is no change.
bool TDownloadFTPFile::sizeOrDateChanged(qint64 size, const QString &date) const
{
    if (Size != 0 && Size != size)
        return true;
    // Mirrors can carry the same file under different dates, so with mirrors only the size is
    // compared.
    const bool mirrors = Owner && Owner->HasMirrors();
    if (!options() || !options()->UseCheckLastModified || mirrors || LastModified.isEmpty() || date.isEmpty())
        return false;
    const QDateTime known = readRemoteDate(LastModified);
    return known.isValid() && known != QDateTime::fromString(date, RemoteDateFormat);
}

// The result tells whether a size is known, not whether the download goes on: true is also
// returned after a stop for a file already downloaded and after a failed check of disk space.
bool TDownloadFTPFile::ApplySizeReply(qint32 slot, const QString &reply, bool fromTransferStart,
                                      const QString &fileName)
{
    const THandlerScope scope(*this);
    // DataWentPastSize found the stated size to be wrong. Taking it again would cut the file at
    // the same place and restart it over and over.
    if (SizeByDataEnd)
        return false;
    const QString firstLine = reply.section(u'\n', 0, 0).trimmed();
    const TFTPSizeAndDate found =
        ParseSizeAndDate(firstLine, fileName, fromTransferStart, QDateTime::currentDateTime());
    const TDownloadFTPSection *section = slot >= 0 && slot < SectionSlotCount ? FTPSection(slot) : nullptr;
    const qint32 part = section ? section->Part() : -1;
    if (!acceptsSize(found.Size, fromTransferStart)) {
        if (!fromTransferStart) {
            // The size query gave nothing usable, so the reply that opens the transfer may still
            // state or correct the size.
            SizeConfirmed = false;
            if (part >= 0)
                SetPartStartFromReply(part, QString());
        }
        return Size > 0;
    }
    SizeConfirmed = true;
    if (Owner)
        Owner->SetSize(found.Size);
    // Has to run before Size and LastModified are overwritten below, since it compares the reply
    // with them.
    if (sizeOrDateChanged(found.Size, found.Date)) {
        restartAfterChange(slot);
        return false;
    }
    if (completedFileNamed()) {
        Stop(false); // an earlier check found the file already downloaded
        return true;
    }
    Size = found.Size;
    const bool mirrors = Owner && Owner->HasMirrors();
    if (!mirrors && !found.Date.isEmpty()) {
        LastModified = found.Date;
        if (FTPOwner)
            FTPOwner->SetLastModified(found.Date);
    }
    if (ActiveSections == 1) {
        SetFileSize(Size);
        if (part >= 0)
            SetPartStartFromReply(part, QString());
        if (!IsSizeQuery() && alreadyDownloaded())
            return true;
        if (Size > 0 && Size != OpenEnd && !DiskSpaceChecked && State == TransferStates::Downloading &&
            !completedFileNamed()) {
            // Set before the check, so a later reply does not repeat a check that failed.
            DiskSpaceChecked = true;
            if (!CheckDiskSpace())
                return true;
        }
        // OpenEnd also marks a part whose end is unknown, so a file of that size could not be told
        // from one without a size.
        if (Size == OpenEnd) {
            AddLog(0, TLogKind::Error, QStringLiteral("File size too big. Can't download this file"));
            ShowReason({ShownReasonText::FileTooBig, {}});
            StopWithError(false);
        }
    }
    const bool known = Size > 0;
    if (!known && !fromTransferStart)
        SizeConfirmed = false;
    return known;
}

// A pending name stands for a finished copy on disk. The "no" answers to the questions below set
// it, and restartAfterChange clears it.
bool TDownloadFTPFile::completedFileNamed() const
{
    return Owner && !Owner->GetPendingFileName().isEmpty();
}

// The file may be on disk already, under the target's name or, by the history, elsewhere: the user
// decides whether it comes again. True when the download stopped or restarted for it.
bool TDownloadFTPFile::alreadyDownloaded()
{
    if (!FTPOwner || Size <= 0 || Size == OpenEnd || !FTPOwner->GetCheckExistingFile() || completedFileNamed() ||
        State != TransferStates::Downloading)
        return false;
    const QString target = CleanFileName(FTPOwner->GetTargetPath(QString(), false), true);
    const QFileInfo existing(target);
    // A partial file beside the target means that this download was already under way, so it is
    // continued without a question.
    if (existing.isFile() && existing.size() == Size && !QFileInfo::exists(GetPartialPath())) {
        // With an ID above 0 no question is put, which counts as "no": the existing file is taken
        // as the finished one. Such downloads skip the history as well.
        const bool ask = FTPOwner->GetImgSrcForID() <= 0;
        if (askAboutDownloadedFile(
                QStringLiteral("File with same name and size already downloaded"),
                DownloadFTPFileSameFileText,
                FormatTemplate(text(TLanguageSection::DownloadMessages, DownloadFTPFileSameFileText), target,
                               SizeToText(2, 1, Size)),
                ask)) {
            // The file there may be another address's: the new copy goes beside it, never over it.
            if (const QString named = FTPOwner->TakeFreeTargetName(); !named.isEmpty())
                SetPartialPath(named + PartialFileSuffix);
        }
        // True for both answers: the download was either restarted or stopped as complete, and
        // ApplySizeReply must not go on with it.
        return true;
    }
    const TProgrammOptions *values = options();
    if (FTPOwner->GetImgSrcForID() > 0 || !values || !values->UseSearchFileInHistory || !History ||
        QFileInfo::exists(GetPartialPath()))
        return false;
    const QString found = History->FindDownloadedFile(URL->URL, Size);
    if (found.isEmpty())
        return false;
    const QString message =
        FormatTemplate(text(TLanguageSection::DownloadMessages, DownloadFTPFileFoundInHistoryText),
                       CleanFileName(FTPOwner->GetDisplayFileName(), false), SizeToText(2, 1, Size), found);
    if (askAboutDownloadedFile(
            QStringLiteral("File with same name and size already downloaded (Found in History)"),
            DownloadFTPFileFoundInHistoryText, message, true))
        return true;
    // The record is pointed at the copy found in the history. The order matters, as the pending
    // name is read back from the file name just set.
    FTPOwner->SetFileName(found);
    FTPOwner->SetSaveDir(NormalizeDir(QFileInfo(found).path()));
    FTPOwner->SetPendingFileName(FTPOwner->GetFileName());
    return true;
}

// Stops the download and asks whether it comes again; yes restarts it (true), no leaves it complete
// under the file it names.
bool TDownloadFTPFile::askAboutDownloadedFile(const QString &logText, int questionID, const QString &message,
                                              bool ask)
{
    // Cleared before a possible Restart, so the restarted download does not put the same question
    // again. The caller has already made sure that FTPOwner is there.
    FTPOwner->SetCheckExistingFile(false);
    AddLog(0, TLogKind::Information, logText);
    // Paired with HoldScheduler(true) at the end; no path may return between the two.
    FTPOwner->HoldScheduler(false);
    Stop(false);
    IMainWindowServices *window = AppContext().MainWindow;
    // Stays false when nothing is asked or there is no main window, so the file then counts as
    // complete.
    bool again = false;
    if (ask && window) {
        TMessageBox box;
        box.Icon = MessageBoxQuestion;
        box.Caption =
            text(TLanguageSection::GeneralMessages, DownloadFTPFileInformationCaptionText) + u' ' + URLAsShown(URL->URL);
        box.Text = message;
        box.CountdownSeconds = QuestionSeconds;
        box.Buttons = QStringLiteral("YES NO");
        box.DefaultButton = QStringLiteral("NO");
        again = window->ShowMessageBoxOnce(questionID, box) == MessageBoxYes;
    }
    // For a file found in the history the pending name is left to alreadyDownloaded, which first
    // has to move the record to the found file.
    if (again)
        Restart(quint8(1));
    else if (questionID == DownloadFTPFileSameFileText)
        FTPOwner->SetPendingFileName(FTPOwner->GetFileName());
    FTPOwner->HoldScheduler(true);
    return again;
}

void TDownloadFTPFile::restartAfterChange(qint32 slot)
{
    // A mirror is tried before the data are given up, but not when a finished copy is already
    // named.
    if (!completedFileNamed() && SwitchToNextMirror())
        return;
    // A name left here would make ApplySizeReply stop the restarted download at its first size
    // reply.
    if (Owner)
        Owner->SetPendingFileName(QString());
    // The old size and date are forgotten, or the next reply would differ from them again and
    // cause another restart.
    Size = 0;
    LastModified.clear();
    if (FTPOwner)
        FTPOwner->SetLastModified(QString());
    AddLog(logIDOf(slot), TLogKind::Information,
           QStringLiteral("Restart download. File size or date already changed"));
    Restart(quint8(1));
}

// Whatever gave the size, the file is fetched again from its start, its end told by the end of its data
// alone: the file is never complete at a size it does not have.
void TDownloadFTPFile::DataWentPastSize(qint32 slot)
{
    const THandlerScope scope(*this);
    AddLog(
        logIDOf(slot), TLogKind::Information,
        QStringLiteral("The file is bigger than its size of %1 bytes: download again to the end of its data")
            .arg(Size));
    // All three steps are needed in this order: the flag makes ApplySizeReply ignore later sizes,
    // size 0 keeps OpenRequestedSection to one section, and only then may the restart begin. The
    // log above comes first because it prints the old size.
    SizeByDataEnd = true;
    SetSize(0);
    Restart(quint8(1));
}

void TDownloadFTPFile::MarkResumable()
{
    const THandlerScope scope(*this);
    if (FTPOwner) {
        FTPOwner->InitFileName();
        // The record gets mode 2 here and mode 1 in MarkNotResumable; RangesSupported holds the
        // same answer for the transfer itself.
        FTPOwner->SetResumeMode(TResumeMode(2));
    }
    RangesSupported = true;
}

void TDownloadFTPFile::MarkNotResumable(qint32 slot)
{
    const THandlerScope scope(*this);
    RangesSupported = false;
    // Reading the end of an archive first needs a transfer that starts in mid-file, which this
    // server refuses.
    if (ZIP)
        ZIP->SetState(ZipStates::Impossible);
    // With a single section the partial file is reset, as its data cannot be continued. With
    // several, only the refused section is stopped and what the others fetched is left alone.
    if (ActiveSections == 1) {
        if (FTPOwner) {
            FTPOwner->InitFileName();
            FTPOwner->SetResumeMode(TResumeMode(1));
        }
        PartialFile.ResetFile();
        StopSections(slot);
    } else if (TDownloadFTPSection *section = FTPSection(slot)) {
        section->Stop();
    }
}

// The first data of this part ask for one more section.
void TDownloadFTPFile::NoteSectionPart(qint32 slot)
{
    if (const TDownloadFTPSection *section = slot >= 0 && slot < SectionSlotCount ? FTPSection(slot) : nullptr)
        SetReRequestPart(section->Part());
}

void TDownloadFTPFile::SetPartStartFromReply(qint32 part, const QString &reply)
{
    const THandlerScope scope(*this);
    TPart &target = Parts[part];
    // A part whose start and position are both set is already placed; only negative values are
    // filled in below.
    if (target.Start >= 0 && target.Position >= 0)
        return;
    if (target.End != OpenEnd || Size > 0) {
        if (target.End == OpenEnd)
            target.End = Size;
        qint64 base = 0;
        if (target.End > 0) {
            // With Size 1000 and an open end, End becomes 1000 and base 978, so an unplaced part
            // covers the last 22 bytes, from 978 on.
            base = target.End - ZipTailSize;
            if (target.Start < 0)
                target.Start = target.Position = base;
            if (target.Position < 0)
                target.Position = base;
            // The first free part is made to end where the tail begins, so the two do not fetch
            // the same bytes: 978 in the example.
            for (qint32 i = 0; i < PartCount; ++i) {
                if (Parts[i].IsFree()) {
                    Parts[i].End = base;
                    break;
                }
            }
        }
        // Base is 0 when the end is 0, and also when the end is exactly 22; in both cases there is
        // nothing ahead of the tail to fetch separately.
        if (ZIP)
            ZIP->SetState(base != 0 ? ZipStates::TailHonoured : ZipStates::Impossible);
    } else if (reply == QLatin1String("REST")) {
        // With neither an end nor a size there is no tail to aim at, so the part begins at 0.
        // Replies other than "REST" leave it unplaced.
        if (target.Start < 0)
            target.Start = target.Position = 0;
        if (target.Position < 0)
            target.Position = 0;
        if (ZIP)
            ZIP->SetState(ZipStates::Impossible);
    }
}

void TDownloadFTPFile::AskLogin(const QString &reply)
{
    if (FTPOwner)
        FTPOwner->AskForRefusedLogin(reply, URL ? *URL : TURL(QString()));
}

// --- Folders ---

bool TDownloadFTPFile::FolderListInProgress() const
{
    return ListedFolder && ListedFolder->ListState() == lsListing;
}

qint32 TDownloadFTPFile::ListedFolderKind() const
{
    return ListedFolder ? ListedFolder->Kind() : 0;
}

void TDownloadFTPFile::SetListedFolderKind(qint32 kind)
{
    if (ListedFolder)
        ListedFolder->SetKind(kind);
}

void TDownloadFTPFile::FolderListed()
{
    // Only a listing still in progress becomes listed; a state set in the meantime is not
    // overwritten.
    if (FolderListInProgress())
        ListedFolder->SetListState(lsListed);
    // Emptied before the call, because ListNextFolder may put a folder there again.
    if (IFileFolder *next = std::exchange(PendingFolder, nullptr))
        ListNextFolder(next);
}

void TDownloadFTPFile::OnFolderListFailed(qint32 code, const QString &reply)
{
    // Only code 1 shows the server's words as the reason; the host is told of every code. A
    // waiting PendingFolder is not touched here, unlike in StopWithError.
    if (code == 1)
        ShowReason({ShownReasonText::FolderRefusedSaying, {reply}});
    if (ListedFolder && ListedFolder->Host())
        ListedFolder->Host()->OnFolderListFailed(ListedFolder, code);
}

QStringList TDownloadFTPFile::ParseListing(const QString &text)
{
    const THandlerScope scope(*this);
    ErrorCount = 0;
    const TDateTime now = dateTimeValueNow();
    // A folder's entries go straight into ListedFolder, so the empty result here does not mean an
    // empty folder. Otherwise the caller gets the lines themselves.
    if (IsListingFolder()) {
        TFTPListing::MergeInto(ListedFolder, text, now, LastNameColumn);
        return {};
    }
    TFTPListing listing(now, LastNameColumn);
    return listing.ListLines(text);
}

void TDownloadFTPFile::RestartWithURL(const QString &url)
{
    const THandlerScope scope(*this);
    const TURL target(url);
    if (!target.Valid || !FTPOwner)
        return;
    // A folder fetched before is asked about as a folder, before anything of it is fetched, and its entry
    // keeps the one download it has.
    if (FTPOwner->FolderEntriesKnown({url})) {
        FTPOwner->AddFolderFiles({url}, TDownloadFile::AllFromFolder != 0);
        DeleteFromList();
        return;
    }
    // The one entry lands as the entries of a folder of several do: in the folder's own folder, under its
    // own name rather than the stand-in name the folder's download had.
    const QString folder = FTPOwner->GetFolderTarget();
    FTPOwner->SetURL(url);
    FTPOwner->SetSaveDir(folder);
    const QString path = FTPOwner->GetTargetPath(target.FileName, true);
    SetSource(target, Proxy, path, Size, LastModified, TDownloadFile::PostData, TDownloadFile::AllFromFolder,
              true);
    AddLog(0, TLogKind::Information, QStringLiteral("Restart download"));
    FTPOwner->SetFileName(QString());
    FTPOwner->InitFileName();
    FTPOwner->RefreshNameView();
    // Restart gets 0 where SetSource has just set a new source, here and for mirrors, and 1 where
    // the same address is fetched again.
    Restart(quint8(0));
}

QString TDownloadFTPFile::FolderTarget()
{
    return FTPOwner ? FTPOwner->GetFolderTarget() : QString();
}

void TDownloadFTPFile::AddFolderFiles(const QStringList &urls, bool allFromFolder)
{
    if (FTPOwner)
        FTPOwner->AddFolderFiles(urls, allFromFolder);
}

// --- Mirrors ---

bool TDownloadFTPFile::takeMirrorsProxy(const TURL &mirror)
{
    // True means that the FTP transfer can go on with the mirror. Proxy is read only after
    // PrepareTransfer, which may have changed it, and port 0 counts as no proxy.
    if (!FTPOwner || !URL || !ProxyChoiceMayChange(*URL, mirror))
        return true;
    FTPOwner->PrepareTransfer(mirror);
    // A plain HTTP proxy carries FTP only in an HTTP transfer, which the record starts on the switch.
    return !Proxy || Proxy->Port == 0 || Proxy->ProxyType != ptHTTP;
}

qint32 TDownloadFTPFile::RestartWithMirror(const QString &url)
{
    const THandlerScope scope(*this);
    const TURL mirror(url);
    if (!mirror.Valid)
        return 0;
    const QString scheme = mirror.Protocol.toLower();
    // The scheme is tested first, so takeMirrorsProxy, which prepares the record for the mirror,
    // runs only for a mirror that is not HTTP.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || !takeMirrorsProxy(mirror)) {
        if (Owner)
            Owner->SwitchURL(url);
    } else {
        // The current name is kept so that the mirror's data go on in the same file. With no name
        // yet it is taken from the present address, and from the mirror's only when there is none.
        QString fileName = Owner ? Owner->GetFileName() : QString();
        if (fileName.isEmpty() && FTPOwner) {
            fileName = FTPOwner->GetTargetPath(URL ? URL->FileName : mirror.FileName, false);
            FTPOwner->RefreshNameView();
        }
        SetSource(mirror, Proxy, fileName, Size, LastModified, TDownloadFile::PostData,
                  TDownloadFile::AllFromFolder, true);
        Restart(quint8(0));
    }
    // Runs after SwitchURL too, so this object has to outlive that call. The result is 1 for
    // either way of switching and 0 only for an invalid address.
    AddLog(0, TLogKind::Information, QStringLiteral("Restart download with mirror: ") + url);
    return 1;
}
