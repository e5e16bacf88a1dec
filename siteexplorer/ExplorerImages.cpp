/*
 * Builds the icon lists from the widget style's standard icons, placing each at the index by which
 * it is looked up, and lets a skin's pixmaps replace entries of the explorer strip.
 */
#include "siteexplorer/ExplorerImages.h"

#include <QPixmap>
#include <QStyle>
#include <algorithm>

namespace {

constexpr int imageSize = 16;

// Renders the disabled look into a new icon, so it appears gray even on an enabled item.
QIcon grayed(const QIcon &icon)
{
    return QIcon(icon.pixmap(imageSize, QIcon::Disabled));
}

} // namespace

QList<QIcon> ExplorerImageStrip(const QStyle *style, const QList<QPixmap> &skinStrip)
{
    const auto standard = [style](QStyle::StandardPixmap kind) { return style->standardIcon(kind); };
    const QIcon folder = standard(QStyle::SP_DirClosedIcon);
    const QIcon openFolder = standard(QStyle::SP_DirOpenIcon);
    const QIcon host = standard(QStyle::SP_DriveNetIcon);
    QList<QIcon> strip(ExplorerImageCount);
    strip[ImageSortUp] = standard(QStyle::SP_ArrowUp);
    strip[ImageSortDown] = standard(QStyle::SP_ArrowDown);
    strip[ImageHost] = host;
    strip[ImageHostFailed] = grayed(host);
    strip[ImageFolderListed] = folder;
    strip[ImageFolderListedSelected] = openFolder;
    strip[ImageFolderNotListed] = grayed(folder);
    strip[ImageFolderNotListedSelected] = grayed(openFolder);
    strip[ImageFolderFailed] = standard(QStyle::SP_MessageBoxCritical);
    strip[ImageFolderListing] = standard(QStyle::SP_BrowserReload);
    strip[ImageFavorite] = standard(QStyle::SP_FileLinkIcon);
    // Replaces by position: a skin strip of 3 pixmaps can change only entries 0 to 2, and surplus
    // ones are ignored. A null pixmap keeps the standard icon.
    for (qsizetype index = 0; index < std::min(skinStrip.size(), strip.size()); ++index) {
        if (!skinStrip[index].isNull())
            strip[index] = QIcon(skinStrip[index]);
    }
    return strip;
}

QList<QIcon> LogKindImageList(const QStyle *style)
{
    // The position is the index, so reordering changes which icon a number shows.
    return {style->standardIcon(QStyle::SP_ArrowRight), style->standardIcon(QStyle::SP_ArrowLeft),
            style->standardIcon(QStyle::SP_MessageBoxInformation), style->standardIcon(QStyle::SP_MessageBoxCritical)};
}
