// The engine's readers of an address's parts against the parser: the one-shot requests (size request,
// page, format list), a redirect's base, and a proxy named by the environment.
#include <QNetworkAccessManager>
#include <QUrl>
#include <gtest/gtest.h>

#include "AddressReadings.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/URL.h"
#include "platform/EnvironmentProxy.h"
#include "transfer/HTTPAuthentication.h"
#include "transfer/HTTPResponseHeader.h"
#include "transfer/OneShotClient.h"

// Runs each address of a shared table through the separate pieces of code that take addresses
// apart, and holds them all to the user, password, host and port the table gives. Requests are
// only prepared and inspected, none is sent.
TEST(AddressReaders, TheEngineFindsTheParsersUserHostAndPort)
{
    QNetworkAccessManager manager;
    for (const AddressReading &reading : addressReadings()) {
        SCOPED_TRACE(reading.url.toStdString());
        const TURL parsed(reading.url);
        EXPECT_EQ(parsed.Host, reading.host);
        // The form of the host expected in requests and redirects; the parser and the proxy list
        // are compared with the table's own form.
        const QString socketHost = SocketHostName(reading.host);

        TOneShotSetup setup;
        setup.URL = reading.url;
        // The same address serves as referer, so a login in it must be removed there as well.
        setup.Referer = reading.url;
        QNetworkRequest request;
        QString refused;
        ASSERT_TRUE(PrepareOneShotRequest(manager, setup, request, refused)) << refused.toStdString();
        EXPECT_EQ(request.url().host(), socketHost);
        // The argument is the fallback for an address that names no port, so leaving out a default
        // port passes and a wrong port fails.
        EXPECT_EQ(request.url().port(reading.port), reading.port);
        // The login goes in its header, never in the address the client would answer a refusal with.
        EXPECT_TRUE(request.url().userInfo().isEmpty());
        EXPECT_EQ(request.rawHeader("Authorization"),
                  reading.user.isEmpty() ? QByteArray()
                                         : BasicAuthorization(reading.user, reading.password).toLatin1());
        const QString referer = QString::fromUtf8(request.rawHeader("Referer"));
        EXPECT_EQ(QUrl(referer).host(), socketHost) << referer.toStdString();
        EXPECT_TRUE(QUrl(referer).userInfo().isEmpty()) << referer.toStdString();
        // An empty password is let through first, because every string contains the empty one.
        EXPECT_TRUE(reading.password.isEmpty() || !referer.contains(reading.password))
            << referer.toStdString();

        const QUrl redirected(ResolveLocation(parsed, QStringLiteral("/next.bin")));
        EXPECT_EQ(redirected.host(), socketHost);
        EXPECT_EQ(redirected.port(reading.port), reading.port);
        EXPECT_TRUE(redirected.userInfo().isEmpty());

        FakeSystemFacilities system;
        system.Environment[QStringLiteral("http_proxy")] = reading.url;
        // Keeps what follows the first "=": "http=host:8080" would give "host:8080".
        const QString proxy = ReadEnvironmentProxy(system).ProxyList.section(u'=', 1);
        // The port may be left out or written, but if written it must be the table's.
        EXPECT_TRUE(proxy == reading.host || proxy == reading.host + u':' + QString::number(reading.port))
            << proxy.toStdString();
        QString user;
        QString password;
        ReadEnvironmentProxyLogin(system, QStringLiteral("http"), user, password);
        EXPECT_EQ(user, reading.user);
        EXPECT_EQ(password, reading.password);
    }
}
