#pragma once

#include <QString>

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
