/*
 * Checks the helpers behind the video quality choice: the mapping between stored quality codes and
 * list positions, the reading of a format hint, and the recognition of playlist addresses. Each
 * helper is called directly, without a window.
 */
#include <gtest/gtest.h>

#include "dialogs/VideoChoices.h"
#include "widgets/QualityTable.h"

TEST(VideoChoices, EachCaptionSitsAtThePositionOfItsCode)
{
    const QStringList captions = VideoQualityCaptions();
    // The captions fill the positions below PlaylistQualityIndex, so the playlist choice comes
    // right after the last of them.
    ASSERT_EQ(captions.size(), PlaylistQualityIndex);
    EXPECT_EQ(captions.at(QualityCodeToIndex(1)), u"720p");
    EXPECT_EQ(captions.at(QualityCodeToIndex(5)), u"mp3");
    EXPECT_EQ(captions.at(QualityCodeToIndex(11)), u"8K");
    EXPECT_EQ(captions.at(QualityCodeToIndex(7)), u"144p");
    EXPECT_EQ(QualityIndexToCode(PlaylistQualityIndex), PlaylistQualityCode);
}

TEST(VideoChoices, FormatHintsGiveTheirCodesAndOthersNothing)
{
    struct Case
    {
        const char *hint;
        int code;
    };
    // A hint must match in full: a capital, a suffix or a leading space gives -1.
    const Case table[] = {{"mp3", 5},  {"144", 7},   {"180", 6},   {"240", 4},   {"360", 3},
                          {"480", 2},  {"720", 1},   {"1080", 0},  {"4096", 10}, {"7680", 11},
                          {"999", -1}, {"", -1},     {"MP3", -1},  {"720p", -1}, {" 720", -1}};
    for (const Case &c : table)
        EXPECT_EQ(FormatHintQuality(QString::fromLatin1(c.hint)), c.code) << c.hint;
}

TEST(VideoChoices, PlaylistURLs)
{
    struct Case
    {
        const char *url;
        bool playlist;
    };
    // The marker counts only as a whole parameter name: "blacklist=x" contains "list=x" but is
    // refused. The value "wl" is excluded, while "ll" is not.
    const Case table[] = {
        {"https://video.example/watch?v=abc&list=pl123", true},
        {"https://video.example/playlist?list=pl123", true},
        {"https://video.example/embed?list=pl123", true},
        {"https://video.example/watch?v=abc", false},
        {"https://video.example/watch?v=abc&list=wl", false},
        {"https://video.example/playlist?list=wl", false},
        {"https://video.example/watch?v=abc&list=ll", true},
        {"https://video.example/watch?v=abc&blacklist=x", false},
        // Callers fold the case first; an upper-case marker is not one.
        {"https://video.example/watch?v=abc&LIST=pl123", false},
    };
    for (const Case &c : table)
        EXPECT_EQ(IsPlaylistURL(QString::fromLatin1(c.url)), c.playlist) << c.url;
}
