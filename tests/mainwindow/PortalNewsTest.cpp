// The portal's news: the hidden download that asks for the news after the last one seen, reading the fetched
// list into the headers, the count on the news node, its tooltip and the notice, and the whole road against a
// real server.
#include <QFile>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "FakeClock.h"
#include "PeerServer.h"
#include "PortalSiteAt.h"
#include "RefusingPort.h"
#include "TestCertificates.h"
#include "downloads/MyNodes.h"
#include "downloads/NewsFile.h"
#include "foundation/PortalSite.h"
#include "widgets/CategoryTreeModel.h"
#include "mainwindow/CategoryTreeView.h"
#include "widgets/HintF.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/PortalNews.h"
#include "TestBytes.h"

namespace {

constexpr qint32 NewsNode = 70006;

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(TARVELO_FIXTURES_DIR "/news/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeTemp(const QString &name, const QByteArray &content)
{
    QFile file(AppContext().TempDir + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Stands in for the tray's notification window: each notice shown is noted by its text and seconds, and
// marked when it would close on time without waiting for the mouse to move.
class NotedNoticeWindow final : public IHintWindow
{
public:
    explicit NotedNoticeWindow(QStringList &noted) : noted(noted) {}
    void Setup(const QString &, const QPixmap &, const TImageList *, const QString &, THintCallback,
               const QString &) override
    {
    }
    void Popup(const THintNotice &notice) override
    {
        noted.append(QStringLiteral("%1 (%2 s)").arg(notice.Text).arg(notice.DisplayTimeMs / 1000) +
                     (notice.CloseWhenTimeIsUp ? QStringLiteral(" closing on time") : QString()));
    }
    bool IsShown() const override { return false; }

private:
    QStringList &noted;
};

// The main window whose news address leads to a port that refuses, with the notices it shows recorded.
class NewsWindow : public ::testing::Test
{
protected:
    NewsWindow()
        : created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      parts.NewHintWindow = [this] { return std::make_unique<NotedNoticeWindow>(Notices); };
                  }),
          form(created.form()), portal(QStringLiteral("https://127.0.0.1:%1/news/qk/").arg(refusing.port()))
    {
        form.ProgrammOptions->BaloonTrayLastNews = true;
    }

    QString temp(const QString &name) const { return AppContext().TempDir + name; }
    QString setting(const QString &name) const { return form.Settings->ReadSetting(name); }
    // The notice as the notification window shows it.
    static QString notice(const QString &text, int seconds)
    {
        return QStringLiteral("%1 (%2 s)").arg(text).arg(seconds);
    }

    FakeClock clock{46000.25};
    RefusingPort refusing;
    QStringList Notices;
    CreatedForm created;
    TMainForm &form;
    PortalSiteAt portal;
};

} // namespace

TEST_F(NewsWindow, TheCheckAsksForTheNewsAfterTheLastOneSeenInPlaceOfAStaleList)
{
    const std::pair<const char *, const char *> cases[] = {{"", "0"}, {"abc", "0"}, {"17", "17"}};
    for (const auto &[stored, asked] : cases) {
        SCOPED_TRACE(stored);
        writeTemp(QStringLiteral("lastnews.xml"), "stale");
        ASSERT_TRUE(QFile::exists(temp(QStringLiteral("lastnews.xml"))));
        form.Settings->WriteSetting(QStringLiteral("lastnewsid"), QString::fromLatin1(stored));

        form.Tick->StartNewsCheck(true);

        const TDownloadFileData &download = *form.News->NewsDownload;
        EXPECT_EQ(download.URL, PortalSite().PortalNewsURL + QString::fromLatin1(asked) + QStringLiteral(".news"));
        EXPECT_TRUE(download.Hidden);
        EXPECT_EQ(download.Comment, NewsFileComment);
        EXPECT_EQ(download.SaveDir, AppContext().TempDir);
        EXPECT_EQ(download.SaveAs, QStringLiteral("lastnews.xml"));
        EXPECT_FALSE(QFile::exists(temp(QStringLiteral("lastnews.xml"))));
        EXPECT_TRUE(form.AutoUpdateCheck);
    }
    form.News->StartNewsCheck(false);
    EXPECT_FALSE(form.AutoUpdateCheck);
}

TEST_F(NewsWindow, TheFetchedListGivesTheNewestIdTheHeadersTheCountAndANoticeOfFiveAtMost)
{
    struct Case
    {
        const char *fixture; // none: no list arrived
        const char *lastID;  // "lastnewsid" after, from "25"
        QByteArray kept;     // "lastnews.txt" after, from "old\r\n"
        int count;           // from 7
        QString notice;      // none: no notice
    };
    const Case cases[] = {
        {"first-line-without-id.news", "25", "Without its id\r\nSecond\r\nThird\r\n", 3,
         notice("- Without its id\r\n- Second\r\n- Third", 22)},
        {"six-headers.news", "46", "One\r\nTwo\r\nThree\r\nFour\r\nFive\r\nSix\r\n", 6,
         notice("- One\r\n- Two\r\n- Three\r\n- Four\r\n- Five", 34)},
        {"long-header.news", "50", QByteArray(300, 'L') + "\r\nShort\r\n", 2,
         notice(QStringLiteral("- ") + QString(300, u'L'), 10)},
        {"no-headers.news", "41", "old\r\n", 7, {}},
        {nullptr, "25", "old\r\n", 7, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture ? c.fixture : "no list");
        QFile::remove(temp(QStringLiteral("lastnews.xml")));
        if (c.fixture)
            writeTemp(QStringLiteral("lastnews.xml"), fixture(QString::fromLatin1(c.fixture)));
        writeTemp(QStringLiteral("lastnews.txt"), "old\r\n");
        form.Settings->WriteSetting(QStringLiteral("lastnewsid"), QStringLiteral("25"));
        form.News->SetNewsCount(7);
        form.ProgrammOptions->LastNewsDateTime = 0;
        form.OptionsSavePending = false;
        form.Tick->NewsCheckAttempts = 3;
        Notices.clear();

        AppContext().Integration->ProcessNewsFile();

        EXPECT_EQ(form.ProgrammOptions->LastNewsDateTime, clock.Now());
        EXPECT_TRUE(form.OptionsSavePending);
        EXPECT_EQ(form.Tick->NewsCheckAttempts, 0);
        EXPECT_EQ(setting(QStringLiteral("lastnewsid")), QString::fromLatin1(c.lastID));
        EXPECT_EQ(fileContent(temp(QStringLiteral("lastnews.txt"))), c.kept);
        EXPECT_EQ(form.NewsCount, c.count);
        EXPECT_EQ(setting(QStringLiteral("lastnewscount")), QString::number(c.count));
        EXPECT_EQ(form.Categories()->FindNode(NewsNode)->ItemCount, c.count);
        EXPECT_EQ(Notices, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
    }
}

TEST_F(NewsWindow, AFurtherHeaderJoinsTheNoticeOnlyWhileTheTextStaysWithin256Characters)
{
    // "- A\r\n" holds 5 characters; with a header of 251 the text just reaches 256.
    const std::pair<int, int> cases[] = {{251, 2}, {252, 1}};
    for (const auto &[length, shown] : cases) {
        SCOPED_TRACE(length);
        const QString second(length, u'b');
        writeTemp(QStringLiteral("lastnews.xml"), ("<id>9</id><header>A</header>\n<id>8</id><header>" + second +
                                                   "</header>\n<id>7</id><header>C</header>\n")
                                                      .toUtf8());
        Notices.clear();
        form.News->ProcessNewsFile();
        const QString text = shown == 2 ? QStringLiteral("- A\r\n- ") + second : QStringLiteral("- A");
        EXPECT_EQ(Notices, QStringList{notice(text, 10 + 6 * (shown - 1))});
    }

    form.ProgrammOptions->BaloonTrayLastNews = false;
    Notices.clear();
    form.News->ProcessNewsFile();
    EXPECT_TRUE(Notices.isEmpty());
    EXPECT_EQ(form.NewsCount, 3);
}

TEST_F(NewsWindow, TheNewsNodesTooltipShowsTheHeadersAsPlainTextAndNoOtherNodeHasOne)
{
    writeTemp(QStringLiteral("lastnews.xml"), fixture(QStringLiteral("markup.news")));
    form.News->ProcessNewsFile();
    const TCategoryTreeModel &tree = *form.CategoryView->CategoryTree;
    const QModelIndex news = tree.FindCategory(NewsNode);
    ASSERT_TRUE(news.isValid());
    EXPECT_TRUE(news.data().toString().contains(QStringLiteral("(2)")));
    const QString tooltip = news.data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tooltip.contains(QStringLiteral("&lt;b&gt;Bold&lt;/b&gt;"))) << tooltip.toStdString();
    EXPECT_TRUE(tooltip.contains(QStringLiteral("&amp;amp;"))) << tooltip.toStdString();
    EXPECT_TRUE(tooltip.contains(QStringLiteral("Plain")));
    EXPECT_FALSE(tree.FindCategory(TReservedNodeID::DefaultCategory).data(Qt::ToolTipRole).isValid());
}

TEST(PortalNews, TheCheckFetchesTheListFromThePortalAndTheNewsNodeCountsIt)
{
    TrustTestAuthority trust;
    PeerServer portalServer(PeerServer::Nginx);
    ASSERT_TRUE(portalServer.started());
    portalServer.writeDocument(QStringLiteral("news/qk/17.news"), fixture(QStringLiteral("six-headers.news")));
    CreatedForm created(Settings{{"lastnewsid", "17"}});
    TMainForm &form = created.form();
    const PortalSiteAt portal(
        QStringLiteral("https://localhost:%1/news/qk/").arg(portalServer.port(PeerServer::Tls)));

    form.News->StartNewsCheck(true);

    ASSERT_TRUE(waitUntil([&] { return form.NewsCount == 6; }, 20000));
    EXPECT_EQ(created.setting(QStringLiteral("lastnewsid")), QStringLiteral("46"));
    const QModelIndex news = form.CategoryView->CategoryTree->FindCategory(NewsNode);
    EXPECT_TRUE(news.data().toString().endsWith(QStringLiteral("(6)"))) << news.data().toString().toStdString();
}
