// What a user sees of the real program under Xvfb: pictures and titles as the window system shows them.
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <optional>

#include "DesktopTools.h"
#include "TestFolders.h"
#include "XvfbProgram.h"
#include "foundation/NetDeclarations.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int looksBoundMs = 60000;
// The skins' key colour, which stays transparent wherever their pictures are drawn.
constexpr QRgb skinKeyColour = 0xFFFF00FF;

// The program's visible menus: popups that the window system types as menus.
QSet<QString> openMenus(const XvfbProgram &program)
{
    const QString ids = xdotool(program, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--classname"), QStringLiteral("tarvelo")});
    QSet<QString> menus;
    for (const QString &id : ids.split(u'\n', Qt::SkipEmptyParts)) {
        const QString type = runOn(program, QStringLiteral("xprop"),
                                   {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                                 .Output;
        if (type.contains(QLatin1String("MENU")))
            menus.insert(id);
    }
    return menus;
}

int keyColouredPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) | 0xFF000000) == skinKeyColour;
    return count;
}

} // namespace

// The menu bar's first menu opens with a click and the next ones with Right, which opens a highlighted
// submenu on the way; every menu shown, submenus included, is pictured and searched for the key colour.
TEST(ProgramLooks, TheMainWindowsMenusDrawTheSkinsPicturesWithoutTheKeyColour)
{
    TestFolders folders;
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    const QString mainWindow = onlyWindow(program, XvfbProgram::MainWindowTitlePattern());
    ASSERT_FALSE(mainWindow.isEmpty());

    xdotool(program,
            {QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow, QStringLiteral("12"),
             QStringLiteral("10"), QStringLiteral("click"), QStringLiteral("1")});
    QSet<QString> pictured;
    QSet<int> menuBarMenus; // the tops of the menus that drop from the menu bar are the same
    QSet<QString> shownBefore;
    std::optional<int> menuBarTop;
    for (int step = 0; step < 8 && menuBarMenus.size() < 4; ++step) {
        QSet<QString> shown;
        ASSERT_TRUE(pollUntil(
            [&] {
                shown = openMenus(program);
                return !shown.isEmpty() && shown != shownBefore;
            },
            looksBoundMs))
            << "step " << step;
        for (const QString &menu : std::as_const(shown)) {
            if (pictured.contains(menu))
                continue;
            pictured.insert(menu);
            const QPoint at = windowGeometry(program, menu).topLeft();
            if (!menuBarTop)
                menuBarTop = at.y();
            if (at.y() == *menuBarTop)
                menuBarMenus.insert(at.x());
            const QString name = QStringLiteral("menu-%1").arg(pictured.size());
            takeScreenshot(program, menu, folders.root(), name);
            const QImage picture(folders.root() + name + QStringLiteral(".png"));
            ASSERT_FALSE(picture.isNull()) << name.toStdString();
            EXPECT_EQ(keyColouredPixels(picture), 0) << name.toStdString();
        }
        shownBefore = shown;
        xdotool(program, {QStringLiteral("key"), QStringLiteral("Right")});
    }
    EXPECT_EQ(menuBarMenus.size(), 4) << "File, Download, Action and View";
}

namespace {

// The titles the window system shows for the window, as the window manager reads them.
QStringList shownTitles(const XvfbProgram &program, const QString &window)
{
    QStringList titles;
    for (const char *property : {"_NET_WM_NAME", "WM_NAME"}) {
        const QString line =
            runOn(program, QStringLiteral("xprop"), {QStringLiteral("-id"), window, QLatin1String(property)})
                .Output;
        titles.append(line.section(u'"', 1, -2));
    }
    return titles;
}

} // namespace

// The main window's title names the program and its version; the basket, which has no title of its own, is
// named by the program's name alone.
TEST(ProgramLooks, EveryTitleNamesTheProgramOnce)
{
    TestFolders folders;
    XvfbProgram program;
    ASSERT_TRUE(program.started());
    const QString mainWindow = onlyWindow(program, XvfbProgram::MainWindowTitlePattern());
    ASSERT_FALSE(mainWindow.isEmpty());
    const QString title = QStringLiteral("Tarvelo ") + ProductVersion;
    EXPECT_EQ(shownTitles(program, mainWindow), QStringList({title, title}));

    const QStringList baskets = program.waitForWindows(QStringLiteral("^Tarvelo$"), looksBoundMs);
    ASSERT_EQ(baskets.size(), 1);
    EXPECT_EQ(shownTitles(program, baskets[0]),
              QStringList({QStringLiteral("Tarvelo"), QStringLiteral("Tarvelo")}));
}
