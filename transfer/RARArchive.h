#pragma once

#include <QString>
#include <optional>

#include "transfer/ArchiveDisk.h"

// Error codes of a RAR walk, as RarErrorText names them.
namespace RarErrors {
inline constexpr int CRCError = 12;
inline constexpr int BadArchive = 13;
inline constexpr int OpenError = 15;
inline constexpr int CreateError = 16;
inline constexpr int WriteError = 19;
// Ours: the reader cannot decrypt RAR, and no program at hand does without the password on its command line.
inline constexpr int EncryptedEntry = 30;
} // namespace RarErrors

// Extracts every member into Folder (made when missing), asking before a file is replaced, and once for a
// password that then serves every encrypted member of a ZIP read under a RAR name; an encrypted RAR member is
// skipped with EncryptedEntry. A damaged member, or one that is not written (a link, a
// device, a name outside Folder), is skipped and the rest still come out; a member the disk has no room for
// ends the walk. Nothing is written outside Folder and no owner or permission comes from the archive. The
// user is shown the count of files and bytes, or the last error.
bool ExtractRarArchive(const QString &ArchivePath, const QString &Folder);

// Reads every member back; true when all are good. ErrorText: the last error, empty when none.
bool TestRarArchive(const QString &ArchivePath, QString &ErrorText);

// Extracts as ExtractRarArchive does, for skins, which are unpacked unattended: nothing is asked or shown,
// an existing file is replaced and an encrypted member is skipped; a member past Limits ends it. True when
// every member came out.
bool ExtractRarArchiveQuietly(const QString &ArchivePath, const QString &Folder,
                              const std::optional<TExtractLimits> &Limits = std::nullopt);
