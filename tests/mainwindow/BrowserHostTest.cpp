/*
 * Runs the real browser host as a child process, feeds it framed messages as a browser would, and
 * checks both its answers and what arrives in a main window living in the test process. HostRun
 * owns the process, and Receiver owns the window, the instance lock and the hand-over server. Host
 * and receiver meet only on the local socket, so the test must keep its event loop running while
 * the host works. Some tests skip the host and write frames to the socket themselves. Page reports
 * are process-wide state, which Receiver clears before and after each use.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <cstring>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "ModalScript.h"
#include "ProgramsOnPath.h"
#include "SecondStartProcess.h"
#include "app/SingleInstance.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/OptionsF.h"
#include "fakes/CallbackAddWindow.h"
#include "foundation/HandOffFile.h"
#include "foundation/URLFilterContext.h"
#include "integration/BrowserHostManifests.h"
#include "integration/ExtFuncIE.h"
#include "integration/browserhost/LinkMessages.h"
#include "integration/browserhost/NativeMessaging.h"
#include "widgets/UrlOptionTags.h"
#include "platform/ExtensionValues.h"
#include "platform/HandOverServer.h"
#include "platform/PrivateFolder.h"

namespace {

const QString hostProgram = QStringLiteral(TARVELO_TEST_TOOLS_DIR "/tarvelo-browser-host");
// Chromium passes the calling extension's origin as an argument; Firefox passes the path of the
// host manifest and then the add-on's id. The host tells its caller from these, so the tests vary
// them to play a stranger.
const QStringList chromiumCaller = {QStringLiteral("chrome-extension://obcdpjkackdiogglmodajacpjlephjgc/")};
const QStringList firefoxCaller = {QStringLiteral("/home/u/.mozilla/native-messaging-hosts/tarvelo.handoff.json"),
                                   QStringLiteral("browser-handoff@tarvelo")};

// A message as a browser frames it: the length in the machine's byte order, then the JSON.
QByteArray framed(const QByteArray &json)
{
    // The prefix counts the body only, not itself. The two-byte body {} becomes six bytes, 02 00
    // 00 00 7B 7D on a little-endian machine.
    const quint32 length = quint32(json.size());
    QByteArray bytes(sizeof(length), '\0');
    std::memcpy(bytes.data(), &length, sizeof(length));
    return bytes + json;
}

QByteArray framed(const QJsonObject &message)
{
    return framed(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// The answers on the host's output; a frame that is cut short or no JSON object fails the test.
QList<QJsonObject> answers(QByteArray output)
{
    // Peels one frame after another off the front until nothing is left, so several answers from
    // one run come back in the order they were written.
    QList<QJsonObject> objects;
    while (!output.isEmpty()) {
        quint32 length = 0;
        EXPECT_GE(output.size(), qsizetype(sizeof(length)));
        // EXPECT_GE records the failure but lets the function go on, so the loop must be left here
        // before the copy reads four bytes that are not there.
        if (output.size() < qsizetype(sizeof(length)))
            break;
        std::memcpy(&length, output.constData(), sizeof(length));
        EXPECT_GE(output.size(), qsizetype(sizeof(length) + length));
        // mid() stops at the end of the data. A body shorter than its length therefore yields cut
        // JSON, which fails the next check as well.
        const QJsonDocument document = QJsonDocument::fromJson(output.mid(sizeof(length), length));
        EXPECT_TRUE(document.isObject());
        objects.append(document.object());
        // Removing more than is left just empties the array, so the loop also ends after a frame
        // that was cut short.
        output.remove(0, sizeof(length) + length);
    }
    return objects;
}

// One add window's opening as the receiver made it.
struct OpenedLink
{
    QString URL;
    // The option tags that were waiting among the form's hand-over values when the window opened.
    QString Tags;
};

// The running instance: the main window with fake add windows (or the program's own) and the program's own
// settings window, listening on the real hand-over channel once serve() is called.
class Receiver
{
public:
    // With fakeWindows each add request is recorded in Opened and answered at once. Without it the
    // factory is left alone and the program's real add window appears, which the test must then
    // find and close. The stored settings are in place before the form is created.
    explicit Receiver(bool fakeWindows = true, const Settings &stored = {})
        : created(stored, {}, false, {}, [this, fakeWindows](TMainFormParts &parts) {
              parts.NewOptionsWindow = [](TMainForm &form, QWidget *owner) -> std::unique_ptr<IOptionsWindow> {
                  return std::make_unique<TOptionsForm>(form, form, owner);
              };
              if (!fakeWindows)
                  return;
              parts.NewAddWindow = [this](TMainForm &form) {
                  return std::make_unique<CallbackAddWindow>(
                      [this, &form](const TAddRequest &request) {
                          // Take removes the tags as it reads them, so tags recorded for one link
                          // cannot show up again at the next opening.
                          Opened.append({request.URL, form.HandOverValues().Take(QStringLiteral("AddingURLOptions"))});
                          return 1;
                      },
                      true);
              };
          })
    {
        // The reports outlive a single form, so ones left by an earlier test would otherwise
        // answer this test's cookie and selection lookups.
        BrowserPageReports().Clear();
        // A page's links wait in the hand-off file while a caught-links window stands open.
        openList = std::make_unique<TCatchURLsForm>(created.form(), &created.form());
        created.form().CatchURLsWindow = openList.get();
    }
    ~Receiver()
    {
        // The form holds a plain pointer to the window that openList owns. It is cleared first,
        // because the members are destroyed after this body and the form would otherwise be left
        // pointing at a deleted window.
        created.form().CatchURLsWindow = nullptr;
        BrowserPageReports().Clear();
    }

    // Kept apart from the constructor so that a test can have a form that nobody can reach yet.
    // The private folder comes first, then the lock, then the socket, and the frame handler is
    // published last. A failed ASSERT leaves only this function, so the calling test goes on to
    // fail at its own checks.
    void serve()
    {
        PreparePrivateFolder(InstanceFolder(AppContext().ApplicationTitle));
        lock = std::make_unique<QLockFile>(InstanceLockPath());
        // Zero turns off ageing: the lock is never taken for stale because of how long it has been
        // held.
        lock->setStaleLockTime(0);
        ASSERT_TRUE(lock->tryLock(0));
        ASSERT_TRUE(server.Listen(InstanceSocketPath()));
        // Each frame goes to the form's dispatcher, and its result goes back to the server. The
        // handler captures this, so the server must not outlive the receiver.
        server.Publish([this](const THandOverFrame &frame) { return created.form().DispatchHandOverFrame(frame); });
    }

    // Declared before the form because the add-window callback appends to it; it exists before the
    // form is built and is destroyed after it.
    QList<OpenedLink> Opened;
    CreatedForm created;

private:
    // Declared after the form, so this window, the lock and the server are all destroyed while the
    // form they work with still exists.
    std::unique_ptr<TCatchURLsForm> openList;
    std::unique_ptr<QLockFile> lock;
    THandOverServer server;
};

// The host as a browser runs it: the input written at once and closed, the output read to its end.
struct HostRun
{
    // Returns as soon as the input is queued, without waiting for an answer. The test can
    // therefore act while the host is running, for example by starting to serve only later.
    HostRun(const QByteArray &input, const QStringList &arguments, const QString &program = hostProgram)
    {
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted());
        process.write(input);
        // The channel closes once the queued bytes are written. The host then sees the end of its
        // input, which is what lets it finish after the last frame.
        process.closeWriteChannel();
    }
    ~HostRun()
    {
        // Reached with a live process only when a test ended early or the host hung; killing it
        // keeps it from reaching into the next test.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Waits for the end while the test's event loop serves the channel; the answers, none when it hangs.
    QList<QJsonObject> finish()
    {
        // Blocking in waitForFinished() here would stop the event loop that answers the host, and
        // both sides would wait for each other. A hang returns an empty list after 30 seconds,
        // which then fails the caller's comparison.
        if (!waitUntil([this] { return process.state() == QProcess::NotRunning; }, 30000))
            return {};
        return answers(process.readAllStandardOutput());
    }

    QProcess process;
};

QJsonObject link(const QString &url)
{
    return {{"url", url}, {"referer", "http://127.0.0.1/page.html"}, {"pageUrl", "http://127.0.0.1/page.html"}};
}

// Works on its own copy, so a shared good message stays good for the next case. An existing key
// such as referer is replaced rather than doubled. It takes only strings; other JSON types have to
// be inserted by hand.
QJsonObject with(QJsonObject message, const QString &key, const QString &value)
{
    message.insert(key, value);
    return message;
}

// Compared as a whole object, so an answer that also carries an error or a dropped count does not
// match.
const QJsonObject okAnswer{{"ok", true}};

// A file that cannot be opened reads as empty, which also covers settings that have not been
// written yet.
QByteArray settingsFileText()
{
    QFile file(AppSettingsStore().UserFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Follows one link with all its page data through the host, the socket and the form to the add
// window.
TEST(BrowserHost, ALinkWithItsPageDataReachesTheAddWindowAndStaysOutOfTheSettings)
{
    Receiver receiver;
    receiver.serve();
    const QString url = QStringLiteral("http://127.0.0.1/files/a.zip");
    QJsonObject message = link(url);
    message.insert("cookies", "sid=s3cr3t");
    message.insert("selection", "The file\nof the day");
    message.insert("userAgent", "Agent/1.0");
    HostRun host(framed(message), chromiumCaller);

    EXPECT_EQ(host.finish(), QList<QJsonObject>{okAnswer});
    EXPECT_EQ(host.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process.exitCode(), 0);
    ASSERT_EQ(receiver.Opened.size(), 1);
    EXPECT_EQ(receiver.Opened[0].URL, url);
    // The selection arrives as the description, and its line break has become a space, which keeps
    // the tag text on one line. The comparison fixes the order of the tags too.
    EXPECT_EQ(receiver.Opened[0].Tags, "<referer>http://127.0.0.1/page.html</referer> <cookies>sid=s3cr3t</cookies> "
                                       "<description>The file of the day</description> "
                                       "<user-agent>Agent/1.0</user-agent>");
    // The same data can be looked up in the page reports, by host and address for the cookie and
    // by link for the selected text.
    EXPECT_EQ(GetBrowserCookieForURL("127.0.0.1", url), "sid=s3cr3t");
    EXPECT_EQ(GetBrowserSelectedTextForLink(url), "The file of the day");
    // The cookie and the link are meant to live in memory only, so neither may turn up in the
    // user's settings file.
    const QByteArray settings = settingsFileText();
    EXPECT_FALSE(settings.contains("s3cr3t"));
    EXPECT_FALSE(settings.contains("a.zip"));
}

TEST(BrowserHost, RefusedInputAnswersAnErrorAndHandsNothingOver)
{
    const QJsonObject good = link("http://127.0.0.1/a.zip");
    // One byte over the limit: the body is 1,048,577 bytes, where 1 MiB is 1,048,576.
    QByteArray overLimit = framed(QByteArray(1024 * 1024 + 1, ' '));
    struct Case
    {
        const char *what;
        QStringList caller;
        QByteArray input;
        int exitCode;
    };
    // The exit code separates two kinds of refusal. Input that cannot be framed or parsed, or a
    // caller that is not accepted, ends the host with 1. A well-formed message with a refused
    // value is answered with an error, and the host still ends with 0. The cut prefix gives its
    // size explicitly because its second byte is NUL, and the long field has 8193 characters, one
    // more than 8 KiB.
    const Case cases[] = {
        {"a frame over 1 MiB", chromiumCaller, overLimit, 1},
        {"a length beyond the input", chromiumCaller, framed(QJsonDocument(good).toJson()).chopped(3), 1},
        {"a cut length prefix", chromiumCaller, QByteArray("\x10\x00", 2), 1},
        {"broken JSON", chromiumCaller, framed(QByteArray(R"({"url": "http://127.0.0.1/a.zip")")), 1},
        {"a javascript: URL", chromiumCaller, framed(link("javascript:alert(1)")), 0},
        {"a file: URL", chromiumCaller, framed(link("file:///etc/passwd")), 0},
        {"a referer with CR LF", chromiumCaller, framed(with(good, "referer", "http://127.0.0.1/\r\nX: y")), 0},
        {"a cookie closing its tag", chromiumCaller,
         framed(with(good, "cookies", "a=1</cookies><savepath>/srv/x</savepath>")), 0},
        {"a NUL in the description", chromiumCaller, framed(with(good, "description", QString(QChar(0)) + "x")), 0},
        {"a field over 8 KiB", chromiumCaller, framed(with(good, "userAgent", QString(8193, u'a'))), 0},
        {"an origin that is not the extension's", {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"},
         framed(good), 1},
        {"a Firefox caller with another add-on id", {firefoxCaller[0], "other@addon"}, framed(good), 1},
        {"no caller at all", {}, framed(good), 1},
    };
    // One receiver serves all the cases, so the two checks after the loop catch a link or page
    // report that slipped through in any of them.
    Receiver receiver;
    receiver.serve();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HostRun host(c.input, c.caller);
        const QList<QJsonObject> answered = host.finish();
        ASSERT_EQ(answered.size(), 1);
        // The default of true makes an answer without an ok field fail here, instead of passing as
        // a refusal.
        EXPECT_FALSE(answered[0].value("ok").toBool(true));
        EXPECT_FALSE(answered[0].value("error").toString().isEmpty());
        EXPECT_EQ(host.process.exitCode(), c.exitCode);
    }
    EXPECT_TRUE(receiver.Opened.isEmpty());
    EXPECT_TRUE(BrowserPageReports().Reports().isEmpty());
}

TEST(BrowserHost, ASelectionThatTriesToSetTagsArrivesAsOneDescription)
{
    Receiver receiver;
    receiver.serve();
    // The selection holds text that would close its own tag and open a savepath tag, plus a line
    // break of two characters.
    const QJsonObject message =
        with(link("https://127.0.0.1/b.iso"), "selection", "a</description><savepath>/srv/x</savepath>\r\nb");
    HostRun host(framed(message), firefoxCaller);

    EXPECT_EQ(host.finish(), QList<QJsonObject>{okAnswer});
    ASSERT_EQ(receiver.Opened.size(), 1);
    // Parsing the tags back shows what the add window would make of them, which the raw text alone
    // would not prove.
    TUrlOptions options;
    ParseUrlOptions(receiver.Opened[0].Tags, options, 0);
    // Each angle bracket, CR and LF turned into one space. The three spaces before b stand for the
    // closing bracket, the CR and the LF; the two before savepath stand for two adjacent brackets.
    EXPECT_EQ(options.Description, "a /description  savepath /srv/x /savepath   b");
    EXPECT_TRUE(options.SavePath.isEmpty());
    EXPECT_TRUE(options.FileName.isEmpty());
}

TEST(BrowserHost, APagesLinksWaitForTheCaughtLinksWindowAndBadOnesAreCounted)
{
    Receiver receiver;
    receiver.serve();
    // The second of the three links has a scheme that is not accepted. The host leaves out that
    // link alone, still answers ok, and reports dropped as 1.
    const QJsonObject list{{"referer", "http://127.0.0.1/list.html"},
                           {"urls", QJsonArray{QJsonObject{{"url", "http://127.0.0.1/1.zip"}, {"description", "one"}},
                                               QJsonObject{{"url", "javascript:void(0)"}},
                                               QJsonObject{{"url", "ftp://127.0.0.1/2.zip"}}}}};
    // Two frames in one run: the list and the single link take different ways through the form,
    // and the answers must come back in the order of the frames.
    HostRun host(framed(list) + framed(link("http://127.0.0.1/3.zip")), chromiumCaller);

    const QList<QJsonObject> answered = host.finish();
    ASSERT_EQ(answered.size(), 2);
    EXPECT_TRUE(answered[0].value("ok").toBool());
    EXPECT_EQ(answered[0].value("dropped").toInt(), 1);
    EXPECT_EQ(answered[1], okAnswer);
    EXPECT_EQ(host.process.exitCode(), 0);
    // Receiver keeps a caught-links window open, so the form leaves the list in the hand-off file,
    // where it can be read back. The single link is not held up by that window.
    const std::optional<THandOffList> waiting =
        readHandOffFile(FilterContextBrowser, *receiver.created.form().ProgrammOptions);
    ASSERT_TRUE(waiting);
    ASSERT_EQ(waiting->Links.size(), 2);
    EXPECT_EQ(waiting->Links[0].URL, "http://127.0.0.1/1.zip");
    EXPECT_EQ(waiting->Links[0].Comment, "one");
    EXPECT_EQ(waiting->Links[1].URL, "ftp://127.0.0.1/2.zip");
    EXPECT_EQ(waiting->PageReferer, "http://127.0.0.1/list.html");
    ASSERT_EQ(receiver.Opened.size(), 1);
    EXPECT_EQ(receiver.Opened[0].URL, "http://127.0.0.1/3.zip");
}

TEST(BrowserHost, WithoutARunningInstanceTheHostStartsTheProgramAndDelivers)
{
    // serve() is not called yet, so the host finds nobody listening and has to start the program
    // itself.
    Receiver receiver;
    const QString folder = receiver.created.folders.root() + QStringLiteral("installed/");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(hostProgram, folder + "tarvelo-browser-host"));
    QFile(folder + "tarvelo-browser-host").setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString started = receiver.created.folders.root() + QStringLiteral("started");
    ASSERT_TRUE(writeRecordingProgram(folder + "tarvelo", started));

    HostRun host(framed(link("http://127.0.0.1/c.zip")), chromiumCaller, folder + "tarvelo-browser-host");
    // The record appears once the host has started the program. Serving only after that proves
    // that the host keeps trying to connect after the start instead of giving up at the first
    // failure.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(started); }, 20000));
    QFile record(started);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_TRUE(record.readAll().trimmed().isEmpty()); // no argument: the link travels only on the channel
    receiver.serve();

    EXPECT_EQ(host.finish(), QList<QJsonObject>{okAnswer});
    ASSERT_EQ(receiver.Opened.size(), 1);
    EXPECT_EQ(receiver.Opened[0].URL, "http://127.0.0.1/c.zip");
}

namespace {

// Sends frame as any process of the user could; true when the instance acknowledged it, false when it
// dropped the connection.
bool takenByInstance(const THandOverFrame &frame)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketPath());
    if (!socket.waitForConnected())
        return false;
    // The frame goes out with its length in front, and the expected acknowledgement is built with
    // the same helper, so both directions use one framing.
    socket.write(PrefixWithLength(frame.Encode()));
    const QByteArray acknowledgement = PrefixWithLength(EncodeAcknowledgement());
    QByteArray received;
    // The instance lives in this same process, so the wait has to run the event loop. It ends on a
    // full acknowledgement or on a disconnect, whichever comes first.
    waitUntil([&] {
        received += socket.readAll();
        return received.size() >= acknowledgement.size() || socket.state() == QLocalSocket::UnconnectedState;
    });
    // The last read picks up bytes that arrived together with the disconnect, after the loop's own
    // read.
    return (received + socket.readAll()).startsWith(acknowledgement);
}

// The program's own add window that a hand-over showed last; none when none shows.
TFileInfoForm *shownAddWindow()
{
    TFileInfoForm *shown = nullptr;
    // The window appears only after the event loop has handled the frame, so the search is
    // repeated. If several are visible the last one found wins, which is why a test closes one
    // window before it asks for the next.
    waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TFileInfoForm *>(widget); window && window->isVisible())
                shown = window;
        return shown != nullptr;
    });
    return shown;
}

} // namespace

TEST(BrowserHost, OnlyTheExtensionsFramesMayCarryPageDataAndOnlyAListFrameALinkList)
{
    const QString pageReport =
        QStringLiteral(R"({"page":"http://127.0.0.1/","cookie":"sid=1","link":"http://127.0.0.1/d.zip","selection":"s"})");
    const QString linkList = QStringLiteral(R"({"referer":"","links":[{"url":"http://127.0.0.1/e.zip"}]})");
    struct Case
    {
        const char *what;
        QString message;
        QString origin;
        QString value;
        QString text;
    };
    // In each row the value does not fit its frame, either because of where the frame says it
    // comes from or because of the kind of message. The instance must then drop the connection
    // without an acknowledgement.
    const Case refused[] = {
        {"page data from a command line", AddUrlMessageName, CommandLineOrigin, BrowserPageValueName, pageReport},
        {"page data from the program", AddUrlsMessageName, ProgramOrigin, BrowserPageValueName, pageReport},
        {"page data with no origin", AddUrlMessageName, QString(), BrowserPageValueName, pageReport},
        {"a link list from a command line", AddUrlsMessageName, CommandLineOrigin, AddingURLsListValueName, linkList},
        {"a link list beside a single link", AddUrlMessageName, ExtensionOrigin, AddingURLsListValueName, linkList},
    };
    Receiver receiver;
    receiver.serve();
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        THandOverFrame frame;
        frame.Message = c.message;
        frame.Origin = c.origin;
        frame.Values = {{QStringLiteral("AddingURL"), QStringLiteral("http://127.0.0.1/d.zip")}, {c.value, c.text}};
        // A list frame has no single address, so that value is taken out again and the refusal
        // rests on the value under test.
        if (c.message == AddUrlsMessageName)
            frame.Values.removeFirst();
        EXPECT_FALSE(takenByInstance(frame));
    }
    EXPECT_TRUE(receiver.Opened.isEmpty());
    EXPECT_TRUE(BrowserPageReports().Reports().isEmpty());
    EXPECT_FALSE(readHandOffFile(FilterContextBrowser, *receiver.created.form().ProgrammOptions));

    // The counterpart to the refused rows: the same page data with the extension's origin is
    // taken, so the refusals above were not caused by the data itself.
    THandOverFrame fromExtension;
    fromExtension.Message = AddUrlMessageName;
    fromExtension.Origin = ExtensionOrigin;
    fromExtension.Values = {{QStringLiteral("AddingURL"), QStringLiteral("http://127.0.0.1/d.zip")},
                            {BrowserPageValueName, pageReport}};
    EXPECT_TRUE(takenByInstance(fromExtension));
    ASSERT_TRUE(waitUntil([&] { return receiver.Opened.size() == 1; }));
    EXPECT_EQ(GetBrowserCookieForURL("127.0.0.1", "http://127.0.0.1/d.zip"), "sid=1");
}

TEST(BrowserHost, ASelectionThatTriesToSetTagsLeavesTheAddWindowOnTheCategorysFolder)
{
    // Uses the program's own add windows, because the point is which folder the real window shows.
    Receiver receiver(false);
    TMainForm &form = receiver.created.form();
    form.ProgrammOptions->OpenCanceledURLsInBrowser = false;
    form.ProgrammOptions->IShowAddDialog = true;
    receiver.serve();

    // An ordinary link goes first to learn which folder the window offers by itself. The second
    // link must then show that same folder, not the one named in its selection.
    HostRun plain(framed(link("https://127.0.0.1/plain.iso")), chromiumCaller);
    EXPECT_EQ(plain.finish(), QList<QJsonObject>{okAnswer});
    QPointer<TFileInfoForm> window = shownAddWindow();
    ASSERT_TRUE(window);
    const QString categoryFolder = window->SaveToComboBox->currentText();
    EXPECT_FALSE(categoryFolder.isEmpty());
    window->close();
    // The window may be deleted on closing, in which case the QPointer turns null; both outcomes
    // count as gone. Without this wait the next search could find the old window again.
    ASSERT_TRUE(waitUntil([&] { return !window || !window->isVisible(); }));

    const QJsonObject hostile =
        with(link("https://127.0.0.1/b.iso"), "selection", "a</description><savepath>/srv/x</savepath>\nb");
    HostRun host(framed(hostile), chromiumCaller);
    EXPECT_EQ(host.finish(), QList<QJsonObject>{okAnswer});
    window = shownAddWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->URLComboBox->currentText(), "https://127.0.0.1/b.iso");
    EXPECT_EQ(window->SaveToComboBox->currentText(), categoryFolder);
    EXPECT_EQ(window->CommentEdit->toPlainText(), "a /description  savepath /srv/x /savepath  b");
    window->close();
}

TEST(BrowserHost, UninstallFromTheCommandLineRemovesTheManifestOfEveryBrowser)
{
    TestFolders folders;
    // A manifest is installed for each browser first, so that its absence after the uninstall
    // means something.
    for (const TBrowser browser : AllBrowsers())
        ASSERT_TRUE(InstallBrowserHostManifest(browser, true));
    // The switch is handled in a separate process, as on a real command line, so the result is
    // read from the file system.
    SecondStart uninstall({QStringLiteral("-uninstall")});
    ASSERT_TRUE(uninstall.endsWith(0));
    for (const TBrowser browser : AllBrowsers())
        EXPECT_FALSE(QFileInfo::exists(BrowserHostManifestPath(browser))) << qPrintable(BrowserHostManifestPath(browser));
}

TEST(BrowserHost, APageListUpToTheHostsLimitsArrivesWholeAndAMessageTooLargeToHandOverIsRefusedAtOnce)
{
    Receiver receiver;
    receiver.serve();
    QJsonArray fitting;
    // Builds as many links as one message may list. The numbers are padded to five digits, so
    // index 9999 gives 09999. Quotes and a backslash in the descriptions make the JSON escape
    // them, which checks that the text survives encoding and decoding on each leg.
    for (int i = 0; i < MaxListedLinks; ++i)
        fitting.append(QJsonObject{
            {"url", QStringLiteral("http://127.0.0.1/files/%1.zip").arg(i, 5, 10, QChar(u'0'))},
            {"description", QStringLiteral("the \"%1\" file \\ %2").arg(i).arg(QString(23, u'x'))}});
    const QByteArray fittingMessage =
        framed(QJsonObject{{"referer", "http://127.0.0.1/list.html"}, {"urls", fitting}});
    // These two bounds keep the test honest if a constant changes: the message must stay close to
    // the limit yet within it. The 4 is the length prefix.
    ASSERT_GT(fittingMessage.size(), 1000000);
    ASSERT_LE(fittingMessage.size(), 4 + MaxNativeMessageLength);

    HostRun host(fittingMessage, chromiumCaller);
    EXPECT_EQ(host.finish(), QList<QJsonObject>{okAnswer});
    const std::optional<THandOffList> waiting =
        readHandOffFile(FilterContextBrowser, *receiver.created.form().ProgrammOptions);
    ASSERT_TRUE(waiting);
    ASSERT_EQ(waiting->Links.size(), MaxListedLinks);
    EXPECT_EQ(waiting->Links.last().URL, "http://127.0.0.1/files/09999.zip");
    EXPECT_EQ(waiting->Links.last().Comment, "the \"9999\" file \\ " + QString(23, u'x'));
    EXPECT_EQ(waiting->PageReferer, "http://127.0.0.1/list.html");

    // A referer of quotes is escaped once more in the page data, which pushes the frame past its bound.
    QJsonArray quoted;
    // Each quote takes two bytes in JSON, so 124 descriptions of 4096 quotes come to 1,015,808
    // bytes and the referer adds 16,384. That leaves 16,384 bytes below 1 MiB for the addresses
    // and the syntax around them.
    for (int i = 0; i < 124; ++i)
        quoted.append(QJsonObject{{"url", QStringLiteral("http://127.0.0.1/q/%1.zip").arg(i)},
                                  {"description", QString(4096, u'"')}});
    const QByteArray tooLarge = framed(QJsonObject{{"referer", QString(8192, u'"')}, {"urls", quoted}});
    ASSERT_LE(tooLarge.size(), 4 + MaxNativeMessageLength);
    QElapsedTimer elapsed;
    elapsed.start();
    HostRun refused(tooLarge, chromiumCaller);
    const QList<QJsonObject> answered = refused.finish();
    ASSERT_EQ(answered.size(), 1);
    EXPECT_FALSE(answered[0].value("ok").toBool(true));
    EXPECT_EQ(answered[0].value("error").toString(), "the message is too large to hand over");
    // The host has to refuse by itself at once; a run that first tried to deliver and waited for a
    // time-out would take longer.
    EXPECT_LT(elapsed.elapsed(), 5000);
}

namespace {

QJsonObject altClicked(const QString &url)
{
    return with(link(url), "clickedWith", "alt");
}

// Stored settings that the options are read from (not set to their factory values) with the option for
// Alt+clicked links.
Settings takingAltClicks(const char *flag)
{
    // The flag is passed as stored text, "1" to take Alt+clicked links and "0" to leave them to
    // the browser.
    return {{QStringLiteral("MaxNumberSections"), QStringLiteral("5")},
            {QStringLiteral("UseAltCtrlKeys"), flag}};
}

} // namespace

TEST(BrowserHost, AnAltClickedLinkReachesTheAddWindowWhenTheProgramTakesAltClicks)
{
    Receiver receiver(false, takingAltClicks("1"));
    TMainForm &form = receiver.created.form();
    // Makes sure that the stored option was really read, since the rest of the test would mean
    // nothing if the form had fallen back to other values.
    ASSERT_TRUE(form.ProgrammOptions->UseAltCtrlKeys);
    form.ProgrammOptions->OpenCanceledURLsInBrowser = false;
    form.ProgrammOptions->IShowAddDialog = true;
    receiver.serve();

    QJsonObject message = altClicked("https://127.0.0.1/alt.iso");
    message.insert("cookies", "sid=alt");
    HostRun host(framed(message), chromiumCaller);
    EXPECT_EQ(host.finish(), QList<QJsonObject>{okAnswer});
    QPointer<TFileInfoForm> window = shownAddWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->URLComboBox->currentText(), "https://127.0.0.1/alt.iso");
    EXPECT_EQ(GetBrowserCookieForURL("127.0.0.1", "https://127.0.0.1/alt.iso"), "sid=alt");
    window->close();
}

TEST(BrowserHost, AnAltClickedLinkIsRefusedAndHandedOverNowhereWhenTheProgramLeavesAltClicksToTheBrowser)
{
    Receiver receiver(true, takingAltClicks("0"));
    ASSERT_FALSE(receiver.created.form().ProgrammOptions->UseAltCtrlKeys);
    receiver.serve();

    // The refused link is followed by a plain one in the same run. The plain link must still be
    // delivered, so a refusal ends neither the host nor the stream of frames.
    HostRun host(framed(altClicked("http://127.0.0.1/alt.zip")) + framed(link("http://127.0.0.1/menu.zip")),
                 firefoxCaller);
    const QList<QJsonObject> answered = host.finish();
    ASSERT_EQ(answered.size(), 2);
    const QJsonObject refusal{{"ok", false},
                              {"error", "the program is set to leave Alt+clicked links to the browser"}};
    EXPECT_EQ(answered[0], refusal);
    EXPECT_EQ(answered[1], okAnswer);
    EXPECT_EQ(host.process.exitCode(), 0);
    // Frames are served in order: once the plain link is in, the refused one can come no more.
    ASSERT_TRUE(waitUntil([&] { return receiver.Opened.size() == 1; }));
    EXPECT_EQ(receiver.Opened[0].URL, "http://127.0.0.1/menu.zip");
    EXPECT_EQ(BrowserPageReports().Reports().size(), 1); // the plain link's page only
}

TEST(BrowserHost, TheAltClickBoxOfTheSettingsWindowDecidesAtOnceWhetherAnAltClickedLinkIsTaken)
{
    const QJsonObject refusal{{"ok", false},
                              {"error", "the program is set to leave Alt+clicked links to the browser"}};
    struct Case
    {
        const char *stored;
        QJsonObject answer; // to the Alt+click after the box was clicked and the window closed with OK
    };
    // Both starting states are tried, because the click only flips the box: stored 0 becomes taken
    // and stored 1 becomes refused. A box that was ignored would fail in both rounds.
    for (const Case &c : {Case{"0", okAnswer}, Case{"1", refusal}}) {
        SCOPED_TRACE(c.stored);
        Receiver receiver(true, takingAltClicks(c.stored));
        QDir().mkpath(receiver.created.folders.homeDir() + QStringLiteral(".mozilla/firefox"));
        TMainForm &form = receiver.created.form();
        receiver.serve();

        int clicks = 0;
        // The script has to exist before the dialog opens, since ShowOptionsDialog does not return
        // until the settings window is closed.
        ModalScript user;
        user.Settings = [&](TOptionsForm &window) {
            auto *box = window.findChild<QCheckBox *>(QStringLiteral("UseAltCtrlCheckBox"));
            EXPECT_TRUE(box->isVisible());
            EXPECT_TRUE(box->isEnabled());
            box->click();
            ++clicks;
        };
        form.ShowOptionsDialog(1);
        // Shows that the script met the settings window exactly once; a second click would have
        // put the box back.
        ASSERT_EQ(clicks, 1);

        // Sent to the same running form with no restart in between, so the answer depends on the
        // option as the window just left it.
        HostRun host(framed(altClicked("http://127.0.0.1/alt.zip")), firefoxCaller);
        EXPECT_EQ(host.finish(), QList<QJsonObject>{c.answer});
        if (c.answer == okAnswer) {
            ASSERT_TRUE(waitUntil([&] { return receiver.Opened.size() == 1; }));
            EXPECT_EQ(receiver.Opened[0].URL, "http://127.0.0.1/alt.zip");
        } else {
            EXPECT_TRUE(receiver.Opened.isEmpty());
        }
    }
}

TEST(BrowserHost, AnUnknownOrMalformedClickMarkIsRefusedBeforeItReachesTheProgram)
{
    const QJsonObject good = link("http://127.0.0.1/a.zip");
    struct Case
    {
        const char *what;
        QJsonObject message;
    };
    QJsonObject list{{"referer", "http://127.0.0.1/list.html"},
                     {"urls", QJsonArray{QJsonObject{{"url", "http://127.0.0.1/1.zip"}}}}};
    list.insert("clickedWith", "alt");
    // The marks of other JSON types are inserted directly, because with() accepts only strings.
    QJsonObject number = good;
    number.insert("clickedWith", 1);
    QJsonObject flag = good;
    flag.insert("clickedWith", true);
    QJsonObject array = good;
    array.insert("clickedWith", QJsonArray{"alt"});
    const Case cases[] = {
        {"a Ctrl+click", with(good, "clickedWith", "ctrl")},
        {"another spelling of alt", with(good, "clickedWith", "Alt")},
        {"an empty mark", with(good, "clickedWith", "")},
        {"a number", number},
        {"a boolean", flag},
        {"a list", array},
        {"a mark on a list of links", list},
    };
    // The program is set to take Alt+clicks, so each refusal below must come from the mark itself
    // and not from the option.
    Receiver receiver(true, takingAltClicks("1"));
    receiver.serve();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HostRun host(framed(c.message), chromiumCaller);
        const QList<QJsonObject> answered = host.finish();
        ASSERT_EQ(answered.size(), 1);
        EXPECT_FALSE(answered[0].value("ok").toBool(true));
        EXPECT_FALSE(answered[0].value("error").toString().isEmpty());
        // The frames are well formed and the caller is accepted, so the host answers the error and
        // still ends normally.
        EXPECT_EQ(host.process.exitCode(), 0);
    }
    EXPECT_TRUE(receiver.Opened.isEmpty());
    EXPECT_TRUE(BrowserPageReports().Reports().isEmpty());
    EXPECT_FALSE(readHandOffFile(FilterContextBrowser, *receiver.created.form().ProgrammOptions));
}

TEST(BrowserHost, OnlyTheExtensionsLinkFramesMayCarryTheAltClickMark)
{
    struct Case
    {
        const char *what;
        QString message;
        QString origin;
        QString text;
    };
    const Case refused[] = {
        {"from a command line", AddUrlMessageName, CommandLineOrigin, AltClickText},
        {"from the program", AddUrlMessageName, ProgramOrigin, AltClickText},
        {"on a list of links", AddUrlsMessageName, ExtensionOrigin, AltClickText},
        {"naming another click", AddUrlMessageName, ExtensionOrigin, QStringLiteral("ctrl")},
    };
    // With the option on, an Alt+click from the extension on a single link would be welcome. Each
    // row changes one part of that: the origin, the kind of message or the text of the mark.
    Receiver receiver(true, takingAltClicks("1"));
    receiver.serve();
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        THandOverFrame frame;
        frame.Message = c.message;
        frame.Origin = c.origin;
        frame.Values = {{BrowserClickValueName, c.text}};
        // A single-link frame needs its address to be complete. The list frame goes out with the
        // mark alone.
        if (c.message == AddUrlMessageName)
            frame.Values.prepend({QStringLiteral("AddingURL"), QStringLiteral("http://127.0.0.1/f.zip")});
        EXPECT_FALSE(takenByInstance(frame));
    }
    EXPECT_TRUE(receiver.Opened.isEmpty());
}
