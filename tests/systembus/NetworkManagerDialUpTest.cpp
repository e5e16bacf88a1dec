// Dial-up over the network manager of the private system bus, through the program's dial-up object and
// the system helpers: the entries and their logins, a dial and its hang-up, a dial that fails.
#include <QDBusConnection>
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "LogCapture.h"
#include "MockNetworkManager.h"
#include "foundation/SystemHelpers.h"
#include "integration/myras.h"
#include "platform/NetworkManagerDialUp.h"

using namespace Qt::StringLiterals;

namespace {

using TDialReport = QPair<quint32, quint32>; // state, error

// The state a dial shows while the manager activates the connection.
constexpr quint32 ConnectingState = 2;

// Each test gets a fresh manager and dial object: it sets the scene through `manager`, acts
// through `ras` and reads what came back from `reports`. Dialling only starts an activation; its
// progress arrives later through the event loop, so a test waits for a number of reports before it
// looks at the last one. The final test leaves the fixture out, because it needs a bus without a
// manager.
class NetworkManagerDialUp : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so a mock that did not start shows as
    // one clear failure.
    void SetUp() override { ASSERT_TRUE(manager.Running()); }

    // Dials entry and keeps each state it reports.
    bool dial(const QString &entry)
    {
        // True means only that the dial has begun: a refused activation returns true as well and
        // arrives as a report.
        return ras.Dial(entry, [this](quint32, quint32 state, quint32 error) { reports.append({state, error}); },
                        QString());
    }
    QString errorText(quint32 error) const
    {
        QString text;
        // EXPECT, since the fatal ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(TMyRas::ErrorText(error, text));
        return text;
    }

    // Declared before `ras`, so the manager is on the bus before the dial object is built and
    // outlives it.
    MockNetworkManager manager;
    TMyRas ras;
    QList<TDialReport> reports;
};

// The settings of a connection whose login lies in a single group; one that needs two groups, as
// Phone below, is written out.
QMap<QString, QVariantMap> connectionLogin(const QString &setting, const QVariantMap &values)
{
    return {{setting, values}};
}

} // namespace

TEST_F(NetworkManagerDialUp, TheDialUpKindsAreTheEntriesWithTheLoginsOfTheirSettings)
{
    // The counterexample: a connection the manager knows but which must not be listed as a dial-up
    // entry.
    manager.AddConnection(u"Wired"_s, u"802-3-ethernet"_s);
    const QString office = manager.AddConnection(
        u"Office"_s, u"pppoe"_s,
        connectionLogin(u"pppoe"_s, {{u"username"_s, u"ann"_s}, {u"password"_s, u"secret"_s}, {u"service"_s, u"isp"_s}}));
    manager.AddConnection(u"Mobile"_s, u"gsm"_s,
                          connectionLogin(u"gsm"_s, {{u"username"_s, u"bob"_s}, {u"password"_s, u"pin"_s}, {u"number"_s, u"*99#"_s}}));
    // The login lies under "cdma", not under the setting named like the connection's type, so the
    // reader has to look further than the type.
    manager.AddConnection(u"Phone"_s, u"bluetooth"_s,
                          {{u"bluetooth"_s, {{u"type"_s, u"dun"_s}}}, {u"cdma"_s, {{u"username"_s, u"carol"_s}}}});
    // This kind spells its key "user-name", where the others have "username".
    manager.AddConnection(u"Work VPN"_s, u"vpn"_s, connectionLogin(u"vpn"_s, {{u"user-name"_s, u"dave"_s}}));

    QStringList names;
    EXPECT_TRUE(ras.GetEntryNames(names));
    // The comparison includes the order, here the one in which the connections were added.
    EXPECT_EQ(names, QStringList({u"Office"_s, u"Mobile"_s, u"Phone"_s, u"Work VPN"_s}));
    struct Case
    {
        QString entry;
        bool found;
        QString user;
        QString password;
    };
    // A missing password does not make an entry unknown: Phone and Work VPN are found with an
    // empty one.
    const Case cases[] = {{u"Office"_s, true, u"ann"_s, u"secret"_s},
                          {u"Mobile"_s, true, u"bob"_s, u"pin"_s},
                          {u"Phone"_s, true, u"carol"_s, QString()},
                          {u"Work VPN"_s, true, u"dave"_s, QString()},
                          {u"Wired"_s, false, QString(), QString()},
                          {u"Nowhere"_s, false, QString(), QString()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        // Fresh in each round, so a login left from the previous entry cannot pass for this one's.
        QString user;
        QString password;
        EXPECT_EQ(ras.GetDialParams(c.entry, user, password), c.found);
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(password, c.password);
    }
    TDialUpParams mobile{.EntryName = u"Mobile"_s};
    EXPECT_TRUE(SystemFacilities().ReadDialUpParams(mobile));
    EXPECT_EQ(mobile.PhoneNumber, u"*99#"_s);

    // A new login is stored in the connection, whose other settings stay.
    EXPECT_TRUE(ras.SetDialParams(u"Office"_s, u"ann.b"_s, u"new secret"_s));
    // Read from the manager's side, so the check does not lean on the reader tested above. Had the
    // update replaced the whole group, "service" would be gone.
    const QVariantMap stored = manager.StoredSettings(office).value(u"pppoe"_s);
    EXPECT_EQ(stored.value(u"username"_s).toString(), u"ann.b"_s);
    EXPECT_EQ(stored.value(u"password"_s).toString(), u"new secret"_s);
    EXPECT_EQ(stored.value(u"service"_s).toString(), u"isp"_s);
    EXPECT_FALSE(ras.SetDialParams(u"Wired"_s, u"x"_s, u"y"_s));
}

TEST_F(NetworkManagerDialUp, ADialActivatesTheEntryWhichIsFoundRunningUntilItIsHungUp)
{
    manager.AddConnection(u"Office"_s, u"pppoe"_s);
    ASSERT_TRUE(dial(u"Office"_s));
    // The mock activates at once, so the dial goes from opening the port to connected without
    // showing ConnectingState.
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports, (QList<TDialReport>{{DialUpStateOpenPort, 0}, {DialUpStateConnected, 0}}));
    EXPECT_EQ(manager.ActiveConnections().size(), 1);

    quintptr found = 0;
    EXPECT_TRUE(FindRasConnection(u"Office"_s, found));
    // The search by name must give the same handle the dialling object holds.
    EXPECT_EQ(found, ras.Connection);
    EXPECT_FALSE(ras.ConnectionLost());

    ras.HangUp();
    // Checked without waiting: the deactivation must have taken effect when HangUp returns.
    EXPECT_EQ(manager.ActiveConnections(), QStringList());
    EXPECT_FALSE(FindRasConnection(u"Office"_s, found));
}

TEST_F(NetworkManagerDialUp, AnActivationThatFailsOrIsRefusedEndsTheDialWithTheManagersReason)
{
    manager.AddConnection(u"Office"_s, u"pppoe"_s);
    // Has to come before the dial, which would otherwise connect at once.
    manager.ActivationsWait();
    ASSERT_TRUE(dial(u"Office"_s));
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports.last(), TDialReport(ConnectingState, 0));
    constexpr uint loginFailed = 10;
    manager.MoveActive(manager.ActiveConnections().constFirst(), MockNetworkManager::Deactivated, loginFailed);
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 3; }));
    EXPECT_EQ(reports.last().first, DialUpStateDisconnected);
    // The manager's reason travels as an offset: reason 10 is reported as DialUpEndReasonBase +
    // 10.
    EXPECT_EQ(reports.last().second, DialUpEndReasonBase + loginFailed);
    ras.HangUp();

    // Emptied so that the next wait for two reports counts the second dial alone.
    reports.clear();
    manager.ActivationsRefused(u"org.freedesktop.NetworkManager.UnknownDevice"_s, u"No suitable device found"_s);
    ASSERT_TRUE(dial(u"Office"_s));
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports.last().first, DialUpStateDisconnected);
    // A refusal brings a message instead of a reason number, and the reported error must lead back
    // to that text.
    EXPECT_EQ(errorText(reports.last().second), u"No suitable device found"_s);
}

TEST_F(NetworkManagerDialUp, ALineThatComesUpLaterConnectsAndOnceDroppedIsLostOnce)
{
    manager.AddConnection(u"Office"_s, u"pppoe"_s);
    manager.ActivationsWait();
    ASSERT_TRUE(dial(u"Office"_s));
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    const QString active = manager.ActiveConnections().constFirst();
    manager.MoveActive(active, MockNetworkManager::Activated, 0);
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 3; }));
    EXPECT_EQ(reports.last(), TDialReport(DialUpStateConnected, 0));

    // The dial is over: the drop is no state of it, but the watch finds the line gone.
    constexpr uint deviceDisconnected = 3;
    manager.MoveActive(active, MockNetworkManager::Deactivated, deviceDisconnected);
    // The loss is told once: the first call answers true and uses it up, the second answers false.
    EXPECT_TRUE(ras.ConnectionLost());
    EXPECT_FALSE(ras.ConnectionLost());
    // Gives a late signal the chance to add a fourth report; without this the count would prove
    // little.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 3);
}

TEST(NetworkManagerAbsent, NoDialUpIsOfferedAndTheAbsenceIsLoggedOnce)
{
    // Set up before the dial-up object, so a message logged during its construction is counted
    // too.
    LogCapture log;
    TNetworkManagerDialUp dialUp(TestSystemBus().name());
    EXPECT_FALSE(dialUp.Available());
    EXPECT_FALSE(dialUp.Available());
    EXPECT_EQ(log.Messages.filter(u"network manager"_s).size(), 1);

    // The program's own helpers must report the absence as a failure, not as an empty success.
    EXPECT_FALSE(IsRasAvailable());
    QStringList names;
    EXPECT_FALSE(SystemFacilities().ListDialUpEntries(31, names));
    EXPECT_FALSE(HangUpRasConnections(QString()));
}
