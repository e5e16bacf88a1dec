/*
 * Registers system-wide hot keys on an X server and checks what they report when xdotool works the
 * keyboard. A second X connection plays another program: it tries to grab the same combinations,
 * which shows from outside whether a key is held or free. Reports arrive through the event loop,
 * so each press is followed by a wait for the exact list of ids expected so far. The last test
 * does the same with the main window's own key, up to its destruction.
 */
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "mainwindow/CreatedForm.h"
#include "platform/gui/GlobalHotKeys.h"

namespace {

// Milliseconds; an upper limit only, as the waits end as soon as their condition holds.
constexpr int globalHotKeysBoundMs = 10000;

// The keyboard as the user works it.
void press(const char *keys)
{
    // Blocks until xdotool has exited, and a tool that cannot be started gives a nonzero result
    // too. The hot key's report is still to come, once the event loop runs.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(keys)}), 0);
}

// Another program on the same X server.
class OtherClient
{
public:
    OtherClient() : connection(xcb_connect(nullptr, nullptr)), symbols(xcb_key_symbols_alloc(connection))
    {
        // Key grabs are made on the root window, here that of the first screen, so they work
        // whichever window has the focus.
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~OtherClient()
    {
        // The symbols were made from the connection and go first. Disconnecting makes the server
        // drop whatever this client still grabs.
        xcb_key_symbols_free(symbols);
        xcb_disconnect(connection);
    }

    // Whether the server let it grab Shift+Ctrl and the letter's key.
    bool grabShiftCtrl(char letter)
    {
        // For Latin letters the key symbol equals the character code. The list is allocated for
        // the caller and may be null.
        xcb_keycode_t *keyCodes = xcb_key_symbols_get_keycode(symbols, xcb_keysym_t(letter));
        const xcb_keycode_t keyCode = keyCodes ? keyCodes[0] : 0;
        std::free(keyCodes);
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(connection, 1, root, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL, keyCode,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's verdict; a combination another client holds comes back as an
        // error.
        xcb_generic_error_t *error = xcb_request_check(connection, cookie);
        std::free(error);
        return keyCode != 0 && !error;
    }
    // Lets go of its keys; the server has done so when this returns.
    void releaseKeys()
    {
        xcb_ungrab_key(connection, XCB_GRAB_ANY, root, XCB_MOD_MASK_ANY);
        // The reply is of no interest: the server answers requests in order, so its arrival proves
        // the release was carried out.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    // The modifiers and locks now in effect.
    uint16_t modifierState()
    {
        xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
        const uint16_t mask = reply ? reply->mask : 0;
        std::free(reply);
        return mask;
    }

private:
    // Must stay declared before symbols, which is initialised from it.
    xcb_connection_t *connection;
    xcb_key_symbols_t *symbols;
    xcb_window_t root = 0;
};

QKeyCombination shiftCtrl(Qt::Key key)
{
    return QKeyCombination(Qt::ShiftModifier | Qt::ControlModifier, key);
}

} // namespace

TEST(X11GlobalHotKeys, APressedKeyReportsItsIdWhateverTheLocksUntilItIsUnregistered)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const std::unique_ptr<TGlobalHotKeys> hotKeys = TGlobalHotKeys::ForThisDesktop();
    QList<int> activated;
    QObject::connect(hotKeys.get(), &TGlobalHotKeys::Activated, [&activated](int id) { activated.append(id); });
    ASSERT_TRUE(hotKeys->Register(1, shiftCtrl(Qt::Key_O)));
    ASSERT_TRUE(hotKeys->Register(2, shiftCtrl(Qt::Key_F5)));

    press("shift+ctrl+o");
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated == QList<int>{1}; }, globalHotKeysBoundMs))
        << ::testing::PrintToString(activated);
    // Must add nothing: if it reported, the list would become 1, 1, 2 and never match.
    press("ctrl+o"); // another combination of the same key
    press("shift+ctrl+F5");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return activated == QList<int>({1, 2});
        },
        globalHotKeysBoundMs))
        << ::testing::PrintToString(activated);

    OtherClient other;
    press("Num_Lock");
    // A grab matches the exact modifier state, so the next press only tests something if Num Lock
    // is really on.
    ASSERT_TRUE(other.modifierState() & XCB_MOD_MASK_2);
    press("shift+ctrl+o");
    press("Num_Lock");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return activated == QList<int>({1, 2, 1});
        },
        globalHotKeysBoundMs))
        << ::testing::PrintToString(activated);

    // The presses are handled in order: once the second key reports, the first one would have.
    hotKeys->Unregister(1);
    press("shift+ctrl+o");
    press("shift+ctrl+F5");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return activated == QList<int>({1, 2, 1, 2});
        },
        globalHotKeysBoundMs))
        << ::testing::PrintToString(activated);
}

TEST(X11GlobalHotKeys, AKeyThatAnotherProgramHoldsIsRefused)
{
    const std::unique_ptr<TGlobalHotKeys> hotKeys = TGlobalHotKeys::ForThisDesktop();
    OtherClient other;
    ASSERT_TRUE(other.grabShiftCtrl('l'));
    EXPECT_FALSE(hotKeys->Register(3, shiftCtrl(Qt::Key_L)));
    other.releaseKeys();
    EXPECT_TRUE(hotKeys->Register(3, shiftCtrl(Qt::Key_L)));
    OtherClient later;
    // Shows that the successful registration holds the key at the server.
    EXPECT_FALSE(later.grabShiftCtrl('l'));
}

TEST(X11GlobalHotKeys, TheMainWindowsShowHideKeyMinimisesItAndTheShutdownReleasesIt)
{
    auto created = std::make_unique<CreatedForm>();
    // Dangles once created is reset below.
    TMainForm &form = created->form();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    press("shift+ctrl+o"); // the stored default of the show and hide key
    EXPECT_TRUE(QTest::qWaitFor([&form] { return form.isMinimized(); }, globalHotKeysBoundMs));

    // The temporary client disconnects at the end of the statement, so it leaves no grab behind.
    EXPECT_FALSE(OtherClient().grabShiftCtrl('o'));
    created.reset();
    EXPECT_TRUE(OtherClient().grabShiftCtrl('o'));
}
