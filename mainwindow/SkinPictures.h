#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

class QAction;
class TMainForm;
struct TToolBarImages;

// The image of a menu item: a command's own image while menus show it (17 and below), a plain item's own
// image or else its Tag above 0; -1 for none.
int MenuItemImage(int image, bool ofCommand, int tag);
// The image a menu shows for the item, from its properties "ImageIndex" and "Tag"; -1 for none.
int ActionMenuImage(const QAction &action, bool ofCommand);

// A command's toolbar picture image in its normal, disabled and hot looks, for buttons the style draws.
QIcon ToolButtonIcon(const TToolBarImages &toolbar, int image);

// A command's toolbar picture of its own (a QPixmap) that stands in for its image number while it is set.
inline constexpr char OwnPictureProperty[] = "OwnPicture";

// The skin's pictures on the main window: the commands' and menu items' icons, which follow their image
// numbers (the property "ImageIndex") whenever those change, the tree's, the rows' and the buttons'.
class TSkinPictures final : public QObject
{
public:
    // Gives the commands their image numbers.
    explicit TSkinPictures(TMainForm &form);

    // After a skin was loaded: every command, menu item and control takes the skin's pictures again.
    void ApplySkinPictures();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyIcon(QAction &action) const;
    QList<QAction *> menuItems() const;

    TMainForm &form;
};
