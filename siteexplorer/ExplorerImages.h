#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>

class QStyle;

// Roles of the site explorer's image strip, by index.
enum TExplorerImage : int
{
    ImageSortUp = 0,
    ImageSortDown = 1,
    ImageHost = 2,
    ImageHostFailed = 3,
    ImageFolderListed = 4,
    ImageFolderListedSelected = 5,
    ImageFolderNotListed = 6,
    ImageFolderNotListedSelected = 7,
    ImageFolderFailed = 8,
    ImageFolderListing = 9,
    ImageFavorite = 10,
    ExplorerImageCount = 11
};

// The eleven images of the tree and the menus: the skin's strip where it has them, else drawn from the
// style's own icons.
QList<QIcon> ExplorerImageStrip(const QStyle *style, const QList<QPixmap> &skinStrip = {});

// The images of the log rows by the line's kind: sent, received, information, error.
QList<QIcon> LogKindImageList(const QStyle *style);

// The list colours of the log rows.
struct TExplorerListColors
{
    QColor AlternateColor1{0xff, 0xff, 0xff};
    QColor AlternateColor2{0xf0, 0xf4, 0xfa};
    QColor PauseColor{0xff, 0xf4, 0xd6};
    QColor DownloadingColor{0xe4, 0xf0, 0xff};
    QColor DownloadedColor{0xe2, 0xf6, 0xe2};
    QColor ErrorColor{0xff, 0xe0, 0xe0};
};
