/*
 * Helpers that clean, shorten and take apart texts, file names and folder paths, and that pick
 * folders to save in. Name lengths are limited in UTF-8 bytes, while QString counts UTF-16 units,
 * so the helpers at the top translate between the two for both capping and middle-shortening.
 * Folder paths built through NormalizeDir end in a slash, which lets callers append a name
 * directly. Most functions work on their arguments alone; those that look for a folder or a free
 * name also ask the disk, and the portable-mode ones read AppContext.
 */
#include "foundation/ExtFunc.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/LegacyCodePage.h"
#include "foundation/Numbers.h"
#include "foundation/URL.h"

namespace {

const QString noName = QStringLiteral("noname");
// An extension this long or shorter survives when a name is capped.
constexpr qsizetype keptExtensionBytes = 32;
const QString ellipsis = QStringLiteral("...");

// Both slashes are in the set, so a cleaned name cannot contain a folder step.
bool isUnsafeNameChar(QChar c)
{
    static const QString windowsSet = QStringLiteral("\\/:*?\"<>|");
    return c.category() == QChar::Other_Control || windowsSet.contains(c);
}

// Slashes pass here because they separate the folders; CleanFolderPath has turned backslashes into
// "/" by then.
bool isUnsafeFolderChar(QChar c)
{
    static const QString windowsSet = QStringLiteral(":*?\"<>|");
    return c.category() == QChar::Other_Control || windowsSet.contains(c);
}

QString withoutChars(const QString &text, bool (*unsafe)(QChar))
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text)
        if (!unsafe(c))
            result += c;
    return result;
}

// Counts the bytes one UTF-16 unit adds in UTF-8, so sizes can be summed without encoding the
// text.
int utf8Length(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return 1;
    if (u < 0x800)
        return 2;
    return c.isSurrogate() ? 2 : 3; // each half of a pair counts 2 of the pair's 4 bytes
}

qsizetype utf8Size(QStringView text)
{
    qsizetype bytes = 0;
    for (QChar c : text)
        bytes += utf8Length(c);
    return bytes;
}

// The number of UTF-16 units from the start that fit in maxBytes without splitting a surrogate pair.
qsizetype prefixUnitsWithin(QStringView text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A high surrogate at the very end has no partner and counts as a single unit.
        const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        qsizetype charBytes = 0;
        for (qsizetype k = 0; k < units; ++k)
            charBytes += utf8Length(text[i + k]);
        if (bytes + charBytes > maxBytes)
            break;
        bytes += charBytes;
        i += units;
    }
    return i;
}

QString capFileName(const QString &name)
{
    if (utf8Size(name) <= MaxFileNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the start does not begin an extension: ".profile" is all base name.
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const qsizetype extBytes = utf8Size(ext);
    // With no extension, or one too long to keep, the name is simply cut at its end.
    if (ext.isEmpty() || extBytes > keptExtensionBytes)
        return name.left(prefixUnitsWithin(name, MaxFileNameBytes));
    const QString base = name.left(dot);
    // The base gets what the extension leaves: ".jpg" takes 4 bytes off the limit.
    return base.left(prefixUnitsWithin(base, MaxFileNameBytes - extBytes)) + ext;
}

QString collapseDoubledSlashes(QString path)
{
    // One pass is not enough, as "////" first becomes "//".
    while (path.contains(QStringLiteral("//")))
        path.replace(QStringLiteral("//"), QStringLiteral("/"));
    return path;
}

// Ends only if newText does not bring oldText back, so callers must pass a replacement that
// shrinks the text.
QString replaceRepeatedly(QString text, const QString &oldText, const QString &newText)
{
    while (text.contains(oldText))
        text.replace(oldText, newText);
    return text;
}

// The text from start up to the next "to"; the rest when "to" is missing.
QString textUpTo(const QString &text, qsizetype start, QChar to)
{
    const qsizetype end = text.indexOf(to, start);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

// The position after the first key found, or -1.
qsizetype positionAfter(const QString &text, std::initializer_list<QString> keys)
{
    // The order of the keys decides, not their place in the text: a later key counts only when the
    // earlier ones are absent.
    for (const QString &key : keys) {
        const qsizetype pos = text.indexOf(key);
        if (pos >= 0)
            return pos + key.size();
    }
    return -1;
}

bool isEnclosedIn(const QString &text, QChar quote)
{
    // The size check stops a lone quote from serving as both the opening and the closing one.
    return text.size() >= 2 && text.startsWith(quote) && text.endsWith(quote);
}

bool existsAtPath(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone reports false though its name is
    // still taken.
    return info.exists() || info.isSymLink();
}

} // namespace

// --- Text ---

QString ReplaceFirst(const QString &text, const QString &oldText, const QString &newText)
{
    const qsizetype pos = oldText.isEmpty() ? -1 : text.indexOf(oldText);
    if (pos < 0)
        return text;
    QString result = text;
    return result.replace(pos, oldText.size(), newText);
}

QString ReplaceAllRepeated(const QString &text, const QString &oldText, const QString &newText)
{
    if (text.isEmpty() || oldText.isEmpty() || oldText == newText)
        return text;
    QString result = text;
    // Repeating would never end when the replacement holds the searched text, so one pass has to
    // do.
    if (newText.contains(oldText))
        return result.replace(oldText, newText);
    // A new occurrence must overlap the replacement, so the search resumes just before it.
    qsizetype pos = result.indexOf(oldText);
    // With "ab" replaced by "b", "aab" becomes "ab" and then "b": the second match begins one unit
    // before the first.
    while (pos >= 0) {
        result.replace(pos, oldText.size(), newText);
        pos = result.indexOf(oldText, qMax<qsizetype>(0, pos - oldText.size() + 1));
    }
    return result;
}

QString UnquoteText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Only one pair of quotes goes, and blanks inside it stay.
    if (isEnclosedIn(trimmed, u'"') || isEnclosedIn(trimmed, u'\''))
        return trimmed.mid(1, trimmed.size() - 2);
    return trimmed;
}

QString OemToAnsiStr(const QByteArray &oemText)
{
    return decodeLegacyOem(oemText);
}

QByteArray AnsiToOemStr(const QString &text)
{
    return encodeLegacyOem(text);
}

void StripCommentLines(QStringList &lines)
{
    QStringList kept;
    for (const QString &line : std::as_const(lines)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("//")))
            continue;
        const qsizetype comment = trimmed.indexOf(QStringLiteral("//"));
        // The part before a comment is not trimmed again, so "a // note" keeps the blank after
        // "a".
        kept += comment < 0 ? trimmed : trimmed.left(comment);
    }
    lines = kept;
}

std::optional<TIndexedAssignment> ParseIndexedAssignment(const QString &line)
{
    // The first "=" splits the line; later ones belong to the value.
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    const QString left = line.left(equals);
    TIndexedAssignment result;
    result.Value = line.mid(equals + 1);
    const qsizetype open = left.indexOf(u'[');
    const qsizetype close = left.indexOf(u']');
    // Brackets count only as a pair: "a[3]=x" gives the name "a" and index 3, while a single
    // bracket stays part of the name. A pair in the wrong order, or without an integer inside,
    // rejects the line.
    if (open >= 0 && close >= 0) {
        const auto index = close > open ? parseInt32Strict(left.mid(open + 1, close - open - 1).trimmed())
                                        : std::optional<qint32>();
        if (!index)
            return std::nullopt;
        result.Name = left.left(open);
        result.Index = *index;
        return result;
    }
    if (left.isEmpty())
        return std::nullopt;
    result.Name = left;
    return result;
}

// Searches the text for the quoted name instead of parsing the JSON. The shapes are tried in the
// order string, array, object, bare value, so a string value found anywhere is preferred to an
// earlier number of the same name.
TJSONValue GetJSONValue(const QString &name, const QString &json, bool stripQuotes)
{
    const QString key = u'"' + name + u'"';
    TJSONValue result;
    if (const qsizetype at = positionAfter(json, {key + QStringLiteral(":\""), key + QStringLiteral(": \"")});
        at >= 0) {
        result.Value = textUpTo(json, at, u'"');
    } else if (const qsizetype at =
                   positionAfter(json, {key + QStringLiteral(":["), key + QStringLiteral(": [")});
               at >= 0) {
        result.Value = textUpTo(json, at, u']');
        // Several objects or several strings make a list, and so does a single object. A single
        // quoted string does not: it loses its quotes and reads like a plain value.
        if (result.Value.contains(QStringLiteral("},{")) || result.Value.contains(QStringLiteral("\",\"")))
            result.IsList = true;
        else if (result.Value.startsWith(u'{') && result.Value.endsWith(u'}'))
            result.IsList = true;
        else if (isEnclosedIn(result.Value, u'"'))
            result.Value = result.Value.mid(1, result.Value.size() - 2);
    } else if (const qsizetype at = positionAfter(json, {key + QStringLiteral(":{")}); at >= 0) {
        result.Value = textUpTo(json, at, u'}');
    } else if (const qsizetype at = positionAfter(json, {key + u':'}); at >= 0) {
        // A bare value ends at the next comma, or at "}" when no comma follows: in {"n": 12, "m":
        // 3}, "n" gives 12 and "m" gives 3.
        const qsizetype comma = json.indexOf(u',', at);
        result.Value = comma < 0 ? QString() : json.mid(at, comma - at);
        if (result.Value.isEmpty())
            result.Value = textUpTo(json, at, u'}');
    }
    // Doubled backslashes become single ones only now, after the end of the value has been found.
    result.Value = result.Value.replace(QStringLiteral("\\\\"), QStringLiteral("\\")).trimmed();
    if (stripQuotes && isEnclosedIn(result.Value, u'"'))
        result.Value = result.Value.mid(1, result.Value.size() - 2);
    return result;
}

// --- Paths and names ---

QString NormalizeDir(const QString &path)
{
    const QString trimmed = path.trimmed();
    // An empty path stays empty; adding the slash would turn it into the root folder.
    if (trimmed.isEmpty())
        return {};
    const QString collapsed = collapseDoubledSlashes(trimmed);
    return collapsed.endsWith(u'/') ? collapsed : collapsed + u'/';
}

QString ExtractFileName(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the whole text is the name, and ExtractFilePath
    // gives an empty folder. The two results always join up to the original path.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString ExtractFilePath(const QString &path)
{
    return path.left(path.lastIndexOf(u'/') + 1);
}

QString DatedSubfolder(const QString &dir, const QString &dateFormat)
{
    // A "/" in the format gives nested folders: "yyyy/mm" adds a year folder with a month folder
    // in it.
    return NormalizeDir(dir) + formatDateTimePattern(dateFormat, Clock().Now());
}

QString GetSpecialFolder(TSpecialFolder folder)
{
    QStandardPaths::StandardLocation location = QStandardPaths::HomeLocation;
    switch (folder) {
    case TSpecialFolder::UserProfile:
        location = QStandardPaths::HomeLocation;
        break;
    case TSpecialFolder::AppData:
        location = QStandardPaths::GenericConfigLocation;
        break;
    case TSpecialFolder::LocalAppData:
        location = QStandardPaths::GenericDataLocation;
        break;
    case TSpecialFolder::Documents:
        location = QStandardPaths::DocumentsLocation;
        break;
    case TSpecialFolder::Desktop:
        location = QStandardPaths::DesktopLocation;
        break;
    }
    QString path = QStandardPaths::writableLocation(location);
    // Drops trailing slashes but leaves the root "/" whole.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    // The folder is created when missing. An empty result means there is none to use, so callers
    // must test for it.
    if (path.isEmpty() || !QDir().mkpath(path))
        return {};
    return path;
}

QString CleanFileName(const QString &name, bool keepFolder)
{
    // With keepFolder, only the part after the last slash is cleaned. Without it the slashes are
    // dropped as well: "a/b.txt" becomes "ab.txt".
    const qsizetype nameStart = keepFolder ? name.lastIndexOf(u'/') + 1 : 0;
    const QString rest = name.mid(nameStart);
    QString cleaned = withoutChars(rest, isUnsafeNameChar);
    // "." and ".." would name a folder, not a file.
    if (cleaned.isEmpty() || cleaned == u"." || cleaned == u"..")
        cleaned = noName;
    cleaned = capFileName(cleaned);
    return cleaned == rest ? name : name.left(nameStart) + cleaned;
}

QString CleanOutsideFileName(const QString &name)
{
    // Escaped after what CleanFileName drops is gone, and capped with its escapes counted.
    return CleanFileName(EscapeHiddenChars(withoutChars(name, isUnsafeNameChar)), false);
}

QString CleanFolderPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    QString result = path;
    result.replace(u'\\', u'/').replace(QStringLiteral(" /"), QStringLiteral("/"));
    const bool hadTrailingSlash = result.endsWith(u'/');
    // The slash is added so that the "./" step below also reaches the last folder: "docs." becomes
    // "docs./", then "docs/", and loses the slash again at the end.
    if (!hadTrailingSlash)
        result = NormalizeDir(result);
    result = withoutChars(collapseDoubledSlashes(result), isUnsafeFolderChar);
    // Removes dots at the end of each folder name, one per round. "a/../b" goes through "a/./b" to
    // "a//b", so the slashes must be collapsed once more, giving "a/b".
    result = collapseDoubledSlashes(replaceRepeatedly(result, QStringLiteral("./"), QStringLiteral("/")));
    if (!hadTrailingSlash && result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

namespace {

// Cuts a middle part of text, marked by "...", so that it takes at most maxBytes of UTF-8; text that would
// keep too little of itself comes back unchanged.
QString shortenMiddle(const QString &text, qsizetype maxBytes)
{
    const qsizetype textBytes = utf8Size(text);
    // The bytes to remove, with room for the ellipsis: 300 bytes under a limit of 255 need a cut
    // of 48.
    const qsizetype cut = textBytes - (maxBytes - ellipsis.size());
    // Fits already, or would keep 8 bytes or fewer.
    if (cut <= 0 || cut >= textBytes - 8)
        return text;
    // Places the cut so that the tail keeps about 8 bytes more than the head. In the example above
    // the cut starts at 122 and leaves 130 bytes behind it: 122 + 3 + 130 = 255.
    const qsizetype middleByte = qMax<qint64>(0, roundHalfEven((textBytes - 8) / 2.0 - cut / 2.0));
    const qsizetype start = prefixUnitsWithin(text, middleByte);
    const QStringView tail = QStringView(text).mid(start);
    qsizetype removedUnits = 0;
    qsizetype removedBytes = 0;
    // Whole characters are removed, so the cut may come out slightly larger than needed but does
    // not split a pair.
    while (removedBytes < cut && removedUnits < tail.size()) {
        const qsizetype units =
            tail[removedUnits].isHighSurrogate() && removedUnits + 1 < tail.size() ? 2 : 1;
        removedBytes += utf8Size(tail.mid(removedUnits, units));
        removedUnits += units;
    }
    return text.left(start) + ellipsis + tail.mid(removedUnits).toString();
}

} // namespace

QString ShortenPathMiddle(const QString &path, const QString &otherPart)
{
    // The limit covers both parts together, so the path gets what otherPart leaves. If otherPart
    // alone uses it up, the path comes back unchanged.
    return shortenMiddle(path, MaxPathBytes - utf8Size(otherPart));
}

QString ShortenNameMiddle(const QString &name)
{
    return shortenMiddle(name, MaxFileNameBytes);
}

// Returns the next number to try and strips the old one: "photo[2]" becomes "photo" with 3.
// Without a usable number it returns 1 and leaves baseName alone.
qint64 SplitCopyNumber(QString &baseName)
{
    const QString trimmed = baseName.trimmed();
    const qsizetype open = trimmed.lastIndexOf(u'[');
    if (!trimmed.endsWith(u']') || open < 0)
        return 1;
    // The sum is made in 64 bits, so the largest 32-bit number can still be raised by one.
    const qint64 copyNumber =
        parseInt32Strict(QStringView(trimmed).mid(open + 1, trimmed.size() - open - 2)).value_or(0) +
        qint64(1);
    // "[0]", negative numbers and text in the brackets end up here, and the brackets stay in the
    // name.
    if (copyNumber <= 1)
        return 1;
    baseName = trimmed.left(open);
    return copyNumber;
}

QString MakeUniqueFileName(const QString &fileName, const std::function<bool(const QString &)> &taken)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder, so "dir.d/file" has no extension.
    const QString ext = dot > fileName.lastIndexOf(u'/') ? fileName.mid(dot) : QString();
    QString base = fileName.left(fileName.size() - ext.size());
    qint64 copyNumber = SplitCopyNumber(base);
    QString candidate = fileName;
    // A free name is returned as it is. Otherwise "a.txt" leads to "a[1].txt", then "a[2].txt",
    // while "photo[2].jpg" goes on with "photo[3].jpg". taken is asked only about names the disk
    // does not hold.
    while (existsAtPath(candidate) || (taken && taken(candidate)))
        candidate = base + u'[' + QString::number(copyNumber++) + u']' + ext;
    return candidate;
}

bool StripDownloadSuffix(QString &fileName, QString &extra, bool acceptOptions)
{
    static const QString suffix = QStringLiteral(".download");
    if (!fileName.endsWith(suffix))
        return false;
    fileName.chop(suffix.size());
    const qsizetype options = fileName.indexOf(QStringLiteral("?<"));
    if (options >= 0 && acceptOptions) {
        // Skips the "?" but keeps the "<": "a.zip?<x.download" gives "a.zip" and the extra "<x".
        // Without acceptOptions that part stays in fileName.
        extra = fileName.mid(options + 1);
        fileName.truncate(options);
    }
    return true;
}

QString GetDefaultSaveFolder(const QString &exeFolder)
{
    const TAppContext &context = AppContext();
    QString folder = NormalizeDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    if (folder.isEmpty())
        folder = NormalizeDir(QDir::homePath()) + QStringLiteral("Downloads/");
    if (context.PortableMode) {
        if (!context.PortableExeDir.isEmpty())
            folder = NormalizeDir(context.PortableExeDir) + QStringLiteral("Downloads/");
        // Comes second on purpose: a usable exeFolder overrides PortableExeDir, and the folder is
        // then placed beside the program's folder, not inside it.
        if (exeFolder.contains(u'/'))
            folder = NormalizeDir(parentFolderOf(exeFolder)) + QStringLiteral("Downloads/");
    }
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return folder;
    // Reached only when the preferred folder cannot be created.
    for (TSpecialFolder fallback : {TSpecialFolder::Documents, TSpecialFolder::Desktop}) {
        const QString base = GetSpecialFolder(fallback);
        if (base.isEmpty())
            continue;
        folder = NormalizeDir(base) + QStringLiteral("My Downloads/");
        if (QDir().mkpath(folder))
            break;
    }
    // May be a path that could not be created if the fallbacks failed too, so its existence is not
    // guaranteed.
    return folder;
}

void RebasePortablePath(QString &path)
{
    const TAppContext &context = AppContext();
    const QString &previous = context.PreviousExeDir;
    if (!context.PortableMode || previous.isEmpty() || previous == context.PortableExeDir)
        return;
    // Paths are case-sensitive here, and "/media/a" must not move "/media/ab".
    if (!path.startsWith(previous))
        return;
    if (path.size() > previous.size() && path[previous.size()] != u'/' && !previous.endsWith(u'/'))
        return;
    // With the program moved from "/media/a" to "/mnt/b", "/media/a/x" becomes "/mnt/b/x".
    path = context.PortableExeDir + path.mid(previous.size());
}
