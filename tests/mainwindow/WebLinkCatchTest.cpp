/*
 * Checks what the web panel decides about a clicked link: let the page load it, open an add
 * window, or pass mirrors to a window or download that already exists. The tests raise the fake
 * browser's BeforeNavigate themselves and read the answer from its cancel flag, so neither engine
 * nor network takes part. The fixture's add windows record how they were opened and which mirrors
 * they took, and balloons are read back from a private bus. The page shown at the moment of the
 * click matters, since pages of the portal may do more than others.
 */
#include <QComboBox>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "LogCapture.h"
#include "PrivateSessionBus.h"
#include "dialogs/FileInfoF.h"
#include "downloads/Mirrors.h"
#include "downloads/MyNodes.h"
#include "fakes/CallbackAddWindow.h"
#include "fakes/FakeNotificationService.h"
#include "foundation/PortalSite.h"
#include "dialogs/AddWindows.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/TrayArea.h"
#include "mainwindow/UserActivity.h"
#include "platform/gui/DesktopNotifications.h"

namespace {

// How an add window was opened: its address, the option tags and the marks handed over with it.
struct WebLinkCatchAddOpening
{
    QString URL, Options;
    bool Modeless, InternalAdd, SuffixRemoved;
};

// Stored options are read only beside a stored section count.
const Settings webLinkCatchCatching{{QStringLiteral("MaxNumberSections"), QStringLiteral("5")},
                                    {QStringLiteral("DownloadExtensions"), QStringLiteral("ZIP EXE")}};

// The program's window with a fake browser in its web panel, showing a page of the portal; links clicked
// in the page reach the panel as the browser reports them. Tray balloons go to a notification service of
// the test's own.
class WebLinkCatch : public ::testing::Test
{
protected:
    WebLinkCatch()
        : created(webLinkCatchCatching, {}, false, {},
                  [this](TMainFormParts &parts) {
                      parts.NewAddWindow = [this](TMainForm &owner) { return newAddWindow(owner); };
                      // Says there is no system tray whatever desktop the tests run on, so the
                      // result does not depend on it.
                      parts.SystemTrayAvailable = [] { return false; };
                  }),
          form(created.form()), notices(bus.Connect(QStringLiteral("service")), {QStringLiteral("body")})
    {
        form.Timer->blockSignals(true);
        form.Tray->Notifications =
            std::make_unique<TDesktopNotifications>(bus.Connect(QStringLiteral("program")));
        form.CategoryView->SelectCategoryNode(70001);
        // Comes after the category is selected, so that this address is the one in place when a
        // test clicks. Tests that need another page call showPage again.
        showPage(PortalSite().PortalSiteURL + QStringLiteral("/file.php"));
    }

    // Shows the address it opened with and lists the mirrors it is given, each once.
    std::unique_ptr<IAddDownloadWindow> newAddWindow(TMainForm &owner)
    {
        // The callback below keeps this index and not a reference to the list, because appending
        // the list of a later window may move the earlier ones in memory.
        const qsizetype index = windowMirrors.size();
        windowMirrors.append(QStringList());
        auto window = std::make_unique<CallbackAddWindow>(
            [this, &owner](const TAddRequest &request) {
                opened.append({request.URL, owner.HandOverValues().Value(QStringLiteral("AddingURLOptions")),
                               request.Modeless, owner.InternalAddPending,
                               owner.TakeDownloadSuffixPending()});
                return 0;
            },
            false, true);
        // Takes mirrors separated by line breaks and returns how many were new. Two new addresses
        // give 2; the same text again gives 0, which the caller uses to decide whether there is
        // anything to announce.
        window->OnMirrors = [this, index](const QString &text) {
            int added = 0;
            for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                if (!windowMirrors[index].contains(line)) {
                    windowMirrors[index].append(line);
                    ++added;
                }
            return added;
        };
        return window;
    }
    // Relies on the form having been created with the fake browser, so the constructor must leave
    // NewWebBrowser alone.
    FakeWebBrowser &browser() { return *dynamic_cast<FakeWebBrowser *>(form.WebPanel->Browser()); }
    void showPage(const QString &url) { browser().Location = browser().Document = url; }
    // True when the page was kept from loading the link.
    bool click(const QString &url)
    {
        bool cancel = false;
        // The panel answers during this call. When it returns, an add window has already been made
        // and recorded, so the tests need not wait.
        browser().Events.BeforeNavigate(url, cancel);
        return cancel;
    }
    // The bodies of the balloons shown, oldest first.
    QStringList balloons() const
    {
        QStringList texts;
        // Arguments 3 and 4 of a notification, counted from 0, are its title and its text. An
        // entry therefore reads "title|text", not the text alone.
        for (const QVariantList &notice : notices.Notices())
            texts.append(notice.value(3).toString() + u'|' + notice.value(4).toString());
        return texts;
    }
    QString text(int id) const { return form.MainText(id); }

    // The order of these members matters. The bus must exist before the notification service
    // connects to it, and the two lists are filled by callbacks the form holds, so they are made
    // before the form and destroyed after it.
    PrivateSessionBus bus;
    QList<WebLinkCatchAddOpening> opened;
    // The mirrors each add window took, in the order the windows were made.
    QList<QStringList> windowMirrors;
    CreatedForm created;
    TMainForm &form;
    FakeNotificationService notices;
};

} // namespace

// Goes through the ways a link can be judged: by its extension, by a ".download" ending, and by
// whether the program can download from such an address at all. A link that is not taken must be
// left to the browser without opening a window.
TEST_F(WebLinkCatch, DownloadLinksAreHandedToAnAddWindowAndEveryOtherLinkLoads)
{
    form.ProgrammOptions->SpeedMode = 3;
    struct Case
    {
        QString link;
        bool taken;
        QString opened; // empty: no add window
        bool suffixRemoved;
    };
    const Case cases[] = {
        {"http://127.0.0.1/f.zip", true, "http://127.0.0.1/f.zip", false},
        {"http://127.0.0.1/page.html", false, "", false},
        // The page marks it as a download whatever its extension.
        {"http://127.0.0.1/notes.txt.download", true, "http://127.0.0.1/notes.txt", true},
        // Caught, but no address the program can download: the browser has it.
        {"file:///tmp/a.zip", false, "", false},
        {"file:///tmp/b.txt.download", false, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        opened.clear();
        // Both values stay set after a page load, so they are cleared before each case; otherwise
        // a taken link could show the 7 left by the one before it.
        form.UserActivity->BrowsingHoldTicks = 0;
        CoreState().UserIsBrowsing = false;
        EXPECT_EQ(click(c.link), c.taken);
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty());
        } else {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened[0].URL, c.opened);
            EXPECT_TRUE(opened[0].Modeless);
            EXPECT_TRUE(opened[0].InternalAdd);
            EXPECT_EQ(opened[0].SuffixRemoved, c.suffixRemoved);
        }
        // For "page.html" the click is let through and the hold becomes 7; for "f.zip" the page
        // stays, nothing loads and the hold remains 0.
        EXPECT_EQ(form.UserActivity->BrowsingHoldTicks, c.taken ? 0 : 7)
            << "a page that loads holds the downloads";
    }
    // The marks belong to one opening and must be used up by now, or the next add window would
    // inherit them.
    EXPECT_FALSE(form.InternalAddPending);
    EXPECT_FALSE(form.DownloadSuffixPending);
    // What was handed over must not turn up among the stored settings either.
    for (const char *name : {"AddingURL", "AddingURLOptions"})
        EXPECT_TRUE(created.setting(QLatin1String(name)).isEmpty()) << name;
    CoreState().UserIsBrowsing = false;
}

// The link asks for a folder, an unseen add and a referer. The first two are dropped with a line
// in the log, while the referer stays, so the options are cut down and not thrown away as a whole.
TEST_F(WebLinkCatch, APageChoosesNeitherTheFolderNorAnUnseenAdd)
{
    LogCapture log;
    EXPECT_TRUE(click("http://127.0.0.1/f?<savepath>" + created.folders.root() +
                      "</savepath><hidden>1</hidden><referer>http://127.0.0.1/</referer>.download"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].URL, "http://127.0.0.1/f");
    EXPECT_EQ(opened[0].Options, "<referer>http://127.0.0.1/</referer>");
    EXPECT_TRUE(log.contains("save folder or hidden mark was left out"))
        << log.Messages.join('\n').toStdString();
}

// The first click opens a window. The second finds that window by its address and gives it two
// mirrors, with one balloon; the third brings the same two, adds 0 and stays silent.
TEST_F(WebLinkCatch, MirrorsForTheAddressOfAnOpenAddWindowGoThereWithoutASecondWindow)
{
    ASSERT_TRUE(click("http://127.0.0.1/f.zip"));
    ASSERT_EQ(windowMirrors.size(), 1);
    const QString mirrors =
        "<mirror1>http://127.0.0.2/f.zip</mirror1><mirror2>http://127.0.0.3/f.zip</mirror2>";

    EXPECT_TRUE(click("http://127.0.0.1/f.zip?" + mirrors + ".download"));
    EXPECT_TRUE(click("http://127.0.0.1/f.zip?" + mirrors + ".download"));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(windowMirrors[0], (QStringList{"http://127.0.0.2/f.zip", "http://127.0.0.3/f.zip"}));
    // "%2" is filled in before "%1" because the address put in for "%1" could itself contain "%2",
    // as in "%20".
    EXPECT_EQ(balloons(),
              QStringList{text(14310) + "|" +
                          QString(text(14311)).replace("%2", "2").replace("%1", "http://127.0.0.1/f.zip")})
        << "nothing new, no balloon";
    EXPECT_FALSE(form.DownloadSuffixPending);

    // The window made at start-up, showing the address, takes them into its mirror list.
    TFileInfoForm &startUp = *form.AddWindows().StartUpWindow;
    startUp.URLComboBox->setEditText(QStringLiteral("http://127.0.0.1/g.zip"));
    // The window has to be visible to be given mirrors; a hidden one with the same address is
    // passed over, as the last test shows.
    startUp.show();
    EXPECT_TRUE(click("http://127.0.0.1/g.zip?<mirror1>http://127.0.0.2/g.zip</mirror1>.download"));
    startUp.hide();
    EXPECT_EQ(opened.size(), 1);
    // One mirror came but the list has two rows; the other row is not part of MirrorsText.
    ASSERT_EQ(startUp.MirrorsListView->topLevelItemCount(), 2);
    EXPECT_EQ(startUp.MirrorsText(), "http://127.0.0.2/g.zip");
}

// The did tag names an existing download. From a page of the portal its mirrors go straight to
// that download; from elsewhere the id is dropped and the mirrors are offered in an add window.
TEST_F(WebLinkCatch, OnlyThePortalsOwnPagesGiveADownloadMirrors)
{
    TDownloadFileData &download = addDownload(form);
    const QString link =
        QStringLiteral(
            "http://127.0.0.1/g.zip?<did>%1</did><mirror1>http://127.0.0.2/g.zip</mirror1>.download")
            .arg(download.ID);
    const QString host = PortalSite().PortalHost;
    struct Case
    {
        QString page;
        bool portal;
    };
    // A page counts as the portal's when it uses https and its host is exactly the portal's, in
    // upper or lower case. A longer name that begins with that host does not count. The portal
    // case must stay last: it gives the download its mirrors, and the cases before it check that
    // there are none.
    const Case cases[] = {
        {"http://" + host + "/file.php", false},
        {"https://" + host + ".example.org/file.php", false},
        {"https://127.0.0.1/file.php", false},
        {"https://" + host.toUpper() + "/file.php?country=UKR", true},
    };
    LogCapture log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        showPage(c.page);
        opened.clear();
        EXPECT_TRUE(click(link));
        if (c.portal) {
            EXPECT_TRUE(opened.isEmpty());
            continue;
        }
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0].URL, "http://127.0.0.1/g.zip");
        EXPECT_EQ(opened[0].Options, "<mirror1>http://127.0.0.2/g.zip</mirror1>")
            << "shown to the user instead";
        EXPECT_FALSE(download.Mirrors) << "the download is left alone";
        // The next case clicks the same address. If this window stayed open, the mirrors would go
        // to it and no new opening would be recorded.
        form.AddWindows().FreeAll();
    }
    ASSERT_TRUE(download.Mirrors);
    EXPECT_EQ(download.Mirrors->GetCount(), 1);
    EXPECT_TRUE(log.contains("download id of a link outside the portal was left out"));

    // The same mirror again leaves the count at 1. Unlike an open add window, which stays silent
    // when nothing is new, a download announces this with a text of its own.
    EXPECT_TRUE(click(link));
    const QString name = download.GetFileName();
    EXPECT_EQ(balloons(),
              (QStringList{text(14310) + "|" + QString(text(14311)).replace("%2", "1").replace("%1", name),
                           text(14310) + "|" + QString(text(14312)).replace("%1", name)}));
    EXPECT_EQ(download.Mirrors->GetCount(), 1);
}

// Does not use the fixture, because that replaces the add window and this test needs the real one
// to see which folder it shows.
TEST(WebLinkCatchWindow, APageLinksFolderAndHiddenMarkGiveWayToTheCategorysFolderInAShownWindow)
{
    const CreatedForm created(webLinkCatchCatching);
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    form.CategoryView->SelectCategoryNode(70001);
    const QString pageFolder = created.folders.root() + QStringLiteral("chosen-by-the-page/");
    bool cancel = false;
    dynamic_cast<FakeWebBrowser &>(*form.WebPanel->Browser())
        .Events.BeforeNavigate("http://127.0.0.1/f.zip?<savepath>" + pageFolder +
                                   "</savepath><hidden>1</hidden><cookies>sid=c00kie</cookies>.download",
                               cancel);
    EXPECT_TRUE(cancel);
    TFileInfoForm *window = visibleWindow<TFileInfoForm>();
    ASSERT_NE(window, nullptr) << "not added unseen";
    EXPECT_EQ(window->URLComboBox->currentText(), "http://127.0.0.1/f.zip");
    // The expected folder is looked up through the category the window itself has selected, so the
    // test does not depend on which category that is.
    const auto *category = form.Categories()->FindNode(window->SelectedCategoryID());
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(window->SaveToComboBox->currentText(), category->SaveTo);
    EXPECT_FALSE(window->SaveToComboBox->currentText().contains("chosen-by-the-page"));
    // A link marked hidden must not have been added behind the user's back.
    EXPECT_EQ(form.DownloadList->Items.size(), 0U);

    // Looks into the settings file on disk, since addresses and cookies must not be left there. If
    // there is no file to read the content counts as empty, which holds neither.
    QFile settings(AppSettingsStore().UserFilePath());
    const QByteArray stored = settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray();
    EXPECT_FALSE(stored.contains("127.0.0.1/f.zip")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("c00kie")) << stored.toStdString();
    window->close();
}

// "%3C", "%3E" and "%22" turn back into angle brackets and quotation marks, while the "%3F" inside
// the referer stays as it is. Decoding everything would change an address that the page had
// escaped on purpose.
TEST_F(WebLinkCatch, TheTagsOfALinkTheEngineReportsEscapedArriveAsThePageWroteThem)
{
    EXPECT_TRUE(click("http://127.0.0.1/f?%3Creferer%3Ehttp://127.0.0.1/r?a=1&b=%3F%3C/referer%3E"
                      "%3Cdescription%3E%22q%22%3C/description%3E.download"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].URL, "http://127.0.0.1/f");
    EXPECT_EQ(opened[0].Options, "<referer>http://127.0.0.1/r?a=1&b=%3F</referer><description>\"q\"</description>")
        << "only what the engine escapes is read back";
    EXPECT_TRUE(opened[0].SuffixRemoved);
}

// The start-up window holds the matching address but is not shown, so mirrors given to it would go
// unnoticed. They travel as options to a new add window, and no balloon appears.
TEST_F(WebLinkCatch, AHiddenAddWindowOfTheAddressTakesNoMirrorsAndTheLinkOpensOne)
{
    TFileInfoForm &startUp = *form.AddWindows().StartUpWindow;
    startUp.URLComboBox->setEditText(QStringLiteral("http://127.0.0.1/h.zip"));
    EXPECT_TRUE(click("http://127.0.0.1/h.zip?<mirror1>http://127.0.0.2/h.zip</mirror1>.download"));
    EXPECT_EQ(startUp.MirrorsListView->topLevelItemCount(), 0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].Options, "<mirror1>http://127.0.0.2/h.zip</mirror1>");
    EXPECT_TRUE(balloons().isEmpty());
}
