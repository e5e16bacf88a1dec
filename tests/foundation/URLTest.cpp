#include <QDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "AddressReadings.h"
#include "foundation/URL.h"
#include "support/TestFolders.h"

namespace {

// nullptr in an expected text field: not checked.
struct URLCase
{
    QString input;
    bool valid;
    const char *protocol;
    const char *host = nullptr;
    int port = -1; // -1: not checked
    const char *document = nullptr;
    const char *fileName = nullptr;
    const char *user = nullptr;
    const char *password = nullptr;
    const char *url = nullptr;
};

void expectField(const char *name, const QString &actual, const char *expected)
{
    if (expected) {
        EXPECT_EQ(actual, QString::fromUtf8(expected)) << name;
    }
}

void expectURL(const URLCase &c)
{
    SCOPED_TRACE(c.input.toStdString());
    const TURL url(c.input);
    EXPECT_EQ(url.Valid, c.valid);
    EXPECT_EQ(url.Protocol, QString::fromUtf8(c.protocol));
    expectField("Host", url.Host, c.host);
    if (c.port >= 0) {
        EXPECT_EQ(url.Port, c.port);
    }
    expectField("Document", url.Document, c.document);
    expectField("FileName", url.FileName, c.fileName);
    expectField("User", url.User, c.user);
    expectField("Password", url.Password, c.password);
    expectField("URL", url.URL, c.url);
    EXPECT_EQ(url.LowerFileName, url.FileName.toLower());
    EXPECT_FALSE(url.IsTorrentFile);
}

} // namespace

TEST(URL, ParsesAddresses)
{
    const QString longest = QStringLiteral("http://h.com/") + QString(2083 - 13, u'a');
    const URLCase cases[] = {
        // Length limits: 6 to 2083 characters.
        {"h.c/ab", true, "http", "h.c", 80, "/ab", "ab", nullptr, nullptr, "http://h.c/ab"},
        {"h.c/a", false, "", "", 0, "", "", nullptr, nullptr, "h.c/a"},
        {longest, true, "http"},
        {longest + u'a', false, "", ""},
        // Scheme case, defaults, root file.
        {"HTTP://Example.COM/file.zip", true, "http", "Example.COM", 80, "/file.zip", "file.zip"},
        {"https://host/f", true, "https", "host", 443},
        {"ftp://host/pub/a%20b.iso", true, "ftp", "host", 21, "/pub/a b.iso", "a b.iso"},
        // Unknown schemes end the parse.
        {"ftps://host/file", false, "", "", 0, "", "", nullptr, nullptr, "ftps://host/file"},
        {"gopher://host/file", false, ""},
        // No scheme: ftp by host name or port 21, http with a path, nothing for a bare host.
        {"ftp.example.com/pub/x.iso", true, "ftp", "ftp.example.com", 21, "/pub/x.iso", "x.iso", nullptr,
         nullptr, "ftp://ftp.example.com/pub/x.iso"},
        {"files.example.com:21", true, "ftp", "files.example.com", 21, "/", "noname.htm"},
        {"example.com/x", true, "http", "example.com", 80, "/x", "x", nullptr, nullptr,
         "http://example.com/x"},
        {"example.com", false, ""},
        {"ab/cdef", false, ""},
        // Port without path; a port text that is no number gives the default, a number that names no
        // port makes the address unusable.
        {"http://host:8080", true, "http", "host", 8080, "/", "noname.htm"},
        {"http://host:abc/f", true, "http", "host", 80, "/f"},
        {"http://host:65535/f", true, "http", "host", 65535, "/f"},
        {"http://host:99999/f", false, "http", "host"},
        {"http://example.com:70000/f.bin", false, "http", "example.com"},
        {"https://example.com:-1/", false, "https", "example.com"},
        {"http://host:0/f", false, "http", "host"},
        {"host:99999999999999999999/f", false, "http"},
        // Bracketed IPv6 literals are one host; the port follows the "]".
        {"http://[::1]:8080/f.bin", true, "http", "[::1]", 8080, "/f.bin", "f.bin"},
        {"https://[2001:db8::7]/x", true, "https", "[2001:db8::7]", 443, "/x"},
        {"http://ann:pw@[::1]:81/x", true, "http", "[::1]", 81, "/x", "x", "ann", "pw"},
        {"http://[::1]", true, "http", "[::1]", 80, "/"},
        {"http://[::1/f.bin", false, "http"},
        {"http://[::1]x/f.bin", false, "http"},
        {"http://[no.v6]:80/f", false, "http"},
        {"http://[::1]:70000/f", false, "http", "[::1]"},
        // User information: "@" in the password is kept, "@" in the path stays in the path.
        {"http://user:p@ss@host/a@b.zip", true, "http", "host", 80, "/a@b.zip", "a@b.zip", "user", "p@ss"},
        {"http://us%20er:p%41ss@host/", true, "http", "host", 80, "/", "noname.htm", "us er", "pAss"},
        {"http://anon@host/x", true, "http", "host", 80, "/x", "x", "anon", ""},
        {"http://host/path@x/y.zip", true, "http", "host", 80, "/path@x/y.zip", "y.zip", "", ""},
        // The authority ends at "?" or "#" too, and an address without a path asks for "/".
        {"http://a%40b@host?x=1#f", true, "http", "host", 80, "/?x=1", "noname.htm", "a@b", ""},
        // Without a scheme, "name@host" alone is an e-mail address, whatever its name or port would make
        // of a host.
        {"ann@ftp.example.com", false, ""},
        {"ftp.ann@example.com", false, ""},
        {"ann@example.com:21", false, ""},
        // Fragment and query.
        {"http://host/a/b.zip?x=1&y=/c#frag", true, "http", "host", 80, "/a/b.zip?x=1&y=/c", "b.zip"},
        // Names: UTF-8 escapes decoded, malformed ones give the default name.
        {"http://host/%C3%A9t%C3%A9.zip", true, "http", "host", 80, nullptr, "été.zip"},
        {"http://host/%C3%28.zip", true, "http", "host", 80, nullptr, "noname.htm"},
        // Host with a blank or a quote is not usable.
        {"http://ho st/a", false, "http", "ho st"},
        {"http://ho'st/a", false, "http"},
        // Magnet links.
        {"magnet:?xt=urn:btih:abc&dn=My%20File.iso", true, "magnet", "", 0,
         "?xt=urn:btih:abc&dn=My%20File.iso", "My File.iso"},
        {"MAGNET:?dn=x&tr=udp%3A%2F%2Ft&xt=urn:btih:abc", true, "magnet", "", 0, nullptr, "x"},
        {"magnet:?xt=urn:btih:abc", true, "magnet", "", 0, nullptr, "noname.magnet"},
        {"magnet:?dn=only.iso", false, "magnet", "", 0, nullptr, "only.iso"},
        {"magnet:?xt=urn:btih:abc&dn=", true, "magnet", "", 0, nullptr, "noname.magnet"},
        // A pasted line break around the address is trimmed.
        {" \thttp://host/file.zip\r\n", true, "http", "host", 80, "/file.zip", "file.zip", nullptr, nullptr,
         "http://host/file.zip"},
        // Control characters left inside, raw or escaped where they reach a command, make it invalid.
        {"http://host/a\r\nb", false, ""},
        {"http://host/a\nb", false, ""},
        {"http://host/a\tb", false, ""},
        {QStringLiteral("http://ho") + QChar(0) + QStringLiteral("st/a"), false, ""},
        {"http://us%0D%0Aer:pw@host/a", false, "http"},
        {"http://user:pw%0AX@host/a", false, "http"},
        {"http://x%0D%0A@host/a", false, "http"},
        {"http://ho%0Ast/a", false, "http"},
        {"ftp://host/a%0D%0ADELE%20b", false, "ftp"},
        {"ftp://host/a%00b", false, "ftp"},
        // An escaped line break in an http path stays escaped on the wire.
        {"http://host/a%0D%0Ab", true, "http", "host", 80, "/a%0D%0Ab"},
    };
    for (const URLCase &c : cases)
        expectURL(c);
}

TEST(URL, AddressesOfOtherSchemesAreNoAddresses)
{
    const URLCase cases[] = {
        // A scheme without "//" is no host: nothing may put "http://" in front of it.
        {"javascript:alert(1)//127.0.0.1/x.bin", false, "", "", 0, "", ""},
        {"JavaScript:void(0)/x.bin", false, ""},
        {"data:text/html,<b>x</b>/y.bin", false, ""},
        {"mailto:ann@example.com", false, ""},
        {"about:blank/x", false, ""},
        // A port, an empty port or a login before the path still starts a host.
        {"127.0.0.1:8080/x.bin", true, "http", "127.0.0.1", 8080, "/x.bin"},
        {"example.com:/x.bin", true, "http", "example.com", 80, "/x.bin"},
        {"ann:pw@example.com/x.bin", true, "http", "example.com", 80, "/x.bin", "x.bin", "ann", "pw"},
    };
    for (const URLCase &c : cases)
        expectURL(c);

    const struct
    {
        const char *text;
        bool foreign;
    } schemes[] = {
        {"javascript:alert(1)//127.0.0.1/x.bin", true},
        {" data:,x", true},
        {"mailto:ann@example.com", true},
        {"gopher://127.0.0.1/x", true},
        {"chrome-extension://abc/x", true},
        {"http://127.0.0.1/x", false},
        {"FTPS://127.0.0.1/x", false},
        {"ftpes://127.0.0.1/x", false},
        {"file:///tmp/a.torrent", false},
        {"magnet:?xt=urn:btih:abc", false},
        {"127.0.0.1:21/x", false},
        {"/home/ann/list.txt", false},
        {"no such list.txt", false},
    };
    for (const auto &c : schemes)
        EXPECT_EQ(NamesForeignScheme(QString::fromUtf8(c.text)), c.foreign) << c.text;
    EXPECT_EQ(FTPSFormAsFTP("FTPS://h/x"), "ftp://h/x");
    EXPECT_EQ(FTPSFormAsFTP("ftpes://h/x"), "ftp://h/x");
    EXPECT_EQ(FTPSFormAsFTP("http://h/ftps://"), "http://h/ftps://");
}

TEST(URL, LocalFilesInLinuxForm)
{
    TestFolders folders;
    const QString torrent = folders.writeFile(QStringLiteral("dl/a b#1.torrent"), "d4:infoe");
    const QString text = folders.writeFile(QStringLiteral("dl/notes.txt"), "x");
    const QString torrentURL =
        QStringLiteral("file://") + QString(torrent).replace(u' ', "%20").replace(u'#', "%23");

    for (const QString &input : {torrent, u'"' + torrent + u'"', torrentURL}) {
        SCOPED_TRACE(input.toStdString());
        const TURL url(input);
        EXPECT_EQ(url.Protocol, u"file");
        EXPECT_FALSE(url.Valid);
        EXPECT_TRUE(url.IsTorrentFile);
        EXPECT_TRUE(url.Host.isEmpty());
        EXPECT_EQ(url.FileName, u"a b#1.torrent");
        EXPECT_EQ(url.GetLocalFileName(), torrent);
        EXPECT_EQ(url.GetEncodedURL(), torrentURL);
    }
    EXPECT_EQ(TURL(torrent).URL, QStringLiteral("file://") + torrent);

    const TURL notTorrent(text);
    EXPECT_EQ(notTorrent.Protocol, u"file");
    EXPECT_FALSE(notTorrent.IsTorrentFile);

    const TURL missing(folders.root() + QStringLiteral("dl/none.torrent"));
    EXPECT_TRUE(missing.Protocol.isEmpty());
    EXPECT_FALSE(missing.Valid || missing.IsTorrentFile);
    EXPECT_TRUE(TURL(QStringLiteral("file:///C:/x.torrent")).GetLocalFileName().isEmpty());
    EXPECT_TRUE(TURL(QStringLiteral("http://host/x")).GetLocalFileName().isEmpty());
}

TEST(URL, BuildAndEncode)
{
    const TURL url(QStringLiteral("http://u:p@host:8080/dir/é x.zip?a=1"));
    EXPECT_EQ(url.BuildURL(), u"http://host/dir/é x.zip?a=1");
    EXPECT_EQ(url.GetEncodedURL(), u"http://host/dir/%C3%A9+x.zip%3Fa%3D1");
    EXPECT_EQ(TURL(QStringLiteral("http://[::1]:81/a")).BuildURL(), u"http://[::1]/a");
    EXPECT_EQ(SocketHostName(QStringLiteral("[::1]")), u"::1");
    EXPECT_EQ(SocketHostName(QStringLiteral("host")), u"host");
    EXPECT_EQ(EncodeNonASCIIURL(QStringLiteral("/é x?a")), u"/%C3%A9 x?a");
    EXPECT_EQ(URLEncodeStr(QStringLiteral("aZ09*@._-$!'() /&~")), u"aZ09*@._-$!'()+%2F%26%7E");
    EXPECT_FALSE(HasNonASCIIChar(QStringLiteral("abc") + QChar(0x80)));
    EXPECT_TRUE(HasNonASCIIChar(QStringLiteral("ab") + QChar(0x81)));
}

TEST(URL, UserInformationIsMaskedOrDropped)
{
    const struct
    {
        const char *text, *masked, *without;
    } cases[] = {
        {"GET http://ann:secret@host/f.bin", "GET http://***@host/f.bin", "GET http://host/f.bin"},
        {"Location: ftp://ann:p@ss@host:21/a@b", "Location: ftp://***@host:21/a@b",
         "Location: ftp://host:21/a@b"},
        {"https://anon@[::1]:81/ and http://bob:x@h/", "https://***@[::1]:81/ and http://***@h/",
         "https://[::1]:81/ and http://h/"},
        {"http://host/path@x/y.zip", "http://host/path@x/y.zip", "http://host/path@x/y.zip"},
        {"mail ann@host.test", "mail ann@host.test", "mail ann@host.test"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MaskURLUserInfo(QString::fromLatin1(c.text)), QString::fromLatin1(c.masked));
        EXPECT_EQ(URLWithoutUserInfo(QString::fromLatin1(c.text)), QString::fromLatin1(c.without));
    }
}

// The password runs as the parser reads it: blanks and escapes belong to it, a line ends the address.
TEST(URL, APasswordWithABlankOrAnEscapeIsLeftOutWhole)
{
    const struct
    {
        const char *text, *withoutPassword, *withoutUserInfo;
    } cases[] = {
        {"http://ann:open s3cret@host/f.bin", "http://ann@host/f.bin", "http://host/f.bin"},
        {"Question http://ann:open s3cret@host:81/a b.zip?", "Question http://ann@host:81/a b.zip?",
         "Question http://host:81/a b.zip?"},
        {"ftp://ann:s3cret%40%20x@host/a", "ftp://ann@host/a", "ftp://host/a"},
        {"http://ann:s3 cret@host\nftp://bob:p w@h2/", "http://ann@host\nftp://bob@h2/", "http://host\nftp://h2/"},
        {"http://host/a b@c", "http://host/a b@c", "http://host/a b@c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(URLWithoutPassword(QString::fromLatin1(c.text)), QString::fromLatin1(c.withoutPassword));
        EXPECT_EQ(URLWithoutUserInfo(QString::fromLatin1(c.text)), QString::fromLatin1(c.withoutUserInfo));
        EXPECT_FALSE(MaskURLUserInfo(QString::fromLatin1(c.text)).contains(u"cret"));
    }
}

// The add window shows an address without its password and takes it back on add: the password follows
// its user and server through a change of scheme, never to another user, host or port.
TEST(URL, AKeptPasswordFollowsItsUserAndServerOnly)
{
    const QString stored = QStringLiteral("ftps://ann:s3 cret%2F@127.0.0.1:21/a.bin?q=1");
    const struct
    {
        const char *typed, *taken;
    } cases[] = {
        {"ftps://ann@127.0.0.1:21/a.bin?q=1", "ftps://ann:s3 cret%2F@127.0.0.1:21/a.bin?q=1"},
        {"ftp://ann@127.0.0.1:21/a.bin?q=1", "ftp://ann:s3 cret%2F@127.0.0.1:21/a.bin?q=1"},
        {"http://ann@127.0.0.1:21/b.bin", "http://ann:s3 cret%2F@127.0.0.1:21/b.bin"},
        {"ftp://bob@127.0.0.1:21/a.bin", "ftp://bob@127.0.0.1:21/a.bin"},
        {"ftp://ann@127.0.0.2:21/a.bin", "ftp://ann@127.0.0.2:21/a.bin"},
        {"ftp://ann@127.0.0.1:2121/a.bin", "ftp://ann@127.0.0.1:2121/a.bin"},
        {"ftp://127.0.0.1:21/a.bin", "ftp://127.0.0.1:21/a.bin"},
        {"ftp://ann:typed@127.0.0.1:21/a.bin", "ftp://ann:typed@127.0.0.1:21/a.bin"},
        {"127.0.0.1/a.bin", "127.0.0.1/a.bin"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(URLWithStoredPassword(QString::fromLatin1(c.typed), stored), QString::fromLatin1(c.taken));
    }
    // A password of an address in the query stays with it, and a shown form left as it was is the whole
    // address.
    const QString inQuery = QStringLiteral("http://127.0.0.1/go?to=http://bob:x@127.0.0.2/");
    EXPECT_EQ(URLWithStoredPassword(URLWithoutPassword(inQuery), inQuery), inQuery);
    EXPECT_EQ(URLWithStoredPassword(QStringLiteral("http://127.0.0.1/go"), inQuery), u"http://127.0.0.1/go");
}

// An address holding an escaped one is read decoded, its login as written: a decoded "%2F" would end
// the password and show the rest.
TEST(URL, DecodingAnAddressKeepsItsLoginAsWritten)
{
    const std::pair<const char *, const char *> cases[] = {
        {"http://ann:s3%2Fcret@h/a?u=http%3A%2F%2Fx%2Fy%20z", "http://ann:s3%2Fcret@h/a?u=http://x/y z"},
        {"http%3A%2F%2Fann%3Ap%2540w%40h%2Fa", "http://ann:p%40w@h/a"},
        {"http://h/a?u=http%3A%2F%2Fx", "http://h/a?u=http://x"},
    };
    for (const auto &[given, decoded] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(URLDecodePastLogin(QString::fromLatin1(given)), QString::fromLatin1(decoded));
    }
    EXPECT_EQ(URLWithoutPassword(QStringLiteral("http://ann:s3%2Fcret@h/a?u=http%3A%2F%2Fx%2Fy")),
              u"http://ann@h/a?u=http%3A%2F%2Fx%2Fy");
}

// An address as a window names it: its password gone, its login as written, the rest decoded while it spells
// printable UTF-8 text, else left as written.
TEST(URL, AnAddressIsShownDecodedPastItsLoginUnlessThatWouldHideWhatItHolds)
{
    const std::pair<const char *, const char *> cases[] = {
        {"ftp://127.0.0.1/Folder%20With%20Spaces/a%20file.txt", "ftp://127.0.0.1/Folder With Spaces/a file.txt"},
        {"ftp://ann%40home:s3%2Fcret@127.0.0.1/%D0%A2%D0%B5%D0%BA%D0%B0/", "ftp://ann%40home@127.0.0.1/Тека/"},
        {"http://127.0.0.1/a%0Ab.txt", "http://127.0.0.1/a%0Ab.txt"},
        {"http://127.0.0.1/%E9t%E9.txt", "http://127.0.0.1/%E9t%E9.txt"},
        {"http://127.0.0.1/100%.txt", "http://127.0.0.1/100%.txt"},
    };
    for (const auto &[given, shown] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(URLAsShown(QString::fromLatin1(given)), QString::fromUtf8(shown));
    }
}

// Each escape is judged by the character it stands for: printable text is decoded, an invisible, direction or
// blank-like character and bytes that are not UTF-8 stay as written, and neither keeps the rest escaped.
TEST(URL, AnAddressShowsEachEscapeOfPrintableTextDecodedAndEveryOtherAsWritten)
{
    const std::pair<const char *, const char *> cases[] = {
        {"http://127.0.0.1/report%E2%80%AEfdp.exe", "http://127.0.0.1/report%E2%80%AEfdp.exe"},
        {"http://127.0.0.1/a%E2%80%8Bb.txt", "http://127.0.0.1/a%E2%80%8Bb.txt"},
        {"http://127.0.0.1/Two%20Words/a%C2%A0b%E2%80%A8c%EF%BB%BF.txt",
         "http://127.0.0.1/Two Words/a%C2%A0b%E2%80%A8c%EF%BB%BF.txt"},
        {"http://127.0.0.1/%D0%A2%E9%D0%B5%ED%A0%80%F0%9F%98%80%EE%80%80", "http://127.0.0.1/Т%E9е%ED%A0%80😀%EE%80%80"},
        {"http://127.0.0.1/%D0%20%A2%E2%80", "http://127.0.0.1/%D0 %A2%E2%80"},
        {"http://127.0.0.1/e%CC%81%2Fx%25y%4", "http://127.0.0.1/e\xCC\x81/x%y%4"},
    };
    for (const auto &[given, shown] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(URLAsShown(QString::fromLatin1(given)), QString::fromUtf8(shown));
    }
}

// A login put into an address stays the login the parser reads back, whatever it holds, and takes the place
// of one the address had.
TEST(URL, ALoginPutIntoAnAddressIsReadBackAsGiven)
{
    const struct
    {
        const char *url, *user, *password, *expected;
    } cases[] = {
        {"ftp://host:2121/a/f.bin", "ann", "s3cret", "ftp://ann:s3cret@host:2121/a/f.bin"},
        {"ftp://old:pw@host/f", "ann", "", "ftp://ann@host/f"},
        {"ftp://host/f", "", "", "ftp://host/f"},
        {"ftp://host/f", "a@b", "p:w/@ x", "ftp://a%40b:p%3Aw%2F%40%20x@host/f"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        const QString url = URLWithLogin(QString::fromLatin1(c.url), QString::fromLatin1(c.user),
                                         QString::fromLatin1(c.password));
        EXPECT_EQ(url, QString::fromLatin1(c.expected));
        const TURL parsed(url);
        EXPECT_EQ(parsed.Host, QStringLiteral("host"));
        EXPECT_EQ(parsed.User, QString::fromLatin1(c.user));
        EXPECT_EQ(parsed.Password, QString::fromLatin1(c.password));
    }
}

// Every reader of an address's parts finds the parser's user, host and port: the login strip, the masks
// of logs and screens, a login put in, a kept password put back, the decoding past the login, and the
// one-shot requests' reading of the stripped address.
TEST(URL, EveryReaderFindsTheParsersUserHostAndPort)
{
    for (const AddressReading &reading : addressReadings()) {
        SCOPED_TRACE(reading.url.toStdString());
        const auto expectParts = [&](const QString &text, const QString &user, const QString &password) {
            const TURL parsed(text);
            EXPECT_TRUE(parsed.Valid) << text.toStdString();
            EXPECT_EQ(parsed.Host, reading.host) << text.toStdString();
            EXPECT_EQ(parsed.Port, reading.port) << text.toStdString();
            EXPECT_EQ(parsed.User, user) << text.toStdString();
            EXPECT_EQ(parsed.Password, password) << text.toStdString();
        };
        const QString &url = reading.url;
        const bool login = !reading.user.isEmpty();
        expectParts(url, reading.user, reading.password);
        expectParts(URLWithoutUserInfo(url), {}, {});
        expectParts(URLWithoutPassword(url), reading.user, {});
        expectParts(MaskURLUserInfo(url), login ? QStringLiteral("***") : QString(), {});
        expectParts(URLDecodePastLogin(url), reading.user, reading.password);
        expectParts(URLWithLogin(url, QStringLiteral("bo b"), QStringLiteral("p@:/?#")),
                    QStringLiteral("bo b"), QStringLiteral("p@:/?#"));
        EXPECT_EQ(URLWithStoredPassword(URLWithoutPassword(url), url), url);
        for (const QString &shown : {URLWithoutUserInfo(url), URLWithoutPassword(url), MaskURLUserInfo(url)})
            EXPECT_TRUE(reading.password.isEmpty() || !shown.contains(reading.password))
                << shown.toStdString();
        const QUrl stripped(URLWithoutUserInfo(url));
        EXPECT_EQ(stripped.host(), SocketHostName(reading.host));
        EXPECT_EQ(stripped.port(reading.port), reading.port);
        EXPECT_TRUE(stripped.userInfo().isEmpty());
    }
}

// An address kept apart from its password keeps its user, host, port and all that follows, an address in its
// query with its login too; the password put back for its user makes the address as it was given.
TEST(URL, AnAddressKeptWithoutItsPasswordLosesNothingElse)
{
    for (const AddressReading &reading : addressReadings()) {
        SCOPED_TRACE(reading.url.toStdString());
        const QString kept = URLWithoutOwnPassword(reading.url);
        const TURL parsed(kept);
        EXPECT_EQ(parsed.Host, reading.host);
        EXPECT_EQ(parsed.Port, reading.port);
        EXPECT_EQ(parsed.User, reading.user);
        EXPECT_TRUE(parsed.Password.isEmpty());
        EXPECT_EQ(URLWithoutUserInfo(kept), URLWithoutUserInfo(reading.url));
        // Put back for the user it names, the password reads as given; for another user it is not put in.
        const TURL whole(URLWithOwnPassword(kept, reading.user, reading.password));
        EXPECT_EQ(std::tuple(whole.Host, whole.Port, whole.User, whole.Password),
                  std::tuple(reading.host, reading.port, reading.user, reading.password));
        EXPECT_EQ(URLWithOwnPassword(kept, QStringLiteral("other"), QStringLiteral("pw")), kept);
    }
    const std::pair<const char *, const char *> cases[] = {
        {"http://ann:pw@h/go?to=ftp://bob:x@h2/", "http://ann@h/go?to=ftp://bob:x@h2/"},
        {"http://:pw@h/a", "http://h/a"},
        {"h/go?to=ftp://bob:x@h2/", "h/go?to=ftp://bob:x@h2/"},
    };
    for (const auto &[given, kept] : cases)
        EXPECT_EQ(URLWithoutOwnPassword(QString::fromLatin1(given)), QString::fromLatin1(kept)) << given;
}

TEST(URL, Decode)
{
    const std::pair<const char *, QString> cases[] = {
        {"%41", "A"},
        {"%%41", "A"},
        {"a%4", QStringLiteral("a") + QChar(4)},
        {"%zz", "%zz"},
        {"%4z", "%4z"},
        {"%%zz", "%zz"},
        {"100%", "100%"},
        {"a+b", "a+b"},
        {"%C3%A9t%C3%A9", "été"},
        {"é%20x", "é x"},
        {"%E9", QString(QChar(0xE9))}, // not UTF-8: one byte per character
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(URLDecode(QString::fromUtf8(input)), expected);
    }
    EXPECT_EQ(EscapeURLPercentAndSpaces(QStringLiteral("a b%20c%zz%4")), u"a%20b%20c%25zz%4");
}

TEST(URL, HelpersOnNamesAndEntities)
{
    EXPECT_EQ(UnescapeHTMLEntities(QStringLiteral("a&AMP;amp;b&quot;&#39;&amp;nbsp;&#33;")), u"a&b\"' !");
    EXPECT_TRUE(ExtInList(QStringLiteral("Movie.Torrent"), QStringLiteral("TORRENT MAGNET")));
    EXPECT_TRUE(ExtInList(QStringLiteral("magnet"), QStringLiteral("TORRENT  MAGNET")));
    EXPECT_FALSE(ExtInList(QStringLiteral("file."), QStringLiteral("TORRENT")));
    EXPECT_FALSE(ExtInList(QStringLiteral("a.zip"), QStringLiteral("TORRENT MAGNET")));
    EXPECT_EQ(RemoveBadPathChars(QStringLiteral("a:b*c?d\"e<f>g|h/i")), u"abcdefgh/i");
}

// A name taken from an address, a magnet link or its folders reads as the address shows it: printable text
// decoded, an invisible or direction character kept as its escapes, so a program never passes for a document.
TEST(URL, ANameTakenFromAnAddressKeepsHiddenCharactersEscaped)
{
    const std::pair<const char *, const char *> cases[] = {
        {"http://127.0.0.1/report%E2%80%AEfdp.exe", "report%E2%80%AEfdp.exe"},
        {"http://127.0.0.1/a%E2%80%8Bb.txt", "a%E2%80%8Bb.txt"},
        {"http://127.0.0.1/x%e2%80%aey.exe?q=1", "x%e2%80%aey.exe"},
        {"http://127.0.0.1/a\xE2\x80\xAE" "b.exe", "a%E2%80%AEb.exe"},
        {"http://127.0.0.1/plain%20name%C3%BC.bin", "plain name\xC3\xBC.bin"},
        {"http://127.0.0.1/%D1%8F%20%2B%25.txt", "\xD1\x8F +%.txt"},
        {"http://127.0.0.1/a%2Fb%E2%80%8Fc.bin", "b%E2%80%8Fc.bin"},
        {"ftp://127.0.0.1/d/a%E2%80%AEb.exe", "a%E2%80%AEb.exe"},
        {"magnet:?xt=urn:btih:0&dn=a%E2%80%AEb.exe", "a%E2%80%AEb.exe"},
    };
    for (const auto &[given, name] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(TURL(QString::fromUtf8(given)).FileName, QString::fromUtf8(name));
    }
    EXPECT_EQ(URLToSubfolderPath(QStringLiteral("http://h/a%E2%80%AEb/%C3%BC%20x/f"), false),
              QString::fromUtf8("/a%E2%80%AEb/\xC3\xBC x/"));
}

TEST(URL, SubfolderPathStaysInsideItsBase)
{
    const QString longName(49, u'a');
    const QString shorterName(48, u'a');
    const struct
    {
        QString url;
        bool withHost;
        QString expected;
    } cases[] = {
        {"http://host/a/b/c.zip?x=/y/z", true, "host/a/b/"},
        {"http://host/a/b/c.zip", false, "/a/b/"},
        {"http://host/c.zip", true, "host/"},
        {"http://host/a%20b/c:d/x", false, "/a b/cd/"},
        {"http://host/a/../../etc/x", false, "/a/etc/"},
        {"http://host/%2E%2E/%2e%2e/x", false, "/"},
        {"http://host/a%2F..%2F..%2Fb/x", false, "/a....b/"},
        {"http://host/a%5C..%5Cb/x", false, "/a..b/"},
        {"http://../a/x", true, "noname/a/"},
        {"http://%2E%2E/a/x", true, "noname/a/"},
        {"http://host/" + longName + "/x", true, "host/"},
        {"http://host/" + shorterName + "/x", false, "/" + shorterName + "/"},
        {"not a url", true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(URLToSubfolderPath(c.url, c.withHost), c.expected);
    }
}
