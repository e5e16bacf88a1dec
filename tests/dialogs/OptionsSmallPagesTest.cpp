// The settings window's small pages: the questions and notices before a risky choice, the boxes that
// enable others, the sub-folder examples, the own user agent and the links.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "OptionsFormFixture.h"
#include "dialogs/OptionsControls.h"
#include "dialogs/OptionsPages.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"

using namespace Qt::StringLiterals;

namespace {

// Looks a control up by its object name and its type together. findChild gives null when either
// does not match, and the tests use the result at once, so a control renamed or given another
// class crashes the test instead of failing a check.
template <typename Control> Control *optionsSmallPagesControl(const TOptionsForm &form, const char *name)
{
    return form.findChild<Control *>(QLatin1String(name));
}

class OptionsSmallPagesTest : public OptionsFormFixture
{
protected:
    // Takes the two user messages from the English language file into the main form's texts. The
    // form and box() then read the same wording through LanguageText, and the comparisons follow
    // the language file rather than a copy of it here.
    OptionsSmallPagesTest()
    {
        TLanguage english;
        english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
        for (int id : {14066, 14340})
            mainForm.LanguageTexts[{TLanguageSection::UserMessages, id}] =
                english.GetText(TLanguageSection::UserMessages, id);
    }
    // The message boxes recorded so far, in the order they were shown. The record grows across
    // several openings of the window, which is why tests that loop clear Calls before each round.
    QStringList boxes() const { return services.MainWindow.callsStartingWith(u"ShowMessageBox"_s); }
    // Builds the line the fake main window records for one message box. The recorded line puts the
    // seconds before the buttons, unlike the parameters here. A textArgs that is not empty is the
    // finished text and replaces the looked-up one whole; textId then plays no part.
    QString box(int icon, int caption, TLanguageSection section, int textId, const QString &buttons,
                const QString &defaultButton, int seconds, const QString &textArgs = {}) const
    {
        const QString shownText = textArgs.isEmpty() ? mainForm.LanguageText(section, textId) : textArgs;
        // Each arg call fills the lowest-numbered places still open, so the chain has to keep this
        // order: icon in 1, caption and text in 2 and 3, seconds in 4, buttons in 5 and 6.
        return u"ShowMessageBox(%1, %2, %3, %4, %5, %6)"_s.arg(icon)
            .arg(mainForm.LanguageText(TLanguageSection::GeneralMessages, caption), shownText)
            .arg(seconds)
            .arg(buttons, defaultButton);
    }
    // Uses click() rather than setChecked(), because only a click emits clicked() as a user's
    // does. It toggles, so the result depends on the state the box was loaded with.
    void clickBox(TOptionsForm &form, const char *name)
    {
        optionsSmallPagesControl<QCheckBox>(form, name)->click();
    }

    // The sub-folder examples print this day as 2023_03_15; another value here changes the texts
    // they are compared with.
    FakeClock clock{45000.5}; // 2023-03-15
};

} // namespace

// The option is set once, ahead of the loop, and the steps never apply a change. Each case
// therefore opens with the icon box ticked, and the click is an attempt to turn it off.
TEST_F(OptionsSmallPagesTest, TurningTheTrayIconOffAsksOnlyWhileTheWindowCloseMinimisesIntoIt)
{
    options.ShowTrayIcon = true;
    struct Case
    {
        bool minimiseOnClose;
        QList<int> answers;
        bool trayIconAfter;
        bool asked;
    };
    // No answer stands for the countdown, which gives the default No.
    const Case cases[] = {{true, {MessageBoxNo}, true, true},
                          {true, {}, true, true},
                          {true, {MessageBoxYes}, false, true},
                          {false, {}, false, false}};
    for (const Case &c : cases) {
        // An empty answer list is traced as -1, which keeps the countdown case apart from the one
        // answered No.
        SCOPED_TRACE(testing::Message() << c.minimiseOnClose << " " << c.answers.value(0, -1));
        options.UseMinimizeToTrayOnClose = c.minimiseOnClose;
        services.MainWindow.MessageBoxAnswers = c.answers;
        services.MainWindow.Calls.clear();
        execute(0, [&](TOptionsForm &form) {
            clickBox(form, "ShowTrayIconCheckBox");
            EXPECT_EQ(optionsSmallPagesControl<QCheckBox>(form, "ShowTrayIconCheckBox")->isChecked(),
                      c.trayIconAfter);
            // The animation box is usable just while the icon box is ticked, so a refused change
            // has to leave it enabled too.
            EXPECT_EQ(optionsSmallPagesControl<QCheckBox>(form, "ShowTrayIconAnimationCheckBox")->isEnabled(),
                      c.trayIconAfter);
            // After a No the tick is back where it was loaded, and Apply must stay disabled
            // although the box was clicked.
            EXPECT_EQ(form.ApplySpeedButton->isEnabled(), !c.trayIconAfter) << "changed only when it differs";
        });
        // Text 15032 is a template that takes 15031 and then 15030. The finished sentence is
        // handed over as textArgs, since the template alone would not match what was shown.
        const QString question =
            box(MessageBoxQuestion, 13054, TLanguageSection::OptionsForm, 15032, u"YES NO"_s, u"NO"_s, 60,
                FormatTemplate(mainForm.LanguageText(TLanguageSection::OptionsForm, 15032),
                               mainForm.LanguageText(TLanguageSection::OptionsForm, 15031),
                               mainForm.LanguageText(TLanguageSection::OptionsForm, 15030)));
        EXPECT_EQ(boxes(), c.asked ? QStringList{question} : QStringList{});
    }
}

// The examples in the sub-folder list contain the save folder, so typing into the folder box has
// to rewrite them. Typing /x after /srv/old gives /srv/old/x, and the date example becomes
// /srv/old/x/2023_03_15/.
TEST_F(OptionsSmallPagesTest, ATypedSaveFolderRewritesTheExamplesAndKeepsTheChosenEntry)
{
    options.DefaultSaveFolder = u"/srv/old"_s;
    options.UseSubFolderType = 4;
    execute(5, [&](TOptionsForm &form) {
        auto *subFolders = optionsSmallPagesControl<QComboBox>(form, "UseSubFolderTypeComboBox");
        EXPECT_EQ(subFolders->itemText(2), u"A subfolder named after the date (/srv/old/2023_03_15/)") << "loaded";
        // Switched off by hand, so that finding it enabled at the end can only come from the
        // typing.
        form.ApplySpeedButton->setEnabled(false);
        QTest::keyClicks(form.SaveToComboBox->lineEdit(), u"/x"_s);
        // Replacing the texts of a combo box can lose its selection; the entry loaded from the
        // options has to survive every keystroke.
        EXPECT_EQ(subFolders->currentIndex(), 4);
        EXPECT_EQ(subFolders->itemText(2), u"A subfolder named after the date (/srv/old/x/2023_03_15/)");
        EXPECT_EQ(subFolders->itemText(4),
                  u"Subfolders after the address with the site (/srv/old/x/www.example.com/download/)");
        EXPECT_EQ(subFolders->itemText(5), u"A subfolder named after the site (/srv/old/x/www.example.com/)");
        // This entry names no folder and has to stay as it is while its neighbours are rewritten.
        EXPECT_EQ(subFolders->itemText(3), u"The folder chosen last becomes the default");
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
    });
}

TEST_F(OptionsSmallPagesTest, ReservingDiskSpaceTakesAYes)
{
    struct Case
    {
        int answer;
        bool reserved;
    };
    // Both answers start from an option that is off, so the click asks to turn it on. Cancel takes
    // the tick back and leaves nothing to apply; Yes keeps it and enables Apply.
    for (const Case &c : {Case{MessageBoxCancel, false}, Case{MessageBoxYes, true}}) {
        SCOPED_TRACE(c.answer);
        options.UseReserveDiskSpace = false;
        services.MainWindow.MessageBoxAnswers = {c.answer};
        services.MainWindow.Calls.clear();
        execute(5, [&](TOptionsForm &form) {
            clickBox(form, "UseReserveDiskSpaceCheckBox");
            EXPECT_EQ(optionsSmallPagesControl<QCheckBox>(form, "UseReserveDiskSpaceCheckBox")->isChecked(),
                      c.reserved);
            EXPECT_EQ(form.ApplySpeedButton->isEnabled(), c.reserved);
        });
        // The question is the same whichever answer follows, with Cancel as the default after 60
        // seconds.
        EXPECT_EQ(boxes(), QStringList{box(MessageBoxQuestion, 13054, TLanguageSection::OptionsForm, 15139,
                                           u"YES CANCEL"_s, u"CANCEL"_s, 60)});
    }
}

// A .delnodes file beside the category list decides whether the reset button is offered. Unticking
// the clouds box hides the button, and ticking it again may bring it back only if the file was
// there; the last part then carries out the reset.
TEST_F(OptionsSmallPagesTest, TheCloudsResetComesBackWithItsBoxOnlyWhenItWasOffered)
{
    const QString file = folders.root() + u"nodelist.xml"_s;
    // The fake main window is given just the address of this list, so it has to stay alive until
    // the last execute below.
    TMyNodeList categories(file, AppContext().ProgramDir, u"/dl/"_s);
    services.MainWindow.CategoryTree = &categories;
    for (bool offered : {true, false}) {
        SCOPED_TRACE(offered);
        // The first round leaves its file behind, as nobody presses the reset there. Without this
        // removal the second round would still find an offer.
        QFile::remove(file + u".delnodes"_s);
        if (offered)
            folders.writeFile(u"nodelist.xml.delnodes"_s, "<ID>3</ID>");
        execute(6, [&](TOptionsForm &form) {
            auto *reset = optionsSmallPagesControl<QPushButton>(form, "ResetCloudsBitBtn");
            clickBox(form, "UseCloudsCheckBox");
            EXPECT_TRUE(reset->isHidden());
            clickBox(form, "UseCloudsCheckBox");
            // isHidden() reports the button's own hidden flag, whereas isVisible() would also be
            // false when a parent is not shown.
            EXPECT_EQ(reset->isHidden(), !offered);
            EXPECT_FALSE(form.ApplySpeedButton->isEnabled()) << "the box alone changes nothing to apply";
        });
    }

    // Drops what the loop recorded, so the list compared at the end holds the reset's own notice
    // and nothing else.
    services.MainWindow.Calls.clear();
    folders.writeFile(u"nodelist.xml.delnodes"_s, "<ID>3</ID>");
    execute(6, [&](TOptionsForm &form) {
        auto *reset = optionsSmallPagesControl<QPushButton>(form, "ResetCloudsBitBtn");
        reset->click();
        EXPECT_TRUE(reset->isHidden());
        EXPECT_EQ(reset->property("Tag").toInt(), 0);
    });
    // The reset takes the file away, and with it the reason to offer the button at the next
    // opening.
    EXPECT_FALSE(QFile::exists(file + u".delnodes"_s));
    EXPECT_EQ(boxes(), QStringList{box(MessageBoxInformation, 13051, TLanguageSection::UserMessages, 14340, u"OK"_s,
                                       u"OK"_s, 30)});
}

// The click is answered with a notice and the tick does not stay. The update button is pressed in
// the same opening, and the single entry in boxes() shows that it brings no message of its own.
TEST_F(OptionsSmallPagesTest, HangingUpCannotBeChosenWithoutDialUp)
{
    options.AutoHangUp = false;
    execute(10, [&](TOptionsForm &form) {
        clickBox(form, "AutoHangUpCheckBox");
        EXPECT_FALSE(optionsSmallPagesControl<QCheckBox>(form, "AutoHangUpCheckBox")->isChecked());
        optionsSmallPagesControl<QPushButton>(form, "CheckForUpdateBitBtn")->click();
    });
    EXPECT_EQ(boxes(), QStringList{box(MessageBoxInformation, 13051, TLanguageSection::UserMessages, 14066, u"OK"_s,
                                       u"OK"_s, 30)});
    EXPECT_EQ(host.callsStartingWith(u"FastUpdate"_s), QStringList{u"FastUpdateActionExecute()"_s});
}

// The own agent is the last entry of the list and the one that makes the box editable. Both
// starts, a listed agent and the own one, go through the same steps and must end alike.
TEST_F(OptionsSmallPagesTest, TheOwnUserAgentIsTypedInTheBoxAndTheOthersAreChosenFromTheList)
{
    options.UserAgents[OwnUserAgentSlot] = u"MyAgent/1.0"_s;
    for (qint32 stored : {0, OwnUserAgentSlot}) {
        SCOPED_TRACE(stored);
        options.UserAgentIndex = stored;
        execute(4, [&](TOptionsForm &form) {
            QComboBox &agents = *form.UserAgentComboBox;
            EXPECT_EQ(agents.isEditable(), stored == OwnUserAgentSlot);
            EXPECT_FALSE(form.UserAgentUpdateThreadedTimer->isActive()) << "the load starts no timer";

            const int own = agents.count() - 1;
            agents.setCurrentIndex(own);
            // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the
            // user, so the test sends it itself.
            emit agents.activated(own);
            EXPECT_TRUE(agents.isEditable());
            EXPECT_EQ(agents.currentText(), u"MyAgent/1.0");
            EXPECT_TRUE(form.UserAgentUpdateThreadedTimer->isActive());
            // Stands for a text that changed after the choice. The timer's handler has to put the
            // stored agent back, move the focus to the box and stop the timer.
            agents.setEditText(u"rebuilt"_s);
            // Called directly, which makes the test independent of the timer's interval.
            form.UserAgentUpdateThreadedTimerTimer();
            EXPECT_EQ(agents.currentText(), u"MyAgent/1.0");
            // The focus may be reported on the combo box or on the line edit inside it; either one
            // lets the user type.
            EXPECT_TRUE(form.focusWidget() == &agents || form.focusWidget() == agents.lineEdit());
            EXPECT_FALSE(form.UserAgentUpdateThreadedTimer->isActive());

            agents.setCurrentIndex(NoUserAgentItem);
            emit agents.activated(NoUserAgentItem);
            EXPECT_FALSE(agents.isEditable());
            EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
        });
    }
}

// Periods 1 and 5 sit at items 0 and 4, one below their value, while 24 comes right after them at
// item 5. The period box can be used only while the news option is on.
TEST_F(OptionsSmallPagesTest, TheNewsPeriodAndTheIgnoreListsFollowTheirOptions)
{
    struct Case
    {
        qint32 period;
        int item;
    };
    for (const Case &c : {Case{5, 4}, Case{24, 5}, Case{1, 0}}) {
        options.LastNewsPeriod = c.period;
        options.UseLastNews = false;
        execute(PopularDownloadsOptionsPage, [&](TOptionsForm &form) {
            EXPECT_EQ(optionsSmallPagesControl<QComboBox>(form, "LastNewsPeriodComboBox")->currentIndex(),
                      c.item)
                << c.period;
            EXPECT_FALSE(optionsSmallPagesControl<QComboBox>(form, "LastNewsPeriodComboBox")->isEnabled());
        });
    }
    execute(PopularDownloadsOptionsPage, [&](TOptionsForm &form) {
        auto *ignoreLists = optionsSmallPagesControl<QGroupBox>(form, "QKTopIgnoreListsGroupBox");
        // The starting tick is read instead of assumed, and the later checks are relative to it.
        // If it starts unticked, the group is shown at first, then hidden and disabled after the
        // click; if ticked, the other way round.
        const bool dontSend = optionsSmallPagesControl<QCheckBox>(form, "DontSendCheckBox")->isChecked();
        EXPECT_EQ(ignoreLists->isHidden(), dontSend);
        clickBox(form, "DontSendCheckBox");
        EXPECT_EQ(ignoreLists->isHidden(), !dontSend);
        EXPECT_EQ(ignoreLists->isEnabled(), dontSend);
        // The loop above left UseLastNews off, so this click turns it on and frees the period box.
        clickBox(form, "UseLastNewsCheckBox");
        EXPECT_TRUE(optionsSmallPagesControl<QComboBox>(form, "LastNewsPeriodComboBox")->isEnabled());
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
    });
}

// The first label changes the page inside the window, which can be checked while it is open. The
// second asks the main form for a help topic, which is read from its record after the window has
// closed.
TEST_F(OptionsSmallPagesTest, TheLinksOpenThePlugInsPageAndTheHelpOfThePage)
{
    execute(VideoServicesOptionsPage, [&](TOptionsForm &form) {
        QTest::mouseClick(optionsSmallPagesControl<QLabel>(form, "VideoServLabel2"), Qt::LeftButton);
        EXPECT_EQ(form.ActivePage(), PluginsOptionsPage);
    });
    execute(17, [&](TOptionsForm &form) {
        QTest::mouseClick(optionsSmallPagesControl<QLabel>(form, "OtherShortcutHelpLabel"), Qt::LeftButton);
    });
    EXPECT_EQ(mainForm.callsStartingWith(u"ShowHelpTopic"_s), QStringList{u"ShowHelpTopic(settings_hotkeys.htm)"_s});
}
