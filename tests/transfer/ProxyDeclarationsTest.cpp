/*
 * Checks how proxy settings are filled in, written as a URL, read back and held against a bypass
 * list. SetProxySettings prepares the values, ProxySettingsToURL writes them, and
 * ProxySettingsFromURL has to recover the same proxy from that text. ProxyAppliesToHost is tested
 * separately and needs no settings, only a host with its port and the list.
 */
#include <gtest/gtest.h>

#include "transfer/ProxyDeclarations.h"

TEST(ProxySettings, SetExpandsOnlyTheShortLoopbackForm)
{
    TProxySettings settings;
    SetProxySettings(settings, QStringLiteral("127.1"), 8080, QStringLiteral("u"), QStringLiteral("p"), true,
                     ptSOCKS5, true, true);
    EXPECT_EQ(settings.Host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings.Port, 8080);
    EXPECT_TRUE(settings.TransientCopy);
    EXPECT_EQ(settings.ProxyType, ptSOCKS5);
    EXPECT_TRUE(settings.NoCache);
    EXPECT_TRUE(settings.PassiveFTP);
    // 127.1 and 10.1 are both short forms of IPv4 addresses, but only the first is written out;
    // 10.1 does not become 10.0.0.1.
    SetProxySettings(settings, QStringLiteral("10.1"), 80, {}, {}, false, ptHTTP, false, false);
    EXPECT_EQ(settings.Host, QStringLiteral("10.1"));
}

TEST(ProxySettings, URLForm)
{
    TProxySettings settings;
    SetProxySettings(settings, QStringLiteral("proxy.example"), 1080, QStringLiteral("ann"),
                     QStringLiteral("pw"), false, ptSOCKS5, false, false);
    EXPECT_EQ(ProxySettingsToURL(settings), QStringLiteral("socks5://ann:pw@proxy.example:1080"));
    // An empty password drops the colon and, below, an empty user drops the "@" as well.
    settings.Password.clear();
    EXPECT_EQ(ProxySettingsToURL(settings), QStringLiteral("socks5://ann@proxy.example:1080"));
    settings.User.clear();
    EXPECT_EQ(ProxySettingsToURL(settings), QStringLiteral("socks5://proxy.example:1080"));
    SetProxySettings(settings, QStringLiteral("p"), 3128, QStringLiteral("a@b"), QStringLiteral("x:y/z"),
                     false, ptHTTPS, false, false);
    // Unescaped, the "@", ":" and "/" in the user and password would be read as separators of the
    // URL. ptHTTPS is written as http(s), which is no valid URL scheme, so reading it back needs
    // handling of its own.
    EXPECT_EQ(ProxySettingsToURL(settings), QStringLiteral("http(s)://a%40b:x%3Ay%2Fz@p:3128"));
}

TEST(ProxySettings, TheURLFormReadsBackAsTheSameProxy)
{
    const struct
    {
        TProxyType type;
        const char *user, *password;
    } cases[] = {
        {ptHTTP, "", ""}, {ptHTTPS, "a@b", "x:y/z"}, {ptSOCKS5, "ann", ""}, {ptSOCKS4, "ann lee", "p w%"},
    };
    for (const auto &c : cases) {
        TProxySettings written;
        SetProxySettings(written, QStringLiteral("proxy.example"), 3128, QString::fromUtf8(c.user),
                         QString::fromUtf8(c.password), false, c.type, false, false);
        const QString text = ProxySettingsToURL(written);
        SCOPED_TRACE(text.toStdString());
        // The flags have no place in the URL, so only the five fields that it carries are
        // compared.
        const TProxySettings read = ProxySettingsFromURL(text);
        EXPECT_EQ(read.Host, written.Host);
        EXPECT_EQ(read.Port, written.Port);
        EXPECT_EQ(read.User, written.User);
        EXPECT_EQ(read.Password, written.Password);
        EXPECT_EQ(read.ProxyType, written.ProxyType);
    }
    // An unreadable text is reported by an empty Host. The four cases have no text, no scheme, an
    // unknown scheme and a space in the host.
    for (const char *unreadable : {"", "proxy.example:3128", "gopher://proxy.example:3128", "http://a b:1"})
        EXPECT_TRUE(ProxySettingsFromURL(QString::fromLatin1(unreadable)).Host.isEmpty()) << unreadable;
}

TEST(ProxySettings, BypassMasks)
{
    const struct
    {
        const char *hostPort;
        const char *list;
        bool applies;
    } cases[] = {
        {"intranet:80", "<local> 10.0.0.* 192.168.*.*", false},
        {"10.0.0.7:8080", "<local> 10.0.0.* 192.168.*.*", false},
        {"192.168.1.1:80", "<local> 10.0.0.* 192.168.*.*", false},
        {"10.0.1.7:80", "<local> 10.0.0.* 192.168.*.*", true},
        {"www.example.org:443", "<local> 10.0.0.* 192.168.*.*", true},
        {"10.0.0x7:80", "10.0.0.*", true}, // "." is literal
        {"Files.Example.com:21", "files.example.com", false},
        {"files.example.com.evil.net:80", "files.example.com", false}, // a mask matches the start
        {"www.files.example.com:80", "files.example.com", true},       // and only the start
        {"a+b.example:80", "a+b.example", false},
        {"aab.example:80", "a+b.example", true}, // "+" is literal
        {"x(y.example:80", "x(y.example", false},
        {"host:80", "", true},
        {"host.example:80", "  other.example   ", true},
        {"cdn7.example:80", "cdn*.example", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProxyAppliesToHost(QString::fromLatin1(c.hostPort), QString::fromLatin1(c.list)), c.applies)
            << c.hostPort << " / " << c.list;
}
