#include "downloads/DownloadFileList.h"

#include <algorithm>

#include "downloads/DownloadFileData.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "services/MainWindowServices.h"

TDownloadFileList::TDownloadFileList(TProgrammOptions *Options) : Options(Options)
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (TMyNodeList *categories = window ? window->Categories() : nullptr)
        DefaultNode = categories->FindNode(TReservedNodeID::DefaultCategory);
}

TDownloadFileList::~TDownloadFileList() = default;

void TDownloadFileList::MarkModified()
{
    Modified = true;
    CoreState().TotalSpeed = GetTotalSpeed();
}

void TDownloadFileList::ResetCounters()
{
    CounterStale.fill(true);
}

void TDownloadFileList::CheckCountChanged(qint32 N)
{
    if (N == LastCount)
        return;
    LastCount = N;
    ResetCounters();
}

bool TDownloadFileList::isInTrash(const TDownloadFileData &record) const
{
    return record.NodeID == TReservedNodeID::Trash;
}

qint32 TDownloadFileList::GetActiveCount()
{
    CheckCountChanged(qint32(Items.size()) - 1);
    if (!CounterStale[ActiveCounter])
        return CounterValue[ActiveCounter];
    Active.clear();
    External.clear();
    for (const auto &record : Items) {
        if (!record || isInTrash(*record))
            continue;
        const bool externalRunning =
            !record->extdid.isEmpty() && (record->extdstate == 1 || record->extdstate == 4);
        if (record->State == StateDownloading && (record->Transfer || externalRunning))
            Active.append(record.get());
        if (!record->extdid.isEmpty())
            External.append(record.get());
    }
    CounterValue[ActiveCounter] = qint32(Active.size());
    CounterStale[ActiveCounter] = false;
    return CounterValue[ActiveCounter];
}

qint32 TDownloadFileList::GetTotalSpeed() const
{
    qint32 total = 0;
    for (const TDownloadFileData *record : Active) {
        if (record->State == StateDownloading)
            total += record->Speed;
    }
    return total;
}

TDownloadFileData *TDownloadFileList::FindByID(qint32 ID) const
{
    const qint32 index = IndexOfID(ID);
    return index >= 0 ? Items[index].get() : nullptr;
}

qint32 TDownloadFileList::IndexOfID(qint32 ID) const
{
    const auto found = std::find_if(Items.begin(), Items.end(),
                                    [ID](const auto &record) { return record && record->ID == ID; });
    return found == Items.end() ? -1 : qint32(found - Items.begin());
}

void TDownloadFileList::MoveToNewest(qint32 ID)
{
    const qint32 index = IndexOfID(ID);
    if (index < 0)
        return;
    const bool newestFirst = Options && Options->IAddItemToBegin;
    const auto from = Items.begin() + index;
    if (newestFirst)
        std::rotate(Items.begin(), from, from + 1);
    else
        std::rotate(from, from + 1, Items.end());
}

// TODO: run the queue pass: start waiting downloads while slots are free, let lower priorities give way.
void TDownloadFileList::Schedule(bool, qint32) {}

// TODO: move the listed downloads to the trash (stopping them first) and delete their files when asked.
bool TDownloadFileList::DeleteByIDs(const QString &, bool, bool)
{
    return false;
}
