#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class TDownloadFileData;

// The extdstate of an external download that seeds.
inline constexpr quint8 ExternalSeeding = 3;

// What the cell texts and images of a download row depend on besides the download itself.
struct TDownloadRowContext
{
    bool UseByteSizes = false;        // the option IUseByteSizes
    bool ExtDownloaderActive = false; // the external downloader runs and reports
    QString ExternalStatePrefix = QStringLiteral("[t] ");
    int ExternalStateImage = 16;
    int ExternalSeedingImage = 16;
    QString ReplacingText; // a re-download that will replace the earlier file
    QString SizeQueryText; // a size query in progress
    QString MovingText;    // the completion copies the file to another file system
    QLocale Locale;
};

// Column ids of the download list, in the order their cells follow each other.
enum TDownloadColumn : int
{
    ColumnFileName = 0,
    ColumnState = 1,
    ColumnSize = 2,
    ColumnDownloaded = 3,
    ColumnTimeLeft = 4,
    ColumnSpeed = 5,
    ColumnDownloadTime = 6,
    ColumnDateAdded = 7,
    ColumnURL = 8,
    ColumnFolder = 9,
    ColumnDescription = 10,
    DownloadColumnCount = 11
};

// The size text of the options: bytes in groups of three, or KB, MB and GB with the given decimals.
QString SizeText(bool useByteSizes, int decimalsMbGb, int decimalsKb, qint64 bytes);

// Whether the tree node nodeID lists the download; shownCategoryIDs is the node's subtree as " id " texts.
bool DownloadShownByNode(const TDownloadFileData &download, qint32 nodeID, const QString &shownCategoryIDs,
                         bool showFromSubNodes);

// The download's percentage, or -1 while its size is unknown.
int DownloadPercent(const TDownloadFileData &download);
QString DownloadStateCellText(const TDownloadFileData &download, const TDownloadRowContext &context);
QString DownloadCellText(const TDownloadFileData &download, int columnId, const TDownloadRowContext &context);
// The texts of the visible columns in column id order, the file name first.
QStringList DownloadRowCells(const TDownloadFileData &download, const QList<int> &visibleColumns,
                             const TDownloadRowContext &context);
// The row image: the state, or the state plus 9 for a scheduled download.
int DownloadRowImage(const TDownloadFileData &download);
// The image of the state cell; -1 for none.
int DownloadStateImage(const TDownloadFileData &download, const TDownloadRowContext &context);
// A stored date as the user's locale shows a date and time; "" for none.
QString LocalDateTimeText(double dateTime, const QLocale &locale);
