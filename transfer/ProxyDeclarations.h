#pragma once

#include <QString>
#include <QStringList>

// The kinds of proxy a connection may go through; the values are stored in the proxy list and settings.
enum TProxyType : quint8
{
    ptHTTP = 0,  // requests carry the full URL
    ptHTTPS = 1, // a tunnel is opened with CONNECT
    ptSOCKS4 = 2,
    ptSOCKS5 = 3,
    ptFTP = 4,
};

// One proxy as handed to a transfer.
struct TProxySettings
{
    QString Host;
    qint32 Port = 0;
    QString User; // empty for none
    QString Password;
    bool TransientCopy = false; // made and owned by the transfer itself
    TProxyType ProxyType = ptHTTP;
    bool NoCache = false;
    bool PassiveFTP = false;
};

inline bool IsSocksProxy(const TProxySettings &proxy)
{
    return proxy.ProxyType == ptSOCKS4 || proxy.ProxyType == ptSOCKS5;
}

// The URL scheme of each proxy type, by type.
extern const QStringList ProxySchemes;

// Fills every field; the host "127.1" is stored as "127.0.0.1".
void SetProxySettings(TProxySettings &Settings, const QString &Host, qint32 Port, const QString &User,
                      const QString &Password, bool TransientCopy, TProxyType ProxyType, bool NoCache,
                      bool PassiveFTP);
// "scheme://[user[:password]@]host:port", the login percent-encoded.
QString ProxySettingsToURL(const TProxySettings &Settings);
// The proxy that text, as ProxySettingsToURL writes it, names; without a host when it names none.
TProxySettings ProxySettingsFromURL(const QString &Text);
// False when a mask of the blank-separated BypassList matches HostPort ("host:port"), so that the
// address is reached directly. "<local>" matches hosts without a dot; any other mask matches the start
// of HostPort in any case, "*" standing for any text and every other character for itself.
bool ProxyAppliesToHost(const QString &HostPort, const QString &BypassList);
