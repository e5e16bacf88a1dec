#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <optional>

#include "platform/SystemFacilities.h"

class QDBusPendingCallWatcher;

// Dial-up over the network manager of the system bus. Its dial-up entries are its connections of the
// point-to-point kinds (PPPoE, mobile broadband, Bluetooth dial-up) and its VPNs, named by their ids; a
// dial activates one, a hang-up deactivates the active connection. A handle is this object's number for
// one active connection, dialled here or found running.
class TNetworkManagerDialUp final : public QObject
{
    Q_OBJECT

public:
    // The bus is named, not held: the object may outlive the program's bus connections at exit.
    explicit TNetworkManagerDialUp(const QString &busName);

    // Whether the network manager runs; its absence is logged once.
    bool Available();
    bool ListConnections(int maxCount, QList<TDialUpConnection> &connections);
    bool HangUp(quintptr handle);
    bool ListEntries(int maxCount, QStringList &names) const;
    bool ReadParams(TDialUpParams &params) const;
    bool WriteParams(const TDialUpParams &params);
    bool Dial(const TDialUpParams &params, TDialUpProgress progress, quintptr &handle);
    bool ConnectionState(quintptr handle, quint32 &state) const;
    bool ErrorText(quint32 error, QString &text) const;

private Q_SLOTS:
    void activeStateChanged(uint state, uint reason, const QDBusMessage &message);
    void managerOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    struct TDialled
    {
        QString ActivePath;        // empty until the manager answered the dial
        TDialUpProgress Progress;  // empty once the dial has ended
        bool HungUp = false;       // hung up before the manager answered
        bool Failed = false;       // the manager refused the dial or gave up on it
    };

    QDBusConnection bus() const;
    std::optional<QList<QPair<QString, QString>>> entries() const;
    QString entryPath(const QString &entry) const;
    void activationAnswered(quintptr handle, QDBusPendingCallWatcher &call);
    void stateReached(quintptr handle, uint state, quint32 error);
    void report(TDialled &dialled, quint32 state, quint32 error);
    quintptr handleOf(const QString &activePath);

    QString busName;
    QHash<quintptr, TDialled> dialled;
    quintptr lastHandle = 0;
    QString refusal; // the manager's text for the last refused dial
    bool absenceLogged = false;
};
