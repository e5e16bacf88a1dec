#pragma once

class QIcon;
class QPixmap;
class TSkinImages;

// The skin's pictures that the program's own windows take; skin is null when there is none.

// The OK and Cancel glyphs among the button images.
constexpr int OkGlyphImage = 0;
constexpr int CancelGlyphImage = 1;

// Image image of the skin's button images as a button's glyph; none without that image.
QIcon SkinButtonGlyph(const TSkinImages *skin, int image);
// The picture beside a window's address: image 39 of the button images, or in older skins with fewer than
// 40 of them image 21 of the list's menu pictures; none without it.
QPixmap SkinURLPicture(const TSkinImages *skin);
