#pragma once

#include <functional>

#include <QHostInfo>
#include <QObject>
#include <QString>

// Resolves hostName off the GUI thread and hands the result to onDone on context's thread. The result is
// dropped when context is destroyed first. Returns false when no lookup could be started.
bool ThreadedGetHostByName(const QString &hostName, QObject *context,
                           std::function<void(const QHostInfo &)> onDone);

// The first IPv4 address of a lookup result; a null address when it has none or the lookup failed.
QHostAddress firstIPv4Address(const QHostInfo &info);
