/*
 * Converts colour texts to TColor values and TColor values to colours Qt can paint with.
 * StringToColor tries the name table before it reads the text as a number. A TColor keeps only the
 * 32-bit value, so a system colour is looked up through roleOf at each ToQColor call and follows
 * whatever palette is passed then.
 */
#include "widgets/Colors.h"

#include <QGuiApplication>
#include <array>

#include "foundation/Numbers.h"

namespace {

constexpr quint32 SystemColor = 0xFF000000;
// A second mark for system colours: 0x80000005 paints like 0xFF000005, yet the two compare unequal
// because TColor compares whole values.
constexpr quint32 OldSystemColor = 0x80000000;

struct TColorName
{
    const char *Name;
    quint32 Value;
};

// The names the files use, with the values they stand for.
constexpr TColorName ColorNames[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", SystemColor | 0},
    {"clBackground", SystemColor | 1},
    {"clActiveCaption", SystemColor | 2},
    {"clInactiveCaption", SystemColor | 3},
    {"clMenu", SystemColor | 4},
    {"clWindow", SystemColor | 5},
    {"clWindowFrame", SystemColor | 6},
    {"clMenuText", SystemColor | 7},
    {"clWindowText", SystemColor | 8},
    {"clCaptionText", SystemColor | 9},
    {"clActiveBorder", SystemColor | 10},
    {"clInactiveBorder", SystemColor | 11},
    {"clAppWorkSpace", SystemColor | 12},
    {"clHighlight", SystemColor | 13},
    {"clHighlightText", SystemColor | 14},
    {"clBtnFace", SystemColor | 15},
    {"clBtnShadow", SystemColor | 16},
    {"clGrayText", SystemColor | 17},
    {"clBtnText", SystemColor | 18},
    {"clInactiveCaptionText", SystemColor | 19},
    {"clBtnHighlight", SystemColor | 20},
    {"cl3DDkShadow", SystemColor | 21},
    {"cl3DLight", SystemColor | 22},
    {"clInfoText", SystemColor | 23},
    {"clInfoBk", SystemColor | 24},
    {"clHotLight", SystemColor | 26},
    {"clGradientActiveCaption", SystemColor | 27},
    {"clGradientInactiveCaption", SystemColor | 28},
    {"clMenuHighlight", SystemColor | 29},
    {"clMenuBar", SystemColor | 30},
};

struct TPaletteRole
{
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The palette role of each system colour, by its number.
TPaletteRole roleOf(int index)
{
    using P = QPalette;
    // The position in the array is the system colour's number, so no entry may be dropped or
    // moved. Number 25 has no name in ColorNames, but its entry keeps 26 (Link) and those after it
    // in place.
    static constexpr std::array<P::ColorRole, 31> roles{
        P::Button,          P::Window,     P::Highlight,       P::Window,      P::Window,     P::Base,
        P::Shadow,          P::WindowText, P::Text,            P::HighlightedText, P::Window, P::Window,
        P::Mid,             P::Highlight,  P::HighlightedText, P::Button,      P::Dark,       P::Text,
        P::ButtonText,      P::WindowText, P::Light,           P::Shadow,      P::Midlight,   P::ToolTipText,
        P::ToolTipBase,     P::Window,     P::Link,            P::Highlight,   P::Mid,        P::Highlight,
        P::Window,
    };
    constexpr int GrayText = 17;
    // Grey text comes from the palette's disabled group, so entry 17 of the array is never read.
    if (index == GrayText)
        return {P::Disabled, P::Text};
    // The low byte can hold up to 255 while the roles end at 30; NoRole makes ToQColor answer
    // black instead of reading past the array.
    if (index < 0 || index >= int(roles.size()))
        return {P::Active, P::NoRole};
    return {P::Active, roles[size_t(index)]};
}

// Up to eight hexadecimal digits; a wider value is no colour.
std::optional<qint32> parseHexColor(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    quint32 value = 0;
    for (const QChar digit : digits) {
        const qsizetype nibble = QStringLiteral("0123456789abcdef").indexOf(digit.toLower());
        if (nibble < 0)
            return std::nullopt;
        // Each digit moves the earlier ones up four bits: "FF" gives 15, then 15 * 16 + 15 = 255.
        // Eight digits fill the 32 bits exactly, and "FF000005" comes out as the negative number
        // that clWindow holds.
        value = value << 4 | quint32(nibble);
    }
    return qint32(value);
}

} // namespace

bool TColor::IsSystem() const
{
    // Compared unsigned, since both marks set the sign bit of the stored number.
    const quint32 high = quint32(value) & 0xFF000000;
    return high == SystemColor || high == OldSystemColor;
}

QColor TColor::ToQColor(const QPalette &palette) const
{
    // Neither value carries a system mark, so without this test clNone would be painted white and
    // clDefault black.
    if (*this == clNone || *this == clDefault)
        return QColor(Qt::transparent);
    if (IsSystem()) {
        const TPaletteRole role = roleOf(value & 0xFF);
        return role.Role == QPalette::NoRole ? QColor(Qt::black) : palette.color(role.Group, role.Role);
    }
    // Red is the lowest byte: 0xF0CAA6 gives red 0xA6, green 0xCA and blue 0xF0. The high byte is
    // ignored.
    return QColor(value & 0xFF, value >> 8 & 0xFF, value >> 16 & 0xFF);
}

QColor TColor::ToQColor() const
{
    return ToQColor(QGuiApplication::palette());
}

std::optional<TColor> StringToColor(const QString &text)
{
    for (const TColorName &name : ColorNames)
        if (text.compare(QLatin1String(name.Name), Qt::CaseInsensitive) == 0)
            return TColor(qint32(name.Value));
    // A lone "$" leaves no digits and is refused like other text that is no number.
    const std::optional<qint32> number =
        text.startsWith(u'$') ? parseHexColor(QStringView(text).mid(1)) : parseInt32Strict(text);
    if (!number)
        return std::nullopt;
    return TColor(*number);
}
