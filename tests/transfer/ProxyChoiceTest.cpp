#include <gtest/gtest.h>

#include "TestFolders.h"
#include "downloads/SitePasswordList.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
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
    EXPECT_EQ(choice(QStringLiteral("https://files.example/a.zip")), QStringLiteral("direct"));
    options.UseHTTPSProxy = true;
    EXPECT_EQ(choice(QStringLiteral("https://files.example/a.zip")), QStringLiteral("tunnel.proxy:8443 1"));
    options.HTTPSProxyServerID = 9; // not in the list
    EXPECT_EQ(choice(QStringLiteral("https://files.example/a.zip")), QStringLiteral("direct"));
    EXPECT_EQ(choice(QStringLiteral("ftp://files.example/a.zip")), QStringLiteral("direct"));
    EXPECT_EQ(choice(QStringLiteral("magnet:?xt=urn:btih:abc")), QStringLiteral("direct"));
}

TEST_F(ProxyChoiceTest, SiteRuleProxyComesFirst)
{
    options.UseHTTPProxy = true;
    options.HTTPProxyServerID = 1;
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
    for (const char *local : {"http://intranet/a", "http://10.0.0.5/a", "http://192.168.1.9:8080/a"})
        EXPECT_EQ(choice(QString::fromLatin1(local)), QStringLiteral("direct")) << local;
    EXPECT_EQ(choice(QStringLiteral("http://10.1.0.5/a")), QStringLiteral("env.proxy:3128 0"));

    system.Environment[QStringLiteral("no_proxy")] = QStringLiteral("files.example");
    EXPECT_EQ(choice(QStringLiteral("http://files.example/a")), QStringLiteral("direct"));
    EXPECT_EQ(choice(QStringLiteral("http://other.example/a")), QStringLiteral("env.proxy:3128 0"));
}

TEST_F(ProxyChoiceTest, LocalAddressBypassSendsTheProxyAndTheUsersMasksDirect)
{
    options.UseHTTPProxy = true;
    options.HTTPProxyServerID = 1;
    options.UseProxyLocalAddressBypass = true;
    options.ProxyBypassAddresses = QStringLiteral("<local> 10.0.0.* a+b.example");
    EXPECT_EQ(choice(QStringLiteral("http://http.proxy:8080/status")), QStringLiteral("direct"));
    EXPECT_EQ(choice(QStringLiteral("http://intranet/a")), QStringLiteral("direct"));
    EXPECT_EQ(choice(QStringLiteral("http://a+b.example/a")), QStringLiteral("direct"));
    EXPECT_EQ(choice(QStringLiteral("http://aab.example/a")), QStringLiteral("http.proxy:8080 0"));
    EXPECT_EQ(choice(QStringLiteral("http://public.example/a")), QStringLiteral("http.proxy:8080 0"));
}
