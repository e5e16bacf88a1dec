// The real program hidden in a system tray on its X server: it lives on with its downloads whatever window
// closes there, until it is told to end, and an address handed to it opens its add window wherever its main
// window is.
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "DesktopTools.h"
#include "PeerServer.h"
#include "TestFolders.h"
#include "XvfbProgram.h"
#include "foundation/Language.h"
#include "foundation/Regk4z.h"

namespace {

constexpr int trayTestProcessBoundMs = 60000;
constexpr int trayTestDownloadBoundMs = 120000;

// What a desktop adds to the program's display, reduced to what the program meets: a system tray (the
// owner of the screen's tray selection, announced on the screen; it embeds no icon, which nothing here
// needs) and the close buttons of the windows' frames.
class TrayDesktop
{
public:
    explicit TrayDesktop(const QString &display)
    {
        int screenNumber = 0;
        connection = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
        if (xcb_connection_has_error(connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int skipped = 0; skipped < screenNumber; ++skipped)
            xcb_screen_next(&screens);
        const xcb_window_t root = screens.data->root;
        const xcb_window_t tray = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, tray, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber));
        xcb_set_selection_owner(connection, tray, selection, XCB_CURRENT_TIME);
        send(root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, atom("MANAGER"), {XCB_CURRENT_TIME, selection, tray});
        xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
        TrayShown = owner && owner->owner == tray;
        std::free(owner);
        opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
    }
    ~TrayDesktop() { xcb_disconnect(connection); }
    TrayDesktop(const TrayDesktop &) = delete;
    TrayDesktop &operator=(const TrayDesktop &) = delete;

    // As a click on the close button of the window's frame: the window is asked to close.
    void CloseWindow(const QString &window)
    {
        send(window.toUInt(), XCB_EVENT_MASK_NO_EVENT, atom("WM_PROTOCOLS"), {atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME});
        xcb_flush(connection);
    }

    // As a click on the minimise button of the window's frame: the window manager takes the window off the
    // screen and marks it iconic, which the program reads as its window minimised.
    void MinimiseWindow(const QString &window)
    {
        const xcb_window_t id = window.toUInt();
        xcb_unmap_window(connection, id);
        const xcb_atom_t state = atom("WM_STATE");
        const uint32_t iconic[] = {iconicState, XCB_NONE};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, state, 32, 2, iconic);
        xcb_flush(connection);
    }

    // Whether a program has asked the tray to take its icon, as trays are asked: the tray's opcode message
    // with the dock request.
    bool IconDocked()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
                docked = docked || (message->type == opcode && message->data.data32[1] == dockRequest);
            }
            std::free(event);
        }
        return docked;
    }

    bool TrayShown = false;

private:
    static constexpr uint32_t dockRequest = 0;
    static constexpr uint32_t iconicState = 3;

    xcb_atom_t atom(const QByteArray &name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }
    void send(xcb_window_t window, uint32_t mask, xcb_atom_t type, std::initializer_list<uint32_t> data)
    {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = type;
        std::copy(data.begin(), data.end(), message.data.data32);
        xcb_send_event(connection, 0, window, mask, reinterpret_cast<const char *>(&message));
    }

    xcb_connection_t *connection = nullptr;
    xcb_atom_t opcode = XCB_ATOM_NONE;
    bool docked = false;
};

QString trayTestEnglishText(TLanguageSection section, int id)
{
    TLanguage english;
    english.LoadFromFile(QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Languages/English.lng"));
    return english.GetText(section, id);
}

QString trayTestAddWindowCaption()
{
    return trayTestEnglishText(TLanguageSection::OtherForms, 30300);
}

// The content of the file named name somewhere below folder; empty while there is none.
QByteArray downloadedContent(const QString &folder, const QString &name)
{
    QDirIterator files(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    if (!files.hasNext())
        return {};
    QFile file(files.next());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The main window's close button puts it into the tray, then the download's progress window is closed: the
// program keeps downloading, and the drop basket's setting is the user's alone.
TEST(ProgramInTray, ClosingTheLastVisibleWindowLeavesTheProgramDownloadingUntilExit)
{
    TestFolders folders;
    PeerOptions paced;
    paced.extraConfig = "location /paced1m/ { alias @DIR@/www/; limit_rate 1m; }";
    PeerServer web(PeerServer::Nginx, paced);
    ASSERT_TRUE(web.started());
    QByteArray body(12 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(197).fillRange(reinterpret_cast<quint32 *>(body.data()), body.size() / sizeof(quint32));
    web.writeDocument(QStringLiteral("tray.bin"), body);

    // The first start's question is answered on a display without a tray; the tray comes up before the
    // next start, as a panel does at login.
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    ASSERT_FALSE(onlyWindow(program, XvfbProgram::MainWindowTitlePattern()).isEmpty());
    ASSERT_EQ(runOn(program, programPath(), {QStringLiteral("-exit")}).ExitCode, 0);
    ASSERT_TRUE(program.program().waitForFinished(trayTestProcessBoundMs));
    TrayDesktop desktop(program.environment().value(QStringLiteral("DISPLAY")));
    ASSERT_TRUE(desktop.TrayShown);
    const QString basketSetting = AppSettingsStore().ReadSetting(QStringLiteral("ShowBasket"));

    program.program().start(programPath(), {QStringLiteral("http://127.0.0.1:%1/paced1m/tray.bin").arg(web.port())});
    ASSERT_TRUE(program.program().waitForStarted(trayTestProcessBoundMs));
    // Nothing here runs the process's events: only a wait notices its end.
    const auto ended = [&] {
        return program.program().state() == QProcess::NotRunning || program.program().waitForFinished(0);
    };
    const QString mainWindow = onlyWindow(program, XvfbProgram::MainWindowTitlePattern());
    const QString addWindow = onlyWindow(program, u'^' + trayTestAddWindowCaption());
    ASSERT_FALSE(mainWindow.isEmpty());
    ASSERT_FALSE(addWindow.isEmpty());
    ASSERT_FALSE(onlyWindow(program, QStringLiteral("^Tarvelo$")).isEmpty()) << "the drop basket";
    pressKeys(program, addWindow, QStringLiteral("Return"));
    const QString progressTitle = QStringLiteral("^[0-9]+% tray\\.bin");
    const QString progressWindow = onlyWindow(program, progressTitle);
    ASSERT_FALSE(progressWindow.isEmpty());

    desktop.CloseWindow(mainWindow);
    ASSERT_TRUE(pollUntil([&] { return program.waitForWindows(XvfbProgram::MainWindowTitlePattern(), 0).isEmpty(); },
                          trayTestProcessBoundMs));
    desktop.CloseWindow(progressWindow);
    ASSERT_TRUE(pollUntil([&] { return program.waitForWindows(progressTitle, 0).isEmpty(); }, trayTestProcessBoundMs));
    const QString downloads = folders.homeDir() + QStringLiteral("Downloads");
    EXPECT_TRUE(pollUntil([&] { return ended() || downloadedContent(downloads, QStringLiteral("tray.bin")) == body; },
                          trayTestDownloadBoundMs));
    ASSERT_FALSE(ended()) << program.describe().toStdString();
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("ShowBasket")), basketSetting);

    EXPECT_EQ(runOn(program, programPath(), {QStringLiteral("-exit")}).ExitCode, 0);
    ASSERT_TRUE(program.program().waitForFinished(trayTestProcessBoundMs));
    EXPECT_EQ(program.program().exitCode(), 0);
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("ShowBasket")), basketSetting);
}

// A tray that comes after the program started takes its icon at once, and the main window's close button
// then hides the window into it; the tray going away brings the hidden window back.
TEST(ProgramInTray, TheIconFollowsATrayThatComesAfterTheStartAndTheHiddenWindowComesBackWhenItGoes)
{
    TestFolders folders;
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    const QString mainWindow = onlyWindow(program, XvfbProgram::MainWindowTitlePattern());
    ASSERT_FALSE(mainWindow.isEmpty());

    auto desktop = std::make_unique<TrayDesktop>(program.environment().value(QStringLiteral("DISPLAY")));
    ASSERT_TRUE(desktop->TrayShown);
    ASSERT_TRUE(pollUntil([&] { return desktop->IconDocked(); }, trayTestProcessBoundMs)) << "the icon";
    desktop->CloseWindow(mainWindow);
    ASSERT_TRUE(
        pollUntil([&] { return program.waitForWindows(XvfbProgram::MainWindowTitlePattern(), 0).isEmpty(); },
                  trayTestProcessBoundMs))
        << "hidden into the tray";

    desktop.reset();
    EXPECT_FALSE(
        program.waitForWindows(XvfbProgram::MainWindowTitlePattern(), trayTestProcessBoundMs).isEmpty())
        << "back once the tray went";

    EXPECT_EQ(runOn(program, programPath(), {QStringLiteral("-exit")}).ExitCode, 0);
    ASSERT_TRUE(program.program().waitForFinished(trayTestProcessBoundMs));
}

namespace {

// The program's own notice that all downloads are done, beside the notice of the download that completed,
// as its window is titled.
QString allDoneNoticePattern()
{
    return QStringLiteral("^Tarvelo - ") +
           QRegularExpression::escape(trayTestEnglishText(TLanguageSection::OptionsForm, 15427)) + u'$';
}

struct MainWindowPlace
{
    enum TPlace
    {
        Shown,
        HiddenInTheTray,
        Minimised,
    };
    const char *name;
    TPlace place;
};

// Names the case in the test's listing, which otherwise shows the case's bytes.
void PrintTo(const MainWindowPlace &place, std::ostream *out)
{
    *out << place.name;
}

class SecondAddressBesideTheAllDoneNotice : public ::testing::TestWithParam<MainWindowPlace>
{
};

} // namespace

// With all downloads done and its notice up, an address handed to the running program opens its add window
// whether the main window is shown, hidden in the tray or minimised; the notice goes once that download
// runs, and comes again when it is done. The notice and the add window are pictured together.
TEST_P(SecondAddressBesideTheAllDoneNotice, OpensItsAddWindowAndTheNoticeGoesWhileItsDownloadRuns)
{
    TestFolders folders;
    // Without ranges the second download takes one connection, paced to last several seconds.
    PeerOptions paced;
    paced.extraConfig = "location /unranged/ { alias @DIR@/www/; limit_rate 256k; max_ranges 0; }";
    PeerServer web(PeerServer::Nginx, paced);
    ASSERT_TRUE(web.started());
    const QByteArray first(64 * 1024, 'f');
    QByteArray second(2 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(203).fillRange(reinterpret_cast<quint32 *>(second.data()),
                                    second.size() / sizeof(quint32));
    web.writeDocument(QStringLiteral("first.bin"), first);
    web.writeDocument(QStringLiteral("second.bin"), second);

    XvfbProgram program;
    ASSERT_TRUE(program.started());
    const QString mainWindow = onlyWindow(program, XvfbProgram::MainWindowTitlePattern());
    ASSERT_FALSE(mainWindow.isEmpty());
    TrayDesktop desktop(program.environment().value(QStringLiteral("DISPLAY")));
    ASSERT_TRUE(desktop.TrayShown);
    ASSERT_TRUE(pollUntil([&] { return desktop.IconDocked(); }, trayTestProcessBoundMs)) << "the icon";
    if (GetParam().place == MainWindowPlace::HiddenInTheTray)
        desktop.CloseWindow(mainWindow);
    else if (GetParam().place == MainWindowPlace::Minimised)
        desktop.MinimiseWindow(mainWindow);
    if (GetParam().place != MainWindowPlace::Shown) {
        ASSERT_TRUE(pollUntil(
            [&] { return program.waitForWindows(XvfbProgram::MainWindowTitlePattern(), 0).isEmpty(); },
            trayTestProcessBoundMs));
    }
    const auto add = [&](const QString &url) {
        EXPECT_EQ(runOn(program, programPath(), {url}).ExitCode, 0);
        return onlyWindow(program, u'^' + trayTestAddWindowCaption());
    };

    const QString firstAddWindow = add(QStringLiteral("http://127.0.0.1:%1/first.bin").arg(web.port()));
    ASSERT_FALSE(firstAddWindow.isEmpty());
    pressKeys(program, firstAddWindow, QStringLiteral("Return"));
    const QString allDone = onlyWindow(program, allDoneNoticePattern());
    ASSERT_FALSE(allDone.isEmpty());

    const QString secondAddWindow =
        add(QStringLiteral("http://127.0.0.1:%1/unranged/second.bin").arg(web.port()));
    ASSERT_FALSE(secondAddWindow.isEmpty());
    EXPECT_EQ(program.waitForWindows(allDoneNoticePattern(), 0), QStringList{allDone});
    const QString picture = QStringLiteral("second-address-beside-the-all-done-notice-") + GetParam().name;
    takeScreenshot(program, rootWindow(program), folders.root(), picture);

    pressKeys(program, secondAddWindow, QStringLiteral("Return"));
    const QString downloads = folders.homeDir() + QStringLiteral("Downloads");
    ASSERT_TRUE(pollUntil([&] { return program.waitForWindows(allDoneNoticePattern(), 0).isEmpty(); },
                          trayTestDownloadBoundMs));
    EXPECT_NE(downloadedContent(downloads, QStringLiteral("second.bin")), second) << "gone while it runs";
    EXPECT_TRUE(
        pollUntil([&] { return downloadedContent(downloads, QStringLiteral("second.bin")) == second; },
                  trayTestDownloadBoundMs));
    EXPECT_FALSE(onlyWindow(program, allDoneNoticePattern()).isEmpty()) << "back once it is done";

    EXPECT_EQ(runOn(program, programPath(), {QStringLiteral("-exit")}).ExitCode, 0);
    ASSERT_TRUE(program.program().waitForFinished(trayTestProcessBoundMs));
}

INSTANTIATE_TEST_SUITE_P(
    ProgramInTray, SecondAddressBesideTheAllDoneNotice,
    ::testing::Values(MainWindowPlace{"MainWindowShown", MainWindowPlace::Shown},
                      MainWindowPlace{"MainWindowHiddenInTheTray", MainWindowPlace::HiddenInTheTray},
                      MainWindowPlace{"MainWindowMinimised", MainWindowPlace::Minimised}),
    [](const ::testing::TestParamInfo<MainWindowPlace> &info) { return info.param.name; });
