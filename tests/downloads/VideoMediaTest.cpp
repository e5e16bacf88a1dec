// The media of a video over real records: paired downloads, subtitles, and the formats of a page's DASH
// manifest fetched from nginx over TLS.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "FakeServices.h"
#include "PeerServer.h"
#include "TestCertificates.h"
#include "TestFolders.h"
#include "fakes/BareTransfer.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/VideoLinks.h"
#include "foundation/AppContext.h"
#include "foundation/ProgrammOptions.h"

namespace {

// Gives back the marker text "<missing>" when the file can't be opened, so an absent file never
// passes for an empty one in a comparison.
QByteArray videoMediaContentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class VideoMedia : public ::testing::Test
{
protected:
    VideoMedia() { QDir().mkpath(saveDir()); }

    QString saveDir() const { return folders.root() + QStringLiteral("dl/"); }
    // Builds the record by hand instead of calling the list's AddDownload, and nothing here starts
    // it. The returned reference stays good while the list owns the record: Items holds
    // unique_ptrs, so a growing list moves the pointers and not the records.
    TDownloadFileData &add(const QString &name)
    {
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        TDownloadFileData &record = *owned;
        // A number of its own for each record: the pair links and FindByID work by ID.
        record.ID = list.NextID++;
        record.SetURL(QStringLiteral("http://127.0.0.1:9/") + name);
        record.SaveDir = saveDir();
        record.SetSaveAs(name);
        list.Items.push_back(std::move(owned));
        // Must follow the push, since Items was changed behind the list's back.
        list.ItemsChanged();
        return record;
    }

    // The order of these members matters. The list takes a pointer to options, so options comes
    // before it. On the way out the list and its records go first, while options, services and
    // folders still exist.
    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    TDownloadFileList list{&options};
};

// A name counts as taken whether a record holds it as its resolved name (the two clips) or as its
// plain save name (audio.m4a). The two names are numbered apart: clip.mp4 and clip[1].mp4 are
// taken, which gives clip[2].mp4, while the audio only has to go to audio[1].m4a.
TEST_F(VideoMedia, PairNamesTakeTheNextFreeCopyNumber)
{
    add(QStringLiteral("a")).ResolvedSaveAs = QStringLiteral("clip.mp4");
    add(QStringLiteral("b")).ResolvedSaveAs = QStringLiteral("clip[1].mp4");
    add(QStringLiteral("audio.m4a"));
    QString name = QStringLiteral("clip.mp4");
    QString next = QStringLiteral("audio.m4a");
    EXPECT_TRUE(list.MakeUniquePairNames(name, next));
    EXPECT_EQ(name, QStringLiteral("clip[2].mp4"));
    EXPECT_EQ(next, QStringLiteral("audio[1].m4a"));

    // A free name is left as it is and the answer is false. The second name may be empty when
    // there is no pair.
    QString free = QStringLiteral("other.mp4");
    QString none;
    EXPECT_FALSE(list.MakeUniquePairNames(free, none));
    EXPECT_EQ(free, QStringLiteral("other.mp4"));
}

// The two records are tied by ID in both directions: PairedAudioID of the video names the audio,
// pdvvid of the audio names the video.
TEST_F(VideoMedia, PairedDownloads)
{
    TDownloadFileData &video = add(QStringLiteral("clip.mp4"));
    // The login, proxy and format fields have to be set before AddPairedAudio, because the checks
    // below expect the new audio record to have them from the start.
    video.UseLogin = LoginGiven;
    video.User = QStringLiteral("ann");
    video.Password = QStringLiteral("pw");
    video.ProxyID = 3;
    video.videoq = 2;
    video.videotids = QStringLiteral("137,140,");
    video.AddPairedAudio(QStringLiteral("http://127.0.0.1:9/a.m4a"), QStringLiteral("clip_a.mp4"));
    // The audio record is only reachable through the list. Adding it does not disturb the video
    // reference, as the records themselves stay where they are.
    TDownloadFileData *audio = list.FindByID(video.PairedAudioID);
    // Stops the test here, since the lines below go through the pointer.
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->pdvvid, video.ID);
    EXPECT_EQ(audio->User, QStringLiteral("ann"));
    EXPECT_EQ(audio->Password, QStringLiteral("pw"));
    EXPECT_EQ(audio->ProxyID, 3);
    EXPECT_EQ(audio->videotids, QStringLiteral("137,140,"));
    EXPECT_EQ(audio->Priority, PriorityHigh);
    EXPECT_TRUE(audio->DontReport);

    // A new resolution: the first pair goes to the audio, the video goes on with the next one.
    video.ApplyNewVideoLinks(QStringLiteral("http://127.0.0.1:9/new-a"), QStringLiteral("clip_a.mp4"),
                             QStringLiteral("http://127.0.0.1:9/new-v"), QStringLiteral("clip.mp4"), QString());
    EXPECT_EQ(audio->URL, QStringLiteral("http://127.0.0.1:9/new-a"));
    EXPECT_EQ(video.URL, QStringLiteral("http://127.0.0.1:9/new-v"));
    // With an audio record to take the first pair, the second is used at once and nothing waits in
    // nextturl. RestartOnlyKeepsTheAddressAndQueues shows the other way, without a paired record.
    EXPECT_TRUE(video.nextturl.isEmpty());
    EXPECT_EQ(video.State, StateQueued);

    // The audio part asks whether its video is being fetched.
    EXPECT_FALSE(audio->IsPairedPartDownloading());
    // Set by hand, so no transfer is needed. The audio's answer follows the state of the video it
    // names in pdvvid, and the video's own state does not make the video answer true.
    video.State = StateDownloading;
    EXPECT_TRUE(audio->IsPairedPartDownloading());
    EXPECT_FALSE(video.IsPairedPartDownloading());
}

TEST_F(VideoMedia, RestartOnlyKeepsTheAddressAndQueues)
{
    TDownloadFileData &record = add(QStringLiteral("clip.mp4"));
    const QString url = record.URL;
    // The word RestartOnly in the place of the first address is an order and not an address: the
    // URL stays and the record is only queued.
    record.ApplyNewVideoLinks(QStringLiteral("RestartOnly"), QString(), QString(), QString(), QString());
    EXPECT_EQ(record.URL, url);
    EXPECT_EQ(record.State, StateQueued);

    // A video with a second part.
    record.ApplyNewVideoLinks(QStringLiteral("http://127.0.0.1:9/a"), QStringLiteral("clip_a.mp4"),
                              QStringLiteral("http://127.0.0.1:9/v"), QStringLiteral("clip.mp4"),
                              QStringLiteral("http://127.0.0.1:9/sub"));
    // No paired audio exists here, so this one record has to fetch both parts in turn. The first
    // pair becomes its URL and SaveAs, and the second waits in nextturl and nexttsaveas.
    EXPECT_EQ(record.URL, QStringLiteral("http://127.0.0.1:9/a"));
    EXPECT_EQ(record.SaveAs, QStringLiteral("clip_a.mp4"));
    EXPECT_EQ(record.nextturl, QStringLiteral("http://127.0.0.1:9/v"));
    EXPECT_EQ(record.nexttsaveas, QStringLiteral("clip.mp4"));
    EXPECT_EQ(record.ResolvedSubtitleURL, QStringLiteral("http://127.0.0.1:9/sub"));
}

TEST_F(VideoMedia, TakePairedPartQueuesAPausedDownload)
{
    TDownloadFileData &record = add(QStringLiteral("clip.mp4"));
    // Set by hand. Taking the part must clear this link, or the video would still point to an
    // audio download after the part has been handed over.
    record.PairedAudioID = 7;
    record.TakePairedPart(QStringLiteral("clip_a.mp4"));
    // The name is stored just as it was given. No such file exists in this test, so taking the
    // part does not depend on finding it.
    EXPECT_EQ(record.aftvfile, QStringLiteral("clip_a.mp4"));
    EXPECT_EQ(record.PairedAudioID, 0);
    EXPECT_EQ(record.State, StateQueued);
}

// A stall needs both a transfer in the downloading state and a speed of zero. The three calls go
// through no transfer, a speed of 100 and a speed of 0, and only the last one stops the audio.
TEST_F(VideoMedia, AStalledPairedAudioStopsToBeRetried)
{
    TDownloadFileData &video = add(QStringLiteral("clip.mp4"));
    TDownloadFileData &audio = add(QStringLiteral("clip_a.mp4"));
    video.PairedAudioID = audio.ID;
    EXPECT_FALSE(video.RestartStalledPairedPart()); // no transfer
    audio.Transfer = new BareTransfer(&audio.AsTransferOwner());
    audio.Transfer->SetState(TransferStates::Downloading);
    audio.Speed = 100;
    EXPECT_FALSE(video.RestartStalledPairedPart());
    audio.Speed = 0;
    EXPECT_TRUE(video.RestartStalledPairedPart());
    EXPECT_EQ(audio.RetryPending, 1);
    // Either state will do: the stop may still be under way or already finished when the call
    // returns.
    EXPECT_TRUE(audio.State == StateErroring || audio.State == StateError);
}

// The converter works on files alone, so this needs no download list and makes its own folders.
// The result goes beside the input with the suffix changed, sub.xml to sub.srt, and its path is
// returned. Without entries the path is empty and no file is written.
TEST(TimedText, ConvertsToSrt)
{
    TestFolders folders;
    struct Case
    {
        const char *name;
        QByteArray input;
        QByteArray srt; // empty: no output
    };
    // An end time is start plus dur, so 1.05 and 2 give 3,050. Times are rounded to milliseconds
    // and not cut: 3599.9996 becomes 01:00:00,000, and its end 3600.4996 becomes 01:00:00,500. A
    // negative start and a duration of nan count as 0. A huge start is held at 1000000000 seconds,
    // which is 277777:46:40, and the end is held at the same limit, so the added second is lost.
    // Attributes may stand in single or double quotes.
    const Case cases[] = {
        {"times", R"(<transcript><text start="1.05" dur="2">Hello</text></transcript>)",
         "\xEF\xBB\xBF" "1\r\n00:00:01,050 --> 00:00:03,050\r\nHello\r\n\r\n"},
        {"hours and entities, BOM once",
         R"(<text start="3599.9996" dur="0.5">a &amp; b &lt;c&gt;</text><text start='7200' dur='1.25'>&quot;x&quot;</text>)",
         "\xEF\xBB\xBF" "1\r\n01:00:00,000 --> 01:00:00,500\r\na & b <c>\r\n\r\n"
         "2\r\n02:00:00,000 --> 02:00:01,250\r\n\"x\"\r\n\r\n"},
        {"UTF-8 kept", "<text start=\"0\" dur=\"1\">\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82</text>",
         "\xEF\xBB\xBF" "1\r\n00:00:00,000 --> 00:00:01,000\r\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n\r\n"},
        {"times that are no number", R"(<text start="-5" dur="nan">x</text><text start="1e30" dur="1">y</text>)",
         "\xEF\xBB\xBF" "1\r\n00:00:00,000 --> 00:00:00,000\r\nx\r\n\r\n"
         "2\r\n277777:46:40,000 --> 277777:46:40,000\r\ny\r\n\r\n"},
        {"no entries", "<transcript></transcript>", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = folders.writeFile(QStringLiteral("sub.xml"), c.input);
        // Every round uses the same file name. Without this, the output of the round before would
        // make the check for no output fail.
        QFile::remove(folders.root() + QStringLiteral("sub.srt"));
        const QString srt = TimedTextToSrt(input);
        if (c.srt.isEmpty()) {
            EXPECT_TRUE(srt.isEmpty());
            EXPECT_FALSE(QFile::exists(folders.root() + QStringLiteral("sub.srt")));
        } else {
            EXPECT_EQ(srt, folders.root() + QStringLiteral("sub.srt"));
            // Compared byte for byte, so the byte order mark, the CRLF line ends and the empty
            // line after each entry count too.
            EXPECT_EQ(videoMediaContentOf(srt), c.srt);
        }
    }
}

TEST_F(VideoMedia, AttachedSubtitlesBecomeSrt)
{
    TDownloadFileData &record = add(QStringLiteral("clip.mp4"));
    const QString timedText =
        folders.writeFile(QStringLiteral("dl/clip.xml"), R"(<text start="1" dur="1">Hi</text>)");
    // Attaching converts the timed text and then deletes it, so only clip.srt is left in the save
    // folder.
    record.AttachSubtitle(timedText);
    EXPECT_EQ(record.srtfile, saveDir() + QStringLiteral("clip.srt"));
    EXPECT_TRUE(QFile::exists(record.srtfile));
    EXPECT_FALSE(QFile::exists(timedText));
}

TEST_F(VideoMedia, ToolSubtitlesAreTakenOnlyFromTheToolsFolder)
{
    TDownloadFileData &record = add(QStringLiteral("clip.mp4"));
    // File names are appended straight to this path, so it has to end with a separator.
    const QString toolDir = PrepareVideoToolTempDir();
    const QString outside = folders.writeFile(QStringLiteral("elsewhere.srt"), "outside");
    const QString link = toolDir + QStringLiteral("link.srt");
    // The link lies in the tool's folder but leads out of it. Looking at the path text alone would
    // accept it, so this covers the check of where a path really ends.
    ASSERT_TRUE(QFile::link(outside, link));
    list.HandleSubtitlesDone(record.ID, QStringLiteral("<subTitle1>%1</subTitle1><subTitle2>%2</subTitle2>")
                                             .arg(outside, link));
    EXPECT_TRUE(record.srtfile.isEmpty());
    // A refused path is left untouched: neither the outside file nor the link is moved or deleted.
    EXPECT_EQ(videoMediaContentOf(outside), "outside");
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    const QString first = toolDir + QStringLiteral("1.en.srt");
    const QString second = toolDir + QStringLiteral("1.de.srt");
    // Real copies inside the tool's folder, which are accepted. Both hold the same text, so the
    // content check below does not depend on which of the two is kept.
    QFile::copy(outside, first);
    QFile::copy(outside, second);
    list.HandleSubtitlesDone(record.ID, QStringLiteral("<subTitle1>%1</subTitle1><subTitle2>%2</subTitle2>")
                                             .arg(first, second));
    EXPECT_EQ(record.srtfile, saveDir() + QStringLiteral("clip.srt"));
    EXPECT_EQ(videoMediaContentOf(record.srtfile), "outside");
    // Both files leave the tool's folder, although the record keeps a single srtfile.
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
}

// A video page whose formats come from its DASH manifest, all served by nginx: the manifest and the
// streams over TLS, and a logged plain location that must never be asked.
class DashManifest : public VideoMedia
{
protected:
    DashManifest() : web(PeerServer::Nginx, plainLogged()) {}

    // Static, because the constructor calls it while web is still to be built.
    static PeerOptions plainLogged()
    {
        PeerOptions peerOptions;
        peerOptions.extraConfig = "access_log @DIR@/access.log;";
        return peerOptions;
    }
    QString tls(const QString &path) const
    {
        return QStringLiteral("https://localhost:%1/%2").arg(web.port(PeerServer::Tls)).arg(path);
    }
    // A page long enough to be a video page, naming manifestURL.
    static QString page(const QString &manifestURL, const QString &more = {})
    {
        QString escaped = manifestURL;
        // Slashes are written as \/ as in JSON inside a page, so the address can't be fetched
        // before this is undone.
        escaped.replace(u'/', QStringLiteral("\\/"));
        // The padding alone is 20001 characters. The text in more follows the manifest address, so
        // a test can add further keys to the page.
        return QString(20001, u' ') + QStringLiteral("\"dashmpd\": \"") + escaped + QStringLiteral("\",") + more;
    }
    // Lists the streams without creating them; a test that needs a stream to answer writes its
    // document itself. The spaces around each address make sure that they are trimmed.
    void writeManifest(const QStringList &ids)
    {
        QByteArray manifest = "<MPD>";
        for (const QString &id : ids)
            manifest += "<Representation id=\"" + id.toUtf8() + "\"><BaseURL> " +
                        tls(QStringLiteral("stream/") + id).toUtf8() + " </BaseURL></Representation>";
        web.writeDocument(QStringLiteral("manifest.mpd"), manifest + "</MPD>");
    }

    // Comes before web, so it is in place when the server starts and goes only after the server
    // has stopped.
    TrustTestAuthority trust;
    PeerServer web;
};

TEST_F(DashManifest, TheWebmVideoAndMp4AudioAreAddedAsTheyAre)
{
    ASSERT_TRUE(web.started());
    // No document is written for either stream, yet both are expected in the result, so these two
    // formats do not depend on their streams answering.
    writeManifest({QStringLiteral("248"), QStringLiteral("140")});
    QString text = page(tls(QStringLiteral("manifest.mpd")));
    const QString before = text;
    list.AddDashManifestFormats(text, nullptr);
    const QString amp = QStringLiteral("\\u0026");
    // Formats are appended behind the page text, so cutting off its old length leaves just the
    // addition. The video comes first and the audio after a line break. Types are percent-encoded:
    // video%2Fwebm%3B+codecs%3D%22vp9%22 reads video/webm; codecs="vp9".
    EXPECT_EQ(text.mid(before.size()),
              QStringLiteral("\r\n<manifest_fmts_qk_tag>size=1920x1080") + amp + QStringLiteral("quality_label=1080p") +
                  amp + QStringLiteral("url=") + tls(QStringLiteral("stream/248")) + amp +
                  QStringLiteral("type=video%2Fwebm%3B+codecs%3D%22vp9%22") + amp + QStringLiteral("itag=248\r\nurl=") +
                  tls(QStringLiteral("stream/140")) + amp + QStringLiteral("itag=140") + amp +
                  QStringLiteral("bitrate=128000") + amp +
                  QStringLiteral("type=audio%2Fmp4%3B+codecs%3D%22mp4a.40.2%22</manifest_fmts_qk_tag>"));
}

TEST_F(DashManifest, A60FramesStreamFailingItsProbeFallsBackTo137)
{
    ASSERT_TRUE(web.started());
    // 299 is listed first and is the one tried first. 171 has no document either and is still
    // added, so the probe concerns the 299 video.
    writeManifest({QStringLiteral("299"), QStringLiteral("137"), QStringLiteral("171")});
    web.writeDocument(QStringLiteral("stream/137"), "video"); // 299 answers 404
    QString text = page(tls(QStringLiteral("manifest.mpd")));
    list.AddDashManifestFormats(text, nullptr);
    EXPECT_TRUE(text.contains(tls(QStringLiteral("stream/137")) + QStringLiteral("\\u0026type=video%2Fmp4%3B\\u0026itag=137\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("stream/299")));
    EXPECT_TRUE(text.contains(QStringLiteral("itag=171\\u0026type=audio%2Fwebm")));
}

TEST_F(DashManifest, PagesWhoseManifestIsNotFetched)
{
    ASSERT_TRUE(web.started());
    writeManifest({QStringLiteral("248"), QStringLiteral("140")});
    web.writeDocument(QStringLiteral("m"), "<MPD/>");
    const QString plain = QStringLiteral("http://127.0.0.1:%1/manifest.mpd").arg(web.port());
    const QString shortTls = QStringLiteral("https://localhost:1/");
    // Pins the length that this case is about, so that a changed address can't quietly turn it
    // into another case.
    ASSERT_EQ(shortTls.size(), 20);
    const QString pages[] = {
        page(tls(QStringLiteral("manifest.mpd")), QStringLiteral("\"adaptive_fmts\": \"x\"")),
        page(plain),
        page(shortTls),
    };
    // The three pages in order: one that already has adaptive_fmts, one with a manifest over plain
    // HTTP, and one whose TLS address is only 20 characters long. Each has to come back unchanged.
    for (const QString &original : pages) {
        QString text = original;
        list.AddDashManifestFormats(text, nullptr);
        // Compared inside EXPECT_TRUE so that a failure prints the last 400 characters and not the
        // whole padded page.
        EXPECT_TRUE(text == original) << text.right(400).toStdString();
    }
    // The plain location is the logged one, so this settles the second page: had its manifest been
    // asked for, the request would show here.
    EXPECT_FALSE(web.accessLog().contains("manifest.mpd"));
}

TEST_F(DashManifest, FormatsOfAPageGoToTheVideoServices)
{
    ASSERT_TRUE(web.started());
    writeManifest({QStringLiteral("248"), QStringLiteral("140")});
    web.writeDocument(QStringLiteral("watch.html"), page(tls(QStringLiteral("manifest.mpd"))).toUtf8());
    services.Integration.TubeFormats = QStringLiteral("formats");
    // What the services answer is handed back unchanged.
    EXPECT_EQ(list.FetchVideoFormats(tls(QStringLiteral("watch.html"))), QStringLiteral("formats"));
    EXPECT_TRUE(services.Integration.wasCalled(QStringLiteral("CallGetListAvailableYTFormats")));

    // A short answer is no video page.
    services.Integration.Calls.clear();
    // TubeFormats still holds its answer, so an empty result means the services were not asked.
    // The calls were cleared first, as the earlier one would otherwise still be found.
    EXPECT_TRUE(list.FetchVideoFormats(tls(QStringLiteral("hello.txt"))).isEmpty());
    EXPECT_FALSE(services.Integration.wasCalled(QStringLiteral("CallGetListAvailableYTFormats")));
}
