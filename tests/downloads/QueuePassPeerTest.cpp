// The queue against a real web server whose answers are slowed down, so that downloads overlap long
// enough for the limit and a higher priority to matter.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "EventLoop.h"
#include "FakeServices.h"
#include "PeerServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"

namespace {

// Applies to each wait separately, not to the whole test.
constexpr int queuePassPeerBoundMs = 60000;

// The largest start of a "Range: bytes=N-" request in the download's log.
qint64 largestRangeStart(const TDownloadFileData &record)
{
    // Returns 0 when the log holds no such request, so a download that never resumed cannot pass
    // for one that did.
    static const QRegularExpression range(QStringLiteral("Range: bytes=(\\d+)-"));
    qint64 largest = 0;
    for (const TLogItem &item : record.LogList.Items) {
        for (const QRegularExpressionMatch &match : range.globalMatch(item.Text))
            largest = std::max(largest, match.captured(1).toLongLong());
    }
    return largest;
}

} // namespace

TEST(QueuePassPeers, TheLimitHoldsAndAHighPriorityDownloadDisplacesTheLaterRunningOne)
{
    TestFolders folders;
    FakeServices services;
    PeerOptions webOptions;
    // nginx limits each response to 128 KiB per second. a then takes about 0.75 s, h 1.5 s, c 5 s
    // and b 12 s, which keeps b running while the others come and go.
    webOptions.extraConfig = "location /rate/ { alias @DIR@/www/; limit_rate 128k; }";
    PeerServer web(PeerServer::Nginx, webOptions);
    ASSERT_TRUE(web.started());

    // a ends first, freeing its place for c while b still runs; h then comes in over c.
    const QList<std::pair<QString, qsizetype>> files = {{QStringLiteral("a"), 96 * 1024},
                                                        {QStringLiteral("b"), 1536 * 1024},
                                                        {QStringLiteral("c"), 640 * 1024},
                                                        {QStringLiteral("h"), 192 * 1024}};
    QMap<QString, QByteArray> contents;
    for (const auto &[name, size] : files) {
        contents[name] = randomBytes(size, quint32(size));
        web.writeDocument(name + QStringLiteral(".bin"), contents[name]);
    }

    TProgrammOptions options;
    options.HTTPVer = QStringLiteral("HTTP/1.1");
    // One section means one connection per download, so the server's rate is also the rate of the
    // whole download.
    options.MaxNumberSections = 1;
    options.MinSectionSize = 200000;
    options.AntiFreezeTimerInterval = 90;
    // Two places: a and b fill them, and c has to wait.
    options.MaxNumberSimultaneouslyDownloads = 2;
    TDownloadFileList list(&options);
    const QString saveDir = folders.root() + QStringLiteral("dl/");
    QDir().mkpath(saveDir);
    // The record is looked up again by its address because the test needs a reference to it. These
    // references are used to the end, so records must stay where they are while further downloads
    // are added.
    const auto add = [&](const QString &name, quint8 priority) -> TDownloadFileData & {
        TNewDownload args;
        args.URL = QStringLiteral("http://127.0.0.1:%1/rate/%2.bin").arg(web.port()).arg(name);
        args.SaveDir = saveDir;
        args.Priority = priority;
        list.AddDownload(args);
        return *list.FindDuplicate(args.URL, QString());
    };

    TDownloadFileData &a = add(QStringLiteral("a"), PriorityNormal);
    TDownloadFileData &b = add(QStringLiteral("b"), PriorityNormal);
    TDownloadFileData &c = add(QStringLiteral("c"), PriorityNormal);
    // There is no wait before these checks: adding a download must itself start it when a place is
    // free.
    EXPECT_EQ(a.State, StateDownloading);
    EXPECT_EQ(b.State, StateDownloading);
    EXPECT_EQ(c.State, StateQueued);

    // Some bytes must have arrived before h comes in, or c would have nothing to resume from.
    ASSERT_TRUE(
        waitUntil([&] { return c.State == StateDownloading && c.DownloadedSize > 0; }, queuePassPeerBoundMs));
    EXPECT_EQ(a.State, StateDownloaded);
    EXPECT_EQ(b.State, StateDownloading) << "b is meant to outlast a";

    // The two running downloads have equal priority, so it is the later start of c that makes it
    // give way and not b.
    TDownloadFileData &h = add(QStringLiteral("h"), PriorityHigh);
    EXPECT_EQ(h.State, StateDownloading);
    EXPECT_NE(c.State, StateDownloading) << "c, the later of the running ones, gives way";
    // Stopping c may take a few turns of the event loop. Its size is read only once it is back in
    // the queue.
    ASSERT_TRUE(waitUntil([&] { return c.State == StateQueued; }, queuePassPeerBoundMs));
    const qint64 keptBytes = c.DownloadedSize;
    EXPECT_GT(keptBytes, 0);
    EXPECT_EQ(b.State, StateDownloading);

    // The state alone is not enough: a transfer may still have its completion pending, and the
    // files are checked right after this.
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(list.Items.begin(), list.Items.end(), [](const auto &record) {
                return record->State == StateDownloaded &&
                       (!record->Transfer || !record->Transfer->IsCompletionPending());
            });
        },
        queuePassPeerBoundMs));
    // A start at or beyond the kept size shows that c asked only for what it lacked; a download
    // begun anew would not reach it.
    EXPECT_GE(largestRangeStart(c), keptBytes) << "c resumed from its partial file";
    // The base name of the address, such as a for a.bin, is the key under which the content was
    // stored.
    for (const TDownloadFileData *record : {&a, &b, &c, &h}) {
        const QString name = QFileInfo(record->URL).baseName();
        EXPECT_TRUE(fileContent(record->FileName) == contents[name]) << name.toStdString();
        EXPECT_FALSE(QFile::exists(record->FileName + PartialFileSuffix)) << name.toStdString();
    }
}
