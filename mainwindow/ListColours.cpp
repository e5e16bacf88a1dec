/*
 * Decides how a list row is painted, in layers where the later one wins. LoadListColours lays the
 * colour file's entries over the built-in table. ListRowStyle then takes the background from that
 * table by the colour mode, adds the unread and priority marks, and last gives a missing file its
 * own text colour. The keys, the built-in colours and the download states are all matched to
 * TListColour by position, so a change of order in one must be made in the others.
 */
#include "mainwindow/ListColours.h"

#include <QFile>
#include <QStringList>

#include "downloads/DownloadFileData.h"
#include "downloads/HistoryFileList.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/ProgrammOptions.h"

namespace {

// A key's position here is the slot its colour is written to.
constexpr const char *ListColourKeys[ListColourCount] = {
    "PauseColor", "PausingColor",  "DownloadedColor", "DownloadingColor", "ErrorColor",   "ErroringColor",
    "QueueColor", "SheduledColor", "AlternateColor1", "AlternateColor2",  "HistoryColor",
};

const TColor TextColour = TColor::FromRgb(0, 0, 0);
const TColor MissingFileColour = TColor::FromRgb(131, 148, 178);
const TColor HighPriorityColour = TColor::FromRgb(0, 0, 255);
const TColor LowPriorityColour = TColor::FromRgb(128, 128, 128);

// Other keys, lines without "=" and values that are no colour change nothing.
void applyColourLine(const QString &line, TListColourTable &colours)
{
    const std::optional<TIndexedAssignment> assignment = ParseIndexedAssignment(line);
    if (!assignment)
        return;
    // Only the name chooses the entry, compared with its case after trimming; the index in the
    // brackets plays no part. When a key comes twice, the later line wins.
    const QString key = assignment->Name.trimmed();
    for (int entry = 0; entry < ListColourCount; ++entry) {
        if (key != QLatin1String(ListColourKeys[entry]))
            continue;
        if (const std::optional<TColor> colour = StringToColor(assignment->Value.trimmed()))
            colours[size_t(entry)] = *colour;
        return;
    }
}

TListColour stateColour(const TListRow &row)
{
    if (row.HistoryView || !row.Download)
        return HistoryColor;
    const TDownloadFileData &download = *row.Download;
    // A paused download with this flag set is shown in its own colour, so this test must come
    // before the state is used as an index.
    if (download.State == StatePaused && download.Sheduled)
        return SheduledColor;
    return download.State <= StateSeeding ? TListColour(download.State) : HistoryColor;
}

// An external download's file may live with the external downloader rather than at FileName.
bool downloadFileMissing(const TDownloadFileData &download)
{
    if (IsPlainFile(download.FileName))
        return false;
    // Without an extdid the missing plain file settles it. With one, the file counts as missing
    // only if there is neither a local path nor an external file.
    return download.extdid.isEmpty() ||
           (download.GetLocalPath(true).isEmpty() && !download.ExternalFileExists());
}

void markDownload(const TDownloadFileData &download, const TProgrammOptions &options, TListRowStyle &style)
{
    // The order matters: high priority turns bold on whatever the read mark says, and low priority
    // turns it off, so an unread download of low priority is italic and not bold.
    style.Bold = download.NotRead && options.IUseUnreadReadMark;
    if (download.Priority == PriorityHigh) {
        style.Bold = true;
        style.Text = HighPriorityColour;
    } else if (download.Priority == PriorityLow) {
        style.Bold = false;
        style.Italic = true;
        style.Text = LowPriorityColour;
    }
    // This comes last so that the missing colour replaces a priority colour while bold and italic
    // stay. The option and the state are tested first, which spares other rows the look at the
    // disk.
    if (options.CheckAvailabilityFileOnDisk && download.State == StateDownloaded &&
        downloadFileMissing(download))
        style.Text = MissingFileColour;
}

} // namespace

TListColourTable BuiltInListColours()
{
    return {
        TColor::FromRgb(255, 250, 237), TColor::FromRgb(255, 243, 215), TColor::FromRgb(235, 242, 254),
        TColor::FromRgb(234, 255, 229), TColor::FromRgb(254, 238, 231), TColor::FromRgb(255, 215, 215),
        TColor::FromRgb(254, 236, 255), TColor::FromRgb(255, 255, 223), clWindow,
        TColor::FromRgb(244, 244, 244), TColor::FromRgb(238, 238, 238),
    };
}

TListColourTable LoadListColours(const QString &fileName)
{
    TListColourTable colours = BuiltInListColours();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return colours;
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // A read error drops the text already read, so a file is never applied in part.
    if (file.error() != QFileDevice::NoError)
        return colours;
    StripCommentLines(lines);
    for (const QString &line : std::as_const(lines))
        applyColourLine(line, colours);
    // A file is made for light rows: the even rows go white unless it says otherwise.
    if (colours[AlternateColor1] == clWindow)
        colours[AlternateColor1] = TColor::FromRgb(255, 255, 255);
    return colours;
}

TListRowStyle ListRowStyle(const TListRow &row, const TProgrammOptions &options,
                           const TListColourTable &colours)
{
    TListRowStyle style;
    // In other modes both colours stay unset here, and the view's own apply unless a mark below
    // sets the text.
    if (options.LVColorMode == 1) {
        style.Text = TextColour;
        // Row 0 takes AlternateColor1, row 1 AlternateColor2, row 2 AlternateColor1 again.
        style.Background = colours[row.Index % 2 ? AlternateColor2 : AlternateColor1];
    } else if (options.LVColorMode == 2) {
        style.Text = TextColour;
        style.Background = colours[stateColour(row)];
    }
    if (row.HistoryView) {
        if (row.Record && options.CheckAvailabilityFileOnDisk && !IsPlainFile(row.Record->FileName))
            style.Text = MissingFileColour;
    } else if (row.Download) {
        markDownload(*row.Download, options, style);
    }
    return style;
}
