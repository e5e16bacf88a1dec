// The main window's menu items drawn with the skin's pictures and the palette's menu colours.
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSet>
#include <QStyleOptionMenuItem>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "SkinFiles.h"
#include "mainwindow/CategoryTreeView.h"
#include "widgets/ImageList.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MenuStyle.h"
#include "mainwindow/Skin.h"

namespace {

// The height is also the width of the icon square: with 24 it covers columns 0 to 23, and the
// highlight beside it starts at column 24.
constexpr int RowWidth = 160;
constexpr int RowHeight = 24;

// These colours and those of the pictures below all differ, so the colour of a pixel tells which
// part of the drawing put it there.
const QColor Menu(200, 200, 200);
const QColor MenuText(0, 0, 0);
const QColor Highlight(0, 0, 160);
const QColor HighlightText(255, 255, 255);
const QColor Shadow(90, 0, 90);
const QColor Light(250, 250, 0);

// Sets the roles the tests look for to known colours, so the results don't depend on the desktop's
// theme. The menu's background and text come from Window and WindowText, the two tones of disabled
// text and of the frame from Dark and Light.
QPalette fixedPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, Menu);
    palette.setColor(QPalette::WindowText, MenuText);
    palette.setColor(QPalette::Highlight, Highlight);
    palette.setColor(QPalette::HighlightedText, HighlightText);
    palette.setColor(QPalette::Dark, Shadow);
    palette.setColor(QPalette::Light, Light);
    return palette;
}

// 31 pictures of one colour, picture 30 in another.
TImageList pictures(const QColor &colour, const QColor &thirtieth)
{
    // The loop includes 30, since a checked item without an image needs that index to exist.
    TImageList list;
    for (int k = 0; k <= 30; ++k) {
        QPixmap picture(16, 16);
        picture.fill(k == 30 ? thirtieth : colour);
        list.append(picture);
    }
    return list;
}

// The check colours are for picture 30, so a test sees both which list was used and whether the
// check picture was taken from it. Disabled has no second colour, and its list is uniform.
const QColor Hot(220, 0, 0);
const QColor HotCheck(120, 0, 0);
const QColor Normal(0, 200, 0);
const QColor NormalCheck(0, 120, 0);
const QColor Disabled(0, 0, 220);

class MenuDrawing : public ::testing::Test
{
protected:
    QImage draw(const TMenuItemLook &look) const
    {
        QImage image(RowWidth, RowHeight, QImage::Format_RGB32);
        // Dark cyan is none of the test colours, so a spot the drawing leaves out can't pass for a
        // painted one.
        image.fill(Qt::darkCyan);
        QPainter painter(&image);
        QFont font = painter.font();
        // Smoothed letters would have blended edge pixels, which the exact colour comparison in
        // pixelsOf would miss.
        font.setStyleStrategy(QFont::NoAntialias);
        font.setPixelSize(12);
        painter.setFont(font);
        AdvancedDrawMenuItem(painter, fixedPalette(), {hot, normal, disabled, false}, look);
        return image;
    }
    // An image of -1 stands for an item without a picture of its own.
    static TMenuItemLook item(bool highlighted, bool enabled, bool checked, int image, const QString &shortCut = {})
    {
        return {.Rect = QRect(0, 0, RowWidth, RowHeight),
                .Highlighted = highlighted,
                .Enabled = enabled,
                .Checked = checked,
                .ImageIndex = image,
                .Caption = "WMW",
                .ShortCut = shortCut};
    }
    // Returns coordinates rather than a count, so that a test can compare two colours pixel by
    // pixel with an offset. The match is exact.
    static QSet<std::pair<int, int>> pixelsOf(const QImage &image, const QColor &colour)
    {
        QSet<std::pair<int, int>> found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour)
                    found.insert({x, y});
        return found;
    }

    // GoogleTest builds a new fixture for each test, so a test may replace these lists without
    // affecting the next one.
    TImageList hot = pictures(Hot, HotCheck);
    TImageList normal = pictures(Normal, NormalCheck);
    TImageList disabled = pictures(Disabled, Disabled);
};

TEST_F(MenuDrawing, ADisabledItemShowsItsTextsTwiceOnePixelApartInTheLightAndTheShadowColour)
{
    for (const QString &shortCut : {QString(), QStringLiteral("Ctrl+W")}) {
        SCOPED_TRACE(shortCut.toStdString());
        const QImage image = draw(item(false, false, false, -1, shortCut));
        const auto dark = pixelsOf(image, Shadow);
        const auto light = pixelsOf(image, Light);
        ASSERT_FALSE(dark.isEmpty());
        ASSERT_FALSE(light.isEmpty());
        // The light copy lies one pixel right of and below the dark one: a light pixel at (41, 11)
        // needs a dark one at (40, 10).
        for (const auto &[x, y] : light)
            EXPECT_TRUE(dark.contains({x - 1, y - 1})) << x << "," << y;
        // The reverse must allow for overlap: the dark text is on top, so the light copy of a dark
        // pixel may be hidden under another dark pixel.
        for (const auto &[x, y] : dark)
            EXPECT_TRUE(dark.contains({x + 1, y + 1}) || light.contains({x + 1, y + 1})) << x << "," << y;
        // The caption alone ends in the left half, at column 80 or before, so dark pixels beyond
        // that belong to the shortcut.
        int rightmostDark = 0;
        for (const auto &[x, y] : dark)
            rightmostDark = qMax(rightmostDark, x);
        EXPECT_EQ(rightmostDark > RowWidth / 2, !shortCut.isEmpty()) << "the shortcut stands at the right";
    }
    const QImage highlighted = draw(item(true, false, false, -1));
    EXPECT_TRUE(pixelsOf(highlighted, Light).isEmpty()) << "no shadow while highlighted";
    EXPECT_FALSE(pixelsOf(highlighted, Shadow).isEmpty());
    const QImage enabled = draw(item(false, true, false, -1));
    EXPECT_TRUE(pixelsOf(enabled, Light).isEmpty());
    EXPECT_FALSE(pixelsOf(enabled, MenuText).isEmpty());
}

TEST_F(MenuDrawing, TheIconSquareKeepsTheMenuColourBesideTheHighlightAndTheIconFollowsTheItemsState)
{
    const QImage highlighted = draw(item(true, true, false, 3));
    EXPECT_EQ(highlighted.pixelColor(5, 5), Hot);
    // Row and column 22 lie inside the square but outside the picture. The next two checks pin the
    // border: column 23 still has the menu's colour, column 24 is highlighted.
    EXPECT_EQ(highlighted.pixelColor(RowHeight - 2, RowHeight - 2), Menu) << "the square around the icon";
    EXPECT_EQ(highlighted.pixelColor(RowHeight - 1, 1), Menu);
    EXPECT_EQ(highlighted.pixelColor(RowHeight, 1), Highlight) << "the rest of the row";
    EXPECT_EQ(highlighted.pixelColor(RowWidth - 1, RowHeight - 1), Highlight);
    EXPECT_FALSE(pixelsOf(highlighted, HighlightText).isEmpty());

    const QImage plain = draw(item(true, true, false, -1));
    EXPECT_EQ(plain.pixelColor(1, 1), Highlight) << "without an icon the whole row is highlighted";
    EXPECT_EQ(draw(item(false, true, false, 3)).pixelColor(5, 5), Normal);
    EXPECT_EQ(draw(item(false, true, false, 3)).pixelColor(RowWidth - 1, 1), Menu);
    // Being disabled outweighs the highlight: both disabled items take their picture from the
    // disabled list, not from the hot one.
    EXPECT_EQ(draw(item(false, false, false, 3)).pixelColor(5, 5), Disabled);
    EXPECT_EQ(draw(item(true, false, false, 3)).pixelColor(5, 5), Disabled);
}

TEST_F(MenuDrawing, ACheckedItemShowsPicture30WithoutAnImageOfItsOwnAndASunkenFrameWithOne)
{
    // The check picture comes from the list that fits the item's state, so the highlighted item
    // shows the hot list's picture 30.
    EXPECT_EQ(draw(item(false, true, true, -1)).pixelColor(5, 5), NormalCheck);
    EXPECT_EQ(draw(item(true, true, true, -1)).pixelColor(5, 5), HotCheck);
    const QImage framed = draw(item(false, true, true, 3));
    EXPECT_EQ(framed.pixelColor(5, 5), Normal);
    // Sunken means dark at the left and top, light at the bottom and right. The light edges are at
    // row and column 22, one short of the square's end.
    EXPECT_EQ(framed.pixelColor(0, 0), Shadow);
    EXPECT_EQ(framed.pixelColor(0, 20), Shadow);
    EXPECT_EQ(framed.pixelColor(20, RowHeight - 2), Light);
    EXPECT_EQ(framed.pixelColor(RowHeight - 2, 10), Light);
    EXPECT_EQ(draw(item(false, true, false, -1)).pixelColor(5, 5), Menu) << "unchecked: no picture";
}

// A skin's lists carry their key colour as background colour; the masked pixels stay open whatever the
// item's state, and the key colour is never painted.
TEST_F(MenuDrawing, TheKeyColourOfAListStaysTransparentUnderItsPictures)
{
    const QColor key(255, 0, 255);
    // The left eight columns keep the key colour and the right eight are green, so one picture
    // shows both what must stay open and what must be painted.
    QImage halfKeyed(16, 16, QImage::Format_RGB32);
    halfKeyed.fill(key);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            halfKeyed.setPixelColor(x, y, Normal);
    TImageList keyed;
    for (int k = 0; k <= 30; ++k)
        keyed.AddMasked(halfKeyed, key);
    keyed.Masked = true;
    // With the key as background colour, a drawing that filled the list's background behind the
    // picture would leave key pixels in the image.
    keyed.BkColor = key;
    // The three lists are made equal so that the expected pixels are the same for each state in
    // the loop.
    hot = normal = disabled = keyed;
    for (const TMenuItemLook &look :
         {item(false, true, false, 3), item(true, true, false, 3), item(false, false, false, 3),
          item(false, true, true, -1), item(true, true, true, -1)}) {
        SCOPED_TRACE(testing::Message() << look.Highlighted << look.Enabled << look.Checked);
        const QImage image = draw(look);
        EXPECT_TRUE(pixelsOf(image, key).isEmpty());
        // This holds for the highlighted looks too: a picture, be it the item's own or the check
        // picture, keeps the highlight out of the square.
        EXPECT_EQ(image.pixelColor(3, 5), Menu) << "the keyed half shows the menu";
        EXPECT_EQ(image.pixelColor(12, 5), Normal);
    }
}

TEST(MenuStyle, TheSkinLoaderGivesTheMenusTheStyleWhichLeavesSeparatorsAndTheMenuBarToTheDesktop)
{
    CreatedForm created;
    TMainForm &form = created.form();
    ASSERT_TRUE(form.Skin->LoadSkin(writePlainSkin("Plain", 24), true));
    // The pointer is borrowed from the skin, which keeps ownership, and is fetched after the skin
    // has loaded.
    TMenuStyle *style = form.Skin->MenuStyle.get();
    EXPECT_EQ(form.MainMenu->FileMenu->style(), style);
    EXPECT_EQ(form.CategoryView->TreeViewPopupMenu->style(), style);
    EXPECT_NE(form.menuBar()->style(), style);

    QMenu &menu = *form.MainMenu->FileMenu;
    // Both styles paint the same option onto an equally filled image, so a difference between two
    // results can come only from the style.
    const auto render = [&](const QStyle &by, QStyle::ControlElement element, const QStyleOptionMenuItem &option) {
        QImage image(RowWidth, RowHeight, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QPainter painter(&image);
        by.drawControl(element, &option, &painter, &menu);
        return image;
    };
    QStyleOptionMenuItem option;
    // initFrom fills in the rectangle, palette and state from the menu, so the test's own values
    // have to be set after it.
    option.initFrom(&menu);
    option.rect = QRect(0, 0, RowWidth, RowHeight);
    option.palette = fixedPalette();
    option.text = "Item";
    option.menuItemType = QStyleOptionMenuItem::Separator;
    // Equality with the base style shows that a separator is passed on unchanged; the menu bar
    // item below is checked the same way.
    EXPECT_EQ(render(*style, QStyle::CE_MenuItem, option), render(*style->baseStyle(), QStyle::CE_MenuItem, option));
    option.menuItemType = QStyleOptionMenuItem::Normal;
    EXPECT_EQ(render(*style, QStyle::CE_MenuBarItem, option),
              render(*style->baseStyle(), QStyle::CE_MenuBarItem, option));
    // Selected together with enabled is what makes the item a highlighted one.
    option.state |= QStyle::State_Selected | QStyle::State_Enabled;
    const QImage item = render(*style, QStyle::CE_MenuItem, option);
    // Column 158 in row 1 is far right of the icon square and clear of the short text, so the bare
    // highlight shows there.
    EXPECT_EQ(item.pixelColor(RowWidth - 2, 1), Highlight) << "a plain item is the program's drawing";
}

} // namespace
