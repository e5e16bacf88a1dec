#include "foundation/URL.h"

#include <algorithm>
#include <tuple>

#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include "foundation/Numbers.h"
#include "foundation/PortNumber.h"
#include "foundation/TextCodec.h"

namespace {

constexpr qsizetype minURLLength = 6;
// A folder name this long (or longer) ends the folders taken into a subfolder path.
constexpr qsizetype longFolderName = 49;

bool isControlChar(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

bool holdsControlChar(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isControlChar);
}

// Leading and trailing blanks and control characters.
QString trimBlanksAndControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads the escape that starts after a "%" at `from`: up to two characters, all of them hex digits.
// Returns how many were read (0 when they do not form an escape) and the byte in `value`.
qsizetype readHexEscape(const QString &text, qsizetype from, int &value)
{
    const qsizetype count = std::min<qsizetype>(2, text.size() - from);
    if (count <= 0)
        return 0;
    value = 0;
    for (qsizetype k = 0; k < count; ++k) {
        const int digit = hexValue(text[from + k]);
        if (digit < 0)
            return 0;
        value = value * 16 + digit;
    }
    return count;
}

struct DecodedText
{
    QString text;
    bool wellFormed = true; // every run of decoded bytes was UTF-8
};

enum class MalformedEscapes { AsLatin1, AsWritten };

DecodedText percentDecode(const QString &text, MalformedEscapes malformed = MalformedEscapes::AsLatin1)
{
    DecodedText result;
    if (!text.contains(u'%')) {
        result.text = text;
        return result;
    }
    QByteArray pending;
    qsizetype pendingFrom = 0;
    const auto flush = [&](qsizetype end) {
        if (pending.isEmpty())
            return;
        if (isWellFormedUtf8(pending)) {
            result.text += QString::fromUtf8(pending);
        } else {
            result.text += malformed == MalformedEscapes::AsWritten ? text.mid(pendingFrom, end - pendingFrom)
                                                                    : QString::fromLatin1(pending);
            result.wellFormed = false;
        }
        pending.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != u'%') {
            flush(i);
            result.text += text[i++];
            continue;
        }
        const qsizetype escape = (i + 1 < text.size() && text[i + 1] == u'%') ? i + 1 : i;
        int value = 0;
        const qsizetype digits = readHexEscape(text, escape + 1, value);
        if (digits > 0) {
            if (pending.isEmpty())
                pendingFrom = i;
            pending += char(value);
            i = escape + 1 + digits;
        } else {
            flush(i);
            result.text += u'%';
            i = escape + 1;
        }
    }
    flush(text.size());
    return result;
}

QString percentByte(unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    const QChar chars[] = {u'%', QChar(digits[byte >> 4]), QChar(digits[byte & 0xF])};
    return QString(chars, 3);
}

bool isFormSafe(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           QByteArrayView("*@._-$!'()").contains(char(byte));
}

// A local path as an encoded file URL document: form-encoded, with "%20", "/" and ":" readable.
QString encodeLocalPath(const QString &path)
{
    QString encoded = URLEncodeStr(path);
    encoded.replace(u'+', QStringLiteral("%20"));
    encoded.replace(QStringLiteral("%2F"), QStringLiteral("/"), Qt::CaseInsensitive);
    encoded.replace(QStringLiteral("%3A"), QStringLiteral(":"), Qt::CaseInsensitive);
    return encoded;
}

QString withoutQuotes(const QString &text)
{
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        return text.mid(1, text.size() - 2);
    return text;
}

// One part of a folder path from outside: decoded, without separators, control and reserved
// characters; "" when nothing usable is left (".." included) so it can never climb out.
QString cleanPathSegment(const QString &segment)
{
    QString clean = RemoveBadPathChars(URLDecode(segment));
    clean.removeIf([](QChar c) { return c == u'/' || c == u'\\' || isControlChar(c); });
    clean = EscapeHiddenChars(clean);
    if (clean == u"." || clean == u"..")
        return {};
    return clean;
}

bool isPortNumberText(const QString &text)
{
    const QStringView digits =
        text.startsWith(u'-') || text.startsWith(u'+') ? QStringView(text).mid(1) : QStringView(text);
    return !digits.isEmpty() &&
           std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// "name:" before the authority's end that starts no port ("host:8080") and no login ("user:pw@host/path").
bool startsWithSchemeWithoutSlashes(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:([^/?#]*)"));
    const QRegularExpressionMatch match = scheme.match(text);
    if (!match.hasMatch())
        return false;
    const QString rest = match.captured(1);
    const bool loginBeforePath = rest.contains(u'@') && text.mid(match.capturedEnd(1), 1) == u"/";
    return !rest.isEmpty() && !isPortNumberText(rest) && !loginBeforePath;
}

// A "[...]" host is usable only as a whole IPv6 literal.
bool isUsableHost(const QString &host)
{
    if (host.isEmpty() || host.contains(u' ') || host.contains(u'"') || host.contains(u'\''))
        return false;
    if (!host.startsWith(u'[') && !host.contains(u']'))
        return true;
    return host.startsWith(u'[') && host.endsWith(u']') &&
           QHostAddress(host.mid(1, host.size() - 2)).protocol() == QAbstractSocket::IPv6Protocol;
}

// The authority that starts at from: RFC 3986 3.2, and a line break ends an address within a text.
TURLAuthority authorityAt(const QString &text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && !QStringView(u"/?#\r\n").contains(text[end]))
        ++end;
    const qsizetype at = QStringView(text).sliced(from, end - from).lastIndexOf(u'@');
    return {from, at < 0 ? -1 : from + at, end};
}

const QRegularExpression &schemePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\b[A-Za-z][A-Za-z0-9+.-]*://"));
    return pattern;
}

// Text with the login of every address in it (the text before its "@") replaced by what rewrite makes of
// it, "@" included.
template <typename Rewrite> QString rewriteLogins(const QString &text, Rewrite rewrite)
{
    if (!text.contains(u'@'))
        return text;
    QString result;
    qsizetype copied = 0;
    for (QRegularExpressionMatchIterator found = schemePattern().globalMatch(text); found.hasNext();) {
        const QRegularExpressionMatch scheme = found.next();
        if (scheme.capturedStart() < copied)
            continue;
        const TURLAuthority authority = authorityAt(text, scheme.capturedEnd());
        if (authority.LoginEnd < 0)
            continue;
        result += QStringView(text).sliced(copied, authority.Start - copied);
        result += rewrite(text.sliced(authority.Start, authority.LoginEnd - authority.Start));
        copied = authority.LoginEnd + 1;
    }
    return result + text.sliced(copied);
}

// A login's user and password, decoded: the user ends at the first ":".
std::pair<QString, QString> loginParts(const QString &login)
{
    const qsizetype colon = login.indexOf(u':');
    return {URLDecode(login.left(colon)), colon < 0 ? QString() : URLDecode(login.mid(colon + 1))};
}

QString percentEncodedLogin(const QString &user, const QString &password)
{
    QString login = QString::fromLatin1(QUrl::toPercentEncoding(user));
    if (!password.isEmpty())
        login += u':' + QString::fromLatin1(QUrl::toPercentEncoding(password));
    return login;
}

} // namespace

TURLAuthority URLAuthority(const QString &URL)
{
    const qsizetype separator = URL.indexOf(QLatin1String("://"));
    return separator < 0 ? TURLAuthority{} : authorityAt(URL, separator + 3);
}

QString MaskURLUserInfo(const QString &Text)
{
    return rewriteLogins(Text, [](const QString &) { return QStringLiteral("***@"); });
}

QString URLWithoutUserInfo(const QString &URLText)
{
    return rewriteLogins(URLText, [](const QString &) { return QString(); });
}

QString URLWithLogin(const QString &URLText, const QString &User, const QString &Password)
{
    const QString plain = URLWithoutUserInfo(URLText);
    const qsizetype authority = plain.indexOf(QLatin1String("://"));
    if (authority < 0 || (User.isEmpty() && Password.isEmpty()))
        return plain;
    // A login holding "@", ":" or "/" would otherwise change where the address points.
    return QString(plain).insert(authority + 3, percentEncodedLogin(User, Password) + u'@');
}

QString URLWithLoginEncoded(const QString &URLText)
{
    const TURLAuthority authority = URLAuthority(URLText);
    if (authority.LoginEnd < 0)
        return URLText;
    const auto [user, password] =
        loginParts(URLText.sliced(authority.Start, authority.LoginEnd - authority.Start));
    return URLText.left(authority.Start) + percentEncodedLogin(user, password) +
           URLText.sliced(authority.LoginEnd);
}

QString URLWithoutPassword(const QString &Text)
{
    // The user name ends at the login's first ":".
    return rewriteLogins(Text, [](const QString &login) { return login.section(u':', 0, 0) + u'@'; });
}

QString URLWithStoredPassword(const QString &Typed, const QString &Stored)
{
    const QString shown = URLWithoutPassword(Stored);
    if (Typed == shown)
        return Stored;
    if (shown == Stored || URLWithoutPassword(Typed) != Typed)
        return Typed;
    // The password follows its user and server whatever the scheme (ftps:// is taken as ftp://, a user
    // may pick http for ftp), never another user, host or port.
    const TURLAuthority inShown = URLAuthority(shown);
    const TURLAuthority inTyped = URLAuthority(Typed);
    // Both forms differ only in their authority (else a later address lost a password), so what follows it
    // has one length in each.
    const qsizetype storedEnd = Stored.size() - (shown.size() - inShown.End);
    if (inShown.Start < 0 || storedEnd < inShown.Start ||
        QStringView(Stored).sliced(storedEnd) != QStringView(shown).sliced(inShown.End))
        return Typed;
    if (inTyped.Start < 0 ||
        QStringView(Typed)
                .sliced(inTyped.Start, inTyped.End - inTyped.Start)
                .compare(QStringView(shown).sliced(inShown.Start, inShown.End - inShown.Start),
                         Qt::CaseInsensitive) != 0)
        return Typed;
    return Typed.left(inTyped.Start) + Stored.sliced(inShown.Start, storedEnd - inShown.Start) +
           Typed.mid(inTyped.End);
}

bool NamesForeignScheme(const QString &Text)
{
    static const QRegularExpression slashed(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    const QString text = trimBlanksAndControls(Text);
    const QRegularExpressionMatch match = slashed.match(text);
    if (match.hasMatch()) {
        static const QStringList own = {QStringLiteral("ftp"),   QStringLiteral("http"),
                                        QStringLiteral("https"), QStringLiteral("file"),
                                        QStringLiteral("ftps"),  QStringLiteral("ftpes")};
        return !own.contains(match.captured(1).toLower());
    }
    return !text.startsWith(u"magnet:?", Qt::CaseInsensitive) && startsWithSchemeWithoutSlashes(text);
}

QString FTPSFormAsFTP(const QString &Text)
{
    for (const QLatin1StringView scheme : {QLatin1StringView("ftps://"), QLatin1StringView("ftpes://")})
        if (Text.startsWith(scheme, Qt::CaseInsensitive))
            return QStringLiteral("ftp://") + Text.mid(scheme.size());
    return Text;
}

QString SocketHostName(const QString &Host)
{
    if (Host.startsWith(u'[') && Host.endsWith(u']'))
        return Host.mid(1, Host.size() - 2);
    return Host;
}

bool SameHost(const QString &A, const QString &B)
{
    const auto ascii = [](const QString &host) {
        const QByteArray ace = QUrl::toAce(host);
        return ace.isEmpty() ? host.toLower() : QString::fromLatin1(ace).toLower();
    };
    return !A.isEmpty() && !B.isEmpty() && ascii(A) == ascii(B);
}

bool SameOrigin(const TURL &A, const TURL &B)
{
    return A.Protocol.compare(B.Protocol, Qt::CaseInsensitive) == 0 && A.Port == B.Port &&
           SameHost(A.Host, B.Host);
}

bool SameOrigin(const QUrl &A, const QUrl &B)
{
    return SameOrigin(TURL(A.toString(QUrl::RemoveUserInfo)), TURL(B.toString(QUrl::RemoveUserInfo)));
}

QString OriginText(const TURL &URL)
{
    return URL.Protocol.toLower() + QStringLiteral("://") + URL.Host + u':' + QString::number(URL.Port);
}

TURL::TURL(const QString &URLText)
{
    URL = trimBlanksAndControls(URLText);
    parse();
}

void TURL::parse()
{
    // The text goes into request lines, login headers and FTP commands: no control character may stay.
    if (URL.size() < minURLLength || URL.size() > TURL::MaxLength || holdsControlChar(URL))
        return;
    QString work = URL;
    switch (takeScheme(work)) {
    case SchemeResult::NotAURL:
        return;
    case SchemeResult::Magnet:
        parseMagnet(work);
        return;
    case SchemeResult::Continue:
        break;
    }
    if (Protocol != u"file") {
        takeUserInfo(work);
        takePort(work);
    }
    takeHostAndDocument(work);
    takeFileName();
    if (Protocol.isEmpty() && !inferScheme())
        return;
    complete();
}

TURL::SchemeResult TURL::takeScheme(QString &work)
{
    if (work.startsWith(u"magnet:?", Qt::CaseInsensitive)) {
        Protocol = QStringLiteral("magnet");
        return SchemeResult::Magnet;
    }
    const qsizetype separator = work.indexOf(u"://");
    if (separator < 0) {
        // "javascript:", "data:" or "mailto:" would otherwise pass for a host without a scheme.
        if (!takeLocalPath(work) && startsWithSchemeWithoutSlashes(work))
            return SchemeResult::NotAURL;
        return SchemeResult::Continue;
    }
    const QString scheme = work.left(separator).toLower();
    if (separator < 3 || separator > 5 ||
        !(scheme == u"ftp" || scheme == u"http" || scheme == u"https" || scheme == u"file"))
        return SchemeResult::NotAURL;
    Protocol = scheme;
    // A file URL keeps the "/" that starts its local path.
    work.remove(0, separator + 3);
    return SchemeResult::Continue;
}

// An existing local file given by its absolute path becomes a file URL.
bool TURL::takeLocalPath(QString &work)
{
    const QString path = withoutQuotes(work);
    if (!path.startsWith(u'/') || !QFileInfo(path).isFile())
        return false;
    Protocol = QStringLiteral("file");
    work = encodeLocalPath(path);
    URL = QStringLiteral("file://") + path;
    return true;
}

void TURL::takeUserInfo(QString &work)
{
    const TURLAuthority authority = authorityAt(work, 0);
    if (authority.LoginEnd < 0)
        return;
    const QString login = work.left(authority.LoginEnd);
    // Without a scheme, "name@host" and nothing after it is an e-mail address, not a login.
    if (Protocol.isEmpty() && !login.contains(u':') && authority.End == work.size())
        return;
    std::tie(User, Password) = loginParts(login);
    HasUserInfo = true;
    work.remove(0, authority.LoginEnd + 1);
}

void TURL::takePort(QString &work)
{
    // The colons inside a bracketed IPv6 literal are not the port's: the port can only follow the "]".
    const qsizetype closingBracket = work.startsWith(u'[') ? work.indexOf(u']') : -1;
    const qsizetype colon = work.indexOf(u':', closingBracket + 1);
    const qsizetype end = authorityAt(work, 0).End;
    if (colon < 1 || colon > end)
        return;
    const QString portText = work.mid(colon + 1, end - colon - 1);
    work.remove(colon, end - colon);
    const std::optional<quint16> port = parsePortNumber(portText);
    // A written number that names no port would otherwise silently connect to the default one.
    portOutOfRange = isPortNumberText(portText) && !port;
    Port = port ? *port : 0;
}

void TURL::takeHostAndDocument(QString &work)
{
    SetFileName({});
    if (Protocol != u"file") {
        const qsizetype end = authorityAt(work, 0).End;
        Host = work.left(end);
        work.remove(0, end);
        if (!work.startsWith(u'/'))
            work.prepend(u'/');
    }
    Document = work;
    const qsizetype fragment = Document.indexOf(u'#');
    if (fragment >= 0)
        Document.truncate(fragment);
}

bool TURL::NamesFile() const
{
    return !Document.section(u'?', 0, 0).section(u'/', -1).isEmpty();
}

static QString decodePrintableEscapes(const QString &text);

void TURL::takeFileName()
{
    const bool wellFormed = percentDecode(Document).wellFormed;
    QString name = wellFormed ? EscapeHiddenChars(decodePrintableEscapes(Document)) : QString();
    if (Protocol != u"file") {
        const qsizetype query = name.indexOf(u'?');
        if (query >= 0)
            name.truncate(query);
    }
    name.remove(0, name.lastIndexOf(u'/') + 1);
    SetFileName(name);
}

bool TURL::inferScheme()
{
    // The "@" of an e-mail address stays in the host (takeUserInfo): it names no server.
    if (Host.contains(u'@'))
        return false;
    if (Port == 21 || Host.startsWith(u"ftp")) {
        Protocol = QStringLiteral("ftp");
    } else {
        // A bare host name without "/" is not taken for an address.
        const qsizetype slash = URL.indexOf(u'/');
        if (slash < 3 || URL.left(3).contains(u'\\'))
            return false;
        Protocol = QStringLiteral("http");
    }
    if (!URL.contains(u"://"))
        URL = Protocol + QStringLiteral("://") + URL;
    return true;
}

void TURL::complete()
{
    if (Port == 0 && Protocol != u"file")
        Port = Protocol == u"ftp" ? 21 : Protocol == u"https" ? 443 : 80;
    if (!Document.isEmpty() && isUsableHost(Host) && !portOutOfRange)
        Valid = true;
    else if (Protocol == u"file")
        IsTorrentFile = LowerFileName.endsWith(u".torrent");
    HostOnly = !Host.isEmpty() && Document.isEmpty();
    if (FileName.isEmpty())
        SetFileName(QStringLiteral("noname.htm"));
    if (Protocol == u"ftp")
        Document = URLDecode(Document);
    if (Valid && holdsEncodedControlChar())
        Valid = false;
}

// Escaped line breaks or NUL would reach the server once these parts are decoded.
bool TURL::holdsEncodedControlChar() const
{
    return holdsControlChar(URLDecode(Host)) || holdsControlChar(User) || holdsControlChar(Password) ||
           (Protocol == u"ftp" && holdsControlChar(Document));
}

void TURL::parseMagnet(QString &work)
{
    work.remove(0, work.indexOf(u':') + 1);
    Document = work;
    const qsizetype nameStart = work.indexOf(u"dn=");
    QString name;
    if (nameStart >= 0) {
        const qsizetype from = nameStart + 3;
        const qsizetype end = work.indexOf(u'&', from);
        const DecodedText decoded = percentDecode(work.mid(from, end < 0 ? -1 : end - from));
        name = EscapeHiddenChars(decoded.text);
    }
    // An empty display name would leave the download without a file name.
    SetFileName(name.isEmpty() ? QStringLiteral("noname.magnet") : name);
    Valid = Document.contains(u"?xt=") || Document.contains(u"&xt=");
}

void TURL::SetFileName(const QString &Name)
{
    FileName = Name;
    LowerFileName = Name.toLower();
}

QString TURL::BuildURL() const
{
    // A file URL's document is an absolute path, so "file://" + it reads "file:///...".
    if (Protocol == u"file")
        return QStringLiteral("file://") + Document;
    return Protocol + QStringLiteral("://") + Host + Document;
}

QString TURL::GetEncodedURL() const
{
    // A file URL's document is already escaped: encode the path it names, not the escapes.
    if (Protocol == u"file")
        return QStringLiteral("file://") + encodeLocalPath(URLDecode(Document));
    QString document = URLEncodeStr(Document);
    document.replace(QStringLiteral("%2F"), QStringLiteral("/"), Qt::CaseInsensitive);
    return Protocol + QStringLiteral("://") + Host + document;
}

QString TURL::GetLocalFileName() const
{
    if (Protocol != u"file")
        return {};
    const QString path = URLDecode(Document);
    return path.startsWith(u'/') && QFileInfo(path).isFile() ? path : QString();
}

QString URLDecode(const QString &Text)
{
    return percentDecode(Text).text;
}

// The authority of the address that starts URLText; Start -1 when URLText starts with no scheme.
static TURLAuthority leadingAuthority(const QString &URLText)
{
    const QRegularExpressionMatch scheme = schemePattern().match(URLText);
    if (!scheme.hasMatch() || scheme.capturedStart() != 0)
        return {};
    return authorityAt(URLText, scheme.capturedEnd());
}

// Where the text after the login of an address that starts URLText begins; 0 without a login.
static qsizetype pastLeadingLogin(const QString &URLText)
{
    return leadingAuthority(URLText).LoginEnd + 1;
}

QString URLWithoutOwnPassword(const QString &URLText)
{
    // Most addresses hold no login: the list file passes every one of its addresses through here.
    if (!URLText.contains(u'@'))
        return URLText;
    const TURLAuthority authority = leadingAuthority(URLText);
    if (authority.LoginEnd < 0)
        return URLText;
    const QString login = URLText.sliced(authority.Start, authority.LoginEnd - authority.Start);
    const QString user = login.section(u':', 0, 0);
    if (user.size() == login.size())
        return URLText;
    // An "@" with no user before it would still read as a login, an empty one.
    const QString kept = user.isEmpty() ? QString() : user + u'@';
    return URLText.left(authority.Start) + kept + URLText.sliced(authority.LoginEnd + 1);
}

QString URLWithOwnPassword(const QString &URLText, const QString &User, const QString &Password)
{
    if (Password.isEmpty() || !URLText.contains(u'@'))
        return URLText;
    const TURLAuthority authority = leadingAuthority(URLText);
    if (authority.LoginEnd < 0)
        return URLText;
    const QString login = URLText.sliced(authority.Start, authority.LoginEnd - authority.Start);
    if (login.contains(u':') || URLDecode(login) != User)
        return URLText;
    return URLText.left(authority.LoginEnd) + u':' + QString::fromLatin1(QUrl::toPercentEncoding(Password)) +
           URLText.sliced(authority.LoginEnd);
}

QString URLDecodePastLogin(const QString &URLText)
{
    // A login's escapes are its own: decoded, "%2F" or "%3A" in a password would end it early.
    const qsizetype pastLogin = pastLeadingLogin(URLText);
    return URLText.left(pastLogin) + URLDecode(URLText.mid(pastLogin));
}

// Whether a character an escape stands for may be shown as itself: one that cannot be seen, turns the text
// around it or passes for a blank would make the address read as another.
static bool showsAsItself(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    case QChar::Separator_Space:
        return c == U' ';
    default:
        return true;
    }
}

// The byte of the two-digit escape at From, or -1.
static int escapedByte(const QString &text, qsizetype from)
{
    int value = 0;
    const bool escape = from < text.size() && text[from] == u'%' && readHexEscape(text, from + 1, value) == 2;
    return escape ? value : -1;
}

// Text with each run of escapes that spells one printable character decoded, every other escape as written.
static QString decodePrintableEscapes(const QString &text)
{
    constexpr qsizetype escapeLength = 3;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const int lead = escapedByte(text, i);
        if (lead < 0) {
            result += text[i++];
            continue;
        }
        const int length = Utf8SequenceLength(static_cast<unsigned char>(lead));
        QByteArray bytes(1, char(lead));
        for (int k = 1; k < length; ++k) {
            const int next = escapedByte(text, i + k * escapeLength);
            if (next < 0)
                break;
            bytes += char(next);
        }
        const QString decoded = length > 0 && bytes.size() == length && isWellFormedUtf8(bytes)
                                    ? QString::fromUtf8(bytes)
                                    : QString();
        const qsizetype taken = decoded.isEmpty() ? escapeLength : escapeLength * length;
        result += !decoded.isEmpty() && showsAsItself(decoded.toUcs4().value(0)) ? decoded : text.mid(i, taken);
        i += taken;
    }
    return result;
}

QString URLAsShown(const QString &URLText)
{
    const QString text = URLWithoutPassword(URLText);
    const qsizetype pastLogin = pastLeadingLogin(text);
    return text.left(pastLogin) + decodePrintableEscapes(text.mid(pastLogin));
}

QString EscapeHiddenChars(const QString &Text)
{
    QString result;
    result.reserve(Text.size());
    for (const char32_t c : Text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        result += showsAsItself(c) ? character : QString::fromLatin1(character.toUtf8().toPercentEncoding());
    }
    return result;
}

QString URLDecodeUTF8Escapes(const QString &Text)
{
    return percentDecode(Text, MalformedEscapes::AsWritten).text;
}

QString EscapeURLPercentAndSpaces(const QString &Text)
{
    QString result;
    result.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        int value = 0;
        if (Text[i] == u'%' && readHexEscape(Text, i + 1, value) == 0)
            result += QStringLiteral("%25");
        else if (Text[i] == u' ')
            result += QStringLiteral("%20");
        else
            result += Text[i];
    }
    return result;
}

QString URLEncodeStr(const QString &Text)
{
    QString result;
    for (const char byte : Text.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        if (isFormSafe(b))
            result += QChar(b);
        else if (b == ' ')
            result += u'+';
        else
            result += percentByte(b);
    }
    return result;
}

QString EncodeNonASCIIURL(const QString &Text)
{
    QString result;
    for (const char byte : Text.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        result += b < 0x80 ? QString(QChar(b)) : percentByte(b);
    }
    return result;
}

bool HasNonASCIIChar(const QString &Text)
{
    return std::any_of(Text.begin(), Text.end(), [](QChar c) { return c.unicode() > 128; });
}

QString UnescapeHTMLEntities(const QString &Text)
{
    static const std::pair<const char16_t *, const char16_t *> entities[] = {
        {u"&amp;quot;", u"\""}, {u"&quot;", u"\""},   {u"&#33;", u"!"},
        {u"&amp;nbsp;", u" "},  {u"&nbsp;", u" "},    {u"&amp;#39;", u"'"},
        {u"&#39;", u"'"},       {u"&amp;amp;", u"&"}, {u"&amp;", u"&"},
    };
    QString result = Text;
    for (const auto &[entity, replacement] : entities)
        result.replace(QString::fromUtf16(entity), QString::fromUtf16(replacement), Qt::CaseInsensitive);
    return result;
}

bool ExtInList(const QString &FileName, const QString &ExtList)
{
    const QString extension = FileName.mid(FileName.lastIndexOf(u'.') + 1);
    if (extension.isEmpty())
        return false;
    const QStringList entries = ExtList.split(u' ', Qt::SkipEmptyParts);
    return std::any_of(entries.begin(), entries.end(), [&](const QString &entry) {
        return entry.compare(extension, Qt::CaseInsensitive) == 0;
    });
}

QString URLToSubfolderPath(const QString &URLText, bool WithHost)
{
    const TURL url(URLText);
    if (!url.Valid)
        return {};
    QString rest = url.Document.left(url.Document.indexOf(u'?'));
    QString path = QStringLiteral("/");
    for (qsizetype slash = rest.indexOf(u'/'); slash >= 0 && slash < longFolderName;
         slash = rest.indexOf(u'/')) {
        const QString segment = cleanPathSegment(rest.left(slash));
        if (!segment.isEmpty())
            path += segment + u'/';
        rest.remove(0, slash + 1);
    }
    if (!WithHost)
        return path;
    const QString host = cleanPathSegment(url.Host);
    return (host.isEmpty() ? QStringLiteral("noname") : host) + path;
}

QString RemoveBadPathChars(const QString &Text)
{
    QString result = Text;
    result.removeIf([](QChar c) { return QStringView(u":*?\"<>|").contains(c); });
    return result;
}
