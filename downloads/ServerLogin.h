#pragma once

#include <QString>

#include "foundation/URL.h"

// A login as its server gets it: the origin of the address it goes to, with the user and password sent
// (both empty for none).
struct TServerLogin
{
    TURL Origin{QString()};
    QString User;
    QString Password;

    // The same login to the same origin.
    bool operator==(const TServerLogin &other) const;
};

// The login url sends to its server.
TServerLogin ServerLoginOf(const TURL &url);
