/*
 * Walks the list's records with its scheduler gate lowered, asks the integration service to stop
 * those external jobs that seed, download or wait in the queue, and puts both state fields of each
 * such row back.
 */
#include "downloads/ListClosing.h"

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "services/IntegrationServices.h"

void PauseExternalJobsForClose(TDownloadFileList &list)
{
    IIntegrationServices *plugins = AppContext().Integration;
    if (!plugins)
        return;
    // The pauses' state changes start no other download of a list that is going.
    --list.SchedulerGate;
    for (const auto &record : list.Items) {
        if (!record || record->extdid.isEmpty())
            continue;
        // Read before the calls below, whose state changes would otherwise stay in the row: one
        // that was StateQueued is StateQueued again afterwards.
        const quint8 state = record->State;
        const quint8 externalState = record->extdstate;
        if (state == StateDownloaded && externalState == ExternalStateSeeding)
            plugins->StopSeeding(*record);
        else if (state == StateDownloading || state == StateQueued)
            plugins->PauseExternal(*record, false);
        else
            continue;
        record->State = state;
        record->extdstate = externalState;
    }
    ++list.SchedulerGate;
}
