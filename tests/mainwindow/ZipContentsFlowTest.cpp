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
#include "ModalScript.h"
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
        peer.extraConfig = "location /zip/ { alias @DIR@/www/; limit_rate 400k; }\n"
                           "location /fast/ { alias @DIR@/www/; }\n";
        web = std::make_unique<PeerServer>(PeerServer::Nginx, peer);
    }

    // Serves the archive and adds its download as the add window does for a ".zip" with both options on;
    // location "zip" is paced, "fast" is not.
    TDownloadFileData &addArchive(const QString &location = QStringLiteral("zip"))
    {
        const QString original = created.folders.root() + QStringLiteral("archive.zip");
        EXPECT_TRUE(writeZipArchive(original, members));
        return addServed(QStringLiteral("archive.zip"), fileContent(original), location);
    }
    TDownloadFileData &addServed(const QString &name, const QByteArray &bytes, const QString &location)
    {
        archive = bytes;
        web->writeDocument(name, archive);
        TNewDownload args;
        args.URL = QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(web->port()).arg(location, name);
        args.SaveDir = saveDir;
        args.ZIP = true;
        form.DownloadList->AddDownload(args);
        return *form.DownloadList->Items.back();
    }

    // The user's choice in the chooser: the second and the fourth member.
    static void tickTwoAndFour(TZIPFilesForm &chooser, QStringList *shownNames = nullptr)
    {
        QTreeWidget &rows = *chooser.ListView;
        for (int row = 0; row < rows.topLevelItemCount(); ++row) {
            QTreeWidgetItem *item = rows.topLevelItem(row);
            if (shownNames)
                shownNames->append(item->text(TZIPFilesForm::NameColumn));
            const bool wanted = item->text(TZIPFilesForm::NameColumn).contains(u'2') ||
                                item->text(TZIPFilesForm::NameColumn).contains(u'4');
            item->setCheckState(TZIPFilesForm::CheckColumn, wanted ? Qt::Checked : Qt::Unchecked);
        }
        chooser.OkSpeedButton->click();
    }
    // The download's file holds the two ticked members and the folder, packed into a smaller archive.
    void expectTwoAndFour(const TDownloadFileData &record) const
    {
        const auto packed = readZipArchive(record.FileName);
        ASSERT_TRUE(packed);
        std::map<QString, QByteArray> expected{{members[2].name, members[2].data},
                                               {members[4].name, members[4].data}};
        expected[QStringLiteral("folder/")] = {};
        EXPECT_TRUE(*packed == expected) << packed->size();
        EXPECT_LT(record.Size, archive.size() / 2);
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
    const bool done = tickUntil([&] { return completed(record); },
                                [&](TZIPFilesForm &chooser) { tickTwoAndFour(chooser, &shownNames); });
    ASSERT_TRUE(done) << int(record.State);
    EXPECT_EQ(chooserShown, 1);
    EXPECT_EQ(shownNames.size(), 6);
    EXPECT_EQ(CoreState().PendingZipContentsDownloadID, -1);
    expectTwoAndFour(record);
    EXPECT_FALSE(QFile::exists(record.FileName + ZipRangeSuffix));
    EXPECT_EQ(record.ZIP ? record.ZIP->ContentsWindow : nullptr, nullptr);
}

// On a link faster than the main timer's tick a download still waits for the choice once its directory is
// in: nothing past it is fetched first, the chooser shows the members, and only the chosen ones come. Two
// whose directories came before one tick get a chooser each.
TEST_F(ZipContentsFlow, OnAFastLinkTheDirectoryWaitsForTheChoice)
{
    ASSERT_TRUE(web->started());
    TDownloadFileData &first = addArchive(QStringLiteral("fast"));
    TDownloadFileData &second = addServed(QStringLiteral("second.zip"), archive, QStringLiteral("fast"));
    const auto waiting = [](const TDownloadFileData &record) {
        const bool directoryIn = record.ZIP && record.ZIP->State == ZipStates::RangesReady && record.ZIP->CDOffset > 0;
        return directoryIn && record.Transfer && record.Transfer->GetActiveSections() == 0;
    };
    // No tick yet: what comes after the directory is the transfers' own doing.
    ASSERT_TRUE(waitUntil(
        [&] { return completed(first) || completed(second) || (waiting(first) && waiting(second)); }, boundMs));
    for (const TDownloadFileData *record : {&first, &second}) {
        ASSERT_FALSE(completed(*record)) << "the whole archive came before the members could be chosen";
        EXPECT_LE(record->DownloadedSize, zipCentralDirectory(archive).size() + 22) << "the tail and the directory only";
    }

    ASSERT_TRUE(tickUntil([&] { return completed(first) && completed(second); },
                          [](TZIPFilesForm &chooser) { tickTwoAndFour(chooser); }))
        << int(first.State) << ' ' << int(second.State);
    EXPECT_EQ(chooserShown, 2);
    expectTwoAndFour(first);
    expectTwoAndFour(second);
}

// A sound archive of the 64-bit format, whose directory is not read: asked for its contents, its download
// stops after the tail with a notice that says so, on a paced link and on a fast one; started again, it
// comes whole.
TEST_F(ZipContentsFlow, A64BitArchiveSaysItsFormatIsNotReadInsteadOfComingWhole)
{
    ASSERT_TRUE(web->started());
    const struct
    {
        Zip64Kind kind;
        const char *location;
    } cases[] = {{Zip64Kind::BySize, "zip"}, {Zip64Kind::ByCount, "fast"}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        const QString name = QStringLiteral("wide%1.zip").arg(++n);
        const QString original = created.folders.root() + name;
        ASSERT_TRUE(writeZip64Archive(original, c.kind, members));
        TDownloadFileData &record = addServed(name, fileContent(original), QLatin1String(c.location));
        ModalScript script;
        ASSERT_TRUE(tickUntil([&] { return completed(record) || (!script.Boxes.isEmpty() && record.State == StatePaused); },
                              [](TZIPFilesForm &chooser) { chooser.CancelSpeedButton->click(); }));
        EXPECT_EQ(script.Boxes, QStringList{FormatTemplate(form.MainText(14278), name)});
        EXPECT_EQ(chooserShown, 0);
        ASSERT_FALSE(completed(record)) << "fetched whole for a look into it";
        EXPECT_EQ(record.DownloadedSize, 22) << "the tail only";

        form.DownloadList->StartByIDs(QString::number(record.ID) + u' ', false, false);
        ASSERT_TRUE(tickUntil([&] { return completed(record); }, [](TZIPFilesForm &) {})) << int(record.State);
        EXPECT_TRUE(fileContent(record.FileName) == archive);
        EXPECT_EQ(script.Boxes.size(), 1);
    }
}

// An archive of the zip tool whose directory is damaged after its first entry: the chooser shows the one
// member it could read and says how many it could not, and after which entry the directory is damaged.
TEST_F(ZipContentsFlow, TheChooserOfADirectoryDamagedAfterItsFirstEntrySaysWhatItCouldNotRead)
{
    ASSERT_TRUE(web->started());
    const QString original = created.folders.root() + QStringLiteral("tool.zip");
    ASSERT_TRUE(writeZipToolArchive(original, {{QStringLiteral("one.bin"), randomBytes(300000, 7)},
                                               {QStringLiteral("two.bin"), randomBytes(2000, 8)},
                                               {QStringLiteral("three.bin"), randomBytes(3000, 9)}}));
    TDownloadFileData &record = addServed(QStringLiteral("tool.zip"),
                                          withDirectoryDamagedAfterFirstEntry(fileContent(original)),
                                          QStringLiteral("zip"));
    QStringList shownNames;
    QString note;
    ASSERT_TRUE(tickUntil([&] { return chooserShown > 0; },
                          [&](TZIPFilesForm &chooser) {
                              for (int row = 0; row < chooser.ListView->topLevelItemCount(); ++row)
                                  shownNames << chooser.ListView->topLevelItem(row)->text(TZIPFilesForm::NameColumn);
                              note = chooser.NoteLabel->text();
                              chooser.CancelSpeedButton->click();
                          }))
        << int(record.State);
    EXPECT_EQ(shownNames, QStringList{QStringLiteral("one.bin")});
    EXPECT_TRUE(note.contains(FormatTemplate(form.MainText(14269), QStringLiteral("2"), QStringLiteral("one.bin"))))
        << note.toStdString();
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
