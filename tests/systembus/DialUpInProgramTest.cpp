// The program's dial-up over the network manager of the private system bus: the Dial command, the dial
// window, the Dial command's state, the hang-up when all is done and the settings' dial-up page.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "LogCapture.h"
#include "MockNetworkManager.h"
#include "dialogs/MessageF.h"
#include "dialogs/OptionsF.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "integration/DialUpF.h"
#include "integration/QKInterface.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/DialUp.h"
#include "mainwindow/LanguageMenu.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int DialUpSettingsPage = 3;

// Settings as the store keeps them, all of them text. Tests that need more attempts raise
// DialUpNumberRedials in the running program's options instead.
Settings dialUpProgramSettings()
{
    // A stored section count marks the settings as those of a program that ran before: no first-run set-up.
    return {{u"MaxNumberSections"_s, u"5"_s},
            {u"UseDialUp"_s, u"1"_s},
            {u"DialUpConnectionName"_s, u"Office"_s},
            {u"DialUpNumberRedials"_s, u"1"_s},
            {u"DialUpPauseBetweenRedial"_s, u"2"_s}};
}

// The program over a network manager with a PPPoE and a mobile entry.
class DialUpInProgram : public ::testing::Test
{
protected:
    // The manager and its entries have to exist before the form is created: a program that finds
    // no manager switches dial-up off. The order of the two entries matters as well, since tests
    // compare the listed names in that order.
    DialUpInProgram()
    {
        office = manager.AddConnection(u"Office"_s, u"pppoe"_s);
        mobile = manager.AddConnection(u"Mobile"_s, u"gsm"_s);
        created = std::make_unique<CreatedForm>(dialUpProgramSettings());
        // The main form's timer no longer reaches its handler, so nothing periodic happens behind
        // a test's back. Tests call UpdateListCommands() and TimerTimer() themselves where the
        // program would have done it by the clock.
        created->form().Timer->blockSignals(true);
    }
    // The check stands here because an ASSERT macro returns from its function, which a constructor
    // does not allow.
    void SetUp() override { ASSERT_TRUE(manager.Running()); }
    ~DialUpInProgram() override
    {
        // A countdown still open is halted before the members are destroyed, so that it cannot run
        // out while the form is being taken down.
        if (TMainForm &main = form(); main.CountdownBox)
            main.CountdownBox->Timer->stop();
    }

    TMainForm &form() const { return created->form(); }
    TDialUp &area() const { return *form().DialUp; }
    int dialImage() const { return area().DialAction->property("ImageIndex").toInt(); }
    // Null until a dial window exists. dialLog() then gives an empty text, so it can be polled and
    // printed without a check of its own.
    TDialUpForm *dialWindow() const { return dynamic_cast<TDialUpForm *>(area().DialUpForm.get()); }
    QString dialLog() const { return dialWindow() ? dialWindow()->DialUpLogMemo->toPlainText() : QString(); }
    // Dials with the Dial command until the line is up and the dial window has closed.
    void dialOffice()
    {
        // With the timer blocked, the command learns whether it may be used only through this
        // call.
        form().UpdateListCommands();
        ASSERT_TRUE(area().DialAction->isEnabled());
        area().DialAction->trigger();
        ASSERT_NE(dialWindow(), nullptr);
        // Triggering returns while the dial is still going on. The window closes by itself only
        // after a connection; after a failed dial it stays open, so its closing serves as the sign
        // of success. The log is printed if that does not happen in 30 seconds.
        ASSERT_TRUE(waitUntil([&] { return !dialWindow()->isVisible(); }, 30000)) << qPrintable(dialLog());
        form().UpdateListCommands();
    }

    // Declared before the form, so destroyed after it: the program goes while its network manager
    // is still on the bus.
    MockNetworkManager manager;
    QString office;
    QString mobile;
    std::unique_ptr<CreatedForm> created;
};

} // namespace

TEST_F(DialUpInProgram, TheDialCommandDialsTheEntryShowsItConnectedAndHangsItUp)
{
    EXPECT_EQ(area().DialAction->toolTip(), u"Dial up Office"_s);
    dialOffice();
    // The manager's own list is asked too, so the test does not rest on what the program shows
    // about itself.
    EXPECT_EQ(manager.ActiveConnections().size(), 1);
    EXPECT_TRUE(dialLog().contains(u"Attempt 1"_s)) << qPrintable(dialLog());
    EXPECT_TRUE(dialLog().endsWith(u"Connected."_s)) << qPrintable(dialLog());
    EXPECT_EQ(dialImage(), TDialUp::ConnectedImage);
    EXPECT_EQ(area().DialAction->toolTip(), u"Hang up Office"_s);

    // The same command hangs up while the line is connected. The manager's list is compared at
    // once, without waiting, so the line has to be gone when the trigger returns.
    area().DialAction->trigger();
    EXPECT_EQ(manager.ActiveConnections(), QStringList());
    form().UpdateListCommands();
    EXPECT_EQ(dialImage(), TDialUp::DisconnectedImage);
}

TEST_F(DialUpInProgram, TheDialCommandsCaptionNamesTheDialledLineUntilItIsHungUp)
{
    form().UpdateListCommands();
    EXPECT_EQ(area().DialAction->text(), u"Dial &up"_s);
    dialOffice();
    // The caption names the entry only while the line is up. The ampersand marks the letter for
    // the keyboard and is part of the compared text.
    EXPECT_EQ(area().DialAction->text(), u"Hang &up Office"_s);

    area().DialAction->trigger();
    form().UpdateListCommands();
    EXPECT_EQ(area().DialAction->text(), u"Dial &up"_s);
}

// The manager stops while the line is still being connected, and starts again.
TEST_F(DialUpInProgram, TheManagerLeavingEndsTheAttemptAndTheRedialConnectsOnceItIsBack)
{
    // More attempts than needed, because some may fail while the manager is restarting and the
    // entry is not there yet.
    form().ProgrammOptions->DialUpNumberRedials = 10;
    // Holds the activation open, so that the restart surely falls into an attempt that is still
    // connecting.
    manager.ActivationsWait();
    form().UpdateListCommands();
    area().DialAction->trigger();
    ASSERT_NE(dialWindow(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialLog().contains(u"Connecting the device"_s); }, 30000)) << qPrintable(dialLog());

    manager.Restart();
    ASSERT_TRUE(manager.Running());
    // The restarted manager is a new process without the earlier entries, so Office is added
    // again. The waiting activation went with the old process as well, which is why the redial now
    // connects.
    manager.AddConnection(u"Office"_s, u"pppoe"_s);
    ASSERT_TRUE(waitUntil([&] { return !dialWindow()->isVisible(); }, 60000)) << qPrintable(dialLog());
    EXPECT_TRUE(dialLog().contains(u"Error: The network manager left the system bus"_s)) << qPrintable(dialLog());
    EXPECT_TRUE(dialLog().endsWith(u"Connected."_s)) << qPrintable(dialLog());
    EXPECT_EQ(manager.ActiveConnections().size(), 1);
    form().UpdateListCommands();
    EXPECT_EQ(dialImage(), TDialUp::ConnectedImage);
}

// With the manager gone no dial starts: each redial still shows its attempt and why it ended.
TEST_F(DialUpInProgram, RedialsWhileTheManagerIsAwayEachShowTheirAttemptAndWhy)
{
    // The number counts the attempts altogether, the first included: 3 here leads to the three
    // headers expected below.
    form().ProgrammOptions->DialUpNumberRedials = 3;
    manager.ActivationsWait();
    form().UpdateListCommands();
    area().DialAction->trigger();
    ASSERT_NE(dialWindow(), nullptr);
    // The manager may stop only after the first attempt has reached it; otherwise that attempt too
    // would end as one that never started.
    ASSERT_TRUE(waitUntil([&] { return dialLog().contains(u"Connecting the device"_s); }, 30000)) << qPrintable(dialLog());

    manager.Stop();
    ASSERT_TRUE(waitUntil([&] { return dialLog().contains(u"No more attempts"_s); }, 60000)) << qPrintable(dialLog());
    // The line after each header ends with what became of the attempt.
    const QString notStarted = u"Error: The network manager does not answer or has no entry of this name"_s;
    // The first attempt began with the manager present, so its header is followed by the opening
    // of the port. The second and third find no manager and have the error directly after their
    // header.
    const QStringList wanted = {u"Opening the port..."_s, notStarted, notStarted};
    QStringList after;
    const QStringList lines = dialLog().split(u'\n');
    // The bound leaves out the last line, which has no line after it to look at.
    for (qsizetype line = 0; line + 1 < lines.size(); ++line)
        if (lines[line].contains(u"---------- Attempt"_s))
            after.append(lines[line + 1]);
    // A wrong count ends the test here, before the loop below would read past the end of the
    // shorter list.
    ASSERT_EQ(after.size(), wanted.size()) << qPrintable(dialLog());
    for (qsizetype attempt = 0; attempt < wanted.size(); ++attempt)
        EXPECT_TRUE(after[attempt].endsWith(wanted[attempt])) << qPrintable(dialLog());
}

TEST_F(DialUpInProgram, ADialTheManagerRefusesShowsItsReasonInTheDialWindow)
{
    // From here on the manager answers an activation with this D-Bus error. The message is what
    // the dial window is expected to show; the settings allow a single attempt, so the log soon
    // ends with no more attempts.
    manager.ActivationsRefused(u"org.freedesktop.NetworkManager.UnknownDevice"_s, u"No suitable device found"_s);
    form().UpdateListCommands();
    area().DialAction->trigger();
    ASSERT_TRUE(waitUntil([&] { return dialLog().contains(u"No more attempts"_s); }, 30000)) << qPrintable(dialLog());
    EXPECT_TRUE(dialLog().contains(u"Error: No suitable device found"_s)) << qPrintable(dialLog());
    // A refused dial leaves its window open, unlike one that connected.
    EXPECT_TRUE(dialWindow()->isVisible());
    form().UpdateListCommands();
    EXPECT_EQ(dialImage(), TDialUp::DisconnectedImage);
}

// The reasons the manager ends a line for are the program's texts, so the dial window tells them in the
// language in use; one the program does not know is told by its number.
TEST_F(DialUpInProgram, TheReasonTheManagerEndedTheLineForIsToldInTheLanguageInUse)
{
    // The language files have to be in place before the language is chosen. The ASSERT on the
    // option below makes sure that the choice took effect, as all later texts depend on it.
    installShippedLanguages();
    QAction german;
    german.setData(u"German"_s);
    // The menu's handler is called directly with an action made here, whose data names the
    // language.
    form().LanguageMenu->LanguageMenuItemClick(&german);
    ASSERT_EQ(form().ProgrammOptions->Language, u"German"_s);
    // Two attempts, one for each reason in the loop below.
    form().ProgrammOptions->DialUpNumberRedials = 2;
    manager.ActivationsWait();
    form().UpdateListCommands();
    area().DialAction->trigger();
    ASSERT_NE(dialWindow(), nullptr);

    constexpr uint loginFailed = 10;
    constexpr uint unknownReason = 99;
    // Fetched from the program's texts in the language now in use, so that the attempts can be
    // counted in a German log.
    const QString connecting = form().LanguageText(TLanguageSection::DialUpForm, 16017);
    int attempt = 0;
    for (const auto &[reason, told] :
         {std::pair{loginFailed, u"Fehler: Die Anmeldung ist fehlgeschlagen"_s},
          std::pair{unknownReason, u"Fehler: Der Netzwerkmanager nannte den Grund 99"_s}}) {
        SCOPED_TRACE(reason);
        // Each attempt, the redial's too, waits in the manager until the test ends it.
        ++attempt;
        // The log keeps the earlier attempts, so the text has to occur once in the first round and
        // twice in the second. Waiting merely for it to appear would be satisfied at once in the
        // second round, before the redial had begun.
        ASSERT_TRUE(waitUntil([&] { return dialLog().count(connecting) == attempt; }, 30000))
            << qPrintable(dialLog());
        // The last connection in the list is that of the newest attempt. Each waiting activation
        // adds one, and MoveActive() changes its state without itself taking it off the list.
        manager.MoveActive(manager.ActiveConnections().constLast(), MockNetworkManager::Deactivated, reason);
        EXPECT_TRUE(waitUntil([&] { return dialLog().contains(told); }, 30000)) << qPrintable(dialLog());
    }
    // The English reasons begin with "The", so this word in the log would show a text that was not
    // translated.
    EXPECT_FALSE(dialLog().contains(u"The "_s)) << qPrintable(dialLog());
}

TEST_F(DialUpInProgram, WithHangUpChosenTheLineIsHungUpOnceAllDownloadsAreDone)
{
    dialOffice();
    ASSERT_EQ(manager.ActiveConnections().size(), 1);
    form().ProgrammOptions->AutoHangUp = true;
    // CheckAllDone() and the three timer rounds stand in for the blocked timer. The countdown box
    // is expected after them, without any real time passing.
    CoreState().TickCount = 1000;
    form().CheckAllDone();
    for (int check = 0; check < 3; ++check)
        form().TimerTimer();
    ASSERT_NE(form().CountdownBox, nullptr);
    EXPECT_EQ(form().CountdownBox->Action, CountdownHangUp);
    // The click brings the hang-up on without waiting for the countdown to run out. The line may
    // take a moment to leave the manager's list, so its end is waited for.
    form().CountdownBox->BitBtn1->click();
    EXPECT_TRUE(waitUntil([&] { return manager.ActiveConnections().isEmpty(); }));
}

TEST_F(DialUpInProgram, ThePluginCommandsListTheEntriesAndDialOneInTheDialWindow)
{
    TQKInterface &host = *form().QKInterface;
    // Each name is followed by a line break, the last one too.
    EXPECT_EQ(host.RunCommand(u"getconnectionslist"_s, QString()), u"Office\r\nMobile\r\n"_s);
    // The entry comes in the command's argument and not from the settings, which still name
    // Office.
    host.RunCommand(u"connectras"_s, u"<connection>Mobile</connection>"_s);
    ASSERT_NE(dialWindow(), nullptr);
    EXPECT_EQ(dialWindow()->windowTitle(), u"Dialling Mobile"_s);
    ASSERT_TRUE(waitUntil([&] { return !dialWindow()->isVisible(); }, 30000)) << qPrintable(dialLog());
    ASSERT_EQ(manager.ActiveConnections().size(), 1);
    quintptr found = 0;
    // The count above would be the same for either entry; this lookup by name shows that it is
    // Mobile that was dialled.
    EXPECT_TRUE(FindRasConnection(u"Mobile"_s, found));
}

TEST_F(DialUpInProgram, TheSettingsPageListsTheEntriesStoresALoginAndSavesTheChosenEntry)
{
    TOptionsForm window(form(), form(), &form());
    QStringList entries;
    bool useEnabled = false;
    // Execute() returns only when the window closes, so the steps are queued beforehand and run
    // inside its event loop. The values they fill in are checked after it has returned, and the
    // window as context drops the call if it goes first.
    QTimer::singleShot(0, &window, [&] {
        useEnabled = window.findChild<QWidget *>(u"UseDialUPCheckBox"_s)->isEnabled();
        auto *combo = window.findChild<QComboBox *>(u"ConnectionComboBox"_s);
        for (int item = 0; item < combo->count(); ++item)
            entries.append(combo->itemText(item));
        // The entry is chosen before the login is typed and applied, so that the login goes to
        // Mobile and not to Office. Applying stores it in the manager; the OK button then saves
        // the options.
        combo->setCurrentIndex(combo->findText(u"Mobile"_s));
        window.findChild<QLineEdit *>(u"DialUpLoginEdit"_s)->setText(u"bob"_s);
        window.findChild<QLineEdit *>(u"DialUpPasswordEdit"_s)->setText(u"pin"_s);
        window.findChild<QPushButton *>(u"DialUpApplySpeedButton"_s)->click();
        window.OkSpeedButton->click();
    });
    window.Execute(*form().ProgrammOptions, DialUpSettingsPage);

    EXPECT_TRUE(useEnabled);
    EXPECT_EQ(entries, QStringList({u"Office"_s, u"Mobile"_s}));
    // The login belongs to the setting named after the entry's type, gsm for Mobile.
    // StoredSettings() fetches the password separately and merges it in.
    const QVariantMap login = manager.StoredSettings(mobile).value(u"gsm"_s);
    EXPECT_EQ(login.value(u"username"_s).toString(), u"bob"_s);
    EXPECT_EQ(login.value(u"password"_s).toString(), u"pin"_s);
    EXPECT_EQ(form().ProgrammOptions->DialUpConnectionName, u"Mobile"_s);
    // The choice has to arrive both in the options in use and in the settings store, from which
    // the next start would read it.
    EXPECT_EQ(created->setting(u"DialUpConnectionName"_s), u"Mobile"_s);
}

// Dial-up switched on in the shown settings window: the entries the box is filled with then show whole.
TEST(DialUpSettingsPage, TheEntriesListedOnceDialUpIsTickedShowWhole)
{
    MockNetworkManager manager;
    manager.AddConnection(u"Office DSL"_s, u"pppoe"_s);
    manager.AddConnection(u"Mobile"_s, u"gsm"_s);
    ASSERT_TRUE(manager.Running());
    Settings settings = dialUpProgramSettings();
    // Dial-up starts switched off, so that the box gets its entries only after the window is
    // shown. The fixture has it on from the beginning, which is why this test builds its own
    // manager and form.
    settings[u"UseDialUp"_s] = u"0"_s;
    CreatedForm created(settings);
    created.form().Timer->blockSignals(true);
    TOptionsForm window(created.form(), created.form(), &created.form());
    QString shown;
    int textWidth = 0;
    int room = 0;
    QTimer::singleShot(0, &window, [&] {
        auto *combo = window.findChild<QComboBox *>(u"ConnectionComboBox"_s);
        // Ticking the box fills the list, so it comes before the search for the entry.
        window.findChild<QCheckBox *>(u"UseDialUPCheckBox"_s)->click();
        combo->setCurrentIndex(combo->findText(u"Office DSL"_s));
        // Lets the pending layout requests be carried out, so that the width measured below is the
        // one a user would see.
        QCoreApplication::processEvents();
        shown = combo->currentText();
        textWidth = combo->fontMetrics().horizontalAdvance(shown);
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = shown;
        // The edit field is the part of the box that is left for text once the style has taken off
        // the frame and the arrow. It is this width that the text must fit into, not that of the
        // whole box.
        room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
        window.CancelSpeedButton->click();
    });
    window.Execute(*created.form().ProgrammOptions, DialUpSettingsPage);
    // Checked before the widths: an empty text is 0 wide and would fit into any box.
    EXPECT_EQ(shown, u"Office DSL"_s);
    EXPECT_LE(textWidth, room);
}

// No mock is started here, so the private system bus has no network manager on it. The settings
// ask for dial-up all the same, and the program is expected to switch it off in its options and in
// the store.
TEST(DialUpInProgramWithoutNetworkManager, DialUpGoesOffAndTheDialCommandStaysDisabled)
{
    // Created before the form, so that messages from the program's start are caught too.
    LogCapture log;
    CreatedForm created(dialUpProgramSettings());
    TMainForm &form = created.form();
    form.UpdateListCommands();
    EXPECT_FALSE(form.DialUp->DialAction->isEnabled());
    EXPECT_FALSE(form.ProgrammOptions->UseDialUp);
    EXPECT_EQ(created.setting(u"UseDialUp"_s), u"0"_s);
    // The missing manager may be mentioned once at most, not anew at each update of the commands.
    EXPECT_LE(log.Messages.filter(u"network manager"_s).size(), 1);
}
