/*
 * Turns the text of an FTP LIST answer in an unknown format into entries and merges them into a
 * folder node. Parse splits the text, tells Unix from DOS style and has one sample line analysed
 * into a TFTPListingColumns; readLine then cuts the lines at those columns. The order of year,
 * month and day in numeric dates is learned while reading and carried in dateRoles from line to
 * line, so Parse resets it first and reads the lines in order. MergeInto also hands the name
 * column from one listing to the next through its caller.
 */
#include "transfer/FTPListing.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <utility>

#include <QDate>

#include "foundation/AppContext.h"
#include "foundation/NumberTexts.h"
#include "foundation/Numbers.h"
#include "services/SiteExplorerServices.h"

// Columns are 1-based word positions of a line; 0 means none.
struct TFTPListingColumns
{
    // In a DOS listing the size column also points at the "<DIR>" mark, and readLine takes the
    // kind from it. A permission of 0 makes readLine treat the lines as DOS style.
    int permission = 0, size = 0, time = 0, date = 0, year = 0, month = 0, day = 0, name = 0;
    QChar separator;       // of a numeric date
    bool dotEntry = false; // the sample was the folder's own "." or ".." line
};

namespace {

const int maxAnalysedWords = 12;
const int maxNameColumn = 12;
// The name is the ninth word of the usual Unix line: permissions, link count, owner, group, size,
// month, day, time, name.
const int fallbackNameColumn = 9;
const qsizetype longListingLength = 40000;

const std::initializer_list<const char *> permissionMarks = {"-r-", "-rw", "drw", "dr-", "d--", "---"};
const std::initializer_list<const char *> folderPermissionMarks = {"-r-", "-rw", "drw", "dr-"};

bool startsWithAny(const QString &line, std::initializer_list<const char *> marks)
{
    return std::any_of(marks.begin(), marks.end(),
                       [&](const char *mark) { return line.startsWith(QLatin1String(mark)); });
}

bool containsAny(const QString &text, std::initializer_list<const char *> marks)
{
    return std::any_of(marks.begin(), marks.end(),
                       [&](const char *mark) { return text.contains(QLatin1String(mark)); });
}

QString withoutTrailingComma(QString word)
{
    // Turns the "15," of "Jan 15, 2019" into a word that numberOf can read; a second comma would
    // stay.
    if (word.endsWith(u','))
        word.chop(1);
    return word;
}

// The first count words of line; rest receives the text after them and their one separating blank, whose
// further leading blanks are the name's own when nameKeepsBlanks (a Unix line), padding otherwise.
QStringList cutWords(const QString &line, int count, QString &rest, bool nameKeepsBlanks)
{
    QStringList words;
    qsizetype i = 0;
    const qsizetype length = line.size();
    while (words.size() < count) {
        while (i < length && line[i] == u' ')
            ++i;
        // A line that ends before count words leaves rest empty, and Parse drops it for want of a
        // name: "total 12" has two words and nothing at column 9.
        if (i == length)
            break;
        const qsizetype start = i;
        while (i < length && line[i] != u' ')
            ++i;
        words.append(withoutTrailingComma(line.mid(start, i - start)));
    }
    // Where two blanks follow the last word cut and the name is "a b", a Unix line gives " a b"
    // and a DOS line "a b".
    rest = nameKeepsBlanks && i < length ? line.mid(i + 1) : line.mid(i).trimmed();
    return words;
}

QStringList wordsOf(const QString &line)
{
    return line.split(u' ', Qt::SkipEmptyParts);
}

// Column 0, the mark for a missing column, and a column past the end both give an empty word, so
// callers may look up without checking first.
QString wordAt(const QStringList &words, int column)
{
    return column >= 1 && column <= words.size() ? words[column - 1] : QString();
}

std::optional<int> numberOf(const QString &word)
{
    const std::optional<qint32> value = parseInt32Strict(word);
    return value && *value >= 0 ? std::optional<int>(*value) : std::nullopt;
}

bool isNumberAtLeast(const QString &word, int minimum)
{
    const std::optional<qint64> value = parseInt64Strict(word);
    return value && *value >= minimum;
}

// A two-digit year of 80 or more lies in the 1900s, below 80 in the 2000s.
int withCentury(int year)
{
    if (year < 80)
        return year + 2000;
    // Three-digit counts from 1900 work as well: 119 becomes 2019. From 1900 on the year stands as
    // it is.
    return year < 1900 ? year + 1900 : year;
}

std::optional<TDateTime> encodeDate(std::optional<int> year, std::optional<int> month, std::optional<int> day)
{
    if (!year || !month || !day || *year < 1 || *year > 9999)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    // Day 0 of TDateTime is 30 December 1899, so 1 January 1900 becomes 2; readLine adds the time
    // of day as a fraction.
    static const QDate dateValueEpoch(1899, 12, 30);
    return TDateTime(dateValueEpoch.daysTo(date));
}

// The part of a line before its name: at most twelve words, each without a trailing ",".
QStringList analysedWords(const QStringList &sampleWords)
{
    // The last word is left out because it belongs to the name; a sample of one word gives no
    // words at all.
    QStringList words =
        sampleWords.mid(0, std::clamp<qsizetype>(sampleWords.size() - 1, 0, maxAnalysedWords));
    for (QString &word : words)
        word = withoutTrailingComma(word);
    return words;
}

bool separatorsAt(const QString &word, QChar separator, int first, int second)
{
    // second is the larger index, so the one size check covers both accesses.
    return word.size() > second && word[first] == separator && word[second] == separator;
}

void findTimeAndDate(const QStringList &words, TFTPListingColumns &columns)
{
    // The time is the first word with its colon at index 2, such as "10:30" or "10:30AM".
    if (words.join(u' ').indexOf(u':') >= 2) {
        for (int column = 1; column <= words.size() && !columns.time; ++column)
            if (words[column - 1].size() > 2 && words[column - 1][2] == u':')
                columns.time = column;
    }
    for (int column = 1; column <= words.size() && !columns.date; ++column) {
        const QString &word = words[column - 1];
        if (column == columns.time || word.size() < 6)
            continue;
        for (QChar separator : {u'-', u'/', u'.'}) {
            // The index pairs fit "01-15-19" and "2019-01-15"; which part is the day is settled
            // later in numericDate.
            if (separatorsAt(word, separator, 2, 5) || separatorsAt(word, separator, 4, 7)) {
                columns.date = column;
                columns.separator = separator;
                break;
            }
        }
    }
}

// Lines such as: 01-15-19  10:30AM  <DIR>  name
TFTPListingColumns analyseDOSListing(const QStringList &lines)
{
    // A line with a colon is preferred as the sample because it is likely to show a time. Parse
    // passes at least one line, so first() is valid.
    const auto timed =
        std::find_if(lines.begin(), lines.end(), [](const QString &line) { return line.contains(u':'); });
    const QStringList sampleWords = wordsOf((timed == lines.end() ? lines.first() : *timed).trimmed());
    TFTPListingColumns columns;
    // The last word is the first guess for the name; it is corrected below when the name itself
    // holds blanks.
    columns.name = int(sampleWords.size());
    const QStringList words = analysedWords(sampleWords);
    findTimeAndDate(words, columns);
    for (int column = int(words.size()); column >= 1 && !columns.size; --column) {
        const QString lower = words[column - 1].toLower();
        const bool folderMark =
            lower.startsWith(QLatin1String("dir")) || lower.mid(1).startsWith(QLatin1String("dir"));
        if (column != columns.time && column != columns.date && folderMark)
            columns.size = column;
    }
    // Without a folder mark, the leftmost number of 1 or more outside the date and time columns is
    // the size.
    for (int column = 1; column <= words.size() && !columns.size; ++column)
        if (column != columns.time && column != columns.date && isNumberAtLeast(words[column - 1], 1))
            columns.size = column;
    const int last = std::max({columns.size, columns.date, columns.time});
    // "01-15-19 10:30AM <DIR> my file name" has six words, but the last known column is the mark
    // at 3, so the name starts at 4. Samples of up to four words keep the first guess.
    if (columns.name > 4 && columns.name != last + 1)
        columns.name = last + 1;
    return columns;
}

// The sample of a Unix listing: a folder's own "." or ".." line when there is one, since its size column
// holds a directory size that is easy to recognise.
QString unixSample(const QString &text, const QStringList &lines, TFTPListingColumns &columns)
{
    QString sample;
    const qsizetype examined = std::min<qsizetype>(lines.size(), 51);
    for (qsizetype i = 0; i < examined; ++i) {
        const QString line = lines[i].trimmed();
        if (!startsWithAny(line, permissionMarks))
            continue;
        columns.permission = 1;
        if (line.contains(QLatin1String(" ..")) || line.endsWith(QLatin1String(" ."))) {
            columns.dotEntry = true;
            return line;
        }
        // Without a dot line, the last fitting one of the first three lines serves. Links are
        // passed over because the arrow and the target would count as words of the name.
        if (i < 3 && !line.contains(QLatin1String("->")))
            sample = line;
    }
    // The dot lines may also stand at the end of the listing. The 200 characters can begin inside
    // a line, so the text up to the first break is dropped.
    if (text.size() > 200) {
        const QString tail = text.right(200);
        const qsizetype firstBreak = tail.indexOf(u'\n');
        const QStringList tailLines = firstBreak < 0 ? QStringList() : tail.mid(firstBreak + 1).split(u'\n');
        for (const QString &tailLine : tailLines) {
            const QString line = tailLine.trimmed();
            if (startsWithAny(line, folderPermissionMarks) && line.contains(QLatin1String(" .."))) {
                columns.dotEntry = true;
                return line;
            }
        }
    }
    return sample.isEmpty() ? lines.first().trimmed() : sample;
}

void findMonthNameDate(const QStringList &words, TFTPListingColumns &columns)
{
    for (int column = 1; column <= words.size() && !columns.month; ++column)
        if (words[column - 1].size() == 3 && MonthFromName(words[column - 1]))
            columns.month = column;
    if (!columns.month)
        return;
    const int month = columns.month;
    // In the usual line Jan is column 6 and the size column 5. Columns are 1-based, so index month
    // - 2 is the word before the month.
    if (!columns.size && month > 4 && isNumberAtLeast(words[month - 2], 0))
        columns.size = month - 1;
    // A candidate for day or year lies within two columns of the month, has at most four
    // characters and is neither the size nor the time.
    const auto near = [&](int column) {
        return column >= 1 && column <= words.size() && std::abs(column - month) <= 2 && column != month &&
               column != columns.size && column != columns.time && words[column - 1].size() <= 4;
    };
    QList<int> counting;
    for (int column = month - 2; column <= month + 2; ++column) {
        // A word two columns away counts only when the word between it and the month is a
        // candidate too, so the search does not jump over a size or a time.
        const bool cutOff =
            (column == month - 2 && !near(month - 1)) || (column == month + 2 && !near(month + 1));
        if (near(column) && !cutOff)
            counting.append(column);
    }
    // For "Jan 15 2019" with Jan at column 6, column 7 becomes the day and column 8 the year.
    for (int column : counting) {
        const std::optional<int> value = numberOf(words[column - 1]);
        if (words[column - 1].size() == 4 && value && *value >= 1900 && *value <= 2100)
            columns.year = column;
        if (!columns.day && words[column - 1].size() <= 2 && value && *value >= 1 && *value <= 31)
            columns.day = column;
    }
    // A day at column 3 and a year at column 6 around a month at 4 are 3 apart, so the year is
    // given up and the day kept.
    if (columns.day && columns.year && std::abs(columns.year - columns.day) > 2)
        columns.year = 0;
    // Two-digit years come last, when the day is settled: in "15 Jan 19" the 15 is already the
    // day, which leaves 19 as the year.
    if (!columns.year)
        for (int column : counting)
            if (column != columns.day && words[column - 1].size() == 2 && numberOf(words[column - 1]))
                columns.year = column;
}

// Lines such as: -rw-r--r--  1 owner group  1234 Jan 15 10:30 name
TFTPListingColumns analyseUnixListing(const QString &text, const QStringList &lines)
{
    TFTPListingColumns columns;
    const QStringList sampleWords = wordsOf(unixSample(text, lines, columns));
    columns.name = int(sampleWords.size());
    const QStringList words = analysedWords(sampleWords);
    if (columns.dotEntry) {
        for (int column = 1; column <= words.size(); ++column) {
            const std::optional<qint64> value = parseInt64Strict(words[column - 1]);
            // Fits directory sizes such as 512 or 4096. The last match stands, unless one sits
            // four columns before the name, as in "4096 Jan 15 10:30 .", where the search stops.
            if (value && *value > 0 && *value % 256 == 0 && *value < 20000) {
                columns.size = column;
                if (column == columns.name - 4)
                    break;
            }
        }
    }
    findTimeAndDate(words, columns);
    // Has to follow findTimeAndDate, because the time column must be known to keep it out of the
    // day and year candidates. A numeric date makes the search for a month name needless.
    if (columns.separator.isNull())
        findMonthNameDate(words, columns);
    if (!columns.size) {
        int lowest = 0;
        for (int column : {columns.date, columns.month, columns.day, columns.dotEntry ? columns.year : 0})
            if (column && (!lowest || column < lowest))
                lowest = column;
        // In "-rw-r--r-- 1 user 1234 2019-01-15 10:30 name" the date is column 5, so the number
        // before it, column 4, becomes the size.
        if (lowest > 1 && isNumberAtLeast(words[lowest - 2], 0))
            columns.size = lowest - 1;
    }
    const int last =
        std::max({columns.size, columns.date, columns.time, columns.month, columns.year, columns.day});
    // A sample ending in "10:30 my file.txt" has ten words, but with the time at column 8 the name
    // starts at 9. A dot line keeps its last word as the name.
    if (!columns.dotEntry && columns.name > 9 && columns.name != last + 1)
        columns.name = last + 1;
    return columns;
}

bool isUnixListing(const QString &text, const QStringList &lines)
{
    // Tested first because a DOS listing may hold file names with text such as "---", which the
    // looser search below would accept as Unix.
    if (text.contains(QLatin1String(" <DIR> ")))
        return false;
    const bool lineMark = std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return startsWithAny(line, {"drw", "dr-", "lrw"});
    });
    return lineMark || containsAny(text, {"-r-", "-rw", "drw-", "dr-", "d--", "---"});
}

// The time of day a line shows, in days; a day more when the hour reaches 24 with "pm". 0 for none.
double timeOfDay(QString time)
{
    bool morning = false;
    int addedHours = 0;
    qsizetype mark = time.indexOf(QLatin1String("am"), 0, Qt::CaseInsensitive);
    if (mark >= 0) {
        time.truncate(mark);
        morning = true;
    }
    mark = time.indexOf(QLatin1String("pm"), 0, Qt::CaseInsensitive);
    if (mark >= 0) {
        time.truncate(mark);
        addedHours = 12;
    }
    const QStringList parts = time.split(u':');
    const std::optional<int> hour = numberOf(parts[0]);
    // Missing minutes or seconds count as 0, while unreadable ones make the whole time 0.
    const std::optional<int> minute = parts.size() > 1 ? numberOf(parts[1]) : 0;
    const std::optional<int> second = parts.size() > 2 ? numberOf(parts[2]) : 0;
    if (parts.size() > 3 || !hour || !minute || !second || *minute > 59 || *second > 59)
        return 0;
    int hours = *hour;
    // Twelve o'clock counts from midnight with "am" and from noon with "pm".
    if (hours == 12 && (morning || addedHours)) {
        hours = morning && !addedHours ? 0 : 12;
        addedHours = 0;
    }
    const int seconds = *minute * 60 + *second;
    // "11:30pm" is 23:30, or 84600 of 86400 seconds, about 0.979. "13:30pm" reaches hour 25 and
    // gives 1.0625 below.
    if (hours + addedHours < 24)
        return ((hours + addedHours) * 3600 + seconds) / 86400.0;
    return 1 + ((hours - 12) * 3600 + seconds) / 86400.0;
}

// The site explorer's progress window and disabled folder tree while a long listing is read.
class TLongListingProgress
{
public:
    // services stays null for a listing of up to longListingLength characters, and the other
    // methods then do nothing.
    explicit TLongListingProgress(qsizetype length)
        : services(length > longListingLength ? AppContext().SiteExplorer : nullptr)
    {
        if (!services)
            return;
        services->SetupProgressWindow(length);
        services->SetFolderTreeEnabled(false);
    }
    // Runs however Parse is left, so the folder tree does not stay disabled.
    ~TLongListingProgress()
    {
        if (!services)
            return;
        services->CloseProgressWindow();
        services->SetFolderTreeEnabled(true);
    }
    // A copy would close the window and enable the tree a second time.
    TLongListingProgress(const TLongListingProgress &) = delete;
    TLongListingProgress &operator=(const TLongListingProgress &) = delete;

    void LineStarted(qsizetype unread)
    {
        if (services && ++lines % 100 == 5)
            services->SetProgressWindowPosition(unread);
    }

private:
    ISiteExplorerServices *services;
    int lines = 0;
};

// "/a/b/" gives "/a/", and "/" gives "/" again; MergeInto relies on the latter to recognise the
// root.
QString parentPathOf(const QString &folderPath)
{
    QString path = folderPath;
    if (path.endsWith(u'/'))
        path.chop(1);
    path.truncate(path.lastIndexOf(u'/') + 1);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

// A folder's path ends in "/" and a file's does not. A folder named ".." becomes a link that
// carries the parent's path instead of its own.
TFileFolderEntry childEntry(const QString &folderPath, const TFTPListingEntry &entry)
{
    const QString path = folderPath.endsWith(u'/') ? folderPath : folderPath + u'/';
    TFileFolderEntry child{entry.Name, path + entry.Name, entry.Date, entry.Size,
                           entry.IsFolder ? fkFolder : fkFile};
    if (entry.IsFolder && entry.Name == QLatin1String("..")) {
        child.Kind = fkParentLink;
        child.Path = parentPathOf(path);
    } else if (entry.IsFolder) {
        child.Path += u'/';
    }
    return child;
}

} // namespace

TFTPListing::TFTPListing(TDateTime now, int lastNameColumn) : now(now), lastNameColumn(lastNameColumn) {}

QList<TFTPListingEntry> TFTPListing::Parse(const QString &text)
{
    // Cleared before the early returns, so that NameColumn() gives 0 after a text that could not
    // be read.
    nameColumn = 0;
    dateRoles = {};
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QStringList lines = trimmed.split(u'\n');
    TFTPListingColumns columns =
        isUnixListing(trimmed, lines) ? analyseUnixListing(trimmed, lines) : analyseDOSListing(lines);
    // With the name at word 1 or 2 there are too few details before it for the text to pass as a
    // listing.
    if (columns.name <= 2)
        return {};
    // A name column past 12 is taken as a failed analysis; the column of the last merged listing
    // replaces it, or 9 when that is out of range.
    if (columns.name > maxNameColumn)
        columns.name =
            lastNameColumn >= 1 && lastNameColumn <= maxNameColumn ? lastNameColumn : fallbackNameColumn;
    nameColumn = columns.name;

    TLongListingProgress progress(trimmed.size());
    QList<TFTPListingEntry> entries;
    qsizetype position = 0;
    for (const QString &line : lines) {
        progress.LineStarted(trimmed.size() - position);
        // The 1 stands for the line break that split removed.
        position += line.size() + 1;
        const TFTPListingEntry entry = readLine(line.trimmed(), columns);
        if (!entry.Name.isEmpty())
            entries.append(entry);
    }
    return entries;
}

TFTPListingEntry TFTPListing::readLine(const QString &line, const TFTPListingColumns &columns)
{
    QString rest;
    const QStringList words = cutWords(line, columns.name - 1, rest, columns.permission != 0);
    TFTPListingEntry entry;
    entry.Name = withoutTrailingComma(rest);
    if (entry.Name.isEmpty())
        return entry;
    if (columns.permission) {
        const QString permission = wordAt(words, columns.permission).toLower();
        entry.IsFolder = permission.startsWith(u'd') || permission.startsWith(u'l');
    } else {
        entry.IsFolder = wordAt(words, columns.size).toLower().contains(QLatin1String("dir"));
    }
    // Searching from index 1 means that something stands before the arrow: "docs -> /data/docs"
    // becomes "docs".
    const qsizetype arrow = entry.Name.indexOf(QLatin1String(" -> "), 1);
    if (arrow > 0) {
        entry.Name = entry.Name.left(arrow).trimmed();
        // A link to a name with an extension is taken for a file.
        if (entry.IsFolder && entry.Name.contains(u'.'))
            entry.IsFolder = false;
    }
    // A size that is negative or cannot be read becomes 0.
    if (!entry.IsFolder && columns.size)
        entry.Size = std::max<qint64>(0, parseInt64Strict(wordAt(words, columns.size)).value_or(0));
    if (columns.date)
        entry.Date = numericDate(wordAt(words, columns.date), columns.separator);
    else if (columns.month)
        entry.Date = monthNameDate(words, columns);
    // Without a date the time is dropped too, so that Date stays 0, the mark for none.
    if (entry.Date != 0) {
        QString time = wordAt(words, columns.time);
        // Time and year can share a column: when the sample showed "2019" at column 8, a line with
        // "10:30" there still gets its time.
        if (!time.contains(u':'))
            time = wordAt(words, columns.year);
        if (time.contains(u':'))
            entry.Date += timeOfDay(time);
    }
    return entry;
}

TDateTime TFTPListing::numericDate(const QString &word, QChar separator)
{
    const qsizetype first = word.indexOf(separator);
    const qsizetype second = first < 0 ? -1 : word.indexOf(separator, first + 1);
    if (second < 0)
        return 0;
    const QString parts[3] = {word.left(first), word.mid(first + 1, second - first - 1),
                              word.mid(second + 1)};
    // The first numeric date sets the order by its shape: "2019-01-15" is year first, "01-15-19"
    // month first, and "15.01.19" day first because 15 cannot be a month.
    if (!dateRoles.fixed) {
        if (parts[0].size() == 4)
            dateRoles = {true, 0, 1, 2};
        else if (parts[2].size() == 4 || numberOf(parts[0]).value_or(0) <= 12)
            dateRoles = {true, 2, 0, 1};
        else
            dateRoles = {true, 2, 1, 0};
    }
    // A failed reading tries the day and month exchanged, then the year in the day's place; an order that
    // reads is kept for the lines after.
    TDateRoles roles = dateRoles;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<int> year = numberOf(parts[roles.year]);
        const std::optional<TDateTime> date =
            encodeDate(year ? std::optional<int>(withCentury(*year)) : std::nullopt,
                       numberOf(parts[roles.month]), numberOf(parts[roles.day]));
        // For "15/01/2019" the first try takes 15 as the month and fails, and the exchange
        // succeeds. A later "02/01/2019" is then read as 2 January.
        if (date) {
            dateRoles = roles;
            return *date;
        }
        if (attempt == 0)
            std::swap(roles.month, roles.day);
        else
            roles = {true, roles.day, roles.year, roles.month};
    }
    // The tries worked on a copy, so a date that cannot be read leaves the order in dateRoles as
    // it was.
    return 0;
}

TDateTime TFTPListing::monthNameDate(const QStringList &words, const TFTPListingColumns &columns) const
{
    std::optional<int> year = fromDateTimeValue(now).date().year();
    const QString yearWord = wordAt(words, columns.year);
    const QString timeWord = wordAt(words, columns.time);
    // A time in the year column says nothing about the year, so the year of now stands until the
    // check below.
    if (columns.year && !yearWord.contains(u':'))
        year = numberOf(yearWord);
    // Older entries show their year where the time would be.
    if (columns.time && !timeWord.contains(u':') && timeWord.size() == 4)
        year = numberOf(timeWord);
    if (!year)
        return 0;
    const int month = MonthFromName(wordAt(words, columns.month));
    // A listing without a day column gives the first of the month.
    const std::optional<int> day = columns.day ? numberOf(wordAt(words, columns.day)) : 1;
    std::optional<TDateTime> date = encodeDate(withCentury(*year), month, day);
    // With now at 10 March 2024, "Dec 20" would be 20 December 2024, which lies ahead, so it
    // becomes 20 December 2023.
    if (date && *date > now)
        date = encodeDate(withCentury(*year) - 1, month, day);
    return date.value_or(0);
}

QStringList TFTPListing::ListLines(const QString &text)
{
    // An error text sent in place of a listing, such as "No such file", would otherwise go through
    // the column analysis.
    if (text.toLower().contains(QLatin1String("o such file")))
        return {};
    QStringList lines;
    for (const TFTPListingEntry &entry : Parse(text)) {
        if (entry.Name != QLatin1String(".") && entry.Name != QLatin1String(".."))
            lines.append((entry.IsFolder ? QStringLiteral("dir ") : QStringLiteral("fil ")) + entry.Name);
    }
    return lines;
}

void TFTPListing::MergeInto(IFileFolder *folder, const QString &text, TDateTime now, int &lastNameColumn)
{
    if (!folder)
        return;
    // An empty answer about a file empties that node, not the folder around it.
    const bool intoParent = !text.isEmpty() && folder->Kind() == fkFile && folder->Parent();
    IFileFolder *target = intoParent ? folder->Parent() : folder;
    // BeginMerge and EndMerge enclose the MergeChild calls and run even when Parse yields nothing.
    // The host is told after EndMerge, when the merge is complete.
    target->BeginMerge();
    TFTPListing listing(now, lastNameColumn);
    // The server's root has no parent to go up to, whatever its listing says.
    const bool atRoot = parentPathOf(target->Path()) == target->Path();
    for (const TFTPListingEntry &entry : listing.Parse(text)) {
        if (entry.Name == QLatin1String(".") || (atRoot && entry.IsFolder && entry.Name == QLatin1String("..")))
            continue;
        // Set per merged entry, so a listing that yields none leaves the caller's earlier column
        // as the fallback for the next one.
        lastNameColumn = listing.NameColumn();
        target->MergeChild(childEntry(target->Path(), entry));
    }
    target->EndMerge();
    if (IMainHost *host = target->Host())
        host->OnFolderListed(target);
}
