#pragma once

#include <QList>
#include <QPointer>
#include <QProxyStyle>
#include <QRect>
#include <QString>
#include <QStyleOptionMenuItem>

class QMenu;
class TImageList;
class TMainForm;

// One menu item as it is to be drawn.
struct TMenuItemLook
{
    QRect Rect;
    bool Highlighted = false; // selected or hot
    bool Enabled = true;
    bool Checked = false;
    int ImageIndex = -1;
    QString Caption;
    QString ShortCut;
};

// The skin's menu pictures: hot, normal and disabled.
struct TMenuImages
{
    const TImageList &Hot;
    const TImageList &Normal;
    const TImageList &Disabled;
    bool IconsFromDll = false;
};

// Draws a menu item in the skin's pictures and the palette's menu colours: an icon square at the left, the
// caption after it and the shortcut at the right, a disabled item embossed.
void AdvancedDrawMenuItem(QPainter &painter, const QPalette &palette, const TMenuImages &images,
                          const TMenuItemLook &item);

// The style of the main window's menus: their items drawn by AdvancedDrawMenuItem with the skin in use;
// separators, the menu bar's own items and everything else as the desktop's style draws them.
class TMenuStyle final : public QProxyStyle
{
public:
    explicit TMenuStyle(TMainForm &form);
    // The menus it styles go back to the desktop's style.
    ~TMenuStyle() override;

    // Every menu of the main window that does not have this style takes it.
    void AttachToMenus();
    // A menu outside the main window takes the style too.
    void Attach(QMenu &menu);
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;

private:
    TMenuItemLook itemLook(const QStyleOptionMenuItem &option, const QWidget *widget) const;

    TMainForm &form;
    QList<QPointer<QMenu>> styledMenus;
};
