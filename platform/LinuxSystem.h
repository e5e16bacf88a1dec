#pragma once

#include <QByteArray>
#include <QDBusUnixFileDescriptor>

#include "platform/SystemFacilities.h"

// The facilities of a Linux desktop: statfs and the mount table, the session manager over D-Bus,
// the environment, os-release, the C library's locale data and the kernel's routing tables.
// Linux has no dial-up (remote-access) service, so that part always answers "not available".
class TLinuxSystem final : public ISystemFacilities
{
public:
    QString FileSystemType(const QString &path) const override;
    bool RequestPowerAction(TPowerAction action, bool interactive) override;
    QString HostName() const override;
    QString LoginName() const override;
    bool IsAdministrator() const override;
    QString EnvironmentValue(const QString &name) const override;
    QString DistributionName() const override;
    QString DistributionVersion() const override;
    QString LocaleCountryAbbreviation() const override;
    bool HasDefaultRoute() const override;
    // Whether the kernel's IPv4 or IPv6 routing table (as /proc/net shows them) has an active default
    // route through an interface other than the loopback.
    static bool HasDefaultRouteIn(const QByteArray &ipv4Routes, const QByteArray &ipv6Routes);
    void ReleaseUnusedMemory() override;
    void SetIdleSleepInhibited(bool inhibited) override;
    QString HomeFolder() const override;
    bool DialUpAvailable() const override { return false; }
    bool ListDialUpConnections(int, QList<TDialUpConnection> &) const override { return false; }
    bool HangUpDialUpConnection(quintptr) override { return false; }
    bool ListDialUpEntries(int, QStringList &) const override { return false; }
    bool ReadDialUpParams(TDialUpParams &) const override { return false; }
    bool WriteDialUpParams(const TDialUpParams &) override { return false; }
    bool DialUpEntry(const TDialUpParams &, TDialUpProgress, quintptr &) override { return false; }
    bool DialUpConnectionState(quintptr, quint32 &) const override { return false; }
    bool DialUpConnectionSpeed(quintptr, quint32 &) const override { return false; }
    bool DialUpErrorText(quint32, QString &) const override { return false; }

private:
    // The session manager keeps its lock while this descriptor is open.
    QDBusUnixFileDescriptor idleInhibitor;
};
