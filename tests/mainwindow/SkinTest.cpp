/*
 * Loads skins through a real main form and checks the image lists, colours, settings and unpacked
 * files that result. Skins are ZIP archives built here, and a cell's colour in a strip tells its
 * number, so a test can say which picture ended up where. The fixture writes the skins before the
 * form starts; later ones are loaded directly or chosen from the skins menu. Refusals are checked
 * by comparing picture cache keys and a snapshot of the skin folder from before and after.
 */
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtEndian>
#include <functional>
#include <stdexcept>
#include <gtest/gtest.h>

#include "IconLibraryFixtures.h"
#include "SkinFiles.h"
#include "TestBytes.h"
#include "CreatedForm.h"
#include "ModalScript.h"
#include "ZipFixtures.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/Skin.h"
#include "widgets/SkinGlyphs.h"
#include "mainwindow/SkinsMenu.h"

using namespace Qt::StringLiterals;

namespace {

// Equals clFuchsia, the TransparentColor of the default description, so the pixels drawn in it
// become transparent when a skin loads.
const QColor Mask(255, 0, 255);

// Cell k of a strip is filled with this colour.
QColor cellColor(int k)
{
    // The number is the red part, so cell 37 is (37, 100, 50). Cells up to 255 differ from one
    // another and none has the mask colour.
    return QColor(k, 100, 50);
}

// count square cells of side pixels, each with its top-right pixel in the mask colour, then extra columns.
QImage strip(int count, int side = 16, int extraColumns = 0)
{
    QImage image(count * side + extraColumns, side, QImage::Format_RGB32);
    // Extra columns keep this black. With no cells they are the whole picture: strip(0, 16, 15) is
    // 15 x 16 and too narrow for one square cell.
    image.fill(Qt::black);
    for (int k = 0; k < count; ++k)
        for (int x = 0; x < side; ++x)
            for (int y = 0; y < side; ++y)
                image.setPixelColor(k * side + x, y, x == side - 1 && y == 0 ? Mask : cellColor(k));
    return image;
}

ZipMember member(const QString &name, const QImage &image)
{
    // The picture is encoded as BMP whatever the member is called.
    return {name, bmp(image)};
}

// A toolbar background of height 24 in the mask colour; pixel (0, y) of each y given is black.
QImage background(std::initializer_list<int> blackRows = {})
{
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Mask);
    for (const int y : blackRows)
        image.setPixelColor(0, y, Qt::black);
    return image;
}

// The defaults describe a skin that loads; a test changes only what it is about. The 40 action
// images are fewer than the 60 the toolbar ends up with, so the default skin also exercises the
// filling up.
struct SkinContent
{
    QByteArray description = "TransparentColor=clFuchsia\n";
    int actionImages = 40;
    int stateImages = 23;
    bool withBackground = true;
    bool withFolder = false;
    std::vector<ZipMember> more{};
    std::vector<ZipMember> replacing{}; // members in the place of the ones above of their names
    bool truncated = false;             // the archive cut to its first half
};

// The members of a skin named name: its description, strips and pictures.
std::vector<ZipMember> skinMembers(const QString &name, const SkinContent &content)
{
    // The description is named after the skin in lower case: "Blue" brings "blue.cfg". There is no
    // tb_btnh.bmp and no folder.bmp by default, so the hot images and the folder list show what
    // happens without them.
    std::vector<ZipMember> members{
        {name.toLower() + u".cfg"_s, content.description},
        member(u"tb_btn.bmp"_s, strip(content.actionImages)),
        member(u"tb_btnd.bmp"_s, strip(content.actionImages)),
        member(u"tb_bbgrn.bmp"_s, strip(3, 24)),
        member(u"menu.bmp"_s, strip(31)),
        member(u"category.bmp"_s, strip(38)),
        member(u"states.bmp"_s, strip(content.stateImages)),
        member(u"buttons.bmp"_s, strip(39)),
        member(u"messages.bmp"_s, strip(4, 32)),
    };
    // The black pixel at (0, 0) makes this background count as non-uniform.
    if (content.withBackground)
        members.push_back(member(u"tb_bgrn.bmp"_s, background({0})));
    if (content.withFolder)
        members.push_back(member(u"folder.bmp"_s, strip(11)));
    members.insert(members.end(), content.more.begin(), content.more.end());
    // Runs after the added members are in, so those can be replaced too. A replacement whose name
    // matches no member has no effect.
    for (const ZipMember &replacement : content.replacing)
        for (ZipMember &standing : members)
            if (standing.name == replacement.name)
                standing = replacement;
    return members;
}

QString writeSkin(const QString &folder, const QString &name, const SkinContent &content = {})
{
    QDir().mkpath(folder);
    // The folder's name has to end with a slash, as the parts are simply joined.
    const QString path = folder + name + u".skn"_s;
    EXPECT_TRUE(writeZipArchive(path, skinMembers(name, content)));
    if (content.truncated) {
        // A ZIP archive keeps its central directory at the end, so the first half has lost the
        // index of its members.
        const QByteArray whole = fileContent(path);
        EXPECT_TRUE(writeBytes(path, whole.left(whole.size() / 2)));
    }
    return path;
}

QRgb pixelOf(const QPixmap &picture, int x, int y)
{
    // The value carries the alpha too, so one helper serves the checks of colour and of
    // transparency.
    return picture.toImage().pixel(x, y);
}

// Every file under folder, hidden ones too, with its content.
std::map<QString, QByteArray> skinFolderFiles(const QString &folder)
{
    // Two such maps are equal only when no file was added, removed or changed. Folders have no
    // entry of their own, so an empty one goes unnoticed.
    std::map<QString, QByteArray> files;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        files[QDir(folder).relativeFilePath(path)] = fileContent(path);
    }
    return files;
}

// Holds one form at a time, made by start. The accessors reach through that form, so they may be
// used only after start.
class Skins : public ::testing::Test
{
protected:
    // The form, with the skins given written into its skins folder before it starts; storedSkin names the
    // one kept in "SkinFileName1". The files copied go into the skins folder too.
    void start(const std::map<QString, SkinContent> &skins, const QString &storedSkin = {},
               const QStringList &copied = {})
    {
        // The skins, the copied files and the stored setting have to be in place before the form
        // looks for a skin, so they are written by the callback and not after the constructor.
        const auto beforeStart = [this, skins, storedSkin, copied](TMainFormParts &parts) {
            for (const auto &[name, content] : skins)
                writeSkin(skinsFolder(), name, content);
            for (const QString &file : copied)
                QFile::copy(file, skinsFolder() + QFileInfo(file).fileName());
            // The stored name includes its extension, as in "Blue.skn"; without one the setting is
            // not written.
            if (!storedSkin.isEmpty())
                AppSettingsStore().WriteSetting(u"SkinFileName1"_s, skinsFolder() + storedSkin);
            // Keeps the commands the form asks for, so a test can tell whether ApplySkinToWindow
            // was among them.
            parts.PendingCommandCalled = [this](const QString &command) { pending.append(command); };
        };
        // The new form is built before the assignment destroys the old one. A test that starts
        // twice therefore calls created.reset() first, so that two forms don't exist together.
        created = std::make_unique<CreatedForm>(Settings{}, QStringList{}, false, nullptr, beforeStart);
    }
    TMainForm &form() const { return created->form(); }
    TMySkin &skin() const { return *form().Skin; }
    TToolBarImages &toolbar() const { return form().MainToolBar->Images; }
    static QString skinsFolder() { return AppContext().ProgramDir + u"Skins/"_s; }
    static QString skinDir() { return AppContext().SkinDir; }

    std::unique_ptr<CreatedForm> created;
    QStringList pending;
};

// Calls the strip reader without a form. Cells are as wide as the strip is high, and the result is
// true only if at least one whole cell was cut.
TEST(LoadBitmapStrip, CutsSquareCellsOfTheStripsHeightAndTakesTheMaskFromTheBottomLeftPixel)
{
    TestFolders folders;
    struct Case
    {
        const char *what;
        QImage image;
        int cells;
    };
    // 48 / 16 gives 3 cells, 50 / 16 gives 3 with 2 columns left over, and 15 / 16 gives none.
    const Case cases[] = {
        {"48 x 16", strip(3), 3},
        {"50 x 16: the narrower remainder is dropped", strip(3, 16, 2), 3},
        {"15 x 16: no whole cell", strip(0, 16, 15), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = folders.writeFile(u"strip.bmp"_s, bmp(c.image));
        // The list starts with a picture of another size and the mask with an arbitrary colour, so
        // what is found afterwards must come from the call.
        TImageList list{QPixmap(8, 8)};
        TColor mask = TColor::FromRgb(1, 2, 3);
        EXPECT_EQ(LoadBitmapStrip(list, file, mask, -1, 16, true, true, false), c.cells > 0);
        ASSERT_EQ(list.size(), c.cells);
        EXPECT_EQ(list.Width, 16);
        EXPECT_EQ(list.Height, 16);
        if (c.cells == 0)
            continue;
        // The mask pixel of each cell is at its top right, so the bottom-left pixel has cell 0's
        // colour, (0, 100, 50). That becomes the mask, and cell 2 at (2, 100, 50) stays opaque.
        EXPECT_EQ(mask.ToQColor(), cellColor(0)) << "the bottom-left pixel";
        EXPECT_EQ(list.BkColor, cellColor(0));
        EXPECT_EQ(QColor::fromRgba(pixelOf(list[2], 0, 0)), cellColor(2));
        EXPECT_EQ(qAlpha(pixelOf(list[2], 3, 15)), 255) << "cell 2 is not in the mask colour";
    }

    // A kept mask colour is the one made transparent.
    const QString file = folders.writeFile(u"strip.bmp"_s, bmp(strip(2)));
    TImageList list;
    // With the flags of this call the colour passed in is kept and the list gets no background
    // colour.
    TColor mask = *StringToColor(u"clFuchsia"_s);
    EXPECT_TRUE(LoadBitmapStrip(list, file, mask, -1, 16, true, false, true));
    EXPECT_EQ(mask, *StringToColor(u"$FF00FF"_s));
    EXPECT_FALSE(list.BkColor);
    // Pixel (15, 0) is the top-right corner of a 16-pixel cell, the one drawn in the mask colour.
    EXPECT_EQ(qAlpha(pixelOf(list[1], 15, 0)), 0) << "the mask pixel is transparent";
    EXPECT_EQ(qAlpha(pixelOf(list[1], 0, 0)), 255);

    // The list still holds two pictures here; a file that cannot be read empties it instead of
    // leaving the old pictures.
    EXPECT_FALSE(LoadBitmapStrip(list, folders.root() + u"missing.bmp"_s, mask, -1, 16, true, true, true));
    EXPECT_TRUE(list.isEmpty()) << "the list is emptied first";
}

TEST_F(Skins, AStoredZipSkinLoadsAtStartWithItsStripsColoursAndBackground)
{
    SkinContent blue;
    // Mixes lines to be skipped (a comment, one without an assignment, an empty key and an unknown
    // key) with real ones. BasketBackgroundColor comes last, so finding it set shows that reading
    // went on past them.
    blue.description = "// a comment line\nTransparentColor=clFuchsia\nIndicatorInfoColor=$800000\n"
                       "MaxDownloadsIndXDisp=12\nno assignment here\n=5\nUnknownKey=whatever\n"
                       "BasketBackgroundColor=clWindow\n";
    start({{u"Blue"_s, blue}, {u"Standard"_s, {}}}, u"Blue.skn"_s);

    EXPECT_EQ(skin().SkinFileName, skinsFolder() + u"Blue.skn"_s);
    EXPECT_EQ(skin().TransparentColor, *StringToColor(u"$FF00FF"_s));
    // The number is ordered blue, green, red: $800000 has 0x80 in the blue part, which makes
    // QColor(0, 0, 128).
    EXPECT_EQ(skin().IndicatorInfoColor.ToQColor(), QColor(0, 0, 128)) << "dark blue";
    EXPECT_EQ(skin().MaxDownloadsIndXDisp, 12);
    EXPECT_EQ(skin().BasketBackgroundColor, *StringToColor(u"clWindow"_s)) << "read past the skipped lines";
    EXPECT_EQ(skin().IndicatorTextColor, TColor(0x316E5A)) << "a default";

    EXPECT_EQ(toolbar().ActionsImageList.size(), 70) << "40 cells, 20 filled up and the ten digit images";
    // The disabled images are filled up to 60 like the others but get no digits.
    EXPECT_EQ(toolbar().DisabledActionsImageList.size(), 60);
    EXPECT_TRUE(toolbar().HotActionsImageList.isEmpty());
    EXPECT_EQ(skin().ListViewPopupMenuImageList.size(), 31);
    EXPECT_EQ(skin().TreeViewImageList.size(), 38);
    EXPECT_FALSE(skin().TreeViewImageList.BkColor) << "the tree's list has no background colour";
    EXPECT_EQ(skin().ButtonsImageList.BkColor, Mask);
    EXPECT_EQ(skin().MessagesImageList.size(), 4);
    EXPECT_EQ(skin().MessagesImageList.Width, 32);
    EXPECT_TRUE(skin().MenuHotImageList.isEmpty()) << "a missing strip leaves its list empty";
    EXPECT_EQ(toolbar().ToolBarBgrnImageList.size(), 3);
    EXPECT_EQ(toolbar().ToolbarBackground.height(), 24);
    EXPECT_TRUE(toolbar().NonUniformBackground) << "pixel (0, 0) is not the mask colour";
    EXPECT_EQ(form().MainToolBar->ButtonSide(), 24);
    EXPECT_EQ(form().LogPanel->LogKindImages, (std::array{7, 8, 2, 4})) << "23 state images";
    EXPECT_FALSE(pending.contains(u"ApplySkinToWindow"_s)) << "not at start-up";

    // The seven fallback images of the folder list: tree images 1, 0, the last, 29, 29, 9 and 4.
    const QList<int> taken{1, 0, 37, 29, 29, 9, 4};
    // This skin has no folder.bmp, so the list is put together from the tree's pictures; 37 is the
    // last of its 38.
    ASSERT_EQ(skin().FTPExpTreeViewImageList.size(), taken.size());
    for (int k = 0; k < taken.size(); ++k)
        EXPECT_EQ(QColor::fromRgba(pixelOf(skin().FTPExpTreeViewImageList[k], 0, 0)), cellColor(taken[k])) << k;

    // The commands take the skin's image numbers, and the maximum-downloads button its digit image.
    EXPECT_EQ(form().ListCommands->MoveToTopAction->property("ImageIndex").toInt(), 44) << "70 action images";
    form().ProgrammOptions->MaxNumberSimultaneouslyDownloads = 4;
    form().show();
    QAction *maxDownloads = form().MainToolBar->MaxNumberSimultaneouslyDownloadsAction;
    // Grabbing the button paints it, and the image number is read after that. The digits take 60
    // to 69 for the numbers 1 to 10, so a maximum of 4 shows image 70 - 11 + 4 = 63.
    form().MainToolBar->ToolBar->widgetForAction(maxDownloads)->grab();
    EXPECT_EQ(maxDownloads->property("ImageIndex").toInt(), 70 - 11 + 4);
}

TEST_F(Skins, TheSpeedIndicatorTakesTheSkinsPicturesColoursAndToolbarHeight)
{
    SkinContent content;
    // Red in the blue, green, red order of these values, hence the expected bar colour qRgb(255,
    // 0, 0).
    content.description = "TransparentColor=clFuchsia\nIndicatorInfoColor=$0000FF\n";
    QImage indicatorBackground(120, 24, QImage::Format_RGB32);
    indicatorBackground.fill(qRgb(1, 2, 3));
    content.more = {member(u"spd_ind.bmp"_s, indicatorBackground)};
    start({{u"Standard"_s, content}});

    EXPECT_EQ(form().IndicatorPanel->IndicatorPaintBox->height(), 24) << "the toolbar background's height";
    TTimeSpeedIndicator &indicator = *form().IndicatorPanel->Indicator;
    EXPECT_EQ(indicator.InnerHeight(), 20);
    indicator.AddSample(5000, 1, false);
    EXPECT_EQ(indicator.GetImage().pixel(0, 0), qRgb(1, 2, 3));
    // The inner height is 20, so 19 below the margin is the lowest inner row, where a bar stands.
    // The corner pixel checked before it lies outside the bars and shows the skin's background.
    EXPECT_EQ(indicator.GetImage().pixel(TTimeSpeedIndicator::MarginX, TTimeSpeedIndicator::MarginY + 19),
              qRgb(255, 0, 0))
        << "a bar in the skin's column colour";
}

TEST_F(Skins, WithoutItsStoredSkinTheProgramStartsWithTheStandardOne)
{
    SkinContent standard;
    standard.actionImages = 45;
    // Has to exist before the start, because the missing skin is reported by a box that opens
    // while the form is starting.
    ModalScript user;
    start({{u"Standard"_s, standard}}, u"Gone.skn"_s);
    EXPECT_EQ(skin().SkinFileName, skinsFolder() + u"Standard.skn"_s);
    EXPECT_EQ(toolbar().ActionsImageList.size(), 70);

    created.reset();
    start({});
    // With no skin file at all the name ends as Standard2.skn although nothing was loaded: the
    // lists stay empty.
    EXPECT_EQ(skin().SkinFileName, skinsFolder() + u"Standard2.skn"_s);
    EXPECT_TRUE(toolbar().ActionsImageList.isEmpty());
    EXPECT_FALSE(toolbar().NonUniformBackground);
}

TEST_F(Skins, AStoredSkinThatCannotBeUsedGivesWayAtStartToAStandardOneAndIsReportedOnce)
{
    // A form is started for each case with a stored skin that is refused. The start must fall back
    // to another skin, tell the user once and store the name of the skin it used.
    SkinContent standard;
    standard.actionImages = 45;
    SkinContent truncated;
    truncated.truncated = true;
    SkinContent textStrip;
    textStrip.replacing = {{u"tb_btn.bmp"_s, "1 4 5 4\n"}};
    struct Case
    {
        const char *what;
        std::map<QString, SkinContent> skins;
        QString stored;
        int reason;
        QString strip;  // the strip the reason names, if any
        QString loaded; // none: no skin could be loaded
        int actionImages;
    };
    // An archive that cannot be unpacked gives reason 14671 and a strip that is no picture gives
    // 14674, which also names the strip. The last two cases are a damaged standard skin, replaced
    // by Standard2, and no usable skin at all.
    const Case cases[] = {
        {"a truncated archive",
         {{u"Broken"_s, truncated}, {u"Standard"_s, standard}},
         u"Broken"_s,
         14671,
         {},
         u"Standard"_s,
         70},
        {"a strip that is text",
         {{u"Text"_s, textStrip}, {u"Standard"_s, standard}},
         u"Text"_s,
         14674,
         u"tb_btn.bmp"_s,
         u"Standard"_s,
         70},
        {"the standard skin itself",
         {{u"Standard"_s, truncated}, {u"Standard2"_s, {}}},
         u"Standard"_s,
         14671,
         {},
         u"Standard2"_s,
         70},
        {"and no other skin", {{u"Broken"_s, truncated}}, u"Broken"_s, 14671, {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous form goes before the next one is built, and the script is ready before the
        // start because the box opens during it.
        created.reset();
        ModalScript user;
        start(c.skins, c.stored + u".skn"_s);
        const QString stored = skinsFolder() + c.stored + u".skn"_s;
        const QString loaded = c.loaded.isEmpty() ? QString() : skinsFolder() + c.loaded + u".skn"_s;
        QString reason = form().MainText(c.reason);
        // The strip's name goes into the reason first; only the finished reason is then put into
        // the message around it.
        if (!c.strip.isEmpty())
            reason = reason.arg(c.strip);
        const QString told = loaded.isEmpty() ? form().MainText(14679).arg(stored, reason)
                                              : form().MainText(14678).arg(stored, reason, loaded);
        EXPECT_EQ(user.Boxes, QStringList{told}) << "once, with the skin and why";
        EXPECT_EQ(toolbar().ActionsImageList.size(), c.actionImages);
        // Nothing could be loaded, so the setting keeps the refused skin's name and there are no
        // pictures to check.
        if (loaded.isEmpty()) {
            EXPECT_EQ(created->setting(u"SkinFileName1"_s), stored) << "nothing else to name";
            continue;
        }
        EXPECT_EQ(skin().SkinFileName, loaded);
        EXPECT_EQ(created->setting(u"SkinFileName1"_s), loaded) << "the next start goes without the refusal";

        // The toolbar shows the standard skin's pictures: the icon in the middle of its button's background.
        form().show();
        QAction *startAction = form().ListCommands->StartAction;
        QWidget *button = form().MainToolBar->ToolBar->widgetForAction(startAction);
        ASSERT_NE(button, nullptr);
        // The button is 24 pixels wide and its 16-pixel icon covers 4 to 19, so (12, 12) lies
        // inside the icon. There the colour tells the number of the picture shown.
        EXPECT_EQ(QColor(button->grab().toImage().pixel(12, 12)),
                  cellColor(startAction->property("ImageIndex").toInt()));
    }
}

TEST_F(Skins, TheBackgroundIsNonUniformWhenItsPixelsAtTheTopLeftDifferFromTheMaskColour)
{
    start({});
    struct Case
    {
        const char *name;
        std::initializer_list<int> blackRows;
        bool nonUniform;
    };
    // A black pixel in row 0 or row 2 of the first column makes the background non-uniform; one in
    // row 1 does not, so that row is not looked at.
    const Case cases[] = {
        {"plain", {}, false},
        {"top", {0}, true},
        {"third", {2}, true},
        {"second", {1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SkinContent content;
        // The skin's usual background is left out, so the one added for the case is the only
        // member of that name.
        content.withBackground = false;
        content.more = {member(u"tb_bgrn.bmp"_s, background(c.blackRows))};
        ASSERT_TRUE(skin().LoadSkin(writeSkin(skinsFolder(), QString::fromLatin1(c.name), content), true));
        EXPECT_EQ(toolbar().NonUniformBackground, c.nonUniform);
    }
}

TEST_F(Skins, DigitImagesAreAppendedBelow76ActionImagesAndBringTheirBaseImage)
{
    start({});
    struct Case
    {
        int actionImages;
        bool withHot;
        int count;
    };
    // 60 and 75 images get the ten digits, making 70 and 85, while 76 get none. The pair 75 and 76
    // marks the limit from both sides.
    const Case cases[] = {{60, false, 70}, {75, true, 85}, {76, true, 76}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.actionImages);
        SkinContent content;
        content.description = "TransparentColor=clFuchsia\nMaxDownloadsIndXDisp=14\n";
        content.actionImages = c.actionImages;
        if (c.withHot)
            content.more = {member(u"tb_btnh.bmp"_s, strip(c.actionImages))};
        const QString name = u"digits%1"_s.arg(c.actionImages);
        ASSERT_TRUE(skin().LoadSkin(writeSkin(skinsFolder(), name, content), true));
        const TImageList &actions = toolbar().ActionsImageList;
        ASSERT_EQ(actions.size(), c.count);
        EXPECT_EQ(toolbar().HotActionsImageList.size(), c.withHot ? c.count : 0);
        // No digits were appended, so there is nothing past the skin's own images to look at.
        if (c.count == c.actionImages)
            continue;
        for (int k = c.actionImages; k < c.count; ++k) {
            EXPECT_EQ(actions[k].size(), QSize(16, 16));
            // The digit is drawn over a copy of image 37 and leaves the corner pixel free, so (37,
            // 100, 50) shows there.
            EXPECT_EQ(QColor::fromRgba(pixelOf(actions[k], 0, 0)), cellColor(37)) << "image 37 under the digit";
        }
        EXPECT_NE(actions[c.actionImages].toImage(), actions[c.actionImages + 1].toImage()) << "1 and 2 differ";
    }
}

TEST_F(Skins, TheLogKindsTakeTheirStateImagesByTheSkinsCount)
{
    start({});
    // One image decides the numbering: a strip of 23 gives 7, 8, 2 and 4, one of 24 gives the four
    // images from 20 to 23.
    for (const auto &[states, images] : {std::pair{23, std::array{7, 8, 2, 4}}, {24, std::array{20, 21, 22, 23}}}) {
        SCOPED_TRACE(states);
        SkinContent content;
        content.stateImages = states;
        ASSERT_TRUE(skin().LoadSkin(writeSkin(skinsFolder(), u"states%1"_s.arg(states), content), true));
        EXPECT_EQ(form().LogPanel->LogKindImages, images);
    }
}

TEST_F(Skins, AnUnpackedSkinIsReusedAndAnotherKeepsTheBackgroundItLacks)
{
    start({});
    SkinContent withFolder;
    withFolder.withFolder = true;
    const QString path = writeSkin(skinsFolder(), u"Green"_s, withFolder);
    ASSERT_TRUE(skin().LoadSkin(path, true));
    EXPECT_EQ(skin().FTPExpTreeViewImageList.size(), 11) << "the skin's own folder strip";
    // Two unpacked files are dated three days back. Unpacking again would replace them, so a date
    // that survives the second load shows that the files on disk were used.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    for (const QString &name : {u"green.cfg"_s, u"tb_btn.bmp"_s}) {
        QFile file(skinDir() + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(skin().LoadSkin(path, true));
    // Whole seconds are compared, so a file system that stores times more coarsely than the clock
    // does not upset the check.
    EXPECT_EQ(QFileInfo(skinDir() + u"tb_btn.bmp"_s).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch())
        << "not unpacked again";

    SkinContent bare;
    bare.withBackground = false;
    bare.more = {member(u"about.bmp"_s, strip(1))};
    // A pixmap's or image's cache key changes when its content is replaced or altered, so an equal
    // key means the very same picture and a different one a new picture.
    const qint64 before = toolbar().ToolbarBackground.cacheKey();
    const qint64 indicatorBefore = form().IndicatorPanel->Indicator->GetImage().cacheKey();
    ASSERT_TRUE(skin().LoadSkin(writeSkin(skinsFolder(), u"Bare"_s, bare), false));
    // The background is held in memory: it outlives the files of the skin it came from, which the
    // next checks find removed.
    EXPECT_EQ(toolbar().ToolbarBackground.cacheKey(), before) << "the previous background stays";
    EXPECT_EQ(toolbar().ToolbarBackground.height(), 24);
    EXPECT_FALSE(QFile::exists(skinDir() + u"green.cfg"_s)) << "the previous skin's files went";
    EXPECT_TRUE(QFile::exists(skinDir() + u"bare.cfg"_s));
    EXPECT_NE(form().IndicatorPanel->Indicator->GetImage().cacheKey(), indicatorBefore)
        << "the window follows the new skin";
}

TEST_F(Skins, ABadValueEndsTheDescriptionKeepingTheKeysReadBefore)
{
    start({});
    SkinContent content;
    // clBlau is no colour name. The two keys before it are kept, its own key falls back to the
    // default, and the line after it is not read: MaxDownloadsIndXDisp stays 18 instead of
    // becoming 3.
    content.description = "TransparentColor=clRed\nMaxDownloadsIndFontSize=11\nIndicatorInfoColor=clBlau\n"
                          "MaxDownloadsIndXDisp=3\n";
    ASSERT_TRUE(skin().LoadSkin(writeSkin(skinsFolder(), u"Bad"_s, content), true));
    EXPECT_EQ(skin().TransparentColor.ToQColor(), QColor(255, 0, 0));
    EXPECT_EQ(skin().MaxDownloadsIndFontSize, 11);
    EXPECT_EQ(skin().IndicatorInfoColor, TColor(0x316E5A)) << "its default";
    EXPECT_EQ(skin().MaxDownloadsIndXDisp, 18) << "a default, the line after the bad one unread";

    content.description = "TransparentColor=clRed\nMaxDownloadsIndYDisp=ten\nMaxDownloadsIndXDisp=3\n";
    ASSERT_TRUE(skin().LoadSkin(writeSkin(skinsFolder(), u"BadNumber"_s, content), true));
    // The 10 is the default and not a reading of the word "ten"; the next value, still 18, shows
    // that reading stopped at this line.
    EXPECT_EQ(skin().MaxDownloadsIndYDisp, 10);
    EXPECT_EQ(skin().MaxDownloadsIndXDisp, 18);
}

TEST_F(Skins, ASkinThatCannotBeUnpackedFailsAndChangesNothingOfWhatWasLoaded)
{
    start({});
    ASSERT_TRUE(skin().LoadSkin(writeSkin(skinsFolder(), u"Good"_s), true));
    const qsizetype actions = toolbar().ActionsImageList.size();
    // The snapshot is taken with Good in use; the checks after the failed loads compare against
    // it.
    const std::map<QString, QByteArray> inUse = skinFolderFiles(skinDir());
    pending.clear();

    EXPECT_FALSE(skin().LoadSkin(skinsFolder() + u"Missing.skn"_s, false));
    EXPECT_TRUE(QFile::exists(skinDir() + u"good.cfg"_s)) << "nothing happened";

    // The bytes of a ZIP member header do occur, but 3000 bytes into the file. Finding them
    // somewhere must not make the file an archive.
    ASSERT_TRUE(writeBytes(skinsFolder() + u"Noise.skn"_s, QByteArray(3000, '\x5A') + "PK\x03\x04 not a zip"));
    EXPECT_FALSE(skin().LoadSkin(skinsFolder() + u"Noise.skn"_s, false)) << "neither ZIP nor RAR";
    EXPECT_EQ(toolbar().ActionsImageList.size(), actions) << "the lists were not reached";
    EXPECT_FALSE(pending.contains(u"ApplySkinToWindow"_s));

    // An extraction that failed part way, after it wrote the description, leaves the skin in use whole.
    std::vector<ZipMember> members = skinMembers(u"Broken"_s, {});
    // Placed right after the description, so broken.cfg comes out before the extraction fails. The
    // member's bytes can be found as they are in the archive, which the search below relies on.
    members.insert(members.begin() + 1, {u"damaged.bmp"_s, QByteArray(4000, 'D'), false});
    const QString broken = skinsFolder() + u"Broken.skn"_s;
    ASSERT_TRUE(writeZipArchive(broken, members));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    const qsizetype at = bytes.indexOf(QByteArray(100, 'D'));
    ASSERT_GT(at, 0);
    // Changes one byte inside the run of 4000. The archive's structure stays whole, but the member
    // no longer matches its checksum.
    bytes[at + 50] = 'E';
    ASSERT_TRUE(writeBytes(broken, bytes));
    // The result reads as false on a refusal and also carries the reason, which RefusalText turns
    // into the user's text.
    const TSkinLoad load = skin().LoadSkin(broken, false);
    EXPECT_FALSE(load);
    EXPECT_EQ(skin().RefusalText(load.Refusal), form().MainText(14671));
    EXPECT_EQ(skinFolderFiles(skinDir()), inUse) << "the skin in use stays on disk as it was";
}

TEST_F(Skins, UnsafeMembersStayOutOfTheSkinFolderAndTheRestLoads)
{
    start({});
    const QString outside = AppContext().TempDir + u"outside/"_s;
    QDir().mkpath(outside);
    const QString archive = skinsFolder() + u"Hostile.skn"_s;
    QDir().mkpath(skinsFolder());
    ASSERT_TRUE(writeZipArchive(archive, skinMembers(u"Hostile"_s, {})));
    // Python adds the members the fixture has no means for here: a path that climbs out, one in a
    // subfolder and a symbolic link. create_system 3 means Unix, and the upper 16 bits of
    // external_attr then hold the mode, 0120777 for a link; the member's content is the link's
    // target.
    const QString script = uR"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'a') as z:
    z.writestr('../x.bmp', 'x')
    z.writestr('sub/y.bmp', 'y')
    link = zipfile.ZipInfo('link.bmp')
    link.create_system = 3
    link.external_attr = 0o120777 << 16
    z.writestr(link, sys.argv[2])
)"_s;
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {u"-c"_s, script, archive, outside + u"target.bmp"_s});
    ASSERT_TRUE(python.waitForFinished(60000) && python.exitCode() == 0);

    EXPECT_TRUE(skin().LoadSkin(archive, true));
    EXPECT_EQ(toolbar().DisabledActionsImageList.size(), 60);
    EXPECT_FALSE(QFile::exists(AppContext().TempDir + u"x.bmp"_s));
    // Asked separately because QFile::exists follows links: a link to target.bmp, which does not
    // exist, would look like no file at all.
    EXPECT_FALSE(QFileInfo(skinDir() + u"link.bmp"_s).isSymLink());
    EXPECT_FALSE(QFile::exists(skinDir() + u"link.bmp"_s));
    EXPECT_TRUE(QDir(outside).isEmpty());
    // The bound is the skin folder and not its top level, so a member in a subfolder is still
    // unpacked.
    EXPECT_TRUE(QFile::exists(skinDir() + u"sub/y.bmp"_s)) << "inside the skin folder";
}

TEST_F(Skins, ASkinUnpacksWholeWithoutAQuestionAndOnePastASkinsBoundsIsNotLoaded)
{
    start({});
    // A skin's own file that no other skin removes comes before the toolbar strips.
    const auto withReadme = [](const QString &name, int actionImages, const QByteArray &readme) {
        SkinContent content;
        content.actionImages = actionImages;
        std::vector<ZipMember> members = skinMembers(name, content);
        // Both skins bring a readme.txt, so the second finds one already there. It stands before
        // the strips, so an extraction that stopped at it would leave the strips out.
        members.insert(members.begin() + 1, {u"readme.txt"_s, readme});
        QDir().mkpath(skinsFolder());
        const QString path = skinsFolder() + name + u".skn"_s;
        EXPECT_TRUE(writeZipArchive(path, members));
        return path;
    };
    QStringList questions;
    QTimer user;
    // Plays a user who declines every question. A box that opens is recorded and closed, so it
    // fails the check on questions instead of holding up the test.
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            questions.append(box->text());
            box->reject();
        }
    });
    user.start(10);
    ASSERT_TRUE(skin().LoadSkin(withReadme(u"First"_s, 40, "first"), false));
    ASSERT_TRUE(skin().LoadSkin(withReadme(u"Second"_s, 50, "second"), false));
    EXPECT_EQ(questions, QStringList());
    EXPECT_EQ(toolbar().DisabledActionsImageList.size(), 60);
    // The second skin's copy replaced the first one's without asking.
    EXPECT_EQ(fileContent(skinDir() + u"readme.txt"_s), "second");

    const struct
    {
        const char *what;
        std::vector<ZipMember> more;
    } pastBounds[] = {
        {"a member of 40 MiB", {{u"huge.bmp"_s, QByteArray(40 * 1024 * 1024, '\0')}}},
        {"a thousand members more",
         [] {
             // Small files, so only their number takes the skin past its bounds.
             std::vector<ZipMember> many;
             for (int k = 0; k < 1000; ++k)
                 many.push_back({u"m%1.txt"_s.arg(k), "m"});
             return many;
         }()},
    };
    for (const auto &c : pastBounds) {
        SCOPED_TRACE(c.what);
        SkinContent content;
        content.actionImages = 30;
        content.more = c.more;
        const QString path = writeSkin(skinsFolder(), u"Past"_s, content);
        EXPECT_FALSE(skin().LoadSkin(path, false));
        EXPECT_EQ(toolbar().DisabledActionsImageList.size(), 60) << "the previous skin stays";
        EXPECT_FALSE(QFile::exists(skinDir() + u"huge.bmp"_s));
        // An unpacked skin is normally used again without unpacking. The second try makes sure
        // that whatever the first left behind is not mistaken for one.
        EXPECT_FALSE(skin().LoadSkin(path, false)) << "what came out is never taken for the skin";
        EXPECT_EQ(toolbar().DisabledActionsImageList.size(), 60);
    }
    EXPECT_EQ(questions, QStringList());
}

// Item numbers below follow the sorted menu: 0 is A, 1 is b, 2 is c, 3 is Noise and 4 is R&B. The
// test walks through a load, the same skin again, another skin, a refused one and one whose
// extension is in capitals.
TEST_F(Skins, TheSkinsMenuListsTheSkinsAndLoadsTheOneChosen)
{
    SkinContent rich;
    rich.actionImages = 45;
    rich.more = {member(u"about.bmp"_s, strip(1))};
    SkinContent plain;
    plain.actionImages = 30;
    start({{u"b"_s, {}}, {u"A"_s, rich}, {u"R&B"_s, plain}});
    writeSkin(skinsFolder(), u"c"_s);
    QFile::rename(skinsFolder() + u"c.skn"_s, skinsFolder() + u"c.SKN"_s);
    // Noise.skn is listed although it is no skin, since the menu goes by file names; notes.txt has
    // the wrong extension and stays out.
    ASSERT_TRUE(writeBytes(skinsFolder() + u"Noise.skn"_s, QByteArray(2000, '\x33')));
    ASSERT_TRUE(writeBytes(skinsFolder() + u"notes.txt"_s, "not a skin"));
    TSkinsMenu &menu = *form().SkinsMenu;
    // The menu is built at start-up; a second build shows the skins added since.
    for (QAction *item : menu.SkinsMenuItem->actions())
        if (item != menu.OtherSkinsMenuItem && item != menu.AboutSkinMenuItem)
            menu.SkinsMenuItem->removeAction(item);
    menu.BuildSkinsMenu();

    QStringList captions;
    // The two fixed items have object names and the skin items have none, so the former are shown
    // by name and the latter by caption.
    for (const QAction *item : menu.SkinsMenuItem->actions())
        captions.append(item->objectName().isEmpty() ? item->text() : item->objectName());
    // The order ignores case, putting b between A and c. The ampersand is doubled because a single
    // one would mark a shortcut letter in a menu.
    EXPECT_EQ(captions, (QStringList{u"A"_s, u"b"_s, u"c"_s, u"Noise"_s, u"R&&B"_s, u"OtherSkinsMenuItem"_s,
                                     u"AboutSkinMenuItem"_s}));
    const auto item = [&](int k) { return menu.SkinsMenuItem->actions().at(k); };
    const auto checked = [&] {
        // The check marks are looked at as they stand once the View menu is about to open.
        emit form().MainMenu->ViewMenu->aboutToShow();
        QStringList marked;
        for (const QAction *entry : menu.SkinsMenuItem->actions())
            if (entry->isChecked())
                marked.append(entry->text());
        return marked;
    };

    // The indicator's picture is made anew when the window takes a skin, so its key tells whether
    // that happened.
    const auto indicatorKey = [this] { return form().IndicatorPanel->Indicator->GetImage().cacheKey(); };
    const qint64 startKey = indicatorKey();
    item(0)->trigger();
    EXPECT_EQ(skin().SkinFileName, skinsFolder() + u"A.skn"_s);
    EXPECT_EQ(created->setting(u"SkinFileName1"_s), skinsFolder() + u"A.skn"_s);
    EXPECT_EQ(form().ListCommands->MoveToTopAction->property("ImageIndex").toInt(), 44) << "55 action images";
    EXPECT_EQ(checked(), QStringList{u"A"_s});
    EXPECT_TRUE(menu.AboutSkinMenuItem->isVisible()) << "the skin brought its about picture";
    const qint64 reskinnedKey = indicatorKey();
    EXPECT_NE(reskinnedKey, startKey) << "the window followed the new skin";

    item(0)->trigger();
    EXPECT_EQ(indicatorKey(), reskinnedKey) << "the skin in use is not loaded again";

    item(4)->trigger();
    EXPECT_EQ(skin().SkinFileName, skinsFolder() + u"R&B.skn"_s);
    EXPECT_EQ(checked(), QStringList{u"R&&B"_s});
    EXPECT_FALSE(menu.AboutSkinMenuItem->isVisible());
    EXPECT_EQ(form().ListCommands->MoveToTopAction->property("ImageIndex").toInt(), 44) << "70 action images";
    EXPECT_EQ(form().MainToolBar->Images.ActionsImageList.size(), 70);

    {
        ModalScript user;
        item(3)->trigger();
        EXPECT_EQ(user.Boxes, QStringList{form().MainText(14670).arg(skinsFolder() + u"Noise.skn"_s,
                                                                     form().MainText(14671))})
            << "the file and why it was refused";
    }
    EXPECT_EQ(skin().SkinFileName, skinsFolder() + u"R&B.skn"_s) << "a skin that fails changes nothing";
    EXPECT_EQ(created->setting(u"SkinFileName1"_s), skinsFolder() + u"R&B.skn"_s);
    // Read without opening the View menu: triggering the refused item must not leave the mark on
    // it, nor take it from the skin in use.
    EXPECT_FALSE(item(3)->isChecked());
    EXPECT_TRUE(item(4)->isChecked());

    item(2)->trigger();
    // The file's own "SKN" is kept. On a file system that tells case apart, a path ending in a
    // fixed ".skn" would name no file.
    EXPECT_EQ(skin().SkinFileName, skinsFolder() + u"c.SKN"_s) << "the path is built from the item's file";
    EXPECT_EQ(checked(), QStringList{u"c"_s}) << "compared without regard to case";
    const QHeaderView *header = form().DownloadView->ListView->header();
    bool stretching = false;
    for (int column = 0; column < header->count(); ++column)
        stretching = stretching || header->sectionResizeMode(column) == QHeaderView::Stretch;
    EXPECT_TRUE(stretching) << "the description column sizes itself again";
}

// Icon k of an icon library fixture is of this colour; the last one is half transparent.
constexpr int LibraryIcons = 45;
// Green 200 and blue 10 differ from the 100 and 50 of cellColor, so a picture from the library is
// never mistaken for one from a strip.
QRgb libraryIconColor(int k)
{
    return qRgba(k, 200, 10, k == LibraryIcons - 1 ? 0x80 : 0xFF);
}

// A library of 45 icons at 16 pixels; icon 40 also has a picture at 32 pixels in another colour.
QByteArray skinIconLibrary()
{
    std::vector<FixtureIcon> icons;
    for (int k = 0; k < LibraryIcons; ++k)
        icons.push_back({solidIconPicture(16, libraryIconColor(k))});
    // A second picture of the same icon. A list asking for 32 pixels must take this one instead of
    // enlarging the 16-pixel picture.
    icons[40].push_back(solidIconPicture(32, qRgb(1, 2, 3)));
    return buildIconLibrary(icons).bytes;
}

// A skin that brings both its strips and an icon library described by lines.
SkinContent iconLibrarySkin(const QByteArray &library, const QByteArray &lines)
{
    // The strips stay in, so a list the library's lines don't describe, or describe wrongly, still
    // has its pictures to fall back on.
    SkinContent content;
    content.more = {{u"skin.dll"_s, library}, {u"skin_dll.cfg"_s, lines}};
    return content;
}

QAction *skinMenuItem(TMainForm &form, const QString &caption)
{
    for (QAction *item : form.SkinsMenu->SkinsMenuItem->actions())
        if (item->text() == caption)
            return item;
    // Records the failure for a caption not found; the callers use the result without checking it.
    ADD_FAILURE() << "no skin item " << caption.toStdString();
    return nullptr;
}

TEST_F(Skins, ASkinWithAnIconLibraryTakesItsPicturesFromItsDescribedIcons)
{
    // A line gives the strip's name, the size, the first icon and the last. The lines mix both
    // kinds of line end and include a last of -1, a last past the end, a size that is no number
    // and a line that is no list.
    const QByteArray lines = "tb_btn;16;0;39\r\ntb_btnd;16;0;-1\nmenu;32;40;44\nstates;16;0;23\n"
                             "buttons;16;2;500\nfolder;16;5;15\nmessages;many;0;3\nnot a list\n";
    start({{u"Standard"_s, {}}, {u"Icons"_s, iconLibrarySkin(skinIconLibrary(), lines)}});
    // Standard has no library, so the flag seen after the switch comes from the Icons skin.
    ASSERT_FALSE(skin().IconsFromDll);
    skinMenuItem(form(), u"Icons"_s)->trigger();

    EXPECT_EQ(skin().SkinFileName, skinsFolder() + u"Icons.skn"_s);
    EXPECT_TRUE(skin().IconsFromDll);
    const TImageList &actions = toolbar().ActionsImageList;
    ASSERT_EQ(actions.size(), 70) << "icons 0 to 39, 20 filled up and the ten digit images";
    EXPECT_EQ(pixelOf(actions[3], 8, 8), libraryIconColor(3));
    const TImageList &disabled = toolbar().DisabledActionsImageList;
    ASSERT_EQ(disabled.size(), 60) << "filled up";
    EXPECT_NE(qAlpha(pixelOf(disabled[LibraryIcons - 1], 8, 8)), 0) << "a last of -1 is the last icon";
    // The library supplies 45 disabled images, 0 to 44. Standard has only 40 in this test and
    // nothing for 45 onwards, so the rest up to 60 is blank.
    EXPECT_EQ(qAlpha(pixelOf(disabled[LibraryIcons], 8, 8)), 0) << "blank where the standard skin has none";
    const TImageList &menu = skin().ListViewPopupMenuImageList;
    // Icons 40 to 44, both ends included, make five.
    ASSERT_EQ(menu.size(), 5);
    EXPECT_EQ(menu.Width, 32);
    EXPECT_EQ(menu[0].size(), QSize(32, 32));
    EXPECT_EQ(pixelOf(menu[0], 31, 31), qRgb(1, 2, 3)) << "the icon's own picture of that size";
    EXPECT_EQ(pixelOf(menu[1], 31, 31), libraryIconColor(41)) << "a smaller picture made larger";
    EXPECT_EQ(toolbar().StatesImageList.size(), 24);
    EXPECT_EQ(form().LogPanel->LogKindImages, (std::array{20, 21, 22, 23}));
    const TImageList &buttons = skin().ButtonsImageList;
    // From icon 2 to the last, 44, is 43 pictures; the 500 asked for is cut back to what the
    // library has.
    ASSERT_EQ(buttons.size(), LibraryIcons - 2) << "a last past the end is the last icon";
    EXPECT_EQ(buttons.BkColor, clBtnFace.ToQColor());
    EXPECT_EQ(qAlpha(pixelOf(buttons.last(), 4, 4)), 0x80) << "the picture keeps its transparency";
    ASSERT_EQ(skin().FTPExpTreeViewImageList.size(), 11);
    EXPECT_EQ(pixelOf(skin().FTPExpTreeViewImageList[0], 0, 0), libraryIconColor(5));
    // "many" cannot be read as a size, so the line is passed over and the four 32-pixel pictures
    // of the strip stand.
    EXPECT_EQ(skin().MessagesImageList.Width, 32) << "a size that is no number";
    EXPECT_EQ(skin().MessagesImageList.size(), 4);
    EXPECT_EQ(skin().TreeViewImageList.size(), 38) << "an undescribed list keeps its pictures";

    // The dialogs' glyphs are the library's too.
    EXPECT_EQ(SkinButtonGlyph(&skin(), OkGlyphImage).pixmap(16).toImage().pixel(8, 8), libraryIconColor(2));
}

TEST_F(Skins, ASkinWhoseIconLibraryIsDamagedIsRefusedAndTheSkinInUseStays)
{
    const QByteArray lines = "tb_btn;16;0;39\nbuttons;16;0;-1\n";
    BuiltIconLibrary damaged = buildIconLibrary({{solidIconPicture(16, 0xFF0000FF)}});
    // An icon group starts with three 16-bit values, and the one at offset 4 is its number of
    // pictures. The group now claims 65535 where it has one.
    qToLittleEndian<quint16>(0xFFFF, damaged.bytes.data() + damaged.firstGroup + 4);
    start({{u"Standard"_s, {}},
           {u"Icons"_s, iconLibrarySkin(skinIconLibrary(), lines)},
           {u"Damaged"_s, iconLibrarySkin(damaged.bytes, lines)},
           {u"Truncated"_s, iconLibrarySkin(skinIconLibrary().left(3000), lines)}});
    // Tried from a skin with strips and from one with a library, since the skin in use must
    // survive in either case.
    for (const char *from : {"Standard", "Icons"}) {
        SCOPED_TRACE(from);
        skinMenuItem(form(), QString::fromLatin1(from))->trigger();
        const QString inUse = skinsFolder() + QString::fromLatin1(from) + u".skn"_s;
        ASSERT_EQ(skin().SkinFileName, inUse);
        const QString stored = created->setting(u"SkinFileName1"_s);
        // The flag, the setting and the cache keys are noted before the refusals; equal keys
        // afterwards mean that the lists were not even rebuilt with the same pictures.
        const bool fromLibrary = skin().IconsFromDll;
        const qint64 actions = toolbar().ActionsImageList.first().cacheKey();
        const qint64 buttons = skin().ButtonsImageList.first().cacheKey();
        for (const QString &damagedSkin : {u"Damaged"_s, u"Truncated"_s}) {
            SCOPED_TRACE(damagedSkin.toStdString());
            ModalScript user;
            skinMenuItem(form(), damagedSkin)->trigger();
            // The archive itself unpacks, so the reason given is the one for the library and not
            // the one for a broken archive.
            EXPECT_EQ(user.Boxes, QStringList{form().MainText(14670).arg(skinsFolder() + damagedSkin + u".skn"_s,
                                                                         form().MainText(14672))});
            EXPECT_EQ(skin().SkinFileName, inUse);
            EXPECT_EQ(created->setting(u"SkinFileName1"_s), stored);
            EXPECT_TRUE(skinMenuItem(form(), QString::fromLatin1(from))->isChecked());
            EXPECT_FALSE(skinMenuItem(form(), damagedSkin)->isChecked());
            EXPECT_EQ(skin().IconsFromDll, fromLibrary);
            EXPECT_EQ(toolbar().ActionsImageList.first().cacheKey(), actions);
            EXPECT_EQ(skin().ButtonsImageList.first().cacheKey(), buttons);
        }
    }
}

TEST_F(Skins, ASkinAskingForPicturesLargerThanAnIconHoldsIsRefusedAndTheSkinInUseStays)
{
    // Sizes around the limit: 256 is accepted, 257 is just past it and 4096 far past it. The
    // refused line comes after a good one for tb_btn, so a skin must be refused whole.
    start({{u"Standard"_s, {}},
           {u"Icons"_s, iconLibrarySkin(skinIconLibrary(), "tb_btn;16;0;39\nmessages;256;0;3\n")},
           {u"Huge"_s, iconLibrarySkin(skinIconLibrary(), "tb_btn;16;0;39\nmessages;4096;0;1\n")},
           {u"JustPast"_s, iconLibrarySkin(skinIconLibrary(), "tb_btn;16;0;39\nmenu;257;40;40\n")}});
    skinMenuItem(form(), u"Icons"_s)->trigger();
    const QString inUse = skinsFolder() + u"Icons.skn"_s;
    ASSERT_EQ(skin().SkinFileName, inUse);
    ASSERT_EQ(skin().MessagesImageList.size(), 4);
    EXPECT_EQ(skin().MessagesImageList[0].size(), QSize(256, 256)) << "the largest picture an icon holds";
    const qint64 messages = skin().MessagesImageList.first().cacheKey();
    const TImageList &menuList = skin().ListViewPopupMenuImageList;
    // The menu's width and count are noted because JustPast asks for a change to just this list.
    const std::pair menu(menuList.Width, menuList.size());

    for (const QString &refused : {u"Huge"_s, u"JustPast"_s}) {
        SCOPED_TRACE(refused.toStdString());
        ModalScript user;
        skinMenuItem(form(), refused)->trigger();
        EXPECT_EQ(user.Boxes, QStringList{form().MainText(14670).arg(skinsFolder() + refused + u".skn"_s,
                                                                     form().MainText(14673))});
        EXPECT_EQ(skin().SkinFileName, inUse);
        EXPECT_EQ(created->setting(u"SkinFileName1"_s), inUse);
        EXPECT_FALSE(skinMenuItem(form(), refused)->isChecked());
        EXPECT_EQ(skin().MessagesImageList.first().cacheKey(), messages);
        EXPECT_EQ(std::pair(menuList.Width, menuList.size()), menu);
    }
}

TEST_F(Skins, ATruncatedSkinChosenFromTheMenuIsReportedAndLeavesTheSkinInUseWholeOnDiskAndOnScreen)
{
    start({{u"Good"_s, {}}, {u"Other"_s, {}}, {u"Truncated"_s, {}}}, u"Good.skn"_s);
    const QString truncated = skinsFolder() + u"Truncated.skn"_s;
    const QByteArray whole = fileContent(truncated);
    // The file is cut after the start, so the form already lists the skin and only meets the
    // damage when it is chosen.
    ASSERT_TRUE(writeBytes(truncated, whole.left(whole.size() / 2)));
    const QString inUse = skinsFolder() + u"Good.skn"_s;
    ASSERT_EQ(skin().SkinFileName, inUse);
    const std::map<QString, QByteArray> files = skinFolderFiles(skinDir());
    const auto temporaryEntries = [] {
        return QDir(AppContext().TempDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    // The entries of the temporary folder are noted while Good is in use; both a refused and an
    // accepted skin must leave the same names there.
    const QStringList temporary = temporaryEntries();
    const qint64 actions = toolbar().ActionsImageList.first().cacheKey();

    {
        ModalScript user;
        skinMenuItem(form(), u"Truncated"_s)->trigger();
        EXPECT_EQ(user.Boxes, QStringList{form().MainText(14670).arg(truncated, form().MainText(14671))});
    }
    EXPECT_EQ(skin().SkinFileName, inUse);
    EXPECT_EQ(created->setting(u"SkinFileName1"_s), inUse);
    EXPECT_TRUE(skinMenuItem(form(), u"Good"_s)->isChecked());
    EXPECT_EQ(toolbar().ActionsImageList.first().cacheKey(), actions);
    EXPECT_EQ(skinFolderFiles(skinDir()), files) << "the skin in use stays on disk as it was";
    EXPECT_EQ(temporaryEntries(), temporary) << "nothing of the refused skin stays beside it";

    skinMenuItem(form(), u"Other"_s)->trigger();
    EXPECT_EQ(skin().SkinFileName, skinsFolder() + u"Other.skn"_s);
    // A refusal must not block the next load: the folder now holds Other's files and none of
    // Good's.
    const std::map<QString, QByteArray> other = skinFolderFiles(skinDir());
    EXPECT_TRUE(other.contains(u"other.cfg"_s));
    EXPECT_FALSE(other.contains(u"good.cfg"_s)) << "a whole skin takes the place of the one in use";
    EXPECT_EQ(temporaryEntries(), temporary);
}

TEST_F(Skins, ASkinWhoseStripsDoNotReadAsPicturesOfTheirSizeIsRefusedWithTheStripAndWhy)
{
    // The strips are read as BMP whatever their content.
    QByteArray menuPng;
    QBuffer buffer(&menuPng);
    buffer.open(QIODevice::WriteOnly);
    // A valid picture in another format. Its content alone would let Qt recognise it, but under
    // the name menu.bmp it has to be refused.
    strip(31).save(&buffer, "PNG");
    struct Case
    {
        QString skin;
        ZipMember strip;
        int reason;
        QStringList details;
    };
    // Strips that are no BMP give 14674. A strip too narrow for one cell, 15 x 16, and one past
    // 256 pixels, 257 x 257, give 14675 with both measures. Disabled images of 24 pixels beside
    // action images of 16 give 14676 with both names and sizes.
    const Case cases[] = {
        {u"Text"_s, {u"tb_btn.bmp"_s, "1 4 5 4\n"}, 14674, {u"tb_btn.bmp"_s}},
        {u"Png"_s, {u"menu.bmp"_s, menuPng}, 14674, {u"menu.bmp"_s}},
        {u"Narrow"_s, member(u"category.bmp"_s, strip(0, 16, 15)), 14675, {u"category.bmp"_s, u"15"_s, u"16"_s}},
        {u"Huge"_s, member(u"messages.bmp"_s, strip(1, 257)), 14675, {u"messages.bmp"_s, u"257"_s, u"257"_s}},
        {u"OtherLook"_s,
         member(u"tb_btnd.bmp"_s, strip(40, 24)),
         14676,
         {u"tb_btnd.bmp"_s, u"24"_s, u"tb_btn.bmp"_s, u"16"_s}},
    };
    std::map<QString, SkinContent> skins{{u"Standard"_s, {}}};
    for (const Case &c : cases)
        skins[c.skin].replacing = {c.strip};
    // The counterpart to Huge: cells of exactly 256 pixels are still accepted, as the end of the
    // test checks.
    skins[u"Largest"_s].replacing = {member(u"messages.bmp"_s, strip(2, 256))};
    start(skins);
    const QString inUse = skinsFolder() + u"Standard.skn"_s;
    ASSERT_EQ(skin().SkinFileName, inUse);
    const QString stored = created->setting(u"SkinFileName1"_s);
    const std::map<QString, QByteArray> files = skinFolderFiles(skinDir());
    const qint64 actions = toolbar().ActionsImageList.first().cacheKey();
    const qint64 menu = skin().ListViewPopupMenuImageList.first().cacheKey();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.skin.toStdString());
        ModalScript user;
        skinMenuItem(form(), c.skin)->trigger();
        QString reason = form().MainText(c.reason);
        // arg fills the lowest-numbered placeholder left, so the details must be in the order in
        // which the message uses them.
        for (const QString &detail : c.details)
            reason = reason.arg(detail);
        EXPECT_EQ(user.Boxes,
                  QStringList{form().MainText(14670).arg(skinsFolder() + c.skin + u".skn"_s, reason)});
        EXPECT_EQ(skin().SkinFileName, inUse);
        EXPECT_EQ(created->setting(u"SkinFileName1"_s), stored);
        EXPECT_TRUE(skinMenuItem(form(), u"Standard"_s)->isChecked());
        EXPECT_EQ(toolbar().ActionsImageList.first().cacheKey(), actions);
        EXPECT_EQ(skin().ListViewPopupMenuImageList.first().cacheKey(), menu);
        EXPECT_EQ(skinFolderFiles(skinDir()), files);
    }

    skinMenuItem(form(), u"Largest"_s)->trigger();
    EXPECT_EQ(skin().SkinFileName, skinsFolder() + u"Largest.skn"_s) << "pictures as large as an icon's";
    EXPECT_EQ(skin().MessagesImageList.Width, 256);
}

// The empty u"" literal in front joins with the macro's plain one into a single UTF-16 literal,
// which the _s suffix needs to make a QString.
const QString SkinTestBuiltStandardSkin = u"" TARVELO_TEST_TOOLS_DIR "/Skins/Standard.skn"_s;

// A toolbar strip shorter than the commands need takes the pictures it lacks from the standard skin in their
// size: the digits of the maximum-downloads button follow them and stand in no command's place, and the
// skin is the one named in the settings.
TEST_F(Skins, AShortToolbarStripTakesThePicturesItLacksFromTheStandardSkin)
{
    ASSERT_TRUE(QFile::exists(SkinTestBuiltStandardSkin)) << "the build writes the standard skin";
    SkinContent shortStrips;
    shortStrips.more = {member(u"tb_btnh.bmp"_s, strip(40))};
    start({{u"Short"_s, shortStrips}}, u"Short.skn"_s, {SkinTestBuiltStandardSkin});
    const QString shortSkin = skinsFolder() + u"Short.skn"_s;
    ASSERT_EQ(skin().SkinFileName, shortSkin);
    EXPECT_EQ(created->setting(u"SkinFileName1"_s), shortSkin);
    // A copy, because switching to the standard skin further down replaces the toolbar's images
    // and the two sets are compared.
    const TToolBarImages shortImages = toolbar();
    ASSERT_EQ(shortImages.ActionsImageList.size(), 70) << "60 pictures and the ten digits";
    EXPECT_EQ(shortImages.DisabledActionsImageList.size(), 60);
    EXPECT_EQ(shortImages.HotActionsImageList.size(), 70);

    QAction *maxDownloadsAction = form().MainToolBar->MaxNumberSimultaneouslyDownloadsAction;
    form().show();
    form().MainToolBar->ToolBar->widgetForAction(maxDownloadsAction)->grab();
    const int maxDownloads = maxDownloadsAction->property("ImageIndex").toInt();
    EXPECT_GE(maxDownloads, 60);
    // Commands without an image number have an invalid property and are passed over. Any other
    // number must be below 60, where the digits begin; only the maximum-downloads button may show
    // one.
    for (QAction *command : std::as_const(form().MainActionList)) {
        const QVariant image = command->property("ImageIndex");
        if (image.isValid() && image.toInt() != maxDownloads) {
            EXPECT_LT(image.toInt(), 60) << command->objectName().toStdString() << " shows a digit";
        }
    }

    // The standard skin is now loaded itself, so the toolbar holds the full pictures that the
    // short skin's additions are compared with.
    skinMenuItem(form(), u"Standard"_s)->trigger();
    ASSERT_EQ(skin().SkinFileName, skinsFolder() + u"Standard.skn"_s);
    // The images are compared exactly, so the scaling here has to be the same as the one used when
    // the short strip was filled up.
    const auto inShortSize = [](const QPixmap &picture) {
        return picture.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).toImage();
    };
    for (int k = 0; k < 60; ++k) {
        SCOPED_TRACE(k);
        const QColor own = cellColor(k);
        // 0 to 39 are the skin's own cells, known by their colour; 40 to 59 must be the standard
        // skin's pictures brought to 16 pixels, in the action, disabled and hot lists alike.
        if (k < 40) {
            EXPECT_EQ(QColor::fromRgba(pixelOf(shortImages.ActionsImageList[k], 0, 0)), own)
                << "the skin's own";
            continue;
        }
        EXPECT_EQ(shortImages.ActionsImageList[k].toImage(), inShortSize(toolbar().ActionsImageList[k]));
        EXPECT_EQ(shortImages.DisabledActionsImageList[k].toImage(),
                  inShortSize(toolbar().DisabledActionsImageList[k]));
        EXPECT_EQ(shortImages.HotActionsImageList[k].toImage(),
                  inShortSize(toolbar().HotActionsImageList[k]));
    }
}

// The stored skin's file is gone: the user is told once which and why, and the setting names the skin
// loaded in its place.
TEST_F(Skins, AStoredSkinWhoseFileIsGoneIsToldAndTheSettingNamesTheSkinLoaded)
{
    ModalScript user;
    start({{u"Standard"_s, {}}}, u"Gone.skn"_s);
    const QString gone = skinsFolder() + u"Gone.skn"_s;
    const QString standard = skinsFolder() + u"Standard.skn"_s;
    // One box with three parts: the missing file, the reason, which itself names the file, and the
    // skin loaded instead.
    EXPECT_EQ(user.Boxes,
              QStringList{form().MainText(14678).arg(gone, form().MainText(14211).arg(gone), standard)});
    EXPECT_EQ(skin().SkinFileName, standard);
    EXPECT_EQ(created->setting(u"SkinFileName1"_s), standard);
}

// Opens a box by open and lets three seconds of its count go by; true when the box stood unanswered through
// them. It is then answered with its default button.
bool skinTestBoxStandsThreeSeconds(const std::function<void()> &open)
{
    bool stood = false;
    // Queued before the box is opened, because open does not return while the box stands; the call
    // then runs inside the box's own event loop.
    QTimer::singleShot(0, [&stood] {
        auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // A box without a count must not have its timer running. The ticks are then given by hand,
        // so the test does not take three real seconds.
        stood = !box->Timer->isActive();
        for (int second = 0; second < 3; ++second)
            box->TimerTimer();
        // Lets a close that a tick may have asked for take effect before the box is looked at.
        QCoreApplication::processEvents();
        stood = stood && box->isVisible();
        // The answer ends the box's event loop, and with that open returns to this function.
        if (box->isVisible())
            box->DefaultButton->click();
    });
    open();
    return stood;
}

// A box given no count waits for its answer: the refusal of a skin chosen from the menu and the warning of
// a failure.
TEST_F(Skins, ABoxWithoutACountStaysUntilItIsAnswered)
{
    SkinContent truncated;
    truncated.truncated = true;
    start({{u"Broken"_s, truncated}, {u"Standard"_s, {}}});
    EXPECT_TRUE(skinTestBoxStandsThreeSeconds([this] { skinMenuItem(form(), u"Broken"_s)->trigger(); }))
        << "the refused skin";
    // The exception is handed straight to the form's handler, which shows the warning without
    // anything having to fail for real.
    EXPECT_TRUE(skinTestBoxStandsThreeSeconds([this] { form().AppException(std::runtime_error("disk gone")); }))
        << "the failure";
}

} // namespace
