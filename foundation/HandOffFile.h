#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

class TProgrammOptions;

// One link of a hand-off list.
struct THandOffLink
{
    QString URL{}; // as typed or found, not normalised
    QString Comment{};
    QString Referer{};
    QString SaveAs{};
    QString SaveTo{};
    // A preset mark; the filter is not applied to a link that has one.
    std::optional<bool> Check{};
    // Filled by the reader: the row's mark, and whether the context's filter gave it.
    bool Marked = false;
    bool MarkedByFilter = false;
};

// A list of links on its way to the caught-links window, with its list-wide values.
struct THandOffList
{
    QList<THandOffLink> Links{};
    QString PageReferer{};
    QString Cookies{};
    QString SaveToFolder{}; // a folder, or "<rID>..." naming the download that produced the list
    quint8 DeleteIfError = 0;
    bool FromText = false;
    // Filled by the reader: the filter mode the last link was judged by, -1 for a preset mark.
    int LastFilterMode = 0;
};

// "urls.xml" in the protected temporary folder.
QString HandOffFilePath();

// Replaces the file at path with list (never following a link planted there). False when it could not
// be written.
bool writeHandOffFile(const THandOffList &list, const QString &path = HandOffFilePath());

// Reads and deletes the file at path; nothing when it does not exist. Links that are neither valid
// addresses nor local ".torrent" files are left out, and so are repeats of a normalised address. Rows
// without a preset mark are marked by the filter mode of context (contexts 0 to 3; any other keeps the
// mode of the previous link).
std::optional<THandOffList> readHandOffFile(int context, const TProgrammOptions &options,
                                            const QString &path = HandOffFilePath());
