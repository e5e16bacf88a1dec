#pragma once

#include <memory>

class TGlobalHotKeys;

// Hot keys as passive key grabs on the root window, over Qt's own X connection; null when Qt does not
// run on X.
std::unique_ptr<TGlobalHotKeys> NewX11HotKeys();
