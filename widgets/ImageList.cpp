/*
 * Converts a picture to 32-bit pixels and clears those of the key colour before it joins the list.
 */
#include "widgets/ImageList.h"

#include <QImage>

void TImageList::AddMasked(const QImage &image, const QColor &maskColor)
{
    append(QPixmap::fromImage(MaskedImage(image, maskColor)));
}

QImage MaskedImage(const QImage &image, const QColor &maskColor)
{
    QImage picture = image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off on both sides, so only red, green and blue decide a match.
    const QRgb mask = maskColor.rgb() & RGB_MASK;
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if ((line[x] & RGB_MASK) == mask)
                line[x] = 0;
    }
    return picture;
}
