#include "platform/gui/GlobalHotKeys.h"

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
    return std::make_unique<TNoGlobalHotKeys>();
}
