// A mirror given with a login of its own, kept in the list file and loaded again, against an FTP mirror
// that records every USER and PASS and a main server that records every byte it is sent.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "EventLoop.h"
#include "FakeServices.h"
#include "LargeFiles.h"
#include "ListedDownloads.h"
#include "ScriptedFtpServer.h"
#include "ScriptedServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/TagStrings.h"

namespace {

constexpr int mirrorLoginPeerBoundMs = 60000;

} // namespace

class ListFileMirrorLoginPeers : public ::testing::Test
{
protected:
    ListFileMirrorLoginPeers()
    {
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        options.MaxNumberSections = 1;
        options.MinSectionSize = 200000;
        options.AntiFreezeTimerInterval = 90;
        options.MaxNumberRestartAttempt = 5;
        options.AttemptPause = 0;
        options.UseFTPPASVMode = true;
        options.MaxNumberSimultaneouslyDownloads = 5;
        QDir().mkpath(folders.root() + QStringLiteral("dl"));
    }

    // The download of url with mirrors, paused, as the list file of this run writes it.
    void writeWithThisRun(const QString &url, const QString &mirrors)
    {
        TDownloadFileList list(&options);
        list.ListPath = listPath;
        TNewDownload args;
        args.URL = url;
        args.Referer = pageWithLogin;
        args.Mirrors = mirrors;
        args.SaveDir = folders.root() + QStringLiteral("dl/");
        args.AddPaused = true;
        addListedDownload(list, args);
        ASSERT_TRUE(list.SaveToFile());
    }
    // The same download as a list written before kept it: the mirrors as they were given.
    void writeAsBefore(const QString &url, const QString &mirrors)
    {
        const QByteArray record = "<ID>7</ID><URL>" + XMLEscape(url).toUtf8() + "</URL><Referer>" +
                                  XMLEscape(pageWithLogin).toUtf8() + "</Referer><State>0</State><SaveDir>" +
                                  XMLEscape(folders.root() + QStringLiteral("dl/")).toUtf8() +
                                  "</SaveDir><Mirrors>" + XMLEscape(mirrors).toUtf8() + "</Mirrors>";
        QFile file(listPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DownloadList  Version=\"6\"\r\n   "
                   "NextID=\"8\">\r\n"
                   " <DownloadFile>\r\n" +
                   record + "\r\n </DownloadFile>\r\n</DownloadList>\r\n");
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    const QString listPath = folders.root() + QStringLiteral("downloads.xml");
    const QString pageWithLogin = QStringLiteral("http://pat:r3f%20pw@127.0.0.1:9/page.html");
};

// Whether the list was written in this run or before, the file keeps the mirror (and the referer) without
// its password, and the download loaded from it still logs in at the mirror with the mirror's own login, and
// nowhere else.
TEST_F(ListFileMirrorLoginPeers, AMirrorsPasswordIsKeptApartAndStillLogsInAtTheMirrorAlone)
{
    const QByteArray body = randomBody(5000);
    const QByteArray serverError =
        "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    for (const bool writtenBefore : {false, true}) {
        SCOPED_TRACE(writtenBefore ? "a list written before" : "a list written now");
        ScriptedFtpServer mirror;
        mirror.addFile("/file.bin", body);
        ScriptedServer own(ServerScript().expectRequest().write(serverError).close());
        ScriptedServer other(ServerScript().expectRequest().write(serverError).close());
        const QString url = QStringLiteral("http://127.0.0.1:%1/file.bin").arg(own.port());
        const QString keptMirror = QStringLiteral("ftp://mia@127.0.0.1:%1/file.bin").arg(mirror.port());
        const QString givenMirror =
            QStringLiteral("ftp://mia:m1rr%20pw%40x@127.0.0.1:%1/file.bin").arg(mirror.port());
        const QString plainMirror = QStringLiteral("http://127.0.0.1:%1/file.bin").arg(other.port());
        const QString mirrors = plainMirror + QStringLiteral("\r\n") + givenMirror;
        if (writtenBefore)
            writeAsBefore(url, mirrors);
        else
            writeWithThisRun(url, mirrors);

        // A list written before is written again at its next save.
        {
            TDownloadFileList list(&options);
            list.LoadFromFile(listPath);
            list.ListPath = listPath;
            ASSERT_EQ(list.Items.size(), 1u);
            list.SaveIfModified();
        }
        const QString text = QString::fromUtf8(fileContent(listPath));
        EXPECT_FALSE(text.contains(QStringLiteral("m1rr")) || text.contains(QStringLiteral("r3f")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(XMLEscape(plainMirror + QStringLiteral("\r\n") + keptMirror)))
            << text.toStdString();

        TDownloadFileList list(&options);
        list.LoadFromFile(listPath);
        ASSERT_EQ(list.Items.size(), 1u);
        TDownloadFileData &record = *list.Items[0];
        // The first mirror fails as the main server does: the rotation reaches the one with the login.
        record.StartNow();
        ASSERT_TRUE(waitUntil([&] { return downloadSettled(record); }, mirrorLoginPeerBoundMs))
            << recentLog(record);
        EXPECT_EQ(record.State, StateDownloaded) << recentLog(record);
        EXPECT_TRUE(fileContent(record.FileName) == body);
        EXPECT_GT(mirror.received("USER mia"), 0);
        EXPECT_GT(mirror.received("PASS m1rr pw@x"), 0);
        EXPECT_EQ(mirror.received("PASS m1rr"), mirror.received("PASS m1rr pw@x"));
        for (const ScriptedServer *server : {&own, &other}) {
            ASSERT_GE(server->connectionCount(), 1);
            QByteArray heard;
            for (int connection = 0; connection < server->connectionCount(); ++connection)
                heard += server->received(connection);
            EXPECT_FALSE(heard.contains("Authorization") || heard.contains("mia")) << heard.toStdString();
        }
        QFile::remove(listPath);
        QDir(folders.root() + QStringLiteral("dl")).removeRecursively();
        QDir().mkpath(folders.root() + QStringLiteral("dl"));
    }
}
