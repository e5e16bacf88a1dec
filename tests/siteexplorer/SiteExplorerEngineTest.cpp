// A host engine: typed paths, the queue of folders with a listing job that only records, and the callbacks.
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "ExplorerFakes.h"
#include "support/FakeClock.h"

namespace {

class HostEngine : public ::testing::Test
{
protected:
    HostEngine() { EXPECT_TRUE(host.SetURL(QStringLiteral("ftp://files.test/"))); }

    TFileFolder *folder(const QString &path) { return host.FindOrAddPath(path); }
    QStringList queued() const
    {
        QStringList paths;
        for (const TFileFolder *waiting : host.Queue)
            paths.append(waiting->Path());
        return paths;
    }

    FakeClock clock{46000.25};
    FakeExplorerWindow window;
    QStringList started;
    TMainHost host{&window, [this](TMainHost &, TFileFolder *) { return std::make_unique<FakeListingJob>(started); }};
};

TEST_F(HostEngine, SetURLTakesTheURLsPartsAndRefusesAnInvalidOne)
{
    EXPECT_TRUE(host.SetURL(QStringLiteral("ftp://ann:se%40cret@127.0.0.1:2121/pub/")));
    EXPECT_EQ(host.Scheme, "ftp");
    EXPECT_EQ(host.HostName, "127.0.0.1");
    EXPECT_EQ(host.Port, 2121);
    EXPECT_EQ(host.User, "ann");
    EXPECT_EQ(host.Password, "se@cret");
    EXPECT_FALSE(host.SetURL(QStringLiteral("ftp://")));
    EXPECT_EQ(host.HostName, "127.0.0.1");
}

TEST_F(HostEngine, FindOrAddPathMakesTheNodesOfATypedPath)
{
    const struct
    {
        QString typed;
        QString resultPath;
        int resultKind;
        QStringList pubChildren; // children of pub afterwards
    } cases[] = {
        {"", "/", fkHostRoot, {}},
        {"/", "/", fkHostRoot, {}},
        {"/pub/", "/pub", fkFolder, {}},
        {"/pub", "/pub/", fkFolder, {}},
        {"/pub/a.zip", "/pub", fkFolder, {"a.zip"}},
        {"/pub/a/b/", "/pub/a/b", fkFolder, {"a"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TMainHost fresh(&window);
        fresh.HostName = QStringLiteral("files.test");
        TFileFolder *result = fresh.FindOrAddPath(c.typed);
        EXPECT_EQ(result->Path(), c.resultPath);
        EXPECT_EQ(result->Kind(), c.resultKind);
        EXPECT_EQ(fresh.Root->Name(), "files.test");
        EXPECT_TRUE(fresh.Root->Expanded);
        if (TFileFolder *pub = fresh.Root->FindChild("pub")) {
            QStringList names;
            for (int i = 0; i < pub->ChildCount(); ++i)
                names.append(pub->Child(i)->Name());
            EXPECT_EQ(names, c.pubChildren);
        }
    }
    // A node of that name, whatever its kind, is never made twice.
    TFileFolder *pub = folder("/pub/a.zip");
    EXPECT_EQ(folder("/pub/a.zip"), pub);
    EXPECT_EQ(pub->ChildCount(), 1);
    EXPECT_EQ(pub->FindChild("a.zip")->Path(), "/pub/a.zip");
    EXPECT_EQ(pub->FindChild("a.zip")->Kind(), fkFile);
}

TEST_F(HostEngine, AFilePlaceholderOnTheWayBecomesTheFolderHoldingTheRest)
{
    TFileFolder *placeholder = folder("/pub.x")->FindChild("pub.x");
    ASSERT_EQ(folder("/pub.x"), host.Root.get());
    ASSERT_TRUE(placeholder);
    ASSERT_EQ(placeholder->Kind(), fkFile);

    TFileFolder *y = folder("/pub.x/y");
    EXPECT_EQ(placeholder->Kind(), fkFolder);
    EXPECT_EQ(placeholder->ListState(), lsNotListed);
    EXPECT_EQ(y->Parent(), placeholder);
    EXPECT_EQ(y->Path(), "/pub.x/y/");
    EXPECT_EQ(host.Root->ChildCount(), 1);
}

TEST_F(HostEngine, TheQueueTakesEachFolderOnceAndAListedOneOnlyWhenForced)
{
    TFileFolder *a = folder("/a/");
    TFileFolder *b = folder("/b/");
    EXPECT_TRUE(host.EnqueueFolder(a, false));
    EXPECT_TRUE(host.EnqueueFolder(b, false));
    EXPECT_TRUE(host.EnqueueFolder(b, false));
    EXPECT_EQ(started, QStringList({"/a"}));
    EXPECT_EQ(queued(), QStringList({"/b"}));
    EXPECT_TRUE(host.Timer.isActive());
    // Being listed: refused, even forced.
    EXPECT_FALSE(host.EnqueueFolder(a, true));

    a->SetListState(lsListed);
    EXPECT_FALSE(host.EnqueueFolder(a, false));
    EXPECT_EQ(queued(), QStringList({"/b"}));
    EXPECT_TRUE(host.EnqueueFolder(a, true));
    EXPECT_EQ(started, QStringList({"/a", "/b"}));
    EXPECT_EQ(queued(), QStringList({"/a"}));
}

TEST_F(HostEngine, AFailureStallsTheWaitingFoldersUntilTheNextEnqueue)
{
    TFileFolder *first = folder("/first/");
    for (const QString &path : QStringList{"/first/", "/w1/", "/w2/", "/w3/"})
        ASSERT_TRUE(host.EnqueueFolder(folder(path), false));
    host.OnFolderListFailed(first, 1);
    EXPECT_EQ(first->ListState(), lsFailed);
    EXPECT_TRUE(host.Timer.isActive());
    EXPECT_GE(window.repaints, 2);
    EXPECT_EQ(queued(), QStringList({"/w1", "/w2", "/w3"}));

    ASSERT_TRUE(host.EnqueueFolder(first, true));
    EXPECT_EQ(started, QStringList({"/first", "/w1"}));
    // The callback comes while the folder is still being listed: the next one waits for its state.
    TFileFolder *w1 = folder("/w1/");
    host.OnFolderListed(w1);
    host.OnTimer();
    EXPECT_EQ(started, QStringList({"/first", "/w1"}));
    w1->SetListState(lsListed);
    // The queue's own timer moves on.
    ASSERT_TRUE(waitUntil([&] { return started.size() == 3; }, 5000));
    EXPECT_EQ(started.last(), "/w2");
    EXPECT_EQ(queued(), QStringList({"/w3", "/first"}));
}

TEST_F(HostEngine, AStopPutsTheFolderBackAndForgetsTheQueue)
{
    TFileFolder *a = folder("/a/");
    host.EnqueueFolder(a, false);
    host.EnqueueFolder(folder("/b/"), false);
    host.StopListing();
    EXPECT_EQ(started, QStringList({"/a", "stop"}));
    EXPECT_EQ(a->ListState(), lsNotListed);
    EXPECT_TRUE(host.Queue.isEmpty());
    host.OnTimer();
    EXPECT_FALSE(host.Timer.isActive());
    EXPECT_TRUE(window.Calls.isEmpty());
}

TEST_F(HostEngine, AListedFolderIsShownAndTheRootRefreshesTheFileList)
{
    TFileFolder *root = folder("");
    TFileFolder *pub = folder("/pub/");
    pub->Expanded = false;
    host.EnqueueFolder(pub, false);
    host.OnFolderListed(pub);
    EXPECT_TRUE(pub->ListedNow);
    EXPECT_TRUE(pub->Expanded);
    EXPECT_EQ(pub->TimeListed(), clock.Now());
    EXPECT_EQ(window.Calls, QStringList({"ShowHost(/pub)"}));

    pub->SetListState(lsListed);
    host.EnqueueFolder(root, true);
    EXPECT_FALSE(root->ListedNow);
    host.OnFolderListed(root);
    EXPECT_EQ(window.Calls, QStringList({"ShowHost(/pub)", "ShowHost(/)", "ShowFolderInList(/, true)"}));
}

TEST_F(HostEngine, OpenAllWhileListingQueuesTheUnlistedSubfoldersOnlyWithTheResult)
{
    TFileFolder *pub = folder("/pub/");
    host.EnqueueFolder(pub, false);
    pub->OpenAllRequested = true;
    pub->QueueUnlistedSubfolders(false);
    EXPECT_TRUE(host.Queue.isEmpty());

    pub->BeginMerge();
    pub->MergeChild(TFileFolderEntry{"x", "/pub/x/", 0, 0, fkFolder});
    pub->MergeChild(TFileFolderEntry{"done", "/pub/done/", 0, 0, fkFolder});
    pub->MergeChild(TFileFolderEntry{"y", "/pub/y/", 0, 0, fkFolder});
    pub->MergeChild(TFileFolderEntry{"f.txt", "/pub/f.txt", 0, 0, fkFile});
    pub->EndMerge();
    pub->FindChild("done")->SetListState(lsListed);
    host.OnFolderListed(pub);
    EXPECT_EQ(queued(), QStringList({"/pub/x/", "/pub/y/"}));
    EXPECT_FALSE(pub->OpenAllRequested);
    EXPECT_EQ(started, QStringList({"/pub"}));
}

} // namespace
