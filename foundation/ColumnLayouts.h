#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <span>

// Defaults of the four remembered layouts. Widths are pixels at 96 dots per inch; those of the
// download list and the site explorer are scaled to the screen when used.
inline constexpr std::array<bool, 11> ListViewDefaultColumnVisible = {true,  true,  true,  false, true, true,
                                                                      false, false, false, false, true};
inline constexpr std::array<qint32, 11> ListViewDefaultColumnWidths = {300, 170, 80,  80,  70, 70,
                                                                       70,  70,  120, 120, 130};
inline constexpr std::array<qint32, 11> ListViewMinColumnWidths = {120, 80, 50, 50, 50, 40,
                                                                   50,  50, 50, 50, 80};
inline constexpr std::array<int, 11> ListViewColumnCaptionIds = {12011, 12012, 12013, 12014, 12015, 12016,
                                                                 12017, 12018, 12019, 12020, 12021};
inline constexpr std::array<bool, 7> HistoryDefaultColumnVisible = {true, true, true, true, true, true, true};
inline constexpr std::array<qint32, 7> HistoryDefaultColumnWidths = {135, 130, 80, 80, 70, 100, 100};
inline constexpr std::array<int, 7> HistoryColumnCaptionIds = {12011, 12019, 12018, 12022,
                                                               12013, 12023, 12021};
inline constexpr std::array<qint32, 3> LogDefaultColumnWidths = {37, 117, 335};
inline constexpr std::array<qint32, 3> LogMinColumnWidths = {10, 10, 10};
inline constexpr std::array<bool, 5> FTPExplorerDefaultColumnVisible = {true, true, true, true, true};
inline constexpr std::array<qint32, 5> FTPExplorerDefaultColumnWidths = {100, 50, 80, 100, 185};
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
