#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "foundation/IconLibrary.h"
#include "widgets/Colors.h"
#include "widgets/ImageList.h"
#include "widgets/SkinImages.h"

class TMainForm;
class TMenuStyle;

// Why a skin was refused: a text of the language and what fills its places, put together only when shown,
// as at start-up the skin loads before the language.
struct TSkinRefusal
{
    int TextId = 0;
    QStringList Details;
};

// The outcome of loading a skin: when it was refused, Refusal tells the user why.
struct TSkinLoad
{
    bool Loaded = false;
    TSkinRefusal Refusal;
    explicit operator bool() const { return Loaded; }
};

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

    // Unpacks (unless that skin is unpacked already) and loads a skin. A skin is unpacked beside the one in
    // use and replaces it only once it unpacked whole as ZIP or RAR within a skin's bounds and its icon
    // library and picture strips read as pictures of their sizes; a refused skin changes nothing. Not
    // initial, the rest of the window follows the new skin.
    TSkinLoad LoadSkin(const QString &fileName, bool initial);
    // Appends to list the pictures of the numbers 1 to 10 for the maximum-downloads button.
    void AddMaxDownloadsImages(TImageList &list);
    // The maximum-downloads button's picture of any number, drawn as the skin draws its digits over the
    // list's base picture, in a smaller font where the number would not fit; the face colour is clear.
    QImage MaxDownloadsPicture(const TImageList &list, int number) const;
    // The reason of a refusal in the language in use.
    QString RefusalText(const TSkinRefusal &refusal) const;
    // Start-up: loads the stored skin, else the standard one, else the second standard one. A skin that is
    // there but refused gives way to the next; the setting then names the skin loaded in its place, so that
    // the next start goes without the refusal.
    void LoadStartupSkin();
    // Once the language is loaded: tells the user of the skin refused at start-up, if any.
    void ReportStartupRefusal();
    // After a skin change: the toolbar, the speed indicator, an open drop basket, the tree, the downloads' own
    // windows, the site explorer and the web panel's toolbar take the new skin.
    void ApplySkinToWindow();

    // The main window's menus draw their items with the skin's pictures through it.
    std::unique_ptr<TMenuStyle> MenuStyle;

private:
    struct TSkinIconLibrary
    {
        QList<TIconImages> Icons;
        QStringList Description;
    };
    struct TRefusedSkin
    {
        QString FileName;
        TSkinRefusal Refusal;
        QString LoadedInstead; // empty when no other skin loaded
    };
    std::optional<TSkinRefusal> unpackSkin(const QString &fileName, const QString &folder,
                                           const QString &descriptionName) const;
    std::optional<TSkinRefusal> usableSkinProblem(const QString &folder,
                                                  std::optional<TSkinIconLibrary> &library) const;
    std::optional<TSkinRefusal> stripProblem(const QString &folder) const;
    void resetDescriptionFields();
    void readDescription(const QString &description);
    bool setDescriptionValue(const QString &key, const QString &value);
    void loadToolbarPictures();
    void loadStrips();
    void loadLibraryPictures(const QList<TIconImages> &library, const QStringList &description);
    void completeToolbarStrips();
    void copyFolderFallbackImages();
    QString skinFile(const char *name) const;

    TMainForm &form;
    std::optional<TRefusedSkin> startupRefusal;
};
