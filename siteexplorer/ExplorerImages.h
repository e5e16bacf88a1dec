#pragma once

#include <QIcon>
#include <QList>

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

// The eleven images of the tree and the menus, drawn from the style's own icons until a skin gives its
// strip.
QList<QIcon> ExplorerImageStrip(const QStyle *style);
