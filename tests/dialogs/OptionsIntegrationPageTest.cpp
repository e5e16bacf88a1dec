// The browser integration page of the settings window: the Internet Explorer options that follow their
// box, and the browser boxes that offer the extension pages at once.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "OptionsFormFixture.h"
#include "foundation/AppContext.h"

using namespace Qt::StringLiterals;

namespace {

// The index that execute takes to open the window on the page under test.
constexpr int IntegrationPage = 1;

// googletest builds a new fixture object for each test, so the constructor puts the profile
// folders back even after a test that removes some of them.
class OptionsIntegrationPageTest : public OptionsFormFixture
{
protected:
    // Every browser has a profile at home, so that every browser box is offered.
    OptionsIntegrationPageTest()
    {
        // The relative path is appended to homeDir() without a separator, so homeDir() has to end
        // in a slash. mkpath also creates the missing parents and accepts a folder that already
        // exists.
        for (const char *profile :
             {".config/google-chrome", ".config/microsoft-edge", ".mozilla/firefox", ".config/opera"})
            QDir().mkpath(folders.homeDir() + QLatin1String(profile));
    }

    // QCheckBox is the default because most lookups here are for boxes; other classes are named in
    // the call. findChild matches both class and object name and returns null when either differs,
    // and callers use the result unchecked, so a renamed control crashes the test instead of
    // failing an expectation.
    template <typename Control = QCheckBox> static Control *control(TOptionsForm &form, const char *name)
    {
        return form.findChild<Control *>(QLatin1String(name));
    }

    // The Internet Explorer box, which the load hides here, shown and clicked.
    static void clickExplorerBox(TOptionsForm &form)
    {
        // click() toggles the box and emits clicked as a user's click does, whereas setChecked
        // would emit toggled alone. It does nothing on a disabled button, so the box must be
        // enabled when this is called.
        control(form, "IEIntegrCheckBox")->show();
        control(form, "IEIntegrCheckBox")->click();
    }

    // Filters the calls recorded on the main window down to its message boxes, in recorded form
    // with their arguments, so that other calls do not disturb the comparison.
    QStringList notices() const { return services.MainWindow.callsStartingWith(u"ShowMessageBox"_s); }
};

// The list mixes boxes, a label, buttons and memos, so the tests look these names up as plain
// QWidget. The ending "Memo" matters: the test of the enabled state skips names that carry it.
const char *const explorerOptions[] = {"AdvancedIEIntCheckBox",        "OpenCanceledURLsInBrowserCheckBox",
                                       "AutoStartLabel",               "DownloadExtensionsMemo",
                                       "ResetToDefaultExtSpeedButton", "IgnoreURLwithLabel",
                                       "IgnoreURLwithMemo"};

} // namespace

// The ordinary mode runs first as the counterpart: the same controls must be usable there, so that
// their disabled state in the second pass comes from portable mode alone.
TEST_F(OptionsIntegrationPageTest, PortableModeLeavesOnlyTheEdgeBoxUsable)
{
    for (const bool portable : {false, true}) {
        SCOPED_TRACE(portable);
        // Set before execute, because the form decides which boxes are usable while it opens.
        AppContext().PortableMode = portable;
        execute(IntegrationPage, [&](TOptionsForm &form) {
            for (const char *name :
                 {"IEIntegrCheckBox", "NMIntegrCheckBox", "ChromeIntegrCheckBox", "OtherIntegrCheckBox"}) {
                SCOPED_TRACE(name);
                EXPECT_EQ(control(form, name)->isEnabled(), !portable);
            }
            EXPECT_TRUE(control(form, "EdgeIntegrCheckBox")->isEnabled());
            // The button stays disabled as designed, and both stay hidden without the maker's page.
            EXPECT_EQ(control<QPushButton>(form, "OtherBrowsersButton")->isEnabled(), !portable);
            // isHidden() reads the widget's own flag and not whether it is on screen, so the
            // result does not depend on its parents being shown.
            EXPECT_TRUE(control<QPushButton>(form, "OtherBrowsersButton")->isHidden());
            EXPECT_FALSE(control<QPushButton>(form, "MoreFirefoxBitBtn")->isEnabled());
        });
    }
}

// Clicks the Internet Explorer box twice in one window and compares the dependent controls after
// each click. The window stays open between the clicks, so the second pass starts from the state
// the first one left.
TEST_F(OptionsIntegrationPageTest, TheExplorerOptionsFollowTheirBoxButNotTheAltClickBoxAndEveryClickRemovesTheOldPluginKeys)
{
    execute(IntegrationPage, [&](TOptionsForm &form) {
        for (const char *name : explorerOptions)
            EXPECT_TRUE(form.findChild<QWidget *>(QLatin1String(name))->isHidden()) << name;
        // Opening the window must not touch the plugin keys; this has to be checked before the
        // first click, which does remove them.
        EXPECT_FALSE(host.wasCalled(u"RemoveBrowserPluginKeys"_s));

        // The two backgrounds come from the application palette and not from fixed colours, so the
        // comparison holds under whatever style the tests run with.
        const QColor window = QApplication::palette().color(QPalette::Base);
        const QColor buttonFace = QApplication::palette().color(QPalette::Button);
        // The order is fixed by the toggling: the box starts unticked, so the first click ticks it
        // and the second unticks it.
        for (const bool ticked : {true, false}) {
            SCOPED_TRACE(ticked);
            // Greyed again before each click, so that finding the button enabled afterwards proves
            // that this click enabled it, and not the one before.
            form.ApplySpeedButton->setEnabled(false);
            clickExplorerBox(form);
            for (const char *name : explorerOptions) {
                const auto *option = form.findChild<QWidget *>(QLatin1String(name));
                EXPECT_EQ(option->isHidden(), !ticked) << name;
                // The memos are left out of the enabled check. For IgnoreURLwithMemo the
                // background colour below shows the state instead: the Base colour while the box
                // is ticked, the Button colour while it is not.
                if (!QByteArray(name).endsWith("Memo")) {
                    EXPECT_EQ(option->isEnabled(), ticked) << name;
                }
            }
            EXPECT_EQ(control<QPlainTextEdit>(form, "IgnoreURLwithMemo")->palette().color(QPalette::Base),
                      ticked ? window : buttonFace);
            // ShowQKBarCheckBox stays hidden even after the Explorer box is ticked, while
            // UseAltCtrlCheckBox stays shown and enabled even after it is unticked, so neither
            // belongs to the options that follow the box.
            EXPECT_TRUE(control(form, "ShowQKBarCheckBox")->isHidden());
            EXPECT_FALSE(control(form, "UseAltCtrlCheckBox")->isHidden());
            EXPECT_TRUE(control(form, "UseAltCtrlCheckBox")->isEnabled());
            EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
        }
        // One call for each of the two clicks: ticking and unticking both remove the keys.
        EXPECT_EQ(host.callsStartingWith(u"RemoveBrowserPluginKeys"_s).size(), 2);
    });
}

TEST_F(OptionsIntegrationPageTest, TheAltClickBoxIsAmongTheBrowserExtensionsAndUsableWhileABrowserIsThere)
{
    // The passes build on each other: the first leaves Opera's profile alone, the second takes
    // that away too. Reversed, the first pass would already have removed the profile that the
    // other one needs.
    for (const char *left : {".config/opera", ""}) {
        SCOPED_TRACE(left);
        for (const char *profile : {".config/google-chrome", ".config/microsoft-edge", ".mozilla/firefox"})
            QDir(folders.homeDir() + QLatin1String(profile)).removeRecursively();
        // *left is the first character of the name, so this branch runs for an empty name, when no
        // profile is to remain.
        if (!*left)
            QDir(folders.homeDir() + ".config/opera"_L1).removeRecursively();
        execute(IntegrationPage, [&](TOptionsForm &form) {
            QCheckBox *box = control(form, "UseAltCtrlCheckBox");
            // isAncestorOf accepts any depth of nesting, so layout containers between the group
            // and the box do not matter.
            EXPECT_TRUE(form.findChild<QWidget *>(u"OtherBrowsersGroupBox"_s)->isAncestorOf(box));
            EXPECT_FALSE(box->isHidden());
            EXPECT_EQ(box->isEnabled(), *left != '\0');
        });
    }
}

// Runs the pair in both directions, since a handler that works for one box says nothing about the
// handler of the other.
TEST_F(OptionsIntegrationPageTest, TheExtendedIntegrationAndTheRefusedLinksInTheBrowserExcludeEachOther)
{
    const std::pair<const char *, const char *> cases[] = {
        {"AdvancedIEIntCheckBox", "OpenCanceledURLsInBrowserCheckBox"},
        {"OpenCanceledURLsInBrowserCheckBox", "AdvancedIEIntCheckBox"},
    };
    for (const auto &[clicked, other] : cases) {
        SCOPED_TRACE(clicked);
        execute(IntegrationPage, [&](TOptionsForm &form) {
            // The two boxes are disabled until the Explorer box is ticked, and a click on a
            // disabled box would be ignored.
            clickExplorerBox(form);
            control(form, other)->setChecked(true);
            // Ticking the Explorer box has already enabled the button, so it is greyed here to
            // show the effect of the next click alone.
            form.ApplySpeedButton->setEnabled(false);
            control(form, clicked)->click();
            EXPECT_TRUE(control(form, clicked)->isChecked());
            EXPECT_FALSE(control(form, other)->isChecked());
            EXPECT_TRUE(form.ApplySpeedButton->isEnabled());

            // Unticking leaves the other box alone.
            control(form, other)->setChecked(true);
            // The clicked box is still ticked here, so this click unticks it. That relies on the
            // exclusion following clicks and not setChecked: otherwise the line above would have
            // unticked this box and the click would tick it again.
            control(form, clicked)->click();
            EXPECT_TRUE(control(form, other)->isChecked());
        });
    }
}

// The two passes show the factory list itself and a shorter one. The text after the click is the
// same in both; what differs is whether the click counts as a change to apply.
TEST_F(OptionsIntegrationPageTest, TheResetButtonPutsTheFactoryExtensionsBackOnlyWhenTheyDiffer)
{
    options.DefaultExtensions = u"ZIP RAR EXE"_s;
    for (const QString &shown : {u"ZIP RAR EXE"_s, u"ZIP"_s}) {
        SCOPED_TRACE(shown.toStdString());
        options.DownloadExtensions = shown;
        execute(IntegrationPage, [&](TOptionsForm &form) {
            // The reset button follows the Explorer box, so without this the click on it would do
            // nothing.
            clickExplorerBox(form);
            form.ApplySpeedButton->setEnabled(false);
            control<QPushButton>(form, "ResetToDefaultExtSpeedButton")->click();
            EXPECT_EQ(control<QPlainTextEdit>(form, "DownloadExtensionsMemo")->toPlainText(), u"ZIP RAR EXE");
            // With "ZIP RAR EXE" shown the button changes nothing and Apply stays greyed; with
            // "ZIP" the text is replaced and Apply becomes usable.
            EXPECT_EQ(form.ApplySpeedButton->isEnabled(), shown != options.DefaultExtensions);
        });
    }
}

// Each case opens a new window with one browser box in a known state, clicks it once and compares
// the host call, the final tick and the message.
TEST_F(OptionsIntegrationPageTest, ABrowserBoxOffersTheExtensionPageAndReportsItOrUnticksItself)
{
    struct Case
    {
        const char *what;
        const char *box;
        QStringList starting; // the browsers that start
        bool tickedBefore;
        QString offer; // the call made
        bool tickedAfter;
        QString notice; // empty: none
    };
    // The texts are the recorded form of the whole call, arguments included, so a change to the
    // wording, icon, buttons or number breaks the comparison. %1 takes the names of the browsers
    // that started.
    const QString installing =
        u"ShowMessageBox(2, Information, The extension page for %1 opens in your browser. "
        u"Install the extension there to hand the browser's downloads to the program., 30, "
        u"OK, OK)"_s;
    const QString removing =
        u"ShowMessageBox(2, Information, The extension page opens in your browser. Remove the "
        u"extension there to stop handing the browser's downloads to the program., 30, OK, OK)"_s;
    // "Chrome off" makes the same call as "Chrome starts" but ends unticked with the removal
    // notice. In "no other" only Chrome can start, which does not count as another browser, so the
    // box unticks itself and no message appears.
    const Case cases[] = {
        {"Chrome fails",
         "ChromeIntegrCheckBox",
         {},
         false,
         u"OpenBrowserExtensionPage(Chrome, false)"_s,
         false,
         {}},
        {"Chrome starts",
         "ChromeIntegrCheckBox",
         {"Chrome"},
         false,
         u"OpenBrowserExtensionPage(Chrome, false)"_s,
         true,
         installing.arg(u"Chrome"_s)},
        {"Chrome off",
         "ChromeIntegrCheckBox",
         {"Chrome"},
         true,
         u"OpenBrowserExtensionPage(Chrome, false)"_s,
         false,
         removing},
        {"Firefox",
         "NMIntegrCheckBox",
         {"Firefox"},
         false,
         u"OpenBrowserExtensionPage(Firefox, false)"_s,
         true,
         installing.arg(u"Firefox"_s)},
        {"Edge",
         "EdgeIntegrCheckBox",
         {"Edge"},
         false,
         u"OpenBrowserExtensionPage(Edge, false)"_s,
         true,
         installing.arg(u"Edge"_s)},
        {"two others",
         "OtherIntegrCheckBox",
         {"Opera", "Brave"},
         false,
         u"OfferOtherBrowserExtensions()"_s,
         true,
         installing.arg(u"Opera, Brave"_s)},
        {"no other", "OtherIntegrCheckBox", {"Chrome"}, false, u"OfferOtherBrowserExtensions()"_s, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both recorders outlive the window, so they are emptied for each case; otherwise the
        // exact comparisons below would also see the calls of earlier cases.
        host.Calls.clear();
        services.MainWindow.Calls.clear();
        host.StartingBrowsers = c.starting;
        // All four settings get the same value, so the box under test starts in the wanted state
        // without a table that pairs each box with its setting.
        for (const char *setting : {"chromeInt", "firefoxInt", "edgeInt", "otherBrwInt"})
            host.Store.WriteSetting(QLatin1String(setting), c.tickedBefore ? u"1"_s : QString());
        execute(IntegrationPage, [&](TOptionsForm &form) {
            // The load set the boxes from the settings without offering anything.
            EXPECT_EQ(control(form, c.box)->isChecked(), c.tickedBefore);
            EXPECT_TRUE(host.Calls.isEmpty());

            control(form, c.box)->click();
            // Compares the whole list, so a second call or a call of another kind fails as well as
            // a missing one.
            EXPECT_EQ(host.Calls, QStringList{c.offer});
            EXPECT_EQ(control(form, c.box)->isChecked(), c.tickedAfter);
            EXPECT_EQ(notices(), c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
            // The box acts at once, so its click leaves nothing for the Apply button to store.
            EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
        });
    }
}

// A browser box greyed for want of the browser says so: the label below the boxes names each browser whose
// profile the home folder lacks, in the language in use, and is gone while every one is there.
TEST_F(OptionsIntegrationPageTest, TheBrowsersNotFoundAreNamedBelowTheirGreyedBoxes)
{
    // Chosen before the window opens, so that the label is composed in German.
    useLanguage(u"German"_s);
    struct Case
    {
        const char *what;
        QStringList removed;
        QString shown; // empty: the label is hidden
    };
    // The removals add up from case to case. The last one takes away Chrome and Opera after Edge
    // and Firefox have gone, so four names are expected, in the fixed order of the label and not
    // in that of removal. Opera's folder is the one that stood for "Andere Browser".
    const Case cases[] = {
        {"every browser there", {}, {}},
        {"Edge and Firefox missing",
         {u".config/microsoft-edge"_s, u".mozilla/firefox"_s},
         u"In Ihrem Home-Ordner nicht gefunden: Edge, Firefox. Installieren Sie einen Browser und starten Sie ihn "
         u"einmal, um seine Erweiterung hinzuzufügen."_s},
        {"none there",
         {u".config/google-chrome"_s, u".config/opera"_s},
         u"In Ihrem Home-Ordner nicht gefunden: Chrome, Edge, Firefox, Andere Browser. Installieren Sie einen "
         u"Browser und starten Sie ihn einmal, um seine Erweiterung hinzuzufügen."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &profile : c.removed)
            QDir(folders.homeDir() + profile).removeRecursively();
        execute(IntegrationPage, [&](TOptionsForm &form) {
            const auto *label = control<QLabel>(form, "BrowsersNotFoundLabel");
            EXPECT_TRUE(form.findChild<QWidget *>(u"OtherBrowsersGroupBox"_s)->isAncestorOf(label));
            EXPECT_EQ(label->isHidden(), c.shown.isEmpty());
            // While the label is hidden its text does not matter and is not compared.
            if (!c.shown.isEmpty()) {
                EXPECT_EQ(label->text(), c.shown);
            }
        });
    }
}
