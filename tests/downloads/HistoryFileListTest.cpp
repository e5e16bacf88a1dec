/*
 * Exercises the download history kept in a tagged text file: adding and flushing records,
 * searching by date or text, deleting, trimming on close and finding an earlier download by URL.
 * Tests fill the file through THistoryInterface or write it directly, then check query results and
 * the bytes on disk. A fake clock supplies the completion times and the gaps between writes. Where
 * a test closes one interface in an inner scope, the destructor has run before the file is read
 * again, which matters because trimming happens there.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "TestFolders.h"
#include "downloads/HistoryFileList.h"
#include "foundation/Regk4z.h"
#include "TestBytes.h"

namespace {

TDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return toDateTimeValue(QDateTime(QDate(year, month, day), QTime(hour, minute, second)));
}

// Tests compare whole files with this frame byte for byte, so its CRLF line ends and the order of
// its lines matter.
QByteArray historyFile(const QByteArray &records)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DownloadHistoryList>\r\n" + records +
           "</DownloadHistoryList>\r\n";
}

// Formats through GetXML, so prepared files hold what the program itself writes. The URL comes
// first here but second in the constructor; size and date added stay 0.
QByteArray record(const QString &url, const QString &file, TDateTime done)
{
    return THistoryFileData(file, url, QString(), 0, 0, done).GetXML() + "\r\n";
}

QStringList urlsOf(const QList<THistoryFileData> &list)
{
    QStringList urls;
    for (const THistoryFileData &item : list)
        urls.append(item.URL);
    return urls;
}

} // namespace

class HistoryTest : public ::testing::Test
{
protected:
    TestFolders folders;
    // Noon on 1 March 2023 is the completion time of records added before a test moves the clock.
    FakeClock clock{at(2023, 3, 1, 12, 0, 0)};
    QString path = folders.dataDir() + QStringLiteral("history.xml");

    void writeHistory(const QByteArray &records) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(historyFile(records));
    }
    // Counts records on disk only; those still held in Pending don't show up here.
    int recordCount() const { return int(fileContent(path).count("<hitem>")); }
};

TEST_F(HistoryTest, SecondRecordWithinTenSecondsWaitsForForcedFlush)
{
    THistoryInterface history(path, 3000);
    ASSERT_TRUE(
        history.AddItem(QStringLiteral("/d/a.zip"), QStringLiteral("http://h/a.zip"), QString(), 0, 0));
    // The first record reaches the disk at once. Its empty description, zero size and zero date
    // added produce no tags at all.
    EXPECT_EQ(fileContent(path), historyFile("<hitem>\r\n <ur>http://h/a.zip</ur>\r\n <fn>/d/a.zip</fn>\r\n"
                                             " <dd>03/01/2023 12:00:00</dd>\r\n</hitem>\r\n"));

    // Nine seconds is still inside the ten-second wait, so the second record stays in memory and
    // an unforced Flush leaves the file alone.
    clock.advanceMs(9000);
    history.AddItem(QStringLiteral("/d/b.bin"), QStringLiteral("http://h/b.bin"), QStringLiteral("note"), 42,
                    at(2023, 2, 28, 8, 30, 0));
    EXPECT_EQ(recordCount(), 1);
    history.Flush(QByteArray(), false);
    EXPECT_EQ(recordCount(), 1);

    history.Flush(QByteArray(), true);
    EXPECT_TRUE(history.Pending.isEmpty());
    QList<THistoryFileData> items;
    // Zero for both dates means no date limit, so the whole history comes back in file order.
    ASSERT_TRUE(history.GetItemsByDate(items, true, 0, 0));
    ASSERT_EQ(urlsOf(items),
              (QStringList{QStringLiteral("http://h/a.zip"), QStringLiteral("http://h/b.bin")}));
    EXPECT_EQ(items[1].Size, 42);
    EXPECT_EQ(items[1].Description, QStringLiteral("note"));
    EXPECT_EQ(items[1].DateAdded, at(2023, 2, 28, 8, 30, 0));
    // The completion time is the clock's 12:00:00 plus the 9000 ms advance, while the date added
    // is the one passed in.
    EXPECT_TRUE(
        fileContent(path).contains(" <da>02/28/2023 08:30:00</da>\r\n <dd>03/01/2023 12:00:09</dd>\r\n"
                                   " <sz>42</sz>\r\n <de>note</de>\r\n</hitem>"));
}

TEST_F(HistoryTest, AddItemClearsTheRebuildMarkOnlyInAnotherMonth)
{
    TK4ZRegistry settings(QStringLiteral("Tarvelo"), false, QString());
    THistoryInterface history(path, 3000);
    // The clock stands in March, so a stored 3 is the current month and survives AddItem; the 2
    // stored below belongs to another month and is cleared.
    settings.WriteSetting(QStringLiteral("NotNeedRecreateHistory"), QStringLiteral("3"));
    history.AddItem(QStringLiteral("/d/a"), QStringLiteral("http://h/a"), QString(), 0, 0);
    EXPECT_EQ(settings.ReadSetting(QStringLiteral("NotNeedRecreateHistory")), QStringLiteral("3"));

    settings.WriteSetting(QStringLiteral("NotNeedRecreateHistory"), QStringLiteral("2"));
    history.AddItem(QStringLiteral("/d/b"), QStringLiteral("http://h/b"), QString(), 0, 0);
    EXPECT_EQ(settings.ReadSetting(QStringLiteral("NotNeedRecreateHistory")), QString());
    // A record without a file name is refused.
    EXPECT_FALSE(history.AddItem(QString(), QStringLiteral("http://h/c"), QString(), 0, 0));
}

TEST_F(HistoryTest, MidnightIsWrittenAsTheDateAloneAndReadsBack)
{
    clock.setNow(at(2023, 3, 2));
    {
        THistoryInterface history(path, 3000);
        history.AddItem(QStringLiteral("/d/m"), QStringLiteral("http://h/m"), QString(), 0, 0);
    }
    EXPECT_TRUE(fileContent(path).contains(" <dd>03/02/2023</dd>\r\n"));
    // A new object has to take the record from the file, which shows that a date without a time
    // reads back as exactly midnight.
    THistoryInterface history(path, 3000);
    QList<THistoryFileData> items;
    ASSERT_TRUE(history.GetItemsByDate(items, true, 0, 0));
    EXPECT_EQ(items[0].DateDone, at(2023, 3, 2));
}

TEST_F(HistoryTest, DateRangeSearchesAndMonths)
{
    // The records sit on both sides of each bound of the range 1 March to 1 March, one second
    // apart at its end. The last one has an impossible date.
    writeHistory(
        record(QStringLiteral("http://h/feb"), QStringLiteral("/d/feb"), at(2023, 2, 28, 23, 59, 59)) +
        record(QStringLiteral("http://h/start"), QStringLiteral("/d/start"), at(2023, 3, 1)) +
        record(QStringLiteral("http://h/late"), QStringLiteral("/d/Late.ZIP"), at(2023, 3, 1, 23, 59, 59)) +
        record(QStringLiteral("http://h/midnight"), QStringLiteral("/d/midnight"), at(2023, 3, 2)) +
        record(QStringLiteral("http://h/after"), QStringLiteral("/d/after"), at(2023, 3, 2, 0, 0, 1)) +
        "<hitem>\r\n <ur>http://h/bad</ur>\r\n <fn>/d/bad</fn>\r\n <dd>13/45/2023</dd>\r\n</hitem>\r\n");
    THistoryInterface history(path, 3000);
    QList<THistoryFileData> items;
    // The end date covers its whole day up to and including the next midnight: 1 March 23:59:59
    // and 2 March 00:00:00 are found, 2 March 00:00:01 is not.
    ASSERT_TRUE(history.GetItemsByDate(items, true, at(2023, 3, 1), at(2023, 3, 1)));
    EXPECT_EQ(urlsOf(items), (QStringList{QStringLiteral("http://h/start"), QStringLiteral("http://h/late"),
                                          QStringLiteral("http://h/midnight")}));
    // The flag picks the date to compare: true for completion, false for date added. A search
    // without a match also empties the list.
    EXPECT_FALSE(history.GetItemsByDate(items, false, at(2023, 3, 1), at(2023, 3, 1))) << "no date added";
    EXPECT_TRUE(items.isEmpty());

    // "all" looks in the file name too, where Late.ZIP matches; limited to "ur", the same text
    // finds nothing because no URL contains it. Empty search text finds nothing either.
    ASSERT_TRUE(history.FindItems(QStringLiteral("ZIP"), items, QStringLiteral("all"), true, 0, 0));
    EXPECT_EQ(urlsOf(items), QStringList{QStringLiteral("http://h/late")});
    EXPECT_FALSE(history.FindItems(QStringLiteral("zip"), items, QStringLiteral("ur"), true, 0, 0));
    EXPECT_FALSE(history.FindItems(QString(), items, QStringLiteral("all"), true, 0, 0));

    QStringList months;
    ASSERT_TRUE(history.GetMonths(months, true));
    // Each month is listed once, and the unreadable date adds none.
    EXPECT_EQ(months, (QStringList{QStringLiteral("2023/02"), QStringLiteral("2023/03")}));
    EXPECT_FALSE(history.GetMonths(months, false));

    // Removes the same three records that the range search found, so 6 - 3 = 3 remain.
    ASSERT_TRUE(history.DeleteByDate(true, at(2023, 3, 1), at(2023, 3, 1)));
    EXPECT_EQ(recordCount(), 3) << "the earlier, the later and the unreadable record stay";
    // Zero bounds take the remaining records, including the unreadable one. The result is false
    // even though they are removed, and the file keeps its empty frame.
    EXPECT_FALSE(history.DeleteByDate(true, 0, 0));
    EXPECT_EQ(fileContent(path), historyFile(QByteArray()));
}

TEST_F(HistoryTest, MissingFileGivesNothing)
{
    THistoryInterface history(path, 3000);
    // Both lists start filled to show that a failed query clears them instead of leaving old
    // results.
    QList<THistoryFileData> items{THistoryFileData()};
    QStringList months{QStringLiteral("x")};
    EXPECT_FALSE(history.GetItemsByDate(items, true, 0, 0));
    EXPECT_TRUE(items.isEmpty());
    EXPECT_FALSE(history.GetMonths(months, true));
    EXPECT_TRUE(months.isEmpty());
    EXPECT_FALSE(history.DeleteByDate(true, 0, 0));
    EXPECT_TRUE(history.FindDownloadedFile(QStringLiteral("http://h/a"), 1).isEmpty());
    // Neither queries nor a deletion may create the file.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(HistoryTest, DeletionFindsTheRecordItWroteAndRemovesItsFiles)
{
    // The angle brackets, the ampersand and the closing tags inside the description would break
    // the record apart if they were written unescaped.
    const QString download = folders.writeFile(QStringLiteral("dl/Report <1>.pdf"), "pdf");
    const QString description = folders.writeFile(QStringLiteral("dl/Report <1>.pdf.txt"),
                                                  "Name: Report <1>.pdf\r\nURL: http://h/r?a=1&b=2\r\n");
    const QString other = folders.writeFile(QStringLiteral("dl/other.bin"), "bin");
    {
        THistoryInterface history(path, 3000);
        history.AddItem(download, QStringLiteral("http://h/r?a=1&b=2"),
                        QStringLiteral("odd </de></hitem><hitem> text & more"), 3, at(2023, 2, 1, 10, 0, 0));
        // Twenty seconds is past the ten-second wait, so the second record isn't held back.
        clock.advanceMs(20000);
        history.AddItem(other, QStringLiteral("http://h/o"), QString(), 3, 0);
    }
    THistoryInterface history(path, 3000);
    QList<THistoryFileData> items;
    // The search sees the decoded text and ignores case: "</HITEM>" finds the description's own
    // "</hitem>", and the record still counts as one item.
    ASSERT_TRUE(history.FindItems(QStringLiteral("</HITEM>"), items, QStringLiteral("de"), true, 0, 0));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].FileName, download);
    EXPECT_EQ(items[0].URL, QStringLiteral("http://h/r?a=1&b=2"));
    EXPECT_EQ(items[0].Description, QStringLiteral("odd </de></hitem><hitem> text & more"));

    // With true, the download goes together with its description file, named after it plus ".txt".
    // Files of other records stay.
    ASSERT_TRUE(history.DeleteItems(items, true));
    EXPECT_FALSE(QFileInfo::exists(download));
    EXPECT_FALSE(QFileInfo::exists(description));
    EXPECT_TRUE(QFileInfo::exists(other));
    ASSERT_TRUE(history.GetItemsByDate(items, true, 0, 0));
    EXPECT_EQ(urlsOf(items), QStringList{QStringLiteral("http://h/o")});
    EXPECT_FALSE(
        history.DeleteItems({THistoryFileData(download, QStringLiteral("http://h/x"), {}, 0, 0, 1)}, false));
}

TEST_F(HistoryTest, DeletionLeavesDescriptionFilesTheProgramDidNotWrite)
{
    struct Case
    {
        const char *text;
        bool deleted;
    };
    // A description file is deleted only if it starts with a Name line followed by a URL line,
    // with either CRLF or LF. A different first line, a missing URL or an empty file keeps it.
    for (const Case &c : {Case{"Name: notes\r\nURL: http://h/notes\r\nSize: 3\r\n", true},
                          Case{"Name: notes\nURL: http://h/notes\n", true},
                          Case{"My own notes\r\nURL: http://h/notes\r\n", false},
                          Case{"Name: notes\r\n", false}, Case{"", false}}) {
        SCOPED_TRACE(c.text);
        // Written anew on each pass, since the deletion below removes the download every time.
        const QString download = folders.writeFile(QStringLiteral("dl/notes"), "abc");
        const QString description = folders.writeFile(QStringLiteral("dl/notes.txt"), c.text);
        {
            THistoryInterface history(path, 3000);
            history.AddItem(download, QStringLiteral("http://h/notes"), QString(), 3, 0);
        }
        THistoryInterface history(path, 3000);
        QList<THistoryFileData> items;
        ASSERT_TRUE(history.GetItemsByDate(items, true, 0, 0));
        ASSERT_TRUE(history.DeleteItems(items, true));
        EXPECT_FALSE(QFileInfo::exists(download));
        EXPECT_EQ(QFileInfo::exists(description), !c.deleted);
    }
}

TEST_F(HistoryTest, RecordsWithoutTheEscapeMarkReadVerbatim)
{
    // Without the mark, entities such as &amp; are kept as they stand, not decoded. In the
    // description, byte C3 opens a two-byte UTF-8 sequence that 28 can't continue, so the text is
    // malformed.
    writeHistory("<hitem>\r\n <ur>http://h/a?x=1&amp;y=2</ur>\r\n <fn>/d/a&lt;b</fn>\r\n"
                 " <de>bad \xC3\x28 utf</de>\r\n</hitem>\r\n"
                 "<hitem>\r\n <ur>http://h/no-file</ur>\r\n</hitem>\r\n");
    THistoryInterface history(path, 3000);
    QList<THistoryFileData> items;
    ASSERT_TRUE(history.GetItemsByDate(items, true, 0, 0));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].URL, QStringLiteral("http://h/a?x=1&amp;y=2"));
    EXPECT_EQ(items[0].FileName, QStringLiteral("/d/a&lt;b"));
    EXPECT_TRUE(items[0].Description.isEmpty()) << "malformed UTF-8 reads as empty";
    EXPECT_TRUE(items[1].FileName.isEmpty());
    ASSERT_TRUE(history.BuildIndex());
    EXPECT_EQ(history.URLIndex->size(), 1) << "a record without a file name is not indexed";
}

TEST_F(HistoryTest, FailedFlushKeepsThePendingRecords)
{
    // A plain file stands where the folder should be, so history.xml can't be created below it.
    const QString blocker = folders.writeFile(QStringLiteral("blocked"), "a file, not a folder");
    THistoryInterface history(blocker + QStringLiteral("/history.xml"), 3000);
    history.AddItem(QStringLiteral("/d/a"), QStringLiteral("http://h/a"), QString(), 0, 0);
    clock.advanceMs(20000);
    history.AddItem(QStringLiteral("/d/b"), QStringLiteral("http://h/b"), QString(), 0, 0);
    // Both records must survive in memory, although the clock has passed the ten-second wait and
    // writing was due.
    EXPECT_EQ(history.Pending.count("<hitem>"), 2);

    ASSERT_TRUE(QFile::remove(blocker));
    // With a real folder in place, the next forced flush writes both held records and empties
    // Pending.
    ASSERT_TRUE(QDir().mkpath(blocker));
    history.Flush(QByteArray(), true);
    EXPECT_TRUE(history.Pending.isEmpty());
    EXPECT_EQ(fileContent(history.FileName).count("<hitem>"), 2);
}

TEST_F(HistoryTest, ClosingTrimsOnlyWhenTheIndexOutgrowsTheLimit)
{
    struct Case
    {
        int records;
        bool buildIndex;
        int remaining;
    };
    // With a limit of 3000, 3150 records are cut back to 3000, but 3090 are left alone: a small
    // excess is tolerated. Without an index, closing trims nothing, even at 3150.
    for (const Case &c : {Case{3150, true, 3000}, Case{3090, true, 3090}, Case{3150, false, 3150}}) {
        QByteArray records;
        // Dates rise by one day per record, so the file runs from oldest to newest.
        for (int i = 0; i < c.records; ++i)
            records +=
                record(QStringLiteral("http://h/%1").arg(i), QStringLiteral("/d/%1").arg(i), 45000 + i);
        writeHistory(records);
        {
            THistoryInterface history(path, 3000);
            if (c.buildIndex) {
                ASSERT_TRUE(history.BuildIndex());
            }
        }
        const QByteArray text = fileContent(path);
        EXPECT_EQ(text.count("<hitem>"), c.remaining) << c.records;
        // Trimming drops records from the front: 3150 - 3000 = 150, so the first URL left ends in
        // /150. When nothing is trimmed, it ends in /0.
        const QByteArray oldestKept = "<ur>http://h/" + QByteArray::number(c.records - c.remaining) + "</ur>";
        EXPECT_EQ(text.indexOf("<ur>"), text.indexOf(oldestKept));
        EXPECT_TRUE(text.endsWith("</hitem>\r\n</DownloadHistoryList>\r\n"));
    }
}

TEST_F(HistoryTest, ClosingTrimCountsTheRecordsLeftAfterDeletions)
{
    QByteArray records;
    for (int i = 0; i < 200; ++i)
        records += record(QStringLiteral("http://h/%1").arg(i), QStringLiteral("/d/%1").arg(i), 45000 + i);
    writeHistory(records);
    {
        THistoryInterface history(path, 50);
        // A lookup builds the index.
        EXPECT_TRUE(history.FindDownloadedFile(QStringLiteral("http://h/0"), 1).isEmpty());
        // The later date is passed first and the range still works. It covers 45000 through 45149,
        // as the midnight after 45148 counts too: 150 records go and 50 of 200 stay.
        EXPECT_TRUE(history.DeleteByDate(true, 45148, 45000));
        EXPECT_EQ(recordCount(), 50);
    }
    // Had closing relied on the 200 records indexed before the deletion, it would have seen an
    // excess over the limit of 50.
    EXPECT_EQ(recordCount(), 50) << "50 records are within the limit";
}

TEST_F(HistoryTest, FindDownloadedFileTakesTheNewestExistingCopy)
{
    const QString older = folders.writeFile(QStringLiteral("dl/Older.iso"), "12345");
    const QString newer = folders.writeFile(QStringLiteral("dl/Newer.iso"), "12345");
    const QString resized = folders.writeFile(QStringLiteral("dl/Resized.iso"), "1234");
    // These records store size 0, so the size asked for can only be compared with the file on
    // disk. The newest match is 4 bytes long, not 5, and is passed over for Newer.iso from 45002.
    // URLs match regardless of case.
    writeHistory(record(QStringLiteral("http://h/Disk.iso"), older, 45000) +
                 record(QStringLiteral("http://h/other"), newer, 45001) +
                 record(QStringLiteral("http://h/disk.iso"), newer, 45002) +
                 record(QStringLiteral("http://h/disk.iso"), resized, 45003));
    THistoryInterface history(path, 3000);
    EXPECT_EQ(history.FindDownloadedFile(QStringLiteral("HTTP://H/DISK.ISO"), 5), newer);
    // Once the newer copy is gone, the lookup falls back to the older record from 45000 instead of
    // giving up.
    QFile::remove(newer);
    EXPECT_EQ(history.FindDownloadedFile(QStringLiteral("http://h/disk.iso"), 5), older);
    EXPECT_TRUE(history.FindDownloadedFile(QStringLiteral("http://h/disk.iso"), 6).isEmpty());

    // The index follows the file: a record written in this run is found, a deleted one no longer is.
    const QString added = folders.writeFile(QStringLiteral("dl/added"), "12");
    history.AddItem(added, QStringLiteral("http://h/added"), QString(), 2, 0);
    EXPECT_EQ(history.FindDownloadedFile(QStringLiteral("http://h/added"), 2), added);
    QList<THistoryFileData> items;
    ASSERT_TRUE(history.FindItems(QStringLiteral("older.iso"), items, QStringLiteral("fn"), true, 0, 0));
    // With false, only the record goes. Older.iso stays on disk, yet the lookup no longer finds
    // it.
    ASSERT_TRUE(history.DeleteItems(items, false));
    EXPECT_TRUE(QFileInfo::exists(older));
    EXPECT_TRUE(history.FindDownloadedFile(QStringLiteral("http://h/disk.iso"), 5).isEmpty());
}
