#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <span>

// One column of a list layout. Widths are pixels at 96 dots per inch, scaled to the screen where used.
struct TColumnLayoutEntry
{
    int CaptionId;     // the language text of the header
    qint32 MinWidth;
    bool RightAligned;
    bool AutoSize;     // takes the room the other columns leave
    qint32 DefaultWidth;
    bool ShownByDefault;
};

// The download list's and the history list's layouts, by column id. The default widths show each shipped
// language's header whole, and a column's usual contents: an upload speed with its unit, a date with its
// time, an address or a path of some 45 characters.
inline constexpr std::array<TColumnLayoutEntry, 11> ListViewColumnLayout = {{
    {12011, 120, false, false, 300, true}, // file name, always shown
    {12012, 80, false, false, 440, true},  // state, always shown: wide enough for a failure's reason
    {12013, 50, true, false, 80, true},    // size
    {12014, 50, true, false, 110, false},  // downloaded
    {12015, 50, true, false, 90, true},    // time left
    {12016, 40, true, false, 110, true},   // speed
    {12017, 50, false, false, 130, false}, // download time
    {12018, 50, false, false, 150, false}, // date added, the time of day included
    {12019, 50, false, false, 300, false}, // URL
    {12020, 50, false, false, 300, false}, // folder
    {12021, 80, false, true, 130, true},   // description
}};
inline constexpr std::array<TColumnLayoutEntry, 7> HistoryColumnLayout = {{
    {12011, 80, false, false, 300, true},  // file name, always shown
    {12019, 80, false, false, 300, true},  // URL
    {12018, 50, false, false, 150, true},  // date added, the time of day included
    {12022, 50, false, false, 150, true},  // date downloaded
    {12013, 50, true, false, 80, true},    // size
    {12023, 80, false, false, 320, true},  // path
    {12021, 80, false, true, 100, true},   // description
}};
// The columns every layout shows, whatever is stored.
inline constexpr int ListViewAlwaysShownColumns = 2;
inline constexpr int HistoryAlwaysShownColumns = 1;

template <typename T, size_t N>
constexpr std::array<T, N> ColumnLayoutField(const std::array<TColumnLayoutEntry, N> &layout,
                                             T TColumnLayoutEntry::*field)
{
    std::array<T, N> values{};
    for (size_t k = 0; k < N; ++k)
        values[k] = layout[k].*field;
    return values;
}

inline constexpr std::array<bool, 11> ListViewDefaultColumnVisible =
    ColumnLayoutField(ListViewColumnLayout, &TColumnLayoutEntry::ShownByDefault);
inline constexpr std::array<qint32, 11> ListViewDefaultColumnWidths =
    ColumnLayoutField(ListViewColumnLayout, &TColumnLayoutEntry::DefaultWidth);
inline constexpr std::array<qint32, 11> ListViewMinColumnWidths =
    ColumnLayoutField(ListViewColumnLayout, &TColumnLayoutEntry::MinWidth);
inline constexpr std::array<bool, 7> HistoryDefaultColumnVisible =
    ColumnLayoutField(HistoryColumnLayout, &TColumnLayoutEntry::ShownByDefault);
inline constexpr std::array<qint32, 7> HistoryDefaultColumnWidths =
    ColumnLayoutField(HistoryColumnLayout, &TColumnLayoutEntry::DefaultWidth);

// The other remembered layouts.
// The date shows the time of day too.
inline constexpr std::array<qint32, 3> LogDefaultColumnWidths = {37, 150, 335};
inline constexpr std::array<qint32, 3> LogMinColumnWidths = {10, 10, 10};
inline constexpr std::array<bool, 5> FTPExplorerDefaultColumnVisible = {true, true, true, true, true};
// The explorer's date shows the time of day, and its address a whole FTP address with a port.
inline constexpr std::array<qint32, 5> FTPExplorerDefaultColumnWidths = {100, 50, 80, 150, 250};
inline constexpr std::array<qint32, 5> FTPExplorerMinColumnWidths = {100, 50, 50, 50, 50};

// The stored form of a column layout: one decimal number followed by "#" per column, "1#1#0#".
// Reads exactly count values; nothing when the text runs out first or a value is not an integer.
std::optional<QList<qint32>> ParseColumnValues(const QString &text, int count);
QString FormatColumnValues(std::span<const qint32> values);
QString FormatColumnFlags(std::span<const bool> flags);

// Takes the widths of the visible columns from a list view's widths by column index. Widths at or below
// minWidth (when given) are left as they were: a column squeezed shut keeps its stored width.
void TakeColumnWidths(std::span<const bool> visible, std::span<qint32> widths,
                      const QList<int> &listViewWidths, std::optional<int> minWidth);
