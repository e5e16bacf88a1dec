#pragma once

#include "integration/RemoteAccess.h"
#include "platform/SystemFacilities.h"

// The program's remote-access object over the platform's dial-up service. The main window makes it
// only where the service exists; every call reports a failure by its result.
class TMyRas final : public IRemoteAccess
{
public:
    bool GetEntryNames(QStringList &names) override;
    bool GetDialParams(const QString &entry, QString &user, QString &password) override;
    bool SetDialParams(const QString &entry, const QString &user, const QString &password) override;
    bool Dial(const QString &entry, TDialNotifier notifier, const QString &callbackNumber) override;
    void HangUp() override;
    bool ConnectionLost() override;
    int GetConnectSpeed() override;

    // The service's text for an error code a dial reported; false when it has none.
    static bool ErrorText(quint32 error, QString &text);

    // The parameters of the last dial.
    TDialUpParams DialParams;
};
