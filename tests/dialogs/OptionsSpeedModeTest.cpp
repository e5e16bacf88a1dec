/*
 * Checks how the settings window's speed page turns stored limits into what its controls show and
 * back again. Limits are kept in bytes and shown in kilobytes; SelectSpeedMode lays the controls
 * out for a mode, and KeepShownSpeedModeValues carries what they show into the form's fields for
 * that mode. Changing the mode keeps the old mode's values before showing the new one's. The
 * fixture stores limits for modes 1 and 2, while mode 3 borrows those of mode 2 and adds a list of
 * watched programs. The last test goes through OK and looks at the options and the host instead of
 * the controls.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "OptionsFormFixture.h"

using namespace Qt::StringLiterals;

namespace {

QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int index = 0; index < box->count(); ++index)
        items.append(box->itemText(index));
    return items;
}

// The order is that of modes 0 to 3. The manual button is left out, so four times false does not
// mean that no button at all is ticked.
QList<bool> ticks(const TOptionsForm &form)
{
    return {form.UnlimitedRadioButton->isChecked(), form.AverageRadioButton->isChecked(),
            form.SlowRadioButton->isChecked(), form.SmartRadioButton->isChecked()};
}

// Differs from the factory list on purpose: the tests of the reset button need a list that can be
// reset.
const QString stored = u"firefox:80 chromium"_s;
// The leading blanks belong to the text the edit shows and are compared with it.
const QString unwatchedNote = u"                   Not available on this system"_s;

class OptionsSpeedModeTest : public OptionsFormFixture
{
protected:
    // Two limited modes with different values, so a mix-up shows: mode 1 has 1536 bytes, shown as
    // 2, with 4 sections, and mode 2 has 5120 bytes, shown as 5, with 2 sections. Eight sections
    // are the general maximum.
    OptionsSpeedModeTest()
    {
        options.MaxNumberSections = 8;
        options.SpeedModePar10 = 1536;
        options.SpeedModePar11 = 4;
        options.SpeedModePar20 = 5120;
        options.SpeedModePar21 = 2;
        options.SmartPrograms = stored;
    }

    // Opens the window and lays the speed-mode group out for the options' mode, as the load does.
    void executeInMode(qint32 mode, const std::function<void(TOptionsForm &)> &user)
    {
        // Must be set before execute, since the form is filled from the options when it opens.
        options.SpeedMode = mode;
        execute(2, [&](TOptionsForm &form) {
            form.SelectSpeedMode(options.SpeedMode, true);
            user(form);
        });
    }

    // Sets the entry and then emits activated() by hand, because a change made by the program does
    // not send that signal.
    static void chooseSmartEntry(TOptionsForm &form, int entry)
    {
        form.SmartModeComboBox->setCurrentIndex(entry);
        emit form.SmartModeComboBox->activated(entry);
    }
};

} // namespace

TEST_F(OptionsSpeedModeTest, TheStoredLimitShowsInWholeKilobytesRoundedHalfToEven)
{
    const std::pair<qint32, int> cases[] = {{1536, 2}, {2560, 2}, {3584, 4}, {1000, 1}, {0, 0}};
    for (const auto &[limit, shown] : cases) {
        SCOPED_TRACE(limit);
        options.SpeedModePar10 = limit;
        executeInMode(1, [&](TOptionsForm &form) {
            EXPECT_EQ(form.SMMaxSpeedSpinEdit->value(), shown);
            EXPECT_EQ(ticks(form), (QList<bool>{false, true, false, false}));
            EXPECT_EQ(form.ShownSpeedMode, 1);
            // Keeping takes the number in the box, not the stored limit, so the rounding sticks:
            // 1536 comes back as 2 * 1024 = 2048.
            form.KeepShownSpeedModeValues();
            EXPECT_EQ(form.AverageSpeedLimit, shown * 1024);
            EXPECT_EQ(form.AverageMaxSections, 4);
        });
    }
}

// Walks from average to slow, unlimited, average and smart. Every step reads both the controls,
// which show the new mode, and the fields, which hold what was typed for the one just left.
TEST_F(OptionsSpeedModeTest, EachLimitedModeKeepsWhatWasTypedForItWhileAnotherIsShown)
{
    executeInMode(1, [&](TOptionsForm &form) {
        form.SMMaxSpeedSpinEdit->setValue(10);
        form.SMMaxSectionsComboBox->setCurrentText(u"3"_s);
        form.ApplySpeedButton->setEnabled(false);

        form.SlowRadioButton->click();
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
        EXPECT_EQ(form.SMMaxSpeedSpinEdit->value(), 5);
        EXPECT_EQ(form.SMMaxSectionsComboBox->currentText(), u"2");
        // Nothing called the keeping here: the click on the other button did it, turning the typed
        // 10 into 10 * 1024 = 10240 before the controls were filled anew.
        EXPECT_EQ(form.AverageSpeedLimit, 10240);
        EXPECT_EQ(form.AverageMaxSections, 3);
        form.SMMaxSpeedSpinEdit->setValue(7);

        form.UnlimitedRadioButton->click();
        EXPECT_FALSE(form.SMMaxSpeedSpinEdit->isEnabled());
        EXPECT_FALSE(form.SMMaxSectionsComboBox->isEnabled());
        EXPECT_EQ(form.SMMaxSpeedSpinEdit->value(), 0);
        EXPECT_EQ(form.SMMaxSectionsComboBox->currentText(), u"8");

        form.AverageRadioButton->click();
        EXPECT_TRUE(form.SMMaxSpeedSpinEdit->isEnabled());
        EXPECT_EQ(form.SMMaxSpeedSpinEdit->value(), 10);
        EXPECT_EQ(form.SMMaxSectionsComboBox->currentText(), u"3");
        // Taken when the slow mode was left for unlimited; 7 was typed, while the sections stayed
        // at the stored 2.
        EXPECT_EQ(form.SlowSpeedLimit, 7 * 1024);
        EXPECT_EQ(form.SlowMaxSections, 2);

        // The smart mode shows the slow mode's values without offering them.
        form.SmartRadioButton->click();
        EXPECT_EQ(form.SMMaxSpeedSpinEdit->value(), 7);
        EXPECT_EQ(form.SMMaxSectionsComboBox->currentText(), u"2");
        EXPECT_FALSE(form.SMMaxSpeedSpinEdit->isEnabled());
        EXPECT_TRUE(form.SmartModeComboBox->isEnabled());
    });
}

// The stored 8 sections exceed the maximum of 3, so the list ends at 3 and the last entry is
// chosen. The field is lowered as well, not just the display.
TEST_F(OptionsSpeedModeTest, TheSectionsOfferedStopAtTheDownloadsMaximum)
{
    options.MaxNumberSections = 3;
    options.SpeedModePar11 = 8;
    executeInMode(1, [&](TOptionsForm &form) {
        EXPECT_EQ(itemsOf(form.SMMaxSectionsComboBox), (QStringList{"1", "2", "3"}));
        EXPECT_EQ(form.SMMaxSectionsComboBox->currentText(), u"3");
        EXPECT_EQ(form.AverageMaxSections, 3);
    });
}

TEST_F(OptionsSpeedModeTest, AModeWithoutAButtonLeavesEveryButtonUnticked)
{
    options.MaxNumberSections = 6;
    executeInMode(1, [&](TOptionsForm &form) {
        // The window was opened in mode 1, so a button is ticked at first and the change has to
        // remove that tick. Radio buttons that exclude each other do not normally allow all of
        // them to be off.
        form.SelectSpeedMode(4, true);
        EXPECT_EQ(ticks(form), (QList<bool>{false, false, false, false}));
        EXPECT_EQ(form.SMMaxSpeedSpinEdit->value(), 0);
        EXPECT_EQ(form.SMMaxSectionsComboBox->currentText(), u"6");
        EXPECT_FALSE(form.SMMaxSpeedSpinEdit->isEnabled());
        EXPECT_FALSE(form.SmartModeComboBox->isEnabled());
        EXPECT_TRUE(form.SmartProgramsEdit->isHidden());
        EXPECT_EQ(form.ShownSpeedMode, 4);
    });
}

// 3000000 kilobytes are 3072000000 bytes, more than the 2147483647 a signed 32-bit value can hold.
// The product has to be capped, as a wrapped one would come out negative.
TEST_F(OptionsSpeedModeTest, ALimitBeyondWhatABytesPerSecondValueHoldsIsKeptAtItsMaximum)
{
    executeInMode(2, [&](TOptionsForm &form) {
        form.SMMaxSpeedSpinEdit->setValue(3000000);
        form.KeepShownSpeedModeValues();
        EXPECT_EQ(form.SlowSpeedLimit, 2147483647);
    });
}

TEST_F(OptionsSpeedModeTest, TheWatchedProgramsAreOfferedOnlyWhereTheyCanBeWatched)
{
    // Entry 0 is the one that uses the program list, entry 1 hides its controls. Without network
    // watching, entry 0 still shows them, but disabled and with the note in place of the programs.
    struct Case
    {
        bool watching;
        int entry;
        bool shown;
        bool enabled;
        QString text;
    };
    const Case cases[] = {
        {false, 0, true, false, unwatchedNote},
        {false, 1, false, false, QString()},
        {true, 1, false, false, QString()},
        {true, 0, true, true, stored},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.watching << " " << c.entry);
        host.NetworkWatching = c.watching;
        options.SmartType = c.entry;
        executeInMode(3, [&](TOptionsForm &form) {
            // Setting the index alone does not lay the group out again, so SelectSpeedMode follows
            // to apply the entry.
            form.SmartModeComboBox->setCurrentIndex(c.entry);
            form.SelectSpeedMode(3, true);
            EXPECT_EQ(ticks(form), (QList<bool>{false, false, false, true}));
            EXPECT_FALSE(form.SmartModeComboBox->isHidden());
            EXPECT_FALSE(form.SmartProgramsLabel->isHidden());
            // The casts give the three different controls one common type, which the braced list
            // needs.
            for (QWidget *control : {static_cast<QWidget *>(form.SmartProgramsEdit),
                                     static_cast<QWidget *>(form.AddProgramBitBtn),
                                     static_cast<QWidget *>(form.ResetSmartProgramsBitBtn)}) {
                SCOPED_TRACE(control->objectName().toStdString());
                EXPECT_EQ(control->isHidden(), !c.shown);
            }
            EXPECT_EQ(form.SmartProgramsEdit->isEnabled(), c.enabled);
            EXPECT_EQ(form.AddProgramBitBtn->isEnabled(), c.enabled);
            EXPECT_EQ(form.SmartProgramsEdit->text(), c.text);
            // The stored list differs from the factory one: it may be reset.
            EXPECT_EQ(form.ResetSmartProgramsBitBtn->isEnabled(), c.enabled);
        });
        // The note is written into the same edit as the programs, so this makes sure that it never
        // replaces the stored list.
        EXPECT_EQ(options.SmartPrograms, stored);
    }
}

TEST_F(OptionsSpeedModeTest, TheResetButtonFollowsWhetherTheListDiffersFromTheFactoryOne)
{
    host.NetworkWatching = true;
    options.SmartType = 1;
    executeInMode(3, [&](TOptionsForm &form) {
        form.SmartModeComboBox->setCurrentIndex(1);
        form.SelectSpeedMode(3, true);
        // The window starts with the list hidden. Choosing entry 0 must bring the edit up enabled
        // without the mode being chosen again.
        chooseSmartEntry(form, 0);
        EXPECT_FALSE(form.SmartProgramsEdit->isHidden());
        EXPECT_TRUE(form.SmartProgramsEdit->isEnabled());

        form.ApplySpeedButton->setEnabled(false);
        form.ResetSmartProgramsBitBtn->click();
        // The factory list is read from the edit after the reset, which keeps its contents out of
        // the test.
        const QString factory = form.SmartProgramsEdit->text();
        EXPECT_FALSE(factory.isEmpty());
        EXPECT_NE(factory, stored);
        EXPECT_FALSE(form.ResetSmartProgramsBitBtn->isEnabled());
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());

        // One more program makes the list differ again, and the reset button has to notice it from
        // the text alone.
        form.SmartProgramsEdit->setText(factory + u" wget"_s);
        EXPECT_TRUE(form.ResetSmartProgramsBitBtn->isEnabled());
        chooseSmartEntry(form, 1);
        EXPECT_TRUE(form.SmartProgramsEdit->isHidden());
        EXPECT_TRUE(form.ResetSmartProgramsBitBtn->isHidden());
    });
}

TEST_F(OptionsSpeedModeTest, AnAddedProgramIsAppendedByItsFileNameAndASwitchDropsTheEdit)
{
    host.NetworkWatching = true;
    options.SmartType = 0;
    // Two answers for three clicks; the third click finds none and counts as cancelled, so it adds
    // nothing.
    mainForm.PickersFake.OpenFileAnswers = {u"/usr/bin/firefox-esr"_s, u"/opt/brave/brave"_s};
    executeInMode(3, [&](TOptionsForm &form) {
        form.SmartModeComboBox->setCurrentIndex(0);
        form.SelectSpeedMode(3, true);
        form.AddProgramBitBtn->click();
        form.AddProgramBitBtn->click();
        EXPECT_EQ(form.SmartProgramsEdit->text(), stored + u" firefox-esr brave"_s);
        form.AddProgramBitBtn->click(); // cancelled
        EXPECT_EQ(form.SmartProgramsEdit->text(), stored + u" firefox-esr brave"_s);

        // The list has no field that keeps it across a change of mode. Coming back fills the edit
        // from the options again, and the two added names are gone.
        form.AverageRadioButton->click();
        form.SmartRadioButton->click();
        EXPECT_EQ(form.SmartProgramsEdit->text(), stored);
    });
    // Three equal calls: the dialog starts in /usr/bin each time, even after a program was picked
    // from /opt/brave.
    EXPECT_EQ(mainForm.PickersFake.Calls,
              QStringList(3, u"ChooseOpenFile(Choose a program, , /usr/bin, true)"_s));
}

TEST_F(OptionsSpeedModeTest, AChosenConnectionTypesLimitsShowInTheShownMode)
{
    // The prompt takes entry 0 of the combo box, so entry 2 stands for the second element of this
    // list.
    options.ConnectionTypes = {{.Name = "Modem", .SpeedText = "56000"},
                               {.Name = "Fibre",
                                .SpeedText = "1000000",
                                .MaxSections = 6,
                                .AverageSpeedLimit = 65536,
                                .AverageMaxSections = 5,
                                .SlowSpeedLimit = 32768,
                                .SlowMaxSections = 3}};
    services.MainWindow.MessageBoxAnswers = {MessageBoxOK};
    executeInMode(1, [&](TOptionsForm &form) {
        form.TypeSpeedComboBox->clear();
        form.TypeSpeedComboBox->addItems({u"-= prompt =-"_s, u"Modem"_s, u"Fibre"_s});
        form.TypeSpeedComboBox->setCurrentIndex(1);
        form.LastConnectionTypeIndex = 1;
        // A typed limit that differs from the stored one, so the new type's values have something
        // to replace.
        form.SMMaxSpeedSpinEdit->setValue(10);
        form.TypeSpeedComboBox->setCurrentIndex(2);
        emit form.TypeSpeedComboBox->activated(2);
        // 65536 / 1024 = 64: the chosen type's limit for the mode on show. Its slow values are not
        // the ones displayed.
        EXPECT_EQ(form.SMMaxSpeedSpinEdit->value(), 64);
        EXPECT_EQ(form.SMMaxSectionsComboBox->currentText(), u"5");
        EXPECT_EQ(form.AverageSpeedLimit, 65536);
    });
}

// The manual mode the main window's slider sets has its own button: the page opens with it ticked, an
// apply keeps the mode and the slider, and another mode chosen hides the slider.
TEST_F(OptionsSpeedModeTest, TheManualModeInForceIsTickedAndKeptOrLeftByTheApply)
{
    options.SpeedMode = 4;
    QStringList ticked;
    // Uses execute directly and not executeInMode, so that the page's own loading has to tick the
    // button.
    execute(2, [&](TOptionsForm &form) {
        // Searches the whole form, so a second ticked radio button on another page would fail the
        // comparison too.
        for (QRadioButton *button : form.findChildren<QRadioButton *>())
            if (button->isChecked())
                ticked.append(button->objectName());
        EXPECT_FALSE(form.ManualRadioButton->isHidden());
        EXPECT_EQ(form.ManualRadioButton->text(), u"&Manual"_s);
        EXPECT_FALSE(form.SMMaxSpeedSpinEdit->isEnabled());
        form.OkSpeedButton->click();
    });
    EXPECT_EQ(ticked, QStringList{u"ManualRadioButton"_s});
    EXPECT_EQ(options.SpeedMode, 4);
    // OK without a change still tells the host to show the slider, exactly once.
    EXPECT_EQ(host.callsStartingWith(u"ShowSpeedTrackBar"_s), QStringList{u"ShowSpeedTrackBar(true)"_s});

    host.Calls.clear();
    // Starts from the mode 4 that the first OK left in the options; choosing slow then has to
    // store 2 and hide the slider.
    execute(2, [&](TOptionsForm &form) {
        form.SlowRadioButton->click();
        form.OkSpeedButton->click();
    });
    EXPECT_EQ(options.SpeedMode, 2);
    EXPECT_EQ(host.callsStartingWith(u"ShowSpeedTrackBar"_s), QStringList{u"ShowSpeedTrackBar(false)"_s});
}
