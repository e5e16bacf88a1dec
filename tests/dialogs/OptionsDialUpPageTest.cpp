// The dial-up page of the settings window against a fake remote-access service: which controls are in
// force, the phone-book entries, and the entry's login stored at once.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include "OptionsFormFixture.h"
#include "dialogs/OptionsControls.h"
#include "fakes/FakeRemoteAccess.h"
#include "fakes/FakeSystemFacilities.h"

using namespace Qt::StringLiterals;

namespace {

// Index of the dial-up page among the settings pages. It serves both as the start page handed to
// execute and as the Page value looked for in the table of controls.
constexpr int DialUpPage = 3;

class OptionsDialUpPageTest : public OptionsFormFixture
{
protected:
    // The base constructor has already loaded the texts and tied the options to the main form. The
    // host gets just a pointer to access: Ras() stays null until InitDialUp copies RasOnInit into
    // HeldRas, so a test can tell whether the window asked for the object.
    OptionsDialUpPageTest()
    {
        system.DialUp = true;
        host.RasOnInit = &access;
        access.Entries = {u"Home"_s, u"Work"_s};
        // A login is a user name and a password kept under the name of its entry, so Home shows as
        // ann/one and Work as bob/two.
        access.Logins = {{u"Home"_s, {u"ann"_s, u"one"_s}}, {u"Work"_s, {u"bob"_s, u"two"_s}}};
    }

    // Looks a child up by object name and type. The name must belong to a child of that type: the
    // result is null otherwise, and the callers dereference it unchecked.
    template <typename Control> static Control *control(TOptionsForm &form, const char *name)
    {
        return form.findChild<Control *>(QLatin1String(name));
    }
    // isEnabled is also false when an ancestor is disabled, so the answer covers a control that is
    // switched off through its group or page.
    static bool enabled(TOptionsForm &form, const char *name) { return control<QWidget>(form, name)->isEnabled(); }

    FakeSystemFacilities system;
    FakeRemoteAccess access;
};

TEST_F(OptionsDialUpPageTest, WithoutRemoteAccessTheWholePageIsDisabledAndNoDialUpObjectIsMade)
{
    system.DialUp = false;
    // The stored options ask for dial-up and its extras, so the cleared box and the disabled
    // controls come from the unavailable service and not from the settings.
    options.UseDialUp = options.UseCallBack = options.UseDialUpMinSpeed = true;
    QStringList enabledControls;
    execute(DialUpPage, [&](TOptionsForm &form) {
        EXPECT_EQ(shown(form, u"UseDialUPCheckBox"_s), u"cleared"_s);
        // Names are gathered instead of asserted one by one, so a failure covers the whole page.
        // Going through the table also takes in controls that are added to it later.
        for (const TOptionControl &page : OptionControls()) {
            if (page.Page == DialUpPage && enabled(form, page.Name))
                enabledControls.append(QLatin1String(page.Name));
        }
    });
    EXPECT_EQ(enabledControls, QStringList());
    EXPECT_FALSE(host.wasCalled(u"InitDialUp"_s));
}

TEST_F(OptionsDialUpPageTest, TickingTheUseBoxMakesTheObjectOnceAndChoosesTheStoredEntry)
{
    struct Case
    {
        const char *what;
        QStringList entries;
        QString stored;
        QString chosen;
        bool inForce;    // the login edits and the attempts
        qsizetype lookups; // of the entries, over two ticks: a filled list is kept
    };
    const Case cases[] = {
        {"the stored entry", {u"Home"_s, u"Work"_s}, u"Work"_s, u"Work"_s, true, 1},
        {"a stored entry no longer there", {u"Home"_s, u"Work"_s}, u"Gone"_s, u"Home"_s, true, 1},
        {"an empty phone book", {}, u"Work"_s, u"-"_s, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        access.Entries = c.entries;
        // The fakes outlive the window of each case. Without this reset the call counts would add
        // up, and HeldRas would still hold the object from the case before.
        access.Calls.clear();
        host.Calls.clear();
        host.HeldRas = nullptr;
        options.DialUpConnectionName = c.stored;
        execute(DialUpPage, [&](TOptionsForm &form) {
            EXPECT_FALSE(enabled(form, "ConnectionComboBox"));
            auto *use = control<QCheckBox>(form, "UseDialUPCheckBox");
            use->click();
            EXPECT_EQ(shown(form, u"ConnectionComboBox"_s), c.chosen);
            EXPECT_TRUE(enabled(form, "ConnectionComboBox"));
            // The entry list itself is enabled even when it has nothing to offer, but a login and
            // a number of attempts need a chosen entry, so inForce is false for the empty phone
            // book.
            for (const char *name : {"DialUpLoginEdit", "DialUpPasswordEdit", "NumberRedialSpinEdit"})
                EXPECT_EQ(enabled(form, name), c.inForce) << name;
            EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
            // Clearing the box and ticking it again must reuse the object and choose the same
            // entry. The counts taken after the window has closed depend on this second tick.
            use->click();
            EXPECT_FALSE(enabled(form, "ConnectionComboBox"));
            EXPECT_FALSE(enabled(form, "DialUpLoginEdit"));
            use->click();
            EXPECT_EQ(shown(form, u"ConnectionComboBox"_s), c.chosen);
        });
        EXPECT_EQ(host.callsStartingWith(u"InitDialUp"_s).size(), 1);
        // With Home and Work the first tick fills the list and the second finds it filled: one
        // lookup. An empty phone book leaves the list empty, so the second tick asks again: two
        // lookups.
        EXPECT_EQ(access.callsStartingWith(u"GetEntryNames"_s).size(), c.lookups);
    }
}

TEST_F(OptionsDialUpPageTest, AnotherEntryShowsItsLoginWhichTheDialUpApplyStoresEvenWhenTheWindowIsCancelled)
{
    options.UseDialUp = true;
    options.DialUpConnectionName = u"Home"_s;
    execute(DialUpPage, [&](TOptionsForm &form) {
        auto *store = control<QPushButton>(form, "DialUpApplySpeedButton");
        EXPECT_EQ(shown(form, u"DialUpLoginEdit"_s) + u'/' + shown(form, u"DialUpPasswordEdit"_s), u"ann/one"_s);
        EXPECT_FALSE(store->isEnabled());

        auto *entries = control<QComboBox>(form, "ConnectionComboBox");
        entries->setFocus();
        // A key press moves the list as a user does and emits activated along with the index
        // change. Calling setCurrentIndex would emit no activated.
        QTest::keyClick(entries, Qt::Key_Down);
        EXPECT_EQ(entries->currentText(), u"Work"_s);
        EXPECT_EQ(shown(form, u"DialUpLoginEdit"_s) + u'/' + shown(form, u"DialUpPasswordEdit"_s), u"bob/two"_s);
        // Showing Work's login is not an edit of it, so the login's own button stays off, while
        // the window's Apply comes on for the changed entry.
        EXPECT_FALSE(store->isEnabled());
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());

        control<QLineEdit>(form, "DialUpPasswordEdit")->setText(u"three"_s);
        EXPECT_TRUE(store->isEnabled());
        store->click();
        EXPECT_FALSE(store->isEnabled());
    });
    // The recorded call holds the entry and the user but no password, which is why the new
    // password is looked up in Logins.
    EXPECT_EQ(access.callsStartingWith(u"SetDialParams"_s), QStringList{u"SetDialParams(Work, bob)"_s});
    EXPECT_EQ(access.Logins[u"Work"_s], std::pair(u"bob"_s, u"three"_s));
    // execute cancels the window after the callback. The login stays stored, but the choice of
    // Work is dropped with the window.
    EXPECT_EQ(options.DialUpConnectionName, u"Home"_s);
}

TEST_F(OptionsDialUpPageTest, EachBoxEnablesWhatItGoverns)
{
    struct Case
    {
        const char *box;
        const char *governed;
        // False for a box that switches its control off: the attempts are enabled while the box is
        // clear, disabled after the first click and enabled again after the second.
        bool enabledWhenTicked;
    };
    const Case cases[] = {
        {"DialUpNumberAttemptsNotLimitCheckBox", "NumberRedialSpinEdit", false},
    };
    options.UseDialUp = true;
    options.DialUpUseNumberRedialsNotLimited = options.UseDialUpMinSpeed = options.UseCallBack = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        execute(DialUpPage, [&](TOptionsForm &form) {
            auto *box = control<QCheckBox>(form, c.box);
            EXPECT_EQ(enabled(form, c.governed), !c.enabledWhenTicked);
            EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
            box->click();
            EXPECT_EQ(enabled(form, c.governed), c.enabledWhenTicked);
            EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
            box->click();
            EXPECT_EQ(enabled(form, c.governed), !c.enabledWhenTicked);
        });
    }
}

// The network manager tells no line speed and takes no callback number: the two settings stay off, with a
// word why, and an apply keeps what they hold.
TEST_F(OptionsDialUpPageTest, TheMinimumSpeedAndTheCallbackStayOffWithAWordWhyAndKeepTheirValues)
{
    useLanguage(u"German"_s);
    options.UseDialUp = options.UseDialUpMinSpeed = options.UseCallBack = true;
    options.DialUpMinSpeed = 28800;
    options.CallBackNumber = u"555 0100"_s;
    execute(DialUpPage, [&](TOptionsForm &form) {
        for (const char *name :
             {"UseDialUpMinSpeedCheckBox", "DialUpMinSpeedComboBox", "CallbackCheckBox", "CallbackEdit"})
            EXPECT_FALSE(enabled(form, name)) << name;
        // The enabled entry list shows that the page is in force, so the four controls above are
        // off on their own account.
        EXPECT_TRUE(enabled(form, "ConnectionComboBox"));
        const auto *why = control<QLabel>(form, "DialUpWithoutEffectLabel");
        EXPECT_FALSE(why->isHidden());
        EXPECT_EQ(why->text(), u"Der Netzwerkmanager meldet keine Leitungsgeschwindigkeit und nimmt keine "
                               u"Rückrufnummer an: Diese beiden Einstellungen wirken hier nicht."_s);
        // OK applies and closes, which leaves execute nothing to cancel. The values checked below
        // are therefore what an apply made of the disabled controls.
        form.OkSpeedButton->click();
    });
    EXPECT_TRUE(options.UseDialUpMinSpeed && options.UseCallBack);
    EXPECT_EQ(options.DialUpMinSpeed, 28800);
    EXPECT_EQ(options.CallBackNumber, u"555 0100"_s);
}

} // namespace
