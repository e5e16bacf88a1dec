// Applying the settings window: the controls back into the options, the program following them, the
// refusals, the save.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "OptionsFormFixture.h"
#include "dialogs/OptionRules.h"
#include "dialogs/OptionsControls.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/HistoryFiles.h"
#include "foundation/ProxyList.h"
#include "foundation/SettingsCatalogue.h"

using namespace Qt::StringLiterals;

namespace {

// Stands in for the download list wherever a test must see queue passes without running them.
// Schedule replaces the inherited pass and doesn't call it, so no download is started; it counts
// the call and checks its arguments on the spot. A pass asked for by the settings window must not
// be a start-up pass and must carry -999 as the preferred ID, so even a test that doesn't read
// Passes fails on a wrong call.
class PassCountingList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    void Schedule(bool startup, qint32 preferredID) override
    {
        ++Passes;
        EXPECT_FALSE(startup);
        EXPECT_EQ(preferredID, -999);
    }
    int Passes = 0;
};

// Looks a widget up by its object name at any depth below the window. The result is null when no
// child has that name or when the child isn't a Control; most callers use it unchecked, so a
// renamed widget crashes the test instead of failing an expectation. Asking for a base class such
// as QWidget or QAbstractButton finds the derived widgets too.
template <typename Control> Control *control(const TOptionsForm &form, const char *name)
{
    return form.findChild<Control *>(QLatin1String(name));
}

// Going through QAbstractButton lets one helper serve check boxes and radio buttons. Qt emits
// toggled only when the state really changes, so ticking a box that is already ticked triggers
// none of the window's handlers. It works on a disabled box as well, which a user's click would
// not.
void tick(const TOptionsForm &form, const char *name, bool ticked)
{
    control<QAbstractButton>(form, name)->setChecked(ticked);
}

// Every catalogue value as text, by setting name.
std::map<QString, QString> catalogueValues(const TProgrammOptions &options)
{
    std::map<QString, QString> values;
    for (const TSettingRow &row : SettingsCatalogue()) {
        // Each row holds a pointer to a member of TProgrammOptions, and the visitor reads that
        // member from the options given. std::visit needs one return type for all alternatives,
        // which is why each branch ends in a QString.
        values[QLatin1String(row.Name)] = std::visit(
            [&](auto field) {
                const auto &value = options.*field;
                using Value = std::decay_t<decltype(value)>;
                // Texts pass through as they are, and the four sound flags become four digits, so
                // {true, false, true, false} gives "1010". Floating point values are written with
                // 12 significant digits, which hides rounding beyond them in dates and times. What
                // remains is written as a whole number, a bool as 0 or 1.
                if constexpr (std::is_same_v<Value, QString>)
                    return value;
                else if constexpr (std::is_same_v<Value, std::array<bool, 4>>)
                    return QString::fromLatin1("%1%2%3%4")
                        .arg(value[0])
                        .arg(value[1])
                        .arg(value[2])
                        .arg(value[3]);
                else if constexpr (std::is_floating_point_v<Value>)
                    return QString::number(value, 'g', 12);
                else
                    return QString::number(qint64(value));
            },
            row.Field);
    }
    return values;
}

class OptionsApplyTest : public OptionsFormFixture
{
protected:
    OptionsApplyTest()
    {
        // The message texts are made to carry their own IDs, so an expected call such as
        // "ShowMessageBox(1, um14076, um14077, ...)" shows which texts were used. Tests that check
        // a text's argument replace the entry by one containing %1.
        for (int id : {14072, 14073, 14074, 14075, 14076, 14077, 14283, 14340})
            mainForm.LanguageTexts[{TLanguageSection::UserMessages, id}] = u"um%1"_s.arg(id);
        for (int id : {13051, 13052})
            mainForm.LanguageTexts[{TLanguageSection::GeneralMessages, id}] = u"gm%1"_s.arg(id);
        // A moment the tests' schedules can lie before or after.
        options.SheduleMode = 2;
        // Later than the fake clock's 45000.5, so a start at the stored date doesn't count as past
        // unless a test moves it.
        options.SheduleDate = 46000;
    }

    // Opens the window, lets user change it, presses OK and hands the window to after; true when the window
    // closed.
    bool pressOK(const std::function<void(TOptionsForm &)> &user = {},
                 const std::function<void(TOptionsForm &)> &after = {})
    {
        // Closing is read from the window's visibility straight after the click, before the second
        // callback can change anything. That callback runs after a refusal too, while the window
        // still exists, so tests can look at the page or the corrected texts in both cases.
        bool closed = false;
        execute(0, [&](TOptionsForm &form) {
            if (user)
                user(form);
            form.OkSpeedButton->click();
            closed = !form.isVisible();
            if (after)
                after(form);
        });
        return closed;
    }

    // The message boxes recorded since the call list was last cleared. Tests that press OK several
    // times clear services.MainWindow.Calls before each case, or messages of the case before would
    // be counted again.
    QStringList messages() const { return services.MainWindow.callsStartingWith(u"ShowMessageBox"_s); }

    // The whole part counts days and the fraction is the time of day, so the tests run at noon of
    // day 45000: 44999.75 is 18:00 the day before, 45000.75 is 18:00 the same day.
    FakeClock clock{45000.5};
};

} // namespace

// ClampedNumber is called with two different fallbacks, 3 and 4, so the result tells which one was
// used. SelectedNumber, for lists that are picked from, has a single fallback.
TEST(OptionRules, TheClampKeepsATypedNumberWithinItsList)
{
    struct Case
    {
        const char *typed;
        const char *items;
        qint32 stored;
        const char *shown;
    };
    // With the items 1, 5 and 10, a typed 7 stays 7 although it is no item, while 11, 0 and -2
    // become 10, the last item, in the box too. Text that is no number gives the first fallback,
    // 3, and is left standing in the box. When the last item itself is no number, the limit is the
    // second fallback: 50 against "many" gives 4.
    const Case cases[] = {
        {"7", "1|5|10", 7, "7"},     {"10", "1|5|10", 10, "10"}, {"11", "1|5|10", 10, "10"},
        {"0", "1|5|10", 10, "10"},   {"-2", "1|5|10", 10, "10"}, {"", "1|5|10", 3, ""},
        {"abc", "1|5|10", 3, "abc"}, {"50", "1|5|many", 4, "4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        QComboBox box;
        // setEditText does nothing on a box that isn't editable. It also has to follow addItems,
        // because filling an empty box selects its first item and puts that item's text into the
        // edit.
        box.setEditable(true);
        box.addItems(QString::fromLatin1(c.items).split(u'|'));
        box.setEditText(QString::fromLatin1(c.typed));
        EXPECT_EQ(ClampedNumber(box, 3, 4), c.stored);
        EXPECT_EQ(box.currentText(), QString::fromLatin1(c.shown));
    }
    QComboBox list;
    list.addItems({u"20"_s, u"x"_s});
    // Adding items to an empty box selects the first one, so the selection has to be taken away to
    // reach the case without one. That case and the item "x", which is no number, both give the
    // fallback 90.
    list.setCurrentIndex(-1);
    EXPECT_EQ(SelectedNumber(list, 90), 90);
    list.setCurrentIndex(1);
    EXPECT_EQ(SelectedNumber(list, 90), 90);
    list.setCurrentIndex(0);
    EXPECT_EQ(SelectedNumber(list, 90), 20);
}

// The numbers are put straight into the options, OK is pressed with nothing touched, and the same
// numbers must come back, zeros included. No default takes the place of a number the list lacks.
TEST_F(OptionsApplyTest, ListsWithoutASelectionStoreTheirDefaults)
{
    options.MaxNumberSections = 0;
    options.MaxNumberSimultaneouslyDownloads = 0;
    options.MinSectionSize = 0;
    options.AntiFreezeTimerInterval = 100;
    options.MaxNumberRestartAttempt = 51;
    options.AttemptPause = 11;
    options.FUInterval = 6;
    options.MaxNumberRecordsInHistory = 2001;
    options.MaxNumberRestartAttemptFTPExp = 11;
    EXPECT_TRUE(pressOK());
    // A stored 0 is shown and kept as any other number.
    EXPECT_EQ(options.MaxNumberSections, 0);
    EXPECT_EQ(options.MaxNumberSimultaneouslyDownloads, 0);
    EXPECT_EQ(options.MinSectionSize, 0);
    // Numbers the lists lack are the user's: they stay.
    EXPECT_EQ(options.AntiFreezeTimerInterval, 100);
    EXPECT_EQ(options.MaxNumberRestartAttempt, 51);
    EXPECT_EQ(options.AttemptPause, 11);
    EXPECT_EQ(options.FUInterval, 6);
    EXPECT_EQ(options.MaxNumberRecordsInHistory, 2001);
    EXPECT_EQ(options.MaxNumberRestartAttemptFTPExp, 11);

    // A typed number beyond the list becomes its last item, in the box too.
    pressOK([](TOptionsForm &form) { form.MaxDownloadsComboBox->setEditText(u"50"_s); });
    EXPECT_EQ(options.MaxNumberSimultaneouslyDownloads, 10);
}

// An edited or imported settings file may hold numbers the lists lack: OK keeps them until the user
// enters another.
TEST_F(OptionsApplyTest, StoredNumbersTheListsLackAreShownAndKeptUntilTheUserPicksAnother)
{
    // Saving comes first and the hand-written numbers second, because a save after them would
    // write the old values over them. Load then brings the changed settings into the options the
    // window reads.
    options.Save();
    TK4ZRegistry &store = options.Settings();
    store.WriteSetting(u"MaxNumberSimultaneouslyDownloads"_s, u"100"_s);
    store.WriteSetting(u"MaxNumberSections"_s, u"16"_s);
    store.WriteSetting(u"MinSectionSize"_s, u"12345"_s);
    options.Load();
    QStringList shown;
    // The texts are collected after the OK, so they also prove that applying didn't rewrite the
    // boxes.
    EXPECT_TRUE(pressOK({}, [&](TOptionsForm &form) {
        for (const QComboBox *box :
             {form.MaxDownloadsComboBox, form.MaxSectionsComboBox, form.MinSectionSizeComboBox})
            shown.append(box->currentText());
    }));
    EXPECT_EQ(shown, (QStringList{u"100"_s, u"16"_s, u"12345"_s}));
    // Saving again and reading the store checks the whole way round, from the settings through the
    // window and back, and not just the options in memory.
    options.Save();
    EXPECT_EQ(store.ReadSetting(u"MaxNumberSimultaneouslyDownloads"_s), u"100");
    EXPECT_EQ(store.ReadSetting(u"MaxNumberSections"_s), u"16");
    EXPECT_EQ(store.ReadSetting(u"MinSectionSize"_s), u"12345");

    // One box is changed by picking, one by typing, and the third is left alone. A typed 20 is cut
    // to 8, the last item, although the stored 16 went through the OK above uncut: the limit
    // applies to what the user enters, not to what was already there.
    pressOK([](TOptionsForm &form) {
        form.MaxDownloadsComboBox->setCurrentIndex(form.MaxDownloadsComboBox->findText(u"5"_s));
        form.MaxSectionsComboBox->setEditText(u"20"_s);
    });
    EXPECT_EQ(options.MaxNumberSimultaneouslyDownloads, 5);
    EXPECT_EQ(options.MaxNumberSections, 8) << "an entered number stays within the list";
    EXPECT_EQ(options.MinSectionSize, 12345);
}

// Every number box of the window, fixed lists and editable ones alike: a number of the settings file that
// its list lacks is shown whole and goes through OK unchanged, until the user picks another.
TEST_F(OptionsApplyTest, EveryNumberBoxKeepsAStoredNumberItsListLacksShownWhole)
{
    struct Case
    {
        const char *setting;
        const char *box;
        const char *number;
    };
    // These numbers are chosen to be missing from the boxes' lists. A number added to a list would
    // turn its row into a plain selection that no longer tests anything.
    const Case cases[] = {
        {"MaxNumberRestartAttempt", "MaxErrorsComboBox", "3"},
        {"AttemptPause", "AttemptPauseComboBox", "7"},
        {"AntiFreezeTimerInterval", "AntiFreezeTimerIntervalComboBox", "1000"},
        {"FUInterval", "FUIntervalComboBox", "45"},
        {"MaxNumberRecordsInHistory", "MaxNumberRecordsInHistoryComboBox", "100000"},
        {"MaxNumberRestartAttemptFTPExp", "MaxNumberRestartAttemptFTPExpComboBox", "12"},
        {"MaxNumberSimultaneouslyDownloads", "MaxDownloadsComboBox", "100"},
        {"MaxNumberSections", "MaxSectionsComboBox", "16"},
        {"MinSectionSize", "MinSectionSizeComboBox", "12345"},
    };
    options.Save();
    TK4ZRegistry &store = options.Settings();
    // All rows are written before one Load, so a single window shows every foreign number at the
    // same time and a box that takes over its neighbour's number is noticed.
    for (const Case &c : cases)
        store.WriteSetting(QLatin1String(c.setting), QLatin1String(c.number));
    options.Load();
    EXPECT_TRUE(pressOK({}, [&](TOptionsForm &form) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.box);
            const QComboBox *box = control<QComboBox>(form, c.box);
            // ASSERT_TRUE returns from the callback only. After a missing box the remaining rows
            // aren't looked at in the window, but the checks behind pressOK still run.
            ASSERT_TRUE(box);
            EXPECT_EQ(box->currentText(), QLatin1String(c.number));
            // As wide as a box of the same kind whose list holds just that number.
            QComboBox alone;
            // Editability and font both influence a combo box's size hint, so they are copied
            // before the widths are compared. The real box may be wider because of longer items in
            // its own list, hence "at least".
            alone.setEditable(box->isEditable());
            alone.setFont(box->font());
            alone.addItem(QLatin1String(c.number));
            EXPECT_GE(box->sizeHint().width(), alone.sizeHint().width());
        }
    }));
    options.Save();
    for (const Case &c : cases)
        EXPECT_EQ(store.ReadSetting(QLatin1String(c.setting)), QLatin1String(c.number)) << c.setting;

    // This number goes into the options directly, without the store, and is read before the OK
    // instead of after it. In the same run another box is changed, which shows that picking a
    // number in one box doesn't disturb a foreign number in another.
    options.MaxNumberRestartAttempt = 100;
    pressOK([](TOptionsForm &form) {
        EXPECT_EQ(form.findChild<QComboBox *>(u"MaxErrorsComboBox"_s)->currentText(), u"100"_s);
        QComboBox *pause = form.findChild<QComboBox *>(u"AttemptPauseComboBox"_s);
        pause->setCurrentIndex(pause->findText(u"20"_s));
    });
    EXPECT_EQ(options.MaxNumberRestartAttempt, 100);
    EXPECT_EQ(options.AttemptPause, 20);
}

// Each Boolean option is set in the runs whose number has a bit of its row's number set, so a box that
// gives back another option, or none, breaks the pattern.
TEST_F(OptionsApplyTest, LoadThenApplyLeavesEveryOptionAsItWas)
{
    // The proxy server IDs set in the options below refer to these two records, so both must exist
    // before the window fills its server lists. The main window gets just a pointer to this local
    // list, which therefore has to outlive the last pressOK.
    TProxyList proxies(folders.dataDir() + u"plsh.dat"_s);
    for (const char *server : {"one.test", "two.test"}) {
        TProxyEntry entry;
        entry.Server = QLatin1String(server);
        proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, entry));
    }
    services.MainWindow.Proxies = &proxies;
    const QString scanner = folders.root() + u"scanner"_s;
    // The file has to exist: in the runs where the virus check is on, OK refuses a program it
    // can't find, and the window would stay open.
    folders.writeFile(u"scanner"_s, "#!/bin/sh\n");
    options.HTTPProxyServerID = 2;
    options.HTTPSProxyServerID = 1;
    options.FTPProxyServerID = 2;
    options.AntivirusFileName = scanner;
    options.AntivirusFileNameParameters = u"--quiet [FileName]"_s;
    options.CallBackNumber = u"555 0100"_s;
    options.DialUpMinSpeed = 28800;
    options.ProxyBypassAddresses = u"<local>"_s;
    options.DefaultSaveFolder = u"/data/dl/"_s;
    options.DownloadExtensions = u"ZIP ISO"_s;
    options.MaxNumberSections = 6;
    options.MaxNumberSimultaneouslyDownloads = 4;
    options.MinSectionSize = 50000;
    options.SpeedMode = 1;
    options.SpeedModePar10 = 51200;
    options.SpeedModePar11 = 4;
    options.SpeedModePar20 = 10000;
    options.SpeedModePar21 = 2;
    options.SheduleDays = u"24"_s;
    // Times are fractions of a day: 0.75 is 18:00 and 0.25 is 06:00. A stop earlier than the start
    // is passed through like any other pair.
    options.SheduleStartTime = 0.75;
    options.SheduleStopTime = 0.25;
    options.IReadType = 2;
    options.UserAgentIndex = 4;
    options.LastNewsPeriod = 24;
    options.ForceStartDownloadLetter = 'F';
    options.AutoShutDown = 2;
    options.UsePartSounds = {true, false, true, false};
    options.SndError = u"/snd/error.wav"_s;
    options.HTTPVer = u"HTTP/1.1"_s;
    options.MaxNumberRestartAttempt = 100;
    options.AttemptPause = 5;
    options.AntiFreezeTimerInterval = 60;
    options.FUInterval = 3;
    options.MaxNumberRecordsInHistory = 1000;
    options.MaxNumberRestartAttemptFTPExp = 20;
    options.DialUpNumberRedials = 5;
    options.DialUpPauseBetweenRedial = 30;
    // Where the window has nothing to show them with: no dial-up, no browser add-on.
    const QStringList unshown = {u"UseDialUp"_s, u"DontConnectIfOtherConnectionActive"_s, u"SheduledHangUp"_s,
                                 u"IEInt"_s};
    // These four are kept out of the bit pattern but are still compared afterwards with the other
    // catalogue values. They must therefore start with the value an OK leaves in them, which is
    // off.
    options.UseDialUp = options.DontConnectIfOtherConnectionActive = options.SheduledHangUp = options.IEInt =
        false;

    std::vector<bool TProgrammOptions::*> flags;
    for (const TSettingRow &row : SettingsCatalogue()) {
        // get_if gives null for a row whose member isn't a bool, so such rows drop out. The
        // numbers used below are positions in flags, not in the catalogue.
        const auto *flag = std::get_if<bool TProgrammOptions::*>(&row.Field);
        if (flag && !unshown.contains(QLatin1String(row.Name)))
            flags.push_back(*flag);
    }
    // The first run, bit -1, has every flag off; std::max keeps it from shifting by a negative
    // count. The others go on while the bit's value is within the number of flags. With 5 flags
    // the bits are 0, 1 and 2, since 4 is still within 5 and 8 is not.
    for (int bit = -1; (1 << std::max(bit, 0)) <= int(flags.size()); ++bit) {
        SCOPED_TRACE(bit);
        // Numbering starts at 1 so that each flag has at least one bit and is on in at least one
        // run. Of five flags, bit 0 sets the 1st, 3rd and 5th, bit 1 the 2nd and 3rd, bit 2 the
        // 4th and 5th. Two different numbers differ in some bit, so two flags given back in each
        // other's place show up in that run.
        for (size_t row = 0; row < flags.size(); ++row)
            options.*flags[row] = bit >= 0 && ((row + 1) >> bit & 1);
        // The values are copied as text before the window opens, because the OK writes into the
        // same options object.
        auto before = catalogueValues(options);
        EXPECT_TRUE(pressOK());
        for (const auto &[name, value] : catalogueValues(options))
            EXPECT_EQ(value, before[name]) << name.toStdString();
    }
}

// The window shows again what it applied, control by control, after every shown control was changed.
TEST_F(OptionsApplyTest, EveryChangedControlShowsItsValueAgainAfterTheApply)
{
    const QString scanner = folders.root() + u"scanner"_s;
    folders.writeFile(u"scanner"_s, "#!/bin/sh\n");
    options.SheduleDays = u"3"_s;
    // 8 is the last item of the sections list, so stepping to the next item wraps round to the
    // first one.
    options.MaxNumberSections = 8;
    options.DialUpMinSpeed = 28800;
    std::map<QString, QString> applied;
    const auto change = [&](TOptionsForm &form) {
        for (const TOptionControl &bound : OptionControls()) {
            // The rule is tested first, so a row without a rule needs no widget in the window.
            // isHidden is true only for a widget that was itself hidden; isVisible would also be
            // false for controls on pages that aren't in front, and they would be skipped. Whether
            // a control is enabled is asked when its turn comes, so an earlier change in the loop
            // can still decide it.
            auto *widget = control<QWidget>(form, bound.Name);
            // Without dial-up the load always clears the hang-up box.
            if (bound.Option.Rule == TOptionRule::None || widget->isHidden() || !widget->isEnabled() ||
                qstrcmp(bound.Name, "HangUpShCheckBox") == 0)
                continue;
            // Qt doesn't let the checked radio button of an exclusive group be unchecked, so the
            // call has no effect there; checking another button of the group unchecks it. The
            // window's state is therefore not simply the reverse of the old one, which is why the
            // expected values are recorded rather than computed.
            if (auto *box = qobject_cast<QAbstractButton *>(widget))
                box->setChecked(!box->isChecked());
            else if (auto *list = qobject_cast<QComboBox *>(widget); list && list->count() > 0)
                list->setCurrentIndex((list->currentIndex() + 1) % list->count());
            else if (auto *spin = qobject_cast<QSpinBox *>(widget))
                spin->setValue(spin->value() + 1);
            else if (auto *time = qobject_cast<QTimeEdit *>(widget))
                time->setTime(time->time().addSecs(3600));
            else if (auto *date = qobject_cast<QDateEdit *>(widget))
                date->setDate(date->date().addDays(1));
            else if (auto *edit = qobject_cast<QLineEdit *>(widget))
                edit->setText(edit->text() + u"x"_s);
            else if (auto *memo = qobject_cast<QPlainTextEdit *>(widget))
                memo->setPlainText(memo->toPlainText() + u"x"_s);
        }
        // Names that must stay valid for the apply to take them.
        control<QComboBox>(form, "AntivirusFileNameComboBox")->setEditText(scanner);
        form.SaveToComboBox->setEditText(u"/data/other/"_s);
    };
    // Recorded after the OK, so texts and numbers that applying corrected are expected in their
    // corrected form. Hidden and disabled controls are recorded too, though they weren't changed.
    const auto record = [&](TOptionsForm &form) {
        for (const TOptionControl &bound : OptionControls()) {
            if (bound.Option.Rule != TOptionRule::None)
                applied[QLatin1String(bound.Name)] = shown(form, QLatin1String(bound.Name));
        }
    };
    EXPECT_TRUE(pressOK(change, record));
    // A second window fills its controls from the options alone, so a value that was left in the
    // first window and didn't reach its option shows up here.
    execute(0, [&](TOptionsForm &form) {
        for (const auto &[name, value] : applied)
            EXPECT_EQ(shown(form, name), value) << name.toStdString();
    });
}

TEST_F(OptionsApplyTest, TheProgramFollowsWhatChanged)
{
    struct Case
    {
        const char *what;
        std::function<void(TOptionsForm &)> user;
        QStringList calls; // of the main window, the fake window and the host, in this order
    };
    // A row with a full list must match it exactly. A row with a single call names just what its
    // change adds to the five calls an OK makes even when nothing was changed. Switching the
    // clipboard on adds no call but changes the argument of one of the five, so it needs a full
    // list.
    const Case cases[] = {
        {"nothing",
         {},
         {"UpdateClipboardMonitor(false)", "ResetScheduler()", "ActivateTrayIcon()",
          "ShowSpeedTrackBar(false)", "EnableMainTimer()"}},
        {"start-up", [](TOptionsForm &f) { tick(f, "StartUpCheckBox", true); }, {"SetAutorun(true)"}},
        {"basket",
         [](TOptionsForm &f) { tick(f, "ShowAVCCheckBox", true); },
         {"DropIndicatorActionExecute()"}},
        {"close to tray",
         [](TOptionsForm &f) { tick(f, "UseMinimizeToTrayOnCloseCheckBox", true); },
         {"UpdateSystemMenuClose()"}},
        {"clipboard",
         [](TOptionsForm &f) { tick(f, "URLMonitoringCheckBox", true); },
         {"UpdateClipboardMonitor(true)", "ResetScheduler()", "ActivateTrayIcon()",
          "ShowSpeedTrackBar(false)", "EnableMainTimer()"}},
        {"history order",
         [](TOptionsForm &f) { tick(f, "ShowHistoryByDateAddedCheckBox", true); },
         {"RefreshHistoryTree()"}},
        {"byte sizes",
         [](TOptionsForm &f) { tick(f, "IUseByteSizesCheckBox", true); },
         {"RefreshDownloadRows()"}},
        {"read mark",
         [](TOptionsForm &f) { tick(f, "IUseUnreadReadMarkCheckBox", true); },
         {"RefreshDownloadRows()"}},
    };
    // The options aren't reset between the rows, so the order counts: what one row ticks stays
    // ticked, and a later OK must not report it again. After the start-up row, for example, the
    // basket row expects DropIndicatorActionExecute as its one extra call and no second
    // SetAutorun.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mainForm.Calls.clear();
        services.MainWindow.Calls.clear();
        host.Calls.clear();
        EXPECT_TRUE(pressOK(c.user));
        // The three recorders are joined one after the other, so the comparison checks the order
        // of calls within each of them but not between them. NotifyOptionsChanged is taken out and
        // isn't checked here.
        QStringList calls = mainForm.Calls + services.MainWindow.Calls + host.Calls;
        calls.removeAll(u"NotifyOptionsChanged()"_s);
        if (c.calls.size() == 1) {
            EXPECT_EQ(calls.count(c.calls.first()), 1) << calls.join(u"; ").toStdString();
            // The five calls of an unchanged OK and the one extra call; this is what catches a
            // follow-up that wasn't wanted.
            EXPECT_EQ(calls.size(), 6);
        } else {
            EXPECT_EQ(calls, c.calls);
        }
    }
    EXPECT_TRUE(options.IUseUnreadReadMark);
    EXPECT_TRUE(options.ShowHistoryByDateAdded);
    // A portable copy writes no autostart entry.
    AppContext().PortableMode = true;
    services.MainWindow.Calls.clear();
    // The start-up row above left this option on. It has to be off again, or ticking the box would
    // be no change and the missing SetAutorun call would prove nothing.
    options.LaunchOnStartup = false;
    EXPECT_TRUE(pressOK([](TOptionsForm &f) {
        f.findChild<QCheckBox *>(u"StartUpCheckBox"_s)->setEnabled(true);
        tick(f, "StartUpCheckBox", true);
    }));
    EXPECT_TRUE(options.LaunchOnStartup);
    EXPECT_FALSE(services.MainWindow.wasCalled(u"SetAutorun"_s));
    // The application context is shared beyond this test, so the mode has to be put back. EXPECT
    // failures above don't leave the function, so this line is still reached after them.
    AppContext().PortableMode = false;
}

TEST_F(OptionsApplyTest, OnlyMoreDownloadsAtOnceRunAQueuePass)
{
    PassCountingList downloads(&options);
    mainForm.Downloads = &downloads;
    // Each row starts from the limit the row before stored. Going to 5 raises it and runs one
    // pass, 5 again changes nothing, 5 to 2 lowers it without a pass, and 2 to 3 is a rise again,
    // although 3 is below the earlier 5.
    const std::pair<const char *, int> cases[] = {{"5", 1}, {"5", 0}, {"2", 0}, {"3", 1}};
    for (const auto &[count, passes] : cases) {
        SCOPED_TRACE(count);
        downloads.Passes = 0;
        EXPECT_TRUE(pressOK([count](TOptionsForm &form) {
            form.MaxDownloadsComboBox->setCurrentIndex(
                form.MaxDownloadsComboBox->findText(QLatin1String(count)));
        }));
        EXPECT_EQ(options.MaxNumberSimultaneouslyDownloads, QByteArray(count).toInt());
        EXPECT_EQ(downloads.Passes, passes);
    }
}

TEST_F(OptionsApplyTest, SwitchingTheCompleteWindowOffTurnsItsBalloonOnTheFirstTime)
{
    options.ShowDownloadCompleteDialog = true;
    options.BaloonTrayDownloadComplete = false;
    mainForm.CompleteBalloonFirstTime = true;
    bool balloonTicked = false;
    EXPECT_TRUE(pressOK([&](TOptionsForm &form) {
        tick(form, "ShowDownloadCompleteCheckBox", false);
        // Connected after the box above was cleared, so the handler reports what the OK does and
        // not a reaction to the clearing. It proves that the box in the window is ticked along
        // with the option.
        QObject::connect(control<QCheckBox>(form, "BaloonTrayDownloadCompleteCheckBox"), &QCheckBox::toggled,
                         [&](bool ticked) { balloonTicked = ticked; });
    }));
    EXPECT_TRUE(balloonTicked);
    EXPECT_TRUE(options.BaloonTrayDownloadComplete);
    EXPECT_FALSE(options.ShowDownloadCompleteDialog);
    EXPECT_TRUE(mainForm.wasCalled(u"EnableCompleteBalloonOnce"_s));

    // Off the second time the balloon stays as it was.
    mainForm.CompleteBalloonFirstTime = false;
    options.ShowDownloadCompleteDialog = true;
    options.BaloonTrayDownloadComplete = false;
    EXPECT_TRUE(pressOK([](TOptionsForm &form) { tick(form, "ShowDownloadCompleteCheckBox", false); }));
    EXPECT_FALSE(options.BaloonTrayDownloadComplete);
    // The calls weren't cleared between the two OKs, so two means that the main window was asked
    // both times. Whether the balloon is switched on depends on the first-time flag, not on
    // whether the question is put.
    EXPECT_EQ(mainForm.callsStartingWith(u"EnableCompleteBalloonOnce"_s).size(), 2);
}

TEST_F(OptionsApplyTest, TheAntivirusProgramMustExistWhenTheCheckIsOn)
{
    const QString scanner = folders.root() + u"scanner"_s;
    folders.writeFile(u"scanner"_s, "#!/bin/sh\n");
    const QString missing = folders.root() + u"missing"_s;
    struct Case
    {
        const char *what;
        bool check;
        QString program;
        bool closed;
        bool checkStored;
        QString programStored;
        QString message;
        int page;
    };
    // A refusal doesn't undo what was already taken over: with no program the stored name becomes
    // empty, and with a missing one the check is stored as on, though the window stays open both
    // times. A name that doesn't exist isn't stored, so "/old" remains, and with the check off
    // this happens without a message. The missing file also brings page 11 to the front, while the
    // empty name leaves page 0.
    const Case cases[] = {
        {"no program", true, QString(), false, false, QString(),
         u"ShowMessageBox(2, um14072, um14073, 90, OK, OK)"_s, 0},
        {"missing, check off", false, missing, true, false, u"/old"_s, QString(), 0},
        {"missing, check on", true, missing, false, true, u"/old"_s,
         u"ShowMessageBox(1, um14074, um14075, 60, OK, OK)"_s, 11},
        {"existing", true, scanner, true, true, scanner, QString(), 0},
    };
    mainForm.LanguageTexts[{TLanguageSection::UserMessages, 14075}] = u"um14075 %1"_s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        services.MainWindow.Calls.clear();
        options.AntivirusFileName = u"/old"_s;
        // The stored check starts as the opposite of what the row ticks, so an OK that didn't
        // store it would be noticed.
        options.UseAntivirusCheckingWhenDownload = !c.check;
        int page = 0;
        EXPECT_EQ(pressOK(
                      [&](TOptionsForm &form) {
                          tick(form, "AntiVirusCheckBox", c.check);
                          control<QComboBox>(form, "AntivirusFileNameComboBox")->setEditText(c.program);
                      },
                      [&](TOptionsForm &form) { page = form.ActivePage(); }),
                  c.closed);
        EXPECT_EQ(options.UseAntivirusCheckingWhenDownload, c.checkStored);
        EXPECT_EQ(options.AntivirusFileName, c.programStored);
        // The text for a missing file has a place for its path, and the expected message gets the
        // path in the same spot. The other rows don't contain this text, so the replacement leaves
        // them unchanged.
        const QString expected = QString(c.message).replace(u"um14075"_s, u"um14075 "_s + missing);
        EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList() : QStringList{expected});
        if (!c.closed) {
            EXPECT_EQ(page, c.page);
        }
    }
    QStringList history;
    // Read after all four rows: the program that was accepted last must stand first in the box's
    // history file. value(0) gives an empty string for an empty list, so a missing history fails
    // the comparison instead of crashing.
    LoadHistoryFile(AppContext().TempDir, u"AntivirusFileNameComboBox"_s, history, false);
    EXPECT_EQ(history.value(0), scanner);
    // An empty program gets the parameters that name the file, for the next one chosen.
    pressOK([](TOptionsForm &form) {
        tick(form, "AntiVirusCheckBox", false);
        control<QComboBox>(form, "AntivirusFileNameComboBox")->setEditText(QString());
        control<QLineEdit>(form, "AntiVirusParametersEdit")->clear();
    });
    EXPECT_EQ(options.AntivirusFileNameParameters, u"[FileName]");
}

TEST_F(OptionsApplyTest, SchedulesThatCannotRunAreSwitchedOff)
{
    PassCountingList downloads(&options);
    mainForm.Downloads = &downloads;
    struct Case
    {
        const char *what;
        int mode;
        double start; // day and time of day
        const char *days;
        bool forAll;
        bool closed;
        bool started;
        QString message;
    };
    // Mode 0 starts once, 1 on weekdays, 2 has nothing scheduled. A single start must lie after
    // the clock: 45000.5, exactly now, is refused like 44999.75, and 45000.75 passes. Weekdays
    // without a day close the window silently with the start switched off. With the schedule not
    // meant for all downloads, the last row gets a message, but the window closes and the start
    // stays on.
    const Case cases[] = {
        {"once, past", 0, 44999.75, "", true, false, false,
         u"ShowMessageBox(1, um14076, um14077, 30, OK, OK)"_s},
        {"once, now", 0, 45000.5, "", true, false, false,
         u"ShowMessageBox(1, um14076, um14077, 30, OK, OK)"_s},
        {"once, later", 0, 45000.75, "", true, true, true, QString()},
        {"weekdays without a day", 1, 45000, "", true, true, false, QString()},
        {"weekdays", 1, 45000, "135", true, true, true, QString()},
        {"nothing scheduled", 2, 45000, "", false, true, true,
         u"ShowMessageBox(0, gm13052, um14283, 30, OK, OK)"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        services.MainWindow.Calls.clear();
        options.UseStartShedule = false;
        EXPECT_EQ(pressOK([&](TOptionsForm &form) {
                      tick(form, "UseSheduleForAllDownloadsCheckBox", c.forAll);
                      tick(form, "StartShCheckBox", true);
                      control<QComboBox>(form, "ShedulerWhenComboBox")->setCurrentIndex(c.mode);
                      const QDateTime start = fromDateTimeValue(c.start);
                      control<QDateEdit>(form, "DateShPicker")->setDate(start.date());
                      control<QTimeEdit>(form, "TimeStartShPicker")->setTime(start.time());
                      auto *days = control<QListWidget>(form, "DayShRxCheckListBox");
                      // Every day is set one way or the other, so ticks stored by the row before
                      // can't remain. The first item stands for day 1: "135" ticks the items 0, 2
                      // and 4.
                      for (int day = 0; day < days->count(); ++day)
                          days->item(day)->setCheckState(
                              QByteArray(c.days).contains(char('1' + day)) ? Qt::Checked : Qt::Unchecked);
                  }),
                  c.closed);
        EXPECT_EQ(options.UseStartShedule, c.started);
        // The days are expected to follow the list in each row. After "135" the last row unticks
        // everything, and an empty text must come back.
        EXPECT_EQ(options.SheduleDays, QLatin1String(c.days));
        EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

// Days of an edited settings file that the week list cannot show as they are stay through an untouched OK;
// a weekday start still needs a day the list ticks.
TEST_F(OptionsApplyTest, StoredDaysTheWeekListCannotShowStayUntilATickChanges)
{
    struct Case
    {
        const char *stored;
        int tickedDay; // 0: none
        const char *applied;
        bool started;
    };
    // "9" matches no item, so nothing is ticked; the text is kept, but a weekday start has no day
    // and is switched off. "76" ticks the 6th and 7th items, and as long as no tick changes its
    // order stays too. Ticking day 1 has the text written anew in list order, which gives "167".
    const Case cases[] = {
        {"9", 0, "9", false}, {"76", 0, "76", true}, {"76", 1, "167", true}, {"24", 0, "24", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        options.SheduleDays = QLatin1String(c.stored);
        options.SheduleMode = 1;
        // Set for every row, because the first one leaves the start switched off.
        options.UseStartShedule = options.UseSheduleForAllDownloads = true;
        EXPECT_TRUE(pressOK([&](TOptionsForm &form) {
            if (c.tickedDay > 0)
                control<QListWidget>(form, "DayShRxCheckListBox")->item(c.tickedDay - 1)->setCheckState(Qt::Checked);
        }));
        EXPECT_EQ(options.SheduleDays, QLatin1String(c.applied));
        EXPECT_EQ(options.UseStartShedule, c.started);
    }
}

TEST_F(OptionsApplyTest, APastStartNamesItsMomentInTheUsersFormat)
{
    // The text gets a %1 so that the moment put into it appears in the recorded call.
    mainForm.LanguageTexts[{TLanguageSection::UserMessages, 14077}] = u"at %1"_s;
    options.UseStartShedule = false;
    pressOK([](TOptionsForm &form) {
        tick(form, "UseSheduleForAllDownloadsCheckBox", true);
        tick(form, "StartShCheckBox", true);
        control<QComboBox>(form, "ShedulerWhenComboBox")->setCurrentIndex(0);
        control<QDateEdit>(form, "DateShPicker")->setDate(QDate(2023, 3, 4));
        control<QTimeEdit>(form, "TimeStartShPicker")->setTime(QTime(7, 30));
    });
    // The expected text is built with the default locale, a short date and a long time, instead of
    // being spelled out, so the test passes whatever locale it runs under.
    const QLocale locale;
    const QString when = locale.toString(QDate(2023, 3, 4), QLocale::ShortFormat) + u' ' +
                         locale.toString(QTime(7, 30), QLocale::LongFormat);
    EXPECT_EQ(messages(), QStringList{u"ShowMessageBox(1, um14076, at "_s + when + u", 30, OK, OK)"_s});
}

// Without the system browser's agent its item is missing and the slot shows as "No user agent", which sends
// none as well: OK keeps the slot until the user picks another agent.
TEST_F(OptionsApplyTest, TheSystemBrowsersAgentSlotStaysWhileItsItemIsMissing)
{
    options.UserAgents[SystemUserAgentItem].clear();
    options.UserAgentIndex = SystemUserAgentItem;
    EXPECT_TRUE(pressOK());
    EXPECT_EQ(options.UserAgentIndex, SystemUserAgentItem);
    // The picked item 4 is stored as slot 4, although the system browser's item is missing from
    // the list.
    EXPECT_TRUE(pressOK([](TOptionsForm &form) { form.UserAgentComboBox->setCurrentIndex(4); }));
    EXPECT_EQ(options.UserAgentIndex, 4);
}

TEST_F(OptionsApplyTest, AnOwnUserAgentIsStoredOnOneLineAndCut)
{
    options.UserAgentIndex = 9;
    // The cut to 512 characters comes before the tidying. The first 512 are 2 spaces, the 9 of
    // "Agent/1.0", a line end of 2 and 499 letters. Trimming and removing the line end leave 9 +
    // 499 = 508, so the result is shorter than the limit, and the "rest" on the last line is
    // already cut off.
    QString typed = u"  Agent/1.0\r\n"_s + QString(590, u'a') + u"\nrest"_s;
    QString shownAfter;
    pressOK([&](TOptionsForm &form) { form.UserAgentComboBox->setEditText(typed); },
            [&](TOptionsForm &form) { shownAfter = form.UserAgentComboBox->currentText(); });
    const QString expected = typed.left(512).trimmed().remove(u'\r').remove(u'\n');
    EXPECT_EQ(expected.size(), 9 + 499);
    EXPECT_EQ(options.UserAgents[9], expected);
    EXPECT_EQ(options.UserAgentIndex, 9);
    // The own agent is in the settings store right after the OK, without a separate Save by the
    // test.
    EXPECT_EQ(host.Store.ReadSetting(u"UserAgentStr"_s), expected);
    EXPECT_EQ(shownAfter, expected);

    pressOK([](TOptionsForm &form) {
        form.UserAgentComboBox->setCurrentIndex(5);
        form.UserAgentComboBoxChange(true);
    });
    EXPECT_EQ(options.UserAgentIndex, 5);
}

TEST_F(OptionsApplyTest, TheUsersIgnoreListKeepsItsWordsOnly)
{
    pressOK([](TOptionsForm &form) {
        control<QPlainTextEdit>(form, "IgnoreListQKTopMemo")->setPlainText(u"  a.example   b.example  "_s);
    });
    // Runs of spaces, and those at the ends, must not produce empty entries.
    EXPECT_EQ(host.Ignored, QStringList({u"a.example"_s, u"b.example"_s}));
}

TEST_F(OptionsApplyTest, HotKeysAreRegisteredAgainOnlyAfterTheyChanged)
{
    options.OpenCloseHK = u"SC 79"_s;
    // The script answers the hot key window that the button below opens, so it has to exist before
    // the click. It picks item 3 of the modifiers and the letter D, whose index counts from A: 'D'
    // - 'A' is 3. The registration further down shows the letter's character code, 68.
    HotKeyWindowScript script({[](TSetHotKeyForm &window) {
        window.ModComboBox->setCurrentIndex(3);
        window.KeyCodeComboBox->setCurrentIndex('D' - 'A');
        window.OkSpeedButton->click();
    }});
    QList<int> registrations;
    const auto registered = [&] {
        return int(services.MainWindow.callsStartingWith(u"RegisterGlobalHotKey"_s).size());
    };
    // The Apply button leaves the window open, so three applies can follow one another in one
    // window. The counts add up because nothing is cleared: 0 after an untouched apply, 1 after
    // the key was changed, and still 1 after the third, since an apply takes the new key as the
    // known one.
    execute(17, [&](TOptionsForm &form) {
        form.ApplySpeedButton->click();
        registrations.append(registered());
        form.findChild<QPushButton *>(u"OpenCloseHKBitBtn"_s)->click();
        form.ApplySpeedButton->click();
        registrations.append(registered());
        form.ApplySpeedButton->click();
        registrations.append(registered());
    });
    EXPECT_EQ(registrations, QList<int>({0, 1, 1}));
    EXPECT_EQ(services.MainWindow.callsStartingWith(u"RegisterGlobalHotKey"_s),
              QStringList{u"RegisterGlobalHotKey(1, 3, 68)"_s});
    EXPECT_EQ(host.callsStartingWith(u"ApplyHotKeyShortcuts"_s).size(), 1);
}

TEST_F(OptionsApplyTest, TypedTextsAreTidiedAndTheCategoriesFollowTheSaveFolder)
{
    const QString file = folders.root() + u"nodelist.xml"_s;
    TMyNodeList categories(file, AppContext().ProgramDir, u"/old/"_s);
    // The nodes belong to the list and are changed in place, so these pointers show the new
    // folders after the OK. "Music" lies below the old save folder and "Elsewhere" outside it.
    const TMyNode *music = categories.AddNode(-1, 1, 2, u"Music"_s, u"/old/music/"_s, QString(), 0, 0);
    const TMyNode *elsewhere =
        categories.AddNode(-1, 1, 2, u"Elsewhere"_s, u"/elsewhere/"_s, QString(), 0, 0);
    services.MainWindow.CategoryTree = &categories;
    // Must be the folder the music category lies under: the part of its path that equals the old
    // save folder is what gets replaced.
    options.DefaultSaveFolder = u"/old/"_s;
    QString folderShown;
    pressOK(
        [](TOptionsForm &form) {
            control<QPlainTextEdit>(form, "DownloadExtensionsMemo")->setPlainText(u"  ZIP ISO \n"_s);
            control<QPlainTextEdit>(form, "IgnoreURLwithMemo")->setPlainText(u"\n example.org "_s);
            // The blanks at both ends go and a closing slash is added, so the folder becomes
            // "/data/dl/" in the box, in the options and in front of "music/".
            form.SaveToComboBox->setEditText(u" /data/dl "_s);
        },
        [&](TOptionsForm &form) { folderShown = form.SaveToComboBox->currentText(); });
    EXPECT_EQ(options.DownloadExtensions, u"ZIP ISO");
    EXPECT_EQ(options.IgnoreURLFromSites, u"example.org");
    EXPECT_EQ(options.DefaultSaveFolder, u"/data/dl/");
    EXPECT_EQ(folderShown, u"/data/dl/");
    EXPECT_EQ(music->SaveTo, u"/data/dl/music/");
    EXPECT_EQ(elsewhere->SaveTo, u"/elsewhere/");
}

TEST_F(OptionsApplyTest, EmptyFieldsSwitchTheirBoxesOff)
{
    TProxyList proxies(folders.dataDir() + u"plsh.dat"_s);
    TProxyEntry entry;
    entry.Server = u"one.test"_s;
    proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, entry));
    services.MainWindow.Proxies = &proxies;
    options.UseHTTPProxy = options.UseFTPProxy = true;
    options.HTTPProxyServerID = 1;
    options.FTPProxyServerID = 1;
    options.UseDialUpMinSpeed = options.UseCallBack = options.UseProxyLocalAddressBypass = true;
    options.DialUpMinSpeed = 28800;
    options.CallBackNumber = u"555"_s;
    options.ProxyBypassAddresses = u"<local>"_s;
    std::map<QString, QString> after;
    pressOK(
        [](TOptionsForm &form) {
            // Each field is emptied in its own way: a speed of 0 counts as none, a number of
            // blanks counts as empty, the bypass list is cleared, and the FTP server loses its
            // selection. The HTTP server isn't touched, which shows that its box and ID stay.
            control<QComboBox>(form, "DialUpMinSpeedComboBox")->setEditText(u"0"_s);
            control<QLineEdit>(form, "CallbackEdit")->setText(u"  "_s);
            control<QLineEdit>(form, "ProxyBypassAddressesEdit")->clear();
            control<QComboBox>(form, "FTPProxyServerComboBox")->setCurrentIndex(-1);
        },
        [&](TOptionsForm &form) {
            for (const char *name :
                 {"UseDialUpMinSpeedCheckBox", "DialUpMinSpeedComboBox", "CallbackCheckBox",
                  "UseProxyLocalAddressBypassCheckBox", "ProxyBypassAddressesEdit", "UseFTPProxyCheckBox",
                  "UseHTTPProxyCheckBox"})
                after[QLatin1String(name)] = shown(form, QLatin1String(name));
        });
    // An emptied bypass list is filled again with a standard one while its box is cleared, whereas
    // the speed of 0 turns into an empty text.
    const std::map<QString, QString> expected = {
        {u"UseDialUpMinSpeedCheckBox"_s, u"cleared"_s},
        {u"DialUpMinSpeedComboBox"_s, QString()},
        {u"CallbackCheckBox"_s, u"cleared"_s},
        {u"UseProxyLocalAddressBypassCheckBox"_s, u"cleared"_s},
        {u"ProxyBypassAddressesEdit"_s, u"<local> 10.0.0.* 192.168.*.*"_s},
        {u"UseFTPProxyCheckBox"_s, u"cleared"_s},
        {u"UseHTTPProxyCheckBox"_s, u"ticked"_s},
    };
    EXPECT_EQ(after, expected);
    EXPECT_FALSE(options.UseDialUpMinSpeed);
    EXPECT_EQ(options.DialUpMinSpeed, 0);
    EXPECT_FALSE(options.UseCallBack);
    EXPECT_FALSE(options.UseProxyLocalAddressBypass);
    EXPECT_EQ(options.ProxyBypassAddresses, u"<local> 10.0.0.* 192.168.*.*");
    EXPECT_FALSE(options.UseFTPProxy);
    EXPECT_TRUE(options.UseHTTPProxy);
    EXPECT_EQ(options.HTTPProxyServerID, 1);
}

TEST_F(OptionsApplyTest, WatchedProgramsAreKeptWhileTheirEditShowsNoList)
{
    host.NetworkWatching = true;
    options.SpeedMode = 3;
    options.SmartPrograms = u"firefox"_s;
    // With type 1 the edit is disabled and the stored list must survive the OK. With type 0 it can
    // be typed in, and the new list is stored without the blanks around it.
    const std::pair<int, const char *> cases[] = {{1, "firefox"}, {0, "firefox curl"}};
    for (const auto &[smartType, stored] : cases) {
        SCOPED_TRACE(smartType);
        options.SmartType = smartType;
        options.SmartPrograms = u"firefox"_s;
        pressOK([](TOptionsForm &form) {
            // setText would work on a disabled edit too, so the test asks first and types just
            // where a user could.
            if (form.SmartProgramsEdit->isEnabled())
                form.SmartProgramsEdit->setText(u" firefox curl "_s);
        });
        EXPECT_EQ(options.SmartPrograms, QLatin1String(stored));
    }
}

TEST_F(OptionsApplyTest, CloudCategoriesSwitchedOnNeedTheProgramStartedAgain)
{
    const QString file = folders.root() + u"nodelist.xml"_s;
    // The cloud folder is given to the list as a fixed record, so the result doesn't depend on
    // what is installed on the machine running the test.
    const TNodeListEnvironment dropbox{
        .LanguageName = {}, .CloudFolders = [] {
            return QStringList{u"<CLID>61</CLID><CLNAME>Dropbox</CLNAME><CLICONINDEX>1</CLICONINDEX>"
                               "<CLFOLDER>/home/user/Dropbox/</CLFOLDER>"_s};
        }};
    TMyNodeList categories(file, QStringLiteral(TARVELO_SOURCE_DIR "/data/"), u"/dl/"_s, dropbox);
    ASSERT_TRUE(categories.FindNode(6));
    services.MainWindow.CategoryTree = &categories;
    struct Case
    {
        const char *what;
        bool on;
        QStringList messages;
        QStringList rebuilds;
    };
    // The rows build on each other. Switching off takes effect at once and rebuilds the tree, the
    // second row finds nothing to change, and switching on brings a message instead of a rebuild.
    // The list nevertheless reports the clouds as enabled straight after that OK.
    const Case cases[] = {
        {"off", false, {}, {"RebuildCategoryTree(0)"}},
        {"unchanged", false, {}, {}},
        {"on", true, {"ShowMessageBox(2, gm13051, um14340, 30, OK, OK)"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        services.MainWindow.Calls.clear();
        mainForm.Calls.clear();
        EXPECT_TRUE(pressOK([&](TOptionsForm &form) { tick(form, "UseCloudsCheckBox", c.on); }));
        EXPECT_EQ(messages(), c.messages);
        EXPECT_EQ(mainForm.callsStartingWith(u"RebuildCategoryTree"_s), c.rebuilds);
        bool canReset = false;
        EXPECT_EQ(categories.GetCloudsEnabled(canReset), c.on);
    }
}

// The controls outside the window's table, each changed by the user.
TEST_F(OptionsApplyTest, ControlsWithRulesOfTheirOwnReachTheirOptions)
{
    options.UseAutoFU = true;
    options.FUInterval = 5;
    options.HTTPVer = u"HTTP/1.1"_s;
    EXPECT_TRUE(pressOK([](TOptionsForm &form) {
        tick(form, "IShowSplashCheckBox", false);
        tick(form, "UseHTTP1_1CheckBox", false);
        tick(form, "UseFTPPasvModeCheckBox", true);
        tick(form, "UseSilentUpdateCheckBox", true);
        auto *letters = control<QComboBox>(form, "ForceStartLetterComboBox");
        letters->setCurrentIndex(letters->findText(u"F"_s));
        // The position in the list isn't the stored value: item 6 stands for a period of 48.
        control<QComboBox>(form, "LastNewsPeriodComboBox")->setCurrentIndex(6);
        auto *sounds = control<QTreeWidget>(form, "SoundsListView");
        // Row 2 of the sounds belongs to the "all done" file and to UsePartSounds[2]. The file
        // name is in column 1, while the tick sits in column 0.
        sounds->topLevelItem(2)->setText(1, u"/snd/done.wav"_s);
        sounds->topLevelItem(2)->setCheckState(0, Qt::Checked);
        control<QListWidget>(form, "DayShRxCheckListBox")->item(6)->setCheckState(Qt::Checked);
    }));
    // The splash choice is read from the host's settings store as text, not from a member of the
    // options.
    EXPECT_EQ(host.Store.ReadSetting(u"IShowSplash"_s), u"0");
    EXPECT_EQ(options.HTTPVer, u"HTTP/1.0");
    EXPECT_TRUE(options.UseFTPPASVMode);
    // Ticking passive mode sets this second flag along with the option.
    EXPECT_TRUE(options.HadAutoSetPasvMode);
    EXPECT_TRUE(options.UseSilentUpdate);
    EXPECT_EQ(options.ForceStartDownloadLetter, 'F');
    EXPECT_EQ(options.LastNewsPeriod, 48);
    EXPECT_EQ(options.SndAllDone, u"/snd/done.wav");
    EXPECT_TRUE(options.UsePartSounds[2]);
    EXPECT_EQ(options.SheduleDays, u"7");

    // Without a letter chosen, or the silent update offered, the options stay.
    EXPECT_TRUE(pressOK([](TOptionsForm &form) {
        // No selection must not overwrite the letter, so the 'F' stored by the first OK stays.
        control<QComboBox>(form, "ForceStartLetterComboBox")->setCurrentIndex(-1);
        tick(form, "IShowSplashCheckBox", true);
        tick(form, "UseFastUpdateCheckBox", false);
    }));
    EXPECT_EQ(options.ForceStartDownloadLetter, 'F');
    EXPECT_TRUE(options.UseSilentUpdate);
    EXPECT_EQ(host.Store.ReadSetting(u"IShowSplash"_s), u"1");
}
