/*
 * Keeps the download history as "<hitem>" records in one text file and works on that text
 * directly: a method reads it whole, splits it into record spans, cuts, replaces or inserts bytes,
 * and writes it back whole. New records queue in Pending until Flush puts them before the closing
 * list line, so the file runs from oldest to newest, and searches see only what has been flushed.
 * Two parallel lists serve the lookup of a file by URL. They exist only once an index was asked
 * for; from then on, flushing, deleting and replacing rebuild them after a successful write.
 */
#include "downloads/HistoryFileList.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/Numbers.h"
#include "foundation/Regk4z.h"
#include "foundation/TagStrings.h"
#include "foundation/TextCodec.h"
#include "foundation/URL.h"

namespace {

const QByteArray historyFileListCrlf = QByteArrayLiteral("\r\n");
const QByteArray prologLine = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
const QByteArray listOpenLine = QByteArrayLiteral("<DownloadHistoryList>");
const QByteArray listCloseLine = QByteArrayLiteral("</DownloadHistoryList>");
const QByteArray historyFileListRecordOpen = QByteArrayLiteral("<hitem>");
const QByteArray historyFileListRecordClose = QByteArrayLiteral("</hitem>");
// Marks a record whose text values are XML-escaped; records without it hold their values verbatim.
const QString historyFileListEscapedMarkerTag = QStringLiteral("esc");
// TDateTime counts in days, so ten seconds is 10 / 86400 of one.
constexpr double writeDelayDays = 10.0 / 86400.0;

// One record in the file text: [begin, end) runs from the line break before "<hitem>" through
// "</hitem>", so cutting it out leaves the neighbouring lines intact.
struct RecordSpan
{
    qsizetype begin = 0;
    qsizetype end = 0;
    QByteArray record; // "<hitem>" through "</hitem>"
};

// Spans come in file order and never overlap, which withoutSpans relies on. In
// "\r\n<hitem>x</hitem>" the opening tag is at 2, so begin steps back to 0, end is 18 and record
// is the 16 bytes from 2 on.
QList<RecordSpan> recordSpans(const QByteArray &text)
{
    QList<RecordSpan> spans;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(historyFileListRecordOpen, from);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(historyFileListRecordClose, open);
        // An opening tag with no closing tag after it ends the scan; that text belongs to no span
        // and so survives any cutting.
        if (close < 0)
            break;
        RecordSpan span;
        span.begin = open;
        // Not stepping back past from keeps a line break out of two neighbouring spans and the
        // index from going below zero.
        if (span.begin > from && text[span.begin - 1] == '\n')
            --span.begin;
        if (span.begin > from && text[span.begin - 1] == '\r')
            --span.begin;
        span.end = close + historyFileListRecordClose.size();
        span.record = text.mid(open, span.end - open);
        spans.append(span);
        from = span.end;
    }
    return spans;
}

// Values are UTF-8; text that is not well-formed reads as empty.
QString recordValue(const QByteArray &record, const QString &tag)
{
    // Latin-1 maps each byte to one character and back, so the tags can be searched before
    // decoding and the value's bytes reach the strict UTF-8 check unchanged.
    const QString raw = decodeUtf8Strict(GetTagValue(QString::fromLatin1(record), tag).toLatin1());
    return GetTagValue(QString::fromLatin1(record), historyFileListEscapedMarkerTag) == u"1"
               ? XMLUnescape(raw)
               : raw;
}

// The record's completion or added date, 0 when it has none; nothing when its text is malformed.
std::optional<TDateTime> recordDate(const QByteArray &record, bool byDone)
{
    const QString text = recordValue(record, byDone ? QStringLiteral("dd") : QStringLiteral("da"));
    // A record without a date counts as date 0, so it can only lie in a range that starts at 0 or
    // earlier.
    if (text.isEmpty())
        return 0.0;
    return parseFixedDateTime(text);
}

// The upper bound is the midnight after toDate's day, inclusive: with toDate 45000.75 it is 45001,
// so 45000.99 and 45001.0 are in and 45001.01 is out.
bool dateInRange(TDateTime date, TDateTime toDate, TDateTime fromDate)
{
    return fromDate <= date && date <= std::floor(toDate) + 1;
}

// Whether the record lies in the range; a record whose date cannot be read lies in no range.
bool recordInRange(const QByteArray &record, bool byDone, TDateTime toDate, TDateTime fromDate)
{
    // Checked before the date is read, so that without a range even a record with an unreadable
    // date is taken.
    if (toDate == 0)
        return true;
    const std::optional<TDateTime> date = recordDate(record, byDone);
    return date && dateInRange(*date, toDate, fromDate);
}

// Lines may end in CR LF, LF or CR; the text comes back with CR LF after every line.
QByteArray withCrlfLines(QByteArray text)
{
    // CR LF pairs must shrink to LF before single CRs are turned into LF, or each pair would
    // become two line ends. "a\r\nb\rc" ends as "a\r\nb\r\nc\r\n".
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    text.replace("\n", historyFileListCrlf);
    return text;
}

// Missing and Failed are kept apart for Flush, which starts a new file for the first but must not
// touch the file for the second.
enum class ReadResult
{
    Ok,
    Missing,
    Failed
};

// Line ends are made uniform here because DeleteItems looks for the CR LF text of GetXML byte for
// byte.
ReadResult readHistoryText(const QString &fileName, QByteArray &text)
{
    text.clear();
    if (!QFileInfo::exists(fileName))
        return ReadResult::Missing;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Failed;
    text = withCrlfLines(file.readAll());
    // readAll cannot report a failure itself, so the file's error state tells a broken read from a
    // short file.
    return file.error() == QFileDevice::NoError ? ReadResult::Ok : ReadResult::Failed;
}

// QSaveFile gathers the bytes in a temporary file and replaces the target only on commit, so a
// failure before that leaves the old history in place.
bool writeHistoryText(const QString &fileName, const QByteArray &text)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return CommitWhole(file, text);
}

// The text with the spans cut out.
QByteArray withoutSpans(const QByteArray &text, const QList<RecordSpan> &spans)
{
    // Needs the spans in ascending order without overlap: each step copies the text between the
    // end of the last span and the start of the next.
    QByteArray out;
    qsizetype kept = 0;
    for (const RecordSpan &span : spans) {
        out += text.mid(kept, span.begin - kept);
        kept = span.end;
    }
    return out + text.mid(kept);
}

// The value goes in as it is, so escaping is the caller's task. tagLine("sz", "5") gives "
// <sz>5</sz>" with the leading space.
QByteArray tagLine(const char *tag, const QString &value)
{
    return QByteArrayLiteral(" <") + tag + '>' + value.toUtf8() + "</" + tag + '>';
}

} // namespace

bool IsOwnDescriptionFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The length limit keeps a huge foreign file from being read whole; a first line that does not
    // end within it fails the line-end test below.
    const QByteArray nameLine = file.readLine(4096);
    const QByteArray urlLine = file.readLine(4096);
    return nameLine.startsWith("Name: ") && nameLine.endsWith('\n') && urlLine.startsWith("URL: ");
}

THistoryFileData::THistoryFileData(const QString &FileName, const QString &URL, const QString &Description,
                                   qint64 Size, TDateTime DateAdded, TDateTime DateDone)
    : FileName(FileName), DateDone(DateDone), DateAdded(DateAdded), Size(Size), URL(URL),
      Description(Description)
{
}

THistoryFileData THistoryFileData::CreateFromXML(const QByteArray &RecordText)
{
    THistoryFileData data;
    data.LoadFromXML(RecordText);
    return data;
}

// DeleteItems finds a record in the file by this exact text. A change to the tag order, the
// leading spaces or the date format would leave records already stored impossible to match.
QByteArray THistoryFileData::GetXML() const
{
    // A "<" in a value could close or open a record early, so such records are escaped and marked.
    const bool escaped = URL.contains(u'<') || FileName.contains(u'<') || Description.contains(u'<');
    // Only "<" triggers escaping: a value with just "&" is stored verbatim without the marker, and
    // recordValue then returns it without unescaping.
    const auto text = [escaped](const QString &value) { return escaped ? XMLEscape(value) : value; };
    QList<QByteArray> lines{historyFileListRecordOpen, tagLine("ur", text(URL)),
                            tagLine("fn", text(FileName))};
    // Dates and sizes of 0 or less are left out, and reading the record back leaves those fields
    // at their default of 0.
    if (DateAdded > 0)
        lines.append(tagLine("da", formatFixedDateTime(DateAdded)));
    if (DateDone > 0)
        lines.append(tagLine("dd", formatFixedDateTime(DateDone)));
    if (Size > 0)
        lines.append(tagLine("sz", QString::number(Size)));
    if (!Description.isEmpty())
        lines.append(tagLine("de", text(Description)));
    if (escaped)
        lines.append(tagLine("esc", QStringLiteral("1")));
    lines.append(historyFileListRecordClose);
    return lines.join(historyFileListCrlf);
}

bool THistoryFileData::LoadFromXML(const QByteArray &RecordText)
{
    // Accepts a whole record as well as its bare inner text, since each enclosing tag is cut off
    // only when found.
    QByteArray record = RecordText;
    if (const qsizetype open = record.indexOf(historyFileListRecordOpen); open >= 0)
        record = record.mid(open + historyFileListRecordOpen.size());
    if (const qsizetype close = record.indexOf(historyFileListRecordClose); close >= 0)
        record.truncate(close);
    record = record.trimmed();
    // The marker sits inside the record, so it is looked up in the cut text.
    URL = recordValue(record, QStringLiteral("ur"));
    FileName = recordValue(record, QStringLiteral("fn"));
    RebasePortablePath(FileName);
    if (FileName.isEmpty() || URL.isEmpty())
        return false;
    // An absent date is no error and leaves the field as it was; only text that does not parse
    // gives false.
    const auto readDate = [&record](const QString &tag, TDateTime &field) {
        const QString text = recordValue(record, tag);
        if (text.isEmpty())
            return true;
        const std::optional<TDateTime> date = parseFixedDateTime(text);
        if (date)
            field = *date;
        return date.has_value();
    };
    // The completion date is read first, so a malformed one leaves the added date, size and
    // description unread. The result is still true because URL and file name are present.
    if (!readDate(QStringLiteral("dd"), DateDone) || !readDate(QStringLiteral("da"), DateAdded))
        return true;
    const QString sizeText = recordValue(record, QStringLiteral("sz"));
    if (!sizeText.isEmpty()) {
        const std::optional<qint64> size = parseInt64Strict(sizeText);
        if (!size)
            return true;
        Size = *size;
    }
    Description = recordValue(record, QStringLiteral("de"));
    return true;
}

THistoryInterface::THistoryInterface(const QString &FileName, qint32 MaxRecords)
    : FileName(FileName), MaxRecords(MaxRecords)
{
}

// The queue is written before trimming so that the last records are counted too. In a destructor
// the virtual Flush runs as this class's own version, not an override's.
THistoryInterface::~THistoryInterface()
{
    Flush(QByteArray(), true);
    trimOldRecords();
}

// Both lists go together because they are read by the same position. With no index, refreshIndex
// does nothing and trimOldRecords leaves the file alone.
void THistoryInterface::FileReplaced()
{
    URLIndex.reset();
    FileIndex.reset();
}

void THistoryInterface::trimOldRecords()
{
    // Trimming is left to runs that indexed the history; the surplus is counted in the file itself, which
    // deletions during the run may have shortened.
    if (!URLIndex)
        return;
    QByteArray text;
    if (readHistoryText(FileName, text) != ReadResult::Ok)
        return;
    const QList<RecordSpan> spans = recordSpans(text);
    // The margin of 100 avoids a rewrite for each surplus record: with MaxRecords 1000, 1100
    // records stay, while 1101 are cut down to 1000. Widening to qsizetype keeps the sum from
    // overflowing.
    if (spans.size() <= qsizetype(MaxRecords) + 100)
        return;
    // The first spans are the oldest, as Flush appends at the end. A negative MaxRecords counts as
    // 0 here, so no more spans are asked for than there are.
    writeHistoryText(FileName,
                     withoutSpans(text, spans.first(spans.size() - qMax<qsizetype>(MaxRecords, 0))));
}

void THistoryInterface::refreshIndex()
{
    // An index is renewed only if one was already built. When the rebuild fails, emptied lists are
    // better than entries that no longer fit the file; they still exist, so lookups simply find
    // nothing.
    if (URLIndex && !BuildIndex()) {
        URLIndex->clear();
        FileIndex->clear();
    }
}

bool THistoryInterface::AddItem(const QString &FileName, const QString &URL, const QString &Description,
                                qint64 Size, TDateTime DateAdded)
{
    if (FileName.isEmpty() || URL.isEmpty())
        return false;
    const THistoryFileData record(FileName, URL, Description, Size, DateAdded, Clock().Now());
    // The main window stores the month after rebuilding its history nodes; clearing the value makes it
    // rebuild them to show the new record.
    TK4ZRegistry settings(AppContext().ApplicationTitle, AppContext().PortableMode,
                          AppContext().PortableIniPath);
    const QString month = QString::number(fromDateTimeValue(Clock().Now()).date().month());
    if (settings.ReadSetting(QStringLiteral("NotNeedRecreateHistory")) != month)
        settings.WriteSetting(QStringLiteral("NotNeedRecreateHistory"), QString());
    // Not forced, so the record may stay in Pending for now; the true result means accepted, not
    // written.
    Flush(record.GetXML(), false);
    return true;
}

void THistoryInterface::Flush(const QByteArray &RecordText, bool Force)
{
    // An empty RecordText adds nothing and only asks for the queue to be written.
    if (!RecordText.isEmpty())
        Pending += RecordText + historyFileListCrlf;
    if (Pending.isEmpty())
        return;
    const TDateTime now = Clock().Now();
    // After a write at 12:00:00, unforced calls up to 12:00:10 only queue, and the next later one
    // writes all that has gathered. LastWrite starts at 0, so the first record goes out at once.
    if (!Force && now <= LastWrite + writeDelayDays)
        return;
    // Set before the attempt, so a failed write also waits out the delay before the next unforced
    // try.
    LastWrite = now;

    QByteArray text;
    const ReadResult read = readHistoryText(FileName, text);
    if (read == ReadResult::Failed)
        return; // an existing file that cannot be read must not be replaced
    // A missing file starts as an empty list, and text without the closing line is put between new
    // opening and closing lines. Either way the search below finds a place to insert.
    if (read == ReadResult::Missing)
        text = prologLine + historyFileListCrlf + listOpenLine + historyFileListCrlf + listCloseLine +
               historyFileListCrlf;
    else if (!text.contains(listCloseLine))
        text = prologLine + historyFileListCrlf + listOpenLine + historyFileListCrlf + text + listCloseLine +
               historyFileListCrlf;

    const qsizetype close = text.lastIndexOf(listCloseLine);
    QByteArray head = text.left(close);
    // Covers a closing line that shares its line with the last record; the new record must start
    // on a line of its own.
    if (!head.isEmpty() && !head.endsWith('\n'))
        head += historyFileListCrlf;
    if (!writeHistoryText(FileName, head + Pending.trimmed() + historyFileListCrlf + text.mid(close)))
        return;
    // Cleared only once the file is written, so the returns above keep the records queued.
    Pending.clear();
    refreshIndex();
}

QList<THistoryFileData> THistoryInterface::collect(bool ByDone, TDateTime ToDate, TDateTime FromDate,
                                                   const QString &Text, const QString &Field)
{
    QList<THistoryFileData> found;
    QByteArray text;
    if (readHistoryText(FileName, text) != ReadResult::Ok)
        return found;
    const QString wanted = Text.toLower();
    // "all" searches URL, file name and description; any other Field is used as the tag name
    // itself.
    const QStringList fields =
        Field == u"all" ? QStringList{QStringLiteral("ur"), QStringLiteral("fn"), QStringLiteral("de")}
                        : QStringList{Field};
    const auto matchesText = [&](const QByteArray &record) {
        if (wanted.isEmpty())
            return true;
        for (const QString &field : fields)
            if (recordValue(record, field).toLower().contains(wanted))
                return true;
        return false;
    };
    for (const RecordSpan &span : recordSpans(text))
        if (recordInRange(span.record, ByDone, ToDate, FromDate) && matchesText(span.record))
            found.append(THistoryFileData::CreateFromXML(span.record));
    return found;
}

bool THistoryInterface::GetItemsByDate(QList<THistoryFileData> &List, bool ByDone, TDateTime ToDate,
                                       TDateTime FromDate)
{
    List = collect(ByDone, ToDate, FromDate, QString(), QString());
    return !List.isEmpty();
}

bool THistoryInterface::FindItems(const QString &Text, QList<THistoryFileData> &List, const QString &Field,
                                  bool ByDone, TDateTime ToDate, TDateTime FromDate)
{
    List.clear();
    // Refused here because collect takes an empty text as matching every record.
    if (Text.isEmpty())
        return false;
    List = collect(ByDone, ToDate, FromDate, Text, Field);
    return !List.isEmpty();
}

bool THistoryInterface::GetMonths(QStringList &Strings, bool ByDone)
{
    Strings.clear();
    QByteArray text;
    if (readHistoryText(FileName, text) != ReadResult::Ok)
        return false;
    for (const RecordSpan &span : recordSpans(text)) {
        const std::optional<TDateTime> date = recordDate(span.record, ByDone);
        // Records with no date or an unreadable one name no month.
        if (!date || *date <= 0)
            continue;
        const QString month = formatDateTimePattern(QStringLiteral("yyyy/mm"), *date);
        // Months keep the order in which they first appear in the file; nothing sorts them.
        if (!Strings.contains(month))
            Strings.append(month);
    }
    return !Strings.isEmpty();
}

bool THistoryInterface::DeleteByDate(bool ByDone, TDateTime ToDate, TDateTime FromDate)
{
    QByteArray text;
    if (readHistoryText(FileName, text) != ReadResult::Ok)
        return false;
    const QList<RecordSpan> spans = recordSpans(text);
    QList<RecordSpan> dropped;
    for (const RecordSpan &span : spans) {
        // A record whose date cannot be read is kept: nothing tells that it lies in the range.
        if (ToDate == 0 || recordInRange(span.record, ByDone, ToDate, FromDate))
            dropped.append(span);
    }
    if (!dropped.isEmpty()) {
        // Nothing was deleted when the write fails, so records do remain and the answer is true.
        if (!writeHistoryText(FileName, withoutSpans(text, dropped)))
            return true;
        refreshIndex();
    }
    // With 5 records and 2 dropped this is true; with all dropped, or none there to begin with, it
    // is false.
    return dropped.size() < spans.size();
}

bool THistoryInterface::DeleteItems(const QList<THistoryFileData> &List, bool DeleteFiles)
{
    QByteArray text;
    // An unreadable history does not stop the loop: with DeleteFiles the downloads are still
    // deleted, but no record is.
    const bool haveText = readHistoryText(FileName, text) == ReadResult::Ok;
    bool removed = false;
    for (const THistoryFileData &item : List) {
        if (DeleteFiles) {
            QFile::remove(item.FileName);
            if (IsOwnDescriptionFile(item.FileName + QStringLiteral(".txt")))
                QFile::remove(item.FileName + QStringLiteral(".txt"));
        }
        const QByteArray record = item.GetXML();
        // Takes the first exact match, so of several identical records one goes for each item
        // listed.
        const qsizetype at = haveText ? text.indexOf(record) : -1;
        if (at < 0)
            continue;
        // The record starts at its tag here, so the line break after it is removed, where a
        // RecordSpan takes the one before. Without this an empty line would stay behind.
        const qsizetype lineBreak = text.mid(at + record.size(), 2) == historyFileListCrlf ? 2 : 0;
        text.remove(at, record.size() + lineBreak);
        removed = true;
    }
    if (!removed || !writeHistoryText(FileName, text))
        return false;
    refreshIndex();
    return true;
}

bool THistoryInterface::ReplaceFile(const QString &URL, const QString &OldFileName, const QString &NewFileName,
                                    qint64 Size)
{
    // The record to change may still wait in Pending, and only the file is searched.
    Flush(QByteArray(), true);
    QByteArray text;
    if (readHistoryText(FileName, text) != ReadResult::Ok)
        return false;
    const QList<RecordSpan> spans = recordSpans(text);
    // Walks backwards because the newest records stand last.
    for (auto span = spans.crbegin(); span != spans.crend(); ++span) {
        THistoryFileData record = THistoryFileData::CreateFromXML(span->record);
        if (record.URL != URL || record.FileName != OldFileName)
            continue;
        record.FileName = NewFileName;
        record.Size = Size;
        // begin may include the line break before the record, so the tag's position is counted
        // back from end. The new text may differ in length and make the other spans' offsets
        // wrong, which is harmless only because the loop ends here.
        text.replace(span->end - span->record.size(), span->record.size(), record.GetXML());
        if (!writeHistoryText(FileName, text))
            return false;
        refreshIndex();
        return true;
    }
    return false;
}

bool THistoryInterface::BuildIndex()
{
    QByteArray text;
    if (readHistoryText(FileName, text) != ReadResult::Ok)
        return false;
    // Creates both lists or empties old ones, after the read, so an unreadable file leaves an
    // earlier index as it was.
    URLIndex.emplace();
    FileIndex.emplace();
    for (const RecordSpan &span : recordSpans(text)) {
        const QString url = URLWithoutUserInfo(recordValue(span.record, QStringLiteral("ur"))).toLower();
        QString file = recordValue(span.record, QStringLiteral("fn"));
        RebasePortablePath(file);
        // Skipping the record for both lists keeps their positions matching.
        if (url.isEmpty() || file.isEmpty())
            continue;
        // Prepending while reading from oldest to newest puts the newest entry first.
        URLIndex->prepend(url);
        FileIndex->prepend(file);
    }
    // False also means a readable history without usable records; the empty lists then exist, so
    // FindDownloadedFile does not read the file again each time.
    return !URLIndex->isEmpty();
}

QString THistoryInterface::FindDownloadedFile(const QString &URL, qint64 Size)
{
    if (!URLIndex && !BuildIndex())
        return QString();
    // Entries hold no login, and older ones lose theirs here.
    const QString wanted = URLWithoutUserInfo(URL).toLower();
    for (qsizetype i = 0; i < URLIndex->size(); ++i) {
        if (URLIndex->at(i) != wanted)
            continue;
        const QFileInfo file(FileIndex->at(i));
        // A recorded file that is gone or has another size is passed over, and an older record of
        // the same URL can still match.
        if (file.isFile() && file.size() == Size)
            return FileIndex->at(i);
    }
    return QString();
}
