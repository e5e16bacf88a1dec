// The site explorer's pictures when the main window's skin keeps them in an icon library.
#include <QDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "ExplorerFakes.h"
#include "IconLibraryFixtures.h"
#include "ZipFixtures.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/ExplorerCommands.h"
#include "mainwindow/Skin.h"
#include "siteexplorer/ExplorerImages.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

// Builds a skin archive whose icon library holds a differently coloured square for each explorer
// picture, loads it through the main form, and reads the colours back from the explorer's list
// images and its host node. Colour stands for index: picture 3 is QColor(30, 150, 0), so a picture
// taken from the wrong place shows as a wrong red value. The factor of 10 keeps red within 255 up
// to index 25.
QColor explorerLibraryColour(int icon)
{
    return QColor(10 * icon, 150, 0);
}

TEST(ExplorerIconSkin, TheTreeAndTheListTakeTheFolderPicturesOfTheSkinsIconLibrary)
{
    CreatedForm created;
    TMainForm &form = created.form();
    QStringList started;
    auto window = std::make_unique<TSiteExplorerForm>(form, [&started](TMainHost &host, TFileFolder *) {
        return std::make_unique<FakeListingJob>(started, host.Form);
    });
    // The reference stays good after the move below, which passes ownership to the main form
    // without relocating the object.
    TSiteExplorerForm &explorer = *window;
    form.Explorer->SiteExplorerForm = std::move(window);
    // Opened before the skin is loaded, so the check of the host's node covers a window already in
    // use.
    explorer.OpenURL(QStringLiteral("ftp://files.test/"), {}, {});

    std::vector<FixtureIcon> icons;
    for (int k = 0; k < ExplorerImageCount; ++k)
        icons.push_back({solidIconPicture(16, explorerLibraryColour(k).rgb())});
    const QString folder = AppContext().ProgramDir + QStringLiteral("Skins/");
    QDir().mkpath(folder);
    const QString skin = folder + QStringLiteral("Library.skn");
    ASSERT_TRUE(writeZipArchive(skin, {{QStringLiteral("library.cfg"), "TransparentColor=clFuchsia\n"},
                                       {QStringLiteral("skin.dll"), buildIconLibrary(icons).bytes},
                                       {QStringLiteral("skin_dll.cfg"), "folder;16;0;-1\n"}}));
    ASSERT_TRUE(form.Skin->LoadSkin(skin, false));

    // The middle pixel of the 16 by 16 picture stands for the whole solid square.
    const auto colourOf = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage().pixelColor(8, 8); };
    QList<QColor> list;
    for (const QIcon &icon : explorer.LVIconsImageList)
        list.append(colourOf(icon));
    EXPECT_EQ(list, (QList<QColor>{explorerLibraryColour(ImageFolderListed), explorerLibraryColour(ImageFolderNotListed),
                                   explorerLibraryColour(ImageFolderFailed), explorerLibraryColour(ImageSortUp),
                                   explorerLibraryColour(ImageSortDown)}));
    const QTreeWidgetItem *host = explorer.TreeView->topLevelItem(0);
    ASSERT_TRUE(host);
    EXPECT_EQ(colourOf(host->icon(0)), explorerLibraryColour(ImageHost));
}

} // namespace
