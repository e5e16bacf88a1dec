#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "PluginFolders.h"
#include "integration/PluginManager.h"
#include "mainwindow/CreatedForm.h"

using namespace Qt::StringLiterals;

namespace {

// The test library's answers, read at every call of an export ("<export> <answer>", "status <text>",
// "resolveMs <n>").
class VideoScript
{
public:
    VideoScript() { qputenv("TARVELO_VIDEOSERV_SCRIPT", QFile::encodeName(path())); }
    ~VideoScript() { qunsetenv("TARVELO_VIDEOSERV_SCRIPT"); }

    void write(const QStringList &lines) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((lines.join(u'\n') + u'\n').toUtf8());
    }

private:
    QString path() const { return dir.filePath(u"script.txt"_s); }
    QTemporaryDir dir;
};

// The journal outside the program's folders, which go with the window.
class VideoServicesTest : public ::testing::Test
{
protected:
    // The main window as the program starts it, with the test library as the program's "videoserv.so"
    // (or the variant given) and, when given, a pending update of it in the data folder.
    std::unique_ptr<CreatedForm> start(const QString &variant = u"videoserv"_s, const QString &pendingVariant = {})
    {
        auto created = std::make_unique<CreatedForm>(Settings{}, QStringList{}, false, nullptr,
                                                     [&](TMainFormParts &) {
            const QString pluginDir = AppContext().ProgramDir + u"Plugins/"_s;
            makePluginFolder(pluginDir);
            if (!variant.isEmpty())
                installTestPlugin(variant, pluginDir + u"videoserv.so"_s);
            makePluginFolder(dataPluginDir());
            if (!pendingVariant.isEmpty())
                installTestPlugin(pendingVariant, dataPluginDir() + u"videoserv_update.so"_s);
        });
        journal.take();
        return created;
    }
    static QString dataPluginDir() { return AppContext().DataDir + u"Plugins/"_s; }
    static IIntegrationServices &video() { return *AppContext().Integration; }

    // Starts a resolve and records its delivery.
    int startResolve(int downloadId)
    {
        return video().StartYtdlResolve(u"http://127.0.0.1/watch?v=%1"_s.arg(downloadId), u"<dvID>%1</dvID>"_s.arg(downloadId),
                                        downloadId, [this](const QStringList &, int id, const QString &result) {
                                            delivered.insert(id, result);
                                        });
    }
    // Whether the journal (kept across takes) holds a line starting with prefix, once the event loop ran.
    bool journaled(const QString &prefix)
    {
        return waitUntil([&] {
            lines += journal.take();
            return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.startsWith(prefix); });
        });
    }

    QTemporaryDir journalDir;
    PluginJournal journal{journalDir.filePath(u"journal.txt"_s)};
    VideoScript script;
    QMap<int, QString> delivered;
    QStringList lines;
};

TEST_F(VideoServicesTest, TheQuestionsFollowThePlugInSwitchWhileTheLibraryIsAlwaysReached)
{
    script.write({u"isURLFromTubeSite 1"_s, u"isYtdlURL 1"_s, u"CorrectYouTubeURL http://127.0.0.1/watch?v=ab"_s,
                  u"TryGetNewTubeURLFromHTML <new_Tube_UURRLL>http://127.0.0.1/ab.mp4</new_Tube_UURRLL>"_s,
                  u"GetListAvailableYTFormats 720p mp4|22"_s});
    const auto created = start();
    const QString page = u"http://127.0.0.1/ab"_s;
    EXPECT_TRUE(video().IsVideoServicesEnabled());
    EXPECT_TRUE(video().CallIsURLFromTubeSite(u"127.0.0.1"_s, page));
    EXPECT_TRUE(video().CallIsYtdlURL(u"127.0.0.1"_s, page));
    EXPECT_EQ(video().CallCorrectYouTubeURL(page), u"http://127.0.0.1/watch?v=ab"_s);

    TPluginManager &plugins = *created->form().PluginManager;
    ASSERT_TRUE(plugins.DisablePlugin(0));
    journal.take();
    EXPECT_FALSE(video().IsVideoServicesEnabled());
    EXPECT_FALSE(video().CallIsURLFromTubeSite(u"127.0.0.1"_s, page));
    EXPECT_FALSE(video().CallIsYtdlURL(u"127.0.0.1"_s, page));
    EXPECT_EQ(video().CallCorrectYouTubeURL(page), page);
    EXPECT_EQ(video().CallTryGetNewTubeURLFromHTML(page, u"<html>"_s, 2, u"5"_s),
              u"<new_Tube_UURRLL>http://127.0.0.1/ab.mp4</new_Tube_UURRLL>"_s);
    EXPECT_EQ(video().CallGetListAvailableYTFormats(u"fmts"_s, 1), u"720p mp4|22"_s);
    // The disabled questions never reached the library; the page and its format, as integers, did.
    EXPECT_EQ(journal.take(), QStringList({u"videoserv TryGetNewTubeURLFromHTML http://127.0.0.1/ab 2 5 6"_s,
                                           u"videoserv GetListAvailableYTFormats 1 fmts"_s}));
}

TEST_F(VideoServicesTest, WithoutTheLibraryEveryCallAnswersNothing)
{
    script.write({u"isURLFromTubeSite 1"_s, u"isYtdlURL 1"_s, u"CorrectYouTubeURL other"_s,
                  u"TryGetNewTubeURLFromHTML found"_s, u"TryGetNewTubeURLByYTDL found"_s});
    const auto created = start(QString());
    const QString page = u"http://127.0.0.1/ab"_s;
    QString cancel;
    QString status;
    EXPECT_FALSE(video().IsVideoServicesEnabled());
    EXPECT_FALSE(video().CallIsURLFromTubeSite(u"127.0.0.1"_s, page));
    EXPECT_FALSE(video().CallIsYtdlURL(u"127.0.0.1"_s, page));
    EXPECT_EQ(video().CallCorrectYouTubeURL(page), page);
    EXPECT_EQ(video().CallTryGetNewTubeURLFromHTML(page, u"<html>"_s, 0, u"0"_s), QString());
    EXPECT_EQ(video().CallTryGetNewTubeURLByYTDL(page, QString(), cancel, status), QString());
    EXPECT_EQ(video().CallGetListAvailableYTFormats(u"fmts"_s, 1), QString());
    // A worker still answers, with the mark of an empty result.
    startResolve(7);
    ASSERT_TRUE(waitUntil([&] { return delivered.contains(7); }));
    EXPECT_EQ(delivered.value(7), u"ytdlemptyres"_s);
}

// The program folder's copy is a plug-in without the exports: only the installed update answers.
TEST_F(VideoServicesTest, APendingUpdateAtStartUpIsInstalledByThePlugInManagerAndLoadedDirectly)
{
    script.write({u"CorrectYouTubeURL updated"_s});
    const auto created = start(u"sound"_s, u"videoserv"_s);
    EXPECT_FALSE(QFile::exists(dataPluginDir() + u"videoserv_update.so"_s));
    EXPECT_TRUE(QFile::exists(dataPluginDir() + u"videoserv.so"_s));
    EXPECT_EQ(video().CallCorrectYouTubeURL(u"http://127.0.0.1/ab"_s), u"updated"_s);
}

TEST_F(VideoServicesTest, AnUpdateWhileRunningReplacesTheLibraryAndRequeuesTheWaitingDownloads)
{
    script.write({u"CorrectYouTubeURL corrected"_s});
    const auto created = start();
    created->form().LoadVideoServices(true);
    EXPECT_TRUE(journal.take().isEmpty()) << "no pending file: nothing changes";
    EXPECT_FALSE(created->list->Duties.contains(u"RequeueAfterModules(true)"_s));

    installTestPlugin(u"videoserv"_s, dataPluginDir() + u"videoserv_update.so"_s);
    created->form().LoadVideoServices(true);
    // The old copy is released and unloaded before the new one is attached and started.
    EXPECT_EQ(journal.take(), QStringList({u"videoserv release"_s, u"videoserv unloaded"_s, u"videoserv AttachHost"_s,
                                           u"videoserv plugin_start "_s}));
    EXPECT_FALSE(QFile::exists(dataPluginDir() + u"videoserv_update.so"_s));
    EXPECT_TRUE(created->list->Duties.contains(u"RequeueAfterModules(true)"_s));
    EXPECT_TRUE(video().IsVideoServicesEnabled());
    EXPECT_EQ(video().CallCorrectYouTubeURL(u"http://127.0.0.1/ab"_s), u"corrected"_s);
}

TEST_F(VideoServicesTest, WorkersDeliverTheirOwnResultsAndEndOnCancel)
{
    script.write({u"resolveMs 300"_s, u"TryGetNewTubeURLByYTDL <new_Tube_UURRLL>http://127.0.0.1/v.mp4</new_Tube_UURRLL>"_s});
    const auto created = start();
    startResolve(11);
    startResolve(12);
    ASSERT_TRUE(waitUntil([&] { return delivered.size() == 2; }));
    EXPECT_EQ(delivered.value(11), u"<new_Tube_UURRLL>http://127.0.0.1/v.mp4</new_Tube_UURRLL>"_s);
    EXPECT_EQ(delivered.value(12), delivered.value(11));

    // A long resolve publishes its status mid-call; it is taken once, and a cancel ends the call at once.
    script.write({u"resolveMs 60000"_s, u"status clip [1].mp4"_s});
    const int job = startResolve(13);
    QString status;
    ASSERT_TRUE(waitUntil([&] { return !(status = video().TakeYtdlStatus(job)).isEmpty(); }));
    EXPECT_EQ(status, u"clip [1].mp4"_s);
    EXPECT_EQ(video().TakeYtdlStatus(job), QString()) << "taken once";
    QElapsedTimer timer;
    timer.start();
    video().CancelYtdlJob(job);
    ASSERT_TRUE(waitUntil([&] { return delivered.contains(13); }, 5000));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(delivered.value(13), u"ytdlemptyres"_s);
    EXPECT_TRUE(journaled(u"videoserv TryGetNewTubeURLByYTDL returns http://127.0.0.1/watch?v=13 stop"_s));
    // The job has ended: its id names nothing any more.
    video().CancelYtdlJob(job);
    EXPECT_EQ(video().TakeYtdlStatus(job), QString());
}

TEST_F(VideoServicesTest, AWorkerOfADeletedDownloadDeliversToAListThatNoLongerFindsIt)
{
    script.write({u"resolveMs 60000"_s});
    const auto created = start();
    // The tool's file only has to exist: the test library never runs it.
    const QString tool = created->folders.writeFile(u"bin/yt-dlp"_s, "#!/bin/sh\n");
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AppSettingsStore().WriteSetting(u"yt-dlpPath"_s, tool);
    TMainForm &form = created->form();
    TDownloadFileData &record = addDownload(form);
    const qint32 id = record.ID;
    ASSERT_EQ(record.GetNewLinksWithYtdl(u"http://127.0.0.1/watch?v=5"_s, 0, 0, true), u"inthread"_s);
    ASSERT_TRUE(journaled(u"videoserv TryGetNewTubeURLByYTDL http://127.0.0.1/watch?v=5"_s));
    const auto watched = [&] { return form.DownloadList->YtdlWatch.contains(u"%1 0"_s.arg(id)); };
    EXPECT_TRUE(watched());

    // Freeing the record cancels its worker, whose result then reaches the list by id alone.
    form.DownloadList->Items.pop_back();
    form.DownloadList->ItemsChanged();
    ASSERT_TRUE(journaled(u"videoserv TryGetNewTubeURLByYTDL returns http://127.0.0.1/watch?v=5 stop"_s));
    EXPECT_TRUE(waitUntil([&] { return !watched(); }));
}

TEST_F(VideoServicesTest, AtShutdownAWorkerInsideTheLibraryReturnsBeforeTheLibraryIsUnloaded)
{
    script.write({u"resolveMs 60000"_s});
    auto created = start();
    startResolve(21);
    ASSERT_TRUE(journaled(u"videoserv TryGetNewTubeURLByYTDL http://127.0.0.1/watch?v=21"_s));
    QElapsedTimer timer;
    timer.start();
    created.reset();
    EXPECT_LT(timer.elapsed(), 5000);
    lines += journal.take();
    const qsizetype returned = lines.indexOf(u"videoserv TryGetNewTubeURLByYTDL returns http://127.0.0.1/watch?v=21 stop"_s);
    ASSERT_GE(returned, 0) << lines.join(u'\n').toStdString();
    EXPECT_GT(lines.indexOf(u"videoserv unloaded"_s), returned);
    // Its result would reach a list that is gone: it is dropped.
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered.isEmpty());
}

} // namespace
