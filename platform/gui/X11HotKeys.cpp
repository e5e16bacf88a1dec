/*
 * Grabs keys on the X root window and turns their presses into queued activation signals.
 * Registering converts a key to a keycode and a modifier mask, grabs it once for each state of the
 * lock keys, and records it by id if the server granted all the grabs. A native event filter
 * compares incoming presses with these records, leaving the lock bits out. Grabbing and releasing
 * must go through the same lock combinations, or some grabs would stay behind.
 */
#include "platform/gui/X11HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "platform/gui/GlobalHotKeys.h"
#include "platform/gui/KeySymbols.h"

namespace {

constexpr xcb_keysym_t KeysymNumLock = 0xff7f;

// Alt is taken as Mod1 and Meta as Mod4, so Ctrl+Alt gives 0x04 | 0x08 = 0x0c.
uint16_t modifierMaskOf(Qt::KeyboardModifiers modifiers)
{
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

class TX11HotKeys final : public TGlobalHotKeys, public QAbstractNativeEventFilter
{
public:
    explicit TX11HotKeys(xcb_connection_t *connection)
        : connection(connection), root(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root),
          symbols(xcb_key_symbols_alloc(connection))
    {
        // Needs the symbol table and must come before the first grab, since lockCombinations
        // builds on the mask.
        numLockMask = findNumLockMask();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TX11HotKeys() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        // Unregister erases the entry it releases, so begin() is a new one each round and the loop
        // ends.
        while (!grabs.empty())
            Unregister(grabs.begin()->first);
        xcb_key_symbols_free(symbols);
    }

    bool Register(int id, QKeyCombination key) override
    {
        // The id's earlier key is released even if the new one is then refused, which leaves the
        // id without a key.
        Unregister(id);
        const std::optional<TKeySymbol> symbol = KeySymbolOf(key.key());
        xcb_keycode_t *keyCodes = symbol ? xcb_key_symbols_get_keycode(symbols, symbol->Code) : nullptr;
        if (!keyCodes)
            return false;
        // A symbol can sit on several keycodes; the first one is grabbed.
        const TGrab grab{keyCodes[0], modifierMaskOf(key.keyboardModifiers())};
        std::free(keyCodes);
        if (grab.KeyCode == XCB_NO_SYMBOL)
            return false;
        // The key works whatever the state of Caps Lock and Num Lock, which count as modifiers to X.
        bool granted = true;
        for (const uint16_t locks : lockCombinations()) {
            const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, root, grab.Modifiers | locks,
                                                                  grab.KeyCode, XCB_GRAB_MODE_ASYNC,
                                                                  XCB_GRAB_MODE_ASYNC);
            // The check waits for the server's verdict, so a refusal is known here and does not
            // turn up later in the event queue.
            if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
                std::free(error); // another client holds the key
                granted = false;
            }
        }
        if (!granted) {
            // Some of the four grabs may have succeeded before or after the refused one, so all
            // are released.
            ungrab(grab);
            return false;
        }
        grabs[id] = grab;
        return true;
    }

    void Unregister(int id) override
    {
        const auto found = grabs.find(id);
        if (found == grabs.end())
            return;
        ungrab(found->second);
        grabs.erase(found);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit only marks an event sent by another client and is masked off.
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
        // The state also holds the lock bits and pointer buttons. Without them, Ctrl+O under Num
        // Lock on Mod2, 0x14, matches the record's 0x04.
        const uint16_t modifiers =
            press->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
        for (const auto &[id, grab] : grabs) {
            if (grab.KeyCode != press->detail || grab.Modifiers != modifiers)
                continue;
            // The command runs outside the native event's delivery, as any other command does. The
            // binding is captured through an initializer: clang before 16 captures no structured binding.
            QMetaObject::invokeMethod(this, [this, id = id] { emit Activated(id); }, Qt::QueuedConnection);
            // Ends the event's way through Qt; the first matching record takes the press.
            return true;
        }
        return false;
    }

private:
    struct TGrab
    {
        xcb_keycode_t KeyCode;
        uint16_t Modifiers;
    };

    // With Num Lock on Mod2 these are 0, 0x02, 0x10 and 0x12.
    std::array<uint16_t, 4> lockCombinations() const
    {
        return {0, XCB_MOD_MASK_LOCK, numLockMask, uint16_t(XCB_MOD_MASK_LOCK | numLockMask)};
    }

    void ungrab(const TGrab &grab)
    {
        for (const uint16_t locks : lockCombinations())
            xcb_ungrab_key(connection, grab.KeyCode, root, grab.Modifiers | locks);
        // A round trip: the key is free for other programs once this returns.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    // The modifier that the Num Lock key sets; the usual Mod2 where the keyboard map does not say.
    uint16_t findNumLockMask() const
    {
        uint16_t mask = XCB_MOD_MASK_2;
        xcb_keycode_t *numLock = xcb_key_symbols_get_keycode(symbols, KeysymNumLock);
        xcb_get_modifier_mapping_reply_t *mapping =
            xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
        if (numLock && mapping) {
            const xcb_keycode_t *keyCodes = xcb_get_modifier_mapping_keycodes(mapping);
            const int perModifier = mapping->keycodes_per_modifier;
            // The map has eight rows, from Shift to Mod5, of perModifier keycodes each. With 4 to
            // a row, index 17 falls in row 17 / 4 = 4, so the mask is 1 << 4 = 0x10, Mod2. Zero
            // entries are padding and are skipped.
            for (int k = 0; k < 8 * perModifier; ++k)
                if (keyCodes[k] != XCB_NO_SYMBOL && keyCodes[k] == numLock[0])
                    mask = uint16_t(1u << (k / perModifier));
        }
        std::free(numLock);
        std::free(mapping);
        return mask;
    }

    // Borrowed from Qt and not closed here, unlike symbols, which the destructor frees.
    xcb_connection_t *connection;
    xcb_window_t root;
    xcb_key_symbols_t *symbols;
    uint16_t numLockMask = XCB_MOD_MASK_2;
    std::map<int, TGrab> grabs;
};

} // namespace

std::unique_ptr<TGlobalHotKeys> NewX11HotKeys()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    return std::make_unique<TX11HotKeys>(x11->connection());
}
