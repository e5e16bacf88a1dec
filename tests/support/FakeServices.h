#pragma once

#include "fakes/FakeDialogs.h"
#include "fakes/FakeIntegration.h"
#include "fakes/FakeMainWindow.h"
#include "fakes/FakeSiteExplorer.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"

// Installs a fake main window, dialogs, site explorer and integration into the application context for
// its lifetime, with a fresh core state; the previous pointers and state come back when it goes.
class FakeServices
{
public:
    FakeServices();
    ~FakeServices();
    FakeServices(const FakeServices &) = delete;
    FakeServices &operator=(const FakeServices &) = delete;

    FakeMainWindow MainWindow;
    FakeDialogs Dialogs;
    FakeSiteExplorer SiteExplorer;
    FakeIntegration Integration;

private:
    TAppContext savedContext;
    TCoreState savedState;
};
