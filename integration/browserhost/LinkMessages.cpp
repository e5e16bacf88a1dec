/*
 * Checks a JSON message and turns it into a hand-over frame of named text values. A message with
 * "urls" takes the list path, any other the single-link path, and both put their text through the
 * same field check. A failed check refuses a single link as a whole, while a bad entry of a list
 * is left out and counted. Error texts name the field or the rule, so they can be shown without
 * exposing a value.
 */
#include "integration/browserhost/LinkMessages.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

// Counts UTF-8 bytes, not characters: 3000 characters of three bytes each make 9000 bytes and
// exceed the 8192 allowed.
constexpr qsizetype maxFieldBytes = 8 * 1024;

// Values that end up inside option tags: a tag's value runs to the first closing tag, so no value may
// hold "<" or ">", and none a line break. Addresses and headers with one are refused; page text has its
// characters blanked, since a selection often spans lines.
enum class TFieldKind
{
    Strict,
    PageText
};

bool breaksTags(QChar c)
{
    return c == u'\r' || c == u'\n' || c == u'<' || c == u'>';
}

// Three outcomes have to be kept apart: no value means refused with error set, an empty string
// means the field was absent, null or empty, and other text has passed the check.
std::optional<QString> checkedField(const QJsonObject &object, const QString &key, TFieldKind kind,
                                    QString &error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return QString();
    if (!value.isString()) {
        error = QStringLiteral("the field \"%1\" is no text").arg(key);
        return std::nullopt;
    }
    QString text = value.toString();
    // A NUL is refused for both kinds, page text included. Blanking below swaps one single-byte
    // character for another, so the size measured here still holds afterwards.
    if (text.toUtf8().size() > maxFieldBytes || text.contains(QChar(u'\0'))) {
        error = QStringLiteral("the field \"%1\" is too long or holds a NUL").arg(key);
        return std::nullopt;
    }
    for (QChar &c : text) {
        if (!breaksTags(c))
            continue;
        if (kind == TFieldKind::Strict) {
            error = QStringLiteral("the field \"%1\" holds a line break, \"<\" or \">\"").arg(key);
            return std::nullopt;
        }
        // One space per character: "a<b" becomes "a b", and a line break given as "\r\n" becomes
        // two spaces.
        c = u' ';
    }
    return text;
}

std::optional<QString> checkedURL(const QJsonObject &object, QString &error)
{
    std::optional<QString> url = checkedField(object, QStringLiteral("url"), TFieldKind::Strict, error);
    if (!url)
        return std::nullopt;
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                        QStringLiteral("magnet")};
    const QUrl parsed(*url, QUrl::StrictMode);
    // An absent "url" arrives here as an empty string and is refused by the first test.
    if (url->isEmpty() || !parsed.isValid() || !schemes.contains(parsed.scheme())) {
        error = QStringLiteral("the url is no http, https, ftp or magnet address");
        return std::nullopt;
    }
    return url;
}

// Whether the link came from an Alt+click in the page: "clickedWith" is absent (or null) or "alt".
std::optional<bool> checkedAltClick(const QJsonObject &object, QString &error)
{
    const QJsonValue value = object.value(QStringLiteral("clickedWith"));
    if (value.isUndefined() || value.isNull())
        return false;
    if (value.toString() == AltClickText)
        return true;
    error = QStringLiteral("the field \"clickedWith\" names no known click");
    return std::nullopt;
}

QString tag(const QString &key, const QString &value)
{
    if (value.isEmpty())
        return QString();
    return u'<' + key + u'>' + value + QStringLiteral("</") + key + QStringLiteral("> ");
}

QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString browserPage(const QString &page, const QString &cookie, const QString &link, const QString &selection)
{
    return json({{QStringLiteral("page"), page},
                 {QStringLiteral("cookie"), cookie},
                 {QStringLiteral("link"), link},
                 {QStringLiteral("selection"), selection}});
}

THandOverFrame extensionFrame(const QString &message, const QList<std::pair<QString, QString>> &values)
{
    THandOverFrame frame;
    frame.Message = message;
    frame.Origin = ExtensionOrigin;
    frame.Values = values;
    return frame;
}

std::optional<TLinkHandOver> oneLink(const QJsonObject &message, QString &error)
{
    const std::optional<QString> url = checkedURL(message, error);
    if (!url)
        return std::nullopt;
    const std::optional<bool> altClick = checkedAltClick(message, error);
    // This tests whether the check succeeded, not whether there was a click; a plain link holds
    // false and goes on.
    if (!altClick)
        return std::nullopt;
    QHash<QString, QString> fields;
    // Fields whose text comes from the page's content are blanked where needed; for the others a
    // forbidden character refuses the whole link.
    const std::pair<const char *, TFieldKind> checks[] = {
        {"referer", TFieldKind::Strict},      {"cookies", TFieldKind::Strict},   {"userAgent", TFieldKind::Strict},
        {"postData", TFieldKind::Strict},     {"pageUrl", TFieldKind::Strict},   {"description", TFieldKind::PageText},
        {"selection", TFieldKind::PageText}};
    for (const auto &[key, kind] : checks) {
        const std::optional<QString> value = checkedField(message, QString::fromLatin1(key), kind, error);
        if (!value)
            return std::nullopt;
        fields.insert(QString::fromLatin1(key), *value);
    }
    // Line breaks are already spaces by now, so a selection of nothing but line breaks trims to
    // empty and the description is used instead.
    const QString selection = fields.value(QStringLiteral("selection")).trimmed();
    const QString description = selection.isEmpty() ? fields.value(QStringLiteral("description")) : selection;
    const QString tags = tag(QStringLiteral("referer"), fields.value(QStringLiteral("referer"))) +
                         tag(QStringLiteral("cookies"), fields.value(QStringLiteral("cookies"))) +
                         tag(QStringLiteral("description"), description) +
                         tag(QStringLiteral("user-agent"), fields.value(QStringLiteral("userAgent"))) +
                         tag(QStringLiteral("post"), fields.value(QStringLiteral("postData")));
    QList<std::pair<QString, QString>> values = {{QStringLiteral("AddingURL"), *url}};
    // Without any tag the options value is left out altogether. Trimming removes the separator
    // after the last tag.
    if (!tags.isEmpty())
        values.append({QStringLiteral("AddingURLOptions"), tags.trimmed()});
    // The page value carries the cookies a second time, next to the option tag, and the selection
    // without falling back to the description.
    values.append({BrowserPageValueName, browserPage(fields.value(QStringLiteral("pageUrl")),
                                                     fields.value(QStringLiteral("cookies")), *url, selection)});
    if (*altClick)
        values.append({BrowserClickValueName, AltClickText});
    TLinkHandOver handOver{extensionFrame(AddUrlMessageName, values)};
    // An Alt+click both adds its own value and asks for a reply, so the sender can learn whether
    // the link was taken.
    handOver.Frame.ReplyWanted = *altClick;
    return handOver;
}

std::optional<TLinkHandOver> linkList(const QJsonObject &message, QString &error)
{
    const QJsonArray urls = message.value(QStringLiteral("urls")).toArray();
    const std::optional<QString> referer = checkedField(message, QStringLiteral("referer"), TFieldKind::Strict, error);
    if (!referer)
        return std::nullopt;
    // The count is checked before any entry is, and covers entries that would be dropped later;
    // exactly 10000 still pass.
    if (urls.size() > MaxListedLinks) {
        error = QStringLiteral("a list of more than %1 links").arg(MaxListedLinks);
        return std::nullopt;
    }
    // One line per link, the address before its first tab: the frame escapes the list once, so it never
    // grows past the message it came from.
    QString list = *referer + u'\n';
    int listed = 0;
    int dropped = 0;
    for (const QJsonValue &entry : urls) {
        // An entry's error text is discarded, since one bad entry does not refuse the list. An
        // entry that is no object becomes an empty one and fails the address check.
        QString ignored;
        const QJsonObject link = entry.toObject();
        const std::optional<QString> url = checkedURL(link, ignored);
        const std::optional<QString> description =
            checkedField(link, QStringLiteral("description"), TFieldKind::PageText, ignored);
        if (!url || !description) {
            ++dropped;
            continue;
        }
        // The address check refuses line breaks and the description has them blanked, so an entry
        // cannot spill into a second line. The referer's line comes first even when empty, which
        // keeps the links starting at the second line.
        list += *url + u'\t' + *description + u'\n';
        ++listed;
    }
    // An empty array ends here as well. Of three entries with one good address, listed is 1 and
    // dropped 2, and the list is handed over.
    if (listed == 0) {
        error = QStringLiteral("no link of the list can be handed over");
        return std::nullopt;
    }
    const QList<std::pair<QString, QString>> values = {
        {AddingURLsListValueName, list}, {BrowserPageValueName, browserPage(*referer, {}, {}, {})}};
    return TLinkHandOver{extensionFrame(AddUrlsMessageName, values), dropped};
}

} // namespace

std::optional<TLinkHandOver> LinkHandOverFor(const QJsonObject &message, QString &error)
{
    // The presence of the key decides, not its value: "urls" set to null is refused as no list
    // instead of being read as a single link.
    if (message.contains(QStringLiteral("urls"))) {
        if (!message.value(QStringLiteral("urls")).isArray()) {
            error = QStringLiteral("the field \"urls\" is no list");
            return std::nullopt;
        }
        // Even a null "clickedWith" refuses a list, whereas a single link treats null as absent.
        if (message.contains(QStringLiteral("clickedWith"))) {
            error = QStringLiteral("a list of links comes from no click");
            return std::nullopt;
        }
        return linkList(message, error);
    }
    return oneLink(message, error);
}
