#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

// A dial's progress as the service reports it: its message, the connection state and an error code
// (0: none). It may arrive on a thread of the service's own.
using TDialNotifier = std::function<void(quint32 message, quint32 state, quint32 error)>;

// The remote-access (dial-up) service: the phone book's entries with their stored logins, dialling one
// entry and watching the connection dialled. On Linux the platform layer speaks to the network manager.
class IRemoteAccess
{
public:
    virtual ~IRemoteAccess() = default;

    // Fills names with the phone book's entries (left empty when they cannot be listed); false only for
    // an unexpected failure.
    virtual bool GetEntryNames(QStringList &names) = 0;
    // The entry's stored user name and password; false for an empty entry or a refusal.
    virtual bool GetDialParams(const QString &entry, QString &user, QString &password) = 0;
    virtual bool SetDialParams(const QString &entry, const QString &user, const QString &password) = 0;
    // Starts dialling entry; the outcome comes through notifier. A callback number stored with the entry
    // wins over callbackNumber. False when the dial could not start.
    virtual bool Dial(const QString &entry, TDialNotifier notifier, const QString &callbackNumber) = 0;
    // Hangs up the held connection, which is forgotten.
    virtual void HangUp() = 0;
    // True once the held connection has gone, which is then forgotten; false without one.
    virtual bool ConnectionLost() = 0;
    // The held connection's speed in bits per second; 0 when unknown or without one.
    virtual int GetConnectSpeed() = 0;

    // The connection dialled, or an active one of the entry that was adopted; 0: none.
    quintptr Connection = 0;
};
