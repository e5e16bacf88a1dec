#pragma once

#include <QString>

class TMainForm;

// One "item" of the update service's plug-in list.
struct TPluginUpdateItem
{
    QString Name; // the plug-in's file name
    QString Version;
    QString UpdateUrl;
    QString Sha256;
};

// Updates of the loaded plug-ins: fetched from an https address into the per-user plug-in folder under a
// name no loader takes, checked against the service's digest and put in place only when the user agrees
// (the download's completion does that); then installed at once, or at the next start while in use.
class TPluginUpdates final
{
public:
    explicit TPluginUpdates(TMainForm &form);

    // Adds the update's download when an enabled plug-in of that name is older than the item.
    void CheckPluginUpdate(const TPluginUpdateItem &item);
    // Installs the placed update of the plug-in name (its file name without ".so") over the plug-in's copy
    // in the per-user plug-in folder.
    void ApplyPluginUpdate(const QString &name);

private:
    TMainForm &form;
};

// Closes the settings window when it is shown: its plug-ins page must not show a plug-in being replaced.
void CloseShownOptionsWindow(TMainForm &form);
