#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "dialogs/FileInfoF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "fakes/FakeMainForm.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "support/EventLoop.h"
#include "support/PeerServer.h"
#include "support/RefusingPort.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint32 musicCategory = 23;

QString videoPage(const QString &tail)
{
    return u"https://www."_s + VideoHost.Domain + tail;
}

} // namespace

class FileInfoVideoTest : public ::testing::Test
{
protected:
    FileInfoVideoTest()
    {
        mainForm.ProgrammOptions = &options;
        options.DefaultSaveFolder = folders.root() + u"dl/"_s;
        options.VideoQuality = 1;
        mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30390}] = u"Whole playlist"_s;
        form.ApplyLanguage();
        services.MainWindow.CategoryTree = &categories;
        services.Integration.VideoServicesOn = true;
    }
    void fill(const QString &url, const QString &tags = {})
    {
        form.OptionsText = tags;
        form.Fill(TAddRequest{.URL = url});
    }
    void typeURL(const QString &url)
    {
        form.URLComboBox->lineEdit()->setText(url);
        emit form.URLComboBox->lineEdit()->textEdited(url);
    }
    void chooseQuality(const QString &caption)
    {
        const int entry = form.VideoQualityComboBox->findText(caption);
        ASSERT_GE(entry, 0) << qPrintable(caption);
        form.VideoQualityComboBox->setCurrentIndex(entry);
        emit form.VideoQualityComboBox->activated(entry);
    }
    QString quality() const { return form.VideoQualityComboBox->currentText(); }
    bool hasPlaylistEntry() const { return form.VideoQualityComboBox->findData(100) >= 0; }
    bool videoLook() const { return form.URLLabel->font().underline() && form.VideoLabel->font().bold(); }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    TMyNodeList categories{folders.root() + u"nodelist.xml"_s, QStringLiteral(TARVELO_SOURCE_DIR "/data/"),
                           u"/dl/"_s};
    TFileInfoForm form{mainForm};
};

TEST_F(FileInfoVideoTest, TheQualityEntryFollowsTheAddressTheHintAndTheOption)
{
    struct Case
    {
        QString url;
        const char *tags;
        const char *quality;
    };
    const Case cases[] = {
        {videoPage(u"/watch?v=abc"_s), "", "720p"},
        {videoPage(u"/watch?v=abc&list=PL1"_s), "", "Whole playlist"},
        {videoPage(u"/watch?v=abc&list=LL"_s), "", "720p"},
        {videoPage(u"/watch?list=LL"_s), "", "Whole playlist"},
        {videoPage(u"/watch?v=abc&list=WL"_s), "", "720p"},
        {videoPage(u"/watch?v=abc"_s), "<videoquality>3</videoquality>", "360p"},
        {videoPage(u"/watch?v=abc&list=PL1"_s), "<videoquality>7</videoquality>", "144p"},
        {videoPage(u"/watch?v=abc&qkvq=180"_s), "", "240p"},
        {videoPage(u"/watch?v=abc&qkvq=999"_s), "", "720p"},
        {videoPage(u"/watch?v=abc&qkvq=mp3"_s), "<videoquality>0</videoquality>", "mp3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.url + u' ' + QLatin1String(c.tags)));
        fill(c.url, QLatin1String(c.tags));
        EXPECT_EQ(quality(), QLatin1String(c.quality));
        EXPECT_TRUE(form.VideoQualityComboBox->isVisibleTo(&form));
        EXPECT_TRUE(form.VideoQualityComboBox->isEnabled());
        EXPECT_TRUE(form.VideoListSpeedButton->isVisibleTo(&form));
        EXPECT_TRUE(videoLook());
    }
}

TEST_F(FileInfoVideoTest, EditingAPlaylistIntoOneVideoDropsThePlaylistEntry)
{
    fill(videoPage(u"/watch?v=abc&list=PL1"_s));
    ASSERT_EQ(quality(), u"Whole playlist");
    typeURL(videoPage(u"/watch?v=abc"_s));
    EXPECT_FALSE(hasPlaylistEntry());
    EXPECT_EQ(quality(), u"720p");
    typeURL(videoPage(u"/watch?v=abc&list=PL1"_s));
    EXPECT_TRUE(hasPlaylistEntry());
    EXPECT_EQ(quality(), u"720p"); // the user's selection stays
}

TEST_F(FileInfoVideoTest, AStoredDownloadShowsItsOwnQualityWithoutChoice)
{
    TDownloadFileData record(0, nullptr, &options, false);
    record.URL = videoPage(u"/watch?v=abc"_s);
    record.videoq = 3;
    form.Fill(TAddRequest{.DownloadData = &record});
    EXPECT_EQ(quality(), u"360p");
    EXPECT_TRUE(form.VideoQualityComboBox->isVisibleTo(&form));
    EXPECT_FALSE(form.VideoQualityComboBox->isEnabled());
    EXPECT_FALSE(form.VideoListSpeedButton->isEnabled());
}

TEST_F(FileInfoVideoTest, PlainAddressesAndSwitchedOffServicesShowNoVideoControls)
{
    fill(u"http://files.example/a.zip"_s);
    EXPECT_FALSE(form.VideoQualityComboBox->isVisibleTo(&form));
    EXPECT_TRUE(form.VideoLabel->isVisibleTo(&form));
    EXPECT_FALSE(videoLook());

    fill(u"magnet:?xt=urn:btih:abc"_s);
    EXPECT_FALSE(form.VideoLabel->isVisibleTo(&form));

    services.Integration.VideoServicesOn = false;
    fill(videoPage(u"/watch?v=abc"_s));
    EXPECT_FALSE(form.VideoQualityComboBox->isVisibleTo(&form));
    EXPECT_FALSE(form.UseYtdl);
}

TEST_F(FileInfoVideoTest, TheLabelsSwitchTheToolResolutionOnAndOff)
{
    // Without the video services the quality box cannot show, yet the label look still tells the mode.
    for (const bool servicesOn : {true, false}) {
        SCOPED_TRACE(servicesOn);
        services.Integration.VideoServicesOn = servicesOn;
        fill(u"http://clips.example/show/1"_s);
        ASSERT_FALSE(form.UseYtdl);
        ASSERT_TRUE(form.VideoLabelClickable);
        QTest::mouseClick(form.VideoLabel, Qt::LeftButton);
        EXPECT_TRUE(form.UseYtdl);
        EXPECT_TRUE(videoLook());
        EXPECT_EQ(form.VideoQualityComboBox->isVisibleTo(&form), servicesOn);
        EXPECT_FALSE(form.VideoListSpeedButton->isVisibleTo(&form));
        EXPECT_TRUE(form.URLLabelClickable);
        EXPECT_EQ(form.URLLabel->cursor().shape(), Qt::PointingHandCursor);

        // A click on the now plain-looking video label does nothing; the address label switches back.
        QTest::mouseClick(form.VideoLabel, Qt::LeftButton);
        EXPECT_TRUE(form.UseYtdl);
        QTest::mouseClick(form.URLLabel, Qt::LeftButton);
        EXPECT_FALSE(form.UseYtdl);
        EXPECT_FALSE(videoLook());
        EXPECT_FALSE(form.VideoQualityComboBox->isVisibleTo(&form));
        EXPECT_TRUE(form.VideoLabelClickable);
    }
}

TEST_F(FileInfoVideoTest, TheServicesDecideTheToolForATypedAddressAndItTakesTheVideoCategory)
{
    options.UseSubFolderType = 1;
    services.Integration.YtdlURLs = true;
    fill(u"http://clips.example/show/1"_s);
    EXPECT_TRUE(form.UseYtdl);
    EXPECT_TRUE(services.Integration.wasCalled(u"CallIsYtdlURL"_s));
    QString folder;
    EXPECT_EQ(form.SelectedCategoryID(), categories.FindNodeByExtension(u"mp4"_s, folder));
    EXPECT_TRUE(videoLook());

    services.Integration.YtdlURLs = false;
    typeURL(u"http://clips.example/other"_s);
    EXPECT_FALSE(form.UseYtdl);
    EXPECT_FALSE(videoLook());
}

// Typed addresses let the services decide the tab only until the user picks one; the pick then stays.
TEST_F(FileInfoVideoTest, TheTabTheUserPickedStaysWhileAnAddressIsTyped)
{
    for (const bool servicesTakeIt : {false, true}) {
        SCOPED_TRACE(servicesTakeIt);
        services.Integration.YtdlURLs = servicesTakeIt;
        fill(u"http://clips.example/show/1"_s);
        ASSERT_EQ(form.UseYtdl, servicesTakeIt);
        QTest::mouseClick(servicesTakeIt ? form.URLLabel : form.VideoLabel, Qt::LeftButton);
        ASSERT_EQ(form.UseYtdl, !servicesTakeIt);
        typeURL(u"http://clips.example/show/2"_s);
        EXPECT_EQ(form.UseYtdl, !servicesTakeIt);
        EXPECT_EQ(videoLook(), !servicesTakeIt);
    }
    // A new add window decides afresh.
    services.Integration.YtdlURLs = true;
    fill(u"http://clips.example/show/3"_s);
    typeURL(u"http://clips.example/show/4"_s);
    EXPECT_TRUE(form.UseYtdl);
}

TEST_F(FileInfoVideoTest, Mp3TakesTheMusicCategoryOnceWhenTheConverterIsThere)
{
    mainForm.ConverterPresent = true;
    options.UseSubFolderType = 1;
    fill(videoPage(u"/watch?v=abc"_s));
    ASSERT_TRUE(form.MayTakeMusicCategory);
    ASSERT_NE(form.SelectedCategoryID(), musicCategory);
    chooseQuality(u"mp3"_s);
    EXPECT_EQ(form.SelectedCategoryID(), musicCategory);
    EXPECT_EQ(mainForm.callsStartingWith(u"FindConverter"_s), QStringList{u"FindConverter(1)"_s});

    form.SelectCategory(1);
    chooseQuality(u"720p"_s);
    chooseQuality(u"mp3"_s);
    EXPECT_EQ(form.SelectedCategoryID(), 1);
}

TEST_F(FileInfoVideoTest, Mp3WithoutTheConverterKeepsTheCategory)
{
    options.UseSubFolderType = 1;
    fill(videoPage(u"/watch?v=abc"_s));
    const qint32 category = form.SelectedCategoryID();
    chooseQuality(u"mp3"_s);
    EXPECT_EQ(form.SelectedCategoryID(), category);
    EXPECT_TRUE(form.MayTakeMusicCategory);
}

TEST_F(FileInfoVideoTest, OnlyTheUsersChoiceOfAQualityNeedingMergingLooksForTheTool)
{
    options.VideoQuality = 0;
    fill(videoPage(u"/watch?v=abc"_s));
    ASSERT_EQ(quality(), u"1080p");
    EXPECT_TRUE(mainForm.callsStartingWith(u"FindConverter(2"_s).isEmpty());
    for (const char *caption : {"720p", "1080p", "480p", "4K", "360p"})
        chooseQuality(QLatin1String(caption));
    EXPECT_EQ(mainForm.callsStartingWith(u"FindConverter(2"_s).size(), 3);
}

// The format list of a watch page, fetched from a loopback server whose page the fake video services read.
class FileInfoFormatListTest : public FileInfoVideoTest
{
protected:
    static constexpr int mp3Tag = -33;

    FileInfoFormatListTest()
    {
        web.writeDocument(u"watch"_s, QByteArray(20001, ' '));
        services.Integration.CorrectedTubeURL = u"http://127.0.0.1:%1/watch"_s.arg(web.port());
        services.Integration.TubeFormats = u"A forty character title for a test clip!|0\r\n"
                                           "1080p  mp4  30fps|137\r\n"
                                           "720p  webm  30fps|247\r\n"
                                           "720p   v&&a  mp4|22\r\n"
                                           "no id here|0\r\n"
                                           "   |55\r\n"
                                           "360p\t  mp4  30fps|1\t8\r\n"
                                           "audio webm 160k|251\r\n"
                                           "audio mp4 128k|140\r\n"_s;
        mainForm.Downloads = &downloads;
    }
    // Opens the list for a watch page; the menu is then built from the page's lines.
    void openList(const QString &url = videoPage(u"/watch?v=abc"_s))
    {
        ASSERT_TRUE(web.started());
        fill(url);
        ASSERT_TRUE(form.VideoListSpeedButton->isEnabled());
        form.VideoListSpeedButton->click();
        form.VideoListPopupMenu->hide();
    }
    QList<QAction *> entries() const
    {
        QList<QAction *> actions = form.VideoListPopupMenu->actions();
        actions.removeIf([](const QAction *action) { return action->isSeparator(); });
        return actions;
    }
    QAction *entry(int tag) const
    {
        for (QAction *action : entries()) {
            if (action->data().toInt() == tag)
                return action;
        }
        ADD_FAILURE() << "no entry " << tag;
        return nullptr;
    }
    void pick(int tag)
    {
        if (QAction *action = entry(tag))
            action->trigger();
    }
    QList<int> checkedTags() const
    {
        QList<int> tags;
        for (const QAction *action : entries()) {
            if (action->isChecked())
                tags.append(action->data().toInt());
        }
        return tags;
    }
    qsizetype fetches() const
    {
        return services.Integration.callsStartingWith(u"CallGetListAvailableYTFormats"_s).size();
    }

    PeerServer web{PeerServer::Nginx};
    TDownloadFileList downloads{&options};
};

TEST_F(FileInfoFormatListTest, TheButtonListsThePagesFormatsOnceForItsAddress)
{
    openList();
    EXPECT_TRUE(services.Integration.wasCalled(u"CallCorrectYouTubeURL"_s));
    QStringList captions;
    QList<int> tags;
    for (const QAction *action : entries()) {
        captions.append(action->text());
        tags.append(action->data().toInt());
    }
    // Id 0 and a blank caption give no entry; tabs vanish; audio formats bring the mp3 entry.
    EXPECT_EQ(tags, (QList<int>{0, 137, 247, 22, 18, 251, 140, mp3Tag}));
    EXPECT_EQ(captions.first(), u"A forty character title for a tes...");
    EXPECT_EQ(entries().first()->toolTip(), u"A forty character title for a test clip!");
    EXPECT_EQ(entry(18)->text(), u"360p  mp4  30fps");
    EXPECT_EQ(captions.last(), u"Save as mp3");
    EXPECT_FALSE(entries().first()->isCheckable());
    EXPECT_TRUE(entry(137)->isCheckable());
    EXPECT_EQ(fetches(), 1);

    // The same address shows the list again without fetching; another one fetches anew.
    form.VideoListSpeedButton->click();
    EXPECT_EQ(fetches(), 1);
    typeURL(videoPage(u"/watch?v=other"_s));
    EXPECT_TRUE(form.VideoListPopupMenu->isEmpty());
    form.VideoListSpeedButton->click();
    EXPECT_EQ(fetches(), 2);
    EXPECT_FALSE(form.VideoListPopupMenu->isEmpty());
}

// The typed page, with a login, is corrected to a page of nginx: the login goes with it only when the
// correction stays on the typed page's origin, never to another port of its host.
TEST_F(FileInfoFormatListTest, ThePagesLoginGoesOnlyToACorrectedPageOfItsOwnOrigin)
{
    PeerOptions withLog;
    withLog.extraConfig = "access_log @DIR@/headers.log headers;";
    PeerServer corrected(PeerServer::Nginx, withLog);
    ASSERT_TRUE(corrected.started());
    corrected.writeDocument(u"watch"_s, QByteArray(20001, ' '));
    const QString correctedPage = u"http://127.0.0.1:%1/watch"_s.arg(corrected.port());
    services.Integration.CorrectedTubeURL = correctedPage;
    const auto logged = [&](const char *text) { return corrected.logFile(u"headers.log"_s).count(text); };
    const RefusingPort otherPort;
    for (const quint16 typedPort : {corrected.port(), otherPort.port()}) {
        SCOPED_TRACE(typedPort);
        const qsizetype requestsBefore = logged("GET /watch");
        const qsizetype loginsBefore = logged("Basic ");
        openList(u"http://ann:s3cret@127.0.0.1:%1/"_s.arg(typedPort) + VideoHost.Domain + u"/watch?v=abc"_s);
        ASSERT_TRUE(waitUntil([&] { return logged("GET /watch") > requestsBefore; }));
        EXPECT_EQ(logged("Basic ") - loginsBefore, typedPort == corrected.port() ? 1 : 0)
            << corrected.logFile(u"headers.log"_s).toStdString();
    }
}

TEST_F(FileInfoFormatListTest, APageWithoutAudioFormatsOffersNoMp3AndOtherPagesNoList)
{
    services.Integration.TubeFormats = u"Clip|0\n1080p  mp4|137\n720p  mp4|136"_s;
    openList();
    EXPECT_EQ(entries().size(), 3);
    EXPECT_EQ(entries().last()->data().toInt(), 136);

    fill(videoPage(u"/channel/abc"_s));
    EXPECT_TRUE(form.VideoQualityComboBox->isVisibleTo(&form));
    EXPECT_FALSE(form.VideoQualityComboBox->isEnabled());
    EXPECT_FALSE(form.VideoListSpeedButton->isEnabled());
}

TEST_F(FileInfoFormatListTest, PickingFormatsFollowsTheGroupsAndShowsTheChoice)
{
    openList();
    // A video-only format takes its audio partner by the shared descriptor.
    pick(137);
    EXPECT_EQ(checkedTags(), (QList<int>{137, 140}));
    EXPECT_EQ(form.InfoYTEdit->text(), u"1080p  mp4  30fps  +  audio mp4 128k");
    EXPECT_TRUE(form.InfoYTEdit->toolTip().startsWith(u"A forty character title for a tes...\r\n1080p"));
    EXPECT_TRUE(form.InfoYTEdit->isVisibleTo(&form));
    EXPECT_FALSE(form.VideoQualityComboBox->isVisibleTo(&form));
    EXPECT_TRUE(form.VideoListSpeedButton->isEnabled());

    // A video in another container swaps the audio for one that shares its second word.
    pick(251);
    pick(247);
    EXPECT_EQ(checkedTags(), (QList<int>{247, 251}));

    // A combined format carries its sound: every audio choice goes and all formats share one group.
    pick(22);
    EXPECT_EQ(checkedTags(), QList<int>{22});
    EXPECT_EQ(form.InfoYTEdit->text(), u"720p v&a  mp4");
    for (const int tag : {137, 247, 18, 251, 140})
        EXPECT_EQ(entry(tag)->actionGroup(), entry(22)->actionGroup()) << tag;
    pick(137);
    EXPECT_EQ(checkedTags(), QList<int>{137});

    // A second click takes the check away; with nothing chosen the quality box is back.
    pick(137);
    EXPECT_TRUE(checkedTags().isEmpty());
    EXPECT_TRUE(form.VideoQualityComboBox->isVisibleTo(&form));
    EXPECT_FALSE(form.InfoYTEdit->isVisibleTo(&form));
}

TEST_F(FileInfoFormatListTest, Mp3AloneTakesTheFirstAudioFormatAndTheMusicCategory)
{
    options.UseSubFolderType = 1;
    openList();
    ASSERT_TRUE(form.MayTakeMusicCategory);
    pick(mp3Tag);
    EXPECT_EQ(checkedTags(), (QList<int>{251, mp3Tag}));
    EXPECT_EQ(form.SelectedCategoryID(), musicCategory);
    EXPECT_FALSE(form.MayTakeMusicCategory);
    EXPECT_EQ(mainForm.callsStartingWith(u"FindConverter"_s), QStringList{u"FindConverter(1)"_s});

    // A video format ends the mp3 choice; the category stays as the user may have left it.
    form.SelectCategory(1);
    pick(137);
    EXPECT_FALSE(checkedTags().contains(mp3Tag));
    EXPECT_EQ(form.SelectedCategoryID(), 1);
}

TEST_F(FileInfoFormatListTest, TheNewDownloadTakesThePickedFormatsAndTheirQuality)
{
    openList();
    pick(137);
    form.LaterSpeedButton->click();
    ASSERT_FALSE(downloads.Items.empty());
    const TDownloadFileData &added = *downloads.Items.back();
    EXPECT_EQ(added.videoq, 0); // the 1080p entry's code
    EXPECT_EQ(added.videotids, u"137,140,");
}
