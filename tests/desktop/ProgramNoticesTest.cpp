// The notices beside the tray on the real program's screen, where the drop basket stands at its own place.
#include <QRect>
#include <gtest/gtest.h>

#include "DesktopTools.h"
#include "PeerServer.h"
#include "TestFolders.h"
#include "XvfbProgram.h"
#include "foundation/Language.h"

namespace {

// The new-download caption that the add window's title starts with.
QString noticesAddWindowCaption()
{
    TLanguage english;
    english.LoadFromFile(QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Languages/English.lng"));
    return english.GetText(TLanguageSection::OtherForms, 30300);
}

} // namespace

// A download that finishes the list shows its notice and then the notice that all downloads are done; the
// basket, the two notices and the screen are pictured.
TEST(ProgramNotices, TheCompletedAndAllDoneNoticesLeaveTheBasketAndEachOtherUncovered)
{
    TestFolders folders;
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    web.writeDocument(QStringLiteral("small.bin"), QByteArray(64 * 1024, 's'));
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    ASSERT_FALSE(onlyWindow(program, XvfbProgram::MainWindowTitlePattern()).isEmpty());
    const QString basket = onlyWindow(program, QStringLiteral("^Tarvelo$"));
    ASSERT_FALSE(basket.isEmpty());

    EXPECT_EQ(runOn(program, programPath(), {QStringLiteral("http://127.0.0.1:%1/small.bin").arg(web.port())}).ExitCode,
              0);
    const QString addWindow = onlyWindow(program, u'^' + noticesAddWindowCaption());
    ASSERT_FALSE(addWindow.isEmpty());
    // Return presses Start.
    pressKeys(program, addWindow, QStringLiteral("Return"));

    const QString completed = onlyWindow(program, QStringLiteral("^Tarvelo - Information$"));
    const QString allDone = onlyWindow(program, QStringLiteral("^Tarvelo - All downloads are done$"));
    ASSERT_FALSE(completed.isEmpty());
    ASSERT_FALSE(allDone.isEmpty());
    const QRect screen = windowGeometry(program, rootWindow(program));
    const std::pair<const char *, QRect> windows[] = {{"basket", windowGeometry(program, basket)},
                                                      {"completed", windowGeometry(program, completed)},
                                                      {"all done", windowGeometry(program, allDone)}};
    for (size_t first = 0; first < std::size(windows); ++first) {
        EXPECT_TRUE(screen.contains(windows[first].second)) << windows[first].first;
        for (size_t second = first + 1; second < std::size(windows); ++second)
            EXPECT_FALSE(windows[first].second.intersects(windows[second].second))
                << windows[first].first << " and " << windows[second].first;
    }
    takeScreenshot(program, completed, folders.root(), QStringLiteral("notice-completed"));
    takeScreenshot(program, allDone, folders.root(), QStringLiteral("notice-all-done"));
    takeScreenshot(program, rootWindow(program), folders.root(), QStringLiteral("notices-beside-the-basket"));
}
