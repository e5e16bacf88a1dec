#pragma once

#include <QByteArray>
#include <QDBusUnixFileDescriptor>
#include <memory>

#include "platform/SystemFacilities.h"

class TNetworkManagerDialUp;

// The facilities of a Linux desktop: statfs and the mount table, the session manager over D-Bus,
// the environment, os-release, the C library's locale data, the kernel's routing tables, and dial-up
// through the network manager on the system bus.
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
    TLinuxSystem();
    ~TLinuxSystem() override;
    bool DialUpAvailable() const override;
    bool ListDialUpConnections(int maxCount, QList<TDialUpConnection> &connections) const override;
    bool HangUpDialUpConnection(quintptr handle) override;
    bool ListDialUpEntries(int maxCount, QStringList &names) const override;
    bool ReadDialUpParams(TDialUpParams &params) const override;
    bool WriteDialUpParams(const TDialUpParams &params) override;
    bool DialUpEntry(const TDialUpParams &params, TDialUpProgress progress, quintptr &handle) override;
    bool DialUpConnectionState(quintptr handle, quint32 &state) const override;
    // The network manager tells no line speed of its dial-up kinds.
    bool DialUpConnectionSpeed(quintptr, quint32 &) const override { return false; }
    bool DialUpErrorText(quint32 error, QString &text) const override;

private:
    // Made at the first dial-up call, so that a program that never dials never opens the system bus.
    TNetworkManagerDialUp &dialUp() const;

    mutable std::unique_ptr<TNetworkManagerDialUp> networkManager;
    // The session manager keeps its lock while this descriptor is open.
    QDBusUnixFileDescriptor idleInhibitor;
};
