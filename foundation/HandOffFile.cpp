/*
 * Passes a list of links between programs as an XML-like text file that is deleted once read.
 * Writing builds all the bytes in memory and commits them whole. Reading finds tags by text
 * search: the file is decoded, cut down to the list body, and stripped of one link block after
 * another, while a single TListReader drops repeated addresses and decides which links are marked.
 * Because taking a block shortens the text, the order in which the list's own values are read
 * matters.
 */
#include "foundation/HandOffFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include "foundation/AppContext.h"
#include "foundation/FileOps.h"
#include "foundation/LegacyCodePage.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"
#include "foundation/URLFilterContext.h"

namespace {

const QString listOpen = QStringLiteral("<URLsList>");
const QString listClose = QStringLiteral("</URLsList>");
const QString blockOpen = QStringLiteral("<URL>");
const QString blockClose = QStringLiteral("</URL>");
// Our own files escape their values; files of other writers carry raw values and are read as they are.
const QString escapedMarker = QStringLiteral("ESCAPED");

// Collects the file in memory as UTF-8 with CR LF line ends, so nothing reaches the disk until the
// list is complete.
class TListWriter
{
public:
    void line(const QString &text) { bytes += text.toUtf8() + "\r\n"; }
    void element(const QString &indent, const QString &tag, const QString &value)
    {
        line(indent + XMLTextElement(tag, value));
    }
    void optionalElement(const QString &indent, const QString &tag, const QString &value)
    {
        if (!value.isEmpty())
            element(indent, tag, value);
    }

    QByteArray bytes;
};

void writeLink(TListWriter &out, const THandOffLink &link)
{
    const QString indent = QStringLiteral("   ");
    out.line(QStringLiteral(" <URL>"));
    out.element(indent, QStringLiteral("HREF"), link.URL);
    out.element(indent, QStringLiteral("COMMENT"), link.Comment);
    out.optionalElement(indent, QStringLiteral("REFERER"), link.Referer);
    out.optionalElement(indent, QStringLiteral("SAVEAS"), link.SaveAs);
    out.optionalElement(indent, QStringLiteral("SAVETO"), link.SaveTo);
    // Check has three states: unset writes no tag and leaves the mark to the reader's filter,
    // while "0" states that the link is not to be marked.
    if (link.Check)
        out.element(indent, QStringLiteral("CHECK"), *link.Check ? QStringLiteral("1") : QStringLiteral("0"));
    out.line(QStringLiteral(" </URL>"));
}

QByteArray listBytes(const THandOffList &list)
{
    const QString indent = QStringLiteral(" ");
    TListWriter out;
    out.line(QStringLiteral("<?xml version=\"1.0\"?>"));
    out.line(listOpen);
    // Tells the reader to unescape the values; without it, "&amp;" in an address would be taken
    // literally.
    out.element(indent, escapedMarker, QStringLiteral("1"));
    for (const THandOffLink &link : list.Links)
        writeLink(out, link);
    out.element(indent, QStringLiteral("URLREFERER"), list.PageReferer);
    out.optionalElement(indent, QStringLiteral("COOKIES"), list.Cookies);
    out.optionalElement(indent, QStringLiteral("SAVETOFOLDER"), list.SaveToFolder);
    if (list.DeleteIfError != 0)
        out.element(indent, QStringLiteral("DeleteIfError"), QString::number(list.DeleteIfError));
    if (list.FromText)
        out.element(indent, QStringLiteral("FROMTEXT"), QStringLiteral("1"));
    out.line(listClose);
    return out.bytes;
}

// The file's text, deleted once read; nothing when it does not exist or cannot be read.
std::optional<QString> takeFileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const bool readWhole = file.error() == QFileDevice::NoError;
    file.close();
    // Removed even after a read error, so a damaged list is not met again on the next call. A file
    // that could not be opened stays.
    QFile::remove(path);
    if (!readWhole)
        return std::nullopt;
    // Other programs may still hand over lists in the legacy code page.
    return decodeUtf8OrLegacyAnsiByLine(bytes);
}

// What lies between "<URLsList>" and "</URLsList>"; a missing tag cuts nothing on its side.
QString listBody(QString text)
{
    // Brings all line ends to CR LF. The pairs are reduced to LF first, or the CR step would turn
    // each into two breaks: "a\r\nb\rc" passes through "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(u'\n', QStringLiteral("\r\n"));
    if (const qsizetype close = text.indexOf(listClose); close >= 0)
        text.truncate(close);
    if (const qsizetype open = text.indexOf(listOpen); open >= 0)
        text.remove(0, open + listOpen.size());
    return text.trimmed();
}

// Cuts the first link block out of text; nothing when no complete block is left.
std::optional<QString> takeBlock(QString &text)
{
    const qsizetype open = text.indexOf(blockOpen);
    if (open < 0)
        return std::nullopt;
    const qsizetype start = open + blockOpen.size();
    const qsizetype close = text.indexOf(blockClose, start);
    if (close < 0)
        return std::nullopt;
    QString block = text.mid(start, close - start);
    // Also drops whatever stood before the block, so each call makes progress and the next search
    // starts behind it. From "<URL>a</URL><URL>b" the first call returns "a"; the second finds no
    // closing tag and ends the loop.
    text.remove(0, close + blockClose.size());
    return block;
}

// One reader serves a whole list, since the addresses seen and the filter mode carry over from
// block to block.
class TListReader
{
public:
    TListReader(int context, const TProgrammOptions &options, bool escaped)
        : context(context), options(options), escaped(escaped)
    {
    }

    QString value(const QString &text, const QString &tag) const
    {
        const QString raw = GetTagValue(text, tag);
        return escaped ? XMLUnescape(raw) : raw;
    }

    void readBlock(const QString &block, THandOffList &list)
    {
        THandOffLink link;
        link.URL = value(block, QStringLiteral("HREF"));
        const TURL url(link.URL);
        // Repeats are judged by the address as TURL gives it, not by the raw text, and the first
        // one wins. A torrent file is accepted even when Valid is false.
        if (!(url.Valid || url.IsTorrentFile) || seenURLs.contains(url.URL))
            return;
        seenURLs.insert(url.URL);
        link.Comment = value(block, QStringLiteral("COMMENT"));
        link.Referer = value(block, QStringLiteral("REFERER"));
        link.SaveAs = value(block, QStringLiteral("SAVEAS"));
        link.SaveTo = value(block, QStringLiteral("SAVETO"));
        mark(link, url.FileName, value(block, QStringLiteral("CHECK")));
        // Set for accepted links only, so in the end it holds the mode used for the last link in
        // the list.
        list.LastFilterMode = filterMode;
        list.Links.append(link);
    }

private:
    void mark(THandOffLink &link, const QString &fileName, const QString &check)
    {
        // A CHECK value overrides the filter: "1" marks the link, other text leaves it unmarked.
        // MarkedByFilter is not touched, and -1 is passed on as the filter mode.
        if (!check.isEmpty()) {
            link.Check = check == u"1";
            link.Marked = *link.Check;
            filterMode = -1;
            return;
        }
        // FilterModeSetting gives a pointer to the option member that belongs to this context. For
        // a context outside the range, filterMode keeps its earlier value.
        if (context >= FilterContextBrowser && context <= FilterContextFTPFolder)
            filterMode = options.*FilterModeSetting(context);
        link.Marked = (filterMode == FilterModeGeneral && ExtInList(fileName, options.DownloadExtensions)) ||
                      (filterMode == FilterModeOwn && ExtInList(fileName, options.CDownloadExtensions));
        link.MarkedByFilter = link.Marked;
    }

    const int context;
    // Held by reference, so the options must outlive the reader.
    const TProgrammOptions &options;
    const bool escaped;
    int filterMode = FilterModeNone;
    QSet<QString> seenURLs; // letter case counts
};

} // namespace

QString HandOffFilePath()
{
    // The name is appended without a separator, so ProtectedTempDir has to end with one.
    return AppContext().ProtectedTempDir + QStringLiteral("urls.xml");
}

bool writeHandOffFile(const THandOffList &list, const QString &path)
{
    // The save file would write through a link planted at the name; the link itself goes instead.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = listBytes(list);
    return CommitWhole(file, bytes);
}

std::optional<THandOffList> readHandOffFile(int context, const TProgrammOptions &options, const QString &path)
{
    const std::optional<QString> fileText = takeFileText(path);
    if (!fileText)
        return std::nullopt;
    QString text = listBody(*fileText);
    // The marker is read directly because the reader needs it at construction, and before the loop
    // because taking blocks would cut it away.
    TListReader reader(context, options, GetTagValue(text, escapedMarker) == u"1");
    THandOffList list;
    // Read ahead of the loop, while text still holds what stands before the first block.
    list.Cookies = reader.value(text, QStringLiteral("COOKIES"));
    while (const std::optional<QString> block = takeBlock(text))
        reader.readBlock(*block, list);
    // These reads see only what the loop left, normally the text behind the last link block, so
    // tags inside the links cannot be mistaken for the list's own.
    list.PageReferer = reader.value(text, QStringLiteral("URLREFERER"));
    list.SaveToFolder = reader.value(text, QStringLiteral("SAVETOFOLDER"));
    bool isNumber = false;
    const int deleteIfError = GetTagValue(text, QStringLiteral("DeleteIfError")).trimmed().toInt(&isNumber);
    // Text that is not a number counts as 0. A number keeps its low eight bits, so 257 gives 1.
    list.DeleteIfError = isNumber ? static_cast<quint8>(deleteIfError) : 0;
    // Any text in the tag counts as yes, even "0".
    list.FromText = !GetTagValue(text, QStringLiteral("FROMTEXT")).isEmpty();
    return list;
}
