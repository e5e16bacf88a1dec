/*
 * Checks which proxy, if any, a URL is sent through. The fixture holds a list of three proxies, a
 * list of site rules and a fake environment, and choice() turns the outcome of ChooseProxyForURL
 * into one string, so each expectation is a single comparison. A test changes options, rules or
 * variables and asks again, which means that settings made earlier in a test still hold for its
 * later lines. A usable site rule wins over the options, and the system's settings replace the
 * proxies of the options. The matching of bypass entries is also tested directly, without the
 * fixture.
 */
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "downloads/SitePasswordList.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "platform/EnvironmentProxy.h"
#include "transfer/ProxyChoice.h"

namespace {

TProxyEntry proxyEntry(const QString &server, qint32 port, qint32 type)
{
    TProxyEntry entry;
    entry.Server = server;
    entry.Port = port;
    entry.ProxyType = type;
    entry.NoCache = false;
    return entry;
}

} // namespace

class ProxyChoiceTest : public ::testing::Test
{
protected:
    ProxyChoiceTest()
    {
        // NextID is read anew for each record, so the entries get the IDs 1, 2 and 3 in this
        // order. The tests choose proxies by these numbers, so new entries belong at the end.
        for (const TProxyEntry &entry : {proxyEntry(QStringLiteral("http.proxy"), 8080, 0),
                                         proxyEntry(QStringLiteral("tunnel.proxy"), 8443, 1),
                                         proxyEntry(QStringLiteral("socks.proxy"), 1080, 3)})
            proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, entry));
        rules.LoadFromFile();
    }

    // The proxy chosen for url as "host:port type", or "direct".
    QString choice(const QString &url)
    {
        TProxySettings settings;
        if (!ChooseProxyForURL(url, options, &proxies, &rules, settings))
            return QStringLiteral("direct");
        return settings.Host + u':' + QString::number(settings.Port) + u' ' +
               QString::number(settings.ProxyType);
    }

    // Must stay ahead of proxies and rules: members are built in the order of declaration, and
    // both initializers call folders.dataDir().
    TestFolders folders;
    FakeSystemFacilities system;
    TProgrammOptions options;
    TProxyList proxies{folders.dataDir() + QStringLiteral("plsh.dat")};
    TSitePasswordList rules{folders.dataDir() + QStringLiteral("1.SPL")};
};

TEST_F(ProxyChoiceTest, OptionsProxiesPerScheme)
{
    options.UseHTTPProxy = true;
    options.HTTPProxyServerID = 1;
    options.UseHTTPSProxy = false;
    options.HTTPSProxyServerID = 2;
    EXPECT_EQ(choice(QStringLiteral("http://files.example/a.zip")), QStringLiteral("http.proxy:8080 0"));
    // The switch decides before the ID: proxy 2 exists, but HTTPS stays direct while UseHTTPSProxy
    // is false.
    EXPECT_EQ(choice(QStringLiteral("https://files.example/a.zip")), QStringLiteral("direct"));
    options.UseHTTPSProxy = true;
    EXPECT_EQ(choice(QStringLiteral("https://files.example/a.zip")), QStringLiteral("tunnel.proxy:8443 1"));
    options.HTTPSProxyServerID = 9; // not in the list
    // An unknown ID gives no proxy at all; the HTTP proxy, which is still on, does not step in.
    EXPECT_EQ(choice(QStringLiteral("https://files.example/a.zip")), QStringLiteral("direct"));
    EXPECT_EQ(choice(QStringLiteral("ftp://files.example/a.zip")), QStringLiteral("direct"));
    EXPECT_EQ(choice(QStringLiteral("magnet:?xt=urn:btih:abc")), QStringLiteral("direct"));
}

TEST_F(ProxyChoiceTest, SiteRuleProxyComesFirst)
{
    options.UseHTTPProxy = true;
    options.HTTPProxyServerID = 1;
    // The last argument is a proxy ID: 3 is socks.proxy, while 7 and -1 match no record. For those
    // two the options decide again, so even the rule for direct.example does not force a direct
    // connection.
    rules.AddSite(QStringLiteral("socks.example"), {}, {}, {}, 0, 0, 1, 3);
    rules.AddSite(QStringLiteral("stale.example"), {}, {}, {}, 0, 0, 1, 7);
    rules.AddSite(QStringLiteral("direct.example"), {}, {}, {}, 0, 0, 1, -1);
    EXPECT_EQ(choice(QStringLiteral("http://socks.example/f")), QStringLiteral("socks.proxy:1080 3"));
    EXPECT_EQ(choice(QStringLiteral("https://socks.example/f")), QStringLiteral("socks.proxy:1080 3"));
    EXPECT_EQ(choice(QStringLiteral("http://stale.example/f")), QStringLiteral("http.proxy:8080 0"));
    EXPECT_EQ(choice(QStringLiteral("http://direct.example/f")), QStringLiteral("http.proxy:8080 0"));
}

TEST_F(ProxyChoiceTest, SystemProxyFromTheEnvironment)
{
    options.UseIEProxySettings = true;
    options.UseHTTPSProxy = true;
    options.HTTPSProxyServerID = 2;
    system.Environment[QStringLiteral("http_proxy")] = QStringLiteral("http://env.proxy:3128/");
    EXPECT_EQ(choice(QStringLiteral("http://files.example/a")), QStringLiteral("env.proxy:3128 0"));
    EXPECT_EQ(choice(QStringLiteral("https://files.example/a")), QStringLiteral("direct"))
        << "the options' proxies do not apply with the system's settings";
    EXPECT_EQ(choice(QStringLiteral("http://intranet/a")), QStringLiteral("env.proxy:3128 0"))
        << "an empty bypass list sends every host through the proxy";
    system.Environment[QStringLiteral("no_proxy")] = QStringLiteral("<local>");
    for (const char *local : {"http://intranet/a", "http://10.0.0.5/a", "http://192.168.1.9:8080/a"})
        EXPECT_EQ(choice(QString::fromLatin1(local)), QStringLiteral("direct")) << local;
    EXPECT_EQ(choice(QStringLiteral("http://10.1.0.5/a")), QStringLiteral("env.proxy:3128 0"));

    // Replaces the list set above. The new value counts at once, so the environment has to be read
    // at each choice and not kept.
    system.Environment[QStringLiteral("no_proxy")] = QStringLiteral("files.example");
    EXPECT_EQ(choice(QStringLiteral("http://files.example/a")), QStringLiteral("direct"));
    EXPECT_EQ(choice(QStringLiteral("http://other.example/a")), QStringLiteral("env.proxy:3128 0"));
}

TEST_F(ProxyChoiceTest, NoProxyEntriesMatchWholeHostsPortsAndAddresses)
{
    options.UseIEProxySettings = true;
    system.Environment[QStringLiteral("http_proxy")] = QStringLiteral("env.proxy:3128");
    // Commas and spaces both separate entries. Port 99999 is above 65535, the highest there is, so
    // the last entry must match nothing instead of matching bad.lan on every port.
    system.Environment[QStringLiteral("no_proxy")] =
        QStringLiteral("files.lan:80, .corp.lan example.org,*.dev.lan,10.0.0.0/8,172.16.9.9,bad.lan:99999");
    struct Case
    {
        const char *url;
        bool direct;
    };
    for (const Case &c : {
             // A URL without a port counts as port 80 here, so files.lan:80 covers the first two
             // cases but not port 8080. A domain entry covers the domain itself and names below
             // it, but only at a label border: xcorp.lan and badexample.org keep the proxy. Host
             // names that merely begin like an address, such as 10.example.com, do not match
             // address entries.
             Case{"http://files.lan/a", true},
             Case{"http://FILES.lan:80/a", true},
             Case{"http://files.lan:8080/a", false},
             Case{"http://corp.lan/a", true},
             Case{"http://a.b.corp.lan/a", true},
             Case{"http://xcorp.lan/a", false},
             Case{"http://example.org/a", true},
             Case{"http://www.example.org:81/a", true},
             Case{"http://badexample.org/a", false},
             Case{"http://example.org.evil.com/a", false},
             Case{"http://dev.lan/a", true},
             Case{"http://10.200.3.4/a", true},
             Case{"http://10.example.com/a", false},
             Case{"http://10.0.0.5.example.com/a", false},
             Case{"http://192.168.1.9.example.com/a", false},
             Case{"http://172.16.9.9/a", true},
             Case{"http://172.16.9.99/a", false},
             Case{"http://bad.lan/a", false},
         }) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(choice(QString::fromLatin1(c.url)),
                  c.direct ? QStringLiteral("direct") : QStringLiteral("env.proxy:3128 0"));
    }
}

TEST(SystemBypass, AddressEntriesMatchParsedAddressesOnly)
{
    struct Case
    {
        const char *list;
        const char *host;
        int port;
        bool matches;
    };
    // Brackets around an IPv6 address are optional on both sides. The entry fd00::/8 compares only
    // the first 8 bits: fd12::5 begins with fd and matches, fe80::1 does not. A prefix of 33 is
    // longer than an IPv4 address, so that entry matches nothing. A final dot on the host is
    // ignored.
    for (const Case &c : {
             Case{"::1", "[::1]", 80, true},
             Case{"[::1]:8080", "::1", 8080, true},
             Case{"[::1]:8080", "::1", 80, false},
             Case{"fd00::/8", "fd12::5", 443, true},
             Case{"fd00::/8", "fe80::1", 443, false},
             Case{"10.0.0.0/8", "10", 80, false},
             Case{"10.0.0.0/33", "10.0.0.1", 80, false},
             Case{"*", "anything.example", 1, true},
             Case{"<local>", "intranet", 80, true},
             Case{"<local>", "intranet.lan", 80, false},
             Case{"example.org", "example.org.", 80, true},
             Case{"", "example.org", 80, false},
         }) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.host);
        EXPECT_EQ(SystemBypassMatches(QString::fromLatin1(c.list), QString::fromLatin1(c.host), c.port),
                  c.matches);
    }
}

TEST_F(ProxyChoiceTest, LocalAddressBypassSendsTheProxyAndTheUsersMasksDirect)
{
    options.UseHTTPProxy = true;
    options.HTTPProxyServerID = 1;
    options.UseProxyLocalAddressBypass = true;
    options.ProxyBypassAddresses = QStringLiteral("<local> 10.0.0.* a+b.example");
    // The proxy's own host is in none of the masks. It goes direct all the same, so that requests
    // to the proxy do not run through itself.
    EXPECT_EQ(choice(QStringLiteral("http://http.proxy:8080/status")), QStringLiteral("direct"));
    EXPECT_EQ(choice(QStringLiteral("http://intranet/a")), QStringLiteral("direct"));
    EXPECT_EQ(choice(QStringLiteral("http://a+b.example/a")), QStringLiteral("direct"));
    EXPECT_EQ(choice(QStringLiteral("http://aab.example/a")), QStringLiteral("http.proxy:8080 0"));
    EXPECT_EQ(choice(QStringLiteral("http://public.example/a")), QStringLiteral("http.proxy:8080 0"));
}
