#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

// One picture of an icon: its size and colour depth as its group gives them, and its image as stored (a
// device-independent bitmap followed by its mask, or a PNG file).
struct TIconImage
{
    int Width = 0;
    int Height = 0;
    int BitCount = 0;
    QByteArray Data;
};

// An icon: the pictures of one icon group, in the group's order.
using TIconImages = QList<TIconImage>;

// The icons of a resource-only executable file (32- or 64-bit PE), one per icon group, in the order of its
// resource directory; the first language of each resource is taken. The file is outside input: anything
// out of bounds (an offset past the end, a size past a bound, a count its table cannot hold, a directory
// met twice, a group naming an icon that is not there) refuses the whole file.
std::optional<QList<TIconImages>> ReadIconLibrary(QByteArrayView file);
// The same for a file on disk; a file past the bound of an icon library is refused unread.
std::optional<QList<TIconImages>> ReadIconLibraryFile(const QString &fileName);

// The picture of icon that suits a square of side size: the same size at the most colours, else the
// smallest larger one, else the largest; none for an icon without pictures.
const TIconImage *BestIconImage(const TIconImages &icon, int size);
// The picture as a one-picture ICO file, the form in which image readers take a bitmap icon.
QByteArray IconFileOf(const TIconImage &image);
