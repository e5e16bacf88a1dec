/*
 * Looks up single pictures in the loaded skin's image lists and gives an empty icon or pixmap
 * where the skin or the image is missing.
 */
#include "widgets/SkinGlyphs.h"

#include <QIcon>
#include <QPixmap>

#include "widgets/SkinImages.h"

namespace {

constexpr int URLButtonImage = 39;
constexpr int URLMenuImage = 21;

QPixmap picture(const TImageList &list, int image)
{
    return image >= 0 && image < list.size() ? list[image] : QPixmap();
}

} // namespace

QIcon SkinButtonGlyph(const TSkinImages *skin, int image)
{
    const QPixmap glyph = skin ? picture(skin->ButtonsImageList, image) : QPixmap();
    return glyph.isNull() ? QIcon() : QIcon(glyph);
}

QPixmap SkinURLPicture(const TSkinImages *skin)
{
    if (!skin)
        return QPixmap();
    const TImageList &buttons = skin->ButtonsImageList;
    // The list's size decides, not whether the picture is null: with 39 images the last index is
    // 38, so the menu picture is taken.
    return buttons.size() <= URLButtonImage ? picture(skin->ListViewPopupMenuImageList, URLMenuImage)
                                            : picture(buttons, URLButtonImage);
}
