#pragma once

#include <QString>

// The files the program keeps beside a download while it runs.
inline const QString PartialFileSuffix = QStringLiteral(".QKF");
inline const QString SectionBackupSuffix = QStringLiteral(".QKFr");
inline const QString ZipRangeSuffix = QStringLiteral(".DAT");

// Deletes one of those files. Anything else is refused, because such paths come from the list: another
// suffix, a symbolic link (the link is not ours to judge), a folder or a special file.
bool DeleteOwnPartialFile(const QString &path);
// Deletes every such file of the download fileName.
void DeletePartialFilesOf(const QString &fileName);
