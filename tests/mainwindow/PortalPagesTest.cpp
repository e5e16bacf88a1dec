#include <QUrl>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "fakes/RecordingLauncher.h"
#include "foundation/PortalSite.h"

namespace {

// Without an embedded browser the desktop's browser gets the page, the form's fields in its query.
QString opened(const RecordingLauncher &launcher)
{
    return launcher.Opened.isEmpty() ? QString() : launcher.Opened.last().toString(QUrl::FullyEncoded);
}

} // namespace

TEST(PortalPages, OpinionsAndMirrorsAskForTheAddressThePortalKnowsTheDownloadBy)
{
    CreatedForm created;
    TMainForm &form = created.form();
    const QString file = PortalSite().PortalFileURL;
    ASSERT_TRUE(file.startsWith(QStringLiteral("http://")));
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
        RecordingLauncher launcher;
        form.OpenReadCommentsPage(download.ID);
        EXPECT_EQ(opened(launcher), file + u'?' + c.comments);
        form.OpenFindMirrorsPage(download.ID);
        EXPECT_EQ(opened(launcher), file + QStringLiteral("?did=%1&").arg(download.ID) + c.mirrors);
    }
    RecordingLauncher launcher;
    form.OpenReadCommentsPage(999);
    form.OpenFindMirrorsPage(999);
    EXPECT_TRUE(launcher.Opened.isEmpty()) << "an unknown download opens nothing";
}

TEST(PortalPages, TheMirrorSearchForAnAddressNotAddedYetCarriesTheEncodedAddress)
{
    CreatedForm created;
    RecordingLauncher launcher;
    created.form().OpenFindMirrorsPageForUrl(QStringLiteral("http://127.0.0.1/a b.zip?x=1&y=2"));
    EXPECT_EQ(opened(launcher),
              PortalSite().PortalFileURL + QStringLiteral("?url=http%3A%2F%2F127.0.0.1%2Fa+b.zip%3Fx%3D1%26y%3D2"));
}

TEST(PortalPages, APageWithoutFormCarriesTheCountryAndOnlyWebAddressesOpen)
{
    CreatedForm created;
    TMainForm &form = created.form();
    const QString savedCountry = std::exchange(CoreState().CountryCode, QStringLiteral("UKR"));
    RecordingLauncher launcher;
    form.NavigateWebPanel(QStringLiteral("http://portal.example/news/"), QString());
    form.NavigateWebPanel(QStringLiteral("https://portal.example/s?x=1"), QString());
    form.NavigateWebPanel(QStringLiteral("file:///etc/passwd"), QStringLiteral("a=1"));
    form.NavigateWebPanel(QString(), QStringLiteral("a=1"));
    CoreState().CountryCode = savedCountry;
    ASSERT_EQ(launcher.Opened.size(), 2);
    EXPECT_EQ(launcher.Opened[0].toString(), "http://portal.example/news/?country=UKR");
    EXPECT_EQ(launcher.Opened[1].toString(), "https://portal.example/s?x=1&country=UKR");
}
