#pragma once

#include <QString>
#include <array>
#include <optional>

#include "widgets/Colors.h"

class THistoryFileData;
class TDownloadFileData;
class TProgrammOptions;

// The entries of the list colour table; the first eight are the colours of the download states 0 to 7.
enum TListColour : int
{
    PauseColor,
    PausingColor,
    DownloadedColor,
    DownloadingColor,
    ErrorColor,
    ErroringColor,
    QueueColor,
    SheduledColor,
    AlternateColor1,
    AlternateColor2,
    HistoryColor,
    ListColourCount
};

// The background colours of the download list's and the log's rows, by TListColour.
using TListColourTable = std::array<TColor, ListColourCount>;

TListColourTable BuiltInListColours();
// The built-in colours with those of the colour file fileName ("key[index]=colour" lines) when it exists.
// Once a file was read, an AlternateColor1 left at the window colour turns white.
TListColourTable LoadListColours(const QString &fileName);

// How one row of the download list is drawn; none leaves the view's own colour.
struct TListRowStyle
{
    std::optional<TColor> Background;
    std::optional<TColor> Text;
    bool Bold = false;
    bool Italic = false;
};

// The row being drawn: its index and what it shows, a download or, in the history view, a record. A
// download row whose download is gone has neither.
struct TListRow
{
    int Index = 0;
    bool HistoryView = false;
    const TDownloadFileData *Download = nullptr;
    const THistoryFileData *Record = nullptr;
};

// The row's colours and font by the colour mode (LVColorMode: 0 the view's own, 1 alternating, 2 by
// state), the unread and priority marks and, while CheckAvailabilityFileOnDisk is on, a missing file.
// It looks at the disk, so only rows being painted ask it.
TListRowStyle ListRowStyle(const TListRow &row, const TProgrammOptions &options,
                           const TListColourTable &colours);
