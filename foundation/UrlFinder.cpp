/*
 * Cuts addresses out of plain text and link targets out of HTML, shortening the caller's string so
 * that repeated calls move through it. In plain text the nearest scheme gives the start, and
 * endsUrlAt then tests character by character for the end. A blank is the hard case, which
 * blanksMayFollow settles by looking ahead. The HTML scanner works on its own, tag by tag.
 */
#include "foundation/UrlFinder.h"

#include <utility>

namespace {

// A local ".torrent" file may be given as a path of this system or a file address.
bool startsLocalTorrentPath(const QString &text)
{
    return text.startsWith(u'/') || text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
}

// Expects the opening quote to be gone already. A double quote anywhere is taken as the closing
// one before a single quote is tried; without either, the whole text is the path and the caller's
// text becomes empty.
QString takeLocalTorrentPath(QString &text)
{
    for (const QChar quote : {u'"', u'\''}) {
        if (const qsizetype at = text.indexOf(quote); at >= 0) {
            const QString path = text.left(at);
            text.remove(0, at + 1);
            return path;
        }
    }
    return std::exchange(text, QString()).trimmed();
}

bool startsWithDrive(QStringView word)
{
    return word.size() >= 2 && word[0].isLetter() && word[1] == u':' &&
           (word.size() == 2 || word[2] == u'\\' || word[2] == u'/');
}

// An address or a local path of its own ("…://…", "/…", "\\…", "C:\…"), perhaps after one quote.
bool isAddressOrPathWord(QStringView word)
{
    if (word.startsWith(u'"') || word.startsWith(u'\''))
        word = word.sliced(1);
    return word.contains(u"://") || word.startsWith(u'/') || word.startsWith(u'\\') || startsWithDrive(word);
}

bool holdsAddressOrPathWord(QStringView text)
{
    for (const QStringView word : text.tokenize(u' ', Qt::SkipEmptyParts))
        if (isAddressOrPathWord(word))
            return true;
    return false;
}

// Blanks belong to a URL while a quote is still to come, or while the text left looks like the end of a
// file name with a three-letter extension; never across a word that is an address or a path of its own.
bool blanksMayFollow(const QString &rest)
{
    if (const qsizetype quote = rest.indexOf(u'"'); quote >= 0)
        return !holdsAddressOrPathWord(QStringView(rest).first(quote));
    const qsizetype dot = rest.indexOf(u'.');
    const qsizetype dotPosition = dot + 1; // counted from 1, 0 without a dot
    // The rest ends right after a three-letter extension: " file.zip" has 9 characters and its dot
    // at counted position 6, and 6 + 3 = 9, so the blank belongs to the name.
    if (rest.size() == dotPosition + 3)
        return !holdsAddressOrPathWord(rest);
    if (dot < 0 || dot + 4 >= rest.size())
        return false;
    // The character just behind a three-letter extension, which the size check above guarantees to
    // exist. In " b.zip next" the dot is at 2 and the blank at 6 closes the name.
    const QChar fourth = rest[dot + 4];
    return (fourth == u'"' || fourth == u' ' || fourth == u'\r' || fourth == u'>') &&
           !holdsAddressOrPathWord(QStringView(rest).first(dot + 4));
}

bool endsUrlAt(const QString &text, qsizetype at)
{
    const QChar c = text[at];
    if (c == u'\r' || c == u'"' || c == u'>' || c == u'<')
        return true;
    // An apostrophe can be part of an address, so it ends one only before a blank or ">".
    if (c == u'\'' && at + 1 < text.size() && (text[at + 1] == u' ' || text[at + 1] == u'>'))
        return true;
    const bool lastComma = c == u',' && at == text.size() - 1;
    return (c == u' ' || lastComma) && !blanksMayFollow(text.mid(at));
}

} // namespace

QString FindNextUrlInText(QString &text)
{
    qsizetype start = -1;
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("ftp://"), QLatin1String("https://")}) {
        const qsizetype at = text.indexOf(scheme, 0, Qt::CaseInsensitive);
        if (at >= 0 && (start < 0 || at < start))
            start = at;
    }
    // Tested before the return for a missing scheme, since a local path has none; such a path at
    // the start also wins over a web address later in the text.
    if (text.contains(QLatin1String(".torrent"), Qt::CaseInsensitive)) {
        QString path = text;
        if (path.startsWith(u'"') || path.startsWith(u'\''))
            path.remove(0, 1);
        if (startsLocalTorrentPath(path)) {
            text = path;
            return takeLocalTorrentPath(text);
        }
    }
    if (start < 0)
        return QString();
    qsizetype end = start;
    // The first character is a letter of the scheme and never an end mark, so at least one
    // character is taken and repeated calls come to an end.
    while (end < text.size() && !endsUrlAt(text, end))
        ++end;
    const QString url = text.mid(start, end - start);
    text.remove(start, end - start);
    return url;
}

QString FindNextLinkInHtml(QString &html)
{
    for (;;) {
        const qsizetype open = html.indexOf(QLatin1String("<a "), 0, Qt::CaseInsensitive);
        if (open < 0)
            return QString();
        const qsizetype close = html.indexOf(u'>', open);
        if (close < 0)
            return QString();
        const QString tag = html.mid(open, close - open + 1);
        // Removed before the tag is judged, so that a skipped tag is not found again and the loop
        // advances.
        html.remove(open, close - open + 1);
        const qsizetype href = tag.indexOf(QLatin1String("href="), 0, Qt::CaseInsensitive);
        if (href < 0 || tag.contains(QLatin1String("mailto:"), Qt::CaseInsensitive) ||
            tag.contains(QLatin1String("javascript:"), Qt::CaseInsensitive))
            continue;
        // Skips the five characters of "href="; the tag ends in ">", so there is still a character
        // to read here.
        qsizetype from = href + 5;
        QChar delimiter = u'>';
        if (tag[from] == u'"' || tag[from] == u'\'')
            delimiter = tag[from++];
        const qsizetype to = tag.indexOf(delimiter, from);
        QString link = to < 0 ? QString() : tag.mid(from, to - from);
        link.replace(QLatin1String("&amp;"), QLatin1String("&"));
        return link;
    }
}
