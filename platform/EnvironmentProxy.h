#pragma once

#include <QString>

class ISystemFacilities;

// The proxy the environment's variables (http_proxy, https_proxy, ftp_proxy, all_proxy, no_proxy, or
// their upper-case forms) set, in the forms of a system proxy setting.
struct TEnvironmentProxy
{
    // Per-scheme entries "http=host:port;https=host:port;ftp=host:port;socks=host:port", present ones
    // only; a port stays as the variable gave it (missing or not a number included).
    QString ProxyList;
    // Host masks separated by blanks, "*" standing for any text; each matches the start of "host:port".
    QString Bypass;
};

TEnvironmentProxy ReadEnvironmentProxy(const ISystemFacilities &system);

// The user name and password (percent-decoded) of the variable that gives scheme its proxy; both
// empty when it has none.
void ReadEnvironmentProxyLogin(const ISystemFacilities &system, const QString &scheme, QString &user,
                               QString &password);
