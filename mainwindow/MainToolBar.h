#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

#include "widgets/ImageList.h"
#include "mainwindow/ToolBarAdjustF.h"

class QAction;
class QMenu;
class QPainter;
class QPoint;
class QToolBar;
class QToolButton;
class QWidget;
class TK4ZRegistry;
class TMainForm;

// The skin's pictures of the toolbar; empty until a skin brings them, and the toolbar then keeps the
// desktop's own drawing.
struct TToolBarImages
{
    QPixmap ToolbarBackground;
    bool NonUniformBackground = false; // the background is tiled across the toolbar
    // A button's background: 0 normal or disabled, 1 hot, 2 pressed.
    TImageList ToolBarBgrnImageList;
    TImageList ActionsImageList;
    TImageList HotActionsImageList;
    TImageList DisabledActionsImageList;
    // The state images of the list's rows.
    TImageList StatesImageList;
};

// Which of the skin's lists a button's icon comes from.
enum class TToolButtonIcons
{
    Actions,
    Hot,
    Disabled
};

struct TToolButtonLook
{
    int BackgroundCell = 0;
    TToolButtonIcons Icons = TToolButtonIcons::Actions;
    bool operator==(const TToolButtonLook &) const = default;
};

// How a button in this state is drawn; a skin without hot icons shows the normal ones.
TToolButtonLook ToolButtonLook(bool enabled, bool pressed, bool hot, bool hotIconsEmpty);
// The image numbers of the commands whose pictures moved between skin versions, by the number of images
// in the skin's action list; a command left out keeps its number.
struct TActionImage
{
    const char *Action;
    int Image;
};
QList<TActionImage> ActionImageNumbers(int imageCount);

// The digit image of the maximum-downloads button: the skin appends the images of 1 to 10 to its list.
int MaxDownloadsImageIndex(int imageCount, int maxDownloads);
// The image of the first item of menu (a menu or the menu bar) bound to action, submenus searched before the
// item that opens them; -1 when no item is bound to it. The toolbar editor shows a button's command with it.
int FindMenuImageIndex(const QAction *action, const QWidget *menu);

// The toolbar: the buttons the user chose among the 53 entries, in the user's order, and the button of the
// maximum number of simultaneous downloads with its popup menu of 1 to 10.
class TMainToolBar final : public QObject
{
public:
    // Makes the empty toolbar and its commands; the buttons come with RebuildToolBar.
    explicit TMainToolBar(TMainForm &form);
    ~TMainToolBar() override;

    // The entries, entry i with Index i. A command that is not built yet stands in as a disabled command
    // with the entry's caption, so that the toolbar, the editor and the stored value keep the entry.
    std::vector<TTBButton> ToolButtons;
    void CreateToolButtons();
    void FreeToolButtons();
    // The buttons anew from "ToolButtons" (upgraded from older versions first), the default ones when it
    // shows none.
    void RebuildToolBar();
    // Whether the buttons show captions: the option is on, the desktop's themes draw the toolbar and the skin
    // leaves it to them.
    bool UseToolButtonCaptions() const;
    // The buttons' captions and sizes, the toolbar 5 pixels higher than its buttons, and the search box placed
    // and filled; nothing without options.
    void ArrangeToolBar();
    // While captions are wanted, each button takes the caption of its entry in the current language.
    void SetToolButtonCaptions();
    // The toolbar editor; the toolbar is rebuilt after OK.
    void ToolBarAdjustActionExecute();
    // A double click on the toolbar outside its buttons.
    void ToolBarDblClick();
    // A mouse button released on the toolbar outside its buttons: the right one opens the toolbar's menu.
    void ToolBarMouseUp(Qt::MouseButton button, const QPoint &globalPos);
    QAction *ToolBarAdjustAction = nullptr;
    QMenu *ToolbarPopupMenu = nullptr;
    // Pops menu up under the shown button of action, 3 pixels in from its left edge; nothing without one.
    void PopupUnderButton(QAction *action, QMenu *menu);

    QToolBar *ToolBar = nullptr;
    TToolBarImages Images;
    // The skin's background across the toolbar, over the desktop's own drawing.
    void ToolBarCustomDraw(QPainter &painter, int width);
    // Draws a button with the skin's pictures; false leaves it to the desktop's drawing. An action's
    // image is its property "ImageIndex" (-1: none).
    bool ToolBarCustomDrawButton(QToolButton &button);
    QAction *MaxNumberSimultaneouslyDownloadsAction = nullptr;
    QMenu *MaxDownloadsPopupMenu = nullptr;
    // The skin's image numbers of the commands and of the external downloads' states; the maximum-downloads
    // button shows its picture disabled as well.
    void ApplyActionImages();
    // A toolbar in parent whose buttons are drawn as this one's; drawBackground paints its background.
    QToolBar *NewSkinnedToolBar(QWidget *parent, std::function<void(QPainter &painter, int width)> drawBackground);
    // Every button, and any added later, becomes side by side pixels.
    void SetButtonSize(int side);
    int ButtonSide() const { return buttonSide; }
    void MaxNumberSimultaneouslyDownloadsActionUpdate();
    void MaxNumberSimultaneouslyDownloadsActionExecute();
    void MaxDownloadsPopupMenuPopup();
    void MaxDownloadsMenuItem1Click(QAction *item);
    // A new limit of simultaneous downloads: saved, then running downloads give way or waiting ones start.
    void ChangeMaxDownloads(qint32 limit);

protected:
    // The mouse-up handlers of the speed-mode and plug-ins buttons.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The stored value after the upgrade of an older version; a value that goes is replaced by none.
    QString upgradeToolButtons(TK4ZRegistry &settings, QString value, const QString &version);
    void clearButtons();
    // The buttons sized to their captions, separators kept narrow.
    void fitButtonsToCaptions();
    // The height of the tallest button; 0 without buttons.
    int buttonHeight() const;
    // Puts entry's button at the toolbar's beginning.
    void insertButton(const TTBButton &entry);
    // The maximum-downloads button shows limit: the skin's digit, or a picture of the number.
    void showMaxDownloadsPicture(int limit);

    TMainForm &form;
    int buttonSide = 0; // 0: the buttons keep the desktop's size
};
