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
};
