#pragma once

#include <QLatin1String>

#include "dialogs/OptionsPages.h"

// The index of the settings window's page of that name, or -1.
inline int optionsPageNamed(const char *name)
{
    for (int page = 0; page < OptionsPageCount; ++page)
        if (OptionsPages[size_t(page)].Name == QLatin1String(name))
            return page;
    return -1;
}
