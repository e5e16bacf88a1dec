#pragma once

#include <QString>
#include <memory>

#include "foundation/IconLibrary.h"
#include "widgets/Colors.h"
#include "widgets/ImageList.h"
#include "widgets/SkinImages.h"

class TMainForm;
class TMenuStyle;

// Cuts a bitmap strip into list, which is emptied first. cellWidth -1 cuts square cells of the bitmap's
// height (cellHeight then unused) and gives the list that size; cells are cut row by row, left to right,
// and a narrower remainder is dropped. maskColor becomes the bottom-left pixel's colour unless
// keepMaskColor; masked cells keep it as transparency, and setBkColor makes it the list's background
// colour. True when at least one cell was added.
bool LoadBitmapStrip(TImageList &list, const QString &fileName, TColor &maskColor, int cellWidth, int cellHeight,
                     bool masked, bool setBkColor, bool keepMaskColor);

// The skin in use: it loads its colours, numbers and image lists (the toolbar's own lists, its background
// and its tiling flag belong to the toolbar, which draws them). A skin is a ZIP (or RAR) archive unpacked
// into the main window's SkinDir, of which only the files named here are read.
class TMySkin final : public TSkinImages
{
public:
    explicit TMySkin(TMainForm &form);
    ~TMySkin();

    // Themed toolbar drawing, which Linux has no counterpart of: read, never acted on.
    bool DrawToolbarByWinXP = true;
    // The pictures came from the skin's icon library; the menus then highlight the whole row.
    bool IconsFromDll = false;

    // Unpacks (unless that skin is unpacked already) and loads a skin; false when the file is missing,
    // does not unpack whole as ZIP or RAR within a skin's bounds, or fails while loading, keeping what was
    // loaded so far. Not initial, the rest of the window follows the new skin.
    bool LoadSkin(const QString &fileName, bool initial);
    // Appends to list the pictures of the numbers 1 to 10 for the maximum-downloads button.
    void AddMaxDownloadsImages(TImageList &list);
    // The maximum-downloads button's picture of any number, drawn as the skin draws its digits over the
    // list's base picture, in a smaller font where the number would not fit; the face colour is clear.
    QImage MaxDownloadsPicture(const TImageList &list, int number) const;
    // Start-up: loads the stored skin, else the standard one.
    void LoadStartupSkin();
    // After a skin change: the toolbar, the speed indicator, an open drop basket, the tree, the downloads' own
    // windows, the site explorer and the web panel's toolbar take the new skin.
    void ApplySkinToWindow();

    // The main window's menus draw their items with the skin's pictures through it.
    std::unique_ptr<TMenuStyle> MenuStyle;

private:
    bool unpack(const QString &fileName, const QString &description);
    void resetDescriptionFields();
    void readDescription(const QString &description);
    bool setDescriptionValue(const QString &key, const QString &value);
    void loadToolbarPictures();
    void loadStrips();
    void loadLibraryPictures(const QList<TIconImages> &library, const QStringList &description);
    void copyFolderFallbackImages();
    QString skinFile(const char *name) const;

    TMainForm &form;
};
