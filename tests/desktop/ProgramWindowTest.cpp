#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSize>
#include <QThread>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include "PeerServer.h"
#include "TestFolders.h"
#include "XvfbProgram.h"
#include "foundation/Language.h"
#include "foundation/Regk4z.h"

namespace {

constexpr int processBoundMs = 60000;
constexpr int downloadBoundMs = 120000;
constexpr int pollIntervalMs = 200;
constexpr int paintBoundMs = 20000;
// A window that shows anything at all has more colours than this.
constexpr int blankColourCount = 8;

// What a run of a program on the X server gave.
struct ToolResult
{
    int ExitCode = -1;
    QString Output;
};

ToolResult runOn(const XvfbProgram &server, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(server.environment());
    process.start(program, arguments);
    if (!process.waitForFinished(processBoundMs) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

QString xdotool(const XvfbProgram &server, const QStringList &arguments)
{
    return runOn(server, QStringLiteral("xdotool"), arguments).Output;
}

// The new-download caption that the add window's title starts with.
QString addWindowCaption()
{
    TLanguage english;
    english.LoadFromFile(QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Languages/English.lng"));
    return english.GetText(TLanguageSection::OtherForms, 30300);
}

// Polls until condition holds or the bound passes; returns whether it held.
bool pollUntil(const std::function<bool()> &condition, int boundMs)
{
    QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pollIntervalMs);
    }
    return true;
}

QSize windowSize(const XvfbProgram &server, const QString &window)
{
    const QString shell = xdotool(server, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    const QRegularExpressionMatch width = QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(shell);
    const QRegularExpressionMatch height = QRegularExpression(QStringLiteral("HEIGHT=(\\d+)")).match(shell);
    return {width.captured(1).toInt(), height.captured(1).toInt()};
}

// The width, height and colour count of a screenshot of the window written to path; empty when none
// was taken.
QStringList screenshotFigures(const XvfbProgram &server, const QString &window, const QString &path)
{
    if (runOn(server, QStringLiteral("import"), {QStringLiteral("-window"), window, path}).ExitCode != 0)
        return {};
    const ToolResult identified =
        runOn(server, QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %k"), path});
    const QStringList figures = identified.Output.split(u' ');
    return figures.size() == 3 ? figures : QStringList();
}

// Takes a screenshot of the window into folder, checks that it has the window's size and shows more
// than a blank area, and leaves a copy under the build folder for people to look at.
void takeScreenshot(const XvfbProgram &server, const QString &window, const QString &folder, const QString &name)
{
    const QString path = folder + name + QStringLiteral(".png");
    // A window is mapped a moment before it has painted itself.
    QStringList figures;
    pollUntil(
        [&] {
            figures = screenshotFigures(server, window, path);
            return figures.size() == 3 && figures[2].toInt() > blankColourCount;
        },
        paintBoundMs);
    ASSERT_EQ(figures.size(), 3) << name.toStdString();
    EXPECT_EQ(QSize(figures[0].toInt(), figures[1].toInt()), windowSize(server, window)) << name.toStdString();
    EXPECT_GT(figures[2].toInt(), blankColourCount) << name.toStdString();

    const QString shown = QStringLiteral(TARVELO_TEST_TOOLS_DIR "/../screenshots/");
    QDir().mkpath(shown);
    QFile::remove(shown + name + QStringLiteral(".png"));
    QFile::copy(path, shown + name + QStringLiteral(".png"));
}

// The window's id once it is the only one titled by the pattern.
QString onlyWindow(const XvfbProgram &server, const QString &titlePattern)
{
    const QStringList windows = server.waitForWindows(titlePattern);
    EXPECT_EQ(windows.size(), 1) << titlePattern.toStdString() << ": " << server.describe().toStdString();
    return windows.value(0);
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The hash of the file named name somewhere below folder; empty while there is none.
QByteArray foundFileSha256Hex(const QString &folder, const QString &name)
{
    QDirIterator files(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    if (!files.hasNext())
        return {};
    QFile file(files.next());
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
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"URL") {
            recordURL = xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == u"State") {
            state = xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == u"DownloadFile") {
            if (recordURL == url)
                return state;
            recordURL.clear();
            state.clear();
        }
    }
    return {};
}

// A file served slowly enough that the progress window stays up for a while: it takes several seconds.
class UrlUnderXvfb : public ::testing::Test
{
protected:
    UrlUnderXvfb()
    {
        PeerOptions paced;
        paced.extraConfig = "location /paced1m/ { alias @DIR@/www/; limit_rate 1m; }";
        web = std::make_unique<PeerServer>(PeerServer::Nginx, paced);
        body = QByteArray(16 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(50).fillRange(reinterpret_cast<quint32 *>(body.data()), body.size() / sizeof(quint32));
        web->writeDocument(QStringLiteral("archive.bin"), body);
        url = QStringLiteral("http://127.0.0.1:%1/paced1m/archive.bin").arg(web->port());
    }

    TestFolders folders;
    std::unique_ptr<PeerServer> web;
    QByteArray body;
    QString url;
};

} // namespace

TEST(ProgramUnderXvfb, FirstStartMapsTheMainWindowTitledTarvelo)
{
    TestFolders folders;
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.waitForWindows("^Tarvelo$").size(), 1) << program.describe().toStdString();
}

TEST_F(UrlUnderXvfb, SecondStartsAddTheUrlWhichDownloadsWithProgressAndExitSavesTheList)
{
    ASSERT_TRUE(web->started());
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    const QString mainWindow = onlyWindow(program, QStringLiteral("^Tarvelo$"));
    ASSERT_FALSE(mainWindow.isEmpty());
    takeScreenshot(program, mainWindow, folders.root(), QStringLiteral("main-window"));

    EXPECT_EQ(runOn(program, programPath(), {url}).ExitCode, 0);
    const QString addWindow = onlyWindow(program, u'^' + addWindowCaption());
    ASSERT_FALSE(addWindow.isEmpty());
    takeScreenshot(program, addWindow, folders.root(), QStringLiteral("add-window"));

    // Without a window manager only windowfocus gives a window the keyboard; Return presses Start.
    xdotool(program, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), addWindow});
    xdotool(program, {QStringLiteral("key"), QStringLiteral("--window"), addWindow, QStringLiteral("Return")});
    const QStringList progressWindows = program.waitForWindows(QStringLiteral("^[0-9]+% archive\\.bin"));
    EXPECT_EQ(progressWindows.size(), 1);
    const QString downloads = folders.homeDir() + QStringLiteral("Downloads");
    EXPECT_TRUE(pollUntil(
        [&] { return foundFileSha256Hex(downloads, QStringLiteral("archive.bin")) == sha256Hex(body); },
        downloadBoundMs));

    EXPECT_EQ(runOn(program, programPath(), {QStringLiteral("-exit")}).ExitCode, 0);
    ASSERT_TRUE(program.program().waitForFinished(processBoundMs));
    EXPECT_EQ(program.program().exitCode(), 0);
    EXPECT_EQ(savedState(folders.dataDir() + QStringLiteral("lists/default.xml"), url), "2");
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("Status")), "");
}

TEST_F(UrlUnderXvfb, ExitWhileTheAddWindowWaitsModallyCancelsItAndEndsWithTheListSaved)
{
    ASSERT_TRUE(web->started());
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    ASSERT_FALSE(onlyWindow(program, QStringLiteral("^Tarvelo$")).isEmpty());
    // A second start's address opens the add window modally (the factory settings).
    EXPECT_EQ(runOn(program, programPath(), {url}).ExitCode, 0);
    ASSERT_FALSE(onlyWindow(program, u'^' + addWindowCaption()).isEmpty());

    const QDateTime beforeExit = QDateTime::currentDateTime();
    EXPECT_EQ(runOn(program, programPath(), {QStringLiteral("-exit")}).ExitCode, 0);
    ASSERT_TRUE(program.program().waitForFinished(processBoundMs)) << program.describe().toStdString();
    EXPECT_EQ(program.program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.program().exitCode(), 0);
    const QString listPath = folders.dataDir() + QStringLiteral("lists/default.xml");
    EXPECT_GE(QFileInfo(listPath).lastModified(), beforeExit);
    EXPECT_EQ(savedState(listPath, url), "");
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("Status")), "");
}

TEST_F(UrlUnderXvfb, TerminationWhileTheAddWindowWaitsModallyEndsWithTheListSaved)
{
    ASSERT_TRUE(web->started());
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    ASSERT_FALSE(onlyWindow(program, QStringLiteral("^Tarvelo$")).isEmpty());
    EXPECT_EQ(runOn(program, programPath(), {url}).ExitCode, 0);
    ASSERT_FALSE(onlyWindow(program, u'^' + addWindowCaption()).isEmpty());

    const QDateTime beforeEnd = QDateTime::currentDateTime();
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
    XvfbProgram program({url});
    ASSERT_TRUE(program.started());
    EXPECT_FALSE(onlyWindow(program, u'^' + addWindowCaption()).isEmpty());
}
