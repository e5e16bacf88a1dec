/*
 * Starts the main form over the skin archive that the build composed and compares what menus, rows
 * and dialogs draw, pixel by pixel, with the image lists loaded from that skin. The fixture copies
 * the archive into the program's Skins folder, builds the form, and gives access to the skin and
 * to the toolbar's image lists. Other tests need no form: they run the skin tool as a process and
 * read back the archive it writes, or pass plain numbers to the functions that choose an image.
 * Pictures are brought to one pixel format before they are compared. Dialogs that run their own
 * event loop are read and closed by timers, which have to be set before the dialog is opened.
 */
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <optional>

#include "CreatedForm.h"
#include "ZipFixtures.h"
#include "dialogs/AboutSkinF.h"
#include "dialogs/CertDialogF.h"
#include "dialogs/DownloadProgressF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/LoginDialogF.h"
#include "dialogs/MessageF.h"
#include "dialogs/SetHotKeyF.h"
#include "downloads/MyNodes.h"
#include "widgets/CategoryTreeModel.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/Skin.h"
#include "mainwindow/SkinPictures.h"
#include "mainwindow/SkinsMenu.h"

using namespace Qt::StringLiterals;

namespace {

// Adjacent literals join into one, so the u prefix and the _s suffix cover the folder macro too;
// it must therefore expand to a plain string literal.
const QString BuiltSkin = u"" TARVELO_TEST_TOOLS_DIR "/Skins/Standard.skn"_s;

// The program started with the skin the build composed as its only skin.
class StandardSkin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp before start() and makes gtest skip the test body, so
        // the accessors below are not called on an empty created.
        ASSERT_TRUE(QFile::exists(BuiltSkin)) << "the build writes the standard skin beside the program";
        start({});
    }
    // The program started again over stored settings.
    void start(const Settings &stored)
    {
        // The old form has to be gone before the new one is built. Assigning alone would construct
        // the second form first and destroy the first afterwards, so two would exist at once for a
        // while.
        created.reset();
        // The callback puts the archive into the folder that is searched for skins. It has to run
        // before the form loads its skin, because the tests expect the standard skin right after
        // construction.
        created = std::make_unique<CreatedForm>(stored, QStringList{}, false, nullptr, [](TMainFormParts &) {
            const QString skins = AppContext().ProgramDir + u"Skins/"_s;
            QDir().mkpath(skins);
            QFile::copy(BuiltSkin, skins + u"Standard.skn"_s);
        });
    }
    // These accessors dereference created, so they need a start() that succeeded. A reference
    // taken through them dies with the form at the next start(); tests that call start() again
    // take theirs afterwards.
    TMainForm &form() const { return created->form(); }
    TMySkin &skin() const { return *form().Skin; }
    TToolBarImages &toolbar() const { return form().MainToolBar->Images; }

    std::unique_ptr<CreatedForm> created;
};

// Runs the skin tool on mapping text; its exit code and what it wrote to stderr.
std::pair<int, QString> runSkinTool(const TestFolders &folders, const QByteArray &mapping, const QString &skin)
{
    const QString mappingFile = folders.writeFile(u"skin.map"_s, mapping);
    QProcess tool;
    // The arguments are, in order, the mapping file, the folder of the icon theme and the skin to
    // write.
    tool.start(u"" TARVELO_MAKESKIN ""_s, {mappingFile, u"" TARVELO_ICON_THEME_DIR ""_s, skin});
    // Blocks for at most 60 seconds. The exit code means something only once the process has
    // ended; standard error is collected by QProcess until it is read.
    tool.waitForFinished(60000);
    return {tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardError())};
}

} // namespace

TEST_F(StandardSkin, LoadsAtStartWithMoreImagesInEachListThanTheProgramUses)
{
    EXPECT_EQ(skin().SkinFileName, AppContext().ProgramDir + u"Skins/Standard.skn"_s);
    EXPECT_EQ(skin().TransparentColor, *StringToColor(u"clFuchsia"_s));

    struct Case
    {
        // The list is held by reference, so the table copies no images. largestUsed is an index,
        // not a count, which is why the size must be greater than it: 58 asks for at least 59
        // images.
        const char *list;
        const TImageList &images;
        int largestUsed;
        int side;
    };
    // The action lists end in the ten digit images that the loader appends to fewer than 76 images.
    const int digits = 10;
    // The hot and normal action lists carry the digits, so their last used index is 58 + 10 = 68.
    // The disabled list gets no digits and stays at 58.
    const Case cases[] = {
        {"actions", toolbar().ActionsImageList, 58 + digits, 24},
        {"hot actions", toolbar().HotActionsImageList, 58 + digits, 24},
        {"disabled actions", toolbar().DisabledActionsImageList, 58, 24},
        {"states", toolbar().StatesImageList, 30, 16},
        {"menu", skin().ListViewPopupMenuImageList, 30, 16},
        {"hot menu", skin().MenuHotImageList, 30, 16},
        {"disabled menu", skin().MenuDisabledImageList, 30, 16},
        {"tree", skin().TreeViewImageList, 61, 16},
        {"buttons", skin().ButtonsImageList, 42, 16},
        {"resume support", skin().ResumeSupportImageList, 1, 16},
        {"progress window's buttons", skin().ButtonsProgressFormImageList, 3, 16},
        {"messages", skin().MessagesImageList, 3, 32},
        {"site explorer's folders", skin().FTPExpTreeViewImageList, 10, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_GT(c.images.size(), c.largestUsed);
        // A list with at most 75 images of its own has at most 85 after the digits, below 86. A
        // strip of 76 or more would get no digits from the loader.
        EXPECT_LT(c.images.size(), 76 + digits);
        // Fatal, because first() on an empty list is undefined.
        ASSERT_FALSE(c.images.isEmpty());
        EXPECT_EQ(c.images.first().width(), c.side);
        EXPECT_EQ(c.images.first().height(), c.side);
    }
    // Both lists have the same number of pictures in the skin, so the ten digits are the whole
    // difference.
    EXPECT_EQ(toolbar().ActionsImageList.size(), toolbar().DisabledActionsImageList.size() + digits);

    // Three button backgrounds as high as the toolbar's background, which is tiled across the toolbar.
    EXPECT_EQ(toolbar().ToolBarBgrnImageList.size(), 3);
    EXPECT_EQ(toolbar().ToolbarBackground.height(), 30);
    EXPECT_TRUE(toolbar().NonUniformBackground);
    EXPECT_EQ(form().MainToolBar->ButtonSide(), 30);
    // Pixel 15, 15 is the middle of a background 30 high. Alpha 0 there lets the tiled background
    // through, while the second background covers it.
    EXPECT_EQ(toolbar().ToolBarBgrnImageList[0].toImage().pixelColor(15, 15).alpha(), 0)
        << "a normal button shows the toolbar's background";
    EXPECT_EQ(toolbar().ToolBarBgrnImageList[1].toImage().pixelColor(15, 15).alpha(), 255);

    // With 31 state images and more the external downloads have images of their own and no prefix.
    EXPECT_EQ(form().ExternalStatePrefix, QString());
    // Index 30 exists only in a list of 31 images or more, which is the limit named above.
    EXPECT_EQ(form().ExternalStateImage, 29);
    EXPECT_EQ(form().ExternalSeedingImage, 30);
    // The extra parentheses keep the preprocessor from splitting the braced list into macro
    // arguments at its commas.
    EXPECT_EQ(form().LogPanel->LogKindImages, (std::array{20, 21, 22, 23}));

    // The mask colour stays clear around the pictures.
    EXPECT_EQ(skin().TreeViewImageList[0].toImage().pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(skin().TreeViewImageList[0].toImage().pixelColor(8, 8).alpha(), 255);
}

TEST(StandardSkinTool, AMappingFaultEndsTheToolWithItsLineAndLeavesNoSkin)
{
    TestFolders folders;
    struct Case
    {
        const char *what;
        QByteArray mapping;
        const char *message;
    };
    const Case cases[] = {
        {"an icon the theme lacks", "size strip 16 16\nstrip 0 actions/no-such-icon\n",
         "line 2: the icon theme has no icon actions/no-such-icon"},
        {"a gap between cells", "size strip 16 16\nstrip 0 tick:#000000\nstrip 2 tick:#000000\n",
         "line 3: cell 1 of strip is missing"},
        {"a drawing we do not have", "size strip 16 16\nstrip 0 star:#000000\n", "line 2: unknown drawing star"},
        {"a look of a picture without cells", "size strip 16 16\nsize dim 16 16 disabled none\n",
         "line 2: dim takes its cells from none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share this path, so a file left behind by one of them would also fail those
        // after it.
        const QString skin = folders.root() + u"Skins/Bad.skn"_s;
        const auto [exitCode, errors] = runSkinTool(folders, c.mapping, skin);
        EXPECT_NE(exitCode, 0);
        EXPECT_TRUE(errors.contains(QLatin1String(c.message))) << errors.toStdString();
        EXPECT_FALSE(QFile::exists(skin));
    }

    // A good mapping makes a skin with its pictures and its description.
    const QString skin = folders.root() + u"Skins/Tiny.skn"_s;
    // Cell 0 comes from the icon theme and cell 1 is left clear, so the strip is 2 × 16 = 32 wide
    // and 16 high. The description is stored under the skin's base name in lower case, the picture
    // under the name given in the size line.
    const auto [exitCode, errors] =
        runSkinTool(folders, "size strip 16 16\nstrip 0 actions/list-add\nstrip 1 clear\ncfg TransparentColor=clFuchsia\n",
                    skin);
    ASSERT_EQ(exitCode, 0) << errors.toStdString();
    const auto members = readZipArchive(skin);
    ASSERT_TRUE(members);
    EXPECT_EQ(members->at(u"tiny.cfg"_s), "TransparentColor=clFuchsia\n");
    QImage strip;
    ASSERT_TRUE(strip.loadFromData(members->at(u"strip.bmp"_s), "BMP"));
    EXPECT_EQ(strip.size(), QSize(32, 16));
    // x = 24 is the middle of cell 1 (16 + 8), and x = 8 below is the middle of cell 0. clFuchsia
    // is red 255, green 0, blue 255.
    EXPECT_EQ(strip.pixelColor(24, 8), QColor(255, 0, 255)) << "a clear cell is all mask colour";
    EXPECT_NE(strip.pixelColor(8, 8), QColor(255, 0, 255));
}

namespace {

// QImage compares unequal when the formats differ, so both overloads convert to ARGB32 first. The
// side matters: an icon can hold different pictures for 24 and 16 pixels. A null icon gives a null
// image, and two null images compare equal.
QImage pictureOf(const QIcon &icon, int side, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(side, side, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage pictureOf(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Passing 0 as scheduleActive gives the node an inactive schedule, which is not the same as
// leaving it out, where no schedule is set here at all.
TMyNode treeNode(qint32 parentID, qint32 image, std::optional<quint8> scheduleActive = std::nullopt)
{
    TMyNode node;
    node.ID = 60;
    node.ParentID = parentID;
    node.ImageIndex = image;
    if (scheduleActive) {
        node.Schedule = std::make_unique<TNodeSheduleData>();
        node.Schedule->SActive = *scheduleActive;
    }
    return node;
}

} // namespace

TEST(TreeImages, TheNodesImageIsItsOwnBelowTheLastAndTheSelectedOfAFolderTheLast)
{
    struct Case
    {
        const char *what;
        TMyNode node;
        int imageCount;
        int image;
        int selected;
    };
    // The last image is kept for the selected folder, so a node's own image must be below count -
    // 1: with 63 images, 62 and 70 both become 0, and 0 when selected becomes 62. An inactive
    // schedule under node 5 moves 36 to 37 only if 37 is still below the last: with 39 images the
    // last is 38 and it moves, with 38 images the last is 37 and it stays. An empty list gives 0,
    // and 0 - 1 = -1 when selected.
    const Case cases[] = {
        {"its own image", treeNode(2, 12), 63, 12, 12},
        {"image 0, selected: the last", treeNode(2, 0), 63, 0, 62},
        {"the last image is no node's own", treeNode(2, 62), 63, 0, 62},
        {"beyond the list", treeNode(2, 70), 63, 0, 62},
        {"no images", treeNode(2, 3), 0, 0, -1},
        {"inactive schedule, 39 images", treeNode(5, 36, 0), 39, 37, 37},
        {"inactive schedule, 38 images", treeNode(5, 36, 0), 38, 36, 36},
        {"active schedule", treeNode(5, 36, 1), 63, 36, 36},
        {"inactive schedule outside node 5", treeNode(2, 36, 0), 63, 36, 36},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int image = CategoryNodeImage(c.node, c.imageCount);
        EXPECT_EQ(image, c.image);
        // The selected image is worked out from the result of the first function, not from the
        // node's raw index, so a raw 70 has already become 0 here and ends as 62.
        EXPECT_EQ(CategorySelectedImage(image, c.imageCount), c.selected);
    }
}

TEST(MenuImages, ACommandShowsImagesUpTo17AndAPlainItemItsImageOrItsTag)
{
    struct Case
    {
        int image;
        bool ofCommand;
        int tag;
        int shown;
    };
    // A command shows 0 to 17 at most and ignores its tag: 44 with tag 5 gives -1, which means no
    // image. A plain item has no such limit, so 20 stays 20 and wins over tag 4. Its tag counts
    // only when it has no image of its own, and 0 or a negative tag gives none.
    const Case cases[] = {
        {1, true, 0, 1},   {17, true, 0, 17},  {18, true, 0, -1}, {44, true, 5, -1},
        {-1, true, 5, -1}, {3, false, 0, 3},   {-1, false, 4, 4}, {-1, false, 0, -1},
        {20, false, 4, 20}, {-1, false, -77, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.image << (c.ofCommand ? " command " : " item ") << c.tag);
        EXPECT_EQ(MenuItemImage(c.image, c.ofCommand, c.tag), c.shown);
    }
}

TEST_F(StandardSkin, TheTreeShowsTheSkinsImagesAndAFolderOpenWhenSelected)
{
    const TCategoryTreeModel &tree = *form().CategoryView->CategoryTree;
    const TImageList &images = skin().TreeViewImageList;
    const QIcon trash = tree.data(tree.FindCategory(4), Qt::DecorationRole).value<QIcon>();
    EXPECT_EQ(pictureOf(trash, 16), pictureOf(images[9]));
    const QIcon folder = tree.data(tree.FindCategory(2), Qt::DecorationRole).value<QIcon>();
    EXPECT_EQ(pictureOf(folder, 16), pictureOf(images[0]));
    // The folder's image is 0, so the selected mode of the same icon has to hold the last image,
    // by the rule tested in TreeImages.
    EXPECT_EQ(pictureOf(folder, 16, QIcon::Selected), pictureOf(images.last()));
}

TEST_F(StandardSkin, CommandsShowTheirLooksAndMenusOnlyTheirSmallImages)
{
    const TToolBarImages &images = toolbar();
    QAction *start = form().ListCommands->StartAction;
    // One icon carries both sizes: 24 pixels gives the toolbar's picture in its normal, disabled
    // and hot looks, 16 pixels the picture of the menu's list. All of them sit at index 1 of their
    // lists.
    EXPECT_EQ(pictureOf(start->icon(), 24), pictureOf(images.ActionsImageList[1]));
    EXPECT_EQ(pictureOf(start->icon(), 24, QIcon::Disabled), pictureOf(images.DisabledActionsImageList[1]));
    EXPECT_EQ(pictureOf(start->icon(), 24, QIcon::Active), pictureOf(images.HotActionsImageList[1]));
    EXPECT_EQ(pictureOf(start->icon(), 16), pictureOf(skin().ListViewPopupMenuImageList[1])) << "the menu's own";
    EXPECT_TRUE(start->isIconVisibleInMenu());

    QAction *toTop = form().ListCommands->MoveToTopAction;
    EXPECT_EQ(toTop->property("ImageIndex").toInt(), 44);
    EXPECT_EQ(pictureOf(toTop->icon(), 24), pictureOf(images.ActionsImageList[44]));
    EXPECT_FALSE(toTop->isIconVisibleInMenu()) << "menus show images up to 17";

    // A command that changes its image number changes its icon.
    toTop->setProperty("ImageIndex", 13);
    EXPECT_EQ(pictureOf(toTop->icon(), 24), pictureOf(images.ActionsImageList[13]));
    EXPECT_TRUE(toTop->isIconVisibleInMenu());

    // A plain menu item takes its Tag as its image once the skin's pictures are applied.
    QAction *item = form().MainMenu->ViewMenu->addAction(u"tagged"_s);
    item->setProperty("Tag", 3);
    // Unlike a command's image number, the Tag of an item added after the start is picked up by
    // this call.
    form().SkinPictures->ApplySkinPictures();
    EXPECT_EQ(pictureOf(item->icon(), 16), pictureOf(skin().ListViewPopupMenuImageList[3]));
    EXPECT_TRUE(item->isIconVisibleInMenu());
}

// With the factory's captions under the buttons, the first drawing of the button of downloads at once
// shows the digit of the number.
TEST_F(StandardSkin, TheAtOnceButtonShowsItsDigitAtItsFirstDrawingWithCaptions)
{
    // Replaces the form made by SetUp, so the pointers and references below are taken after it.
    start({{u"UseToolButtonCaption"_s, u"1"_s}});
    TMainToolBar &bar = *form().MainToolBar;
    auto *button = qobject_cast<QToolButton *>(bar.ToolBar->widgetForAction(bar.MaxNumberSimultaneouslyDownloadsAction));
    ASSERT_NE(button, nullptr);
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    // repaint() draws at once instead of queueing a paint event, so what the drawing sets on the
    // button is there when the next lines read it.
    button->repaint();
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // The index depends on the length of the list, because the digits stand at its end, after the
    // skin's own images.
    const int digit = MaxDownloadsImageIndex(int(toolbar().ActionsImageList.size()),
                                             form().ProgrammOptions->MaxNumberSimultaneouslyDownloads);
    EXPECT_EQ(pictureOf(button->icon(), 24), pictureOf(toolbar().ActionsImageList[digit]));
}

// The skin brings digits for 1 to 10; a larger stored number gets a picture of its own, the number whole in
// it, until the number is one of the digits again.
TEST_F(StandardSkin, TheAtOnceButtonShowsANumberBeyondTheSkinsDigitsWhole)
{
    // Stored sections tell a settings file from a first start, which would put in the factory values.
    start({{u"MaxNumberSections"_s, u"5"_s}, {u"MaxNumberSimultaneouslyDownloads"_s, u"100"_s}});
    // Fatal, because the rest has a meaning only if the stored 100 was taken over and not replaced
    // by a factory value.
    ASSERT_EQ(form().ProgrammOptions->MaxNumberSimultaneouslyDownloads, 100);
    TMainToolBar &bar = *form().MainToolBar;
    QAction *atOnce = bar.MaxNumberSimultaneouslyDownloadsAction;
    auto *button = qobject_cast<QToolButton *>(bar.ToolBar->widgetForAction(atOnce));
    ASSERT_NE(button, nullptr);
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    button->repaint();
    const QImage shown = pictureOf(button->icon(), 24);
    ASSERT_FALSE(button->icon().isNull());
    const int images = int(toolbar().ActionsImageList.size());
    // The number must not be cut down to the highest digit the skin has, which is 10.
    EXPECT_NE(shown, pictureOf(toolbar().ActionsImageList[MaxDownloadsImageIndex(images, 10)]));
    // The number's pixels are those the base picture lacks; none is cut at the left edge.
    const QImage base = pictureOf(toolbar().ActionsImageList[37]);
    // Starts one column past the right edge and moves left to the first column that differs from
    // the base. If nothing was drawn it keeps the full width, and the second check below fails.
    int numberLeft = shown.width();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != base.pixel(x, y))
                numberLeft = std::min(numberLeft, x);
    EXPECT_GT(numberLeft, 0);
    EXPECT_LT(numberLeft, shown.width()) << "a number is drawn";

    // 4 is one of the digits again, so the button must leave its drawn number and return to the
    // picture from the list.
    bar.ChangeMaxDownloads(4);
    button->repaint();
    EXPECT_EQ(pictureOf(button->icon(), 24),
              pictureOf(toolbar().ActionsImageList[MaxDownloadsImageIndex(images, 4)]));
}

TEST_F(StandardSkin, RowsShowTheirStateAndResumeImages)
{
    TDownloadFileData &paused = addDownload(form());
    paused.ResumeMode = 2;
    TDownloadFileData &scheduled = addDownload(form(), 1, StateDownloading);
    scheduled.Sheduled = 1;
    scheduled.ResumeMode = 1;
    // The fields above are written straight into the downloads, so the rows are refreshed before
    // they are read.
    form().DownloadView->RefreshDownloadRows();
    const TDownloadListModel &rows = *form().DownloadView->DownloadRows;
    const TImageList &states = toolbar().StatesImageList;
    // Rows hand out a QPixmap as decoration, where the category tree hands out a QIcon. A cell
    // without a picture would give a null image here, which equals no image of the list.
    const auto shown = [&](int row, int column) {
        return pictureOf(rows.data(rows.index(row, column), Qt::DecorationRole).value<QPixmap>());
    };
    EXPECT_EQ(shown(0, 0), pictureOf(states[0])) << "paused";
    // ResumeMode 2 stands at image 16 and ResumeMode 1 at 17, so the order of the images is the
    // reverse of the values.
    EXPECT_EQ(shown(0, 1), pictureOf(states[16])) << "resume supported";
    // A schedule moves the state's image on by 9: downloading is 3, so a scheduled download shows
    // 12.
    EXPECT_EQ(shown(1, 0), pictureOf(states[3 + 9])) << "downloading, scheduled";
    EXPECT_EQ(shown(1, 1), pictureOf(states[17])) << "no resume";
    EXPECT_FALSE(rows.data(rows.index(0, 2), Qt::DecorationRole).isValid()) << "other cells have none";
}

TEST_F(StandardSkin, TheMessageBoxShowsTheSkinsIcons)
{
    for (const int icon : {MessageBoxError, MessageBoxWarning, MessageBoxInformation, MessageBoxQuestion}) {
        SCOPED_TRACE(icon);
        TMessageForm box(form(), nullptr, false);
        QImage shown;
        // Execute blocks in an event loop of its own, so the timer is set first and fires inside
        // that loop. It copies the picture while the box is open, then sends Escape, without which
        // Execute would not return.
        QTimer::singleShot(0, &box, [&] {
            shown = pictureOf(box.InfoImage->pixmap());
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&box, &escape);
        });
        // The caption names no kind and a single OK is no choice, so the index passed in decides
        // the picture.
        box.Execute({.Icon = icon, .Caption = u"C"_s, .Text = u"T"_s, .Buttons = u"OK"_s, .DefaultButton = u"OK"_s});
        EXPECT_EQ(shown, pictureOf(skin().MessagesImageList[icon]));
    }
}

namespace {

// The mean colour of a picture's opaque pixels.
QColor meanOpaqueColour(const QPixmap &picture)
{
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    qint64 red = 0, green = 0, blue = 0, count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() == 255) {
                red += c.red();
                green += c.green();
                blue += c.blue();
                ++count;
            }
    return count ? QColor(int(red / count), int(green / count), int(blue / count)) : QColor();
}

} // namespace

// The pictures follow the kinds' order, and a box shows the kind of what it says: a choice is a question
// and a caption that names a kind wins over the index its caller passed.
TEST_F(StandardSkin, TheMessageBoxIconFollowsTheKindOfTheMessage)
{
    const TImageList &pictures = skin().MessagesImageList;
    const QColor error = meanOpaqueColour(pictures[MessageBoxError]);
    EXPECT_GT(error.red(), 2 * error.green()) << "red";
    const QColor question = meanOpaqueColour(pictures[MessageBoxQuestion]);
    EXPECT_GT(question.blue(), question.red()) << "blue";
    const QImage kinds[] = {pictureOf(pictures[MessageBoxError]), pictureOf(pictures[MessageBoxWarning]),
                            pictureOf(pictures[MessageBoxInformation]), pictureOf(pictures[MessageBoxQuestion])};
    // Starting at k + 1 compares each pair once, six pairs for four pictures.
    for (int k = 0; k < 4; ++k)
        for (int other = k + 1; other < 4; ++other)
            EXPECT_NE(kinds[k], kinds[other]) << k << " and " << other << " are different pictures";

    // The captions come from the form's own texts, the same source as its messages, so the cases
    // do not depend on the words of one language.
    const QString information = form().MainText(13051);
    const QString error13052 = form().MainText(13052);
    // The cases fix the order of the rules. A choice comes first: YES NO is a question even under
    // the error caption. Then the caption: the information text wins over a passed error index,
    // and the error text still counts with an address after it. The index is used last, when
    // neither says anything, as for OK CANCEL under C.
    const struct
    {
        const char *name;
        int icon;
        QString caption;
        const char *buttons;
        int shown;
    } cases[] = {
        {"a yes/no question captioned Error", MessageBoxError, error13052, "YES NO", MessageBoxQuestion},
        {"replace or rename", MessageBoxWarning, u"C"_s, "REPLACE RENAME CANCEL", MessageBoxQuestion},
        {"information by its caption", MessageBoxError, information, "OK", MessageBoxInformation},
        {"an error caption with an address", MessageBoxInformation, error13052 + u" http://127.0.0.1/"_s, "OK",
         MessageBoxError},
        {"a caption of no kind keeps the index", MessageBoxWarning, u"C"_s, "OK CANCEL", MessageBoxWarning},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TMessageForm box(form(), nullptr, false);
        QImage shown;
        QTimer::singleShot(0, &box, [&] {
            shown = pictureOf(box.InfoImage->pixmap());
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&box, &escape);
        });
        const QString buttons = QString::fromLatin1(c.buttons);
        // section() takes the first word of the list as the default, so REPLACE RENAME CANCEL
        // gives REPLACE.
        box.Execute({.Icon = c.icon, .Caption = c.caption, .Text = u"T"_s, .Buttons = buttons,
                     .DefaultButton = buttons.section(u' ', 0, 0)});
        EXPECT_EQ(shown, pictureOf(pictures[c.shown]));
    }
}

TEST_F(StandardSkin, TheProgressWindowShowsTheSkinsIconsAndGlyphs)
{
    TDownloadProgressForm window(form());
    const TImageList &buttons = skin().ButtonsImageList;
    EXPECT_EQ(pictureOf(window.URLImage->pixmap()), pictureOf(buttons[39]));
    EXPECT_EQ(pictureOf(window.AdditionalImage->pixmap()), pictureOf(buttons[40]));
    EXPECT_EQ(pictureOf(window.OpinionImage->pixmap()), pictureOf(buttons[42]));
    const TImageList &glyphs = skin().ButtonsProgressFormImageList;
    EXPECT_EQ(pictureOf(window.PropertiesSpeedButton->icon(), 16), pictureOf(glyphs[2]));
    EXPECT_EQ(pictureOf(window.PlaySpeedButton->icon(), 16), pictureOf(glyphs[3]));
    EXPECT_FALSE(window.PauseResumeButton->icon().isNull());

    // Resume support draws the skin's picture of it in its box.
    window.SetResumeSupport(2);
    // grab() renders the box into a pixmap, so the window need not be shown on the screen.
    const QImage drawn = window.ResumePaintBox->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage supported = pictureOf(skin().ResumeSupportImageList[0]);
    int compared = 0;
    for (int y = 0; y < supported.height(); ++y)
        for (int x = 0; x < supported.width(); ++x)
            if (qAlpha(supported.pixel(x, y)) == 255) {
                EXPECT_EQ(drawn.pixel(x, y), supported.pixel(x, y)) << x << ", " << y;
                ++compared;
            }
    // Makes sure the loop compared something; a picture with hardly any opaque pixels would
    // otherwise pass without a check.
    EXPECT_GT(compared, 20);
}

TEST_F(StandardSkin, TheLoginHotKeyAndCertificateWindowsShowTheSkinsOkAndCancelGlyphs)
{
    const QImage ok = pictureOf(skin().ButtonsImageList[0]);
    const QImage cancel = pictureOf(skin().ButtonsImageList[1]);
    IDialogServices &dialogs = *AppContext().Dialogs;

    const std::unique_ptr<ILoginWindow> login = dialogs.CreateLoginWindow(nullptr, false);
    // The service returns an interface, and the button is a member of the concrete form. login
    // keeps the ownership; loginForm only points into it.
    auto *loginForm = dynamic_cast<TLoginDialogForm *>(login.get());
    ASSERT_NE(loginForm, nullptr);
    EXPECT_EQ(pictureOf(loginForm->OkSpeedButton->icon(), 16), ok);

    TSetHotKeyForm hotKey(form(), &form());
    EXPECT_EQ(pictureOf(hotKey.OkSpeedButton->icon(), 16), ok);
    EXPECT_EQ(pictureOf(hotKey.CancelSpeedButton->icon(), 16), cancel);

    QImage certOk;
    QImage certCancel;
    // The certificate dialog is created inside the service call below, so the timer has no window
    // to be tied to and looks for the active modal one. The glyphs are read before the click,
    // because the click ends the dialog. The ASSERT leaves only the lambda, not the test.
    QTimer::singleShot(0, [&] {
        auto *cert = qobject_cast<TCertDialogForm *>(QApplication::activeModalWidget());
        ASSERT_NE(cert, nullptr);
        certOk = pictureOf(cert->OkSpeedButton->icon(), 16);
        certCancel = pictureOf(cert->CancelSpeedButton->icon(), 16);
        cert->CancelSpeedButton->click();
    });
    QString certificate;
    QString key;
    // The button clicked is Cancel, and the service reports that as 2.
    EXPECT_EQ(dialogs.ExecuteCertificateDialog(u"secure.test"_s, certificate, key), 2);
    EXPECT_EQ(certOk, ok);
    EXPECT_EQ(certCancel, cancel);
}

TEST_F(StandardSkin, TheAddWindowShowsTheSkinsAddressPictureAndTheTreesCategoryPictures)
{
    TFileInfoForm *window = form().AddWindows().StartUpWindow;
    ASSERT_NE(window, nullptr);
    // Modeless makes Execute return with the window open, so its pictures can be read directly,
    // without a timer.
    window->Execute(TAddRequest{.URL = u"http://127.0.0.1/file.zip"_s, .Modeless = true});
    EXPECT_EQ(pictureOf(window->URLImage->pixmap()), pictureOf(skin().ButtonsImageList[39]));

    const TCategoryTreeModel &tree = *form().CategoryView->CategoryTree;
    const QComboBox &box = *window->CategoryComboBoxEx;
    ASSERT_GT(box.count(), 1);
    for (int entry = 0; entry < box.count(); ++entry) {
        // Each entry carries its category's ID as item data, which leads to the same category in
        // the tree whatever the order of the two.
        const qint32 id = box.itemData(entry).toInt();
        SCOPED_TRACE(id);
        const QIcon inTree = tree.data(tree.FindCategory(id), Qt::DecorationRole).value<QIcon>();
        // Without this check two missing icons would compare equal below.
        ASSERT_FALSE(inTree.isNull());
        EXPECT_EQ(pictureOf(box.itemIcon(entry), 16), pictureOf(inTree, 16));
    }
    window->hide();
}

TEST_F(StandardSkin, TheStatusBarsCountsStandBesideTheirStateImages)
{
    form().resize(1000, 600);
    form().show();
    const QImage bar = form().MainStatusBar->StatusBar->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Whether picture's opaque pixels lie somewhere in bar.
    const auto shows = [&bar](const QImage &picture) {
        for (int top = 0; top + picture.height() <= bar.height(); ++top)
            for (int left = 0; left + picture.width() <= bar.width(); ++left) {
                bool same = true;
                for (int y = 0; same && y < picture.height(); ++y)
                    for (int x = 0; same && x < picture.width(); ++x)
                        same = qAlpha(picture.pixel(x, y)) < 255 || bar.pixel(left + x, top + y) == picture.pixel(x, y);
                if (same)
                    return true;
            }
        return false;
    };
    const TImageList &states = toolbar().StatesImageList;
    // 3 and 0 are the images that the rows use for a downloading and a paused download.
    for (const int image : {3, 6, 0}) {
        SCOPED_TRACE(image);
        EXPECT_TRUE(shows(pictureOf(states[image])));
    }
}

TEST_F(StandardSkin, AnotherSkinChosenFromTheMenuBringsItsOwnPictures)
{
    // Three cells of 16 pixels in one colour. The start command uses image 1, so the strip needs
    // at least two cells.
    QImage cells(16 * 3, 16, QImage::Format_RGB32);
    cells.fill(QColor(10, 200, 30));
    QByteArray strip;
    QBuffer buffer(&strip);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(cells.save(&buffer, "BMP"));
    const QString green = AppContext().ProgramDir + u"Skins/Green.skn"_s;
    // This skin holds only its description and one strip of action images, so the other lists have
    // to come out empty instead of keeping the standard skin's pictures.
    ASSERT_TRUE(writeZipArchive(green, {{u"green.cfg"_s, "TransparentColor=clFuchsia\n"}, {u"tb_btn.bmp"_s, strip}}));

    // The menu lists the skins installed at start; a second build lists the new one too.
    TSkinsMenu &menu = *form().SkinsMenu;
    // actions() returns a copy of the list, so entries can be removed while the loop runs. The two
    // fixed entries stay; the skins are taken out so that the second build does not list them
    // twice.
    for (QAction *entry : menu.SkinsMenuItem->actions())
        if (entry != menu.OtherSkinsMenuItem && entry != menu.AboutSkinMenuItem)
            menu.SkinsMenuItem->removeAction(entry);
    menu.BuildSkinsMenu();
    for (QAction *entry : menu.SkinsMenuItem->actions())
        if (entry->text() == u"Green")
            entry->trigger();
    // Fatal, because if no entry named Green was found and triggered, the checks below would look
    // at the old skin.
    ASSERT_EQ(skin().SkinFileName, green);

    const QIcon start = form().ListCommands->StartAction->icon();
    EXPECT_EQ(pictureOf(start, 16).pixelColor(8, 8), QColor(10, 200, 30)) << "the new skin's action image";
    const TCategoryTreeModel &tree = *form().CategoryView->CategoryTree;
    EXPECT_TRUE(tree.data(tree.FindCategory(4), Qt::DecorationRole).value<QIcon>().isNull())
        << "the skin has no tree images";
    const TDownloadListModel &rows = *form().DownloadView->DownloadRows;
    addDownload(form());
    form().DownloadView->RefreshDownloadRows();
    // An empty state list gives no decoration at all, while the tree still answers, with a null
    // icon.
    EXPECT_FALSE(rows.data(rows.index(0, 0), Qt::DecorationRole).isValid()) << "nor state images";
}

// The skin's about picture is 240 × 120: shown whole, unscaled, above the skin's name and an OK that closes it.
TEST_F(StandardSkin, AboutTheSkinShowsItsPictureAtItsSizeWithItsNameAndAnOkButtonThatFits)
{
    QSize imageSize;
    QSize pictureSize;
    QString name;
    QString ok;
    // Stays -1 if the window is never seen, so the check for room at the end fails.
    int okRoom = -1;
    QTimer watch;
    watch.setInterval(5);
    // Polls every 5 ms because the window comes into being inside trigger(), which does not return
    // until it is closed. A tick that finds no visible window does nothing and waits for the next.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *about = qobject_cast<TAboutSkinForm *>(QApplication::activeModalWidget());
        if (!about || !about->isVisible())
            return;
        // Stopped before the click, so that no later tick reads the window again while it closes.
        watch.stop();
        imageSize = about->Image->size();
        pictureSize = about->Image->pixmap().size();
        name = about->NameLabel->text();
        ok = about->OkButton->text();
        // The room is the button's width less the width of its caption in the button's own font.
        okRoom = about->OkButton->width() - about->OkButton->fontMetrics().horizontalAdvance(ok);
        about->OkButton->click();
    });
    watch.start();
    form().SkinsMenu->AboutSkinMenuItem->trigger();
    EXPECT_EQ(pictureSize, QSize(240, 120));
    EXPECT_EQ(imageSize, QSize(240, 120));
    EXPECT_EQ(name, u"Standard"_s);
    EXPECT_EQ(ok, u"OK"_s);
    EXPECT_GT(okRoom, 10) << "the caption fits its button";
    // The closed window must also be deleted, or one more child would stay on the form after each
    // opening.
    EXPECT_TRUE(form().findChildren<TAboutSkinForm *>().isEmpty());
}
