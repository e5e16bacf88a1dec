/*
 * Picks the hot key backend by Qt's platform name and hands its ownership to the caller.
 */
#include "platform/gui/GlobalHotKeys.h"

#include <QDBusConnection>
#include <QGuiApplication>

#include "platform/gui/PortalHotKeys.h"
#include "platform/gui/X11HotKeys.h"

namespace {

class TNoGlobalHotKeys final : public TGlobalHotKeys
{
public:
    bool Register(int, QKeyCombination) override { return false; }
    void Unregister(int) override {}
};

} // namespace

std::unique_ptr<TGlobalHotKeys> TGlobalHotKeys::ForThisDesktop()
{
    std::unique_ptr<TGlobalHotKeys> hotKeys;
    if (QGuiApplication::platformName() == u"xcb")
        hotKeys = NewX11HotKeys();
    else if (QGuiApplication::platformName().startsWith(u"wayland"))
        hotKeys = NewPortalHotKeys(QDBusConnection::sessionBus());
    // Null here means another platform or a backend that declined; the refusing object spares
    // callers a null check.
    if (!hotKeys)
        hotKeys = std::make_unique<TNoGlobalHotKeys>();
    return hotKeys;
}
