/*
 * Ties menu and toolbar commands to picture numbers kept as dynamic properties on their QActions,
 * and turns those numbers into icons from the skin's image lists. Construction stamps the fixed
 * numbers on the main commands; the apply pass then gives each item found its icon, installs this
 * object as its event filter and passes the new pictures on to the other panes. From then on,
 * changing an item's number redraws that item alone. The apply pass must follow the loading of a
 * skin, since the icons are built from the lists as they stand at that moment.
 */
#include "mainwindow/SkinPictures.h"

#include <QAction>
#include <QDynamicPropertyChangeEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTreeView>
#include <QToolButton>

#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/Skin.h"
#include "mainwindow/WebPanel.h"

namespace {

// Commands number into the toolbar's action strip, and only places 0 to 17 also serve as numbers
// into the menu lists.
constexpr int LastMenuImage = 17;
constexpr int CloseHistoryImage = 38;
// The constructor, the lookup and the event filter must agree on this key, or a changed number
// would no longer redraw its item.
constexpr char ImageProperty[] = "ImageIndex";

// The commands' places in the skin's action strip; the commands whose image the skin's size or their
// state decides set it themselves.
struct TCommandImage
{
    const char *Action;
    int Image;
};
constexpr TCommandImage CommandImages[] = {
    {"AddDownloadAction", 0},      {"StartAction", 1},           {"PauseAction", 2},
    {"DeleteAction", 3},           {"StartAllAction", 4},        {"StopAllAction", 5},
    {"PropertiesAction", 6},       {"OpenFileAction", 7},        {"OpenFolderAction", 8},
    {"ShedulerAction", 9},         {"OptionsAction", 12},        {"RedownloadAction", 13},
    {"UnlimitedSMAction", 14},     {"AverageSMAction", 15},      {"SlowSMAction", 16},
    {"SmartSMAction", 17},         {"CopyURLAction", 18},        {"AntiVirusAction", 25},
    {"DropIndicatorAction", 26},   {"ExitAction", 28},           {"AboutAction", 29},
    {"ContentsAction", 30},        {"FTPExplorerAction", 32},    {"HomePageAction", 33},
    {"BugReportAction", 34},       {"SocialPageAction", 35},     {"SheduleFileAction", 50},
    {"DeleteAllDownloadedAction", 51}, {"SortByDateAddedAction", 52}, {"SearchFilesAction", 53},
    {"SearchProgramsAction", 54},  {"SearchGamesAction", 55},    {"SearchMusicAction", 56},
    {"DialAction", 57},            {"PluginsAction", 59},
};

// Gives -1 when the property was never set, which keeps an unnumbered item apart from one that
// uses picture 0.
int imageOf(const QObject &item, const char *property)
{
    const QVariant value = item.property(property);
    return value.isValid() ? value.toInt() : -1;
}

// A number outside the list adds nothing, so -1 serves as "no picture" and a skin with a short
// strip is tolerated.
void addLook(QIcon &icon, const TImageList &pictures, int image, QIcon::Mode mode)
{
    if (image >= 0 && image < pictures.size())
        icon.addPixmap(pictures[image], mode);
}

// The menus' pictures come last: where both are of one size, a menu shows its own. A look that a list
// lacks is the normal one, or for the disabled look the normal one greyed.
QIcon skinIcon(const TToolBarImages &toolbar, const TMySkin &skin, int image, int menuImage)
{
    QIcon icon = ToolButtonIcon(toolbar, image);
    addLook(icon, skin.ListViewPopupMenuImageList, menuImage, QIcon::Normal);
    addLook(icon, skin.MenuDisabledImageList, menuImage, QIcon::Disabled);
    addLook(icon, skin.MenuHotImageList, menuImage, QIcon::Active);
    return icon;
}

} // namespace

QIcon ToolButtonIcon(const TToolBarImages &toolbar, int image)
{
    QIcon icon;
    addLook(icon, toolbar.ActionsImageList, image, QIcon::Normal);
    addLook(icon, toolbar.DisabledActionsImageList, image, QIcon::Disabled);
    addLook(icon, toolbar.HotActionsImageList, image, QIcon::Active);
    return icon;
}

// A command with image 17 gets 17, but one with 18 gets -1 and its tag is not consulted. A plain
// item takes its own image first, 0 included, then a tag above 0: no image and tag 5 give 5, tag 0
// gives -1.
int MenuItemImage(int image, bool ofCommand, int tag)
{
    if (ofCommand)
        return image <= LastMenuImage ? image : -1;
    return image >= 0 ? image : tag > 0 ? tag : -1;
}

int ActionMenuImage(const QAction &action, bool ofCommand)
{
    return MenuItemImage(imageOf(action, ImageProperty), ofCommand, imageOf(action, "Tag"));
}

// Commands are matched by object name, so a renamed action silently loses its picture. No event
// filter is installed by this point, so setting the numbers here builds no icons.
TSkinPictures::TSkinPictures(TMainForm &form) : form(form)
{
    for (const TCommandImage &command : CommandImages)
        for (QAction *action : std::as_const(form.MainActionList))
            if (action->objectName() == QLatin1String(command.Action))
                action->setProperty(ImageProperty, command.Image);
}

// Starts from the commands, so those that sit in no menu are covered too; the containment check
// keeps an action shared by several menus from being listed twice.
QList<QAction *> TSkinPictures::menuItems() const
{
    QList<QAction *> items = form.MainActionList;
    for (const QMenu *menu : form.findChildren<QMenu *>())
        for (QAction *item : menu->actions())
            if (!item->isSeparator() && !items.contains(item))
                items.append(item);
    return items;
}

void TSkinPictures::applyIcon(QAction &action) const
{
    const bool ofCommand = form.MainActionList.contains(&action);
    const int image = imageOf(action, ImageProperty);
    // May be -1 for a command that still has a toolbar picture, which is why the early return
    // below spares commands.
    const int menuImage = ActionMenuImage(action, ofCommand);
    // A plain item without an image number keeps whatever icon its owner gave it.
    if (!ofCommand && menuImage < 0)
        return;
    // A picture of the item's own takes precedence over the skin's and stays out of menus.
    if (const QVariant own = action.property(OwnPictureProperty); own.isValid()) {
        action.setIcon(QIcon(own.value<QPixmap>()));
        action.setIconVisibleInMenu(false);
        return;
    }
    // A plain item's number counts in the menu lists, not in the action strip, so -1 is passed to
    // keep an unrelated toolbar picture out of its icon.
    action.setIcon(skinIcon(form.MainToolBar->Images, *form.Skin, ofCommand ? image : -1, menuImage));
    // Without this, a command such as CopyURLAction, with image 18, would show its toolbar picture
    // in menus.
    action.setIconVisibleInMenu(menuImage >= 0);
}

void TSkinPictures::ApplySkinPictures()
{
    for (QAction *item : menuItems()) {
        // Qt moves a filter that is already installed instead of adding it twice, so this can run
        // at every skin change. Items added to a menu later are watched only after the next pass.
        item->installEventFilter(this);
        applyIcon(*item);
    }
    const TImageList &states = form.MainToolBar->Images.StatesImageList;
    form.DownloadView->DownloadRows->SetImages(states);
    form.LogPanel->LogListView->viewport()->update();
    form.MainStatusBar->StatusBar->update();
    const TImageList &buttons = form.Skin->ButtonsImageList;
    // With fewer than 39 pictures in the list, the button keeps the icon it had.
    if (CloseHistoryImage < buttons.size())
        form.HistoryView->CloseHistoryBitBtn->setIcon(buttons[CloseHistoryImage]);
    form.WebPanel->ApplySkin();
    if (form.Categories())
        form.CategoryView->RebuildCategoryTree(form.CategoryView->ShowingCategoryID());
}

bool TSkinPictures::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::DynamicPropertyChange) {
        const auto *change = static_cast<QDynamicPropertyChangeEvent *>(event);
        // Setting an icon changes neither of these two properties, so the redraw cannot trigger
        // itself.
        if (change->propertyName() == ImageProperty || change->propertyName() == "Tag")
            if (auto *action = qobject_cast<QAction *>(watched))
                applyIcon(*action);
    }
    // The event is passed on, so the action still receives it.
    return QObject::eventFilter(watched, event);
}
