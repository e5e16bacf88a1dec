#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

#include "foundation/DateTimeValue.h"
#include "transfer/DownloadHistory.h"

// The description file "<name>.txt" at path is the program's own: it begins with the lines the program
// writes there ("Name: ", then "URL: "). A download's name is the server's choice, and a file of the user's
// under the same name is not the program's to replace or delete.
bool IsOwnDescriptionFile(const QString &path);

// One completed download as the history file keeps it.
class THistoryFileData
{
public:
    THistoryFileData() = default;
    THistoryFileData(const QString &FileName, const QString &URL, const QString &Description, qint64 Size,
                     TDateTime DateAdded, TDateTime DateDone);
    // Reads RecordText; the object is kept whatever the reading gave.
    static THistoryFileData CreateFromXML(const QByteArray &RecordText);

    // The record's text, "<hitem>" through "</hitem>", lines joined by CR LF, UTF-8.
    QByteArray GetXML() const;
    // False when the record has no URL or file name; a malformed date or size ends the reading
    // with the fields read so far.
    bool LoadFromXML(const QByteArray &RecordText);

    QString FileName;
    TDateTime DateDone = 0;
    TDateTime DateAdded = 0;
    qint64 Size = 0;
    QString URL;
    QString Description;
};

// The history file "history.xml": records are appended behind a short write delay, searched by
// date and text, deleted and trimmed; the file is never rewritten from memory.
class THistoryInterface : public IDownloadHistory
{
public:
    // No file access.
    THistoryInterface(const QString &FileName, qint32 MaxRecords);
    // Flushes the pending records; when the history was indexed in this run, trims the oldest records
    // beyond MaxRecords once the file holds more than MaxRecords + 100.
    ~THistoryInterface() override;
    THistoryInterface(const THistoryInterface &) = delete;
    THistoryInterface &operator=(const THistoryInterface &) = delete;

    // Records a download completed now. False only without a file name or URL.
    bool AddItem(const QString &FileName, const QString &URL, const QString &Description, qint64 Size,
                 TDateTime DateAdded);
    // Queues RecordText; writes the queue unless the last write is under ten seconds old (Force
    // writes at once). A failed write keeps the queue for the next attempt.
    // Virtual so that a test can follow when the main timer flushes.
    virtual void Flush(const QByteArray &RecordText, bool Force);

    // ToDate 0 means every record; otherwise records dated from FromDate up to the midnight that
    // ends ToDate's day. ByDone picks the completion date, else the date added.
    bool GetItemsByDate(QList<THistoryFileData> &List, bool ByDone, TDateTime ToDate, TDateTime FromDate);
    // As GetItemsByDate, for records whose Field ("ur", "fn", "de" or "all") holds Text in any case.
    bool FindItems(const QString &Text, QList<THistoryFileData> &List, const QString &Field, bool ByDone,
                   TDateTime ToDate, TDateTime FromDate);
    // The distinct months ("yyyy/mm") of the records, oldest first.
    bool GetMonths(QStringList &Strings, bool ByDone);
    // True when some record remains.
    bool DeleteByDate(bool ByDone, TDateTime ToDate, TDateTime FromDate);
    // The newest record of URL naming OldFileName names NewFileName with Size instead (a download whose file
    // was replaced after it was recorded); false when no record matches or the file cannot be written.
    bool ReplaceFile(const QString &URL, const QString &OldFileName, const QString &NewFileName, qint64 Size);
    // True when some record was removed; DeleteFiles also deletes the downloads and the ".txt"
    // description files the program wrote beside them.
    bool DeleteItems(const QList<THistoryFileData> &List, bool DeleteFiles);

    // Built on first need, then kept in step with every write of the file.
    bool BuildIndex();
    // The file was replaced from outside: the index is built anew on next need, and nothing is trimmed
    // before that.
    void FileReplaced();
    // The newest recorded file of URL that still exists with exactly Size bytes; empty when none.
    QString FindDownloadedFile(const QString &URL, qint64 Size) override;

    QString FileName;
    std::optional<QStringList> URLIndex;  // lower-cased URLs, newest first
    std::optional<QStringList> FileIndex; // file names as stored, parallel to URLIndex
    qint32 MaxRecords;
    QByteArray Pending;
    TDateTime LastWrite = 0;

private:
    void trimOldRecords();
    void refreshIndex();
    QList<THistoryFileData> collect(bool ByDone, TDateTime ToDate, TDateTime FromDate, const QString &Text,
                                    const QString &Field);
};
