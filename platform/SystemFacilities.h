#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

// A power action the session manager is asked for.
enum class TPowerAction
{
    PowerOff,
    Suspend,
    Hibernate
};

// One active dial-up connection as the remote-access service lists it.
struct TDialUpConnection
{
    quintptr Handle = 0;
    QString EntryName{};
};

// What the dial-up service keeps for one phone-book entry and dials it with.
struct TDialUpParams
{
    QString EntryName{};
    QString PhoneNumber{};
    QString CallbackNumber{};
    QString UserName{};
    QString Password{};
    QString Domain{};
};

// Connection states a dial reports beside the steps before them (0 opening the port, 1 to 21 and 4096
// to 4099 the service's own steps).
enum TDialUpState : quint32
{
    DialUpStateOpenPort = 0,
    DialUpStateConnected = 0x2000,
    DialUpStateDisconnected = 0x2001
};

// The codes a dial fails with that the program words itself, beside those the service describes
// (DialUpErrorText): the reason the line ended for, DialUpEndReasonBase + one of the reasons below (other
// numbers up to DialUpEndReasonLimit are reasons the program does not know), and the service leaving
// while the dial ran.
enum TDialUpFailure : quint32
{
    DialUpEndReasonBase = 0x10000,
    DialUpEndReasonLimit = 0x20000,
    DialUpServiceLeft = 0x20001
};
// The reasons known: unknown, none given, the user, the device disconnected, the VPN service stopped,
// an invalid IP set-up, a timeout, the VPN service late or failed to start, no login, a failed login, the
// connection deleted, a connection it depends on failed, the device not created, the device removed.
constexpr quint32 DialUpKnownEndReasons = 15;

// A dial's progress: the notice's message number, the connection state and an error code (0: none).
// The service calls it on a thread of its own.
using TDialUpProgress = std::function<void(quint32 message, quint32 state, quint32 error)>;

// The operating-system facilities the system helpers stand on. Every operation answers with an empty
// text, false or an empty list when its facility is missing; none throws.
class ISystemFacilities
{
public:
    virtual ~ISystemFacilities() = default;

    // The type of the file system holding path (the nearest existing folder above it when it does not
    // exist): "FAT32", "NTFS" or "exFAT" for those families, else the mount's own type name ("ext4").
    virtual QString FileSystemType(const QString &path) const = 0;

    // Asks the session manager for action; interactive lets it ask the user for authorisation. True
    // when the request was accepted.
    virtual bool RequestPowerAction(TPowerAction action, bool interactive) = 0;

    // The machine's host name as the system knows it.
    virtual QString HostName() const = 0;
    // The login name of the user running the process.
    virtual QString LoginName() const = 0;
    // Whether the process runs with administrator rights.
    virtual bool IsAdministrator() const = 0;

    // The value of an environment variable; empty when unset.
    virtual QString EnvironmentValue(const QString &name) const = 0;

    // The distribution's name and version ("Debian GNU/Linux", "12"); empty when unknown.
    virtual QString DistributionName() const = 0;
    virtual QString DistributionVersion() const = 0;
    // The user's locale's three-letter country abbreviation ("USA"); empty when unknown.
    virtual QString LocaleCountryAbbreviation() const = 0;

    // Whether the system has a route to outside networks.
    virtual bool HasDefaultRoute() const = 0;
    // Hands unused heap memory back to the system.
    virtual void ReleaseUnusedMemory() = 0;
    // Takes (or releases) the session manager's lock that keeps an idle session from going to sleep;
    // nothing happens where the session manager offers none.
    virtual void SetIdleSleepInhibited(bool inhibited) = 0;

    // The user's home folder, ending with "/".
    virtual QString HomeFolder() const = 0;

    // Whether a dial-up (remote-access) service exists at all.
    virtual bool DialUpAvailable() const = 0;
    // The active dial-up connections; at most maxCount are listed. False when they cannot be listed.
    virtual bool ListDialUpConnections(int maxCount, QList<TDialUpConnection> &connections) const = 0;
    // Hangs up one dial-up connection; true when the service accepted it.
    virtual bool HangUpDialUpConnection(quintptr handle) = 0;
    // The phone book's entry names; false, with none listed, when there are more than maxCount or they
    // cannot be listed.
    virtual bool ListDialUpEntries(int maxCount, QStringList &names) const = 0;
    // Fills params with what the phone book keeps for params.EntryName; false when it cannot.
    virtual bool ReadDialUpParams(TDialUpParams &params) const = 0;
    // Stores the entry's user name and password; true when stored.
    virtual bool WriteDialUpParams(const TDialUpParams &params) = 0;
    // Starts dialling an entry with params; handle receives the connection at once, progress the states
    // that follow. False when the service refused the request.
    virtual bool DialUpEntry(const TDialUpParams &params, TDialUpProgress progress, quintptr &handle) = 0;
    // A connection's state (TDialUpState); false when the service cannot tell.
    virtual bool DialUpConnectionState(quintptr handle, quint32 &state) const = 0;
    // A connection's speed in bits per second; false when unknown.
    virtual bool DialUpConnectionSpeed(quintptr handle, quint32 &bitsPerSecond) const = 0;
    // The service's own words for an error code of a dial; false when it has none.
    virtual bool DialUpErrorText(quint32 error, QString &text) const = 0;
};

// The facilities in use: the running system's unless a test installed others.
ISystemFacilities &SystemFacilities();
// Installs facilities (not owned) in place of the running system's; nullptr restores them.
void SetSystemFacilities(ISystemFacilities *facilities);
