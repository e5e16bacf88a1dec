#pragma once

#include <QImage>
#include <QSet>

// How many different colours a picture holds: a blank or one-colour area holds very few.
inline int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}
