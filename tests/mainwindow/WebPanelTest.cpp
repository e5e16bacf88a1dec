#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "LogCapture.h"
#include "downloads/MyNodes.h"
#include "fakes/FakeSystemFacilities.h"
#include "fakes/FakeWebBrowser.h"
#include "fakes/RecordingLauncher.h"
#include "foundation/PortalSite.h"
#include "mainwindow/BrowserStandIn.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/FormShortcuts.h"
#include "mainwindow/LanguageMenu.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/Skin.h"
#include "mainwindow/UserActivity.h"
#include "mainwindow/WebPanel.h"

namespace {

// The window title while no page title is shown. With a page open the tests expect this text, then
// " - " and the page's title.
const QString PlainCaption = QStringLiteral("Tarvelo 7.1.4.1737");

// The program's window whose web panel gets a fake browser; the user's country is "UKR".
class WebPanel : public ::testing::Test
{
protected:
    // The window is built first, because the references to the form and its panel are taken from
    // it. The country is exchanged last, after the window exists, and the old value is kept for
    // the destructor.
    WebPanel()
        : created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      // The panel owns the browser through the returned pointer, and the list
                      // keeps only a raw pointer. An entry is therefore valid just as long as the
                      // panel keeps that browser.
                      parts.NewWebBrowser = [this](QWidget *parent) {
                          auto made = std::make_unique<FakeWebBrowser>(parent);
                          browsers.append(made.get());
                          return made;
                      };
                  }),
          form(created.form()), panel(*form.WebPanel), savedSite(PortalSite()),
          savedCountry(std::exchange(CoreState().CountryCode, QStringLiteral("UKR")))
    {
        // Timeouts of the window's timer no longer reach their slots. Otherwise a tick during an
        // event loop could change state, such as the hold ticks, that a test compares exactly.
        form.Timer->blockSignals(true);
    }
    ~WebPanel() override
    {
        // This body runs before the members are destroyed, so the globals are already back to
        // their old values when the window is torn down.
        CoreState().CountryCode = savedCountry;
        CoreState().UserIsBrowsing = false;
        SetPortalSite(savedSite);
    }

    // Needs a browser to have been made, since last() must not be called on an empty list. A test
    // first selects a web node or opens a page.
    FakeWebBrowser &browser() { return *browsers.last(); }
    int shown() const { return form.CategoryView->ShowingCategoryID(); }
    // Empty when the browser has had no request yet, but a browser must still exist.
    QString lastURL() { return browser().Requests.isEmpty() ? QString() : browser().Requests.last().URL; }

    // Declared before the window because the factory writes to it. Members are built in this order
    // and destroyed in reverse, so the list outlives every call the window can make to the
    // factory.
    QList<FakeWebBrowser *> browsers;
    CreatedForm created;
    TMainForm &form;
    TWebPanel &panel;
    TPortalSite savedSite;
    QString savedCountry;
};

} // namespace

// Calls the request builder directly, without a window. The country is joined with "&" when the
// address already has a query and with "?" when it has none. A non-empty form makes it a post,
// whose address stays untouched and whose content type header follows the referer.
TEST(WebPanelRequest, AGetCarriesTheCountryAPostItsFormAndBothTheProgramAsReferer)
{
    const QString referer = QStringLiteral("Referer: Tarvelo\r\n");
    const QString form = QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n");
    struct Case
    {
        QString url, postData;
        TWebRequest expected;
    };
    // The last case mixes an escaped space with a two-byte UTF-8 letter. Both must arrive as the
    // same bytes, so the form is neither escaped again nor decoded on the way.
    const Case cases[] = {
        {"https://host/a?x=1", "", {"https://host/a?x=1&country=UKR", 12, "", "", referer}},
        {"https://host/a", "", {"https://host/a?country=UKR", 12, "", "", referer}},
        {"https://host/file.php", "url=a%20b&y=\xc3\xa9", {"https://host/file.php", 12, "", "url=a%20b&y=\xc3\xa9", referer + form}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString() + " " + c.postData.toStdString());
        EXPECT_EQ(WebPanelRequest(c.url, c.postData, QStringLiteral("UKR")), c.expected);
    }
}

TEST_F(WebPanel, PagesReachTheBrowserAsTheirRequests)
{
    form.NavigateWebPanel(QStringLiteral("https://host/a?x=1"), QString());
    form.NavigateWebPanel(QStringLiteral("https://host/a"), QString());
    form.NavigateWebPanel(QStringLiteral("https://host/file.php"), QStringLiteral("url=x&did=5"));
    ASSERT_EQ(browsers.size(), 1);
    ASSERT_GE(browser().Requests.size(), 3);
    // Showing the web view may itself have requested a page before these three, so only the last
    // three requests are compared.
    const QList<TWebRequest> last = browser().Requests.mid(browser().Requests.size() - 3);
    EXPECT_EQ(last[0], WebPanelRequest(QStringLiteral("https://host/a?x=1"), QString(), QStringLiteral("UKR")));
    EXPECT_EQ(last[0].URL, "https://host/a?x=1&country=UKR");
    EXPECT_EQ(last[1].URL, "https://host/a?country=UKR");
    EXPECT_EQ(last[2].URL, "https://host/file.php");
    EXPECT_EQ(last[2].PostData, QByteArray("url=x&did=5"));
    EXPECT_TRUE(last[2].Headers.contains("Content-Type: application/x-www-form-urlencoded\r\n"));
    EXPECT_TRUE(browser().Silent);
}

TEST_F(WebPanel, APageShowsTheWindowAndTheWebNodeItBelongsTo)
{
    const TPortalSite &site = PortalSite();
    ASSERT_TRUE(site.PortalSiteURL.startsWith("https://"));
    // The pages opened below must lie under the portal's own address. The added slash keeps a
    // longer host name that merely begins the same way from passing.
    for (const QString &url : {site.PortalSearchURL, site.PortalSearchPathURL, site.PortalCommentURL,
                               site.PortalFileURL})
        EXPECT_TRUE(url.startsWith(site.PortalSiteURL + u'/')) << url.toStdString();

    // A list category comes first, so that the check after Home can tell whether opening a web
    // node leaves the last list category at 35.
    form.CategoryView->SelectCategoryNode(35);
    form.show();
    form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::User);
    ASSERT_FALSE(form.MainWindowShown());
    panel.HomeAction->trigger();
    EXPECT_TRUE(form.MainWindowShown()) << "a hidden window is shown first";
    EXPECT_FALSE(form.isMinimized());
    EXPECT_EQ(shown(), 70000);
    EXPECT_EQ(lastURL(), site.PortalSiteURL + "?country=UKR");
    EXPECT_EQ(form.CategoryView->LastListCategoryID, 35);

    form.CategoryView->SelectCategoryNode(35);
    // The address decides the node: the search page selects 70005, where Home selected 70000. The
    // query is already there, so the country follows as "&country=UKR".
    form.NavigateWebPanel(site.PortalSearchURL + "?st=4&ss=a.zip", QString());
    EXPECT_EQ(shown(), 70005);
    EXPECT_EQ(lastURL(), site.PortalSearchURL + "?st=4&ss=a.zip&country=UKR");

    // The web node 70005 is still selected, so the new page loads without moving the selection.
    // Only a page opened from outside the web view has to pick a node.
    panel.AdvSearchAction->trigger();
    EXPECT_EQ(shown(), 70005) << "a shown web node stays";
    EXPECT_EQ(lastURL(), site.PortalSearchPathURL + "?country=UKR");
    EXPECT_EQ(browsers.size(), 1);
}

TEST_F(WebPanel, ThePanelIsMadeOnceWithTheToolbarInOrderAndTheTextsOfTheLanguageThen)
{
    QFile english(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(english.readAll());
    // The line breaks on both sides make the match a whole entry, so a longer number or text
    // containing the same words is left alone. If the English entry changes, nothing is replaced
    // and the caption checks below fail.
    text.replace(QStringLiteral("\n12170=Back\n"), QStringLiteral("\n12170=Zurueck\n"));
    text.replace(QStringLiteral("\n12174=Home\n"), QStringLiteral("\n12174=Start\n"));
    created.folders.writeFile(QStringLiteral("program/Languages/Other.lng"), text.toUtf8());
    // Stands in for a menu item. The language's name travels in the action's data and matches the
    // file name written above without its extension.
    QAction other;
    other.setData(QStringLiteral("Other"));
    form.LanguageMenu->LanguageMenuItemClick(&other);
    ASSERT_EQ(form.ProgrammOptions->Language, "Other");
    // The language has to change before the panel exists, because the test is about the texts the
    // panel gets when it is made.
    ASSERT_EQ(panel.WebPanel, nullptr);

    // Goes to a web page, back to a list and to another web page. The second visit must reuse the
    // panel, hence one browser.
    form.CategoryView->SelectCategoryNode(70001);
    form.CategoryView->SelectCategoryNode(1);
    form.CategoryView->SelectCategoryNode(70002);
    EXPECT_EQ(browsers.size(), 1);
    ASSERT_TRUE(panel.WebPanel && panel.WebToolBar && panel.CloseButton);
    EXPECT_FALSE(panel.WebPanel->isHidden());
    EXPECT_TRUE(form.LogPanel->LogSplitter->isHidden()) << "the panel takes the place of the list and its log";
    EXPECT_EQ(panel.WebToolBar->actions(),
              (QList<QAction *>{panel.BackAction, panel.ForwardAction, panel.RefreshAction, panel.StopAction,
                                panel.HomeAction, panel.AdvSearchAction}));
    EXPECT_EQ(TMainForm::ActionCaption(panel.BackAction), "Zurueck");
    EXPECT_EQ(panel.BackAction->toolTip(), "Zurueck");
    EXPECT_EQ(TMainForm::ActionCaption(panel.HomeAction), "Start - " + PortalSite().PortalHost);
    EXPECT_EQ(panel.CloseButton->toolTip(), "Close");
    EXPECT_EQ(panel.CloseButton->size(), QSize(23, 23));

    // Changes the global portal site, which the fixture's destructor restores. Applying the
    // language again rebuilds the Home caption from the same word "Start" and the new host.
    SetupPortalSite(QStringLiteral("1"), false);
    form.ApplyLanguage();
    EXPECT_EQ(TMainForm::ActionCaption(panel.HomeAction), "Start - mirror.tarvelo.net");

    form.CategoryView->SelectCategoryNode(1);
    EXPECT_TRUE(panel.WebPanel->isHidden());
    EXPECT_FALSE(form.LogPanel->LogSplitter->isHidden());
    EXPECT_FALSE(form.ListViewPanel->isHidden());
}

TEST_F(WebPanel, TheBrowsersEventsReachTheCommandsTheCaptionTheStatusBarAndTheHold)
{
    form.show();
    form.CategoryView->SelectCategoryNode(70001);
    ASSERT_EQ(browsers.size(), 1);
    // The handlers the panel gave its browser. Calling them here plays the engine's part, with no
    // page loaded.
    const TWebBrowserEvents &events = browser().Events;

    // In these events 2 stands for Back and 1 for Forward. Disabling 2 again must leave Forward
    // alone, which the triggers below rely on.
    events.CommandStateChange(2, true);
    events.CommandStateChange(1, true);
    EXPECT_TRUE(panel.BackAction->isEnabled());
    EXPECT_TRUE(panel.ForwardAction->isEnabled());
    events.CommandStateChange(2, false);
    EXPECT_FALSE(panel.BackAction->isEnabled());
    // Stop becomes enabled although the event passes false, because its state is read from the
    // browser and not from the event.
    browser().BusyNow = true;
    events.CommandStateChange(-1, false);
    EXPECT_TRUE(panel.StopAction->isEnabled()) << "Stop follows the browser's busy state";
    // Triggering a disabled action does nothing, so these three recorded calls also show that
    // Stop, Refresh and Forward were enabled.
    panel.StopAction->trigger();
    panel.RefreshAction->trigger();
    panel.ForwardAction->trigger();
    EXPECT_EQ(browser().Calls.mid(browser().Calls.size() - 3), (QStringList{"Stop", "Refresh", "GoForward"}));

    events.TitleChange(QStringLiteral("Page"));
    EXPECT_EQ(form.windowTitle(), PlainCaption + " - Page");
    // An empty title must drop the separator too, leaving the plain caption and not one ending in
    // " - ".
    events.TitleChange(QString());
    EXPECT_EQ(form.windowTitle(), PlainCaption);

    // The country the panel added is cut from the status text, so the user sees the address as the
    // page wrote it: "?a=1&country=UKR" becomes "?a=1".
    events.StatusTextChange(QStringLiteral("https://h/x?a=1&country=UKR"));
    EXPECT_EQ(panel.WebStatusText, "https://h/x?a=1");
    EXPECT_EQ(form.MainStatusBar->Panels[0].Text, "https://h/x?a=1");

    form.ProgrammOptions->SpeedMode = 3;
    // Progress sets the browsing flag and a hold of 7 ticks. The completed document then shortens
    // the hold to 2 instead of ending it at once.
    events.ProgressChange(10, 100);
    EXPECT_TRUE(CoreState().UserIsBrowsing);
    EXPECT_EQ(form.UserActivity->BrowsingHoldTicks, 7);
    events.DocumentComplete(browser().Document);
    EXPECT_EQ(form.UserActivity->BrowsingHoldTicks, 2);

    const QString news = PortalSite().PortalSiteURL + "/news/?country=UKR";
    form.NewsCount = 3;
    browser().Location = news;
    // The location is the news page but the document's address has "#top" added, so the news count
    // stays 3. Once both addresses are the same, the count goes to 0.
    browser().Document = news + "#top";
    events.DocumentComplete(browser().Document);
    EXPECT_EQ(form.NewsCount, 3) << "the document is another page";
    browser().Document = news;
    events.DocumentComplete(news);
    EXPECT_EQ(form.NewsCount, 0);

    events.TitleChange(QStringLiteral("Page"));
    form.CategoryView->SelectCategoryNode(1);
    EXPECT_EQ(form.windowTitle(), PlainCaption) << "leaving the page drops its title";
    // A title arriving while a list is shown must not reach the caption, but it is remembered.
    // That is why the caption has it again when the web node is selected further down.
    events.TitleChange(QStringLiteral("Page"));
    EXPECT_EQ(form.windowTitle(), PlainCaption);
    events.StatusTextChange(QStringLiteral("https://h/x?country=UKR"));
    EXPECT_EQ(panel.WebStatusText, "https://h/x?country=UKR") << "kept whole outside the web view";
    form.CategoryView->SelectCategoryNode(70001);
    EXPECT_EQ(form.windowTitle(), PlainCaption + " - Page") << "back on the page, its title returns";
}

TEST_F(WebPanel, CloseReturnsToTheLastCategoryOrToAllDownloadsWhileTheTreeIsCollapsed)
{
    form.CategoryView->SelectCategoryNode(35);
    form.CategoryView->SelectCategoryNode(70001);
    panel.CloseButton->click();
    EXPECT_EQ(shown(), 35);

    form.CategoryView->SelectCategoryNode(70001);
    // At its minimum width the tree counts as collapsed, so closing goes to category 1 although 35
    // was the last list shown.
    form.setTreeWidth(TMainForm::SplitterMinSize);
    panel.CloseButton->click();
    EXPECT_EQ(shown(), 1);
}

TEST_F(WebPanel, ABrowserThatFailsLeavesThePanelAndTheViewAsTheyWereAndLogsWhy)
{
    // The methods are called directly because no panel has been shown yet. Each must return
    // without making a browser.
    panel.BackActionExecute();
    panel.ForwardActionExecute();
    panel.RefreshActionExecute();
    panel.StopActionExecute();
    EXPECT_TRUE(browsers.isEmpty()) << "nothing before the panel was ever made";
    EXPECT_EQ(panel.WebPanel, nullptr);

    form.CategoryView->SelectCategoryNode(70001);
    const qsizetype requests = browser().Requests.size();
    // From here on navigating, going back and reading the document all throw. The exceptions must
    // stop inside the panel, each leaving a log line with its step's name.
    browser().ThrowOnNavigate = true;
    browser().ThrowOnBack = true;
    browser().ThrowOnDocument = true;
    form.NewsCount = 3;
    // This is the news page, whose completion would normally clear the count. The count stays 3
    // because the document cannot be read.
    browser().Location = PortalSite().PortalSiteURL + "/news/?country=UKR";
    LogCapture log;
    form.NavigateWebPanel(QStringLiteral("https://host/a"), QString());
    panel.BackActionExecute();
    browser().Events.DocumentComplete(browser().Location);
    EXPECT_EQ(browser().Requests.size(), requests);
    EXPECT_EQ(shown(), 70001);
    EXPECT_EQ(form.NewsCount, 3);
    EXPECT_FALSE(panel.WebPanel->isHidden());
    // A failure is reported in the log alone, with no message box to hold up the user.
    EXPECT_EQ(form.OpenMessageBoxes, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (const char *step : {"navigate", "back", "document complete"})
        EXPECT_TRUE(log.contains(QStringLiteral("Web panel step \"%1\" skipped").arg(QLatin1String(step))))
            << step << "\n" << log.Messages.join('\n').toStdString();
}

TEST(WebPanelStandIn, WithoutTheEngineThePageIsOfferedToTheUsersBrowserAndAPostIsNot)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &parts) {
        parts.NewWebBrowser = [](QWidget *) { return std::unique_ptr<IWebBrowserControl>(); };
    });
    TMainForm &form = created.form();
    TWebPanel &panel = *form.WebPanel;
    const QString savedCountry = std::exchange(CoreState().CountryCode, QStringLiteral("UKR"));
    RecordingLauncher launcher;
    {
        FakeSystemFacilities system;
        system.Administrator = true;
        EXPECT_FALSE(form.WebEngineAvailable()) << "the engine's sandbox refuses root";
        system.Administrator = false;
        // Compared with the build's own answer, so the check holds both with and without the
        // engine built in.
        EXPECT_EQ(form.WebEngineAvailable(), WebEngineBuilt());
        // The page is opened while the engine counts as unavailable, whatever the build includes.
        system.Administrator = true;
        form.CategoryView->SelectCategoryNode(70001);
    }
    auto *standIn = panel.WebPanel ? panel.WebPanel->findChild<QWidget *>("WebBrowserStandIn") : nullptr;
    ASSERT_TRUE(standIn);
    auto *address = standIn->findChild<QLabel *>("WebAddressLabel");
    auto *open = standIn->findChild<QPushButton *>("WebOpenButton");
    // For a web node SaveTo holds the page's address, where an ordinary category keeps its folder.
    const QString page = form.Categories()->FindNode(70001)->SaveTo + "?country=UKR";
    EXPECT_EQ(address->text(), page);
    EXPECT_EQ(open->text(), "Open in browser");
    EXPECT_TRUE(launcher.Opened.isEmpty()) << "the user opens it";
    open->click();
    ASSERT_EQ(launcher.Opened.size(), 1);
    EXPECT_EQ(launcher.Opened[0].toString(), page);

    LogCapture log;
    // Finding mirrors needs a post, which a plain address cannot carry, so it is logged and not
    // offered. The local file is not offered either, and the next click opens the earlier page a
    // second time.
    form.OpenFindMirrorsPageForUrl(QStringLiteral("http://127.0.0.1/a.zip"));
    form.NavigateWebPanel(QStringLiteral("file:///etc/passwd"), QString());
    open->click();
    CoreState().CountryCode = savedCountry;
    EXPECT_EQ(launcher.Opened.size(), 2);
    EXPECT_EQ(launcher.Opened.last().toString(), page) << "the page shown before stays";
    EXPECT_EQ(address->text(), page);
    EXPECT_TRUE(log.contains(PortalSite().PortalFileURL + " is a form")) << log.Messages.join('\n').toStdString();
}

TEST_F(WebPanel, CtrlF4ClosesThePageAsTheCloseButtonDoes)
{
    form.CategoryView->SelectCategoryNode(35);
    form.CategoryView->SelectCategoryNode(70001);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The key press is simulated and no real Ctrl key is down, so the shortcuts' own source of
    // modifiers is made to report it.
    form.FormShortcuts->KeyboardState = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
    // Sent to the native window, so the key takes the route of real input, which is why the window
    // had to be active first.
    QTest::keyClick(form.windowHandle(), Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(shown(), 35);
}

TEST_F(WebPanel, ANewSkinSizesThePanelsToolbarToTheSkinsToolbarBackground)
{
    form.CategoryView->SelectCategoryNode(70001);
    // Width and height differ so that a size wrongly taken from the width would show. The height
    // of 30 gives the toolbar's height and square 30 by 30 buttons, and the header is 5 higher,
    // 35.
    QPixmap background(40, 30);
    background.fill(Qt::gray);
    form.MainToolBar->Images.ToolbarBackground = background;
    form.Skin->ApplySkinToWindow();
    EXPECT_EQ(panel.Header->height(), 35);
    EXPECT_EQ(panel.WebToolBar->height(), 30);
    for (QAction *action : panel.WebToolBar->actions()) {
        // An action has a widget only where the toolbar made one for it, so those without are
        // passed over.
        if (QWidget *button = panel.WebToolBar->widgetForAction(action)) {
            EXPECT_EQ(button->size(), QSize(30, 30));
        }
    }
}
