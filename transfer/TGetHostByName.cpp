/*
 * Looks up host names without blocking the caller and picks an IPv4 address from the result.
 */
#include "TGetHostByName.h"

bool ThreadedGetHostByName(const QString &hostName, QObject *context,
                           std::function<void(const QHostInfo &)> onDone)
{
    // False means that no lookup was started and onDone will not run.
    if (hostName.trimmed().isEmpty() || !context)
        return false;
    QHostInfo::lookupHost(hostName, context,
                          [onDone = std::move(onDone)](const QHostInfo &info) { onDone(info); });
    return true;
}

QHostAddress firstIPv4Address(const QHostInfo &info)
{
    if (info.error() != QHostInfo::NoError)
        return {};
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    // Null, as after a failed lookup.
    return {};
}
