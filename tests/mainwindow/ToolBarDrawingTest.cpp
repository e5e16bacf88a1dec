/*
 * Checks how the main toolbar is painted, first the plain choice of background cell and icon list
 * from a button's state, then real pixels of grabbed widgets. The second test leads one form
 * through a sequence in which each step builds on the pictures set before it: the desktop's look,
 * a skin's lists, a disabled button, a tiled background and no skin again. A grab paints the
 * widget anew, so a change to the pictures shows in the next pixel read.
 */
#include <QAction>
#include <QImage>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainToolBar.h"

namespace {

QPixmap filled(int size, Qt::GlobalColor color)
{
    QPixmap pixmap(size, size);
    pixmap.fill(color);
    return pixmap;
}

QRgb pixelOf(QWidget *widget, const QPoint &at)
{
    return widget->grab().toImage().pixel(at);
}

} // namespace

TEST(ToolBarDrawing, EachButtonStateHasItsBackgroundCellAndIconList)
{
    using enum TToolButtonIcons;
    struct Case
    {
        bool enabled, pressed, hot, hotIconsEmpty;
        TToolButtonLook look;
    };
    // Pressed wins over hot, so pressed and hot together give cell 2 and not 1. Disabled wins over
    // both and falls back to cell 0 with its own icon list.
    const Case cases[] = {
        {true, false, false, false, {0, Actions}},
        {true, false, true, false, {1, Hot}},
        {true, false, true, true, {1, Actions}}, // a skin without hot icons
        {true, true, false, false, {2, Actions}},
        {true, true, true, false, {2, Actions}},
        {false, false, false, false, {0, Disabled}},
        {false, true, true, false, {0, Disabled}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.pressed << c.hot << c.hotIconsEmpty);
        EXPECT_EQ(ToolButtonLook(c.enabled, c.pressed, c.hot, c.hotIconsEmpty), c.look);
    }
}

TEST(ToolBarDrawing, TheSkinsPicturesDrawTheToolbarAndTheMaxDownloadsButtonShowsItsDigit)
{
    CreatedForm created;
    TMainForm &form = created.form();
    form.show();
    TMainToolBar &bar = *form.MainToolBar;
    QAction *maxDownloads = bar.MaxNumberSimultaneouslyDownloadsAction;
    auto *maxButton = qobject_cast<QToolButton *>(bar.ToolBar->widgetForAction(maxDownloads));
    ASSERT_NE(maxButton, nullptr);
    // Read before any picture is set and again after the pictures are cleared, so both readings
    // must come from the same point.
    const QPoint inside(maxButton->width() - 3, 2);
    const QRgb desktopDrawn = pixelOf(maxButton, inside);

    form.ProgrammOptions->MaxNumberSimultaneouslyDownloads = 3;
    bar.Images.ToolBarBgrnImageList = {filled(24, Qt::red), filled(24, Qt::green), filled(24, Qt::blue)};
    // The lists must reach past index 78, the picture expected for the digit 3; 86 entries give
    // indexes 0 to 85.
    for (int image = 0; image < 86; ++image) {
        bar.Images.ActionsImageList.append(filled(16, Qt::yellow));
        bar.Images.DisabledActionsImageList.append(filled(16, Qt::gray));
    }
    maxDownloads->setProperty("Tag", 0); // as a new skin's images ask for the digit again
    maxButton->grab();
    EXPECT_EQ(maxDownloads->property("ImageIndex").toInt(), 78);
    EXPECT_EQ(maxDownloads->property("Tag").toInt(), 3);
    EXPECT_EQ(pixelOf(maxButton, QPoint(1, 1)), QColor(Qt::red).rgb()) << "background cell 0";
    EXPECT_EQ(pixelOf(maxButton, QPoint(12, 12)), QColor(Qt::yellow).rgb()) << "the icon, 4 pixels in";
    // A 16 pixel icon centred in a 24 pixel cell starts at (24 - 16) / 2 = 4, so the pixel at 3
    // still belongs to the background.
    EXPECT_EQ(pixelOf(maxButton, QPoint(3, 3)), QColor(Qt::red).rgb());

    QAction *start = form.ListCommands->StartAction;
    start->setProperty("ImageIndex", 0);
    start->setEnabled(false);
    auto *startButton = qobject_cast<QToolButton *>(bar.ToolBar->widgetForAction(start));
    EXPECT_EQ(pixelOf(startButton, QPoint(12, 12)), QColor(Qt::gray).rgb()) << "a disabled button's icon";

    // The background is tiled only for a skin that asks for it.
    bar.Images.ToolbarBackground = filled(24, Qt::magenta);
    const QPoint toolbarEnd(bar.ToolBar->width() - 2, 2);
    EXPECT_NE(pixelOf(bar.ToolBar, toolbarEnd), QColor(Qt::magenta).rgb());
    // The picture stays the same as in the check before; the flag alone makes the difference.
    bar.Images.NonUniformBackground = true;
    EXPECT_EQ(pixelOf(bar.ToolBar, toolbarEnd), QColor(Qt::magenta).rgb());

    bar.Images = {};
    EXPECT_EQ(pixelOf(maxButton, inside), desktopDrawn) << "without a skin the desktop draws the buttons";
}
