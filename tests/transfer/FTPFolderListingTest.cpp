/*
 * Feeds finished directory listings to a download section without any connection and checks what
 * it decides: keep the file, restart with another URL, add the folder's files, ask the user or
 * stop. ProcessListing gets the text together with a flag. With true, as during a transfer,
 * several entries stay undecided; with false the same kind of listing is settled at once. An empty
 * folder is reported later, by OnTick. The last test covers FindEntryLine, which cuts a long
 * answer down to one file's line and depends on the command sent before it.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "FakeFTPSectionOwner.h"
#include "support/FakeServices.h"
#include "support/TestFolders.h"
#include "transfer/DownloadFTPSection.h"

using namespace Qt::StringLiterals;

namespace {

// The lines differ in their first letter, d for a folder, and in the name at the end; the other
// columns are fixed filler in the usual Unix layout.
QString unixLine(const QString &name, bool folder = false)
{
    return (folder ? u"drwxr-xr-x  2 ftp ftp  4096 Jan 15 10:30 "_s
                   : u"-rw-r--r--  1 ftp ftp  1234 Jan 15 10:30 "_s) +
           name;
}

// A listing as vsftpd gives it for "LIST -la": a total line and the folder's own entries first.
QString listing(const QStringList &entries)
{
    // Even with no entries this gives three lines. They must count as nothing, so listing({})
    // stands for an empty folder although the text is not empty.
    QStringList lines{u"total 12"_s, unixLine(u"."_s, true), unixLine(u".."_s, true)};
    lines << entries;
    return lines.join(u"\r\n"_s) + u"\r\n"_s;
}

// A first section of a download of urlText, with no connection: the listing arrives as the data
// connection would hand it over.
struct ListingRun
{
    explicit ListingRun(const QString &urlText) : url(urlText), section(&owner, 1)
    {
        section.Setup(0, &url, &proxy, 0);
    }
    // The order of the members matters: folders and services exist before the owner and the
    // section are built and outlast them. The section comes last, as it is given pointers to
    // owner, url and proxy.
    TestFolders folders;
    FakeServices services;
    FakeFTPSectionOwner owner;
    TURL url;
    TProxySettings proxy;
    TDownloadFTPSection section;
};

} // namespace

TEST(FTPFolderListing, AListingDuringATransferDecidesBetweenFileFolderAndEntries)
{
    const QString folder = u"ftp://127.0.0.1/pub/folder/"_s;
    struct Case
    {
        const char *name;
        QString url;
        QStringList entries;
        bool allFromFolder;
        // What ProcessListing returns: the number of entries without the total line, "." and "..".
        // It is also returned when nothing is decided yet, as in the last row with 2.
        qint32 count;
        QString document; // the URL's document afterwards
        QStringList restartedWith;
        QStringList addedFiles;
    };
    // The name in the URL is looked for first, even when a closing slash asked for a folder; in
    // that case the slash is dropped. A single other entry restarts the download with its URL,
    // with "my file.zip" encoded as my%20file.zip. When everything is wanted from the folder, that
    // entry is added to the list instead.
    const std::vector<Case> cases = {
        {"the wanted file",
         u"ftp://127.0.0.1/pub/file.bin"_s,
         {unixLine(u"file.bin"_s)},
         false,
         1,
         u"/pub/file.bin"_s,
         {},
         {}},
        {"the wanted file asked as a folder",
         u"ftp://127.0.0.1/pub/file.bin/"_s,
         {unixLine(u"file.bin"_s)},
         false,
         1,
         u"/pub/file.bin"_s,
         {},
         {}},
        {"one other file",
         folder,
         {unixLine(u"my file.zip"_s)},
         false,
         1,
         u"/pub/folder/"_s,
         {folder + u"my%20file.zip"_s},
         {}},
        {"one subfolder",
         folder,
         {unixLine(u"sub"_s, true)},
         false,
         1,
         u"/pub/folder/"_s,
         {folder + u"sub"_s},
         {}},
        {"one other file, all from the folder",
         folder,
         {unixLine(u"a.zip"_s)},
         true,
         1,
         u"/pub/folder/"_s,
         {},
         {folder + u"a.zip"_s}},
        {"several entries wait for the whole listing",
         folder,
         {unixLine(u"a.zip"_s), unixLine(u"b.zip"_s)},
         false,
         2,
         u"/pub/folder/"_s,
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListingRun run(c.url);
        run.owner.allFromFolder = c.allFromFolder;
        // Starts above zero, so that the reset checked at the end can be seen.
        run.owner.errors = 3;
        EXPECT_EQ(run.section.ProcessListing(listing(c.entries), true), c.count);
        EXPECT_EQ(run.url.Document, c.document);
        EXPECT_EQ(run.url.URL.endsWith(u'/'), c.document.endsWith(u'/'));
        EXPECT_EQ(run.owner.restartURLs, c.restartedWith);
        // value(0) gives an empty list when nothing was added, so one comparison serves all rows.
        EXPECT_EQ(run.owner.folderFiles.value(0), c.addedFiles);
        EXPECT_EQ(run.owner.deletedFromList, c.addedFiles.isEmpty() ? 0 : 1);
        EXPECT_TRUE(run.owner.stops.isEmpty());
        // A listing arrived: the transfer's errors start again.
        EXPECT_EQ(run.owner.errors, 0);
    }
}

TEST(FTPFolderListing, AnEmptyFolderIsReportedMissingOnTheNextTick)
{
    // Three forms of nothing: no text at all, a listing with just the folder's own entries, and a
    // server's error line that came in place of a listing.
    for (const QString &text : {QString(), listing({}), u"550 /pub/folder: No such file or directory"_s}) {
        SCOPED_TRACE(text.toStdString());
        ListingRun run(u"ftp://127.0.0.1/pub/folder/"_s);
        run.owner.mayShowDialogs = true;
        EXPECT_EQ(run.section.ProcessListing(text, true), 0);
        // ProcessListing only notes the empty folder. The stop and the message belong to the tick,
        // and the second tick below must not repeat them.
        EXPECT_TRUE(run.owner.stoppedWithError.isEmpty());
        run.section.OnTick();
        EXPECT_EQ(run.owner.stoppedWithError, QList<bool>{false});
        EXPECT_TRUE(run.owner.logged(TLogKind::Error, u"7.20054. 7.20063"_s))
            << run.owner.logText().toStdString();
        EXPECT_EQ(run.services.MainWindow.callsStartingWith(u"ShowMessageBoxDontAsk"_s).size(), 1);
        run.section.OnTick();
        EXPECT_EQ(run.owner.stoppedWithError.size(), 1);
    }
    // A file path with nothing listed is left to the size and retrieval steps.
    ListingRun file(u"ftp://127.0.0.1/pub/file.bin"_s);
    // Without a closing slash the URL names a file, so an empty listing proves nothing and the
    // tick has to leave the download running.
    EXPECT_EQ(file.section.ProcessListing(listing({}), true), 0);
    file.section.OnTick();
    EXPECT_TRUE(file.owner.stoppedWithError.isEmpty());
}

TEST(FTPFolderListing, AFolderOfSeveralEntriesIsDownloadedOfferedOrStopped)
{
    const QString folder = u"ftp://127.0.0.1/pub/folder/"_s;
    // Expected in the order of the listing. A percent sign in a name is encoded, so "100%.txt"
    // becomes 100%25.txt, and the subfolder is given without a closing slash.
    const QStringList urls{folder + u"a.zip"_s, folder + u"sub"_s,
                           u"ftp://127.0.0.1/pub/folder/100%25.txt"_s};
    const QString text = listing({unixLine(u"a.zip"_s), unixLine(u"sub"_s, true), unixLine(u"100%.txt"_s)});
    struct Case
    {
        const char *name;
        bool allFromFolder;
        bool automatic;
        QList<int> answers;
        bool tickBox;
        qint32 result;
        QList<bool> added; // the all-from-folder flag of AddFolderFiles, when called
        bool offered;
        // Ticking the box switches the automatic option on for both 6 and 7. After a cancel the
        // tick is ignored and the option stays off.
        bool automaticAfter;
        bool asked;
    };
    const std::vector<Case> cases = {
        {"the download takes all", true, false, {}, false, 3, {true}, false, false, false},
        {"the options take all", false, true, {}, false, 3, {false}, false, true, false},
        {"the user takes all", false, false, {6}, false, 3, {true}, false, false, true},
        {"the user takes all and asks no more", false, false, {6}, true, 3, {true}, false, true, true},
        {"the user picks from the list", false, false, {7}, false, 3, {}, true, false, true},
        {"the user picks and asks no more", false, false, {7}, true, 3, {}, true, true, true},
        {"the user cancels", false, false, {2}, true, 0, {}, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListingRun run(folder);
        run.owner.allFromFolder = c.allFromFolder;
        run.owner.options.UseAutoFullDownloadFTPFolder = c.automatic;
        run.services.MainWindow.MessageBoxAnswers = c.answers;
        run.services.MainWindow.TickDontAskBox = c.tickBox;
        // The flag is false here, so three entries lead to a decision instead of a wait. A cancel
        // returns 0 although the folder has entries.
        EXPECT_EQ(run.section.ProcessListing(text, false), c.result);
        EXPECT_EQ(run.owner.folderFilesAll, c.added);
        if (!c.added.isEmpty()) {
            EXPECT_EQ(run.owner.folderFiles.value(0), urls);
        }
        // The list to pick from goes through this file, with CRLF after each URL including the
        // last. When nothing is offered it must not be left behind.
        const QString listFile = AppContext().DataDir + u"ftpf.txt"_s;
        const QStringList imports = run.services.MainWindow.callsStartingWith(u"ImportUrls"_s);
        EXPECT_EQ(imports.size(), c.offered ? 1 : 0);
        if (c.offered) {
            EXPECT_TRUE(imports.value(0).contains(listFile)) << imports.value(0).toStdString();
            EXPECT_TRUE(imports.value(0).contains(run.owner.folderTarget));
            QFile file(listFile);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(file.readAll()), urls.join(u"\r\n"_s) + u"\r\n"_s);
        } else {
            EXPECT_FALSE(QFile::exists(listFile));
        }
        EXPECT_EQ(run.owner.deletedFromList, c.result ? 1 : 0);
        // After a cancel the download is stopped once, with false; when the files were taken or
        // offered it leaves the list instead and no stop is recorded.
        EXPECT_EQ(run.owner.stops, c.result ? QList<bool>{} : QList<bool>{false});
        EXPECT_EQ(run.owner.options.UseAutoFullDownloadFTPFolder, c.automaticAfter);
        const QStringList questions = run.services.MainWindow.callsStartingWith(u"ShowMessageBoxDontAsk"_s);
        ASSERT_EQ(questions.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_TRUE(questions[0].contains(u"REPLACE RENAME CANCEL"_s)) << questions[0].toStdString();
        }
    }
}

TEST(FTPFolderListing, TheLineOfTheWantedNameIsPickedOutOfALongAnswer)
{
    ListingRun run(u"ftp://127.0.0.1/pub/file.bin"_s);
    const QString text =
        listing({unixLine(u"file.bin.sig"_s), unixLine(u"FILE.BIN"_s), unixLine(u"other"_s)});
    QString signatureOnly = listing({unixLine(u"file.bin.sig"_s)});
    QString picked = text;
    // Only an answer to a listing of that very name.
    run.section.SendCommand(u"LIST -la"_s);
    // The text does hold a similar name, but the last command was a plain LIST, so the section
    // must not pick from it.
    EXPECT_FALSE(run.section.FindEntryLine(picked, u"file.bin"_s));
    run.section.SendCommand(u"LIST -la file.bin"_s);
    EXPECT_FALSE(run.section.FindEntryLine(picked, u"missing.bin"_s));
    // A failed search has to leave the text alone, because the caller may still need the whole
    // answer.
    EXPECT_EQ(picked, text);
    // A name in other letters, or a longer name, is another file with another size.
    EXPECT_FALSE(run.section.FindEntryLine(picked, u"file.bin"_s));
    EXPECT_EQ(picked, text);
    EXPECT_FALSE(run.section.FindEntryLine(signatureOnly, u"file.bin"_s));
    // Ends with the wanted name but has no blank before it, so it belongs to a longer name. The
    // folder line below has the right name and is refused for its type.
    QString withoutBlank = u"xfile.bin\r\n"_s;
    EXPECT_FALSE(run.section.FindEntryLine(withoutBlank, u"file.bin"_s));
    QString folderOfTheName = listing({unixLine(u"file.bin"_s, true)});
    EXPECT_FALSE(run.section.FindEntryLine(folderOfTheName, u"file.bin"_s));
    QString withTheName =
        listing({unixLine(u"file.bin.sig"_s), unixLine(u"file.bin"_s), unixLine(u"other"_s)});
    EXPECT_TRUE(run.section.FindEntryLine(withTheName, u"file.bin"_s));
    // On success the text is replaced by the one line, without its line end, so the size read from
    // it cannot be that of file.bin.sig.
    EXPECT_EQ(withTheName, unixLine(u"file.bin"_s));
}
