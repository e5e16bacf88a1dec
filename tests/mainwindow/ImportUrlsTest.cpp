#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <ctime>

#include "CreatedForm.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/MessageF.h"
#include "foundation/HandOffFile.h"
#include "foundation/Language.h"
#include "integration/DragForm.h"
#include "mainwindow/DropBasket.h"
#include "foundation/NetDeclarations.h"
#include "foundation/URLFilterContext.h"

namespace {

// A caught-links window as it opened: what the hand-off file's reader gave it.
struct ShownList
{
    int Context = -1;
    QStringList URLs{};
    QList<bool> Ticked{};
    QString SaveToFolder{};
    int Countdown = 0;
};

// Closes each caught-links window and message box that opens, keeping what it showed.
class OpenedWindows
{
public:
    OpenedWindows()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { act(); });
        timer.start();
    }

    QList<ShownList> Lists;
    QStringList Boxes; // caption, a line break, text

private:
    void act()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<TMessageForm *>(modal)) {
            Boxes.append(box->windowTitle() + u'\n' + box->InfoLabel->text());
            box->DefaultButton->click();
        } else if (auto *list = qobject_cast<TCatchURLsForm *>(modal)) {
            ShownList shown{list->Context, {}, {}, list->SaveToFolder, list->TimerTag};
            for (int row = 0; row < list->ListView->topLevelItemCount(); ++row) {
                const QTreeWidgetItem *item = list->ListView->topLevelItem(row);
                shown.URLs.append(item->text(TCatchURLsForm::URLColumn));
                shown.Ticked.append(item->checkState(TCatchURLsForm::IconColumn) == Qt::Checked);
            }
            Lists.append(shown);
            list->CancelSpeedButton->click();
        }
    }

    QTimer timer;
};

struct ReadLink
{
    QString URL{};
    QString Comment{};
    QString Referer{};
    QString SaveAs{};
    QString SaveTo{};
    std::optional<bool> Check{};
    bool operator==(const ReadLink &) const = default;
};

void PrintTo(const ReadLink &link, std::ostream *out)
{
    *out << (QStringList{link.URL, link.Comment, link.Referer, link.SaveAs, link.SaveTo}.join(u'|') +
             (link.Check ? (*link.Check ? "|1" : "|0") : ""))
                .toStdString();
}

QList<ReadLink> linksOf(const THandOffList &list)
{
    QList<ReadLink> links;
    for (const THandOffLink &link : list.Links)
        links.append({link.URL, link.Comment, link.Referer, link.SaveAs, link.SaveTo, link.Check});
    return links;
}

class ImportUrlsTest : public ::testing::Test
{
protected:
    ImportUrlsTest() : form(created.form()) {}

    QString writeList(const QString &name, const QByteArray &bytes) const
    {
        return created.folders.writeFile(QStringLiteral("lists/") + name, bytes);
    }

    // Imports while another caught-links window is open, so that the list waits in the hand-off file.
    std::optional<THandOffList> importAndRead(const TImportUrlsArguments &arguments)
    {
        TCatchURLsForm open(form, &form);
        form.CatchURLsWindow = &open;
        form.ImportUrls(arguments);
        form.CatchURLsWindow = nullptr;
        return readHandOffFile(FilterContextImported, *form.ProgrammOptions);
    }

    CreatedForm created;
    TMainForm &form;
    OpenedWindows opened;
};

} // namespace

TEST_F(ImportUrlsTest, ListFilesReadBackWithTheValuesOfTheirKind)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QList<ReadLink> expected;
    };
    const QString a = QStringLiteral("http://h.example/a.zip");
    const QString b = QStringLiteral("http://h.example/b.zip");
    const Case cases[] = {
        {"links.txtd", "http://h.example/a.zip;First one\r\n http://h.example/b.zip ;Second\r\n",
         {{a, "First one"}, {b, "Second"}}},
        // A heading without ";" leaves one description more than links: none is kept.
        {"links.txtd", "My files\r\nhttp://h.example/a.zip;First\r\n", {{a}}},
        {"links.txtr", "http://h.example/a.zip; http://r.example/page.html\r\nno link; http://r.example/\r\n",
         {{a, "", "http://r.example/page.html"}}},
        {"links.txtr", "http://h.example/a.zip;http://r.example/page.html\r\n", {}},
        {"links.txtn", "http://h.example/a.zip; first.zip\r\nhttp://h.example/b.zip; second.zip\r\n",
         {{a, "first.zip", "", "first.zip"}, {b, "second.zip", "", "second.zip"}}},
        {"links.txts", "http://h.example/a.zip; /home/u/dl/\r\nhttp://h.example/b.zip\r\n",
         {{a, "", "", "", "/home/u/dl/"}, {b}}},
        {"names.ion", "a.zip\tGood \x82t\x82 [http://h.example/a.zip]\r\nb.zip Bad [no link]\r\nc.zip plain\r\n",
         {{a, QString::fromUtf8("Good \xc3\xa9t\xc3\xa9")}}},
        {"page.txt", "see http://h.example/a.zip and ftp://h.example/b.zip\r\n\"http://h.example/c d.zip\"\r\n",
         {{a}, {QStringLiteral("ftp://h.example/b.zip")}, {QStringLiteral("http://h.example/c d.zip")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + (u' ' + QString::fromLatin1(c.bytes)).toStdString());
        const QString file = writeList(QString::fromLatin1(c.name), c.bytes);
        const std::optional<THandOffList> list = importAndRead({.FileName = file});
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(list.has_value());
            continue;
        }
        ASSERT_TRUE(list.has_value());
        EXPECT_EQ(linksOf(*list), c.expected);
        EXPECT_EQ(list->PageReferer, file);
        EXPECT_TRUE(list->FromText);
    }
    EXPECT_EQ(opened.Boxes.size(), 1) << "for the file without links";
}

TEST_F(ImportUrlsTest, TheCallsRefererCookiesAndFolderGoWithEveryLinkThatHasNoRefererOfItsOwn)
{
    const QString plain = writeList("links.txt", "http://h.example/a.zip\r\n");
    const QString referers = writeList("links.txtr", "http://h.example/a.zip; http://own.example/\r\nhttp://h.example/b.zip\r\n");
    for (const QString &file : {plain, referers}) {
        SCOPED_TRACE(file.toStdString());
        const std::optional<THandOffList> list = importAndRead(
            {.FileName = file, .SaveToFolder = "/dl/here/", .Referer = "http://call.example/", .Cookies = "sid=7"});
        ASSERT_TRUE(list.has_value());
        ASSERT_FALSE(list->Links.isEmpty());
        EXPECT_EQ(list->Links[0].Referer, file == plain ? "http://call.example/" : "http://own.example/");
        EXPECT_EQ(list->Cookies, "sid=7");
        EXPECT_EQ(list->SaveToFolder, "/dl/here/");
    }
}

TEST_F(ImportUrlsTest, ATextsModeDigitChoosesHowItIsRead)
{
    const QString a = QStringLiteral("http://h.example/a.zip");
    const QString b = QStringLiteral("http://h.example/b.zip");
    const std::pair<QString, QStringList> cases[] = {
        {"http://h.example/a.zip, then http://h.example/b.zip", {a + u',', b}},
        {"7http://h.example/a.zip http://h.example/b.zip", {a, b}},
        {"0http://h.example/a.zip", {a}},
        {"3http://h.example/a.zip", {}},
        {"3Links:\r\nhttp://h.example/a.zip\r\n'http://h.example/b.zip'\r\n", {a, b}},
        {"3http://h.example/a.zip\r\nhttp://h.example/b.zip\r\nno link", {}},
        {"3http://h.example/a.zip\r\nh.example/c.zip\r\nhttp://h.example/b.zip", {a, b}},
        {"3http://h.example/a.zip\r\nhttp://h.example/b.zip\r\n\r\nh.example/c.zip", {}},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        const std::optional<THandOffList> list = importAndRead({.Text = text});
        QStringList urls;
        for (const THandOffLink &link : list ? list->Links : QList<THandOffLink>())
            urls.append(link.URL);
        EXPECT_EQ(urls, expected);
    }
}

TEST_F(ImportUrlsTest, AStrictListBecomesTheProgramsOwnClipboardText)
{
    const QString text = QStringLiteral("http://h.example/a.zip\r\nhttp://h.example/b.zip");
    ASSERT_TRUE(importAndRead({.Text = u'3' + text}).has_value());
    EXPECT_EQ(form.OwnClipboardText, text);
}

TEST_F(ImportUrlsTest, APagesLinksAreCompletedFromItsAddress)
{
    const QString text = QStringLiteral(
        "2\r\nSourceURL:http://host.example/a/b/page.html\r\n<a href=\"../x.zip\">x</a> <a href='../../y.zip'>\r\n"
        "<a href=/z.zip><a href=\"//c.example/d.zip\"><a href=\"e.zip\"><a href=\"../../../w.zip\">\r\n"
        "<a href=\"http://o.example/f.zip\"><a href=\"mailto:me@host.example\">");
    const std::optional<THandOffList> list = importAndRead({.Text = text});
    ASSERT_TRUE(list.has_value());
    QStringList urls;
    for (const THandOffLink &link : list->Links)
        urls.append(link.URL);
    EXPECT_EQ(urls, QStringList({"http://host.example/a/x.zip", "http://host.example/y.zip", "http://host.example/z.zip",
                                 "http://c.example/d.zip", "http://host.example/a/b/e.zip", "http://host.example/w.zip",
                                 "http://o.example/f.zip"}));
    EXPECT_EQ(list->PageReferer, "http://host.example/a/b/page.html");
}

// The page's own host, port and login root its links, whatever "/" or "@" its query or fragment holds.
TEST_F(ImportUrlsTest, APagesLinksStayOnItsOwnHost)
{
    const struct
    {
        const char *page, *fromRoot, *fromFolder;
    } cases[] = {
        {"http://ann:pw@host.example:81?next=a/b@other.example", "http://ann:pw@host.example:81/z.zip",
         "http://ann:pw@host.example:81/e.zip"},
        {"http://host.example#a/b@other.example", "http://host.example/z.zip", "http://host.example/e.zip"},
        {"http://host.example/a/b%20c.html?to=x/y", "http://host.example/z.zip",
         "http://host.example/a/e.zip"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        const QString text = QStringLiteral("2\r\nSourceURL:") + QLatin1String(c.page) +
                             QStringLiteral("\r\n<a href=\"/z.zip\"><a href=\"e.zip\">");
        const std::optional<THandOffList> list = importAndRead({.Text = text});
        ASSERT_TRUE(list.has_value());
        QStringList urls;
        for (const THandOffLink &link : list->Links)
            urls.append(link.URL);
        EXPECT_EQ(urls, QStringList({QLatin1String(c.fromRoot), QLatin1String(c.fromFolder)}));
    }
}

TEST_F(ImportUrlsTest, AnImportOpensTheCaughtLinksWindowOnceWithItsContext)
{
    const QString links = writeList("links.txt", "http://h.example/a.zip http://h.example/b.zip\r\n");
    form.ImportUrls({.FileName = links, .Countdown = 15});
    const QString listing = writeList("ftpf.txt", "ftp://h.example/dir/a.zip\r\nftp://h.example/dir/b.zip\r\n");
    const QString none;
    EXPECT_EQ(static_cast<IMainWindowServices &>(form).ImportUrls(listing, none, nullptr, none, 1, "/dl/dir/"), none);

    ASSERT_EQ(opened.Lists.size(), 2);
    EXPECT_EQ(opened.Lists[0].Context, FilterContextImported);
    EXPECT_EQ(opened.Lists[0].URLs, QStringList({"http://h.example/a.zip", "http://h.example/b.zip"}));
    EXPECT_EQ(opened.Lists[0].Countdown, 15);
    EXPECT_EQ(opened.Lists[1].Context, FilterContextFTPFolder);
    EXPECT_EQ(opened.Lists[1].SaveToFolder, "/dl/dir/");
    EXPECT_FALSE(QFileInfo::exists(listing));
    EXPECT_TRUE(QFileInfo::exists(links));
    EXPECT_EQ(form.CatchListContext, 0);
    EXPECT_FALSE(QFileInfo::exists(HandOffFilePath()));
}

// The list of a folder's files holds the folder's login: it is gone once read, whatever it gave.
TEST_F(ImportUrlsTest, AFoldersListLeavesNoFileBehindWhateverItGave)
{
    const QString none;
    for (const QByteArray &content :
         {QByteArray("ftp://tester:secret@h.example/dir/a.zip\r\n"), QByteArray("ftp://\r\n")}) {
        SCOPED_TRACE(content.constData());
        const QString listing = writeList("ftpf.txt", content);
        static_cast<IMainWindowServices &>(form).ImportUrls(listing, none, nullptr, none, 1, "/dl/dir/");
        EXPECT_FALSE(QFileInfo::exists(listing));
    }
}

TEST_F(ImportUrlsTest, TheTickImportsDroppedTextAsAStrictList)
{
    form.PendingDroppedText = QStringLiteral("3http://h.example/a.zip\r\nhttp://h.example/b.zip\r\n");
    form.TimerTimer();
    EXPECT_TRUE(form.PendingDroppedText.isEmpty());
    ASSERT_EQ(opened.Lists.size(), 1);
    EXPECT_EQ(opened.Lists[0].URLs, QStringList({"http://h.example/a.zip", "http://h.example/b.zip"}));
    EXPECT_EQ(opened.Lists[0].Context, FilterContextImported);
}

TEST_F(ImportUrlsTest, NothingFoundIsToldExceptForAStrictList)
{
    const QString empty = writeList("empty.txt", "no links here\r\n");
    const QString missing = created.folders.root() + "lists/missing.txt";
    struct Case
    {
        TImportUrlsArguments arguments;
        QString box; // caption, line break, text; empty: none
    };
    const Case cases[] = {
        {{.FileName = empty}, "No links in the file\nNo links were found in the file " + empty + "."},
        {{.FileName = missing}, "No links in the file\nNo links were found in the file " + missing + "."},
        {{.Text = "1no links"}, "No links in the text\nNo links were found in the text handed over. "},
        {{.Text = "2\r\nSourceURL:http://p.example/page.html\r\n<p>no links</p>"},
         "No links in the text\nNo links were found in the text handed over. http://p.example/page.html"},
        {{.Text = "3no\r\nlinks"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box.toStdString());
        form.Settings->WriteSetting("UseAutoGetDescriptionFromIE", "0");
        opened.Boxes.clear();
        form.ImportUrls(c.arguments);
        EXPECT_EQ(opened.Boxes, c.box.isEmpty() ? QStringList() : QStringList{c.box});
        EXPECT_EQ(created.setting("UseAutoGetDescriptionFromIE"), "1");
        EXPECT_TRUE(opened.Lists.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(HandOffFilePath()));
    }
}

namespace {

QByteArray rssFeed(const QStringList &links)
{
    QByteArray feed = "<?xml version=\"1.0\"?><rss><channel><title>Feed</title><link>http://h.example/</link>";
    for (qsizetype n = 0; n < links.size(); ++n)
        feed += "<item><title>Video " + QByteArray::number(n + 1) + " &amp; more</title><link>" + links[n].toUtf8() +
                "&amp;feature=youtube_gdata</link></item>\r\n";
    return feed + "<item><title>Not a video</title><link>http://h.example/about</link></item></channel></rss>";
}

} // namespace

TEST_F(ImportUrlsTest, AnUpdatedPlaylistMarksOnlyTheItemsBeforeThePreviousFirstOne)
{
    const QStringList links = {"http://h.example/watch?v=3", "http://h.example/watch?v=2", "http://h.example/watch?v=1"};
    TDownloadFileData &download = addDownload(form);
    struct Case
    {
        QString previousFirst;
        QList<bool> marks;
        bool window;
    };
    const Case cases[] = {
        {links[0], {false, false, false}, false},
        {links[1], {true, false, false}, true},
        {"", {true, true, true}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.previousFirst.toStdString());
        opened.Lists.clear();
        download.LastPlaylistFirstLink = c.previousFirst;
        const QString feed = writeList("feed.xml", rssFeed(links));
        form.ImportUrls({.FileName = feed, .Mode = "youtube_playlist_auto", .Download = &download});
        EXPECT_EQ(download.LastPlaylistFirstLink, links[0]);
        if (!c.window) {
            ASSERT_TRUE(opened.Lists.isEmpty());
            const std::optional<THandOffList> list = readHandOffFile(FilterContextImported, *form.ProgrammOptions);
            ASSERT_TRUE(list.has_value()) << "the list stays written";
            ASSERT_EQ(list->Links.size(), 3);
            for (int n = 0; n < 3; ++n) {
                EXPECT_EQ(list->Links[n].URL, links[n]);
                EXPECT_EQ(list->Links[n].Comment, QStringLiteral("Video %1 & more").arg(n + 1));
                EXPECT_EQ(list->Links[n].Check, std::optional<bool>(false));
            }
            continue;
        }
        ASSERT_EQ(opened.Lists.size(), 1);
        EXPECT_EQ(opened.Lists[0].URLs, links);
        EXPECT_EQ(opened.Lists[0].Ticked, c.marks);
    }
}

TEST_F(ImportUrlsTest, AnAtomPlaylistTakesItsEntriesAndAlwaysOpensWhenNotUpdating)
{
    const QByteArray feed =
        "<feed><link rel=\"self\" href=\"http://h.example/feed\"/>"
        "<entry><title>One</title><link rel=\"alternate\" href=\"http://h.example/watch?v=1&amp;feature=youtube_gdata_player\"/></entry>"
        "<entry><title>Two</title><media:player url=\"http://h.example/watch?v=2\"/></entry>"
        "<entry><title>Other</title><link rel=\"alternate\" href=\"http://h.example/channel/x\"/></entry></feed>";
    TDownloadFileData &download = addDownload(form);
    download.LastPlaylistFirstLink = QStringLiteral("http://h.example/watch?v=1");
    form.ImportUrls({.FileName = writeList("feed.xml", feed), .Mode = "youtube_playlist", .Download = &download});
    ASSERT_EQ(opened.Lists.size(), 1);
    EXPECT_EQ(opened.Lists[0].URLs, QStringList({"http://h.example/watch?v=1", "http://h.example/watch?v=2"}));
    EXPECT_EQ(opened.Lists[0].Ticked, QList<bool>({false, false}));
}

TEST_F(ImportUrlsTest, ALargePlaylistPageIsReadWithoutStallingTheWindow)
{
    QStringList links;
    for (int n = 0; n < 40000; ++n)
        links.append(QStringLiteral("http://h.example/watch?v=%1").arg(n));
    const QString feed = writeList("large.xml", rssFeed(links));
    TDownloadFileData &download = addDownload(form);
    // The processor time the reading took, not the wall time, which a loaded machine stretches.
    const std::clock_t before = std::clock();
    form.ImportUrls({.FileName = feed, .Mode = "youtube_playlist", .Download = &download});
    EXPECT_LT(std::clock() - before, 10 * CLOCKS_PER_SEC) << "a page of 5 MB read in time that grows with its square";
    ASSERT_EQ(opened.Lists.size(), 1);
    EXPECT_EQ(opened.Lists[0].URLs, links);
}

TEST_F(ImportUrlsTest, JSONLinesGiveWatchAddressesAndTheDownloadedPageBecomesTheList)
{
    const QString watch = QStringLiteral("https://") + VideoHost.WatchPageHost + VideoHost.WatchPath;
    const QString page = writeList("page.json", "{\"id\": \"abc\", \"title\": \"First\"}\r\nnot json\r\n"
                                                "{\"title\": \"no id\"}\r\n[1, 2]\r\n {\"id\": \"def\"} \r\n");
    TDownloadFileData &download = addDownload(form);
    download.SetURL(QStringLiteral("http://127.0.0.1/list?part=1&pageToken=XYZ&more=1"));
    const QString none;
    static_cast<IMainWindowServices &>(form).ImportUrls(page, none, &download, "youtube_playlist", 100, "<rID>7</rID>");

    ASSERT_EQ(opened.Lists.size(), 1);
    EXPECT_EQ(opened.Lists[0].URLs, QStringList({watch + "abc", watch + "def"}));
    EXPECT_EQ(opened.Lists[0].Countdown, 100);
    EXPECT_EQ(download.URL, "http://127.0.0.1/list?part=1");
    const qint64 size = QFileInfo(page).size();
    EXPECT_GT(size, 0);
    EXPECT_EQ(download.Size, size);
    EXPECT_EQ(download.DownloadedSize, size);
    const std::optional<THandOffList> copy = readHandOffFile(FilterContextImported, *form.ProgrammOptions, page);
    ASSERT_TRUE(copy.has_value());
    ASSERT_EQ(copy->Links.size(), 2);
    EXPECT_EQ(copy->Links[0].Comment, "First");
    EXPECT_EQ(copy->Links[1].Comment, "");
    EXPECT_EQ(copy->SaveToFolder, "<rID>7</rID>");
    EXPECT_FALSE(copy->Links[0].Check.has_value());
}

// One line in the legacy code page is read in it alone: every other line keeps its UTF-8 address.
TEST_F(ImportUrlsTest, ALinkListDecodesEachLineOnItsOwn)
{
    const QString links = writeList("mixed.txt", "http://h.example/imp-utf8-\xC3\x84.bin\r\n"
                                                 "http://h.example/imp-ansi-\xC4.bin\r\n"
                                                 "http://h.example/imp-utf8-\xC3\xB6.bin\r\n");
    form.ImportUrls({.FileName = links});
    ASSERT_EQ(opened.Lists.size(), 1);
    EXPECT_EQ(opened.Lists[0].URLs,
              QStringList({QString::fromUtf8("http://h.example/imp-utf8-Ä.bin"),
                           QString::fromUtf8("http://h.example/imp-ansi-Ä.bin"),
                           QString::fromUtf8("http://h.example/imp-utf8-ö.bin")}));
}

// An address too long for any request is left out with a word, the others are offered as usual.
TEST_F(ImportUrlsTest, AnAddressTooLongIsLeftOutAndTold)
{
    const QByteArray longAddress = "http://h.example/" + QByteArray(300000, 'a');
    for (const QByteArray &others : {QByteArray("http://h.example/ok.zip\r\n"), QByteArray()}) {
        SCOPED_TRACE(others.constData());
        opened.Lists.clear();
        opened.Boxes.clear();
        form.ImportUrls({.FileName = writeList("long.txt", longAddress + "\r\n" + others)});
        ASSERT_EQ(opened.Boxes.size(), 1) << "no second box saying nothing was found";
        EXPECT_TRUE(opened.Boxes[0].startsWith(
            "Warning\n" + FormatTemplate(form.MainText(14571), "1", "2083", QString::fromLatin1(longAddress.left(80)) + u'…')))
            << opened.Boxes[0].left(200).toStdString();
        EXPECT_EQ(opened.Lists.size(), others.isEmpty() ? 0 : 1);
        if (!others.isEmpty()) {
            EXPECT_EQ(opened.Lists[0].URLs, QStringList{"http://h.example/ok.zip"});
        }
    }
}

// Text dropped on the basket reaches the links window with each address apart from the local paths and
// addresses written after it; a name with blanks stays whole.
TEST_F(ImportUrlsTest, TextDroppedOnTheBasketKeepsAddressesApartFromThePathsAfterThem)
{
    auto &basket = *dynamic_cast<TLinkDragDropForm *>(form.DropBasket->DropBasketForm.get());
    const struct
    {
        const char *text;
        QStringList shown;
    } cases[] = {
        {"ftp://h.example/normal.zip. file:///home/me/localsecret.txt", {"ftp://h.example/normal.zip."}},
        {"http://h.example/q2.bin C:\\Users\\me\\secret.txt", {"http://h.example/q2.bin"}},
        {"http://h.example/q3.bin /home/me/notes.txt", {"http://h.example/q3.bin"}},
        {"http://h.example/my file.zip", {"http://h.example/my file.zip"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        opened.Lists.clear();
        QMimeData text;
        text.setText(QString::fromUtf8(c.text));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&basket, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&basket, &drop);
        form.TimerTimer();
        ASSERT_EQ(opened.Lists.size(), 1);
        EXPECT_EQ(opened.Lists[0].URLs, c.shown);
    }
}
