#include <QStringList>
#include <gtest/gtest.h>

#include "foundation/UrlFinder.h"

namespace {

QStringList everyFind(QString text, QString (*find)(QString &))
{
    QStringList finds;
    for (QString found = find(text); !found.isEmpty(); found = find(text))
        finds.append(found);
    return finds;
}

struct FindCase
{
    const char *text;
    QStringList expected;
};

} // namespace

TEST(FindNextUrlInText, FindsEachUrlWhereItsTextEnds)
{
    const FindCase cases[] = {
        {"http://www.example.com/a.zip, ftp://ftp.example.com/b.zip",
         {"http://www.example.com/a.zip,", "ftp://ftp.example.com/b.zip"}},
        {"get http://www.example.com/a.zip,", {"http://www.example.com/a.zip"}},
        {"\"http://www.example.com/my file.zip\" and more", {"http://www.example.com/my file.zip"}},
        {"http://www.example.com/my file.zip, then more", {"http://www.example.com/my"}},
        {"see http://www.example.com/my file.zip", {"http://www.example.com/my file.zip"}},
        {"\"/home/user/My Files/a b.torrent\"", {"/home/user/My Files/a b.torrent"}},
        {"'file:///tmp/x.torrent' and more", {"file:///tmp/x.torrent"}},
        {"see /home/user/a.torrent", {}},
        {"<p>HTTPS://h.example/a.zip</p><p>http://h.example/b.zip", {"HTTPS://h.example/a.zip", "http://h.example/b.zip"}},
        {"'http://h.example/a.zip' or 'http://h.example/it's.zip' ", {"http://h.example/a.zip", "http://h.example/it's.zip"}},
        {"http://h.example/a.zip\rftp://h.example/b.zip\r", {"http://h.example/a.zip", "ftp://h.example/b.zip"}},
        {"no address here", {}},
        {"", {}},
    };
    for (const FindCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(everyFind(QString::fromUtf8(c.text), FindNextUrlInText), c.expected);
    }
}

// A name with blanks still takes the words after it, but never a word that is an address or a local path of
// its own: such a word would go to the server as part of the name.
TEST(FindNextUrlInText, NeverJoinsAnAddressOrALocalPathToTheAddressBeforeIt)
{
    const FindCase cases[] = {
        {"ftp://h.example/normal.zip. file:///home/me/localsecret.txt", {"ftp://h.example/normal.zip."}},
        {"http://h.example/q2.bin C:\\Users\\me\\secret.txt", {"http://h.example/q2.bin"}},
        {"http://h.example/q3.bin /home/me/notes.txt", {"http://h.example/q3.bin"}},
        {"http://h.example/q4.bin \\\\server\\share\\n.txt", {"http://h.example/q4.bin"}},
        {"http://h.example/a ftp://h.example/b.zip", {"http://h.example/a", "ftp://h.example/b.zip"}},
        {"\"http://h.example/a /etc/passwd.txt\"", {"http://h.example/a"}},
        {"http://h.example/my file.zip", {"http://h.example/my file.zip"}},
        {"\"http://h.example/my long file name.zip\"", {"http://h.example/my long file name.zip"}},
    };
    for (const FindCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(everyFind(QString::fromUtf8(c.text), FindNextUrlInText), c.expected);
    }
}

TEST(FindNextUrlInText, LeavesTheTextAroundTheUrl)
{
    QString text = QStringLiteral("before http://h.example/a.zip after");
    EXPECT_EQ(FindNextUrlInText(text), "http://h.example/a.zip");
    EXPECT_EQ(text, "before  after");
    EXPECT_EQ(FindNextUrlInText(text), "");
    EXPECT_EQ(text, "before  after");
}

TEST(FindNextLinkInHtml, FindsUsableLinkTargetsUntilAnEmptyOneOrAnOpenTag)
{
    const FindCase cases[] = {
        {"<a href=\"a.zip\">A</a><A HREF='b.zip'>B</A><a class=x href=c.zip>C</a>", {"a.zip", "b.zip", "c.zip"}},
        {"<a href=\"mailto:me@h.example\">m</a><a href=\"javascript:go()\">j</a><a name=n><a href=\"d.zip\">",
         {"d.zip"}},
        {"<a href=\"a.zip\">a</a><a href=\"\">e</a><a href=\"b.zip\">b</a>", {"a.zip"}},
        {"<a href=\"a.zip\">a</a><a href=\"b.zip\"", {"a.zip"}},
        {"<a href=\"get?a=1&amp;b=2\">", {"get?a=1&b=2"}},
        {"<a href=\"unclosed>x</a>", {}},
        {"<abbr>no links</abbr>", {}},
    };
    for (const FindCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(everyFind(QString::fromUtf8(c.text), FindNextLinkInHtml), c.expected);
    }
}
