/*
 * Loads the plug-ins and connects each one to the host. The interface object is created before
 * loading, because attaching a plug-in hands it over.
 */
#include "mainwindow/MainF.h"

#include "foundation/AppContext.h"
#include "foundation/NetDeclarations.h"
#include "integration/PluginManager.h"
#include "integration/QKInterface.h"

void TMainForm::loadPlugins()
{
    QKInterface = std::make_unique<TQKInterface>();
    PluginManager = std::make_unique<TPluginManager>(AppContext().ApplicationTitle, ProductVersion);
    PluginManager->LoadPlugins(AppContext().ProgramDir + QStringLiteral("Plugins/"), PluginDataDir);
    for (int index = 0; index < PluginManager->Count(); ++index)
        attachPlugin(index);
}

void TMainForm::attachPlugin(int index)
{
    IQKPlugin *plugin = PluginManager->Plugin(index);
    // The call goes through a C-style function table, so the plug-in is passed explicitly as its
    // own first argument. Attaching comes before enabling, so an enabled plug-in already has its
    // host.
    plugin->lpVtbl->AttachHost(plugin, QKInterface->Interface());
    if (PluginManager->IsEnabled(index))
        PluginManager->EnablePlugin(index);
}
