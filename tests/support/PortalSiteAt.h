#pragma once

#include <QString>

#include "foundation/PortalSite.h"

// Points the portal's news address at a server of the test while it lives. The main window chooses the
// portal's addresses as it loads its language, so this comes after the window.
class PortalSiteAt
{
public:
    explicit PortalSiteAt(const QString &newsURL) : saved(PortalSite())
    {
        TPortalSite site = saved;
        site.PortalNewsURL = newsURL;
        SetPortalSite(site);
    }
    ~PortalSiteAt() { SetPortalSite(saved); }
    PortalSiteAt(const PortalSiteAt &) = delete;
    PortalSiteAt &operator=(const PortalSiteAt &) = delete;

private:
    TPortalSite saved;
};
