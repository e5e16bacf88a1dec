// The main window's media helpers: the name of a finished MP3 from its tags, the memory of the answer to
// the same-file question per domain, and whether a video preview was used lately.
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "FakeClock.h"
#include "ProgramsOnPath.h"
#include "TestMedia.h"
#include "mainwindow/MediaHelpers.h"
#include "services/IntegrationServices.h"

namespace {

// A second of a tone as MP3; metadata as ffmpeg takes it ("title=..."), noId3v2 leaves out that tag.
QByteArray mp3(const QStringList &metadata, bool noId3v2 = false)
{
    // The audio is re-encoded with the LAME encoder, and each entry then becomes its own -metadata
    // pair, so an entry with spaces such as "title= Song " stays one argument.
    QStringList options{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")};
    for (const QString &entry : metadata)
        options << QStringLiteral("-metadata") << entry;
    // Version 0 makes ffmpeg's MP3 writer omit the ID3v2 header, so an appended ID3v1 tag can be
    // the sole source of the title.
    if (noId3v2)
        options << QStringLiteral("-id3v2_version") << QStringLiteral("0");
    return makeMedia(QStringLiteral("sine=frequency=440:duration=1"), options, QStringLiteral(".mp3"));
}

// An ID3v1 tag of these raw bytes, as an old tag writer leaves it at the file's end.
QByteArray id3v1(const QByteArray &title, const QByteArray &artist, const QByteArray &album)
{
    // Pads with zero bytes or cuts to exactly the given size, because ID3v1 has no lengths and
    // finds its fields by position.
    const auto field = [](QByteArray value, int size) { return value.leftJustified(size, '\0', true); };
    // The sizes add up to 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes, the length at which readers
    // look for "TAG" back from the file's end. Genre 255 means none is set.
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field("2001", 4) + field({}, 30) +
           QByteArray(1, char(255));
}

class MediaHelpers : public ::testing::Test
{
protected:
    // The reference is bound to the form inside created, so created must stay declared before
    // form. The timer is stopped so that its timeouts can't interfere with a test.
    MediaHelpers() : form(created.form()) { form.Timer->stop(); }

    QString writeSong(const QString &name, const QByteArray &content) const
    {
        const QString path = created.folders.root() + name;
        // Opening for writing truncates an earlier file of the same name, and the destructor
        // flushes and closes, so the caller gets the path of a complete file.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    CreatedForm created;
    TMainForm &form;
};

} // namespace

TEST_F(MediaHelpers, AnMp3IsNamedAfterItsArtistOrAlbumAndTitle)
{
    struct Case
    {
        const char *what;
        QByteArray content;
        const char *name;
    };
    // Artist wins over album as the prefix, and without a title the name is empty whatever else is
    // tagged. The byte E9 ending "Caf" is not valid UTF-8, so that title is read as Latin-1, while
    // C3 BC is read as one UTF-8 letter.
    const Case cases[] = {
        {"album and title", mp3({"title=Song", "album=Best"}), "Best - Song.mp3"},
        {"artist before album", mp3({"title=Song", "artist=Band", "album=Best"}), "Band - Song.mp3"},
        {"title alone", mp3({"title= Song "}), "Song.mp3"},
        {"a slash in a tag makes no folder", mp3({"title=Song", "artist=AC/DC"}), "ACDC - Song.mp3"},
        {"no title in either tag", mp3({"artist=Band", "album=Best"}) + id3v1({}, "Band", "Best"), ""},
        {"the ID3v1 title in UTF-8 bytes", mp3({}, true) + id3v1("F\xc3\xbcr Elise", {}, {}), "F\xc3\xbcr Elise.mp3"},
        {"the ID3v1 title in Latin-1", mp3({}, true) + id3v1("Caf\xe9", {}, {}), "Caf\xc3\xa9.mp3"},
        {"an empty ID3v1 field keeps the ID3v2 artist", mp3({"artist=Band"}) + id3v1("Song", {}, "Best"),
         "Band - Song.mp3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.content.isEmpty()) << "ffmpeg made no MP3";
        // The path ends in .mp3.QKF but the expected names end in .mp3: the result is built from
        // the tags, not from the file's own name.
        EXPECT_EQ(form.Mp3NameFromTags(writeSong(QStringLiteral("track.mp3.QKF"), c.content)),
                  QString::fromUtf8(c.name));
    }
    EXPECT_EQ(form.Mp3NameFromTags(created.folders.root() + QStringLiteral("missing.mp3")), QString());
}

TEST(SecondLevelDomain, KeepsTheLastTwoLabels)
{
    // A host with a single label comes back whole, and an empty label in front leaves no leading
    // dot: ".test" gives "test".
    const std::pair<const char *, const char *> cases[] = {
        {"cdn.media.test", "media.test"}, {"a.cdn.media.test", "media.test"}, {"media.test", "media.test"},
        {"localhost", "localhost"},       {".test", "test"},                  {".media.test", "media.test"},
        {"", ""},
    };
    for (const auto &[host, domain] : cases)
        EXPECT_EQ(SecondLevelDomain(QString::fromLatin1(host)), QString::fromLatin1(domain)) << host;
}

TEST_F(MediaHelpers, TheSameFileAnswerIsRecalledForTheWholeDomainUntilTheProgramEnds)
{
    // 0 means that no answer is remembered.
    EXPECT_EQ(form.RecalledSameFileAnswer(QStringLiteral("dl.media.test")), 0);
    form.RememberSameFileAnswer(QStringLiteral("dl.media.test"), 7);
    form.RememberSameFileAnswer(QStringLiteral("other.test"), 6);
    form.RememberSameFileAnswer(QStringLiteral("cdn.other.test"), 7);
    // Letter case doesn't matter, and the shortened "media.tes" also gets the answer of
    // media.test, but an empty host gets 0.
    const std::pair<const char *, int> cases[] = {
        {"video.media.test", 7}, {"VIDEO.Media.TEST", 7}, {"media.tes", 7}, {"www.other.test", 6},
        {"media.example", 0},    {"", 0},
    };
    for (const auto &[host, answer] : cases)
        EXPECT_EQ(form.RecalledSameFileAnswer(QString::fromLatin1(host)), answer) << host;
}

TEST(VideoPreview, CountsAsRecentForNineDaysUnlessThePlayerIsThere)
{
    // The clock stands at three quarters of day 45000. Nine days ago is stored as 44991 and still
    // counts; ten days ago is 44990 and doesn't.
    const FakeClock clock(45000.75);
    TestFolders bin;
    const struct
    {
        const char *what;
        int daysAgo;
        bool player;
        bool recent;
    } cases[] = {
        {"nine days ago", 9, false, true},
        {"ten days ago", 10, false, false},
        {"ten days ago with the player", 10, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a folder of its own, so the player script of the last case can't be found
        // by the others.
        const QString folder = bin.root() + QString::fromLatin1(c.what) + u'/';
        QDir().mkpath(folder);
        if (c.player) {
            ASSERT_TRUE(writeScript(folder + QStringLiteral("vlc"), "echo 'VLC version 3.0.0'\n"));
        }
        // Declared before the form, so the restricted path is in force while the form is built and
        // until after it is destroyed.
        const OnlyPath path(folder);
        CreatedForm created(Settings{{QStringLiteral("LastVideoPreviewDate"), QString::number(45000 - c.daysAgo)}});
        created.form().Timer->stop();
        EXPECT_EQ(AppContext().Integration->IsVideoPreviewRecent(), c.recent);
    }
}

TEST(VideoPreview, AMissingOrShortDayIsTodayAndIsKept)
{
    const FakeClock clock(45000.75);
    TestFolders bin;
    // The folder is empty, so no player is found there and a true result below has to come from
    // the date.
    const OnlyPath path(bin.root());
    for (const char *stored : {"", "12"}) {
        SCOPED_TRACE(stored);
        CreatedForm created(Settings{{QStringLiteral("LastVideoPreviewDate"), QString::fromLatin1(stored)}});
        created.form().Timer->stop();
        EXPECT_TRUE(AppContext().Integration->IsVideoPreviewRecent());
        // The day is written back as a whole number: 45000.75 becomes 45000.
        EXPECT_EQ(created.setting(QStringLiteral("LastVideoPreviewDate")), "45000");
    }
}
