#pragma once

#include <QObject>
#include <QList>
#include <QString>

class QAction;
class QMenu;
class TMainForm;

struct TSkinEntry
{
    QString Name;     // the file's name up to its first ".skn"
    QString FileName; // the file's own name, whose extension may be in any case
};

// The View menu's Skins submenu: an item per installed skin, which loads that skin, above the menu's own
// items.
class TSkinsMenu final : public QObject
{
public:
    // Builds the submenu with its own items into the View menu, which exists already.
    explicit TSkinsMenu(TMainForm &form);

    QMenu *SkinsMenuItem = nullptr;
    QAction *OtherSkinsMenuItem = nullptr;
    QAction *AboutSkinMenuItem = nullptr;
    // The skin catalogue's address; empty hides its item.
    QString SkinCataloguePage;

    // The skins folder's ".skn" files (the extension in any case), sorted by name without regard to case.
    QList<TSkinEntry> ListSkins() const;
    // Inserts an item per installed skin, in ascending order, above the menu's own items. An item keeps its
    // skin's file name, from which the path is built; its caption shows any "&" as it is.
    void BuildSkinsMenu();
    // Loads the item's skin unless it is the skin in use; a skin that fails to load changes nothing and is
    // reported with its reason.
    void SkinMenuItemClick(QAction *item);
    // The skin in use carries the check mark; the About item shows while the skin brings its picture.
    void CheckSkinMenuItems();
    // The skin catalogue in the user's browser, in the user's language.
    void OtherSkinsMenuItemClick();
    // The skin's own about picture, captioned as the item.
    void AboutSkinMenuItemClick();

private:
    void loadChosenSkin(const QString &path);

    TMainForm &form;
};
