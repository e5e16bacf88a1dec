#pragma once

#include <QString>

class TDownloadFileData;

// A move of a download's file that the user asked for: from Source to Target, or nothing to move when
// Target is Source.
struct TFileMove
{
    QString Source;
    QString Target;
    // The file could not be moved and stays at Source.
    bool Failed = false;
};

// Moves Record's finished file into Folder (with its "/") under Name, or under its own name when Name is
// empty, never replacing a file there, and its description file along; Record then names the new path. A
// download that is not finished or whose file is missing moves nothing.
TFileMove MoveFinishedFile(TDownloadFileData &Record, const QString &Folder, const QString &Name);

// Moves the partial file that a download about to be added resumes into Folder (with its "/") under Name
// and the partial suffix, or under its own name when Name is empty, never replacing a file there. A missing
// partial file moves nothing.
TFileMove MovePartialFile(const QString &PartialFile, const QString &Folder, const QString &Name);
