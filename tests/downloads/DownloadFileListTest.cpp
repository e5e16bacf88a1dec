#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>

#include "FakeClock.h"
#include "FakeServices.h"
#include "TestFolders.h"
#include "fakes/BareTransfer.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/Mirrors.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"

namespace {

// A list whose queue pass only records that it was asked for.
class DownloadFileListRecordingList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;

    void Schedule(bool Startup, qint32 PreferredID) override
    {
        Passes.append(QStringLiteral("Schedule(%1, %2)").arg(Startup).arg(PreferredID));
    }

    QStringList Passes;
};

class DownloadList : public ::testing::Test
{
protected:
    DownloadList() { QDir().mkpath(saveDir()); }

    QString saveDir() const { return folders.root() + "dl/"; }
    TNewDownload download(const QString &url) const
    {
        TNewDownload args;
        args.URL = url;
        args.SaveDir = saveDir();
        return args;
    }
    // Adds a download and answers its record.
    TDownloadFileData &add(const QString &url, bool paused = true)
    {
        TNewDownload args = download(url);
        args.AddPaused = paused;
        list.AddDownload(args);
        return *list.FindDuplicate(url, QString());
    }
    // A completed download whose file exists on disk.
    TDownloadFileData &addCompleted(const QString &url, const QString &name)
    {
        TDownloadFileData &record = add(url);
        record.SetFileName(folders.writeFile("dl/" + name, "done"));
        record.State = StateDownloaded;
        record.Size = record.DownloadedSize = 4;
        return record;
    }
    void forgetCalls()
    {
        services.MainWindow.Calls.clear();
        services.Integration.Calls.clear();
        list.Passes.clear();
    }
    QStringList questions() const { return services.MainWindow.callsStartingWith("ShowMessageBoxOnce"); }

    TestFolders folders;
    FakeServices services;
    FakeClock clock;
    TProgrammOptions options;
    DownloadFileListRecordingList list{&options};
};

// --- Adding ---

TEST_F(DownloadList, AddFillsANewRecordAndAnnouncesIt)
{
    TNewDownload args = download("http://host.example/files/");
    args.SaveDir = saveDir() + "sub//";
    args.Comment = "Subtitles for a film";
    args.ZIP = true;
    args.UseLogin = true;
    args.User = "me";
    list.AddDownload(args);

    ASSERT_EQ(list.Items.size(), 1u);
    const TDownloadFileData &record = *list.Items[0];
    EXPECT_EQ(record.ID, 1);
    EXPECT_EQ(list.NextID, 2);
    EXPECT_EQ(record.SaveDir, saveDir() + "sub/");
    EXPECT_EQ(record.GetFileName(), "noname.htm");
    EXPECT_EQ(record.State, StateQueued);
    EXPECT_EQ(record.ZIPMode, 2);
    EXPECT_EQ(record.UseLogin, LoginGiven);
    EXPECT_TRUE(record.ParsedURL->HasUserInfo);
    EXPECT_TRUE(record.IsSubtitle);
    EXPECT_EQ(record.Date, clock.Now());
    EXPECT_EQ(record.ListIndex, 0);
    EXPECT_TRUE(list.Modified);
    EXPECT_EQ(list.Passes, QStringList{"Schedule(0, -999)"});
    EXPECT_EQ(services.Integration.callsStartingWith("BroadcastEvent"),
              QStringList{"BroadcastEvent(qk_download_added, 1)"});
    EXPECT_EQ(services.MainWindow.callsStartingWith("QueueEventSound"), QStringList{"QueueEventSound(0)"});
    EXPECT_TRUE(services.MainWindow.wasCalled("SelectDownloadRow"));
}

TEST_F(DownloadList, BatchAddsRunOneQueuePassAtTheirEnd)
{
    for (int i = 0; i < 3; ++i) {
        TNewDownload args = download(QStringLiteral("http://host.example/%1.zip").arg(i));
        args.FinishNow = i == 2;
        list.AddDownload(args);
    }
    EXPECT_EQ(list.Passes, QStringList{"Schedule(0, -999)"});
    EXPECT_EQ(services.MainWindow.callsStartingWith("RefreshDownloadRows").size(), 1);
}

TEST_F(DownloadList, AFolderDownloadAddsItsFilesIntoAFolderOfItsName)
{
    TNewDownload args = download("ftp://127.0.0.1/pub/Grüße");
    args.AddPaused = true;
    args.UseLogin = true;
    args.User = "me";
    args.Password = "secret";
    args.MaxSections = 3;
    args.NodeID = 5;
    args.ProxyID = 2;
    args.FTPSSLType = 3;
    list.AddDownload(args);
    TDownloadFileData &folder = *list.Items[0];
    QString target;
    folder.GetFolderTarget(target);
    EXPECT_EQ(target, saveDir() + "Grüße/");
    forgetCalls();

    const QString base = "ftp://127.0.0.1/pub/Gr%C3%BC%C3%9Fe/";
    const QStringList urls{base + "plain.zip", "ftp://127.0.0.1/pub/Grüße/Übersicht.pdf", base + "my%20file.txt"};
    folder.AddFolderFiles(urls, true);
    ASSERT_EQ(list.Items.size(), 4u);
    const QStringList names{"plain.zip", "Übersicht.pdf", "my file.txt"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(urls[i].toStdString());
        const TDownloadFileData *record = list.FindDuplicate(urls[i], QString());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->SaveDir, target);
        EXPECT_EQ(record->GetFileName(), names[i]);
        EXPECT_EQ(record->UseLogin, LoginGiven);
        EXPECT_EQ(record->User, "me");
        EXPECT_EQ(record->Password, "secret");
        EXPECT_EQ(record->MaxSections, 3);
        EXPECT_EQ(record->NodeID, 5);
        EXPECT_EQ(record->ProxyID, 2);
        EXPECT_EQ(record->FTPSSLType, 3);
        EXPECT_EQ(record->AllFromFolder, 1);
        EXPECT_EQ(record->Referer, folder.URL);
    }
    // Only the last add finishes the batch.
    EXPECT_EQ(list.Passes.size(), 1);
    EXPECT_EQ(services.MainWindow.callsStartingWith("RefreshDownloadRows").size(), 1);

    // A folder address that ends with "/" is saved under the folder's own name.
    TDownloadFileData &root = add("ftp://127.0.0.1/pub/");
    root.GetFolderTarget(target);
    EXPECT_EQ(target, saveDir() + "pub/");
}

// Names from a folder's listing, from its address and from a name handed over with a download keep their
// invisible and direction characters as escapes: in the folder, in each file's name and in its target.
TEST_F(DownloadList, NamesFromListingsAddressesAndHandedNamesKeepHiddenCharactersEscaped)
{
    TDownloadFileData &folder = add(QStringLiteral("ftp://127.0.0.1/pub/d%E2%80%8Bir"));
    QString target;
    folder.GetFolderTarget(target);
    EXPECT_EQ(target, saveDir() + QStringLiteral("d%E2%80%8Bir/"));
    const QString base = QStringLiteral("ftp://127.0.0.1/pub/d%E2%80%8Bir/");
    const std::pair<QString, QString> entries[] = {
        {base + QStringLiteral("report%E2%80%AEfdp.exe"), QStringLiteral("report%E2%80%AEfdp.exe")},
        {base + QStringLiteral("a\u200Fb.txt"), QStringLiteral("a%E2%80%8Fb.txt")},
        {base + QStringLiteral("caf%C3%A9%20x.txt"), QStringLiteral("caf\u00E9 x.txt")},
    };
    QStringList urls;
    for (const auto &entry : entries)
        urls.append(entry.first);
    folder.AddFolderFiles(urls, true);
    for (const auto &[url, name] : entries) {
        SCOPED_TRACE(url.toStdString());
        TDownloadFileData *record = list.FindDuplicate(url, QString());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetTargetPath(), target + name);
        EXPECT_EQ(record->GetFileName(), name);
    }

    TNewDownload handed = download(QStringLiteral("http://127.0.0.1/get"));
    handed.SaveAs = QStringLiteral("x\u202Ey.exe");
    list.AddDownload(handed);
    TDownloadFileData &named = *list.Items.back();
    EXPECT_EQ(named.GetTargetPath(), saveDir() + QStringLiteral("x%E2%80%AEy.exe"));
    EXPECT_EQ(named.GetFileName(), QStringLiteral("x%E2%80%AEy.exe"));
}

// A folder download is asked about for what its target holds, and the question says what: nothing for a
// server's root, which saves into the download folder itself beside the user's files; that the folder's own
// folder holds files, naming it and the address; that files of the address were downloaded, naming it. The
// answer lets a new download replace no file it meets: only an earlier download's own file is agreed.
TEST_F(DownloadList, AFolderDownloadIsAskedAboutWhatItsTargetHoldsAndTheQuestionNamesIt)
{
    const int messages = int(TLanguageSection::DownloadMessages);
    services.MainWindow.LanguageTexts.insert({messages, 20135}, "fetched %1");
    services.MainWindow.LanguageTexts.insert({messages, 20136}, "%2 holds files; %1 into it");
    folders.writeFile("dl/notes.txt", "the user's");
    folders.writeFile("dl/pub/notes.txt", "the user's");
    const TDownloadFileData &earlier = addCompleted("ftp://u@127.0.0.1/done/1.txt", "done/1.txt");
    const struct
    {
        const char *folder, *entry;
        QString question; // the text asked, empty for none
        QString agreed;   // the entry's file that the answer agrees to replace
    } cases[] = {
        {"ftp://127.0.0.1/", "ftp://127.0.0.1/notes.txt", "", ""},
        {"ftp://127.0.0.1/pub/", "ftp://127.0.0.1/pub/notes.txt",
         saveDir() + "pub/ holds files; ftp://127.0.0.1/pub/ into it", ""},
        {"ftp://u:pw@127.0.0.1/done/", "ftp://u@127.0.0.1/done/1.txt", "fetched ftp://u@127.0.0.1/done/",
         earlier.FileName},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        TDownloadFileData &folder = add(c.folder);
        forgetCalls();
        services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
        folder.AddFolderFiles({c.entry}, true);
        const QStringList asked = questions();
        if (c.question.isEmpty()) {
            EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n').toStdString();
            services.MainWindow.MessageBoxAnswers.clear();
        } else {
            ASSERT_EQ(asked.size(), 1) << asked.join(u'\n').toStdString();
            EXPECT_TRUE(asked.first().contains(c.question)) << asked.first().toStdString();
        }
        const TDownloadFileData *entry = list.FindDuplicate(c.entry, QString());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->AgreedReplacement, c.agreed);
    }
}

TEST_F(DownloadList, NewItemsGoFirstWhenTheOptionSaysSo)
{
    options.IAddItemToBegin = true;
    add("http://host.example/a.zip");
    add("http://host.example/b.zip");
    EXPECT_EQ(list.Items[0]->GetFileName(), "b.zip");
    EXPECT_EQ(list.IndexOfID(2), 0);
    EXPECT_EQ(list.IndexOfID(1), 1);
}

TEST_F(DownloadList, AnAddressWithNonAsciiTextGetsItsEncodedFormAsAMirror)
{
    TNewDownload args = download(QString::fromUtf8("http://host.example/файл.zip"));
    args.Mirrors = "http://mirror.example/f.zip";
    list.AddDownload(args);
    const TDownloadFileData &record = *list.Items[0];
    ASSERT_TRUE(record.Mirrors);
    EXPECT_EQ(record.Mirrors->GetAsText(),
              "http://mirror.example/f.zip\r\n" + record.ParsedURL->GetEncodedURL());
    EXPECT_FALSE(record.Mirrors->Selected);
}

TEST_F(DownloadList, AFailedAddLeavesNoRecordAndTakesTheIdBack)
{
    list.AddDownload(download(""));
    EXPECT_TRUE(list.Items.empty());
    EXPECT_EQ(list.NextID, 1);
    EXPECT_FALSE(services.MainWindow.wasCalled("QueueEventSound"));
}

// --- Duplicates ---

TEST_F(DownloadList, AnotherPostBodyMakesANewRecord)
{
    TNewDownload args = download("http://host.example/form");
    args.PostData = "a=1";
    list.AddDownload(args);
    args.PostData = "a=2";
    list.AddDownload(args);
    EXPECT_EQ(list.Items.size(), 2u);
    EXPECT_EQ(list.FindDuplicate("http://host.example/form", "a=2")->ID, 2);
    EXPECT_EQ(list.FindDuplicate("http://host.example/form", "a=1")->ID, 1);
    EXPECT_EQ(list.FindDuplicate("http://host.example/form", ""), nullptr);
}

// A login is read decoded: written with a blank or with its escape it names the address downloaded
// before, and the user is asked about it again. The password is kept apart from the address: another
// password of the same user names the same download, another user another.
TEST_F(DownloadList, OneLoginWrittenTwoWaysIsOneAddress)
{
    const struct
    {
        const char *first, *again;
        bool same;
    } cases[] = {
        {"http://ann:open s3cret@host.example/a.zip", "http://ann:open%20s3cret@host.example/a.zip", true},
        {"ftp://a%40b:p%3Aw@host.example/b.zip", "ftp://a@b:p:w@host.example/b.zip", true},
        {"http://%61nn@host.example/c.zip", "http://ann@host.example/c.zip", true},
        {"http://ann:pw@host.example/d.zip", "http://ann:pW@host.example/d.zip", true},
        {"http://ann:pw@host.example/e.zip", "http://bob:pw@host.example/e.zip", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.again);
        TDownloadFileData &first = addCompleted(QString::fromUtf8(c.first), QFileInfo(c.first).fileName());
        forgetCalls();
        services.MainWindow.MessageBoxAnswers = {MessageBoxCancel};
        const size_t count = list.Items.size();
        list.AddDownload(download(QString::fromUtf8(c.again)));
        EXPECT_EQ(list.Items.size(), c.same ? count : count + 1);
        EXPECT_EQ(questions().size(), c.same ? 1 : 0);
        EXPECT_EQ(list.FindDuplicate(QString::fromUtf8(c.again), QString()) == &first, c.same);
    }
}

TEST_F(DownloadList, StoppedDuplicatesAreQueuedInsteadOfAdded)
{
    struct Case
    {
        const char *what;
        quint8 state;
        bool fileOnDisk;
    };
    const Case cases[] = {
        {"paused", StatePaused, false},
        {"failed", StateError, false},
        {"completed, file deleted", StateDownloaded, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString url = QStringLiteral("http://host.example/%1.zip").arg(int(c.state));
        TDownloadFileData &existing = add(url);
        existing.State = c.state;
        existing.SetFileName(saveDir() + "gone.zip");
        forgetCalls();

        TNewDownload again = download(url);
        again.ImgSrcForID = 55;
        const size_t count = list.Items.size();
        list.AddDownload(again);

        EXPECT_EQ(list.Items.size(), count);
        EXPECT_EQ(existing.State, StateQueued);
        EXPECT_EQ(existing.ImgSrcForID, 55);
        EXPECT_TRUE(questions().isEmpty());
        EXPECT_FALSE(services.MainWindow.wasCalled("QueueEventSound"));
    }
}

TEST_F(DownloadList, DuplicatesInTheTrashDoNotCount)
{
    TDownloadFileData &deleted = add("http://host.example/a.zip");
    deleted.NodeID = TReservedNodeID::Trash;
    add("http://host.example/a.zip");
    EXPECT_EQ(list.Items.size(), 2u);
    EXPECT_EQ(list.FindDuplicate("http://host.example/a.zip", "")->ID, 2);
}

TEST_F(DownloadList, AddingPausedStopsARunningDuplicate)
{
    TDownloadFileData &running = add("http://host.example/a.zip", false);
    running.State = StateDownloading;
    add("http://host.example/a.zip", true);
    EXPECT_EQ(running.State, StatePaused);
    EXPECT_EQ(list.Items.size(), 1u);
}

TEST_F(DownloadList, AnUpdatingAddTakesTheNewPropertiesOfAnUnfinishedDuplicate)
{
    TDownloadFileData &existing = add("http://host.example/a.zip");
    TNewDownload again = download("http://host.example/a.zip");
    again.AddPaused = true;
    again.Comment = "new words";
    list.AddDownload(again);
    EXPECT_EQ(existing.Comment, "");

    again.UpdateExisting = true;
    list.AddDownload(again);
    EXPECT_EQ(existing.Comment, "new words");
}

TEST_F(DownloadList, ACompletedDuplicateIsFetchedAgainOnlyWhenTheUserSaysSo)
{
    struct Case
    {
        const char *what;
        int answer;
        quint8 state;
        bool replaceOnRestart;
        QString fileName; // "" or "kept"
        QString pendingFileName;
    };
    const Case cases[] = {
        {"cancel", MessageBoxCancel, StateDownloaded, false, "kept", ""},
        {"replace", MessageBoxYes, StateQueued, true, "", ""},
        {"rename", MessageBoxNo, StateQueued, false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString url = QStringLiteral("http://host.example/%1.zip").arg(c.what);
        TDownloadFileData &existing = addCompleted(url, QStringLiteral("%1.zip").arg(c.what));
        const QString file = existing.FileName;
        const QString partFile = folders.writeFile(QStringLiteral("dl/%1.zip.QKF").arg(c.what), "part");
        forgetCalls();
        services.MainWindow.MessageBoxAnswers = {c.answer};

        list.AddDownload(download(url));

        EXPECT_EQ(questions(),
                  QStringList{
                      "ShowMessageBoxOnce(20114, 3, 3.13054, 7.20114, 90, RENAME REPLACE CANCEL, RENAME)"});
        EXPECT_EQ(existing.State, c.state);
        EXPECT_EQ(existing.ReplaceOnRestart, c.replaceOnRestart);
        EXPECT_EQ(existing.FileName, c.fileName.isEmpty() ? QString() : file);
        EXPECT_EQ(existing.PendingFileName, c.pendingFileName.isEmpty() ? QString() : file);
        EXPECT_EQ(QFileInfo::exists(partFile), c.answer == MessageBoxCancel);
        EXPECT_TRUE(QFileInfo::exists(file)) << "the completed file itself is never deleted here";
        EXPECT_EQ(list.RememberedAnswer, 0);
    }
}

TEST_F(DownloadList, RenameFetchesAgainUnderANewNameAsANewDownload)
{
    TDownloadFileData &existing = addCompleted("http://host.example/a.zip", "a.zip");
    existing.Date = 1.0;
    services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
    list.AddDownload(download("http://host.example/a.zip"));
    EXPECT_EQ(existing.Size, 0);
    EXPECT_EQ(existing.DownloadedSize, 0);
    EXPECT_EQ(existing.Date, clock.Now());
    EXPECT_FALSE(existing.CheckExistingFile);
}

TEST_F(DownloadList, TheInstallerOfAnUpdateIsFetchedAgainWithoutAQuestion)
{
    TDownloadFileData &existing = addCompleted("http://host.example/setup.bin", "setup.bin");
    CoreState().UpdateInstallerURL = "http://host.example/setup.bin";
    list.AddDownload(download("http://host.example/setup.bin"));
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(existing.State, StateQueued);
    EXPECT_TRUE(existing.ReplaceOnRestart);
}

TEST_F(DownloadList, AnAnswerInABatchHoldsForTheRestOfTheBatch)
{
    struct Case
    {
        const char *what;
        int answer;
        quint8 state;
    };
    const Case cases[] = {
        {"rename", MessageBoxNo, StateQueued},
        {"cancel", MessageBoxCancel, StateDownloaded},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<TDownloadFileData *> batch;
        for (int i = 0; i < 3; ++i)
            batch.append(&addCompleted(QStringLiteral("http://host.example/%1/%2.zip").arg(c.what).arg(i),
                                       QStringLiteral("%1%2.zip").arg(c.what).arg(i)));
        forgetCalls();
        services.MainWindow.MessageBoxAnswers = {c.answer};

        for (int i = 0; i < 3; ++i) {
            TNewDownload args = download(batch[i]->URL);
            args.FinishNow = i == 2;
            list.AddDownload(args);
            EXPECT_EQ(list.RememberedAnswer, i == 2 ? 0 : c.answer);
        }
        EXPECT_EQ(questions().size(), 1);
        for (const TDownloadFileData *record : batch)
            EXPECT_EQ(record->State, c.state);
    }
}

TEST_F(DownloadList, AddingPausedAsksTheShorterQuestionAndKeepsTheDownloadPaused)
{
    TDownloadFileData &existing = addCompleted("http://host.example/a.zip", "a.zip");
    services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
    add("http://host.example/a.zip", true);
    EXPECT_EQ(questions(), QStringList{"ShowMessageBoxOnce(20115, 3, 3.13054, 7.20115, 30, YES NO, NO)"});
    EXPECT_EQ(existing.State, StatePaused);
    EXPECT_FALSE(existing.ReplaceOnRestart);
}

// --- Target conflicts ---

TEST_F(DownloadList, TwoDownloadsAimingAtOneFile)
{
    TDownloadFileData &first = add("http://one.example/file.zip");
    first.SetFileName(saveDir() + "file.zip");
    first.DownloadedSize = 100;
    forgetCalls();

    add("http://two.example/file.zip", false);
    const TDownloadFileData &second = *list.Items[1];
    EXPECT_EQ(second.State, StatePaused) << "a conflicting download waits for the user";
    EXPECT_EQ(questions().size(), 1);
    EXPECT_TRUE(list.Passes.isEmpty());

    options.UseAutoRenameFile = true;
    add("http://three.example/file.zip", false);
    EXPECT_EQ(list.Items[2]->SaveAs, "file[1].zip");
    EXPECT_EQ(list.Items[2]->State, StateQueued);
    add("http://four.example/file.zip", false);
    EXPECT_EQ(list.Items[3]->SaveAs, "file[2].zip") << "numbering goes on across downloads of one name";
}

TEST_F(DownloadList, AConflictingWatchPageIsNumberedEvenWithoutTheOption)
{
    TDownloadFileData &first = add("http://video.example/watch");
    first.SetFileName(saveDir() + "watch");
    first.DownloadedSize = 1;
    TNewDownload second = download("http://video.example/watch?v=2");
    second.SaveAs = "watch";
    list.AddDownload(second);
    EXPECT_EQ(list.Items[1]->SaveAs, "watch[1]");
    EXPECT_TRUE(questions().isEmpty());
}

TEST_F(DownloadList, WhatCountsAsAConflict)
{
    struct Case
    {
        const char *what;
        QString url;
        quint8 state;
        qint64 downloaded;
        bool anyMatch;
        qint32 expected;
    };
    const Case cases[] = {
        {"paused with data", "http://h.example/f.zip", StatePaused, 10, false, 0},
        {"paused without data", "http://h.example/f.zip", StatePaused, 0, false, -1},
        {"completed, transfer gone", "http://h.example/f.zip", StateDownloaded, 10, false, -1},
        {"any match counts every name", "http://h.example/f.zip", StatePaused, 0, true, 0},
        {"ftp downloading without data", "ftp://h.example/f.zip", StateDownloading, 0, false, 0},
        {"ftp completed", "ftp://h.example/f.zip", StateDownloaded, 10, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        list.Items.clear();
        TDownloadFileData &record = add(c.url);
        record.SetFileName(saveDir() + "F.zip");
        record.State = c.state;
        record.DownloadedSize = c.downloaded;
        EXPECT_EQ(list.FindTargetConflict("f.ZIP", nullptr, saveDir() + "f.zip", c.anyMatch), c.expected);
        EXPECT_EQ(list.FindTargetConflict("f.zip", &record, saveDir() + "f.zip", c.anyMatch), -1);
    }
}

TEST_F(DownloadList, AStalePartialFileOfATrashedDownloadIsCleanedUpAndNothingElse)
{
    TDownloadFileData &trashed = add("http://h.example/f.zip");
    trashed.SetFileName(saveDir() + "f.zip");
    trashed.NodeID = TReservedNodeID::Trash;
    const QString part = folders.writeFile("dl/f.zip.QKF", "partial");
    const QString zipRange = folders.writeFile("dl/f.zip.DAT", "range");
    const QString sectionCopy = folders.writeFile("dl/f.zip.QKFr", "table");
    const QString target = folders.writeFile("dl/f.zip", "someone's file");

    EXPECT_EQ(list.FindTargetConflict("f.zip", nullptr, saveDir() + "f.zip", false), -1);
    EXPECT_FALSE(QFileInfo::exists(part));
    EXPECT_FALSE(QFileInfo::exists(zipRange));
    EXPECT_FALSE(QFileInfo::exists(sectionCopy));
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(trashed.FileName.isEmpty());
}

TEST_F(DownloadList, ATrashedDownloadKeepsItsNameWhenItsPartialFileCannotBeCleanedUp)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &part)> make;
    };
    const QString elsewhere = folders.writeFile("precious.txt", "keep me");
    const Case cases[] = {
        {"empty", [&](const QString &part) { folders.writeFile(part, ""); }},
        {"a symbolic link", [&](const QString &part) { QFile::link(elsewhere, folders.root() + part); }},
        {"a folder", [&](const QString &part) { QDir().mkpath(folders.root() + part + "/inner"); }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("t%1.zip").arg(++n);
        list.Items.clear();
        TDownloadFileData &trashed = add("http://h.example/" + name);
        trashed.SetFileName(saveDir() + name);
        trashed.NodeID = TReservedNodeID::Trash;
        c.make("dl/" + name + ".QKF");

        EXPECT_EQ(list.FindTargetConflict(name, nullptr, saveDir() + name, false), 0);
        EXPECT_EQ(trashed.FileName, saveDir() + name);
    }
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_TRUE(QFileInfo(saveDir() + "t2.zip.QKF").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(saveDir() + "t3.zip.QKF/inner"));
}

// A download in the trash without a partial file writes nothing: a new download of a file of its name, in
// its folder or another, keeps that name, and the trashed download keeps its own file.
TEST_F(DownloadList, ATrashedDownloadWithoutAPartialFileClaimsNoName)
{
    options.UseAutoRenameFile = true;
    TDownloadFileData &trashed = addCompleted("http://h.example/old/3.txt", "3.txt");
    trashed.NodeID = TReservedNodeID::Trash;
    EXPECT_EQ(list.FindTargetConflict("3.txt", nullptr, saveDir() + "3.txt", false), -1);
    EXPECT_EQ(list.FindTargetConflict("3.txt", nullptr, saveDir() + "other/3.txt", false), -1);
    EXPECT_EQ(add("http://h.example/new/3.txt").SaveAs, "");
    EXPECT_EQ(trashed.FileName, saveDir() + "3.txt");

    // One whose partial file stays claims that very path only.
    folders.writeFile("dl/3.txt.QKF", "");
    EXPECT_EQ(list.FindTargetConflict("3.txt", nullptr, saveDir() + "other/3.txt", false), -1);
}

// A name given to keep an earlier file beside the new copy is one that no other download names, even one
// whose file is not on disk yet.
TEST_F(DownloadList, ANewNameIsOneNoOtherDownloadNames)
{
    TDownloadFileData &existing = addCompleted("http://host.example/a.zip", "a.zip");
    add("http://other.example/a[1].zip").SetFileName(saveDir() + "a[1].zip");
    services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
    list.AddDownload(download("http://host.example/a.zip"));
    EXPECT_EQ(existing.SaveAs, "a[2].zip");
}

// A download taken back from the trash names no file that another download has named since.
TEST_F(DownloadList, ARestoredDownloadLeavesItsFileToTheDownloadThatNamesItNow)
{
    TDownloadFileData &replaced = addCompleted("http://one.example/f.zip", "f.zip");
    TDownloadFileData &alone = addCompleted("http://one.example/g.zip", "g.zip");
    const QString ids = QStringLiteral("%1 %2 ").arg(replaced.ID).arg(alone.ID);
    list.DeleteByIDs(ids, false, false);
    TDownloadFileData &now = addCompleted("http://two.example/f.zip", "f.zip");

    list.RestoreFromTrash(ids);
    EXPECT_NE(replaced.NodeID, TReservedNodeID::Trash);
    EXPECT_TRUE(replaced.FileName.isEmpty());
    EXPECT_EQ(now.FileName, saveDir() + "f.zip");
    EXPECT_EQ(alone.FileName, saveDir() + "g.zip");
}

// A download deleted with its file leaves a file that another download names.
TEST_F(DownloadList, ADownloadDeletedWithItsFileLeavesAFileAnotherDownloadNames)
{
    TDownloadFileData &trashed = addCompleted("http://one.example/f.zip", "f.zip");
    list.DeleteByIDs(QStringLiteral("%1 ").arg(trashed.ID), false, false);
    addCompleted("http://two.example/f.zip", "f.zip");
    EXPECT_TRUE(list.DeleteByIDs(QStringLiteral("%1 ").arg(trashed.ID), false, true));
    EXPECT_TRUE(QFileInfo::exists(saveDir() + "f.zip"));
}

TEST_F(DownloadList, APartialFileThatAnotherDownloadMayStillWriteIsLeftAlone)
{
    struct Case
    {
        const char *what;
        quint8 state;
        qint64 downloaded;
        bool transfer;
        bool shared;
    };
    const Case cases[] = {
        {"paused with bytes", StatePaused, 7, false, true},
        {"running, its file preallocated and nothing counted", StateDownloading, 0, true, true},
        {"paused, nothing counted", StatePaused, 0, false, true},
        {"completed, its transfer still live", StateDownloaded, 7, true, true},
        {"completed", StateDownloaded, 7, false, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("f%1.zip").arg(++n);
        list.Items.clear();
        TDownloadFileData &trashed = add("http://h.example/" + name);
        trashed.SetFileName(saveDir() + name);
        trashed.NodeID = TReservedNodeID::Trash;
        TDownloadFileData &other = add("http://other.example/" + name);
        other.SetFileName(saveDir() + name);
        other.State = c.state;
        other.DownloadedSize = c.downloaded;
        if (c.transfer)
            other.Transfer = new BareTransfer(&other.AsTransferOwner());
        const QString part = folders.writeFile("dl/" + name + ".QKF", "partial");

        EXPECT_EQ(list.FindTargetConflict(name, &other, saveDir() + name, false), -1);
        EXPECT_EQ(QFileInfo::exists(part), c.shared);
        EXPECT_EQ(trashed.FileName.isEmpty(), !c.shared);
    }
}

TEST_F(DownloadList, AKeptProposalAnswersLaterConflictsWithoutTheWindow)
{
    TDownloadFileData &first = add("http://one.example/file.zip");
    first.SetFileName(saveDir() + "file.zip");
    first.DownloadedSize = 100;
    services.Dialogs.FileInfoAnswer = 1;

    services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
    add("http://two.example/file.zip", false);
    TDownloadFileData &second = *list.Items[1];
    EXPECT_EQ(services.Dialogs.callsStartingWith("ExecuteFileInfoProperties").size(), 1);
    EXPECT_EQ(second.State, StatePaused) << "the window left the name in conflict: the requeue asks again";
    EXPECT_EQ(questions().size(), 2);
    EXPECT_TRUE(second.FileName.isEmpty()) << "the next start works the name out again";
    EXPECT_EQ(list.AskedMemo, "") << "the window left SaveAs as it was, not the proposal";

    second.SetSaveAs("file[1].zip"); // as if the user kept the proposal in the window
    list.AskedMemo = "14210,";
    services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
    add("http://three.example/file.zip", false);
    const TDownloadFileData &third = *list.Items[2];
    EXPECT_EQ(services.Dialogs.callsStartingWith("ExecuteFileInfoProperties").size(), 1);
    EXPECT_EQ(third.SaveAs, "file[2].zip");
    EXPECT_EQ(third.FileName, saveDir() + "file[2].zip");
    EXPECT_EQ(third.State, StateQueued);
}

TEST_F(DownloadList, StoppingOneHalfOfAVideoAudioPairStopsTheOther)
{
    TDownloadFileData &video = add("http://v.example/video.mp4");
    TDownloadFileData &audio = add("http://v.example/audio.m4a");
    video.State = audio.State = StateQueued;
    video.PairedAudioID = audio.ID;
    audio.pdvvid = video.ID;
    audio.Stop(false);
    EXPECT_EQ(audio.State, StatePaused);
    EXPECT_EQ(video.State, StatePaused);
}

// --- Finders and indexes ---

TEST_F(DownloadList, FindersLookFromTheNewestEnd)
{
    TDownloadFileData &older = add("http://a.example/f.zip");
    TDownloadFileData &newer = add("http://b.example/f.zip");
    older.SetFileName(saveDir() + "f.zip");
    newer.SetFileName(saveDir() + "f.zip");
    EXPECT_EQ(list.FindByPartFile(saveDir() + "F.ZIP.qkf", false), newer.ID);

    newer.NodeID = TReservedNodeID::Trash;
    EXPECT_EQ(list.FindByPartFile(saveDir() + "f.zip.QKF", false), older.ID);
    EXPECT_EQ(list.FindByPartFile(saveDir() + "f.zip.QKF", true), newer.ID);
    EXPECT_EQ(list.FindByPartFile(saveDir() + "g.zip.QKF", true), -1);
    EXPECT_EQ(list.FindByID(99), nullptr);
    EXPECT_EQ(list.IndexOfID(99), -1);
}

// Checks every lookup against a plain walk of the items; duplicate searches go first, since they rely
// on the positions that a reorder from outside leaves stale.
void expectLookupsMatchAWalk(TDownloadFileList &list)
{
    for (const auto &record : list.Items) {
        TDownloadFileData *newest = nullptr;
        for (const auto &other : list.Items) {
            if (other->URL == record->URL && other->PostData == record->PostData &&
                other->NodeID != TReservedNodeID::Trash)
                newest = other.get();
        }
        EXPECT_EQ(list.FindDuplicate(record->URL, record->PostData), newest) << record->URL.toStdString();
    }
    for (size_t i = 0; i < list.Items.size(); ++i) {
        TDownloadFileData *record = list.Items[i].get();
        EXPECT_EQ(list.IndexOfID(record->ID), qint32(i)) << record->ID;
        EXPECT_EQ(list.FindByID(record->ID), record);
    }
}

TEST_F(DownloadList, LookupsStayRightThroughEveryChange)
{
    // Ten URLs with three records each: added with distinct POST bodies, which are then made equal.
    for (int i = 0; i < 30; ++i) {
        TNewDownload args = download(QStringLiteral("http://host.example/%1.zip").arg(i % 10));
        args.PostData = QString::number(i);
        list.AddDownload(args);
    }
    ASSERT_EQ(list.Items.size(), 30u);
    for (const auto &record : list.Items)
        record->PostData.clear();
    list.Items[4]->PostData = "x=1";
    expectLookupsMatchAWalk(list);

    SCOPED_TRACE("URL changes");
    TDownloadProperties values;
    values.URL = "http://moved.example/a.zip";
    list.Items[3]->ApplyProperties(values);
    list.Items[7]->SetURL("http://host.example/3.zip");
    list.Items[8]->ChangeURL("http://changed.example/b.zip");
    EXPECT_EQ(list.FindDuplicate("http://moved.example/a.zip", ""), list.Items[3].get());
    expectLookupsMatchAWalk(list);

    SCOPED_TRACE("trash moves");
    list.Items[27]->NodeID = TReservedNodeID::Trash;
    list.Items[17]->NodeID = TReservedNodeID::Trash;
    expectLookupsMatchAWalk(list);
    list.Items[27]->NodeID = 1;
    expectLookupsMatchAWalk(list);

    SCOPED_TRACE("insertion, moves and deletion");
    auto inserted = std::make_unique<TDownloadFileData>(0, &list, &options, false);
    inserted->ID = list.NextID++;
    inserted->SetURL("http://host.example/0.zip");
    ASSERT_TRUE(list.InsertAt(inserted, 0, true, true));
    list.MoveToNewest(list.Items[5]->ID);
    list.Items.erase(list.Items.begin() + 12);
    expectLookupsMatchAWalk(list);

    SCOPED_TRACE("reordered from outside");
    std::reverse(list.Items.begin(), list.Items.end());
    expectLookupsMatchAWalk(list);
    list.Items.push_back(std::make_unique<TDownloadFileData>(0, &list, &options, false));
    list.Items.back()->ID = 500;
    list.Items.back()->SetURL("http://late.example/z.zip");
    expectLookupsMatchAWalk(list);

    SCOPED_TRACE("adds after all that");
    add("http://host.example/1.zip", true);
    add("http://fresh.example/new.zip", true);
    expectLookupsMatchAWalk(list);
}

TEST_F(DownloadList, InsertAtTakesTheRecordOnlyForAnExistingIndex)
{
    add("http://h.example/a.zip");
    add("http://h.example/b.zip");
    auto record = std::make_unique<TDownloadFileData>(0, &list, &options, false);
    record->ID = 10;
    record->SetURL("http://h.example/c.zip");

    EXPECT_FALSE(list.InsertAt(record, 2, true, false));
    EXPECT_TRUE(record);
    EXPECT_EQ(list.Items.size(), 2u);

    EXPECT_TRUE(list.InsertAt(record, 1, false, false));
    EXPECT_FALSE(record);
    EXPECT_EQ(list.IndexOfID(10), 2);
    EXPECT_EQ(list.FindDuplicate("http://h.example/c.zip", "")->ID, 10);
}

// --- Counters, totals and the site limit ---

TEST_F(DownloadList, CountersCountOutsideTheTrashAndFollowStateChanges)
{
    const quint8 states[] = {StatePaused,  StatePaused, StateDownloaded, StateDownloading, StateQueued,
                             StatePausing, StateError,  StateErroring,   StateQueued};
    for (const quint8 state : states) {
        TDownloadFileData &record = add(QStringLiteral("http://h.example/%1").arg(list.Items.size()));
        record.State = state;
        record.Size = 1000;
        record.DownloadedSize = 250;
    }
    list.Items[8]->NodeID = TReservedNodeID::Trash;
    list.Items[0]->Sheduled = 1;
    list.ResetCounters();

    EXPECT_EQ(list.GetPausedCount(), 2);
    EXPECT_EQ(list.GetCompletedCount(), 1);
    EXPECT_EQ(list.GetQueuedCount(), 1);
    EXPECT_EQ(list.GetBusyCount(true), 2);
    EXPECT_EQ(list.GetBusyCount(false), 4);
    EXPECT_EQ(list.GetScheduledCount(), 1);
    EXPECT_EQ(list.GetRemainingBytes(), 3 * 750) << "the trash counts here";

    list.Items[0]->SetState(StateQueued, 0, 0);
    EXPECT_EQ(list.GetPausedCount(), 1);
    EXPECT_EQ(list.GetQueuedCount(), 2);
    add("http://h.example/new");
    EXPECT_EQ(list.GetPausedCount(), 2) << "a new item makes the counters count again";
}

TEST_F(DownloadList, TotalsGiveTheRemainingPercentageOfASelection)
{
    qint64 total = -1;
    qint64 remaining = -1;
    EXPECT_EQ(list.GetTotals(total, remaining, 1), 0);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(remaining, 0);

    TDownloadFileData &running = add("http://h.example/a");
    running.State = StateDownloading;
    running.Size = 200;
    running.DownloadedSize = 199;
    TDownloadFileData &waiting = add("http://h.example/b");
    waiting.State = StateQueued;
    waiting.Size = 200;
    waiting.DownloadedSize = 0;

    EXPECT_EQ(list.GetTotals(total, remaining, 1), 50); // 201 of 400: 50.25
    EXPECT_EQ(total, 400);
    EXPECT_EQ(remaining, 201);
    EXPECT_EQ(list.GetTotals(total, remaining, 2), 0); // 0.5 rounds to the even 0
    EXPECT_EQ(remaining, 1);
    EXPECT_EQ(list.GetTotals(total, remaining, 3), 0);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(list.GetTotals(total, remaining, 9), 0);
}

TEST_F(DownloadList, TheSiteLimitCountsOtherRunningDownloadsOfTheSite)
{
    TSitePasswordList rules(folders.root() + "1.SPL");
    rules.AddSite("www.files.example", "", "", "", 0, 2, 1, 0);
    TDownloadFileData &candidate = add("http://files.example/c.zip");
    EXPECT_FALSE(list.SiteLimitReached(candidate)) << "without site rules there is no limit";
    services.MainWindow.SiteRules = &rules;

    TDownloadFileData &first = add("http://FILES.example/a.zip");
    first.State = StateDownloading;
    add("http://files.example/b.zip").State = StatePaused;
    add("http://elsewhere.example/files.zip").State = StateDownloading;
    candidate.State = StateDownloading;
    EXPECT_FALSE(list.SiteLimitReached(candidate));
    add("http://cdn.files.example/d.zip").State = StateDownloading;
    EXPECT_TRUE(list.SiteLimitReached(candidate));
    EXPECT_FALSE(list.SiteLimitReached(add("http://other.example/x.zip")));
}

// --- Queue all ---

TEST_F(DownloadList, QueueAllQueuesPausedDownloadsOutsideTheTrashInOnePass)
{
    TDownloadFileData &paused = add("http://h.example/a");
    TDownloadFileData &failed = add("http://h.example/b");
    failed.State = StateError;
    failed.Sheduled = 1;
    TDownloadFileData &trashed = add("http://h.example/c");
    trashed.NodeID = TReservedNodeID::Trash;
    TDownloadFileData &scheduled = add("http://h.example/d");
    scheduled.Sheduled = 1;
    forgetCalls();

    list.QueueAll(true, false);
    EXPECT_EQ(paused.State, StatePaused);
    EXPECT_EQ(failed.State, StateQueued);
    EXPECT_EQ(scheduled.State, StateQueued);
    EXPECT_EQ(list.Passes, QStringList{"Schedule(0, -999)"});

    list.QueueAll(false, true);
    EXPECT_EQ(paused.State, StateQueued);
    EXPECT_EQ(trashed.State, StatePaused);
    EXPECT_EQ(list.SchedulerGate, 1);
}

} // namespace
