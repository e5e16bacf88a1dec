#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <gtest/gtest.h>

#include "DesktopTools.h"
#include "MeteredWebServer.h"
#include "TestFolders.h"
#include "XvfbProgram.h"
#include "foundation/Language.h"
#include "foundation/Regk4z.h"

namespace {

constexpr int promiseBoundMs = 60000;
constexpr qsizetype promiseFileBytes = 20 * 1024 * 1024;
// After a download starts or its limit changes, the bytes on the way fill the buffers between the server
// and the program for a moment; then the server sends what the program takes.
constexpr int promiseSettleMs = 2000;
// The server sends a limited download in lumps of some 64 KiB: at 150 KB/s, eight seconds hold a dozen of
// them, enough for the measured rate to come within a few per cent of the client's.
constexpr int promiseMeasureMs = 8000;
constexpr double slowLimit = 153600;
constexpr qint64 promiseStartBytes = 384 * 1024;

QString englishText(TLanguageSection section, int id)
{
    TLanguage english;
    english.LoadFromFile(QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Languages/English.lng"));
    return english.GetText(section, id);
}

// The program's visible windows, menus included.
QStringList visibleWindows(const XvfbProgram &program)
{
    const QString ids = xdotool(program, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--classname"), QStringLiteral("tarvelo")});
    return ids.split(u'\n', Qt::SkipEmptyParts);
}

// Whether the drop basket shows. It has no title of its own: of the program's visible windows it is the
// one the window system names by the program's name alone.
bool basketShown(const XvfbProgram &program)
{
    const QStringList windows = visibleWindows(program);
    return std::any_of(windows.begin(), windows.end(), [&](const QString &window) {
        return xdotool(program, {QStringLiteral("getwindowname"), window}) == u"Tarvelo";
    });
}

QByteArray promiseBody()
{
    QByteArray bytes(promiseFileBytes, Qt::Uninitialized);
    QRandomGenerator(183).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / sizeof(quint32));
    return bytes;
}

// A program that a loaded machine starves of the processor falls short of its limit, never over it. The
// modes' limits lie a factor two apart, so a rate from two thirds of a limit up to the limit (and the
// measure's 5 %) tells that mode from the others; how closely a limit is reached is bench/speedlimit's.
::testing::AssertionResult promiseRateOfMode(double rate, double limit)
{
    if (rate >= limit * 2 / 3 && rate <= limit * 1.05)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << rate << " B/s under a limit of " << limit << " B/s";
}

// The partial files of the downloads, anywhere below folder.
QStringList partialFiles(const QString &folder)
{
    QStringList found;
    QDirIterator files(folder, {QStringLiteral("*.QKF")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        found.append(QFileInfo(files.next()).fileName());
    found.sort();
    return found;
}

// What a user sees of the program as main() builds it: started under Xvfb over a settings file written
// beforehand, fetching from a loopback web server that measures what it sends.
class ProgramPromise : public ::testing::Test
{
protected:
    ProgramPromise() : server(promiseBody()) {}

    // Writes the settings file before the program starts. A connection type chosen before skips the
    // first start's question, and one section per download keeps the server's measure free of the
    // bursts that new connections bring. The type is in the numbering the program saves: an older one is
    // renumbered, and the speed modes' values then come from the type instead of the file.
    static void storeSettings(const std::map<QString, QString> &values)
    {
        TK4ZRegistry store = AppSettingsStore();
        store.WriteSetting(QStringLiteral("ConnectionType"), QStringLiteral("8"));
        store.WriteSetting(QStringLiteral("isNewConnectionType"), QStringLiteral("3"));
        store.WriteSetting(QStringLiteral("MaxNumberSections"), QStringLiteral("1"));
        for (const auto &[name, value] : values)
            store.WriteSetting(name, value);
    }

    // Hands url over as a second start does and presses Return, Start, in the add window that opens.
    static void addDownload(const XvfbProgram &program, const QString &url)
    {
        ASSERT_EQ(runOn(program, programPath(), {url}).ExitCode, 0);
        const QString addWindow = onlyWindow(program, u'^' + englishText(TLanguageSection::OtherForms, 30300));
        ASSERT_FALSE(addWindow.isEmpty());
        pressKeys(program, addWindow, QStringLiteral("Return"));
    }

    // File → Exit with the mouse: the menu bar's first menu, and once it shows, its last item. A menu is
    // mapped a moment before it holds the keyboard, so keys could still reach the window below it.
    static void fileExit(const XvfbProgram &program, const QString &mainWindow)
    {
        const QStringList before = visibleWindows(program);
        const QRect main = windowGeometry(program, mainWindow);
        xdotool(program, {QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow, QStringLiteral("12"),
                          QStringLiteral("10"), QStringLiteral("click"), QStringLiteral("1")});
        QRect menu;
        // The menu drops from the menu bar's left end; any other window that shows meanwhile is elsewhere.
        const auto menuShows = [&] {
            for (const QString &window : visibleWindows(program)) {
                const QRect shown = before.contains(window) ? QRect() : windowGeometry(program, window);
                if (!shown.isEmpty() && std::abs(shown.left() - main.left()) < 40 && shown.top() > main.top() &&
                    shown.top() < main.top() + 120)
                    menu = shown;
            }
            return !menu.isEmpty();
        };
        ASSERT_TRUE(pollUntil(menuShows, promiseBoundMs));
        xdotool(program, {QStringLiteral("mousemove"), QString::number(menu.left() + 30),
                          QString::number(menu.bottom() - 12), QStringLiteral("click"), QStringLiteral("1")});
    }

    // Waits until the server sent more than the buffers on the way hold since it had sent from bytes (a
    // size query's answer, cut short, stays below that), then lets them fill.
    ::testing::AssertionResult sendingSettled(qint64 from = 0) const
    {
        if (!pollUntil([&] { return server.sentBytes() > from + promiseStartBytes; }, promiseBoundMs))
            return ::testing::AssertionFailure() << "no download runs";
        server.measureRate(promiseSettleMs);
        return ::testing::AssertionSuccess();
    }

    TestFolders folders;
    MeteredWebServer server;
};

} // namespace

// Slow mode comes from the settings file, the hot keys switch to the average, manual (the track bar's
// limit) and slow modes while the download runs, and the mode chosen last holds after the next start,
// whose resume question takes Return as Yes.
TEST_F(ProgramPromise, EverySpeedModeLimitsTheRunningDownloadAtOnceAndAfterARestart)
{
    ASSERT_TRUE(server.listening());
    storeSettings({{QStringLiteral("SpeedMode"), QStringLiteral("2")},
                   {QStringLiteral("SpeedModePar10"), QStringLiteral("614400")},
                   {QStringLiteral("SpeedModePar11"), QStringLiteral("1")},
                   {QStringLiteral("SpeedModePar20"), QStringLiteral("153600")},
                   {QStringLiteral("SpeedModePar21"), QStringLiteral("1")},
                   {QStringLiteral("ManualSpeedLimit"), QStringLiteral("307200")},
                   {QStringLiteral("MedSpHK"), QStringLiteral("SC 77")},
                   {QStringLiteral("ManSpHK"), QStringLiteral("SC 78")}});
    {
        XvfbProgram program;
        ASSERT_TRUE(program.started());
        ASSERT_FALSE(onlyWindow(program, XvfbProgram::MainWindowTitlePattern()).isEmpty());
        addDownload(program, server.url(QStringLiteral("limited.bin")));
        ASSERT_TRUE(sendingSettled());
        EXPECT_TRUE(promiseRateOfMode(server.measureRate(promiseMeasureMs), slowLimit))
            << "the slow mode of the settings file";

        const struct
        {
            const char *keys;
            double limit;
        } switches[] = {{"shift+ctrl+m", 614400}, {"shift+ctrl+n", 307200}, {"shift+ctrl+l", slowLimit}};
        for (const auto &change : switches) {
            SCOPED_TRACE(change.keys);
            xdotool(program, {QStringLiteral("key"), QLatin1String(change.keys)});
            server.measureRate(promiseSettleMs); // the two seconds the change may take
            EXPECT_TRUE(promiseRateOfMode(server.measureRate(promiseMeasureMs), change.limit));
        }
        EXPECT_EQ(runOn(program, programPath(), {QStringLiteral("-exit")}).ExitCode, 0);
        ASSERT_TRUE(program.program().waitForFinished(promiseBoundMs));
    }
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("SpeedMode")), "2");

    XvfbProgram restarted;
    ASSERT_TRUE(restarted.started());
    const QString question = onlyWindow(restarted, u'^' + englishText(TLanguageSection::GeneralMessages, 13054));
    ASSERT_FALSE(question.isEmpty());
    pressKeys(restarted, question, QStringLiteral("Return"));
    ASSERT_TRUE(sendingSettled(server.sentBytes())) << "Return answers Yes: the download resumes";
    EXPECT_TRUE(promiseRateOfMode(server.measureRate(promiseMeasureMs), slowLimit)) << "after the restart";
    EXPECT_EQ(runOn(restarted, programPath(), {QStringLiteral("-exit")}).ExitCode, 0);
    EXPECT_TRUE(restarted.program().waitForFinished(promiseBoundMs));
}

TEST_F(ProgramPromise, FileExitWithTwoProgressWindowsEndsWithinFiveSecondsAndSavesTheList)
{
    ASSERT_TRUE(server.listening());
    storeSettings({{QStringLiteral("SpeedMode"), QStringLiteral("2")},
                   {QStringLiteral("SpeedModePar20"), QStringLiteral("153600")}});
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    const QString mainWindow = onlyWindow(program, XvfbProgram::MainWindowTitlePattern());
    ASSERT_FALSE(mainWindow.isEmpty());
    addDownload(program, server.url(QStringLiteral("first.bin")));
    addDownload(program, server.url(QStringLiteral("second.bin")));
    const QStringList partials({QStringLiteral("first.bin.QKF"), QStringLiteral("second.bin.QKF")});
    const QString downloads = folders.homeDir() + QStringLiteral("Downloads");
    ASSERT_TRUE(pollUntil([&] { return partialFiles(downloads) == partials; }, promiseBoundMs));
    EXPECT_TRUE(pollUntil(
        [&] { return program.waitForWindows(QStringLiteral("^[0-9]+% (first|second)\\.bin")).size() == 2; },
        promiseBoundMs));

    const QDateTime beforeExit = fileSystemNow(folders.dataDir() + QStringLiteral("lists"));
    ASSERT_TRUE(beforeExit.isValid());
    fileExit(program, mainWindow);
    QElapsedTimer exiting; // from the click on Exit
    exiting.start();
    ASSERT_TRUE(program.program().waitForFinished(promiseBoundMs)) << program.describe().toStdString();
    EXPECT_LT(exiting.elapsed(), 5000);
    EXPECT_EQ(program.program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.program().exitCode(), 0);
    EXPECT_GE(QFileInfo(folders.dataDir() + QStringLiteral("lists/default.xml")).lastModified(), beforeExit);
    EXPECT_EQ(partialFiles(downloads), partials);
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("Status")), "");
}

// The program's end closes the basket with every other window; that is no choice to keep it hidden.
TEST_F(ProgramPromise, FileExitLeavesTheDropBasketShownForTheNextStart)
{
    {
        XvfbProgram first;
        ASSERT_TRUE(first.started());
        const QString mainWindow = onlyWindow(first, XvfbProgram::MainWindowTitlePattern());
        ASSERT_FALSE(mainWindow.isEmpty());
        ASSERT_TRUE(pollUntil([&] { return basketShown(first); }, promiseBoundMs)) << "a first start shows it";
        fileExit(first, mainWindow);
        ASSERT_TRUE(first.program().waitForFinished(promiseBoundMs)) << first.describe().toStdString();
    }
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("ShowBasket")), "");
    XvfbProgram second;
    ASSERT_TRUE(second.started());
    EXPECT_TRUE(pollUntil([&] { return basketShown(second); }, promiseBoundMs));
}
