/*
 * Turns a file, a given text or a downloaded listing into a list of links for the catch window.
 * ImportUrls makes one TUrlImport for each call, and its Run sets the order: readSource picks a
 * reader, the reader fills urls and the columns beside it, handOffList joins them by index, and
 * the result is written to the hand-off file before openCatchList calls the form. A column that
 * does not match urls in length is left out whole. Addresses beyond the length limit are gathered
 * apart and reported.
 */
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <stdexcept>
#include <utility>

#include "downloads/DownloadFileData.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/HandOffFile.h"
#include "foundation/Language.h"
#include "foundation/LegacyCodePage.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Regk4z.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"
#include "foundation/URLFilterContext.h"
#include "foundation/UrlFinder.h"
#include "mainwindow/MainF.h"

namespace {

// Both modes read the file as a playlist; the auto mode opens the catch list only if an item
// counted as new.
const QString playlistMode = QStringLiteral("youtube_playlist");
const QString playlistAutoMode = QStringLiteral("youtube_playlist_auto");
const QString pageTokenMark = QStringLiteral("&pageToken=");
// The value the transfer engine passes with the listing of an FTP folder.
constexpr int ftpListingValue = 1;
// Of the addresses left out for their length, the notice shows so many, each by its start.
constexpr qsizetype shownTooLong = 5;
constexpr qsizetype shownAddressStart = 80;

// The kind decides how a line is read: Plain lines are searched for addresses, the four ".txt"
// kinds are split at a semicolon, and DescriptIon takes its URL from square brackets.
enum class TListKind
{
    Plain,
    Descriptions, // ".txtd"
    Referers,     // ".txtr"
    FileNames,    // ".txtn"
    Folders,      // ".txts"
    DescriptIon,  // ".ion"
};

// The marks are looked for anywhere after the first character, so "links.txtd.part" is still a
// list of descriptions. That search minds upper and lower case, so "links.TXTD" is Plain, whereas
// the "ion" suffix matches in either case.
TListKind listKindOf(const QString &fileName)
{
    if (fileName.isEmpty())
        return TListKind::Plain;
    const std::pair<const char *, TListKind> marks[] = {{".txtd", TListKind::Descriptions},
                                                          {".txtr", TListKind::Referers},
                                                          {".txtn", TListKind::FileNames},
                                                          {".txts", TListKind::Folders}};
    for (const auto &[mark, kind] : marks)
        if (fileName.indexOf(QLatin1String(mark), 1) > 0)
            return kind;
    if (QFileInfo(fileName).suffix().compare(QLatin1String("ion"), Qt::CaseInsensitive) == 0)
        return TListKind::DescriptIon;
    return TListKind::Plain;
}

// A trailing line break ends the last line rather than starting an empty one.
QStringList linesOf(const QString &text)
{
    // The pair stands first in the pattern; after a single "\r" it would split twice and put an
    // empty line between two real ones.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    // Just one empty piece goes: "a\n\n" keeps its blank second line, while an empty text gives no
    // lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Lets a torrent file through even where Valid is false. The readers of feeds, pages and bracketed
// descriptions test Valid alone.
bool isTakenURL(const TURL &url)
{
    return url.Valid || url.IsTorrentFile;
}

QString removedIgnoringCase(QString text, const QString &part)
{
    return text.remove(part, Qt::CaseInsensitive);
}

// The values of every element of tag in one pass for each form, so that a large page costs its length
// only: those without attributes first (an unclosed one ends the reading), then those with attributes in
// what is left.
QStringList elementValues(const QString &text, const QString &tag)
{
    const QString open = u'<' + tag + u'>';
    const QString close = QStringLiteral("</") + tag + u'>';
    QStringList values;
    // Collects what lies outside the elements already taken, so the second pass cannot match
    // inside them. With tag "a", the text "<a x>1</a><a>2</a>" gives "2" first and "1" second: the
    // values do not keep the order of the page.
    QString rest;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(open); at >= 0; at = text.indexOf(open, from)) {
        const qsizetype end = text.indexOf(close, at + open.size());
        if (end < 0)
            return values;
        values.append(text.mid(at + open.size(), end - at - open.size()));
        rest += QStringView(text).mid(from, at - from);
        from = end + close.size();
    }
    rest += QStringView(text).mid(from);
    // The space keeps longer names apart: "<item " does not match "<items ".
    const QString openWithAttributes = u'<' + tag + u' ';
    from = 0;
    for (qsizetype at = rest.indexOf(openWithAttributes); at >= 0;
         at = rest.indexOf(openWithAttributes, from)) {
        const qsizetype end = rest.indexOf(close, at);
        if (end < 0)
            break;
        const qsizetype tagEnd = rest.indexOf(u'>', at);
        // An opening tag without its own ">" before the closing tag gives an empty value, which
        // still takes its place in the list.
        values.append(tagEnd >= 0 && end > tagEnd ? rest.mid(tagEnd + 1, end - tagEnd - 1).trimmed()
                                                  : QString());
        from = end + close.size();
    }
    return values;
}

// The text is taken by value, so whatever ExtractXMLElement does to its argument, the caller's
// item stays whole for the next query.
QString elementValue(QString text, const QString &tag)
{
    QString attribute;
    return ExtractXMLElement(text, tag, attribute, false).Value;
}

// The variable goes in with the wanted name, and the value counts only if it still holds that name
// afterwards; otherwise the result is empty.
QString attributeValue(QString text, const QString &tag, const QString &name)
{
    QString attribute = name;
    const QString value = ExtractXMLElement(text, tag, attribute, false).AttrValue;
    return attribute == name ? value : QString();
}

QString pageTitle(const QString &element)
{
    return UnescapeHTMLEntities(elementValue(element, QStringLiteral("title")));
}

// The page's base address (its folder, ending with "/") and its root (scheme and host, no "/").
struct TPageAddress
{
    QString Address;
    QString Base;
    QString Root;
};

TPageAddress pageAddressOf(const QString &address)
{
    TPageAddress page{address, {}, {}};
    const TURL url(address);
    if (!url.Valid)
        return page;
    // Up to the path, so that a port or a login stays with the host.
    const qsizetype pathStart = URLAuthority(url.URL).End;
    page.Root = url.URL.left(pathStart);
    static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));
    const QString path = url.URL.mid(pathStart).section(queryOrFragment, 0, 0);
    page.Base = page.Root + path.left(path.lastIndexOf(u'/') + 1);
    // An address without a path has no slash to cut at, so Base equals Root up to here.
    if (!page.Base.endsWith(u'/'))
        page.Base += u'/';
    return page;
}

QString completedLink(const QString &link, const TPageAddress &page)
{
    if (link.contains(QLatin1String("://")) || link.contains(QLatin1String("www."), Qt::CaseInsensitive))
        return link;
    if (link.startsWith(QLatin1String("../"))) {
        QString base = page.Base;
        QString rest = link;
        while (rest.startsWith(QLatin1String("../"))) {
            rest.remove(0, 3);
            if (base.size() > page.Root.size() + 1)
                base.truncate(base.lastIndexOf(u'/', base.size() - 2) + 1);
        }
        return base + rest;
    }
    // Must come before the test for one slash, which would take the host in "//host/x" for a path
    // on the page's own host.
    if (link.startsWith(QLatin1String("//")))
        return QStringLiteral("http:") + link;
    if (link.startsWith(u'/'))
        return page.Root + link;
    return page.Base + link;
}

// One import's working lists: the links found and, index by index, what came with each.
class TUrlImport
{
public:
    // Form and arguments are kept by reference, so the object may not outlive the call that made
    // it. The kind comes from the file name even when a text is what gets read.
    TUrlImport(TMainForm &form, const TImportUrlsArguments &arguments)
        : form(form), arguments(arguments), kind(listKindOf(arguments.FileName))
    {
    }

    void Run();

private:
    bool readSource();
    void readPlaylist(const QString &text);
    bool readFeedItems(const QString &text, const QString &tag);
    void readJSONLines(const QString &text);
    void takePlaylistItem(const QString &link, const QString &title);
    void readLines();
    void readValueLine(const QString &line);
    void readPage();
    void readStrictList();
    void readDescriptIon(const QString &text);
    void noteLeftOut(const QString &candidate);
    void tellTooLong();
    void tellNothingFound();
    THandOffList handOffList() const;
    void keepPlaylistCopy();
    void openCatchList();

    // Guards the indexing in handOffList: a shorter column would be read past its end, and a
    // longer one would put values beside the wrong links.
    bool aligned(const QStringList &column) const { return column.size() == urls.size(); }

    TMainForm &form;
    const TImportUrlsArguments &arguments;
    const TListKind kind;
    // For a text it is 1 to search it freely, 2 to read it as a page and 3 to demand a strict
    // list.
    int textMode = 0; // 0 for a file
    bool sourceTracking = false;
    QStringList lines;
    TPageAddress page;

    QStringList urls;
    QStringList descriptions;
    // Filled for feed items only; without it the links keep the default of Check.
    QList<bool> checks;
    QStringList referers;
    QStringList fileNames;
    QStringList folders;
    bool collectsDescriptions = false;
    bool jsonPlaylist = false;
    bool newItemTaken = false;
    QString firstLink;
    QStringList tooLong; // addresses found and left out for their length
};

// The notice about overlong addresses comes before the test for an empty list, so it appears
// whether or not other links were found. From there on the order is fixed: the hand-off file must
// be written before the playlist copy is taken from it and before the catch list is opened.
void TUrlImport::Run()
{
    if (arguments.Countdown > 0)
        form.CatchAutoAcceptSeconds = arguments.Countdown;
    const bool read = readSource();
    // A folder's list holds the folder's login: it goes once read, whatever it gave.
    if (arguments.FromFtpListing)
        QFile::remove(arguments.FileName);
    if (!read)
        return;
    if (!tooLong.isEmpty())
        tellTooLong();
    if (urls.isEmpty()) {
        tellNothingFound();
        return;
    }
    const QString path = HandOffFilePath();
    QFile::remove(path);
    writeHandOffFile(handOffList(), path);
    if (TDownloadFileData *download = arguments.Download) {
        // Everything from the mark on goes, so "...list=A&pageToken=B" becomes "...list=A" and the
        // download no longer points at one particular page.
        if (const qsizetype token = download->URL.indexOf(pageTokenMark); token >= 0)
            download->SetURL(download->URL.left(token));
        if (jsonPlaylist)
            keepPlaylistCopy();
    }
    openCatchList();
}

// False when the file could not be read, which has been reported.
bool TUrlImport::readSource()
{
    // A text wins over a file name. With both empty this branch runs too, finds no lines and
    // leaves it to Run to say that nothing was found.
    if (!arguments.Text.isEmpty() || arguments.FileName.isEmpty()) {
        QString text = arguments.Text;
        textMode = 1;
        // A leading digit from 1 to 9 is a mode mark and is cut off; only 2 and 3 choose a reader
        // of their own. "2<a>" is read as the page "<a>", "7abc" as the free text "abc", and a
        // leading 0 stays in the text.
        if (!text.isEmpty() && text[0] >= u'1' && text[0] <= u'9') {
            textMode = text[0] == u'2' || text[0] == u'3' ? text[0].digitValue() : 1;
            text.remove(0, 1);
        }
        sourceTracking = textMode == 2 && text.contains(QLatin1String("SourceURL:"));
        if (textMode == 3)
            form.OwnClipboardText = text;
        lines = linesOf(text);
        readLines();
        return true;
    }
    // A name that is no file is not a read error: true with no links makes Run report an empty
    // result.
    if (!QFileInfo(arguments.FileName).isFile())
        return true;
    QFile file(arguments.FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        form.AppException(std::runtime_error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(arguments.FileName, file.errorString()).toStdString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (kind == TListKind::DescriptIon) {
        readDescriptIon(decodeLegacyOem(bytes));
        return true;
    }
    const QString text = decodeUtf8OrLegacyAnsiByLine(bytes);
    if (arguments.Mode == playlistMode || arguments.Mode == playlistAutoMode) {
        readPlaylist(text.trimmed());
        return true;
    }
    lines = linesOf(text);
    readLines();
    return true;
}

void TUrlImport::readPlaylist(const QString &text)
{
    // The formats are tried in turn until one gives a link: items, entries, then one JSON object
    // per line. A failed feed pass has added nothing, so formats do not mix.
    collectsDescriptions = true;
    if (!readFeedItems(text, QStringLiteral("item")) && !readFeedItems(text, QStringLiteral("entry")))
        readJSONLines(text);
    // Stored only after the whole reading, because takePlaylistItem compares each link with the
    // value of the previous check. JSON lines set no first link and leave that value alone.
    if (arguments.Download && !firstLink.isEmpty())
        arguments.Download->LastPlaylistFirstLink = firstLink;
}

// RSS items or Atom entries; true when one was taken.
bool TUrlImport::readFeedItems(const QString &text, const QString &tag)
{
    const bool atom = tag == u"entry";
    const qsizetype before = urls.size();
    for (const QString &item : elementValues(text, tag)) {
        QString link;
        if (atom) {
            link = attributeValue(item, QStringLiteral("link"), QStringLiteral("href"));
            if (link.isEmpty())
                link = attributeValue(item, QStringLiteral("media:player"), QStringLiteral("url"));
            // The longer text must go first: removing "&feature=youtube_gdata" before it would
            // leave "_player" at the end. Entities are resolved earlier still, since
            // "&amp;feature" would not match.
            link = removedIgnoringCase(UnescapeHTMLEntities(link), QStringLiteral("&feature=youtube_gdata_player"));
        } else {
            link = UnescapeHTMLEntities(elementValue(item, QStringLiteral("link")));
        }
        link = removedIgnoringCase(link, QStringLiteral("&feature=youtube_gdata"));
        if (link.contains(QLatin1String("/watch?")) && TURL(link).Valid)
            takePlaylistItem(link, pageTitle(item));
    }
    return urls.size() > before;
}

// Items from the one seen first at the previous check on are old news.
void TUrlImport::takePlaylistItem(const QString &link, const QString &title)
{
    if (firstLink.isEmpty())
        firstLink = link;
    // One old item makes those after it old too, because checks.last() is then false. If A was
    // first last time and the feed now gives N, A, M, the marks are true, false, false. Old items
    // stay in the list with their mark off.
    const bool isNew = (checks.isEmpty() || checks.last()) &&
                       !(arguments.Download && link == arguments.Download->LastPlaylistFirstLink);
    urls.append(link);
    descriptions.append(title);
    checks.append(isNew);
    newItemTaken = newItemTaken || isNew;
}

// Passes over lines that are no JSON object or have no id. The id goes through a variant, so a
// number serves as well as a string.
void TUrlImport::readJSONLines(const QString &text)
{
    const QString watchAddress = QStringLiteral("https://") + VideoHost.WatchPageHost + VideoHost.WatchPath;
    for (const QString &line : linesOf(text)) {
        const QJsonDocument document = QJsonDocument::fromJson(line.trimmed().toUtf8());
        if (!document.isObject())
            continue;
        const QJsonObject item = document.object();
        const QString id = item.value(QStringLiteral("id")).toVariant().toString();
        if (id.isEmpty())
            continue;
        urls.append(watchAddress + id);
        descriptions.append(item.value(QStringLiteral("title")).toString());
        jsonPlaylist = true;
    }
}

void TUrlImport::readLines()
{
    collectsDescriptions = kind == TListKind::Descriptions;
    if (textMode == 2) {
        readPage();
        return;
    }
    if (textMode == 3) {
        readStrictList();
        return;
    }
    for (const QString &line : std::as_const(lines)) {
        if (kind != TListKind::Plain) {
            readValueLine(line);
            continue;
        }
        QString rest = line.trimmed();
        // Each call must take the address it finds out of rest; that is how several addresses on
        // one line are reached and how the loop ends.
        for (QString found = FindNextUrlInText(rest); !found.isEmpty(); found = FindNextUrlInText(rest)) {
            if (isTakenURL(TURL(found)))
                urls.append(found);
            else
                noteLeftOut(found);
        }
    }
}

void TUrlImport::readValueLine(const QString &line)
{
    if (kind == TListKind::Descriptions) {
        const qsizetype separator = line.indexOf(u';');
        const QString url = line.left(separator).trimmed();
        if (isTakenURL(TURL(url)))
            urls.append(url);
        else
            noteLeftOut(url);
        // A line without a URL still counts here, which leaves the descriptions out of the list.
        descriptions.append(separator < 0 ? line : line.mid(separator + 1));
        return;
    }
    const qsizetype separator = line.indexOf(QLatin1String("; "));
    // "url;value" is a mistyped line, even where the address parser would take the whole text.
    if (separator < 0 && line.contains(u';'))
        return;
    const QString url = (separator < 0 ? line : line.left(separator)).trimmed();
    const QString value = separator < 0 ? QString() : line.mid(separator + 2);
    const TURL parsed(url);
    // A list of file names demands a valid address; lists of referers and folders take torrent
    // files as well.
    if (!(kind == TListKind::FileNames ? parsed.Valid : isTakenURL(parsed))) {
        noteLeftOut(url);
        return;
    }
    // URL and value are added together, even an empty value, which keeps the column as long as
    // urls.
    urls.append(url);
    QStringList &column = kind == TListKind::Referers ? referers : kind == TListKind::FileNames ? fileNames : folders;
    column.append(value);
}

// The loop only finds the point to start from. While a "SourceURL:" line is awaited, lines are
// passed over; the first line after it, or the very first if none is awaited, reads the whole page
// and returns.
void TUrlImport::readPage()
{
    for (const QString &rawLine : std::as_const(lines)) {
        const QString line = rawLine.trimmed();
        if (sourceTracking) {
            const qsizetype mark = line.indexOf(QLatin1String("SourceURL:"));
            if (mark >= 0) {
                // 10 is the length of "SourceURL:".
                page = pageAddressOf(line.mid(mark + 10).trimmed());
                sourceTracking = false;
            }
            continue;
        }
        // Joined into one text, so that a tag broken over several lines is still found. Lines
        // before the address mark are included.
        QString html = lines.join(u' ');
        for (QString link = FindNextLinkInHtml(html); !link.isEmpty(); link = FindNextLinkInHtml(html)) {
            const QString completed = completedLink(link, page);
            if (TURL(completed).Valid)
                urls.append(completed);
            else
                noteLeftOut(completed);
        }
        return;
    }
}

// Two leading lines may be something other than links, such as a heading. From index 2 on, one
// foreign line empties the list, because the text is then no list of links. Blank lines are
// skipped but count in the index.
void TUrlImport::readStrictList()
{
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = UnquoteText(lines[index]);
        if (line.isEmpty())
            continue;
        const TURL url(line);
        // The address must spell out its protocol at the start of the line; being valid is not
        // enough here.
        if ((url.Valid && line.toLower().startsWith(url.Protocol + QStringLiteral("://"))) || url.IsTorrentFile) {
            urls.append(line);
        } else if (index >= 2) {
            urls.clear();
            return;
        }
    }
    // A single link is the clipboard handler's to take, not a list.
    if (urls.size() == 1)
        urls.clear();
}

void TUrlImport::readDescriptIon(const QString &text)
{
    collectsDescriptions = true;
    for (QString line : linesOf(text)) {
        if (!line.contains(u']'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        // A tab ends the first field if there is one, so a name before it may contain spaces;
        // otherwise the first space does. With neither, -1 + 1 removes nothing.
        line.remove(0, (tab >= 0 ? tab : line.indexOf(u' ')) + 1);
        const qsizetype open = line.indexOf(u'[');
        const QString description = (open < 0 ? line : line.left(open)).trimmed();
        const qsizetype close = line.indexOf(u']', open + 1);
        const QString url = open < 0 || close < 0 ? QString() : line.mid(open + 1, close - open - 1).trimmed();
        if (!url.isEmpty() && TURL(url).Valid) {
            // Both are added only for a valid address, so the descriptions stay aligned with urls.
            urls.append(url);
            descriptions.append(description);
        } else {
            noteLeftOut(url);
        }
    }
}

// Other texts that are no address are no news; an address too long for any request is.
void TUrlImport::noteLeftOut(const QString &candidate)
{
    if (candidate.trimmed().size() > TURL::MaxLength)
        tooLong.append(candidate.trimmed());
}

void TUrlImport::tellTooLong()
{
    // first() must not be asked for more than the list holds, hence the minimum. Seven addresses
    // give five starts and a closing "…", while the notice still states the count of seven.
    QStringList shown;
    for (const QString &address : tooLong.first(std::min<qsizetype>(tooLong.size(), shownTooLong)))
        shown.append(address.left(shownAddressStart) + QStringLiteral("…"));
    if (tooLong.size() > shownTooLong)
        shown.append(QStringLiteral("…"));
    TMessageBox box;
    box.Icon = MessageBoxWarning;
    box.Caption = form.MainText(13053);
    box.Text = FormatTemplate(form.MainText(14571), QString::number(tooLong.size()),
                              QString::number(TURL::MaxLength), shown.join(QStringLiteral("\r\n")));
    box.CountdownSeconds = 30;
    form.ShowMessageBox(box);
}

void TUrlImport::tellNothingFound()
{
    // Written for each import that ends without links, even when the notice below is left out.
    form.Settings->WriteSetting(QStringLiteral("UseAutoGetDescriptionFromIE"), QStringLiteral("1"));
    // The notice of the addresses left out told it already.
    if (textMode == 3 || !tooLong.isEmpty())
        return;
    // A file import names its file. A text import names the page's address, which is empty unless
    // the text brought one.
    const bool fromFile = textMode == 0;
    TMessageBox box;
    box.Icon = MessageBoxError;
    box.Caption = form.MainText(fromFile ? 12065 : 12067);
    box.Text = FormatTemplate(form.MainText(fromFile ? 12066 : 12068), fromFile ? arguments.FileName : page.Address);
    box.CountdownSeconds = 30;
    form.ShowMessageBox(box);
}

// Three URLs with four descriptions give three links without comments, since nothing tells which
// description is the extra one. An unusable referer column falls back to the referer of the whole
// import. File names serve twice, as comment and as the name to save under.
THandOffList TUrlImport::handOffList() const
{
    THandOffList list;
    for (qsizetype index = 0; index < urls.size(); ++index) {
        THandOffLink link;
        link.URL = urls[index];
        if (collectsDescriptions && aligned(descriptions))
            link.Comment = descriptions[index];
        else if (kind == TListKind::FileNames && aligned(fileNames))
            link.Comment = fileNames[index];
        link.Referer = kind == TListKind::Referers && aligned(referers) ? referers[index] : arguments.Referer;
        if (kind == TListKind::FileNames && aligned(fileNames))
            link.SaveAs = fileNames[index];
        if (kind == TListKind::Folders && aligned(folders))
            link.SaveTo = folders[index];
        if (!checks.isEmpty() && checks.size() == urls.size())
            link.Check = checks[index];
        list.Links.append(link);
    }
    list.PageReferer = textMode == 0 ? arguments.FileName : page.Address;
    list.Cookies = arguments.Cookies;
    list.SaveToFolder = arguments.SaveToFolder;
    list.FromText = true;
    return list;
}

// The downloaded list page gives way to the list it was read into; the download's sizes follow.
void TUrlImport::keepPlaylistCopy()
{
    TDownloadFileData &download = *arguments.Download;
    // QFile::copy does not overwrite, so the old file has to go first. If the copy fails, the
    // recorded sizes stay as they were.
    QFile::remove(arguments.FileName);
    if (!QFile::copy(HandOffFilePath(), arguments.FileName))
        return;
    download.Size = download.DownloadedSize = QFileInfo(arguments.FileName).size();
}

// An automatic check without a new item ends here without opening anything, although the hand-off
// file is written by then.
void TUrlImport::openCatchList()
{
    int context = FilterContextImported;
    if (arguments.FromFtpListing) {
        context = FilterContextFTPFolder;
    } else if (arguments.Mode == playlistAutoMode && !newItemTaken) {
        return;
    }
    // The context holds during DefaultHandler only and is back at 0 afterwards.
    form.CatchListContext = context;
    form.DefaultHandler(TMainForm::CatchListFrame());
    form.CatchListContext = 0;
}

} // namespace

void TMainForm::ImportUrls(const TImportUrlsArguments &arguments)
{
    TUrlImport(*this, arguments).Run();
}

// The number has two meanings. With an empty keyword, 1 marks an FTP listing and sets no
// countdown; in other cases it is the countdown in seconds. So an empty keyword with 30 waits 30
// seconds, and a playlist keyword with 1 waits one second.
QString TMainForm::ImportUrls(const QString &file, const QString &text, TDownloadFileData *record,
                              const QString &keyword, int value, const QString &parameters)
{
    TImportUrlsArguments arguments;
    arguments.FileName = file;
    arguments.Text = text;
    arguments.FromFtpListing = keyword.isEmpty() && value == ftpListingValue;
    arguments.Countdown = arguments.FromFtpListing ? 0 : value;
    arguments.SaveToFolder = parameters;
    arguments.Mode = keyword;
    arguments.Download = record;
    ImportUrls(arguments);
    // Further pages of a playlist are not fetched by this import.
    return QString();
}
