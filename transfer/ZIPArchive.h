#pragma once

#include <vector>

#include <QString>

#include "transfer/ArchiveDisk.h"
#include "transfer/ZIP.h"

// Outcomes of one archive operation, as the result texts of UnzipResultText name them.
namespace UnzipResults {
inline constexpr int Success = 0;
inline constexpr int Warning = 1;     // an entry was not written (refused name, path or kind)
inline constexpr int EntryErrors = 2; // a member's data could not be read
inline constexpr int BadArchive = 3;
inline constexpr int NotFound = 9;
inline constexpr int NoFiles = 11;
inline constexpr int FormatNotRead = 81; // the 64-bit format, which the reader does not read
inline constexpr int DiskFull = 50;
inline constexpr int BadPassword = 82;
} // namespace UnzipResults

// The archive is of the 64-bit format, which these operations do not read: not a damaged one.
bool IsZip64Archive(const QString &ArchivePath);

// Reads every member of the archive; true when all read back good. Damaged members are appended with the
// stretch they take in the archive; when every member failed there is nothing to repair and none is kept.
// Reason, when given, receives why members could not be read at all (a damaged directory); else empty.
bool TestZIPArchive(const QString &ArchivePath, std::vector<TZIPErrorEntry> *Damaged, QString *Reason = nullptr);

// Extracts every member into Folder, asking before a file is replaced and for passwords; nothing is
// written outside Folder, only files and folders come out, and no owner or permission comes from the
// archive. A member the disk has no room for ends the extraction. Interactive shows the result, naming the
// members left behind and why.
bool UnZIPArchive(const QString &ArchivePath, const QString &Folder, bool Interactive);
// Extracts as UnZIPArchive does without showing anything, asking and bounded as Options say; the outcome
// as UnzipResults, where Warning means that only refused entries, or entries past a damaged record of the
// directory, stayed out and DiskFull that a member found no room on the disk or in the bounds.
int UnZIPArchiveResult(const QString &ArchivePath, const QString &Folder,
                       const TExtractOptions &Options = {});
