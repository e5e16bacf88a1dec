#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <optional>

class QImage;

// Square pictures of one size in the order they were appended, counted by size(). A masked picture keeps
// its mask colour as transparency.
class TImageList : public QList<QPixmap>
{
public:
    using QList<QPixmap>::QList;
    TImageList(const QList<QPixmap> &images) : QList<QPixmap>(images) {}

    int Width = 16;
    int Height = 16;
    bool Masked = false;
    // The skins' key colour as the list's background: drawn, it stays transparent like the masked pixels.
    std::optional<QColor> BkColor;

    // Appends the picture, its pixels of maskColor made transparent.
    void AddMasked(const QImage &image, const QColor &maskColor);
};

// The picture with its pixels of maskColor made transparent.
QImage MaskedImage(const QImage &image, const QColor &maskColor);
