#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "ZipFixtures.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/Skin.h"

using namespace Qt::StringLiterals;

namespace {

const QString BuiltSkin = u"" TARVELO_TEST_TOOLS_DIR "/Skins/Standard.skn"_s;

// The program started with the skin the build composed as its only skin.
class StandardSkin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(BuiltSkin)) << "the build writes the standard skin beside the program";
        created = std::make_unique<CreatedForm>(Settings{}, QStringList{}, false, nullptr, [](TMainFormParts &) {
            const QString skins = AppContext().ProgramDir + u"Skins/"_s;
            QDir().mkpath(skins);
            QFile::copy(BuiltSkin, skins + u"Standard.skn"_s);
        });
    }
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
    tool.start(u"" TARVELO_MAKESKIN ""_s, {mappingFile, u"" TARVELO_ICON_THEME_DIR ""_s, skin});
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
        const char *list;
        const TImageList &images;
        int largestUsed;
        int side;
    };
    // The action lists end in the ten digit images that the loader appends to fewer than 76 images.
    const int digits = 10;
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
        EXPECT_LT(c.images.size(), 76 + digits);
        ASSERT_FALSE(c.images.isEmpty());
        EXPECT_EQ(c.images.first().width(), c.side);
        EXPECT_EQ(c.images.first().height(), c.side);
    }
    EXPECT_EQ(toolbar().ActionsImageList.size(), toolbar().DisabledActionsImageList.size() + digits);

    // Three button backgrounds as high as the toolbar's background, which is tiled across the toolbar.
    EXPECT_EQ(toolbar().ToolBarBgrnImageList.size(), 3);
    EXPECT_EQ(toolbar().ToolbarBackground.height(), 30);
    EXPECT_TRUE(toolbar().NonUniformBackground);
    EXPECT_EQ(form().MainToolBar->ButtonSide(), 30);
    EXPECT_EQ(toolbar().ToolBarBgrnImageList[0].toImage().pixelColor(15, 15).alpha(), 0)
        << "a normal button shows the toolbar's background";
    EXPECT_EQ(toolbar().ToolBarBgrnImageList[1].toImage().pixelColor(15, 15).alpha(), 255);

    // With 31 state images and more the external downloads have images of their own and no prefix.
    EXPECT_EQ(form().ExternalStatePrefix, QString());
    EXPECT_EQ(form().ExternalStateImage, 29);
    EXPECT_EQ(form().ExternalSeedingImage, 30);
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
        const QString skin = folders.root() + u"Skins/Bad.skn"_s;
        const auto [exitCode, errors] = runSkinTool(folders, c.mapping, skin);
        EXPECT_NE(exitCode, 0);
        EXPECT_TRUE(errors.contains(QLatin1String(c.message))) << errors.toStdString();
        EXPECT_FALSE(QFile::exists(skin));
    }

    // A good mapping makes a skin with its pictures and its description.
    const QString skin = folders.root() + u"Skins/Tiny.skn"_s;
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
    EXPECT_EQ(strip.pixelColor(24, 8), QColor(255, 0, 255)) << "a clear cell is all mask colour";
    EXPECT_NE(strip.pixelColor(8, 8), QColor(255, 0, 255));
}
