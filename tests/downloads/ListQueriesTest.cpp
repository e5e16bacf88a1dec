// The id lists that the main window and plug-ins ask of the list.
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/DownloadTypes.h"
#include "downloads/MyNodes.h"
#include "foundation/ProgrammOptions.h"

TEST(ListQueries, IdListsByState)
{
    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    TDownloadFileList list(&options);
    const struct
    {
        qint32 id;
        quint8 state;
        qint32 node;
    } records[] = {{5, StateQueued, 1}, {2, StateDownloading, 1}, {9, StateQueued, TReservedNodeID::Trash},
                   {3, StatePaused, 1}, {4, StateQueued, 1}};
    for (const auto &r : records) {
        auto record = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        record->ID = r.id;
        record->State = r.state;
        record->NodeID = r.node;
        list.Items.push_back(std::move(record));
    }
    list.ItemsChanged();

    QString ids = QStringLiteral("stale ");
    list.GetQueuedIDs(ids);
    EXPECT_EQ(ids, QStringLiteral("5 9 4 "));
    list.GetDownloadingIDs(ids);
    EXPECT_EQ(ids, QStringLiteral("2 "));
    const std::pair<const char *, const char *> byState[] = {
        {"abc", "5 2 3 4 "}, {"-1", "5 2 3 4 "}, {"6", "5 4 "}, {"1", ""}};
    for (const auto &[state, expected] : byState) {
        list.GetIDsByState(QString::fromLatin1(state), ids);
        EXPECT_EQ(ids, QString::fromLatin1(expected)) << state;
    }

    EXPECT_FALSE(list.IsMergeRunning());
    list.Items[3]->MergeRunning = true;
    EXPECT_TRUE(list.IsMergeRunning());
}
