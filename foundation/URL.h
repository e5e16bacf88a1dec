#pragma once

#include <QString>
#include <QtGlobal>

class QUrl;

// A parsed download address. Built from any text without throwing; Valid tells whether the text is a
// usable ftp/http/https address (or a magnet link holding "xt="). Local files ("/path" or "file://")
// are never Valid; IsTorrentFile marks a local ".torrent" file.
class TURL
{
public:
    // The longest text taken as an address; a longer one is never Valid.
    static constexpr qsizetype MaxLength = 2083;

    explicit TURL(const QString &URLText);

    void SetFileName(const QString &Name);
    // Protocol, "://", host and document; no port, no user information.
    QString BuildURL() const;
    // The address with its document form-encoded as UTF-8 ("/" kept).
    QString GetEncodedURL() const;
    // The path of a file URL when that file exists, else "".
    QString GetLocalFileName() const;
    // The address itself names a file: its path does not end in "/" (FileName may be one made up then).
    bool NamesFile() const;

    QString FileName;
    QString Host;
    qint32 Port = 0;
    QString Protocol;
    QString User;
    QString Password;
    bool HasUserInfo = false;
    QString Document;
    QString URL;
    bool Valid = false;
    bool IsTorrentFile = false;
    bool HostOnly = false;
    QString LowerFileName;

private:
    enum class SchemeResult
    {
        Continue,
        Magnet,
        NotAURL
    };

    void parse();
    SchemeResult takeScheme(QString &work);
    bool takeLocalPath(QString &work);
    void takeUserInfo(QString &work);
    void takePort(QString &work);
    void takeHostAndDocument(QString &work);
    void takeFileName();
    bool inferScheme();
    void complete();
    void parseMagnet(QString &work);
    bool holdsEncodedControlChar() const;

    bool portOutOfRange = false;
};

// The text starts with a scheme that the program does not download ("javascript:", "mailto:", "gopher://"):
// it is neither an address nor a file name. ftps:// and ftpes:// are the program's own.
bool NamesForeignScheme(const QString &Text);
// ftps:// and ftpes:// written as the ftp:// address that the add window makes of them; other text unchanged.
QString FTPSFormAsFTP(const QString &Text);

// The host as a socket takes it: an IPv6 literal without its brackets.
QString SocketHostName(const QString &Host);
// Whether two hosts name one server: in any case, a national name like its ASCII form; never an empty one.
bool SameHost(const QString &A, const QString &B);
// Where an address's login, host and port lie in its text, as every reader of them finds them (RFC 3986
// 3.2): the authority runs from after "://" to the first "/", "?" or "#" (or line break), and a login
// in it to its last "@", so that a password may hold "@" and one in the path, query or fragment names no
// host.
struct TURLAuthority
{
    qsizetype Start = -1;    // -1: no "://"
    qsizetype LoginEnd = -1; // the "@" after the login; -1: no login
    qsizetype End = -1;
};
// The authority of the address that the first "://" of URL belongs to.
TURLAuthority URLAuthority(const QString &URL);
// Whether two addresses share their origin: the scheme, the host (as SameHost) and the port.
bool SameOrigin(const TURL &A, const TURL &B);
// The same for two parsed addresses; their logins are not read.
bool SameOrigin(const QUrl &A, const QUrl &B);
// The origin of an address as the user is shown it and a rule names it: "scheme://host:port", the port
// written also when it is the scheme's default.
QString OriginText(const TURL &URL);
// Every address in Text with its user information (login and password) shown as "***", for logs.
QString MaskURLUserInfo(const QString &Text);
// The address without its user information.
QString URLWithoutUserInfo(const QString &URLText);
// The address with User and Password (percent-encoded) as its user information in place of any it had.
QString URLWithLogin(const QString &URLText, const QString &User, const QString &Password);
// The address with its login written as URLWithLogin writes it: one login typed with a blank and with
// "%20" gives one text.
QString URLWithLoginEncoded(const QString &URLText);
// Every address in Text without its password, the user name kept: what the screen may show of a login.
QString URLWithoutPassword(const QString &Text);
// The address without its own login's password, the user name kept: the form in which an address is kept
// apart from its password. An address inside its query or fragment stays as written.
QString URLWithoutOwnPassword(const QString &URLText);
// The address with Password put into its own login when that login names User without a password: the
// address as it was given before URLWithoutOwnPassword kept it apart; any other address as it is.
QString URLWithOwnPassword(const QString &URLText, const QString &User, const QString &Password);
// The address as a window names it: without its password, and past its login with each escape of printable
// UTF-8 text decoded, as the explorer names folders and files ("Folder With Spaces"); any other escape (one of
// an invisible, direction or blank-like character, or of bytes that are not UTF-8) stays as written.
QString URLAsShown(const QString &URLText);
// Text with each character URLAsShown leaves escaped written as its UTF-8 escapes: a name taken from an
// address or a server ("report%E2%80%AEfdp.exe") never reads as another name.
QString EscapeHiddenChars(const QString &Text);
// Typed, an address edited from Stored as URLWithoutPassword showed it, with Stored's password put back
// while it still names Stored's user, host and port (in any scheme); a typed password, or another server,
// is kept as typed.
QString URLWithStoredPassword(const QString &Typed, const QString &Stored);
// Percent-decoding: "%%" counts as one "%", one hex digit is taken at the end of the text, a bad escape
// stays as written, "+" stays. Decoded bytes that are not UTF-8 are taken one byte per character.
QString URLDecode(const QString &Text);
// The same, but a run of escapes that does not form UTF-8 stays as written.
QString URLDecodeUTF8Escapes(const QString &Text);
// URLDecode of an address past its login, which stays as written.
QString URLDecodePastLogin(const QString &URLText);
// Keeps "%" that starts a hex escape, turns any other "%" into "%25" and blanks into "%20".
QString EscapeURLPercentAndSpaces(const QString &Text);
// Form encoding of the UTF-8 bytes: letters, digits and *@._-$!'() stay, a blank becomes "+".
QString URLEncodeStr(const QString &Text);
// UTF-8 with every byte from 0x80 up percent-encoded; ASCII stays as it is.
QString EncodeNonASCIIURL(const QString &Text);
// Some character above U+0080.
bool HasNonASCIIChar(const QString &Text);
QString UnescapeHTMLEntities(const QString &Text);
// The name's extension (the whole name without a ".") is one of the blank-separated entries, any case.
bool ExtInList(const QString &FileName, const QString &ExtList);
// The URL's folders (and its host first, WithHost) as a relative path "host/a/b/" or "/a/b/"; each part
// decoded and cleaned, so the path never leaves the folder it is joined to. "" for an invalid URL.
QString URLToSubfolderPath(const QString &URLText, bool WithHost);
// Deletes every ":", "*", "?", double quote, "<", ">" and "|".
QString RemoveBadPathChars(const QString &Text);
