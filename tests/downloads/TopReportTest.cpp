#include <functional>
#include <gtest/gtest.h>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"

using namespace Qt::StringLiterals;

namespace {

QString videoPage()
{
    return QStringLiteral("https://www.") + VideoHost.Domain + VideoHost.WatchPath + QStringLiteral("abc123");
}

struct Case
{
    const char *name;
    QString url;
    std::function<void(TDownloadFileData &, TProgrammOptions &)> change;
    bool reported;          // by the report sender and completion (settings count)
    bool reportedIgnoring; // by the progress window and the comment command (settings skipped)
};

} // namespace

TEST(TopReport, OnlyLargeResumablePublicFilesAreReported)
{
    const auto none = [](TDownloadFileData &, TProgrammOptions &) {};
    const Case cases[] = {
        {"public file", u"http://files.example.org/tool.zip"_s, none, true, true},
        {"opted out", u"http://files.example.org/tool.zip"_s, [](auto &r, auto &) { r.DontReport = true; }, false,
         false},
        {"reported before", u"http://files.example.org/tool.zip"_s, [](auto &r, auto &) { r.stodt = 1; }, false,
         true},
        {"links not sent", u"http://files.example.org/tool.zip"_s,
         [](auto &, auto &o) { o.dontSendLinks = true; }, false, true},
        {"through a proxy", u"http://files.example.org/tool.zip"_s,
         [](auto &, auto &o) { o.UseHTTPProxy = true; }, false, true},
        {"no resume", u"http://files.example.org/tool.zip"_s,
         [](auto &r, auto &) { r.ResumeMode = ResumeNotSupported; }, false, true},
        {"small", u"http://files.example.org/tool.zip"_s, [](auto &r, auto &) { r.Size = 200000; }, false, false},
        {"query", u"http://files.example.org/get.zip?id=1"_s, none, false, false},
        {"long address", u"http://files.example.org/"_s + QString(250, u'a') + u".zip"_s, none, false, false},
        {"local name", u"http://nas.local/tool.zip"_s, none, false, false},
        {"private network", u"http://192.168.1.20/tool.zip"_s, none, false, false},
        {"bare host", u"http://intranet/tool.zip"_s, none, false, false},
        {"login", u"http://user:secret@files.example.org/tool.zip"_s, none, false, false},
        {"image", u"http://files.example.org/photo.JPG"_s, none, false, false},
        {"page", u"http://files.example.org/index.php"_s, none, false, false},
        {"video page with its query", videoPage(), none, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TProgrammOptions options;
        TDownloadFileList list(&options);
        TDownloadFileData record(0, &list, &options, false);
        record.SetURL(c.url);
        record.Size = 300000;
        record.ResumeMode = ResumeSupported;
        c.change(record, options);
        EXPECT_EQ(record.CanReportToTop(false), c.reported);
        EXPECT_EQ(record.CanReportToTop(true), c.reportedIgnoring);
    }
}

// A file served by the user's own machine means nothing to anybody else.
TEST(TopReport, LoopbackDownloadsAreNeverReported)
{
    for (const QString &url : {u"http://127.0.0.1:8080/tool.zip"_s, u"http://127.1.2.3/tool.zip"_s,
                               u"http://localhost/tool.zip"_s}) {
        SCOPED_TRACE(url.toStdString());
        TProgrammOptions options;
        TDownloadFileList list(&options);
        TDownloadFileData record(0, &list, &options, false);
        record.SetURL(url);
        record.Size = 300000;
        record.ResumeMode = ResumeSupported;
        EXPECT_FALSE(record.CanReportToTop(false));
        EXPECT_FALSE(record.CanReportToTop(true));
    }
}

TEST(TopReport, AddressIsThePageTheDownloadCameFromWithoutTheGamePortalsNameTag)
{
    struct AddressCase
    {
        QString url;
        QString page;
        QString address;
    };
    const AddressCase cases[] = {
        {u"http://files.example.org/tool_v2.zip"_s, {}, u"http://files.example.org/tool_v2.zip"_s},
        {u"http://cdn.example.org/setup.exe"_s, u"https://games.tarvelo.example/dl/puzzle_ab12.exe"_s,
         u"https://games.tarvelo.example/dl/puzzle.exe"_s},
        {u"https://play.tarvelo.example/get/racer_x9.exe?pid=4"_s, {},
         u"https://play.tarvelo.example/get/racer.exe?pid=4"_s},
        {u"http://cdn.example.org/clip.mp4"_s, videoPage(), videoPage()},
        {u"http://cdn.example.org/setup.exe"_s, u"http://elsewhere.example.org/page_1.htm"_s,
         u"http://cdn.example.org/setup.exe"_s},
    };
    for (const AddressCase &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        TProgrammOptions options;
        TDownloadFileList list(&options);
        TDownloadFileData record(0, &list, &options, false);
        record.SetURL(c.url);
        record.rurlfdt = c.page;
        EXPECT_EQ(record.TopReportAddress(), c.address);
    }
}
