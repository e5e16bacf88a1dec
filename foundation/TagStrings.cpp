/*
 * Finds, cuts out and writes "<tag>value</tag>" elements by substring search; no document tree is
 * built and nesting is not tracked. ExtractXMLElement picks the spelling of the element and leaves
 * the plain and attributed ones to helpers that fill a TXMLElement. Values come back still
 * escaped, so XMLUnescape is a separate step, with ConvertLegacyEntities before it.
 */
#include "foundation/TagStrings.h"

namespace {

QString openTag(const QString &tag)
{
    return u'<' + tag + u'>';
}
QString closeTag(const QString &tag)
{
    return QStringLiteral("</") + tag + u'>';
}

QString replaceAllIgnoringCase(QString text, const QString &from, const QString &to)
{
    return text.replace(from, to, Qt::CaseInsensitive);
}

TXMLElement extractPlainElement(QString &text, const QString &tag, qsizetype open, bool remove)
{
    TXMLElement element;
    qsizetype close = text.indexOf(closeTag(tag));
    if (close >= 0 && close < open) {
        // One stray closing tag before the element is dropped, then both tags are looked up again.
        text.remove(close, closeTag(tag).size());
        open = text.indexOf(openTag(tag));
        close = text.indexOf(closeTag(tag));
        // Covers a missing closing tag (-1) as well as a second stray one: "</a></a><a>x</a>"
        // still has close 0 before open 4 and yields an empty element.
        if (close < open)
            return element;
    }
    if (close < 0)
        return element;
    // In "<a>xy</a>" open is 0, valueStart 3 and close 5, so two characters are taken and a
    // removal spans 5 + 4 - 0 = 9.
    const qsizetype valueStart = open + openTag(tag).size();
    element.Value = text.mid(valueStart, close - valueStart);
    if (remove)
        text.remove(open, close + closeTag(tag).size() - open);
    return element;
}

QString quotedAttributeValue(const QString &rest)
{
    const QChar quote = rest.front();
    const qsizetype end = rest.indexOf(quote, 1);
    return end < 0 ? QString() : rest.mid(1, end - 1);
}

void readAttributes(const QString &attrs, QString &attrName, TXMLElement &element)
{
    const qsizetype named = attrName.isEmpty() ? -1 : attrs.indexOf(attrName + u'=');
    if (named >= 0) {
        const QString rest = attrs.mid(named + attrName.size() + 1);
        if (rest.startsWith(u'"') || rest.startsWith(u'\'')) {
            element.AttrValue = quotedAttributeValue(rest);
        } else {
            const qsizetype blank = rest.indexOf(u' ');
            element.AttrValue = (blank < 0 ? rest : rest.left(blank)).trimmed();
        }
        return;
    }
    const qsizetype equals = attrs.indexOf(u'=');
    if (equals < 0) {
        attrName.clear();
        return;
    }
    attrName = attrs.left(equals);
    element.AttrValue = attrs.mid(equals + 1);
    // A lone quote both starts and ends the value, so the size check makes sure there are two to
    // strip.
    if (element.AttrValue.size() >= 2 && element.AttrValue.startsWith(u'"') &&
        element.AttrValue.endsWith(u'"'))
        element.AttrValue = element.AttrValue.mid(1, element.AttrValue.size() - 2);
}

TXMLElement extractElementWithAttributes(QString &text, const QString &tag, qsizetype start,
                                         QString &attrName, bool remove)
{
    TXMLElement element;
    const QString tail = text.mid(start);
    // Skips "<", the tag and the blank after it: in "<a id=1>" the attributes start at 3 and
    // tagEnd is 7, leaving "id=1".
    const qsizetype attrsStart = tag.size() + 2;
    const qsizetype tagEnd = tail.indexOf(u'>');
    const QString attrs = tail.mid(attrsStart, tagEnd < 0 ? -1 : tagEnd - attrsStart);
    readAttributes(attrs, attrName, element);
    const qsizetype close = tail.indexOf(closeTag(tag));
    if (tagEnd >= 0 && close > tagEnd)
        element.Value = tail.mid(tagEnd + 1, close - tagEnd - 1).trimmed();
    if (remove && close >= 0)
        text.remove(start, close + closeTag(tag).size());
    return element;
}

} // namespace

QString GetTagValue(const QString &text, const QString &key)
{
    const QString open = openTag(key);
    const qsizetype start = text.indexOf(open);
    const qsizetype close = text.indexOf(closeTag(key));
    // Both positions are first matches, so "</k><k>v</k>" (start 4, close 0) gives nothing,
    // although a proper closing tag follows later.
    if (start < 0 || close < 0 || close < start + open.size())
        return QString();
    return text.mid(start + open.size(), close - start - open.size());
}

QString WithoutTag(QString text, const QString &key)
{
    const QString open = openTag(key);
    const QString close = closeTag(key);
    // A removal moves the following text to start, so the search resumes there and finds adjacent
    // elements too. Without the break, an unclosed tag would be found again forever.
    for (qsizetype start = text.indexOf(open); start >= 0; start = text.indexOf(open, start)) {
        const qsizetype end = text.indexOf(close, start + open.size());
        if (end < 0)
            break;
        text.remove(start, end + close.size() - start);
    }
    return text;
}

TXMLElement ExtractXMLElement(QString &text, const QString &tag, QString &attrName, bool remove)
{
    // The order of the spellings decides, not their place in text: a plain element wins over an
    // earlier one with attributes. Only the attribute form touches attrName, and the blank in its
    // search keeps "<item " from matching "<items ".
    if (const qsizetype open = text.indexOf(openTag(tag)); open >= 0)
        return extractPlainElement(text, tag, open, remove);
    const QString selfClosing = u'<' + tag + QStringLiteral("/>");
    if (const qsizetype at = text.indexOf(selfClosing); at >= 0) {
        if (remove)
            text.remove(at, selfClosing.size());
        return {};
    }
    if (const qsizetype start = text.indexOf(u'<' + tag + u' '); start >= 0)
        return extractElementWithAttributes(text, tag, start, attrName, remove);
    return {};
}

QString XMLTextElement(const QString &tag, const QString &value)
{
    return u'<' + tag + u'>' + XMLEscape(value) + QStringLiteral("</") + tag + u'>';
}

QString XMLEscape(const QString &text)
{
    QString out = text;
    // Has to come first: later, it would escape the new entities again and turn "<" into
    // "&amp;lt;".
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'\'', QStringLiteral("&apos;"));
    return out;
}

QString XMLUnescape(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    QString out = replaceAllIgnoringCase(text, QStringLiteral("&quot;"), QStringLiteral("\""));
    out = replaceAllIgnoringCase(out, QStringLiteral("&lt;"), QStringLiteral("<"));
    out = replaceAllIgnoringCase(out, QStringLiteral("&gt;"), QStringLiteral(">"));
    out = replaceAllIgnoringCase(out, QStringLiteral("&apos;"), QStringLiteral("'"));
    // Has to come last, so that "&amp;lt;" ends as the literal "&lt;" and not as "<".
    return replaceAllIgnoringCase(out, QStringLiteral("&amp;"), QStringLiteral("&"));
}

QString ConvertLegacyEntities(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    // "&amp;" has to be gone before "&quot;" becomes "&amp;", or the two would merge:
    // "a&amp;b&quot;c" turns into "a@b&amp;c".
    const QString out = replaceAllIgnoringCase(text, QStringLiteral("&amp;"), QStringLiteral("@"));
    return replaceAllIgnoringCase(out, QStringLiteral("&quot;"), QStringLiteral("&amp;"));
}
