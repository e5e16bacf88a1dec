/*
 * Simulates dial-up access with one connection at a time. Dial sets the inherited Connection,
 * HangUp or a reported loss clears it to 0, and the speed query depends on it. Logins is shared by
 * the two parameter methods, so what one stores the other reads back.
 */
#pragma once

#include <QMap>
#include <QPair>

#include "fakes/CallRecorder.h"
#include "integration/RemoteAccess.h"

// Records every call; a dial succeeds and holds ConnectionOnDial, and LineLost makes the held
// connection report itself lost once. Logins keeps each entry's user and password.
class FakeRemoteAccess final : public IRemoteAccess, public CallRecorder
{
public:
    QStringList Entries;
    QMap<QString, QPair<QString, QString>> Logins;
    bool LineLost = false;
    quintptr ConnectionOnDial = 7;
    int Speed = 0;

    bool GetEntryNames(QStringList &names) override
    {
        record(QStringLiteral("GetEntryNames"));
        names = Entries;
        return true;
    }
    bool GetDialParams(const QString &entry, QString &user, QString &password) override
    {
        record(QStringLiteral("GetDialParams"), entry);
        // An entry without a stored login leaves the caller's user and password as they were, yet
        // the call still succeeds; only an empty entry name fails.
        if (Logins.contains(entry)) {
            user = Logins[entry].first;
            password = Logins[entry].second;
        }
        return !entry.isEmpty();
    }
    bool SetDialParams(const QString &entry, const QString &user, const QString &password) override
    {
        // The password is left out of the log; a test finds it in Logins.
        record(QStringLiteral("SetDialParams"), entry, user);
        if (entry.isEmpty())
            return false;
        Logins[entry] = {user, password};
        return true;
    }
    bool Dial(const QString &entry, TDialNotifier, const QString &callbackNumber) override
    {
        record(QStringLiteral("Dial"), entry, callbackNumber);
        // The connection is held as soon as the call returns. The notifier is ignored, so no
        // progress is reported.
        Connection = ConnectionOnDial;
        return true;
    }
    void HangUp() override
    {
        record(QStringLiteral("HangUp"));
        Connection = 0;
    }
    bool ConnectionLost() override
    {
        record(QStringLiteral("ConnectionLost"));
        // With LineLost set, a held connection 7 gives true once and becomes 0, so the next call
        // gives false. LineLost stays set, so a new dial is lost again at the next check.
        if (!Connection || !LineLost)
            return false;
        Connection = 0;
        return true;
    }
    int GetConnectSpeed() override { return Connection ? Speed : 0; }
};
