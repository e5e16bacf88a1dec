// The download-statistics report sent to an in-process HTTPS server of the tests, and the MP3 tags read
// for it and written from a converted file's name.
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "RecordingHttpsServer.h"
#include "TestBytes.h"
#include "TestCertificates.h"
#include "TestMedia.h"
#include "foundation/URL.h"
#include "integration/Mp3Tags.h"
#include "mainwindow/StatisticsReport.h"

namespace {

// A failed assertion here leaves only this helper, so the caller runs on, though the test counts
// as failed.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A second of a tone as MP3, with the ID3v2 tags given as ffmpeg metadata ("title=...").
QByteArray statisticsReportMp3(const QStringList &metadata = {})
{
    // The tone lasts three seconds at 128 kbit/s. The MP3 test expects these as sl=3 and sb=128,
    // so a change here needs one there.
    QStringList codec{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                      QStringLiteral("128k")};
    for (const QString &entry : metadata)
        codec << QStringLiteral("-metadata") << entry;
    return makeMedia(QStringLiteral("sine=frequency=440:duration=3"), codec, QStringLiteral(".mp3"));
}

// Runs the main window with its report address pointed at a local HTTPS server, so that a test can
// queue downloads, send one report at a time and read what arrived.
class StatisticsReport : public ::testing::Test
{
protected:
    StatisticsReport() : form(created.form())
    {
        // The test sends each report itself; the main tick would send them too.
        form.Timer->stop();
        options().QKTopReportURL = server.url() + QStringLiteral("/shared/url/a.php");
        options().CountryCode = QStringLiteral("GER");
    }

    TProgrammOptions &options() const { return *form.ProgrammOptions; }
    TStatisticsReport &report() const { return *form.StatisticsReport; }
    // A finished public download that may be reported.
    TDownloadFileData &reportable(const QString &url)
    {
        // The name is the URL's last segment under the test's own folder. No file is created; a
        // test that needs content writes it to FileName.
        TDownloadFileData &download = addDownload(form, 1, StateDownloaded);
        download.SetURL(url);
        download.Size = 300000;
        download.ResumeMode = ResumeSupported;
        download.FileName = created.folders.root() + TURL(url).FileName;
        return download;
    }
    // Sends the queue's next report and waits for the server to have count requests.
    bool sendUntil(int count)
    {
        // The count is the total since the server started, and one call sends one report. A test
        // therefore passes one more than has already arrived; after 20 seconds without it the
        // result is false.
        report().SendNext();
        return waitUntil([&] { return server.Requests.size() >= count; }, 20000);
    }
    QByteArray lastBody() const { return server.Requests.isEmpty() ? QByteArray() : server.Requests.last().body; }

    // Members are built from top to bottom and destroyed in reverse, so the window goes before the
    // server it reports to. The form reference is taken from created and has to follow it.
    TrustTestAuthority trust;
    RecordingHttpsServer server{[](const RecordedRequest &) { return RecordingHttpsServer::Answer{200, "ok"}; }};
    CreatedForm created{{}, {}, false, nullptr, useRealDownloadList};
    TMainForm &form;
};

} // namespace

TEST_F(StatisticsReport, AFinishedDownloadIsReportedOnceWithItsAddressSizeCountryAndName)
{
    TDownloadFileData &download = reportable(QStringLiteral("http://files.example.com/tool%20kit.zip"));
    download.ReportToTop();
    download.ReportToTop();
    ASSERT_TRUE(sendUntil(1));
    EXPECT_EQ(server.Requests[0].method, "POST");
    EXPECT_EQ(server.Requests[0].target, "/shared/url/a.php");
    EXPECT_EQ(lastBody(), "u=" + URLEncodeStr(download.URL).toLatin1() + "&s=300000&c=GER&f=" +
                              URLEncodeStr(TURL(download.URL).FileName).toLatin1());
    EXPECT_EQ(download.stodt, 1);
    download.stodt = 0;

    // The second queuing found the id queued; a deleted download's turn passes without a report.
    TDownloadFileData &deleted = reportable(QStringLiteral("http://files.example.com/gone.zip"));
    deleted.ReportToTop();
    ASSERT_TRUE(form.DownloadList->DeleteByIDs(QString::number(deleted.ID), false, false));
    form.DownloadList->EmptyTrash(false);
    TDownloadFileData &next = reportable(QStringLiteral("http://files.example.com/next.zip"));
    next.ReportToTop();
    // This call uses up the deleted download's turn. The one inside sendUntil then sends next.zip,
    // the second request in all, as the first came from the download above.
    report().SendNext();
    ASSERT_TRUE(sendUntil(2));
    EXPECT_TRUE(lastBody().contains("next.zip"));
    EXPECT_TRUE(report().Queue.isEmpty());
}

TEST_F(StatisticsReport, WithoutAnHttpsReportAddressNothingLeavesAndTheQueueEmpties)
{
    // Neither an empty address nor a plain HTTP one may be used. Reports queued under them are
    // dropped and not kept for later, which the single request at the end confirms.
    for (const QString &address : {QString(), QStringLiteral("http://127.0.0.1:1/a.php")}) {
        options().QKTopReportURL = address;
        reportable(QStringLiteral("http://files.example.com/a.zip")).ReportToTop();
        report().SendNext();
        EXPECT_TRUE(report().Queue.isEmpty());
    }
    options().QKTopReportURL = server.url() + QStringLiteral("/a.php");
    reportable(QStringLiteral("http://files.example.com/last.zip")).ReportToTop();
    ASSERT_TRUE(sendUntil(1));
    EXPECT_EQ(server.Requests.size(), 1);
    EXPECT_TRUE(lastBody().contains("last.zip"));
}

TEST_F(StatisticsReport, AVideoIsReportedByItsPageWithTheQueryRestoredAndTheTailCut)
{
    TDownloadFileData &video = reportable(QStringLiteral("http://media.example.com/v/clip.webm"));
    // The stored page address has its ? and = escaped. The report restores them, cuts from
    // &noredirect on and sends http for https, so watch%3Fv%3Dabc&noredirect=1&list=9 becomes
    // watch?v=abc.
    video.rurlfdt = QStringLiteral("https://www.video.example/watch%3Fv%3Dabc&noredirect=1&list=9");
    video.SetSaveAs(QStringLiteral("My clip.webm"));
    report().QueueReport(video.ID);
    ASSERT_TRUE(sendUntil(1));
    // QUrlQuery leaves a plus sign as it is, while the body writes a blank as a plus, so the
    // blanks become %20 before parsing.
    const QUrlQuery fields(QString::fromLatin1(lastBody()).replace(u'+', QStringLiteral("%20")));
    EXPECT_EQ(fields.queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded), "http://www.video.example/watch?v=abc");
    EXPECT_EQ(fields.queryItemValue(QStringLiteral("f"), QUrl::FullyDecoded), "My clip.webm");
}

TEST_F(StatisticsReport, AnMp3IsReportedWithItsTagsAndLengthUnlessATagLooksLikeAWebAddress)
{
    const QByteArray tagged = statisticsReportMp3(
        {QStringLiteral("title=Night & Day"), QStringLiteral("artist=The Band"), QStringLiteral("album=Live"),
         QStringLiteral("date=1999"), QStringLiteral("genre=Jazz")});
    const QByteArray advertised =
        statisticsReportMp3({QStringLiteral("title=www.songs.example"), QStringLiteral("artist=Someone")});
    ASSERT_FALSE(tagged.isEmpty());
    TDownloadFileData &song = reportable(QStringLiteral("http://files.example.com/song.mp3"));
    writeFile(song.FileName, tagged);
    TDownloadFileData &ad = reportable(QStringLiteral("http://files.example.com/ad.mp3"));
    writeFile(ad.FileName, advertised);
    for (TDownloadFileData *download : {&song, &ad})
        report().QueueReport(download->ID);

    ASSERT_TRUE(sendUntil(1));
    const QByteArray songBody = lastBody();
    const QByteArray tags = songBody.mid(songBody.indexOf("&st="));
    // Cutting between &st= and &sl= compares the text tags exactly, in their order, with the
    // title's ampersand as %26 and its blanks as plus signs.
    EXPECT_EQ(tags.left(tags.indexOf("&sl=")), "&st=Night+%26+Day&sa=The+Band&sal=Live&sy=1999&sg=Jazz");
    EXPECT_TRUE(tags.contains("&sl=3&sb=128")) << tags.toStdString();
    EXPECT_EQ(song.stodt, 0) << "a finished MP3 leaves the flag as it was";

    ASSERT_TRUE(sendUntil(2));
    // Only the title looks like a web address, yet the length is left out along with it.
    EXPECT_FALSE(lastBody().contains("&st=")) << lastBody().toStdString();
    EXPECT_FALSE(lastBody().contains("&sl="));
}

TEST_F(StatisticsReport, AHostThatContainsAnEntryOfTheUsersListIsNeverReported)
{
    // The assignment replaces the whole list, so mega.nz below is excluded by other means than
    // this entry. An entry need only be contained in the host, so subdomains match too.
    form.QKTopIgnoredSites = {QStringLiteral("private.example")};
    for (const char *host : {"private.example", "dl.private.example", "mega.nz", "eu.mega.nz"})
        EXPECT_TRUE(form.IsExcludedFromQKTop(QString::fromLatin1(host))) << host;
    EXPECT_FALSE(form.IsExcludedFromQKTop(QStringLiteral("files.example.com")));

    TDownloadFileData &excluded = reportable(QStringLiteral("http://dl.private.example/a.zip"));
    EXPECT_FALSE(excluded.CanReportToTop(false));
}

// An ID3v1 field as stored: the tag's last 128 bytes, fields padded with zero bytes (a reader would trim blanks).
QByteArray id3v1Field(const QByteArray &file, int offset, int length)
{
    const QByteArray tag = file.right(128);
    if (!tag.startsWith("TAG"))
        return "(no tag)";
    // A field that fills all its bytes has no zero at its end, so a missing zero means the full
    // length and not an empty text.
    QByteArray field = tag.mid(offset, length);
    return field.left(field.indexOf('\0') < 0 ? length : field.indexOf('\0'));
}

TEST(Mp3TagsFromName, AConvertedFilesNameGivesItsArtistAndTitle)
{
    const QByteArray song = statisticsReportMp3();
    ASSERT_FALSE(song.isEmpty());
    QTemporaryDir dir;
    // The bracketed number and the extension fall away, but the blank before the bracket stays:
    // "Artist - Title [12].mp3" gives "Title " with its blank. A name without " - " gives neither
    // artist nor title.
    const struct
    {
        const char *name;
        const char *artist;
        const char *title;
    } cases[] = {
        {"Artist - Title [12].mp3", "Artist", "Title "},
        {"Artist - Title [1].MP3", "Artist", "Title "},
        {"noname.mp3", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        writeFile(path, song);
        WriteMp3TagsFromName(path);
        const QByteArray written = fileContent(path);
        // In an ID3v1 tag the title starts at byte 3, the artist at 33 and the comment at 97, each
        // 30 bytes long. The comment is written even when the name gives no artist or title.
        EXPECT_EQ(id3v1Field(written, 3, 30), c.title);
        EXPECT_EQ(id3v1Field(written, 33, 30), c.artist);
        EXPECT_EQ(id3v1Field(written, 97, 30), "Converted with Tarvelo");
    }
    // The bytes are MP3 but the extension is not, and the file must stay unchanged: the name
    // decides whether tags are written.
    const QString other = dir.filePath(QStringLiteral("Artist - Title.ogg"));
    writeFile(other, song);
    WriteMp3TagsFromName(other);
    EXPECT_EQ(fileContent(other), song);
}
