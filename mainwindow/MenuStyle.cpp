/*
 * Draws the items of the main window's menus with the skin's pictures and the palette's colours.
 * TMenuStyle is set on each menu; when Qt asks it for an ordinary item, drawControl turns the
 * style option into a TMenuItemLook and passes it to AdvancedDrawMenuItem, which paints
 * background, icon and texts in that order, each over the last. Everything else goes on to the
 * base style. The style remembers its menus so that its destructor can detach them.
 */
#include "mainwindow/MenuStyle.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include "widgets/Colors.h"
#include "widgets/ImageList.h"
#include "mainwindow/MainF.h"
#include "mainwindow/Skin.h"
#include "mainwindow/SkinPictures.h"

namespace {

// A checked item without a picture of its own shows this one.
constexpr int CheckMarkImage = 30;
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic;

void drawImage(QPainter &painter, const TImageList &list, int index, QPoint at)
{
    // The list's background colour is the skin's key colour, so nothing is painted under the picture.
    if (index >= 0 && index < list.size())
        painter.drawPixmap(at, list[index]);
}

void drawBackground(QPainter &painter, const QPalette &palette, const TMenuImages &images, const TMenuItemLook &item)
{
    const QRect &r = item.Rect;
    if (!item.Highlighted) {
        painter.fillRect(r, clMenu.ToQColor(palette));
        return;
    }
    const int h = r.height();
    // An item 200 wide and 22 high keeps a 22 by 22 square in the menu colour for its picture, and
    // the highlight covers the other 178 pixels. With IconsFromDll the highlight covers the square
    // as well.
    if (item.ImageIndex != -1 || item.Checked) {
        painter.fillRect(QRect(r.left(), r.top(), h, h), clMenu.ToQColor(palette));
        painter.fillRect(images.IconsFromDll ? r : r.adjusted(h, 0, 0, 0), clHighlight.ToQColor(palette));
        return;
    }
    painter.fillRect(r, clHighlight.ToQColor(palette));
}

// The sunken frame of a checked item's picture: lines drawn up to, not onto, their end points.
void drawSunkenFrame(QPainter &painter, const QPalette &palette, const QRect &r)
{
    // For a height of 22 the side is 20: the dark lines cover offsets 0 to 19 at the top and left,
    // the light ones lie at offset 20. Qt draws the end point too, hence the 1 taken off.
    const int side = r.height() - 2;
    const int left = r.left();
    const int top = r.top();
    painter.setPen(clBtnShadow.ToQColor(palette));
    painter.drawLine(left, top, left + side - 1, top);
    painter.drawLine(left, top, left, top + side - 1);
    painter.setPen(clBtnHighlight.ToQColor(palette));
    painter.drawLine(left, top + side, left + side - 1, top + side);
    painter.drawLine(left + side, top + side, left + side, top + 1);
}

void drawIcon(QPainter &painter, const QPalette &palette, const TMenuImages &images, const TMenuItemLook &item)
{
    const QPoint at = item.Rect.topLeft() + QPoint(1, 1);
    // An empty hot list switches off the items' own pictures altogether, and the frame with them.
    if (item.ImageIndex >= 0 && !images.Hot.isEmpty()) {
        if (item.Checked)
            drawSunkenFrame(painter, palette, item.Rect);
        // Disabled is tested first, so a disabled item keeps its disabled picture even while
        // highlighted.
        const TImageList &list = !item.Enabled ? images.Disabled : item.Highlighted ? images.Hot : images.Normal;
        drawImage(painter, list, item.ImageIndex, at);
    } else if (item.ImageIndex == -1 && item.Checked && !images.Normal.isEmpty()) {
        drawImage(painter, item.Highlighted ? images.Hot : images.Normal, CheckMarkImage, at);
    }
}

void drawTexts(QPainter &painter, const TMenuItemLook &item, int dx, int dy)
{
    const QRect &r = item.Rect;
    const QFontMetrics metrics(painter.font());
    const int y = r.top() + (r.height() - metrics.height()) / 2 + dy;
    // The caption starts 2 pixels after the square icon column, whose width is the item's height,
    // whether or not there is a picture.
    const int x = r.left() + r.height() + 2 + dx;
    painter.drawText(QRect(x, y, qMax(0, r.right() + 1 - x), metrics.height()), TextFlags, item.Caption);
    if (item.ShortCut.isEmpty())
        return;
    const int width = metrics.horizontalAdvance(item.ShortCut);
    // QRect::right() is the last pixel inside, hence the + 1. In an item 200 wide a shortcut of 40
    // starts at 149 and ends 11 pixels before the edge.
    painter.drawText(QRect(r.right() + 1 - width - 11 + dx, y, width, metrics.height()), TextFlags, item.ShortCut);
}

} // namespace

void AdvancedDrawMenuItem(QPainter &painter, const QPalette &palette, const TMenuImages &images,
                          const TMenuItemLook &item)
{
    painter.save();
    drawBackground(painter, palette, images, item);
    drawIcon(painter, palette, images, item);
    // The light copy, one pixel right and down, must come before the dark text that covers it. A
    // highlighted item goes without it.
    if (!item.Enabled && !item.Highlighted) {
        painter.setPen(clBtnHighlight.ToQColor(palette));
        drawTexts(painter, item, 1, 1);
    }
    const TColor text = !item.Enabled ? clBtnShadow : item.Highlighted ? clHighlightText : clMenuText;
    painter.setPen(text.ToQColor(palette));
    drawTexts(painter, item, 0, 0);
    painter.restore();
}

TMenuStyle::TMenuStyle(TMainForm &form) : form(form) {}

TMenuStyle::~TMenuStyle()
{
    // Qt does not own a style set on a widget, so a menu must not keep pointing at this one. Menus
    // already deleted read as null, and a menu that has since taken another style keeps it.
    for (const QPointer<QMenu> &menu : std::as_const(styledMenus))
        if (menu && menu->style() == this)
            menu->setStyle(nullptr);
}

void TMenuStyle::AttachToMenus()
{
    for (QMenu *menu : form.findChildren<QMenu *>())
        Attach(*menu);
}

void TMenuStyle::Attach(QMenu &menu)
{
    // Also keeps a menu from entering styledMenus twice.
    if (menu.style() == this)
        return;
    menu.setStyle(this);
    styledMenus.append(&menu);
}

TMenuItemLook TMenuStyle::itemLook(const QStyleOptionMenuItem &option, const QWidget *widget) const
{
    TMenuItemLook item;
    item.Rect = option.rect;
    item.Highlighted = option.state.testFlag(State_Selected);
    item.Enabled = option.state.testFlag(State_Enabled);
    item.Checked = option.checkType != QStyleOptionMenuItem::NotCheckable && option.checked;
    // Qt passes caption and shortcut in one text with a tab between: "Open\tCtrl+O".
    item.Caption = option.text.section(u'\t', 0, 0);
    item.ShortCut = option.text.section(u'\t', 1);
    const auto *menu = qobject_cast<const QMenu *>(widget);
    // The style option does not carry the action, so it is found by the item's position. Without
    // one the image number stays -1.
    if (QAction *action = menu ? menu->actionAt(option.rect.center()) : nullptr)
        item.ImageIndex = ActionMenuImage(*action, form.MainActionList.contains(action));
    return item;
}

void TMenuStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    const auto *menuItem = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    const bool drawn = element == CE_MenuItem && menuItem &&
                       (menuItem->menuItemType == QStyleOptionMenuItem::Normal ||
                        menuItem->menuItemType == QStyleOptionMenuItem::DefaultItem ||
                        menuItem->menuItemType == QStyleOptionMenuItem::SubMenu);
    if (!drawn) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const TMySkin &skin = *form.Skin;
    painter->save();
    painter->setFont(menuItem->font);
    // The skin's ListViewPopupMenuImageList serves as the normal pictures. The struct holds
    // references into the skin and lives for this call alone.
    AdvancedDrawMenuItem(*painter, menuItem->palette,
                         {skin.MenuHotImageList, skin.ListViewPopupMenuImageList, skin.MenuDisabledImageList,
                          skin.IconsFromDll},
                         itemLook(*menuItem, widget));
    painter->restore();
    if (menuItem->menuItemType != QStyleOptionMenuItem::SubMenu)
        return;
    // The base style is skipped for these items, so the submenu arrow has to be added here. At a
    // height of 22 it is 11 by 11, 5 pixels down.
    QStyleOption arrow = *option;
    const int side = option->rect.height() / 2;
    arrow.rect = QRect(option->rect.right() - side, option->rect.top() + side / 2, side, side);
    proxy()->drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
}
