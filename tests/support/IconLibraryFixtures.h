#pragma once

#include <QByteArray>
#include <vector>

// One picture of a fixture icon: its side in pixels and its bytes as the library stores them.
struct FixtureIconPicture
{
    int side;
    QByteArray data;
};

// The pictures of one icon group.
using FixtureIcon = std::vector<FixtureIconPicture>;

// A square 32-bit bitmap with its mask, every pixel argb (0xAARRGGBB), as an icon library stores it.
QByteArray solidIconBitmap(int side, quint32 argb);
// A picture of one colour at side pixels.
FixtureIconPicture solidIconPicture(int side, quint32 argb);

// A resource-only executable holding the icons, the pictures of each numbered in order from 1, with the
// file offsets of the parts that tests damage.
struct BuiltIconLibrary
{
    QByteArray bytes;
    qsizetype sectionHeader = 0;  // the resource section's row of the section table
    qsizetype resourceRoot = 0;   // the resource directory
    qsizetype groupTypeEntry = 0; // the root's entry of the icon groups
    qsizetype firstGroupDirectory = 0; // the directory of the first group's languages
    qsizetype firstPictureData = 0; // the data entry of the first picture
    qsizetype firstGroup = 0;       // the header of the first group
};

// wide: the 64-bit form of the headers.
BuiltIconLibrary buildIconLibrary(const std::vector<FixtureIcon> &icons, bool wide = false);
