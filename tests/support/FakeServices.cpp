#include "FakeServices.h"

FakeServices::FakeServices() : savedContext(AppContext()), savedState(CoreState())
{
    CoreState() = TCoreState();
    TAppContext &context = AppContext();
    context.MainWindow = &MainWindow;
    context.Dialogs = &Dialogs;
    context.SiteExplorer = &SiteExplorer;
    context.Integration = &Integration;
}

FakeServices::~FakeServices()
{
    TAppContext &context = AppContext();
    context.MainWindow = savedContext.MainWindow;
    context.Dialogs = savedContext.Dialogs;
    context.SiteExplorer = savedContext.SiteExplorer;
    context.Integration = savedContext.Integration;
    CoreState() = savedState;
}
