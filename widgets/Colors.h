#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <optional>

// A colour as the program's files and skins give it: an RGB value laid out as $00BBGGRR, or a system
// colour (high byte $FF or $80, the low byte naming it) that stands for a role of the application's
// palette and so follows the desktop's theme. clNone and clDefault are values of their own.
class TColor
{
public:
    constexpr TColor() = default;
    constexpr explicit TColor(qint32 value) : value(value) {}
    static TColor FromRgb(int red, int green, int blue) { return TColor(red | green << 8 | blue << 16); }

    qint32 Value() const { return value; }
    bool IsSystem() const;
    // The colour to paint with, a system colour resolved in palette now; clNone and clDefault are
    // transparent.
    QColor ToQColor(const QPalette &palette) const;
    // The same with the application's palette.
    QColor ToQColor() const;
    bool operator==(const TColor &) const = default;

private:
    qint32 value = 0;
};

// The colour of a name (clRed, clWindow, ..., without regard to case) or of a number, decimal or
// hexadecimal after "$"; none when the text is no colour, so that the caller keeps its value.
std::optional<TColor> StringToColor(const QString &text);

inline constexpr TColor clNone(0x1FFFFFFF);
inline constexpr TColor clDefault(0x20000000);
inline constexpr TColor clBtnFace(qint32(0xFF00000F));
inline constexpr TColor clBtnText(qint32(0xFF000012));
inline constexpr TColor clGrayText(qint32(0xFF000011));
inline constexpr TColor clWindow(qint32(0xFF000005));
inline constexpr TColor clHotLight(qint32(0xFF00001A));
inline constexpr TColor clMenu(qint32(0xFF000004));
inline constexpr TColor clMenuText(qint32(0xFF000007));
inline constexpr TColor clHighlight(qint32(0xFF00000D));
inline constexpr TColor clHighlightText(qint32(0xFF00000E));
inline constexpr TColor clBtnShadow(qint32(0xFF000010));
inline constexpr TColor clBtnHighlight(qint32(0xFF000014));
