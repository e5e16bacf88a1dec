#pragma once

#include <QMap>
#include <QPair>
#include <thread>
#include <vector>

#include "fakes/CallRecorder.h"
#include "platform/SystemFacilities.h"

// A phone-book entry of the fake dial-up service and how a dial of it goes: the states it reports,
// each with its error code (0: none), in order.
struct FakeDialUpEntry
{
    TDialUpParams Params;
    QList<QPair<quint32, quint32>> Script;
    quint32 Speed = 0; // bits per second once connected; 0: unknown
};

// System facilities for tests, installed for the fake's lifetime. Out of the box every facility is
// missing: empty texts, false answers, no environment, no home folder.
class FakeSystemFacilities final : public ISystemFacilities, public CallRecorder
{
public:
    FakeSystemFacilities() { SetSystemFacilities(this); }
    ~FakeSystemFacilities() override;
    FakeSystemFacilities(const FakeSystemFacilities &) = delete;
    FakeSystemFacilities &operator=(const FakeSystemFacilities &) = delete;

    QString FileSystem;
    mutable QStringList AskedFileSystemPaths;
    // Power requests accepted without, and with, the user's authorisation.
    bool AcceptsPowerAction = false;
    bool AcceptsInteractivePowerAction = false;
    QString Host;
    QString Login;
    bool Administrator = false;
    QMap<QString, QString> Environment;
    QString Distribution;
    QString Version;
    QString CountryAbbreviation;
    bool DefaultRoute = false;
    QString Home; // ends with "/" when set
    bool DialUp = false;
    // The active dial-up connections; listing fails while DialUp is false.
    QList<TDialUpConnection> DialUpConnections;
    // The phone book, listed in the order of its names; each dial reports its entry's script from a
    // thread of its own.
    QMap<QString, FakeDialUpEntry> PhoneBook;
    QMap<quint32, QString> DialUpErrors;
    bool RefusesDial = false;
    // The connections dialled, by handle, with their states: connected when the script connects, else
    // still opening; disconnected once hung up or dropped.
    QMap<quintptr, quint32> DialledStates;
    // The parameters of every dial, in order.
    QList<TDialUpParams> Dials;
    // The other side ends the connection.
    void DropLine(quintptr handle) { DialledStates[handle] = DialUpStateDisconnected; }
    // Returns once every dial has reported its whole script.
    void WaitForDials();

    QString FileSystemType(const QString &path) const override;
    bool RequestPowerAction(TPowerAction action, bool interactive) override;
    QString HostName() const override { return Host; }
    // Counts the lookups of the login name.
    mutable int LoginNameCalls = 0;
    QString LoginName() const override
    {
        ++LoginNameCalls;
        return Login;
    }
    bool IsAdministrator() const override { return Administrator; }
    QString EnvironmentValue(const QString &name) const override { return Environment.value(name); }
    QString DistributionName() const override { return Distribution; }
    QString DistributionVersion() const override { return Version; }
    QString LocaleCountryAbbreviation() const override { return CountryAbbreviation; }
    bool HasDefaultRoute() const override { return DefaultRoute; }
    void ReleaseUnusedMemory() override { record(QStringLiteral("ReleaseUnusedMemory")); }
    void SetIdleSleepInhibited(bool inhibited) override
    {
        record(QStringLiteral("SetIdleSleepInhibited"), inhibited);
        IdleSleepInhibited = inhibited;
    }
    bool IdleSleepInhibited = false;
    QString HomeFolder() const override { return Home; }
    bool DialUpAvailable() const override { return DialUp; }
    bool ListDialUpConnections(int maxCount, QList<TDialUpConnection> &connections) const override;
    bool HangUpDialUpConnection(quintptr handle) override;
    bool ListDialUpEntries(int maxCount, QStringList &names) const override;
    bool ReadDialUpParams(TDialUpParams &params) const override;
    bool WriteDialUpParams(const TDialUpParams &params) override;
    bool DialUpEntry(const TDialUpParams &params, TDialUpProgress progress, quintptr &handle) override;
    bool DialUpConnectionState(quintptr handle, quint32 &state) const override;
    bool DialUpConnectionSpeed(quintptr handle, quint32 &bitsPerSecond) const override;
    bool DialUpErrorText(quint32 error, QString &text) const override;

private:
    std::vector<std::thread> dialThreads;
    QMap<quintptr, QString> dialledEntries;
};
