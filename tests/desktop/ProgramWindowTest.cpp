/*
 * Drives the real program on an Xvfb display and judges it from outside: by its windows, the
 * settings it stores, its list file and the lock that marks it as running. Temporary folders are
 * built before the program, so what it saved can still be read after it ends. One fixture adds a
 * paced loopback web server, so a download can be followed from the add window to the saved list.
 * Another lets a browser host start the program, which is then known only by the process id in the
 * lock. Waits are polls with an upper bound, and files are checked after the process has ended.
 */
#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRect>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

#include "DesktopTools.h"
#include "PeerServer.h"
#include "TestFolders.h"
#include "XvfbProgram.h"
#include "foundation/ConnectionTypes.h"
#include "foundation/Language.h"
#include "foundation/Regk4z.h"
#include "platform/PrivateFolder.h"

namespace {

// An upper bound and no delay: a wait returns as soon as its condition holds, so only a failing
// test spends the whole minute.
constexpr int processBoundMs = 60000;
// The fixture's 16 MiB take about 16 seconds over one connection at 1 MiB a second, so two minutes
// leave room for a loaded machine.
constexpr int downloadBoundMs = 120000;

// The new-download caption that the add window's title starts with.
QString addWindowCaption()
{
    TLanguage english;
    english.LoadFromFile(QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Languages/English.lng"));
    return english.GetText(TLanguageSection::OtherForms, 30300);
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The hash of the file named name somewhere below folder; empty while there is none.
QByteArray foundFileSha256Hex(const QString &folder, const QString &name)
{
    // The name filter has to match the whole file name, so a partial file with a further suffix,
    // such as archive.bin.QKF, is not taken for the finished one. Of several matches the first
    // found counts.
    QDirIterator files(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    if (!files.hasNext())
        return {};
    QFile file(files.next());
    // A file that cannot be opened gives the same empty result as a missing one. Neither can equal
    // a real hash, since even empty content hashes to 64 hex digits, so a poll simply tries again.
    return file.open(QIODevice::ReadOnly) ? sha256Hex(file.readAll()) : QByteArray();
}

// The state the list file gives the download of url; empty when it holds none.
QString savedState(const QString &listPath, const QString &url)
{
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QString recordURL;
    QString state;
    // atEnd() also turns true on an XML error, so a list cut short ends the loop instead of
    // hanging it, and a record without its end tag is never reported.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"URL") {
            recordURL = xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == u"State") {
            state = xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == u"DownloadFile") {
            // The record is judged at its end tag, so URL and State may stand in either order. A
            // matching record without a State gives an empty result too, just like a missing
            // record.
            if (recordURL == url)
                return state;
            // Without this reset a record that lacks a field would inherit it: after one with
            // State 2, a record with only a URL would report 2 as well.
            recordURL.clear();
            state.clear();
        }
    }
    return {};
}

// The whole title of the first start's question.
QString firstStartQuestion()
{
    return u'^' + ConnectionTypeWindowTexts(QStringLiteral("English")).Caption + u'$';
}

// A file served slowly enough that the progress window stays up for a while: it takes several seconds.
class UrlUnderXvfb : public ::testing::Test
{
protected:
    UrlUnderXvfb()
    {
        // The server takes its options when it is constructed, so they are filled in first; that
        // is why web is a pointer set here and not a plain member.
        PeerOptions paced;
        paced.extraConfig = "location /paced1m/ { alias @DIR@/www/; limit_rate 1m; }";
        web = std::make_unique<PeerServer>(PeerServer::Nginx, paced);
        // The bytes may start uninitialized because the next line overwrites them all: 16 MiB are
        // 4,194,304 whole quint32 values with no remainder.
        body = QByteArray(16 * 1024 * 1024, Qt::Uninitialized);
        // The fixed seed gives the same body in every run, and its random look lets the hash
        // reveal a section written to the wrong place, which a uniform body would hide.
        QRandomGenerator(50).fillRange(reinterpret_cast<quint32 *>(body.data()), body.size() / sizeof(quint32));
        web->writeDocument(QStringLiteral("archive.bin"), body);
        url = QStringLiteral("http://127.0.0.1:%1/paced1m/archive.bin").arg(web->port());
    }

    // Declared first and so destroyed last: the folders outlive the web server.
    TestFolders folders;
    std::unique_ptr<PeerServer> web;
    QByteArray body;
    QString url;
};

// The program's visible windows on its X server, menus included.
QStringList visibleProgramWindows(XvfbProgram &program)
{
    // Searching by process id leaves out windows of other processes on the display. With no match
    // the output is empty, and SkipEmptyParts then gives an empty list instead of one empty id.
    const QString ids = xdotool(program, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                          QString::number(program.program().processId())});
    return ids.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(ProgramUnderXvfb, FirstStartMapsTheMainWindowTitledTarvelo)
{
    TestFolders folders;
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.waitForWindows(XvfbProgram::MainWindowTitlePattern()).size(), 1) << program.describe().toStdString();
}

TEST(ProgramUnderXvfb, AltFOpensTheFileMenuUnderItsTitleAndEscapeClosesIt)
{
    TestFolders folders;
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    const QString main = onlyWindow(program, XvfbProgram::MainWindowTitlePattern());
    ASSERT_FALSE(main.isEmpty());
    // Taken before the key press, because the menu is recognised below only as a window that was
    // not in this list.
    const QStringList before = visibleProgramWindows(program);
    ASSERT_TRUE(before.contains(main)) << before.join(u' ').toStdString();

    // The keys go through the X server's keyboard to the focused window, as a user's do.
    xdotool(program, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
    // No window is named here, so the key goes wherever the focus is; the --sync above makes sure
    // that the main window already has it.
    xdotool(program, {QStringLiteral("key"), QStringLiteral("alt+f")});
    QString menu;
    ASSERT_TRUE(pollUntil(
        [&] {
            for (const QString &window : visibleProgramWindows(program)) {
                if (!before.contains(window))
                    menu = window;
            }
            return !menu.isEmpty();
        },
        processBoundMs))
        << program.describe().toStdString();
    // File is the menu bar's first title: its menu opens at the window's left, under the bar.
    const QRect window = windowGeometry(program, main);
    const QRect opened = windowGeometry(program, menu);
    // The bounds scale with the window: for one at left 100 and top 50, 800 wide and 600 high, the
    // menu's left must lie from 100 to 199 and its top from 51 to 199.
    EXPECT_GE(opened.left(), window.left());
    EXPECT_LT(opened.left(), window.left() + window.width() / 8);
    EXPECT_GT(opened.top(), window.top());
    EXPECT_LT(opened.top(), window.top() + window.height() / 4);
    takeScreenshot(program, menu, folders.root(), QStringLiteral("file-menu-on-alt-f"));

    xdotool(program, {QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(pollUntil([&] { return !visibleProgramWindows(program).contains(menu); }, processBoundMs));
}

// The program under Xvfb answers the first start's question with Enter, which takes the window's proposal.
TEST(ProgramUnderXvfb, OnlyTheFirstStartAsksForTheConnectionTypeAndEnterStoresTheEighth)
{
    TestFolders folders;
    const QString question = firstStartQuestion();
    {
        // The inner scope destroys the first program before the second is built, while the folders
        // outside it keep the settings that the second start must find.
        XvfbProgram first;
        ASSERT_TRUE(first.started());
        ASSERT_FALSE(onlyWindow(first, XvfbProgram::MainWindowTitlePattern()).isEmpty());
        EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("ConnectionType")), "8");
        EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("Language")), "English");
        EXPECT_EQ(runOn(first, programPath(), {QStringLiteral("-exit")}).ExitCode, 0);
        ASSERT_TRUE(first.program().waitForFinished(processBoundMs));
    }
    XvfbProgram second;
    ASSERT_TRUE(second.started());
    ASSERT_FALSE(onlyWindow(second, XvfbProgram::MainWindowTitlePattern()).isEmpty());
    // A wait of 0 is enough: the question would come up during the main window's construction, and
    // that window already shows.
    EXPECT_TRUE(second.waitForWindows(question, 0).isEmpty());
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("ConnectionType")), "8");
}

// The question waits modally inside the main window's construction, before the program's own loop runs.
TEST(ProgramUnderXvfb, TerminationDuringTheFirstStartsQuestionEndsTheProgramWithItsStateSaved)
{
    TestFolders folders;
    // Without this option the helper would answer the question itself, and there would be nothing
    // left to terminate.
    XvfbProgram program({}, XvfbProgram::LeaveFirstStartOpen);
    ASSERT_TRUE(program.started());
    ASSERT_FALSE(onlyWindow(program, firstStartQuestion()).isEmpty());

    program.program().terminate();
    ASSERT_TRUE(program.program().waitForFinished(processBoundMs)) << program.describe().toStdString();
    // terminate() sends SIGTERM, whose default action would be reported as a crash exit. A normal
    // exit with code 0 therefore shows that the program handled the signal and left its modal wait
    // by itself.
    EXPECT_EQ(program.program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.program().exitCode(), 0);
    EXPECT_TRUE(QFileInfo(folders.dataDir() + QStringLiteral("lists/default.xml")).isFile());
    EXPECT_FALSE(AppSettingsStore().ReadSetting(QStringLiteral("MainFormWidth")).isEmpty());
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("Language")), "English");
    EXPECT_NE(AppSettingsStore().ReadSetting(QStringLiteral("ConnectionType")), "8") << "closed, not OK";
}

TEST(ProgramUnderXvfb, EscapeAnswersTheFirstStartsQuestionAsClosingItDoes)
{
    TestFolders folders;
    XvfbProgram program({}, XvfbProgram::LeaveFirstStartOpen);
    ASSERT_TRUE(program.started());
    const QString question = onlyWindow(program, firstStartQuestion());
    ASSERT_FALSE(question.isEmpty());

    pressKeys(program, question, QStringLiteral("Escape"));
    // Waiting for the main window first proves that Escape let the start go on; only then does the
    // immediate look for the question below mean anything.
    ASSERT_FALSE(onlyWindow(program, XvfbProgram::MainWindowTitlePattern()).isEmpty());
    EXPECT_TRUE(program.waitForWindows(firstStartQuestion(), 0).isEmpty());
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("Language")), "English");
    EXPECT_NE(AppSettingsStore().ReadSetting(QStringLiteral("ConnectionType")), "8") << "closed, not OK";
}

// Other programs learn from this lock that the program runs; this test only looks at it, never takes it
// while the program might still want it.
TEST(ProgramUnderXvfb, ThePresenceMarkIsHeldFromTheFirstTickUntilTheEnd)
{
    TestFolders folders;
    const QString mark = InstanceFolder(QStringLiteral("Tarvelo")) + QStringLiteral("TarveloAddNewUrl");
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    // Reads the process id from the lock file without locking it; 0 stands for no readable lock
    // and matches no running program.
    const auto holder = [&] {
        qint64 pid = 0;
        QString host;
        QString application;
        return QLockFile(mark).getLockInfo(&pid, &host, &application) ? pid : 0;
    };
    EXPECT_TRUE(pollUntil([&] { return holder() == program.program().processId(); }, processBoundMs));

    EXPECT_EQ(runOn(program, programPath(), {QStringLiteral("-exit")}).ExitCode, 0);
    ASSERT_TRUE(program.program().waitForFinished(processBoundMs));
    QLockFile afterwards(mark);
    // Tried only after the process has ended, since a successful attempt takes the lock. The
    // timeout of 0 means that the mark must be free at once.
    EXPECT_TRUE(afterwards.tryLock(0));
}

TEST_F(UrlUnderXvfb, SecondStartsAddTheUrlWhichDownloadsWithProgressAndExitSavesTheList)
{
    ASSERT_TRUE(web->started());
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    const QString mainWindow = onlyWindow(program, XvfbProgram::MainWindowTitlePattern());
    ASSERT_FALSE(mainWindow.isEmpty());
    takeScreenshot(program, mainWindow, folders.root(), QStringLiteral("main-window"));

    EXPECT_EQ(runOn(program, programPath(), {url}).ExitCode, 0);
    const QString addWindow = onlyWindow(program, u'^' + addWindowCaption());
    ASSERT_FALSE(addWindow.isEmpty());
    takeScreenshot(program, addWindow, folders.root(), QStringLiteral("add-window"));

    // Return presses Start.
    pressKeys(program, addWindow, QStringLiteral("Return"));
    const QStringList progressWindows = program.waitForWindows(QStringLiteral("^[0-9]+% archive\\.bin"));
    EXPECT_EQ(progressWindows.size(), 1);
    const QString downloads = folders.homeDir() + QStringLiteral("Downloads");
    // Comparing hashes covers the whole wait: a missing file gives an empty hash and an incomplete
    // one a different hash, so the poll ends only on the full content.
    EXPECT_TRUE(pollUntil(
        [&] { return foundFileSha256Hex(downloads, QStringLiteral("archive.bin")) == sha256Hex(body); },
        downloadBoundMs));

    EXPECT_EQ(runOn(program, programPath(), {QStringLiteral("-exit")}).ExitCode, 0);
    ASSERT_TRUE(program.program().waitForFinished(processBoundMs));
    EXPECT_EQ(program.program().exitCode(), 0);
    // The state is read after the process has ended, so it is what the exit saved, and the hash
    // above has already shown the download to be complete.
    EXPECT_EQ(savedState(folders.dataDir() + QStringLiteral("lists/default.xml"), url), "2");
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("Status")), "");
}

TEST_F(UrlUnderXvfb, ExitWhileTheAddWindowWaitsModallyCancelsItAndEndsWithTheListSaved)
{
    ASSERT_TRUE(web->started());
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    ASSERT_FALSE(onlyWindow(program, XvfbProgram::MainWindowTitlePattern()).isEmpty());
    // A second start's address opens the add window modally (the factory settings).
    EXPECT_EQ(runOn(program, programPath(), {url}).ExitCode, 0);
    ASSERT_FALSE(onlyWindow(program, u'^' + addWindowCaption()).isEmpty());

    // Taken once the add window is up and before the exit is asked for, so a list saved earlier in
    // the run cannot pass for the one saved at the end.
    const QDateTime beforeExit = fileSystemNow(folders.dataDir() + QStringLiteral("lists"));
    ASSERT_TRUE(beforeExit.isValid());
    EXPECT_EQ(runOn(program, programPath(), {QStringLiteral("-exit")}).ExitCode, 0);
    ASSERT_TRUE(program.program().waitForFinished(processBoundMs)) << program.describe().toStdString();
    EXPECT_EQ(program.program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.program().exitCode(), 0);
    const QString listPath = folders.dataDir() + QStringLiteral("lists/default.xml");
    EXPECT_GE(QFileInfo(listPath).lastModified(), beforeExit);
    // The empty state fits a list without this address: the add window was cancelled, so the
    // download must not have been recorded with a state.
    EXPECT_EQ(savedState(listPath, url), "");
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("Status")), "");
}

TEST_F(UrlUnderXvfb, TerminationWhileTheAddWindowWaitsModallyEndsWithTheListSaved)
{
    ASSERT_TRUE(web->started());
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    ASSERT_FALSE(onlyWindow(program, XvfbProgram::MainWindowTitlePattern()).isEmpty());
    EXPECT_EQ(runOn(program, programPath(), {url}).ExitCode, 0);
    ASSERT_FALSE(onlyWindow(program, u'^' + addWindowCaption()).isEmpty());

    const QDateTime beforeEnd = fileSystemNow(folders.dataDir() + QStringLiteral("lists"));
    ASSERT_TRUE(beforeEnd.isValid());
    // Here the signal goes straight to the process, with no second start to pass the request on,
    // yet the modal add window must give way just the same.
    program.program().terminate();
    ASSERT_TRUE(program.program().waitForFinished(processBoundMs)) << program.describe().toStdString();
    EXPECT_EQ(program.program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.program().exitCode(), 0);
    const QString listPath = folders.dataDir() + QStringLiteral("lists/default.xml");
    EXPECT_GE(QFileInfo(listPath).lastModified(), beforeEnd);
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("Status")), "");
}

TEST_F(UrlUnderXvfb, FirstStartWithAUrlOpensTheAddWindow)
{
    ASSERT_TRUE(web->started());
    // The address is on the command line of the very first start, so no running instance is there
    // to take it over.
    XvfbProgram program({url});
    ASSERT_TRUE(program.started());
    EXPECT_FALSE(onlyWindow(program, u'^' + addWindowCaption()).isEmpty());
}

namespace {

// A link as the browser extension sends it: the length in the machine's byte order, then the JSON.
QByteArray framedLink(const QString &url, const QJsonObject &more = {})
{
    QJsonObject link{{"url", url}, {"referer", "http://127.0.0.1/page.html"}};
    // insert() replaces an existing key, so a field in more can also override the url or the
    // referer set above.
    for (auto field = more.begin(); field != more.end(); ++field)
        link.insert(field.key(), field.value());
    const QByteArray json = QJsonDocument(link).toJson(QJsonDocument::Compact);
    // Counts the UTF-8 bytes of the JSON, not its characters, because the reader takes exactly
    // this many bytes after the prefix.
    const quint32 length = quint32(json.size());
    QByteArray bytes(sizeof(length), '\0');
    std::memcpy(bytes.data(), &length, sizeof(length));
    return bytes + json;
}

// Whether the process ended (a zombie that nobody reaps yet counts as ended).
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray fields = stat.readAll();
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // state is sought after the last one. In "812 (tarvelo) Z 1" that is index 12, and the letter
    // two further on, at 14, is Z.
    return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
}

// The browser host run as a browser runs it, with a link on its input, while no instance runs: the host
// starts the program on the display. The browser's end of the host's output is a pipe that a shell
// reads to its end, so the shell ends only once every holder of that pipe has closed it.
class BrowserHostStart : public ::testing::Test
{
protected:
    // What the extension sends beside the link.
    virtual QJsonObject linkFields() const { return {}; }

    void SetUp() override
    {
        ASSERT_TRUE(display.started());
        // The first start's question is answered; then the program ends and the display stays.
        ASSERT_EQ(runOn(display, programPath(), {QStringLiteral("-exit")}).ExitCode, 0);
        ASSERT_TRUE(display.program().waitForFinished(processBoundMs));
        // linkFields() is called here and not in a constructor, where a derived fixture's override
        // would not yet take effect.
        const QString input =
            folders.writeFile(QStringLiteral("browser/link"),
                              framedLink(QStringLiteral("http://127.0.0.1/clip.zip"), linkFields()));
        // Gives the host the display's environment, so the program it starts opens its windows on
        // that Xvfb screen.
        browser.setProcessEnvironment(display.environment());
        // The shell gets the host's path, the extension's origin and the input file as $0, $1 and
        // $2, so none of them needs escaping inside the script.
        browser.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" < \"$2\" | cat"),
                       QStringLiteral(TARVELO_TEST_TOOLS_DIR "/tarvelo-browser-host"),
                       QStringLiteral("chrome-extension://obcdpjkackdiogglmodajacpjlephjgc/"), input});
        const QString mark = InstanceFolder(QStringLiteral("Tarvelo")) + QStringLiteral("TarveloAddNewUrl");
        // The earlier instance has ended, so the id found here belongs to the program that the
        // host started. It is kept in startedPid, the only handle the tests and TearDown have on
        // that process.
        ASSERT_TRUE(pollUntil(
            [&] {
                QString host;
                QString application;
                return QLockFile(mark).getLockInfo(&startedPid, &host, &application) && startedPid > 0;
            },
            processBoundMs));
    }
    void TearDown() override
    {
        // The started program is no QProcess of this test, so it has to be killed by its id. The
        // check for a positive id matters: kill() with 0 would signal the test's own process
        // group. Killing comes before the wait below, as a program still holding the pipe would
        // keep the shell from ending.
        if (startedPid > 0 && !processGone(startedPid))
            ::kill(pid_t(startedPid), SIGKILL);
        browser.waitForFinished(processBoundMs);
    }

    TestFolders folders;
    XvfbProgram display;
    QProcess browser;
    // Stays 0 until SetUp has read the lock, so a SetUp that fails earlier leaves TearDown nothing
    // to kill.
    qint64 startedPid = 0;
};

} // namespace

TEST_F(BrowserHostStart, TheHostsOutputEndsWithTheHostWhileTheProgramItStartedRuns)
{
    EXPECT_TRUE(browser.waitForFinished(processBoundMs)) << "the started program holds the host's output";
    EXPECT_TRUE(browser.readAllStandardOutput().contains(R"({"ok":true})"));
    // Checked after the shell has ended: output that ended only because the program had died as
    // well would prove nothing.
    EXPECT_FALSE(processGone(startedPid));
}

TEST_F(BrowserHostStart, TheProgramShowsItsMainWindowUnderTheAddWindowAndEndsOnTermination)
{
    EXPECT_FALSE(onlyWindow(display, XvfbProgram::MainWindowTitlePattern()).isEmpty());
    EXPECT_FALSE(onlyWindow(display, u'^' + addWindowCaption()).isEmpty());

    ASSERT_EQ(::kill(pid_t(startedPid), SIGTERM), 0);
    // The process is not this test's child and cannot be waited for, so its end is polled.
    EXPECT_TRUE(pollUntil([this] { return processGone(startedPid); }, processBoundMs));
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("Status")), "");
}

namespace {

// An Alt+clicked link: the host waits for the started program's reply, which comes once its main window
// serves the channel.
class BrowserHostAltClickStart : public BrowserHostStart
{
protected:
    QJsonObject linkFields() const override { return {{"clickedWith", "alt"}}; }
};

} // namespace

TEST_F(BrowserHostAltClickStart, TheStartedProgramTakesTheLinkIntoItsAddWindowAndTheHostAnswersOk)
{
    ASSERT_TRUE(browser.waitForFinished(processBoundMs));
    // The first four bytes are the reply's length prefix. Comparing all the rest, not just
    // searching it, also rules out a second reply.
    EXPECT_EQ(browser.readAllStandardOutput().mid(4), R"({"ok":true})");
    EXPECT_FALSE(onlyWindow(display, u'^' + addWindowCaption()).isEmpty());
}
