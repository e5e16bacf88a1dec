#pragma once

#include <memory>

class QDBusConnection;
class TGlobalHotKeys;

// Hot keys as shortcuts of the desktop portal's global shortcuts on bus; null where the portal does not
// offer them. The desktop may ask the user to confirm the keys, or bind others in their place.
std::unique_ptr<TGlobalHotKeys> NewPortalHotKeys(const QDBusConnection &bus);
