// The remote-access object over a fake dial-up service and over the running Linux system, which in these
// tests has no system bus and so no network manager to dial through.
#include <QThread>
#include <gtest/gtest.h>

#include "fakes/FakeSystemFacilities.h"
#include "foundation/Regk4z.h"
#include "integration/myras.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/DialUp.h"

using namespace Qt::StringLiterals;

namespace {

// Two phone book entries cover the two cases: Office has a login and a callback number, while Home
// has neither but comes with scripted states and a speed. system is declared before ras, so the
// fake is in place when TMyRas is built and is destroyed after it.
class MyRas : public ::testing::Test
{
protected:
    MyRas()
    {
        system.DialUp = true;
        system.PhoneBook[u"Office"_s].Params = {.EntryName = u"Office"_s,
                                                 .PhoneNumber = u"0301234"_s,
                                                 .CallbackNumber = u"777"_s,
                                                 .UserName = u"ann"_s,
                                                 .Password = u"secret"_s};
        system.PhoneBook[u"Home"_s].Params = {.EntryName = u"Home"_s, .PhoneNumber = u"0405678"_s};
        // The states a dial of Home reports, in this order: first 0, then DialUpStateConnected.
        system.PhoneBook[u"Home"_s].Script = {{0, 0}, {DialUpStateConnected, 0}};
        system.PhoneBook[u"Home"_s].Speed = 33600;
    }

    FakeSystemFacilities system;
    TMyRas ras;
};

} // namespace

// Both entries are dialled with 555. Office keeps its stored 777, and Home, which stores none,
// takes the 555.
TEST_F(MyRas, AStoredCallbackNumberWinsOverTheOneGiven)
{
    for (const QString &entry : {u"Office"_s, u"Home"_s})
        EXPECT_TRUE(ras.Dial(entry, {}, u"555"_s)) << entry.toStdString();
    ASSERT_EQ(system.Dials.size(), 2);
    EXPECT_EQ(system.Dials[0].CallbackNumber, u"777");
    EXPECT_EQ(system.Dials[0].UserName, u"ann");
    EXPECT_EQ(system.Dials[0].PhoneNumber, u"0301234");
    EXPECT_EQ(system.Dials[1].CallbackNumber, u"555");
    // DialParams holds the parameters of the latest dial, here the second.
    EXPECT_EQ(ras.DialParams.EntryName, u"Home");
}

TEST_F(MyRas, ADialWithoutAnEntryOrItsParametersIsRefused)
{
    // A made-up connection is put in first, so the 0 at the end shows that it was cleared and not
    // merely left unset.
    ras.Connection = 5;
    EXPECT_FALSE(ras.Dial(QString(), {}, QString()));
    EXPECT_FALSE(ras.Dial(u"Nowhere"_s, {}, QString()));
    EXPECT_TRUE(system.Dials.isEmpty());
    // The first two dials fail before the service is asked, so Dials stays empty. Home is a good
    // entry, so this third refusal has to come from the service.
    system.RefusesDial = true;
    EXPECT_FALSE(ras.Dial(u"Home"_s, {}, QString()));
    EXPECT_EQ(ras.Connection, 0u);
}

TEST_F(MyRas, TheDialReportsFromAThreadOfTheServiceAndTheConnectionIsHeld)
{
    QList<quint32> states;
    QThread *reporter = nullptr;
    // The callback runs on another thread and writes to states and reporter without a lock, so
    // neither may be read before WaitForDials has returned.
    ASSERT_TRUE(ras.Dial(u"Home"_s, [&](quint32, quint32 state, quint32) {
        states.append(state);
        reporter = QThread::currentThread();
    }, QString()));
    system.WaitForDials();
    EXPECT_EQ(states, QList<quint32>({0, DialUpStateConnected}));
    // The pointers are just compared; the reporting thread may be gone by now, so reporter must
    // not be dereferenced.
    EXPECT_NE(reporter, QThread::currentThread());
    EXPECT_NE(ras.Connection, 0u);
    EXPECT_EQ(ras.GetConnectSpeed(), 33600);
    EXPECT_FALSE(ras.ConnectionLost());

    ras.HangUp();
    EXPECT_EQ(ras.Connection, 0u);
    EXPECT_EQ(ras.GetConnectSpeed(), 0);
    EXPECT_EQ(system.Calls, QStringList(u"HangUpDialUpConnection(100)"_s));
    // With Connection at 0 there is nothing to hang up, so the service gets no second call.
    ras.HangUp();
    EXPECT_EQ(system.Calls.size(), 1);
}

TEST_F(MyRas, ADroppedLineIsReportedLostOnceAndForgotten)
{
    ASSERT_TRUE(ras.Dial(u"Home"_s, {}, QString()));
    system.DropLine(ras.Connection);
    EXPECT_TRUE(ras.ConnectionLost());
    EXPECT_EQ(ras.Connection, 0u);
    // The first answer set Connection to 0, and without a held connection nothing can be lost.
    EXPECT_FALSE(ras.ConnectionLost());
}

// Without a state from the service the line counts as gone only when no connection at all is left.
TEST_F(MyRas, AConnectionTheServiceNoLongerKnowsIsLostWhenNoneIsLeft)
{
    ASSERT_TRUE(ras.Dial(u"Home"_s, {}, QString()));
    system.DialledStates.clear();
    // The one connection left belongs to another entry, and even that keeps the line from counting
    // as lost.
    system.DialUpConnections = {{9, u"Other"_s}};
    EXPECT_FALSE(ras.ConnectionLost());
    EXPECT_NE(ras.Connection, 0u);
    system.DialUpConnections.clear();
    EXPECT_TRUE(ras.ConnectionLost());
}

// The output list is replaced, not added to, which is why it starts with a stale name. Too many
// entries still give true, but with an empty list: 30 new ones and the 2 of the fixture make 32.
TEST_F(MyRas, EntryNamesAndStoredLogins)
{
    QStringList names{u"stale"_s};
    EXPECT_TRUE(ras.GetEntryNames(names));
    EXPECT_EQ(names, QStringList({u"Home"_s, u"Office"_s}));
    for (int entry = 0; entry < 30; ++entry)
        system.PhoneBook[u"Entry %1"_s.arg(entry)] = {};
    EXPECT_TRUE(ras.GetEntryNames(names));
    EXPECT_TRUE(names.isEmpty()) << "32 entries are more than are listed";

    // Failed lookups must leave the caller's variables alone; the text would show an overwrite.
    QString user = u"unchanged"_s;
    QString password;
    EXPECT_FALSE(ras.GetDialParams(QString(), user, password));
    EXPECT_FALSE(ras.SetDialParams(QString(), u"bob"_s, u"pw"_s));
    EXPECT_FALSE(ras.GetDialParams(u"Nowhere"_s, user, password));
    EXPECT_EQ(user, u"unchanged");
    EXPECT_TRUE(ras.SetDialParams(u"Home"_s, u"bob"_s, u"pw"_s));
    EXPECT_TRUE(ras.GetDialParams(u"Home"_s, user, password));
    EXPECT_EQ(user + u'/' + password, u"bob/pw");
    // Storing a login changes the user name and password and keeps the entry's phone number.
    EXPECT_EQ(system.PhoneBook[u"Home"_s].Params.PhoneNumber, u"0405678");
}

// No fake is installed here, so the calls go to the running system. Listing entries still counts
// as a success and empties the list, while the lookups and the dial fail.
TEST(MyRasOnLinux, EveryCallAnswersNotAvailable)
{
    TMyRas ras;
    QStringList names{u"stale"_s};
    QString user;
    QString password;
    QString text;
    EXPECT_TRUE(ras.GetEntryNames(names));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_FALSE(ras.GetDialParams(u"Office"_s, user, password));
    EXPECT_FALSE(ras.SetDialParams(u"Office"_s, u"ann"_s, u"pw"_s));
    EXPECT_FALSE(ras.Dial(u"Office"_s, {}, u"555"_s));
    // No dial made this connection. It must not be reported as lost just because nothing can tell
    // its state.
    ras.Connection = 5;
    EXPECT_FALSE(ras.ConnectionLost());
    EXPECT_EQ(ras.GetConnectSpeed(), 0);
    EXPECT_FALSE(TMyRas::ErrorText(678, text));
}

// The stored settings ask for dial-up, but without a Ras object the form clears the option and
// writes "0" back to the store. StartDialUp must then return without making its window.
TEST(MyRasOnLinux, TheProgramMakesNoDialUpObjectAndTurnsDialUpOff)
{
    CreatedForm created(Settings{{u"UseDialUp"_s, u"1"_s}, {u"DialUpConnectionName"_s, u"Office"_s}});
    TMainForm &form = created.form();
    EXPECT_EQ(form.Ras(), nullptr);
    EXPECT_FALSE(form.ProgrammOptions->UseDialUp);
    EXPECT_EQ(created.setting(u"UseDialUp"_s), u"0");
    form.StartDialUp();
    EXPECT_EQ(form.DialUp->DialUpForm, nullptr);
}
