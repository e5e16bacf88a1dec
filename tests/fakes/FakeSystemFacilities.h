#pragma once

#include <QMap>

#include "fakes/CallRecorder.h"
#include "platform/SystemFacilities.h"

// System facilities for tests, installed for the fake's lifetime. Out of the box every facility is
// missing: empty texts, false answers, no environment, no home folder.
class FakeSystemFacilities final : public ISystemFacilities, public CallRecorder
{
public:
    FakeSystemFacilities() { SetSystemFacilities(this); }
    ~FakeSystemFacilities() override { SetSystemFacilities(nullptr); }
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
};
