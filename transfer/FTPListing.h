#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "foundation/DateTimeValue.h"

class IFileFolder;
struct TFTPListingColumns;

// The most a LIST answer may bring, a download's listing and the site explorer's alike: a server that sends
// more is not listing a folder, and is cut off before it fills the memory.
inline constexpr qsizetype MaxListingBytes = 8 * 1024 * 1024;
inline constexpr qsizetype MaxListingLines = 200000;

// One entry of a LIST answer.
struct TFTPListingEntry
{
    QString Name;
    bool IsFolder = false; // links count as folders unless their name holds a "."
    qint64 Size = 0;       // files only
    TDateTime Date = 0;    // 0 when the line gave no readable date
};

// Reads LIST answers whose format is not announced: one sample line decides which word holds the kind,
// size, date, time and name, and every line is then read with those columns.
class TFTPListing
{
public:
    // now decides whether a date shown without a year lies in this year or the last; lastNameColumn is
    // the name column of the transfer's last merged listing (0 for none), used when the analysis fails.
    TFTPListing(TDateTime now, int lastNameColumn);

    // The entries in the order of the lines, "." and ".." included. A listing longer than 40000
    // characters shows the site explorer's progress window meanwhile.
    QList<TFTPListingEntry> Parse(const QString &text);
    // The name column the last Parse read the lines with; 0 when it read none.
    int NameColumn() const { return nameColumn; }

    // List mode: "dir " + name for folders and links, "fil " + name for files; no "." or "..".
    QStringList ListLines(const QString &text);
    // Merges the entries into folder (or into its parent when folder is a file) and reports the folder
    // listed to its host. lastNameColumn becomes the name column when an entry was merged.
    static void MergeInto(IFileFolder *folder, const QString &text, TDateTime now, int &lastNameColumn);

private:
    struct TDateRoles
    {
        bool fixed = false;
        int year = 2, month = 0, day = 1; // indexes of a numeric date's parts
    };

    TFTPListingEntry readLine(const QString &line, const TFTPListingColumns &columns);
    TDateTime numericDate(const QString &word, QChar separator);
    TDateTime monthNameDate(const QStringList &words, const TFTPListingColumns &columns) const;

    TDateTime now;
    int lastNameColumn;
    int nameColumn = 0;
    TDateRoles dateRoles;
};
