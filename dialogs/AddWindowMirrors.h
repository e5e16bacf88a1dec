#pragma once

#include <QString>
#include <functional>

class TAddWindows;

// An add window that lists the mirrors of the address it shows.
class IMirrorListWindow
{
public:
    virtual ~IMirrorListWindow() = default;
    // Lists the addresses of text (one a line) beside the shown URL; the number of new ones.
    virtual int AddMirrorURLs(const QString &text) = 0;
};

// The mirror list of the visible add window whose URL box holds exactly url: the start-up window first,
// then the slots in order, empty and hidden ones passed over. Empty when no window shows url or one
// cannot be read; valid while the windows stay.
std::function<int(const QString &mirrors)> FindAddWindowForUrl(const TAddWindows &windows,
                                                               const QString &url);
