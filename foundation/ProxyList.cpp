/*
 * Keeps a list of proxy servers as tagged text lines, one per record, in a scrambled file that
 * ends with the next free ID. Loading accepts three layouts: tagged lines, semicolon lines with a
 * numeric last line, and the oldest five-field lines; the latter two are turned into tagged lines
 * in memory. Lookups go by ID rather than by position and parse the record's line anew on each
 * call. Adding and moving change only the records in memory, so a call to Save has to follow. The
 * load status decides whether Save must first set the existing file aside.
 */
#include "foundation/ProxyList.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>

#include "foundation/ALFAVPwd.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Numbers.h"
#include "foundation/PortNumber.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/StoredFiles.h"
#include "foundation/TagStrings.h"

namespace {

const QString crlf = QStringLiteral("\r\n");
const QString escapedMarkerTag = QStringLiteral("esc");
constexpr qint32 defaultPort = 3128;
// Also the highest index used on ProxyTypeNames, so that table needs an entry for each type from 0
// to this value.
constexpr qint32 lastProxyType = 4;

// The texts of the eight fields id, server, port, user, password, type, nocache and pasv.
QString recordLineFromFields(const QStringList &fields)
{
    static const QStringList tags{QStringLiteral("id"),       QStringLiteral("server"),
                                  QStringLiteral("port"),     QStringLiteral("user"),
                                  QStringLiteral("password"), QStringLiteral("type"),
                                  QStringLiteral("nocache"),  QStringLiteral("pasv")};
    // The port too: the editor stores it as typed.
    static const QList<int> textFields{1, 2, 3, 4};
    // One marker covers the whole line: as soon as one text field holds < or &, all four are
    // escaped, because reading unescapes each value of a marked line. A password a&b is stored as
    // a&amp;b with the marker, while a line without such characters stays plain.
    bool escaped = false;
    for (int field : textFields)
        escaped = escaped || fields.value(field).contains(u'<') || fields.value(field).contains(u'&');
    QString line;
    for (qsizetype i = 0; i < tags.size(); ++i) {
        const QString value = fields.value(i);
        line += u'<' + tags[i] + u'>' + (escaped && textFields.contains(i) ? XMLEscape(value) : value) +
                QStringLiteral("</") + tags[i] + u'>';
    }
    if (escaped)
        line += QStringLiteral("<esc>1</esc>");
    return line;
}

// A line "id;server;port;user;password;type;nocache;pasv"; the pasv field is the rest of the line.
QString recordLineFromSemicolonLine(const QString &line)
{
    QStringList parts = line.split(u';');
    QStringList fields = parts.mid(0, 7);
    // Parts from the eighth on are joined again; a line with fewer parts gives empty texts for the
    // missing fields, which entryOf later replaces with its defaults.
    fields.append(parts.mid(7).join(u';').trimmed());
    return recordLineFromFields(fields);
}

// The oldest files hold "host;port;user;password;type" lines written by the program itself; anything
// else is not such a file.
bool isOldestFormLine(const QString &line)
{
    const QStringList fields = line.split(u';');
    if (fields.size() != 5 || fields[0].trimmed().isEmpty())
        return false;
    // Exactly five fields, a valid port and a type from 0 to 4 are demanded together, so that
    // unrelated text with semicolons is not taken for a proxy list.
    const auto type = parseInt32Strict(fields[4]);
    return parsePortNumber(fields[1]) && type && *type >= 0 && *type <= lastProxyType;
}

bool allOldestFormLines(const QStringList &lines)
{
    // all_of is true for an empty list, hence the separate test.
    return !lines.isEmpty() && std::all_of(lines.begin(), lines.end(), isOldestFormLine);
}

QStringList linesOf(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.trimmed().split(u'\n')) {
        const QString clean = line.trimmed();
        if (!clean.isEmpty())
            lines.append(clean);
    }
    return lines;
}

// Falls back field by field instead of rejecting the record: port 3128, type 0, no caching and no
// passive FTP where the number is missing or malformed. A type outside 0 to 4 becomes 0, which
// keeps the index into ProxyTypeNames in displayTextOf within range.
TProxyEntry entryOf(const QString &line)
{
    const auto text = [&](const char *tag) { return ProxyRecordValue(line, QLatin1String(tag)); };
    const auto number = [&](const char *tag) {
        return parseInt32Strict(ProxyRecordValue(line, QLatin1String(tag)));
    };
    TProxyEntry entry;
    entry.Server = text("server");
    entry.Port = number("port").value_or(defaultPort);
    entry.User = text("user");
    entry.Password = text("password");
    const qint32 type = number("type").value_or(0);
    entry.ProxyType = type >= 0 && type <= lastProxyType ? type : 0;
    entry.NoCache = number("nocache").value_or(1) != 0;
    entry.PassiveFTP = number("pasv").value_or(0) != 0;
    return entry;
}

QString displayTextOf(const QString &line)
{
    const TProxyEntry entry = entryOf(line);
    return entry.Server + u':' + QString::number(entry.Port) + QStringLiteral(" (") +
           ProxyTypeNames[entry.ProxyType] + u')';
}

// Converted records are numbered from 1, so ID 1 is the first entry of the old list. Options of
// proxies not in use keep their IDs.
void repointProxyOptions(TProgrammOptions *options, qint32 ftpProxyPosition)
{
    if (!options)
        return;
    if (options->UseHTTPProxy)
        options->HTTPProxyServerID = 1;
    if (options->UseHTTPSProxy)
        options->HTTPSProxyServerID = 1;
    if (options->UseFTPProxy)
        options->FTPProxyServerID = ftpProxyPosition;
    options->Save();
}

} // namespace

QString BuildProxyRecordLine(qint32 ID, const TProxyEntry &Entry)
{
    return BuildProxyRecordLine({.ID = QString::number(ID),
                                 .Server = Entry.Server,
                                 .Port = QString::number(Entry.Port),
                                 .User = Entry.User,
                                 .Password = Entry.Password,
                                 .Type = QString::number(Entry.ProxyType),
                                 .NoCache = Entry.NoCache ? QStringLiteral("1") : QStringLiteral("0"),
                                 .Pasv = Entry.PassiveFTP ? QStringLiteral("1") : QStringLiteral("0")});
}

QString BuildProxyRecordLine(const TProxyRecordTexts &Texts)
{
    return recordLineFromFields({Texts.ID, Texts.Server, Texts.Port, Texts.User, Texts.Password, Texts.Type,
                                 Texts.NoCache, Texts.Pasv});
}

QString ProxyRecordValue(const QString &Line, const QString &Tag)
{
    const QString value = GetTagValue(Line, Tag);
    // The marker is read from the same line, so an unmarked value that happens to contain &amp; is
    // returned as it stands.
    return GetTagValue(Line, escapedMarkerTag) == u"1" ? XMLUnescape(value) : value;
}

TProxyList::TProxyList(const QString &FileName, TProgrammOptions *Options) : FileName(FileName)
{
    load(Options);
}

void TProxyList::load(TProgrammOptions *options)
{
    const TScrambledFileContent content = readScrambledFileChecked(FileName, DefaultProxyListSeed);
    if (content.status == TScrambledFileStatus::Missing)
        return;
    if (content.status != TScrambledFileStatus::Ok) {
        LoadStatus = TProxyFileStatus::Unrecognised;
        qWarning("The proxy list %s cannot be read; it is left as it is", qPrintable(FileName));
        return;
    }
    // Set before the conversion below, since convertOldestForm calls Save, which sets the file
    // aside while the status is Unrecognised.
    LoadStatus = TProxyFileStatus::Ok;
    QStringList lines = linesOf(content.text);
    if (lines.isEmpty())
        return;
    const QString last = lines.last();
    // Only the last line tells the layouts apart: a nextid tag means tagged records, a bare number
    // such as 7 means semicolon records, and anything else is tried as the oldest form. The
    // counter line is removed so that it does not become a record.
    if (const auto nextID = parseInt32Strict(GetTagValue(last, QStringLiteral("nextid")));
        nextID && *nextID >= 0) {
        NextID = *nextID;
        lines.removeLast();
        Records = lines;
    } else if (const auto plainNextID = parseInt32Strict(last); plainNextID && *plainNextID >= 0) {
        NextID = *plainNextID;
        lines.removeLast();
        for (const QString &line : lines)
            Records.append(recordLineFromSemicolonLine(line));
    } else if (!convertOldestForm(lines, options)) {
        LoadStatus = TProxyFileStatus::Unrecognised;
        qWarning("The proxy list %s is in no known form; it is left as it is", qPrintable(FileName));
    }
}

bool TProxyList::convertOldestForm(const QStringList &lines, TProgrammOptions *options)
{
    if (!allOldestFormLines(lines))
        return false;
    QStringList merged = lines;
    // The older list of FTP proxies joins the list; the FTP proxy option then points at its first entry.
    qint32 ftpProxyPosition = 0;
    const QString ftpListName = QFileInfo(FileName).path() + QStringLiteral("/plsf.dat");
    const TScrambledFileContent ftpList = readScrambledFileChecked(ftpListName, DefaultProxyListSeed);
    const QStringList ftpLines = linesOf(ftpList.text);
    // An FTP list with even one line of another form is left out as a whole, and the main list is
    // converted without it.
    if (ftpList.status == TScrambledFileStatus::Ok && (ftpLines.isEmpty() || allOldestFormLines(ftpLines))) {
        for (qsizetype i = 0; i < ftpLines.size(); ++i) {
            if (merged.contains(ftpLines[i], Qt::CaseInsensitive))
                continue;
            merged.append(ftpLines[i]);
            // With two entries already merged, the first FTP line becomes number 3; the loop below
            // numbers entries from 1, so this position is also its ID.
            if (i == 0)
                ftpProxyPosition = qint32(merged.size());
        }
        QFile::remove(ftpListName);
    }
    // Adds the ID in front and nocache 1 and pasv 0 behind: host;8080;u;p;0 as first entry becomes
    // 1;host;8080;u;p;0;1;0, the eight fields the semicolon form expects.
    for (qsizetype i = 0; i < merged.size(); ++i)
        Records.append(
            recordLineFromSemicolonLine(QString::number(i + 1) + u';' + merged[i] + QStringLiteral(";1;0")));
    NextID = qint32(Records.size()) + 1;
    // The options take the new IDs only once the list that holds them is written. After a failed
    // write the converted records still serve in memory.
    if (Save())
        repointProxyOptions(options, ftpProxyPosition);
    return true;
}

// The ID inside Line is not looked at, so the caller has to build the line with the value NextID
// has before this call; otherwise IDs can repeat.
void TProxyList::AddRecord(const QString &Line)
{
    Records.append(Line);
    ++NextID;
}

bool TProxyList::Save()
{
    // An unrecognised file may still be someone's only copy of their proxies.
    if (LoadStatus == TProxyFileStatus::Unrecognised && !SetAsideUnrecognisedFile(FileName))
        return false;
    // The counter must be the last line, as load looks for it only there. An empty list leaves a
    // blank first line, which linesOf drops.
    const QString text = Records.join(crlf).trimmed() + crlf + QStringLiteral("<nextid>") +
                         QString::number(NextID) + QStringLiteral("</nextid>");
    if (!WriteScrambledFile(FileName, text, DefaultProxyListSeed))
        return false;
    // From here on the file is in the current form, so later saves overwrite it without setting it
    // aside.
    LoadStatus = TProxyFileStatus::Ok;
    return true;
}

// Entry is left untouched when the ID is not found.
bool TProxyList::GetProxy(qint32 ID, TProxyEntry &Entry) const
{
    const qsizetype index = IndexOfID(ID);
    if (index < 0)
        return false;
    Entry = entryOf(Records[index]);
    return true;
}

// An unknown ID gives 0, which is also a valid type; use GetProxy to tell the two apart.
qint32 TProxyList::GetProxyType(qint32 ID) const
{
    TProxyEntry entry;
    return GetProxy(ID, entry) ? entry.ProxyType : 0;
}

// Returns 0 for an index out of range or an unreadable ID.
qint32 TProxyList::GetIDAt(qsizetype Index) const
{
    if (Index < 0 || Index >= Records.size())
        return 0;
    return parseInt32Strict(GetTagValue(Records[Index], QStringLiteral("id"))).value_or(0);
}

// IDs are compared as text, so a stored 07 does not match 7; among duplicates the first record
// wins.
qsizetype TProxyList::IndexOfID(qint32 ID) const
{
    const QString wanted = QString::number(ID);
    for (qsizetype i = 0; i < Records.size(); ++i)
        if (GetTagValue(Records[i], QStringLiteral("id")) == wanted)
            return i;
    return -1;
}

QString TProxyList::GetDisplayText(qint32 ID) const
{
    const qsizetype index = IndexOfID(ID);
    return index < 0 ? QString() : displayTextOf(Records[index]);
}

// The texts follow the order of Records, so a row number can be passed to GetIDAt, MoveUp or
// MoveDown.
void TProxyList::FillDisplayList(QStringList &Strings) const
{
    Strings.clear();
    for (const QString &line : Records)
        Strings.append(displayTextOf(line));
}

bool TProxyList::MoveUp(qsizetype Index)
{
    if (Index <= 0 || Index >= Records.size())
        return false;
    // The whole line moves with its ID, so options that refer to a proxy by ID still find it.
    Records.swapItemsAt(Index, Index - 1);
    return true;
}

bool TProxyList::MoveDown(qsizetype Index)
{
    // The size is signed, so for an empty list the bound is -1 and index 0 is refused too.
    if (Index < 0 || Index >= Records.size() - 1)
        return false;
    Records.swapItemsAt(Index, Index + 1);
    return true;
}
