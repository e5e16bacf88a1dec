// The scheduler page of the settings window: the counted downloads in the check boxes' captions, the
// controls each mode and each box offer, the date and time buttons, and the advanced scheduler plug-in.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "OptionsFormFixture.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "integration/PluginFolders.h"
#include "integration/PluginManager.h"

using namespace Qt::StringLiterals;

namespace {

// Drives the settings window and checks how its scheduler page answers to stored options and to
// clicks. A test puts its options, downloads or plug-ins in place first, then passes execute() a
// page number and a callback that works on the open form. Controls are found by object name, and
// an unwanted change shows as an enabled ApplySpeedButton. Calls to the main window and to the
// plug-ins are recorded as text, so they are compared as whole strings.
constexpr int SchedulerPage = 13;

class OptionsSchedulerPageTest : public OptionsFormFixture
{
protected:
    // The body runs after the members are built, so the pointer refers to a finished list. The
    // fixture keeps ownership of it.
    OptionsSchedulerPageTest() { mainForm.Downloads = &downloads; }

    // The list takes ownership of the record. NextID is advanced by hand because the record is
    // pushed straight into Items.
    void addDownload(quint8 state, bool scheduled)
    {
        auto record = std::make_unique<TDownloadFileData>(0, &downloads, &options, false);
        record->ID = downloads.NextID++;
        record->State = state;
        record->Sheduled = scheduled ? 1 : 0;
        downloads.Items.push_back(std::move(record));
    }

    // Searches the whole form and gives null if no child has both this name and this type. The
    // QWidget default suits checks of visibility or enabling, where the exact control type doesn't
    // matter.
    template <typename Control = QWidget> static Control *control(TOptionsForm &form, const char *name)
    {
        return form.findChild<Control *>(QLatin1String(name));
    }
    static QCheckBox *box(TOptionsForm &form, const char *name) { return control<QCheckBox>(form, name); }
    static QPushButton *button(TOptionsForm &form, const char *name)
    {
        return control<QPushButton>(form, name);
    }

    TDownloadFileList downloads{&options};
};

QDateTime moment(int day, QTime time = QTime(0, 0))
{
    return QDateTime(QDate(2026, 5, day), time);
}

} // namespace

TEST_F(OptionsSchedulerPageTest, BothCaptionsCountTheDownloadsTheScheduleConcerns)
{
    const QString hint = mainForm.LanguageText(TLanguageSection::OptionsForm, 15331);
    struct Case
    {
        bool allDownloads;
        int paused;
        const char *count;
    };
    // The finished download added below is marked as scheduled, the paused ones are not. With all
    // downloads chosen, the three paused ones count and the finished one doesn't, giving 3 and
    // then 0. Otherwise the mark alone decides, so the count is 1 whatever the state.
    const Case cases[] = {{true, 3, "3"}, {true, 0, "0"}, {false, 3, "1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.paused);
        // The list outlives each pass, so records of the previous case would be counted again.
        downloads.Items.clear();
        for (int index = 0; index < c.paused; ++index)
            addDownload(StatePaused, false);
        addDownload(StateDownloaded, true);
        options.UseSheduleForAllDownloads = c.allDownloads;
        execute(SchedulerPage, [&](TOptionsForm &form) {
            EXPECT_EQ(box(form, "StartShCheckBox")->text(), u"Start downloads at  (downloads: %1)"_s.arg(c.count));
            EXPECT_EQ(box(form, "StopShCheckBox")->text(), u"Stop downloads at  (downloads: %1)"_s.arg(c.count));
            // The hint appears just for a count of 0; with any other count the tooltip has to be
            // empty.
            for (const char *name : {"StartShCheckBox", "StopShCheckBox"})
                EXPECT_EQ(box(form, name)->toolTip(), QLatin1String(c.count) == u"0" ? hint : QString()) << name;
            // Writing the captions while the page loads must not pass for a change by the user.
            EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
        });
    }

    // The box recounts at once, also on a page shown later.
    execute(0, [&](TOptionsForm &form) {
        // The last case left three paused downloads and one marked, finished one. Opened on page
        // 0, the caption carries no count yet; selecting the page gives 1, and switching to all
        // downloads gives 3.
        EXPECT_EQ(box(form, "StartShCheckBox")->text(), u"Start downloads at");
        form.TreeView->setCurrentItem(form.Nodes[SchedulerPage]);
        EXPECT_EQ(box(form, "StartShCheckBox")->text(), u"Start downloads at  (downloads: 1)");
        box(form, "UseSheduleForAllDownloadsCheckBox")->click();
        EXPECT_EQ(box(form, "StopShCheckBox")->text(), u"Stop downloads at  (downloads: 3)");
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
    });
}

TEST_F(OptionsSchedulerPageTest, EachModeShowsItsOwnChoiceOfTheDay)
{
    // The start has to be scheduled here, or the date controls checked as enabled further down
    // would be greyed out.
    options.UseStartShedule = true;
    options.SheduleMode = 1;
    execute(SchedulerPage, [&](TOptionsForm &form) {
        auto *when = control<QComboBox>(form, "ShedulerWhenComboBox");
        QWidget *date = control(form, "DateShPicker");
        QWidget *today = control(form, "CurrDateShSpeedButton");
        QWidget *days = control(form, "DayShRxCheckListBox");
        auto *label = control<QLabel>(form, "DayShLabel");
        EXPECT_TRUE(days->isVisible());
        EXPECT_FALSE(date->isVisible());
        EXPECT_EQ(label->text(), u"Days:");

        // The third mode needs neither a date nor days, so the shared label goes as well.
        when->setCurrentIndex(2);
        EXPECT_FALSE(date->isVisible());
        EXPECT_FALSE(days->isVisible());
        EXPECT_FALSE(label->isVisible());
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());

        // The label serves both modes: it comes back with another text instead of a second label
        // being shown.
        when->setCurrentIndex(0);
        EXPECT_TRUE(date->isVisible() && date->isEnabled());
        EXPECT_TRUE(today->isVisible() && today->isEnabled());
        EXPECT_FALSE(days->isVisible());
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), u"Date:");

        // Without a scheduled start the choice shows but cannot be made.
        box(form, "StartShCheckBox")->click();
        EXPECT_TRUE(date->isVisible());
        EXPECT_FALSE(date->isEnabled());
        // Mode and start box act independently: the mode decides what is visible, the box what is
        // enabled. A mode change must therefore not enable the days again.
        when->setCurrentIndex(1);
        EXPECT_TRUE(days->isVisible());
        EXPECT_FALSE(days->isEnabled());
    });
}

TEST_F(OptionsSchedulerPageTest, TheEndActionsAreOfferedWhileAStartOrAStopIsScheduled)
{
    struct Step
    {
        bool start;
        bool stop;
        bool endActions;
    };
    // The end actions need a start or a stop, so just the third step turns them off. From one step
    // to the next a single box changes, and the last step shows that they come back.
    const Step steps[] = {{true, true, true}, {false, true, true}, {false, false, false}, {true, false, true}};
    options.UseStartShedule = options.UseStopShedule = true;
    options.SheduledHangUp = true;
    execute(SchedulerPage, [&](TOptionsForm &form) {
        QCheckBox *hangUp = box(form, "HangUpShCheckBox");
        // Tag 1 keeps the hang-up box unchecked although the option is stored as true, and keeps
        // it disabled in all the steps below.
        ASSERT_EQ(hangUp->property("Tag").toInt(), 1); // no dial-up here
        EXPECT_FALSE(hangUp->isChecked());
        for (const Step &step : steps) {
            SCOPED_TRACE(testing::Message() << step.start << step.stop);
            box(form, "StartShCheckBox")->setChecked(step.start);
            box(form, "StopShCheckBox")->setChecked(step.stop);
            for (const char *name : {"ShutDownShCheckBox", "QuitShCheckBox", "SheduledUncheckFilesCheckBox"})
                EXPECT_EQ(box(form, name)->isEnabled(), step.endActions) << name;
            EXPECT_FALSE(hangUp->isEnabled());
            for (const char *name : {"ShedulerWhenComboBox", "TimeStartShPicker", "CurrTimeSh1SpeedButton"})
                EXPECT_EQ(control(form, name)->isEnabled(), step.start) << name;
            for (const char *name : {"TimeStopShPicker", "CurrTimeSh2SpeedButton", "AlwaysStopShCheckBox"})
                EXPECT_EQ(control(form, name)->isEnabled(), step.stop) << name;
        }

        hangUp->setProperty("Tag", 0); // with dial-up
        // The last step left the stop box unchecked. This click checks it and has the enabled
        // states worked out again, now with the changed Tag.
        box(form, "StopShCheckBox")->click();
        EXPECT_TRUE(hangUp->isEnabled());
    });
}

TEST_F(OptionsSchedulerPageTest, TheButtonsTakeTheTimeAndDayAndAChangedDateBarsEarlierDays)
{
    // Fixes the present at 10 May 2026, 12:34:56. The object has to live until the window is
    // closed, since the buttons read the time when clicked.
    const FakeClock clock(toDateTimeValue(moment(10, QTime(12, 34, 56))));
    options.SheduleDate = toDateTimeValue(moment(1));
    options.UseStartShedule = options.UseStopShedule = true;
    execute(SchedulerPage, [&](TOptionsForm &form) {
        auto *date = control<QDateEdit>(form, "DateShPicker");
        EXPECT_EQ(date->date(), QDate(2026, 5, 1)); // a past date stays as stored
        EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
        // Remembered to show that the lower limit isn't raised by loading a past date or by moving
        // to another past one.
        const QDate earliest = date->minimumDate();

        date->setDate(QDate(2026, 5, 3)); // kept for the apply to refuse
        EXPECT_EQ(date->date(), QDate(2026, 5, 3));
        EXPECT_EQ(date->minimumDate(), earliest);
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());

        // A date that isn't past raises the limit to today, the 10th. From then on the edit itself
        // corrects the 5th to the 10th.
        date->setDate(QDate(2026, 5, 20));
        EXPECT_EQ(date->minimumDate(), QDate(2026, 5, 10));
        date->setDate(QDate(2026, 5, 5));
        EXPECT_EQ(date->date(), QDate(2026, 5, 10));

        // Moves off the 10th first; otherwise the button would set the date already shown and
        // there would be no change to enable Apply.
        date->setDate(QDate(2026, 5, 20));
        form.ApplySpeedButton->setEnabled(false);
        button(form, "CurrDateShSpeedButton")->click();
        EXPECT_EQ(date->date(), QDate(2026, 5, 10));
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());

        const struct
        {
            const char *button;
            const char *picker;
        } times[] = {{"CurrTimeSh1SpeedButton", "TimeStartShPicker"}, {"CurrTimeSh2SpeedButton", "TimeStopShPicker"}};
        for (const auto &time : times) {
            // Reset for each button, so that the enabled state afterwards can come from this click
            // alone.
            form.ApplySpeedButton->setEnabled(false);
            button(form, time.button)->click();
            EXPECT_EQ(control<QTimeEdit>(form, time.picker)->time(), QTime(12, 34, 56)) << time.picker;
            EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
        }
    });
}

TEST_F(OptionsSchedulerPageTest, WithoutTheSchedulerPlugInItsCataloguePageIsOfferedWhenThereIsOne)
{
    const QString question = u"ShowMessageBox(3, Question, "_s +
                             mainForm.LanguageText(TLanguageSection::OptionsForm, 15353) +
                             u", 60, YES NO, YES)"_s;
    execute(SchedulerPage, [&](TOptionsForm &form) {
        auto *advanced = button(form, "AdvSchedulerBitBtn");
        // Drops whatever was recorded while the window opened. With an empty catalogue address the
        // click must then leave no call at all, not even the question.
        services.MainWindow.Calls.clear();
        form.PluginCataloguePage.clear();
        advanced->click();
        EXPECT_TRUE(services.MainWindow.Calls.isEmpty());

        form.PluginCataloguePage = u"https://plugins.test/catalogue"_s;
        // Holds one answer, for the first click. No ends the matter after the question, with
        // nothing opened.
        services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
        advanced->click();
        EXPECT_EQ(services.MainWindow.Calls, QStringList{question});

        services.MainWindow.Calls.clear();
        advanced->click(); // unanswered: the countdown's Yes
        // The language is added to the address as a query, and the question comes before the
        // opening.
        EXPECT_EQ(services.MainWindow.Calls,
                  QStringList({question, u"OpenWithApplication(https://plugins.test/catalogue?lng=English, )"_s}));
    });
}

TEST_F(OptionsSchedulerPageTest, TheSchedulerPlugInOpensItsOwnSettingsInTheInterfaceLanguage)
{
    const QString pluginDir = folders.root() + u"Plugins/"_s;
    makePluginFolder(pluginDir);
    // Two plug-ins are installed so that the button has to pick the scheduler among them; the
    // sound plug-in must get no call.
    installTestPlugin(u"sound"_s, pluginDir + u"a.so"_s);
    installTestPlugin(u"scheduler"_s, pluginDir + u"b.so"_s);
    const PluginJournal journal(folders.root() + u"journal.txt"_s);
    TPluginManager plugins(AppContext().ApplicationTitle, u"7.1.4.1737"_s);
    plugins.LoadPlugins(pluginDir, folders.root() + u"updates/"_s);
    ASSERT_EQ(plugins.Count(), 2);
    host.LoadedPlugins = &plugins;
    options.Language = u"English"_s;
    // Empties the journal of what loading wrote, leaving just the entries made by the click.
    journal.take();
    execute(0, [&](TOptionsForm &form) {
        // With an address set, a failed search for the plug-in would bring up the catalogue
        // question, which the last check would notice.
        form.PluginCataloguePage = u"https://plugins.test/catalogue"_s;
        // The window was opened on page 0, so the click also has to bring the scheduler page to
        // the front.
        button(form, "AdvSchedulerBitBtn")->click();
        EXPECT_EQ(form.ActivePage(), SchedulerPage);
    });
    // The language name arrives in lower case: English is sent as english.
    EXPECT_EQ(journal.take(), QStringList{SchedulerPluginID + u" ShowOptions <language>english</language>"_s});
    EXPECT_TRUE(services.MainWindow.callsStartingWith(u"ShowMessageBox"_s).isEmpty());
}
