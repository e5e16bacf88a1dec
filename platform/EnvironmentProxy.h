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
    // The no_proxy entries separated by blanks, as SystemBypassMatches reads them.
    QString Bypass;
};

TEnvironmentProxy ReadEnvironmentProxy(const ISystemFacilities &system);

// Whether an entry of the blank-separated BypassList sends Host (an IPv6 address with or without its
// brackets) on Port direct. Entries: "*" every host; "<local>" hosts without a dot; a name, with or
// without a leading "." or "*.", covering itself and the names below it; an address; "name:port" or
// "[address]:port", the port matching exactly; "address/prefix" for the addresses inside that network.
// Names never match as addresses, nor addresses as names.
bool SystemBypassMatches(const QString &BypassList, const QString &Host, int Port);

// The user name and password (percent-decoded) of the variable that gives scheme its proxy; both
// empty when it has none.
void ReadEnvironmentProxyLogin(const ISystemFacilities &system, const QString &scheme, QString &user,
                               QString &password);
