#include <gtest/gtest.h>

#include "dialogs/VideoFormatMenu.h"

namespace {

using Menu = TVideoFormatMenu;

// Lines as the page's format fetch gives them: the title first, then "caption|id".
const QString pageFormats = QStringLiteral("A forty character title for a test clip!|0\r\n"
                                           "1080p  mp4  30fps|137\r\n"
                                           "720p  webm  30fps|247\r\n"
                                           "720p   v&&a  mp4|22\r\n"
                                           "no id here|0\r\n"
                                           "   |55\r\n"
                                           "360p\t  mp4  30fps|1\t8\r\n"
                                           "audio webm 160k|251\r\n"
                                           "audio mp4 128k|140\r\n");

Menu built()
{
    Menu menu;
    EXPECT_TRUE(menu.Build(pageFormats, QString()));
    return menu;
}

qsizetype indexOfTag(const Menu &menu, int tag)
{
    for (qsizetype index = 0; index < menu.Entries().size(); ++index) {
        if (menu.Entries()[index].Tag == tag)
            return index;
    }
    ADD_FAILURE() << "no entry " << tag;
    return -1;
}

QList<int> checkedTags(const Menu &menu)
{
    QList<int> tags;
    for (const Menu::Entry &entry : menu.Entries()) {
        if (entry.Checked)
            tags.append(entry.Tag);
    }
    return tags;
}

Menu::PickOutcome pick(Menu &menu, int tag, bool mayTakeMusicCategory = false)
{
    return menu.Pick(indexOfTag(menu, tag), mayTakeMusicCategory);
}

} // namespace

TEST(VideoFormatMenu, BuildsTitleFormatsAndMp3EntryFromTheLines)
{
    const Menu menu = built();
    QList<int> tags;
    QList<int> groups;
    QList<int> separated;
    for (const Menu::Entry &entry : menu.Entries()) {
        tags.append(entry.Tag);
        groups.append(entry.Group);
        if (entry.SeparatorBefore)
            separated.append(entry.Tag);
    }
    // Id 0 and a blank caption give no entry; the tabs inside the 360p line vanish.
    EXPECT_EQ(tags, (QList<int>{0, 137, 247, 22, 18, 251, 140, Menu::Mp3Tag}));
    EXPECT_EQ(groups, (QList<int>{0, 1, 1, 1, 1, 2, 2, 3}));
    EXPECT_EQ(separated, (QList<int>{137, 251, Menu::Mp3Tag}));
    EXPECT_EQ(menu.Entries()[0].Caption, u"A forty character title for a tes...");
    EXPECT_EQ(menu.Entries()[0].Hint, u"A forty character title for a test clip!");
    EXPECT_EQ(menu.Entries()[indexOfTag(menu, 18)].Caption, u"360p  mp4  30fps");
    EXPECT_EQ(menu.Entries().last().Caption, u"Save as mp3");
    EXPECT_TRUE(checkedTags(menu).isEmpty());
}

TEST(VideoFormatMenu, ShortTitlesStayWholeAndOnlyAudioBringsTheMp3Entry)
{
    Menu menu;
    ASSERT_TRUE(menu.Build(QStringLiteral("Thirty-five characters of a title!!|0\n1080p  mp4|137\n720p  mp4|136"),
                           QStringLiteral("As mp3")));
    EXPECT_EQ(menu.TitleCaption(), u"Thirty-five characters of a title!!");
    EXPECT_EQ(menu.Entries().size(), 3);
    EXPECT_EQ(menu.Entries().last().Tag, 136);

    ASSERT_TRUE(menu.Build(QStringLiteral("|0\naudio mp4 128k|140"), QStringLiteral("As mp3")));
    EXPECT_TRUE(menu.TitleCaption().isEmpty());
    ASSERT_EQ(menu.Entries().size(), 2);
    EXPECT_FALSE(menu.Entries()[0].SeparatorBefore);
    EXPECT_EQ(menu.Entries()[1].Caption, u"As mp3");

    // Nothing fetched: the menu stays as it was.
    EXPECT_FALSE(menu.Build(QString(), QString()));
    EXPECT_EQ(menu.Entries().size(), 2);
}

TEST(VideoFormatMenu, AVideoFormatTakesTheAudioOfItsDescriptorAndTheSummaryListsBoth)
{
    Menu menu = built();
    pick(menu, 137);
    EXPECT_EQ(checkedTags(menu), (QList<int>{137, 140}));
    EXPECT_FALSE(menu.AudioFormatChecked());
    EXPECT_EQ(menu.ChosenText(), u"1080p  mp4  30fps\r\naudio mp4 128k");

    // Unchecking the video takes its partner with it.
    pick(menu, 137);
    EXPECT_TRUE(checkedTags(menu).isEmpty());
    EXPECT_TRUE(menu.ChosenText().isEmpty());
}

TEST(VideoFormatMenu, AVideoFormatKeepsAHandPickedAudioOfItsContainerElseTakesTheMatchingOne)
{
    Menu menu = built();
    pick(menu, 251);
    EXPECT_TRUE(menu.AudioFormatChecked());
    pick(menu, 247); // webm video with the webm audio: kept
    EXPECT_EQ(checkedTags(menu), (QList<int>{247, 251}));
    pick(menu, 137); // mp4 video: the mp4 audio replaces the webm one
    EXPECT_EQ(checkedTags(menu), (QList<int>{137, 140}));
}

TEST(VideoFormatMenu, ACombinedFormatClearsEveryAudioChoiceAndJoinsAllFormatsInOneGroup)
{
    Menu menu = built();
    pick(menu, 137);
    pick(menu, Menu::Mp3Tag);
    pick(menu, 22);
    EXPECT_EQ(checkedTags(menu), (QList<int>{22}));
    for (const Menu::Entry &entry : menu.Entries()) {
        if (entry.Tag > 0) {
            EXPECT_EQ(entry.Group, 1) << entry.Tag;
        }
    }
    EXPECT_EQ(menu.ChosenText(), u"720p v&a  mp4");

    // Now one choice among all: an audio format takes the place of the combined one.
    pick(menu, 251);
    EXPECT_EQ(checkedTags(menu), (QList<int>{251}));
    // A video-only format sends the audio formats back to their own group; the click itself still took the
    // check from the audio format that shared its group.
    pick(menu, 247);
    EXPECT_EQ(menu.Entries()[indexOfTag(menu, 251)].Group, 2);
    EXPECT_EQ(checkedTags(menu), (QList<int>{247}));
    pick(menu, 251);
    EXPECT_EQ(checkedTags(menu), (QList<int>{247, 251}));
}

TEST(VideoFormatMenu, SaveAsMp3AloneChecksTheFirstAudioFormatAndAsksForTheMusicCategory)
{
    Menu menu = built();
    const Menu::PickOutcome outcome = pick(menu, Menu::Mp3Tag, true);
    EXPECT_EQ(checkedTags(menu), (QList<int>{251, Menu::Mp3Tag}));
    EXPECT_TRUE(outcome.TakeMusicCategory);
    EXPECT_TRUE(outcome.LookForConverter);
    EXPECT_EQ(menu.ChosenText(), u"audio webm 160k\r\nSave as mp3");

    // A video pick drops the mp3 choice; mp3 again drops the video and keeps the hand-picked audio.
    pick(menu, 140);
    pick(menu, 247);
    EXPECT_EQ(checkedTags(menu), (QList<int>{247, 251}));
    pick(menu, Menu::Mp3Tag, false);
    EXPECT_EQ(checkedTags(menu), (QList<int>{251, Menu::Mp3Tag}));
}

TEST(VideoFormatMenu, OnlyASoleAudioChoiceAsksForTheMusicCategory)
{
    struct Case
    {
        QList<int> picks;
        bool mayTake;
        bool takeMusic;
        bool converter;
    };
    const Case table[] = {
        {{251}, true, true, false},
        {{251}, false, false, false},
        {{247, 140}, true, false, false},     // a video stays chosen
        {{251, 251}, true, false, false},     // unchecked again
        {{137, Menu::Mp3Tag}, true, true, true},
    };
    for (const Case &c : table) {
        Menu menu = built();
        Menu::PickOutcome outcome;
        for (const int tag : c.picks)
            outcome = pick(menu, tag, c.mayTake);
        EXPECT_EQ(outcome.TakeMusicCategory, c.takeMusic) << c.picks.first() << ' ' << c.picks.size();
        EXPECT_EQ(outcome.LookForConverter, c.converter) << c.picks.first() << ' ' << c.picks.size();
    }
}

TEST(VideoFormatMenu, TheTitleEntryIsNoChoice)
{
    Menu menu = built();
    pick(menu, 0);
    EXPECT_TRUE(checkedTags(menu).isEmpty());
}
