#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "fakes/FakeSystemFacilities.h"
#include "mainwindow/CategoryTreeView.h"
#include "fakes/RecordingLauncher.h"
#include "foundation/PortalSite.h"

namespace {

// The last page the web panel's browser was asked for.
TWebRequest lastRequest(const TMainForm &form)
{
    const auto *browser = dynamic_cast<const FakeWebBrowser *>(form.WebPanel->Browser());
    return browser && !browser->Requests.isEmpty() ? browser->Requests.last() : TWebRequest();
}

} // namespace

TEST(PortalPages, OpinionsAndMirrorsAskForTheAddressThePortalKnowsTheDownloadBy)
{
    CreatedForm created;
    TMainForm &form = created.form();
    const QString file = PortalSite().PortalFileURL;
    ASSERT_TRUE(file.startsWith(QStringLiteral("https://")));
    struct Case
    {
        const char *name;
        QString rurlfdt, referer;
        int uytdl;
        QString comments, mirrors; // the query after the id's "did=N&"
    };
    const Case cases[] = {
        {"the URL", "", "", 0, "readcomments=1&url=http%3A%2F%2F127.0.0.1%2Ffile1.bin",
         "url=http%3A%2F%2F127.0.0.1%2Ffile1.bin"},
        {"the video page address before the URL", "http://v.example/p?a=1", "", 0,
         "readcomments=1&url=http%3A%2F%2Fv.example%2Fp%3Fa%3D1", "url=http%3A%2F%2Fv.example%2Fp%3Fa%3D1"},
        {"opinions on the video tool's page, without its no-redirect mark", "http://v.example/p",
         "http://w.example/watch?v=9&noredirect=1", 1, "readcomments=1&url=http%3A%2F%2Fw.example%2Fwatch%3Fv%3D9",
         "url=http%3A%2F%2Fv.example%2Fp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDownloadFileData &download = addDownload(form);
        download.rurlfdt = c.rurlfdt;
        download.Referer = c.referer;
        download.uytdl = c.uytdl;
        download.SetURL(QStringLiteral("http://127.0.0.1/file1.bin"));
        form.OpenReadCommentsPage(download.ID);
        EXPECT_EQ(lastRequest(form).URL, file);
        EXPECT_EQ(lastRequest(form).PostData, c.comments.toUtf8());
        form.OpenFindMirrorsPage(download.ID);
        EXPECT_EQ(lastRequest(form).URL, file);
        EXPECT_EQ(lastRequest(form).PostData, QStringLiteral("did=%1&").arg(download.ID).toUtf8() + c.mirrors.toUtf8());
    }
    const qsizetype pages = webPages(form).size();
    form.OpenReadCommentsPage(999);
    form.OpenFindMirrorsPage(999);
    EXPECT_EQ(webPages(form).size(), pages) << "an unknown download opens nothing";
}

TEST(PortalPages, TheMirrorSearchForAnAddressNotAddedYetCarriesTheEncodedAddress)
{
    CreatedForm created;
    created.form().OpenFindMirrorsPageForUrl(QStringLiteral("http://127.0.0.1/a b.zip?x=1&y=2"));
    EXPECT_EQ(lastRequest(created.form()).URL, PortalSite().PortalFileURL);
    EXPECT_EQ(lastRequest(created.form()).PostData, "url=http%3A%2F%2F127.0.0.1%2Fa+b.zip%3Fx%3D1%26y%3D2");
}

TEST(PortalPages, APageWithoutFormCarriesTheCountryAndOnlyWebAddressesOpen)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &parts) {
        parts.NewWebBrowser = [](QWidget *) { return std::unique_ptr<IWebBrowserControl>(); };
    });
    TMainForm &form = created.form();
    const QString savedCountry = std::exchange(CoreState().CountryCode, QStringLiteral("UKR"));
    RecordingLauncher launcher;
    QStringList shown;
    const auto navigate = [&](const QString &url, const QString &postData) {
        // Without the web engine: the program runs as root.
        FakeSystemFacilities system;
        system.Administrator = true;
        form.NavigateWebPanel(url, postData);
        shown.append(form.WebPanel->WebPanel->findChild<QLabel *>("WebAddressLabel")->text());
    };
    navigate(QStringLiteral("http://portal.example/news/"), QString());
    navigate(QStringLiteral("https://portal.example/s?x=1"), QString());
    navigate(QStringLiteral("file:///etc/passwd"), QString());
    navigate(QString(), QStringLiteral("a=1"));
    CoreState().CountryCode = savedCountry;
    EXPECT_EQ(shown, (QStringList{"http://portal.example/news/?country=UKR", "https://portal.example/s?x=1&country=UKR",
                                  "https://portal.example/s?x=1&country=UKR", "https://portal.example/s?x=1&country=UKR"}));
    form.WebPanel->WebPanel->findChild<QPushButton *>("WebOpenButton")->click();
    ASSERT_EQ(launcher.Opened.size(), 1);
    EXPECT_EQ(launcher.Opened[0].toString(), "https://portal.example/s?x=1&country=UKR");
}

namespace {

// A download the portal may hear of: a file of a public server, over 200000 bytes.
TDownloadFileData &reportedDownload(TMainForm &form)
{
    TDownloadFileData &download = addDownload(form);
    download.SetURL(QStringLiteral("http://files.example.org/b.zip"));
    download.Size = 300000;
    return download;
}

QList<TWebRequest> requests(const TMainForm &form)
{
    const auto *browser = dynamic_cast<const FakeWebBrowser *>(form.WebPanel->Browser());
    return browser ? browser->Requests : QList<TWebRequest>();
}

} // namespace

TEST(PortalPages, MirrorsAndTheSameFileSearchAskThePortalOrNothing)
{
    CreatedForm created;
    TMainForm &form = created.form();
    form.CategoryView->SelectCategoryNode(70001);
    const QString savedCountry = std::exchange(CoreState().CountryCode, QStringLiteral("UKR"));
    const TPortalSite &site = PortalSite();
    TDownloadFileData &reported = reportedDownload(form);
    TDownloadFileData &local = addDownload(form);
    local.SetURL(QStringLiteral("http://127.0.0.1/a.zip"));
    local.Size = 1234;
    TDownloadFileData &unsized = addDownload(form);
    unsized.SetURL(QStringLiteral("http://127.0.0.1/c.zip"));
    TDownloadFileData &nameless = addDownload(form);
    nameless.SetURL(QStringLiteral("http://127.0.0.1/"));
    nameless.Size = 5;
    struct Case
    {
        const char *name;
        std::function<void()> call;
        QString url, body; // no url: nothing asked
    };
    const Case cases[] = {
        {"mirrors", [&] { form.OpenFindMirrorsPage(reported.ID); }, site.PortalFileURL,
         QStringLiteral("did=%1&url=http%3A%2F%2Ffiles.example.org%2Fb.zip").arg(reported.ID)},
        {"the same file", [&] { form.SearchSameFile(local.ID); },
         site.PortalSearchURL + "?st=4&ss=a.zip&wantsize=1234&country=UKR", ""},
        {"the same file of unknown size", [&] { form.SearchSameFile(unsized.ID); },
         site.PortalSearchURL + "?st=4&ss=c.zip&country=UKR", ""},
        {"an address without a file name", [&] { form.SearchSameFile(nameless.ID); }, "", ""},
        {"an unknown download", [&] { form.SearchSameFile(999); }, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = requests(form).size();
        c.call();
        const QList<TWebRequest> asked = requests(form).mid(before);
        if (c.url.isEmpty()) {
            EXPECT_TRUE(asked.isEmpty()) << asked.value(0).URL.toStdString();
            continue;
        }
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].URL, c.url);
        EXPECT_EQ(asked[0].PostData, c.body.toUtf8());
    }
    const auto *browser = dynamic_cast<const FakeWebBrowser *>(form.WebPanel->Browser());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->Calls.last(), "FocusDocument") << "the search result has the keyboard";
    CoreState().CountryCode = savedCountry;
}

TEST(PortalPages, WithoutTheWebEngineTheSameFileSearchOpensInTheUsersBrowser)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &parts) {
        parts.NewWebBrowser = [](QWidget *) { return std::unique_ptr<IWebBrowserControl>(); };
    });
    TMainForm &form = created.form();
    {
        // No web engine: the program runs as root.
        FakeSystemFacilities system;
        system.Administrator = true;
        form.WebPanel->CreateWebPanel();
    }
    const QString savedCountry = std::exchange(CoreState().CountryCode, QStringLiteral("UKR"));
    TDownloadFileData &download = addDownload(form);
    download.SetURL(QStringLiteral("http://127.0.0.1/a.zip"));
    download.Size = 1234;
    const qint32 shown = form.CategoryView->ShowingCategoryID();
    RecordingLauncher launcher;
    form.SearchSameFile(download.ID);
    CoreState().CountryCode = savedCountry;
    ASSERT_EQ(launcher.Opened.size(), 1);
    EXPECT_EQ(launcher.Opened[0].toString(), PortalSite().PortalSearchURL + "?st=4&ss=a.zip&wantsize=1234&country=UKR");
    EXPECT_EQ(form.CategoryView->ShowingCategoryID(), shown) << "the list stays";
}

// The portal hears of a download by its address, never by the password in it.
TEST(PortalPages, ThePortalIsAskedForAnAddressWithoutItsPassword)
{
    CreatedForm created;
    TMainForm &form = created.form();
    TDownloadFileData &download = addDownload(form);
    download.SetURL(QStringLiteral("ftp://walker:s3cret@files.example.org/b.zip"));
    const QByteArray address = "ftp%3A%2F%2Fwalker@files.example.org%2Fb.zip";
    struct Case
    {
        const char *name;
        std::function<void()> call;
        QByteArray body;
    };
    const Case cases[] = {
        {"the opinions", [&] { form.OpenReadCommentsPage(download.ID); }, "readcomments=1&url=" + address},
        {"the mirrors", [&] { form.OpenFindMirrorsPage(download.ID); },
         QStringLiteral("did=%1&url=").arg(download.ID).toUtf8() + address},
        {"the mirrors of an address not added yet",
         [&] { form.OpenFindMirrorsPageForUrl(QStringLiteral("ftp://walker:s3cret@files.example.org/b.zip")); },
         "url=" + address},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        EXPECT_EQ(lastRequest(form).URL, PortalSite().PortalFileURL);
        EXPECT_EQ(lastRequest(form).PostData, c.body);
    }
}
