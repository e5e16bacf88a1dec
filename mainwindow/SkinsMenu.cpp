/*
 * Puts a submenu into the View menu with an item for each skin file found in the skins folder, and
 * loads the skin whose item is clicked. The constructor makes the two fixed items, BuildSkinsMenu
 * later adds the skins above them, and each skin item carries its file name in a dynamic property
 * from which the click handler builds the path. After a successful load the path goes into the
 * skin object and the settings, and the pictures are refreshed. The check marks are worked out
 * from the path in the skin object, not from the click.
 */
#include "mainwindow/SkinsMenu.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <algorithm>

#include "dialogs/AboutSkinF.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/Skin.h"
#include "mainwindow/SkinPictures.h"

namespace {

const char *const SkinFileProperty = "SkinFile";

// The skin file of an item; empty for the menu's own items.
QString skinFileOf(const QAction *item)
{
    // An item without the property gives an invalid QVariant, whose string is empty.
    return item->property(SkinFileProperty).toString();
}

} // namespace

TSkinsMenu::TSkinsMenu(TMainForm &form) : SkinCataloguePage(MakerPages.SkinCataloguePage), form(form)
{
    QMenu *view = form.MainMenu->ViewMenu;
    SkinsMenuItem = view->addMenu(QString());
    SkinsMenuItem->setObjectName(QStringLiteral("SkinsMenuItem"));
    OtherSkinsMenuItem = SkinsMenuItem->addAction(QString());
    OtherSkinsMenuItem->setObjectName(QStringLiteral("OtherSkinsMenuItem"));
    connect(OtherSkinsMenuItem, &QAction::triggered, this, &TSkinsMenu::OtherSkinsMenuItemClick);
    AboutSkinMenuItem = SkinsMenuItem->addAction(QString());
    AboutSkinMenuItem->setObjectName(QStringLiteral("AboutSkinMenuItem"));
    connect(AboutSkinMenuItem, &QAction::triggered, this, &TSkinsMenu::AboutSkinMenuItemClick);
}

void TSkinsMenu::OtherSkinsMenuItemClick()
{
    if (!SkinCataloguePage.isEmpty())
        ShellOpen(&form, form.AddLanguageParam(SkinCataloguePage), QString());
}

void TSkinsMenu::AboutSkinMenuItemClick()
{
    TAboutSkinForm window(form, &form);
    window.setWindowTitle(TMainForm::WindowTitle(AboutSkinMenuItem));
    window.Execute();
}

QList<TSkinEntry> TSkinsMenu::ListSkins() const
{
    QList<TSkinEntry> skins;
    // QDir matches name filters without regard to case unless told otherwise, so "Blue.SKN" is
    // found too.
    const QFileInfoList files =
        QDir(form.SkinsFolder()).entryInfoList({QLatin1Char('*') + SkinFileExt}, QDir::Files | QDir::Readable);
    for (const QFileInfo &file : files) {
        const QString fileName = file.fileName();
        // For "Blue.SKN" the extension is found at 4, which leaves "Blue".
        skins.append({fileName.left(fileName.indexOf(SkinFileExt, 0, Qt::CaseInsensitive)), fileName});
    }
    std::sort(skins.begin(), skins.end(), [](const TSkinEntry &a, const TSkinEntry &b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    return skins;
}

void TSkinsMenu::BuildSkinsMenu()
{
    for (const TSkinEntry &skin : ListSkins()) {
        // Qt takes a single "&" as the mark of an access letter, so "Black&White" has to be passed
        // as "Black&&White".
        auto *item = new QAction(QString(skin.Name).replace(u'&', QStringLiteral("&&")), SkinsMenuItem);
        item->setProperty(SkinFileProperty, skin.FileName);
        item->setCheckable(true);
        // Inserting before the same fixed item each time keeps the sorted order of ListSkins.
        SkinsMenuItem->insertAction(OtherSkinsMenuItem, item);
        connect(item, &QAction::triggered, this, [this, item] { SkinMenuItemClick(item); });
    }
}

void TSkinsMenu::SkinMenuItemClick(QAction *item)
{
    const QString fileName = skinFileOf(item);
    if (fileName.isEmpty())
        return;
    guardedStep("Skins", "column sizing", [&] { form.ListColumns->SetAutoSizing(false); });
    guardedStep("Skins", "skin change", [&] { loadChosenSkin(form.SkinsFolder() + fileName); });
    // A step of its own, so the early returns of loadChosenSkin do not leave the sizing off.
    guardedStep("Skins", "column sizing", [&] { form.ListColumns->SetAutoSizing(true); });
    // The click toggled the item's own mark; the mark belongs to the skin in use.
    CheckSkinMenuItems();
}

void TSkinsMenu::loadChosenSkin(const QString &path)
{
    TMySkin &skin = *form.Skin;
    // A file that has gone since the menu was built is passed over without a message.
    if (!QFileInfo(path).isFile() || path == skin.SkinFileName)
        return;
    if (const TSkinLoad load = skin.LoadSkin(path, false); !load) {
        form.ShowMessageBox({.Icon = MessageBoxError,
                             .Caption = form.MainText(13052),
                             .Text = form.MainText(14670).arg(path, skin.RefusalText(load.Refusal))});
        return;
    }
    // Stored only after the load succeeded, so a refused skin leaves the setting and the check
    // mark with the former one.
    skin.SkinFileName = path;
    form.Settings->WriteSetting(QStringLiteral("SkinFileName1"), path);
    form.MainToolBar->ApplyActionImages();
    form.SkinPictures->ApplySkinPictures();
}

void TSkinsMenu::CheckSkinMenuItems()
{
    for (QAction *item : SkinsMenuItem->actions()) {
        const QString fileName = skinFileOf(item);
        const QString path = form.SkinsFolder() + fileName;
        // The fixed items have no file name and would otherwise be compared by the bare folder
        // path.
        item->setChecked(!fileName.isEmpty() && path.compare(form.Skin->SkinFileName, Qt::CaseInsensitive) == 0);
    }
    AboutSkinMenuItem->setVisible(QFileInfo::exists(form.SkinDir + QStringLiteral("about.bmp")));
    OtherSkinsMenuItem->setVisible(!SkinCataloguePage.isEmpty());
}
