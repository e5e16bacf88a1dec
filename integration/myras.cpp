/*
 * Runs dial-up networking through the system facilities and remembers the handle of one
 * connection. Dialling fills the handle, hanging up or noticing a loss resets it to zero, and zero
 * stands for no connection in the methods that use it.
 */
#include "integration/myras.h"

#include <limits>

namespace {

// As many entries and connections as the service lists at once.
constexpr int MaxListed = 31;

} // namespace

bool TMyRas::GetEntryNames(QStringList &names)
{
    names.clear();
    QStringList listed;
    // A phone book that cannot be listed (or holds too many entries) shows as an empty one.
    if (SystemFacilities().ListDialUpEntries(MaxListed, listed))
        names = listed;
    // True even when listing failed; names is then empty, not left at its old content.
    return true;
}

bool TMyRas::GetDialParams(const QString &entry, QString &user, QString &password)
{
    TDialUpParams params{.EntryName = entry};
    // On failure user and password keep what the caller had in them.
    if (entry.isEmpty() || !SystemFacilities().ReadDialUpParams(params))
        return false;
    user = params.UserName;
    password = params.Password;
    return true;
}

bool TMyRas::SetDialParams(const QString &entry, const QString &user, const QString &password)
{
    return !entry.isEmpty() &&
           SystemFacilities().WriteDialUpParams({.EntryName = entry, .UserName = user, .Password = password});
}

bool TMyRas::Dial(const QString &entry, TDialNotifier notifier, const QString &callbackNumber)
{
    if (entry.isEmpty())
        return false;
    DialParams = {.EntryName = entry};
    // A failure up to this point leaves the previous handle in place.
    if (!SystemFacilities().ReadDialUpParams(DialParams))
        return false;
    Connection = 0;
    // The entry's own callback number wins; the argument fills in when there is none.
    if (DialParams.CallbackNumber.isEmpty())
        DialParams.CallbackNumber = callbackNumber;
    return SystemFacilities().DialUpEntry(DialParams, std::move(notifier), Connection);
}

void TMyRas::HangUp()
{
    if (Connection)
        SystemFacilities().HangUpDialUpConnection(Connection);
    Connection = 0;
}

// A state the service cannot give counts as gone only when no connection at all is left.
bool TMyRas::ConnectionLost()
{
    // A loss is reported once, since reporting it clears the handle.
    if (!Connection)
        return false;
    ISystemFacilities &system = SystemFacilities();
    // The highest value marks the state as unknown in case the call below does not set it.
    quint32 state = std::numeric_limits<quint32>::max();
    system.DialUpConnectionState(Connection, state);
    QList<TDialUpConnection> connections;
    // If the list cannot be read either, the connection counts as still there.
    if (state > DialUpStateDisconnected && system.ListDialUpConnections(MaxListed, connections) &&
        connections.isEmpty())
        state = DialUpStateDisconnected;
    if (state != DialUpStateDisconnected)
        return false;
    Connection = 0;
    return true;
}

int TMyRas::GetConnectSpeed()
{
    quint32 speed = 0;
    if (!Connection || !SystemFacilities().DialUpConnectionSpeed(Connection, speed))
        return 0;
    // Capped to fit the result: 3000000000 becomes 2147483647 instead of a negative number.
    return static_cast<int>(qMin<quint32>(speed, std::numeric_limits<int>::max()));
}

bool TMyRas::ErrorText(quint32 error, QString &text)
{
    return SystemFacilities().DialUpErrorText(error, text);
}
