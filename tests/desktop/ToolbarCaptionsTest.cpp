// The caption options as the program draws them under Xvfb: the main window's toolbar and the site
// explorer's, taken once without and once with captions.
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <tuple>
#include <gtest/gtest.h>

#include "DesktopTools.h"
#include "TestFolders.h"
#include "XvfbProgram.h"
#include "foundation/Language.h"
#include "foundation/Regk4z.h"

namespace {

constexpr int captionWindowBoundMs = 60000;
// The main toolbar holds the explorer's button alone (entry 32, shown), so that it stands first.
const QString captionExplorerOnlyButtons = QStringLiteral("132 ");
// Where the first button of the main toolbar lies, below the menu bar.
constexpr int captionButtonX = 24;
constexpr int captionButtonY = 40;

QString captionExplorerTitle()
{
    TLanguage english;
    english.LoadFromFile(QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Languages/English.lng"));
    return english.GetText(TLanguageSection::OtherForms, 31900);
}

struct CaptionPictures
{
    QImage Main;
    QImage Explorer;
};

// Starts the program with both caption options set to captions, takes the main window's picture, opens the
// site explorer from its toolbar button and takes the explorer's picture.
CaptionPictures captionPicturesOf(const TestFolders &folders, bool captions)
{
    const QString value = captions ? QStringLiteral("1") : QStringLiteral("0");
    TK4ZRegistry store = AppSettingsStore();
    store.WriteSetting(QStringLiteral("ConnectionType"), QStringLiteral("8"));
    store.WriteSetting(QStringLiteral("isNewConnectionType"), QStringLiteral("3"));
    // Stored options: a store without them gets the factory values, which show captions.
    store.WriteSetting(QStringLiteral("MaxNumberSections"), QStringLiteral("4"));
    store.WriteSetting(QStringLiteral("UseToolButtonCaption"), value);
    store.WriteSetting(QStringLiteral("UseFTPExplorerToolButtonCaption"), value);
    store.WriteSetting(QStringLiteral("ToolButtons"), captionExplorerOnlyButtons);
    store.WriteSetting(QStringLiteral("ToolButtonsVersion"), QStringLiteral("7"));

    const QString suffix = captions ? QStringLiteral("-captions") : QStringLiteral("-icons");
    CaptionPictures pictures;
    XvfbProgram program;
    EXPECT_TRUE(program.started());
    const QString mainWindow = onlyWindow(program, XvfbProgram::MainWindowTitlePattern());
    if (mainWindow.isEmpty())
        return pictures;
    takeScreenshot(program, mainWindow, folders.root(), QStringLiteral("toolbar") + suffix);
    pictures.Main.load(folders.root() + QStringLiteral("toolbar") + suffix + QStringLiteral(".png"));

    // Until a window paints itself it shows what the screen held beneath it, here much of the main window,
    // which passes for a picture: the explorer's is taken once it shows something else.
    const QString screenBefore = folders.root() + QStringLiteral("screen") + suffix + QStringLiteral(".png");
    const QStringList rootPicture{QStringLiteral("-window"), QStringLiteral("root"), screenBefore};
    EXPECT_EQ(runOn(program, QStringLiteral("import"), rootPicture).ExitCode, 0);
    xdotool(program, {QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow,
                      QString::number(captionButtonX), QString::number(captionButtonY), QStringLiteral("click"),
                      QStringLiteral("1")});
    const QStringList explorers =
        program.waitForWindows(QRegularExpression::escape(captionExplorerTitle()), captionWindowBoundMs);
    EXPECT_EQ(explorers.size(), 1) << program.describe().toStdString();
    if (explorers.isEmpty())
        return pictures;
    const QImage beneath = QImage(screenBefore).copy(windowGeometry(program, explorers[0]));
    const QString shown = folders.root() + QStringLiteral("explorer-shown.png");
    const QStringList explorerPicture{QStringLiteral("-window"), explorers[0], shown};
    EXPECT_TRUE(pollUntil(
        [&] {
            return runOn(program, QStringLiteral("import"), explorerPicture).ExitCode == 0 &&
                   QImage(shown).convertToFormat(QImage::Format_RGB32) !=
                       beneath.convertToFormat(QImage::Format_RGB32);
        },
        captionWindowBoundMs))
        << "the site explorer never painted itself";
    takeScreenshot(program, explorers[0], folders.root(), QStringLiteral("explorer-toolbar") + suffix);
    pictures.Explorer.load(folders.root() + QStringLiteral("explorer-toolbar") + suffix + QStringLiteral(".png"));
    return pictures;
}

// A row of the left part of picture, to compare with the rows of another picture; empty for a row of one
// colour, which matches anywhere.
QByteArray captionRowOf(const QImage &picture, int y, int width)
{
    const QImage row = picture.copy(0, y, width, 1).convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> colours;
    for (int x = 0; x < width; ++x)
        colours.insert(row.pixel(x, 0));
    if (colours.size() < 2)
        return {};
    return QByteArray(reinterpret_cast<const char *>(row.constBits()), width * 4);
}

// How far the contents below the toolbar moved down from plain to captioned: the shift under which the
// most rows of a band below the toolbars match, with the count of those rows.
std::pair<int, int> captionContentShift(const QImage &plain, const QImage &captioned)
{
    const int width = std::min(plain.width(), captioned.width()) * 2 / 5;
    constexpr int bandTop = 110;
    constexpr int bandBottom = 260;
    std::pair<int, int> best{0, 0};
    for (int shift = 0; shift <= 80; ++shift) {
        int matching = 0;
        for (int y = bandTop; y < bandBottom && y < captioned.height(); ++y) {
            const QByteArray row = captionRowOf(captioned, y, width);
            if (!row.isEmpty() && y - shift < plain.height() && row == captionRowOf(plain, y - shift, width))
                ++matching;
        }
        if (matching > best.second)
            best = {shift, matching};
    }
    return best;
}

} // namespace

// Captions under the icons make the toolbar taller: what lies below it moves down by about a line of text.
TEST(ToolbarCaptionsUnderXvfb, TheCaptionOptionsPutCaptionsUnderTheIconsOfTheMainWindowAndTheSiteExplorer)
{
    TestFolders folders;
    const CaptionPictures plain = captionPicturesOf(folders, false);
    const CaptionPictures captioned = captionPicturesOf(folders, true);
    ASSERT_FALSE(plain.Main.isNull());
    ASSERT_FALSE(captioned.Main.isNull());
    ASSERT_FALSE(plain.Explorer.isNull());
    ASSERT_FALSE(captioned.Explorer.isNull());

    for (const auto &[name, before, after] :
         {std::tuple{"main window", plain.Main, captioned.Main},
          std::tuple{"site explorer", plain.Explorer, captioned.Explorer}}) {
        SCOPED_TRACE(name);
        const auto [shift, rows] = captionContentShift(before, after);
        EXPECT_GE(shift, 8);
        EXPECT_LE(shift, 40);
        EXPECT_GE(rows, 5) << "too few rows below the toolbar to compare";
    }
}
