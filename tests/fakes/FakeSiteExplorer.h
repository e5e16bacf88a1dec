/*
 * Logs what is asked of the site explorer's window, its progress display included, without opening
 * anything. Only the folder tree's state is also kept in a field, so a test can check the final
 * state as well as the order of calls.
 */
#pragma once

#include "fakes/CallRecorder.h"
#include "services/SiteExplorerServices.h"

// The site explorer's window, recording calls.
class FakeSiteExplorer final : public ISiteExplorerServices, public CallRecorder
{
public:
    bool FolderTreeEnabled = true;

    void SetFolderTreeEnabled(bool enabled) override
    {
        record(QStringLiteral("SetFolderTreeEnabled"), enabled);
        FolderTreeEnabled = enabled;
    }
    void SetupProgressWindow(qint64 maximum) override
    {
        record(QStringLiteral("SetupProgressWindow"), maximum);
    }
    void SetProgressWindowPosition(qint64 remaining) override
    {
        record(QStringLiteral("SetProgressWindowPosition"), remaining);
    }
    void CloseProgressWindow() override { record(QStringLiteral("CloseProgressWindow")); }
};
