// The add-download window's size probe against nginx on 127.0.0.1: what the label and its hint show, the
// redirect's name in the caption and the category, when a probe starts, and which results are dropped.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "dialogs/FileInfoF.h"
#include "downloads/MyNodes.h"
#include "fakes/FakeMainForm.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "support/EventLoop.h"
#include "support/PeerServer.h"
#include "support/ScriptedServer.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int boundMs = 30000;

PeerOptions webOptions()
{
    PeerOptions options;
    options.extraConfig = "access_log @DIR@/access.log combined;\n"
                          "location /noranges/ { alias @DIR@/www/; max_ranges 0; }\n"
                          "location = /get { return 301 /files/archive%20one.zip; }\n"
                          "location = /get-missing { return 301 /files/none.zip; }\n"
                          "location /protected/ { alias @DIR@/www/; auth_basic \"files\"; "
                          "auth_basic_user_file @DIR@/www/users; }\n"
                          "location = /protected-away { return 302 http://localhost:@PORT@/s1025.bin; }\n";
    return options;
}

} // namespace

class FileInfoProbeTest : public ::testing::Test
{
protected:
    FileInfoProbeTest()
    {
        mainForm.ProgrammOptions = &options;
        options.DefaultSaveFolder = folders.root() + u"dl/"_s;
        options.UseSubFolderType = 1;
        options.IGetFileInfoSize = true;
        const std::pair<int, const char *> texts[] = {
            {30300, "Add download"}, {30382, "Size %1"}, {30383, "%1 bytes"},  {30384, "Resumable"},
            {30385, "Modified %1"},  {30386, "Type %1"}, {30387, "Server %1"}, {30388, "Name %1"}};
        for (const auto &[id, text] : texts)
            mainForm.LanguageTexts[{TLanguageSection::OtherForms, id}] = QString::fromUtf8(text);
        services.MainWindow.CategoryTree = &categories;
        web.writeDocument(u"s1024.bin"_s, QByteArray(1024, 'a'));
        web.writeDocument(u"s1025.bin"_s, QByteArray(1025, 'b'));
        web.writeDocument(u"files/archive one.zip"_s, QByteArray(5000, 'z'));
        web.writeDocument(u"users"_s, "ann:{PLAIN}secret\n");
    }
    QString at(const QString &path) const { return u"http://127.0.0.1:%1/"_s.arg(web.port()) + path; }
    void open(const QString &url)
    {
        form.Execute(TAddRequest{.URL = url, .Modeless = true});
        ASSERT_TRUE(form.isVisible());
    }
    // Runs the events until the probe out has answered.
    void awaitProbe()
    {
        ASSERT_TRUE(waitUntil([this] { return !form.ProbeRunning; }, boundMs));
    }
    void typeURL(const QString &url)
    {
        form.URLComboBox->lineEdit()->setText(url);
        emit form.URLComboBox->lineEdit()->textEdited(url);
    }
    QString hint() const { return form.SizeLabel->toolTip(); }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    TMyNodeList categories{folders.root() + u"nodelist.xml"_s, QStringLiteral(TARVELO_SOURCE_DIR "/data/"),
                           u"/dl/"_s};
    PeerServer web{PeerServer::Nginx, webOptions()};
    TFileInfoForm form{mainForm};
};

TEST_F(FileInfoProbeTest, OnlyAFileAbove1024BytesShowsItsSizeWithTheExactCountAndResumeSupport)
{
    ASSERT_TRUE(web.started());
    const struct
    {
        const char *path;
        bool shown;
        const char *hint;
    } cases[] = {
        {"s1024.bin", false, ""},
        {"s1025.bin", true, "Resumable\n1 025 bytes\nModified "},
        {"noranges/s1025.bin", true, "1 025 bytes\nModified "},
        {"missing.bin", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        open(at(QLatin1String(c.path)));
        awaitProbe();
        EXPECT_EQ(form.SizeLabel->isVisible(), c.shown);
        if (!c.shown) {
            EXPECT_TRUE(hint().isEmpty());
            continue;
        }
        EXPECT_TRUE(hint().startsWith(QLatin1String(c.hint))) << hint().toStdString();
        EXPECT_EQ(form.SizeLabel->text(), u"Size 1025"_s);
        EXPECT_TRUE(hint().endsWith(u"Type application/octet-stream"_s)) << hint().toStdString();
        EXPECT_EQ(form.ProbeResultURL, at(QLatin1String(c.path)));
        EXPECT_FALSE(hint().contains(u"Server"_s));
    }
}

// The size shown is the one length the answer frames: a length that is no plain number shows none, one
// length listed twice is that length.
TEST_F(FileInfoProbeTest, OnlyALengthTheAnswerFramesIsShown)
{
    const struct
    {
        const char *lengths;
        bool shown;
    } cases[] = {{"+5000", false}, {"5000, 5000", true}, {"2000\r\nContent-Length: 5000", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lengths);
        ScriptedServer server(ServerScript().expectRequest().write(
            "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray(c.lengths) + "\r\n\r\n"));
        open(u"http://127.0.0.1:%1/file.bin"_s.arg(server.port()));
        awaitProbe();
        EXPECT_EQ(form.SizeLabel->isVisible(), c.shown);
        EXPECT_EQ(form.SizeLabel->text(), c.shown ? u"Size 5000"_s : QString());
    }
}

TEST_F(FileInfoProbeTest, ARedirectedFileShowsItsServerAndNameWhichTakeTheCaptionAndTheCategory)
{
    ASSERT_TRUE(web.started());
    open(at(u"get"_s));
    awaitProbe();
    ASSERT_TRUE(form.SizeLabel->isVisible());
    EXPECT_TRUE(hint().contains(u"5 000 bytes\n"_s)) << hint().toStdString();
    EXPECT_TRUE(hint().endsWith(u"\nServer 127.0.0.1\nName archive one.zip"_s)) << hint().toStdString();
    EXPECT_EQ(form.ProbeFileName, u"archive one.zip"_s);
    EXPECT_EQ(form.windowTitle(), u"Add download - archive one.zip"_s);
    EXPECT_EQ(form.SelectedCategoryID(), 22);
    EXPECT_EQ(form.SaveToComboBox->currentText(), categories.FindNode(22)->SaveTo);
    EXPECT_TRUE(form.MigTimer->isActive());

    // A category the user picked stays.
    open(at(u"get"_s));
    form.SelectCategory(24);
    form.CategoryComboBoxExChange(true);
    const QString folder = form.SaveToComboBox->currentText();
    awaitProbe();
    EXPECT_TRUE(form.SizeLabel->isVisible());
    EXPECT_EQ(form.SelectedCategoryID(), 24);
    EXPECT_EQ(form.SaveToComboBox->currentText(), folder);
}

TEST_F(FileInfoProbeTest, TypingProbesAtTheSecondTickAfterTheLastKeyAndLeavingTheBoxAtOnce)
{
    ASSERT_TRUE(web.started());
    options.IGetFileInfoSize = false;
    open(at(u"s1024.bin"_s));
    options.IGetFileInfoSize = true;
    EXPECT_FALSE(form.ProbeRunning);

    typeURL(at(u"s102"_s));
    form.ThreadedTimerTimer();
    typeURL(at(u"s1025.bin"_s));
    EXPECT_TRUE(form.ThreadedTimer->isActive());
    form.ThreadedTimerTimer();
    EXPECT_FALSE(form.ProbeRunning);
    form.ThreadedTimerTimer();
    EXPECT_TRUE(form.ProbeRunning);
    EXPECT_FALSE(form.ThreadedTimer->isActive());
    EXPECT_EQ(form.ProbedURL, at(u"s1025.bin"_s));
    awaitProbe();
    EXPECT_TRUE(form.SizeLabel->isVisible());

    // Another URL hides the label; the one it was found for shows it again without a new probe.
    typeURL(at(u"other.bin"_s));
    EXPECT_FALSE(form.SizeLabel->isVisible());
    typeURL(at(u"s1025.bin"_s));
    EXPECT_TRUE(form.SizeLabel->isVisible());
    EXPECT_FALSE(form.ProbeRunning);

    // Leaving the box probes at once.
    form.URLComboBox->setFocus();
    typeURL(at(u"get"_s));
    form.CategoryComboBoxEx->setFocus();
    EXPECT_TRUE(form.ProbeRunning);
    awaitProbe();
    EXPECT_EQ(form.ProbeResultURL, at(u"get"_s));
}

TEST_F(FileInfoProbeTest, OtherSchemesVideoPagesAndPropertiesAreNeverProbed)
{
    ASSERT_TRUE(web.started());
    for (const QString &url : {u"ftp://127.0.0.1/file.zip"_s, u"https://www.youtube.com/watch?v=abc"_s,
                               u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"_s}) {
        SCOPED_TRACE(url.toStdString());
        open(url);
        EXPECT_FALSE(form.ProbeRunning);
        EXPECT_EQ(form.ProbedURL, url);
    }
    TDownloadFileData record(0, nullptr, &options, false);
    record.SetURL(at(u"s1025.bin"_s));
    form.Execute(TAddRequest{.DownloadData = &record, .Modeless = true});
    form.StartSizeProbe();
    form.URLComboBoxExit();
    EXPECT_FALSE(form.ProbeRunning);
    EXPECT_TRUE(form.ProbedURL.isEmpty());
}

TEST_F(FileInfoProbeTest, AResultForAnotherURLOrAFreedWindowChangesNothing)
{
    ASSERT_TRUE(web.started());
    open(at(u"s1025.bin"_s));
    typeURL(at(u"s1024.bin"_s));
    awaitProbe();
    EXPECT_FALSE(form.SizeLabel->isVisible());
    EXPECT_TRUE(form.ProbeResultURL.isEmpty());

    auto *freed = new TFileInfoForm(mainForm);
    freed->Execute(TAddRequest{.URL = at(u"slow/sample.bin"_s), .Modeless = true});
    ASSERT_TRUE(freed->ProbeRunning);
    delete freed;
    // The request still answers; its result must find no window.
    open(at(u"slow/sample.bin"_s));
    awaitProbe();
    EXPECT_TRUE(form.SizeLabel->isVisible());
}

TEST_F(FileInfoProbeTest, ClickingTheLabelOpensTheOptionsAndHidesItWhenTheProbeWasSwitchedOff)
{
    ASSERT_TRUE(web.started());
    open(at(u"s1025.bin"_s));
    awaitProbe();
    ASSERT_TRUE(form.SizeLabel->isVisible());
    mainForm.WhileOptionsShown = [this](int) { options.IGetFileInfoSize = false; };
    form.SizeLabelMouseUp();
    EXPECT_EQ(mainForm.Calls, QStringList{u"ShowOptionsDialog(14)"_s});
    EXPECT_FALSE(form.SizeLabel->isVisible());
}

TEST_F(FileInfoProbeTest, TheProbeSendsRefererAndUserAgentButLeavesOutTextsWithLineBreaks)
{
    ASSERT_TRUE(web.started());
    options.UserAgent = u"ProbeAgent/1"_s;
    form.Execute(
        TAddRequest{.URL = at(u"s1025.bin"_s), .Referer = u"http://127.0.0.1/page"_s, .Modeless = true});
    awaitProbe();
    EXPECT_TRUE(form.SizeLabel->isVisible());
    EXPECT_TRUE(web.accessLog().contains(
        "\"HEAD /s1025.bin HTTP/1.1\" 200 0 \"http://127.0.0.1/page\" \"ProbeAgent/1\""))
        << web.accessLog().toStdString();

    form.RefererEdit->setText(u"http://127.0.0.1/page\nInjected: 1"_s);
    form.Cookies = u"a=1\r\nInjected: 2"_s;
    typeURL(at(u"noranges/s1025.bin"_s));
    form.URLComboBoxExit();
    awaitProbe();
    EXPECT_TRUE(form.SizeLabel->isVisible());
    EXPECT_TRUE(
        web.accessLog().contains("\"HEAD /noranges/s1025.bin HTTP/1.1\" 200 0 \"-\" \"ProbeAgent/1\""))
        << web.accessLog().toStdString();
}

TEST_F(FileInfoProbeTest, TheProbeGoesThroughTheProxyTheOptionsChooseForTheURL)
{
    ASSERT_TRUE(web.started());
    PeerServer tinyproxy(PeerServer::Tinyproxy);
    ASSERT_TRUE(tinyproxy.started());
    TProxyList proxies(folders.root() + u"plsh.dat"_s);
    proxies.AddRecord(BuildProxyRecordLine(
        proxies.NextID, TProxyEntry{.Server = u"127.0.0.1"_s, .Port = tinyproxy.port(), .ProxyType = 0}));
    services.MainWindow.Proxies = &proxies;
    options.UseHTTPProxy = true;
    options.HTTPProxyServerID = proxies.GetIDAt(0);

    open(at(u"s1025.bin"_s));
    awaitProbe();
    EXPECT_TRUE(form.SizeLabel->isVisible());
    const QByteArray relayed = tinyproxy.logFile(u"tinyproxy.log"_s);
    EXPECT_TRUE(relayed.contains("HEAD " + at(u"s1025.bin"_s).toUtf8())) << relayed.toStdString();
}

TEST_F(FileInfoProbeTest, AnAddressTheVideoToolResolvesIsProbedOnlyWhileTheVideoServicesAreOff)
{
    ASSERT_TRUE(web.started());
    services.Integration.YtdlURLs = true;
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        services.Integration.VideoServicesOn = on;
        open(at(u"s1025.bin"_s));
        EXPECT_EQ(form.ProbeRunning, !on);
        awaitProbe();
        EXPECT_EQ(form.SizeLabel->isVisible(), !on);
    }
}

// The address's login goes with the probe's first request, so the server refuses nothing; a redirect to
// another origin takes it no further.
TEST_F(FileInfoProbeTest, TheProbeSendsTheAddressesLoginAtOnceAndOnlyToItsOrigin)
{
    ASSERT_TRUE(web.started());
    const QString login = u"http://ann:secret@127.0.0.1:%1/"_s.arg(web.port());
    open(login + u"protected/s1025.bin"_s);
    awaitProbe();
    EXPECT_TRUE(form.SizeLabel->isVisible());
    open(login + u"protected-away"_s);
    awaitProbe();
    EXPECT_TRUE(form.SizeLabel->isVisible());

    const QByteArray log = web.accessLog();
    EXPECT_TRUE(log.contains("- ann [") && log.contains("\"HEAD /protected/s1025.bin HTTP/1.1\" 200 "))
        << log.toStdString();
    EXPECT_FALSE(log.contains("\" 401 ")) << log.toStdString();
    for (const QByteArray &line : log.split('\n')) {
        if (line.contains("\"HEAD /s1025.bin ")) {
            EXPECT_TRUE(line.contains(" - - [")) << line.toStdString();
        }
    }
}
