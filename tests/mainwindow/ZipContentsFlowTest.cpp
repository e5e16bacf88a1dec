// The member chooser of a remote ZIP archive as the main timer shows it: a download whose directory arrived
// is stopped, the user ticks members in the real window, and the download goes on with that choice.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "PeerServer.h"
#include "TestBytes.h"
#include "ZipFixtures.h"
#include "dialogs/ZIPFilesF.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"
#include "transfer/ZIP.h"

namespace {

constexpr int boundMs = 120000;

// Five incompressible members of about 200 kB in a folder, so that a choice of two fetches well under half.
std::vector<ZipMember> fiveMembers()
{
    std::vector<ZipMember> members{{QStringLiteral("folder/"), {}, false}};
    for (int i = 0; i < 5; ++i)
        members.push_back({QStringLiteral("folder/member%1.bin").arg(i + 1),
                           randomBytes(200000 + 333 * i, quint32(60 + i)), i % 2 == 0});
    return members;
}

class ZipContentsFlow : public ::testing::Test
{
protected:
    ZipContentsFlow() : created({}, {}, false, {}, useRealDownloadList), form(created.form())
    {
        form.Timer->blockSignals(true);
        TProgrammOptions &options = form.Options();
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        options.MaxNumberSections = 4;
        options.AntiFreezeTimerInterval = 90;
        options.UseZIP = true;
        options.UseZIPFireMode = true;
        QDir().mkpath(saveDir);
        PeerOptions peer;
        peer.extraConfig = "location /zip/ { alias @DIR@/www/; limit_rate 400k; }\n";
        web = std::make_unique<PeerServer>(PeerServer::Nginx, peer);
    }

    // Serves the archive and adds its download as the add window does for a ".zip" with both options on.
    TDownloadFileData &addArchive()
    {
        const QString original = created.folders.root() + QStringLiteral("archive.zip");
        EXPECT_TRUE(writeZipArchive(original, members));
        archive = fileContent(original);
        web->writeDocument(QStringLiteral("archive.zip"), archive);
        TNewDownload args;
        args.URL = QStringLiteral("http://127.0.0.1:%1/zip/archive.zip").arg(web->port());
        args.SaveDir = saveDir;
        args.ZIP = true;
        form.DownloadList->AddDownload(args);
        return *form.DownloadList->Items.back();
    }

    // Ticks as the main timer does until done holds; the chooser opens inside one of these ticks, where
    // user answers it from its loop.
    bool tickUntil(const std::function<bool()> &done, const std::function<void(TZIPFilesForm &)> &user)
    {
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (TZIPFilesForm *chooser = visibleWindow<TZIPFilesForm>()) {
                ++chooserShown;
                user(*chooser);
            }
        });
        watcher.start(20);
        QDeadlineTimer deadline(boundMs);
        while (!done() && !deadline.hasExpired()) {
            waitUntil([] { return false; }, 200);
            form.TimerTimer();
        }
        return done();
    }

    static bool completed(const TDownloadFileData &record)
    {
        return record.State == StateDownloaded && !record.CompletionRunning() &&
               (!record.Transfer || !record.Transfer->IsCompletionPending());
    }

    CreatedForm created;
    TMainForm &form;
    const QString saveDir = created.folders.root() + QStringLiteral("dl/");
    std::unique_ptr<PeerServer> web;
    const std::vector<ZipMember> members = fiveMembers();
    QByteArray archive;
    int chooserShown = 0;
};

} // namespace

TEST_F(ZipContentsFlow, TheTickedMembersAloneAreFetched)
{
    ASSERT_TRUE(web->started());
    TDownloadFileData &record = addArchive();
    QStringList shownNames;
    const bool done = tickUntil(
        [&] { return completed(record); },
        [&](TZIPFilesForm &chooser) {
            QTreeWidget &rows = *chooser.ListView;
            for (int row = 0; row < rows.topLevelItemCount(); ++row) {
                QTreeWidgetItem *item = rows.topLevelItem(row);
                shownNames.append(item->text(TZIPFilesForm::NameColumn));
                const bool wanted = item->text(TZIPFilesForm::NameColumn).contains(u'2') ||
                                    item->text(TZIPFilesForm::NameColumn).contains(u'4');
                item->setCheckState(TZIPFilesForm::CheckColumn, wanted ? Qt::Checked : Qt::Unchecked);
            }
            chooser.OkSpeedButton->click();
        });
    ASSERT_TRUE(done) << int(record.State);
    EXPECT_EQ(chooserShown, 1);
    EXPECT_EQ(shownNames.size(), 6);
    EXPECT_EQ(CoreState().PendingZipContentsDownloadID, -1);

    const auto packed = readZipArchive(record.FileName);
    ASSERT_TRUE(packed);
    std::map<QString, QByteArray> expected{{members[2].name, members[2].data},
                                           {members[4].name, members[4].data}};
    expected[QStringLiteral("folder/")] = {};
    EXPECT_TRUE(*packed == expected) << packed->size();
    EXPECT_LT(record.Size, archive.size() / 2);
    EXPECT_FALSE(QFile::exists(record.FileName + ZipRangeSuffix));
    EXPECT_EQ(record.ZIP ? record.ZIP->ContentsWindow : nullptr, nullptr);
}

TEST_F(ZipContentsFlow, KeepingEveryMemberFetchesTheWholeArchive)
{
    ASSERT_TRUE(web->started());
    TDownloadFileData &record = addArchive();
    const bool done = tickUntil([&] { return completed(record); },
                                [&](TZIPFilesForm &chooser) { chooser.OkSpeedButton->click(); });
    ASSERT_TRUE(done) << int(record.State);
    EXPECT_EQ(chooserShown, 1);
    EXPECT_EQ(record.Size, archive.size());
    EXPECT_EQ(fileContent(record.FileName), archive);
}

TEST_F(ZipContentsFlow, OnlyAPartialArchiveGetsAChooserAndOnlyOne)
{
    TDownloadFileData &record = addDownload(form);
    int shown = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (TZIPFilesForm *chooser = visibleWindow<TZIPFilesForm>()) {
            ++shown;
            chooser->CancelSpeedButton->click();
        }
    });
    user.start(20);
    EXPECT_EQ(form.ShowZipContents(&record), 2);
    record.ZIP = std::make_shared<TZIP>(QString());
    record.ZIP->Members = {{.Name = QStringLiteral("a.bin"), .Size = 10, .CompressedSize = 10}};
    EXPECT_EQ(form.ShowZipContents(&record), 2);
    EXPECT_EQ(shown, 0) << "the archive is not fetched by members";

    // A chooser still attached to the archive is closed and freed for the new one.
    record.ZIP->CDOffset = 100;
    record.ZIP->State = ZipStates::RangesReady;
    QPointer<TZIPFilesForm> earlier = new TZIPFilesForm(form, &form);
    earlier->show();
    record.ZIP->ContentsWindow = earlier;
    EXPECT_EQ(form.ShowZipContents(&record), 2);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(record.ZIP->ContentsWindow, nullptr);
    EXPECT_TRUE(waitUntil([&] { return earlier.isNull(); }, 5000));
}

TEST_F(ZipContentsFlow, ADownloadDeletedWhileChoosingEndsTheChooser)
{
    TDownloadFileData &record = addDownload(form);
    record.ZIP = std::make_shared<TZIP>(QString());
    record.ZIP->Members = {{.Name = QStringLiteral("a.bin"), .Size = 10, .CompressedSize = 10},
                           {.Name = QStringLiteral("b.bin"), .Size = 10, .CompressedSize = 10}};
    record.ZIP->CDOffset = 100;
    record.ZIP->State = ZipStates::RangesReady;
    const std::weak_ptr<TZIP> zip = record.ZIP;
    bool stayedOpen = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        TZIPFilesForm *chooser = visibleWindow<TZIPFilesForm>();
        if (!chooser)
            return;
        if (chooserShown++ > 0) {
            stayedOpen = true;
            chooser->CancelSpeedButton->click();
            return;
        }
        chooser->ListView->topLevelItem(0)->setCheckState(TZIPFilesForm::CheckColumn, Qt::Unchecked);
        form.DownloadList->Items.clear();
        form.DownloadList->ItemsChanged();
    });
    user.start(20);
    EXPECT_EQ(form.ShowZipContents(&record), 2);
    EXPECT_FALSE(stayedOpen);
    EXPECT_TRUE(zip.expired()) << "the chooser let the archive go with its download";
}
