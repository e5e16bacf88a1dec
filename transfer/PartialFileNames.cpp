/*
 * Deletes the files kept beside a download: one guarded delete does the work, and the per-download
 * clean-up calls it for each of the three suffixes.
 */
#include "transfer/PartialFileNames.h"

#include <QFile>
#include <QFileInfo>

bool DeleteOwnPartialFile(const QString &path)
{
    const bool ownSuffix = path.endsWith(PartialFileSuffix) || path.endsWith(SectionBackupSuffix) ||
                           path.endsWith(ZipRangeSuffix);
    const QFileInfo info(path);
    // isFile() follows links, so a link to a plain file is refused only by the link test.
    return ownSuffix && !info.isSymLink() && info.isFile() && QFile::remove(path);
}

void DeletePartialFilesOf(const QString &fileName)
{
    // An empty name would leave the bare suffixes, such as ".DAT", as relative paths.
    if (fileName.isEmpty())
        return;
    for (const QString &suffix : {PartialFileSuffix, ZipRangeSuffix, SectionBackupSuffix})
        DeleteOwnPartialFile(fileName + suffix);
}
