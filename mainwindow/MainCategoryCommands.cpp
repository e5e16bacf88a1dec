/*
 * Starts or stops the downloads of one category, with or without its subcategories. A shared
 * helper gathers the matching IDs into one text, which goes to the download list in a single call.
 * Starting picks paused and failed downloads, stopping picks running and queued ones.
 */
#include "mainwindow/MainF.h"

#include <algorithm>
#include <initializer_list>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/DownloadTypes.h"
#include "downloads/MyNodes.h"
#include "widgets/GuardedStep.h"

namespace {

// "<id> " for each download outside the trash, in list order, whose state is one of states and whose
// category is categoryID or, with subcategories, one of its descendants.
QString categoryDownloadIDs(const TDownloadFileList &list, const TMyNodeList *categories, qint32 categoryID,
                            bool withSubcategories, std::initializer_list<quint8> states)
{
    // An empty subtree makes the test below compare with the category itself, which also covers a
    // missing category list.
    const QString subtree = withSubcategories && categories ? categories->GetSubtreeIDs(categoryID) : QString();
    QString ids;
    for (const auto &download : list.Items) {
        if (download->NodeID == TReservedNodeID::Trash ||
            std::find(states.begin(), states.end(), download->State) == states.end())
            continue;
        // The spaces keep 2 from matching inside 12: " 5 12 " contains " 12 " but not " 2 ". This
        // needs a space around every ID in the subtree text, the first and last included.
        const bool inCategory = subtree.isEmpty()
                                    ? download->NodeID == categoryID
                                    : subtree.contains(u' ' + QString::number(download->NodeID) + u' ');
        if (inCategory)
            ids += QString::number(download->ID) + u' ';
    }
    return ids;
}

} // namespace

void TMainForm::StartCategoryDownloads(qint32 categoryID, bool withSubcategories)
{
    guardedStep("Command", "start category", [&] {
        if (DownloadList)
            DownloadList->StartByIDs(categoryDownloadIDs(*DownloadList, categories.get(), categoryID,
                                                         withSubcategories, {StatePaused, StateError}),
                                     false, false);
    });
}

void TMainForm::StopCategoryDownloads(qint32 categoryID, bool withSubcategories)
{
    guardedStep("Command", "stop category", [&] {
        // The IDs are complete before stopping begins, so state changes it causes can't affect the
        // choice.
        if (DownloadList)
            DownloadList->StopByIDs(categoryDownloadIDs(*DownloadList, categories.get(), categoryID,
                                                        withSubcategories, {StateDownloading, StateQueued}));
    });
}
