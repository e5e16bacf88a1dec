/*
 * Reads the member directory of a ZIP archive out of its partial file, offers the contents for a
 * choice, and turns that choice into byte ranges for the transfer. LoadZipDirectory feeds the
 * directory to ZIP, and offerZipContents leaves the download's ID in CoreState for the main timer.
 * ApplyZipSelection then saves the ranges beside the file and restarts a running transfer. ZIPMode
 * steers whether an offer is made at all. MergeDamagedRanges is independent of this path and only
 * condenses a list of ranges.
 */
#include "downloads/ZipContents.h"

#include <algorithm>

#include <QFile>
#include <QMutexLocker>

#include "downloads/DownloadFileData.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFile.h"
#include "transfer/DownloadFilesLock.h"
#include "transfer/PartialFileNames.h"
#include "transfer/ZIP.h"

namespace {

constexpr size_t MaxDamagedRanges = 10;
constexpr qint64 SmallestKeptGap = 100;

void joinNext(std::vector<TZIPErrorEntry> &ranges, size_t index)
{
    // The later range may lie inside the earlier one: 0-500 joined with 100-200 must still end at
    // 500. The caller guarantees that index + 1 exists.
    ranges[index].End = std::max(ranges[index].End, ranges[index + 1].End);
    ranges.erase(ranges.begin() + qsizetype(index) + 1);
}

// The directory's bytes as far as the partial file holds them; the transfer writes the same file under
// the same lock.
QByteArray readDirectory(const QString &partialPath, qint64 offset, qint64 size)
{
    QMutexLocker lock(&DownloadFilesLock());
    QFile file(partialPath);
    // The file must reach past the directory, since a ZIP archive has its end record after it:
    // offset 1000 and size 200 need at least 1201 bytes.
    if (!file.open(QIODevice::ReadOnly) || file.size() <= offset + size || !file.seek(offset))
        return {};
    return file.read(size);
}

} // namespace

bool TDownloadFileData::zipContentsWanted() const
{
    // Mode 2 asks for the contents even with the option off; mode 1 declines them even with it on.
    return (Options && Options->UseZIPFireMode && ZIPMode != 1) || ZIPMode == 2;
}

bool TDownloadFileData::LoadZipDirectory(bool Offer)
{
    const QString partialPath = FileName + PartialFileSuffix;
    // Stands before the CDOffset test, so the 64-bit notice goes out even when no directory offset
    // is known.
    if (ZIP && ZIP->Zip64 && Offer)
        offerZipContents();
    if (!ZIP || ZIP->CDOffset == 0 || ZIP->State == ZipStates::Impossible || !QFile::exists(partialPath))
        return false;
    const QString rangeFile = FileName + ZipRangeSuffix;
    const bool loaded =
        ZIP->LoadCentralDirectory(readDirectory(partialPath, ZIP->CDOffset, ZIP->CDSize), rangeFile);
    if (!loaded) {
        // Not tried again.
        ZIP->CDOffset = 0;
        if (ZIP->Zip64 && Offer)
            offerZipContents();
        return false;
    }
    // An existing range file means a selection was already saved, so the choice is not offered
    // again.
    if (Offer && !QFile::exists(rangeFile))
        offerZipContents();
    return true;
}

// The main timer stops the download and shows the members, or tells that the 64-bit format is not read;
// nothing more is fetched before. Such an archive, fetched again, is fetched whole.
void TDownloadFileData::offerZipContents()
{
    if (!zipContentsWanted())
        return;
    if (ZIP->Zip64) {
        Log(0, TLogKind::Information,
            QStringLiteral("The archive is in the 64-bit ZIP format, which is not read: its contents cannot be shown"));
        // Makes zipContentsWanted false from here on, so a second call on the failed-load path
        // does not repeat the notice.
        ZIPMode = 1;
    }
    ZIP->AwaitingChoice = true;
    CoreState().PendingZipContentsDownloadID = ID;
}

void TDownloadFileData::ApplyZipSelection()
{
    if (!ZIP || !ZIP->BuildRanges())
        return;
    ZIP->SaveRanges(FileName + ZipRangeSuffix);
    if (State == StateDownloading && Transfer) {
        // Set before Restart, so the flag is already in place when the transfer begins again.
        ZIP->SelectionApplied = true;
        Transfer->Restart(1);
    }
}

void TDownloadFileData::RestartForZipContents()
{
    ZIPMode = 2;
    if (State == StateDownloading && Transfer) {
        Transfer->Restart(1);
        return;
    }
    Size = 0;
    DownloadTime = 0;
    DownloadedSize = 0;
    if (ZIP) {
        ZIP->MemberMode = false;
        ZIP->CDOffset = 0;
    }
    // The names are built from FileName, so the files must go before SetFileName clears it.
    for (const QString &suffix : {PartialFileSuffix, PartialFileSuffix + QStringLiteral("r"), ZipRangeSuffix})
        QFile::remove(FileName + suffix);
    SetFileName(QString());
    CheckExistingFile = false;
    Queue(false);
}

qint64 MergeDamagedRanges(std::vector<TZIPErrorEntry> &Ranges)
{
    while (Ranges.size() > MaxDamagedRanges) {
        size_t closest = 0;
        // Finds the smallest gap, the earliest one on a tie. Overlaps give negative gaps and are
        // therefore joined first.
        for (size_t i = 1; i + 1 < Ranges.size(); ++i) {
            if (Ranges[i + 1].Start - Ranges[i].End < Ranges[closest + 1].Start - Ranges[closest].End)
                closest = i;
        }
        joinNext(Ranges, closest);
    }
    // Overlapping ranges are joined as well: a part table cannot hold them.
    for (size_t i = 0; i + 1 < Ranges.size();) {
        // The index stays put after a join, so the grown range is compared with its new neighbour.
        // For 0-50, 120-200 and 400-500 the gap of 70 is closed and the gap of 200 kept; the total
        // is 300, because the closed gap counts as covered.
        if (Ranges[i + 1].Start - Ranges[i].End < SmallestKeptGap)
            joinNext(Ranges, i);
        else
            ++i;
    }
    qint64 total = 0;
    for (const TZIPErrorEntry &range : Ranges)
        total += range.End - range.Start;
    return total;
}
