// The list's archive commands on real archives (unpacking, testing), the ZIP preview of a download being
// fetched, the size query and the maximum-downloads menu, all through the window's actions.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "mainwindow/MainToolBar.h"
#include "ModalScript.h"
#include "RarFixtures.h"
#include "TestBytes.h"
#include "ZipFixtures.h"
#include "downloads/MyNodes.h"
#include "fakes/RecordingLauncher.h"
#include "foundation/Language.h"
#include "mainwindow/ArchiveCommands.h"
#include "mainwindow/ListCommands.h"

using namespace Qt::StringLiterals;

namespace {

// The two sizes add up to 3000 + 5000 = 8000, the byte total that the unpack's closing box is
// expected to name. Change a size or add a member and those expected texts must change too.
const std::vector<ZipMember> PackMembers{{QStringLiteral("one.txt"), QByteArray(3000, 'a')},
                                         {QStringLiteral("sub/two.bin"), QByteArray(5000, 'b'), false}};

// The fixture builds a fresh main window per test with its own folder root. The tests add rows,
// write archives under downloads(), select rows and trigger the window's real actions, then
// compare message boxes and files.
class ArchiveCommands : public ::testing::Test
{
protected:
    ArchiveCommands() : form(created.form())
    {
        form.show();
        form.activateWindow();
    }

    // Ends in a slash, so callers append a file name directly. It builds the path without making
    // the folder, which the missing-archive test relies on.
    QString downloads() const { return created.folders.root() + QStringLiteral("downloads/"); }
    // The bytes of an archive the zip tool made of three texts; empty when it could not be made.
    QByteArray threeTextsByTheZipTool() const
    {
        // The tool's archive lies beside the downloads folder, not in it, so the tests work on a
        // changed copy of its bytes.
        const QString original = created.folders.root() + QStringLiteral("original.zip");
        if (!writeZipToolArchive(original, {{QStringLiteral("one.txt"), QByteArray(3000, 'a')},
                                            {QStringLiteral("two.txt"), QByteArray(200, 'b')},
                                            {QStringLiteral("three.txt"), QByteArray(300, 'c')}}))
            return {};
        return fileContent(original);
    }
    // Adds a row to list 1 and names its file, but puts nothing on disk; a test that needs the
    // archive writes it afterwards. Without a name the row keeps the one addDownload gave it.
    // Tests hold the returned reference while they add further rows.
    TDownloadFileData &add(quint8 state, const QString &fileName = QString())
    {
        TDownloadFileData &download = addDownload(form, 1, state);
        if (!fileName.isEmpty())
            download.FileName = downloads() + fileName;
        return download;
    }
    // A finished row whose ZIP really exists under that name. The members default to PackMembers,
    // which expectUnpacked compares against.
    TDownloadFileData &finishedZip(const QString &fileName, const std::vector<ZipMember> &members = PackMembers)
    {
        TDownloadFileData &download = add(StateDownloaded, fileName);
        // The name may carry a subfolder, as "here/Pack.Zip" does, so the path is made before the
        // archive is written.
        QDir().mkpath(QFileInfo(download.FileName).absolutePath());
        // EXPECT and not ASSERT: a fatal googletest assertion returns without a value, which a
        // function returning a reference cannot do.
        EXPECT_TRUE(writeZipArchive(download.FileName, members));
        return download;
    }
    void select(const QList<const TDownloadFileData *> &rows) { selectDownloads(form, rows); }
    QString text(int id) const { return form.MainText(id); }
    // Fills the placeholders of a program text, so the expected boxes are built from the same
    // texts the window uses and hold in whatever language is loaded.
    QString text(int id, const QString &p1, const QString &p2 = {}) const
    {
        return FormatTemplate(text(id), p1, p2);
    }
    // The folder must end in a slash, since member names are appended as they are; "sub/two.bin"
    // thereby checks that subfolders are made too.
    void expectUnpacked(const QString &folder) const
    {
        // Compared inside EXPECT_TRUE so that a mismatch prints the path instead of thousands of
        // bytes.
        for (const ZipMember &member : PackMembers)
            EXPECT_TRUE(fileContent(folder + member.name) == member.data) << (folder + member.name).toStdString();
    }

    // Declared before form, because members are initialised in this order and form refers to the
    // window that created owns.
    CreatedForm created;
    TMainForm &form;
};

} // namespace

TEST_F(ArchiveCommands, TheCommandsFollowTheOneSelectedFinishedArchive)
{
    // The test writes none of these four files, so the commands have to be decided from the row's
    // state and file name. The capitals in "pack.ZIP" check that the extension is matched without
    // regard to case.
    const TDownloadFileData &zip = add(StateDownloaded, QStringLiteral("pack.ZIP"));
    const TDownloadFileData &rar = add(StateDownloaded, QStringLiteral("pack.rar"));
    const TDownloadFileData &unfinished = add(StatePaused, QStringLiteral("part.zip"));
    const TDownloadFileData &plain = add(StateDownloaded, QStringLiteral("plain.txt"));
    const struct
    {
        const char *what;
        QList<const TDownloadFileData *> rows;
        bool unpack, testZip, testRar;
        // 0 marks a case whose submenu stays hidden; its caption is then not checked.
        int menuCaption;
    } cases[] = {
        {"a ZIP in capitals", {&zip}, true, true, false, 11235},
        {"a RAR", {&rar}, true, false, true, 11236},
        {"an unfinished ZIP", {&unfinished}, false, false, false, 0},
        {"no archive", {&plain}, false, false, false, 0},
        {"two archives", {&zip, &rar}, false, false, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        select(c.rows);
        // Emitting the signal runs what is connected to it without opening the menu, which would
        // otherwise wait for the user.
        emit form.ListCommands->ListViewPopupMenu->aboutToShow();
        for (QAction *action : {form.Archives->UnZIPToHereAction, form.Archives->UnZIPToAction, form.Archives->UnZIPToFolderAction,
                                form.Archives->UnZIPToFolderAndOpenAction}) {
            EXPECT_EQ(action->isEnabled(), c.unpack) << action->objectName().toStdString();
            EXPECT_EQ(action->isVisible(), c.unpack) << action->objectName().toStdString();
        }
        EXPECT_EQ(form.Archives->TestZIPCommand->isEnabled(), c.testZip);
        EXPECT_EQ(form.Archives->TestRARAction->isEnabled(), c.testRar);
        EXPECT_EQ(form.Archives->ARCHIVEMenuItem->menuAction()->isVisible(), c.unpack);
        if (c.menuCaption) {
            EXPECT_EQ(form.Archives->ARCHIVEMenuItem->title(), text(c.menuCaption));
        }
    }
    // The loop ended with two archives selected, for which no folder can be named. With pack.ZIP
    // alone, the folder offered is the archive's path without its extension: downloads/pack.
    select({&zip});
    EXPECT_EQ(form.Archives->UnZIPToFolderAction->text(), text(11238, downloads() + QStringLiteral("pack")));
    EXPECT_EQ(form.Archives->UnZIPToFolderAndOpenAction->text(), text(11255, downloads() + QStringLiteral("pack")));
    EXPECT_TRUE(form.ListCommands->ListViewPopupMenu->actions().contains(form.Archives->ARCHIVEMenuItem->menuAction()));
}

TEST_F(ArchiveCommands, UnpackingPutsTheMembersWhereTheCommandSays)
{
    // Takes the place of the desktop's opener and notes the addresses in Opened, so "and open it"
    // can be checked without a file manager starting.
    RecordingLauncher launcher;
    const QString chosen = created.folders.root() + QStringLiteral("chosen/");
    QDir().mkpath(chosen);
    const struct
    {
        const char *what;
        QAction *action;
        QString subfolder; // each case unpacks its own archive in a folder of its own
        QString target;    // relative to that folder
        bool opened;
    } cases[] = {
        {"here", form.Archives->UnZIPToHereAction, QStringLiteral("here/"), QString(), false},
        {"to the named folder", form.Archives->UnZIPToFolderAction, QStringLiteral("named/"), QStringLiteral("Pack/"), false},
        {"and open it", form.Archives->UnZIPToFolderAndOpenAction, QStringLiteral("open/"), QStringLiteral("Pack/"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The launcher outlives the cases, so an address noted in one would otherwise count in the
        // next.
        launcher.Opened.clear();
        const TDownloadFileData &archive = finishedZip(c.subfolder + QStringLiteral("Pack.Zip"));
        select({&archive});
        ModalScript script;
        c.action->trigger();
        // For the second case this is downloads/named/Pack/: the folder takes the archive's base
        // name with its capitals. Unpacking "here" has an empty target, so the members land beside
        // the archive.
        const QString folder = downloads() + c.subfolder + c.target;
        expectUnpacked(folder);
        // Two files and 3000 + 5000 = 8000 bytes. The whole list is compared, so an extra question
        // or warning also fails the test.
        EXPECT_EQ(script.Boxes, QStringList{text(14259, QStringLiteral("2"), QStringLiteral("8000"))});
        // The folder is opened without its trailing slash, hence chopped(1); the other two
        // commands must open nothing.
        EXPECT_EQ(launcher.Opened,
                  c.opened ? QList<QUrl>{QUrl::fromLocalFile(folder.chopped(1))} : QList<QUrl>{});
    }

    const TDownloadFileData &archive = finishedZip(QStringLiteral("chooser/pack.zip"));
    select({&archive});
    {
        // A script without Files cancels the folder dialog: the dialog is shown once, and no
        // closing box may follow because nothing was unpacked.
        ModalScript cancelled;
        form.Archives->UnZIPToAction->trigger();
        EXPECT_EQ(cancelled.FileDialogs.size(), 1);
        EXPECT_TRUE(cancelled.FileDialogs.value(0).endsWith(downloads() + QStringLiteral("chooser")))
            << "offered from the archive's folder: " << cancelled.FileDialogs.value(0).toStdString();
        EXPECT_TRUE(cancelled.Boxes.isEmpty());
    }
    ModalScript script;
    // The dialog's answer carries no trailing slash, as a chosen folder normally has none; the
    // members must still land inside it and not beside it under a joined name.
    script.Files = {chosen.chopped(1)};
    form.Archives->UnZIPToAction->trigger();
    expectUnpacked(chosen);

    // The same names and bytes as PackMembers, so expectUnpacked can check the RAR as well.
    const std::vector<RarMember> rarMembers{{"one.txt", PackMembers[0].data}, {"sub/two.bin", PackMembers[1].data}};
    const TDownloadFileData &rar = add(StateDownloaded, QStringLiteral("rar/Pack.RAR"));
    ASSERT_TRUE(writeBytes(rar.FileName, storedRarArchive(rarMembers)));
    select({&rar});
    form.Archives->UnZIPToFolderAction->trigger();
    expectUnpacked(downloads() + QStringLiteral("rar/Pack/"));
}

// Unpacking a RAR asks before it replaces a file, as unpacking a ZIP does.
TEST_F(ArchiveCommands, UnpackingARarAsksBeforeAFileIsReplaced)
{
    // The first two names already exist in the target folder with the user's content, the third
    // does not.
    const std::vector<RarMember> members{{"one.txt", "new one"}, {"two.txt", "new two"}, {"three.txt", "new three"}};
    const TDownloadFileData &rar = add(StateDownloaded, QStringLiteral("Pack.rar"));
    ASSERT_TRUE(writeBytes(rar.FileName, storedRarArchive(members)));
    ASSERT_TRUE(writeBytes(downloads() + QStringLiteral("one.txt"), "the user's one"));
    ASSERT_TRUE(writeBytes(downloads() + QStringLiteral("two.txt"), "the user's two"));
    select({&rar});
    ModalScript script;
    // Two answers are enough for three members, because three.txt replaces nothing and must not be
    // asked about.
    script.Questions = {QMessageBox::No, QMessageBox::Yes};
    form.Archives->UnZIPToHereAction->trigger();
    // The text takes the file name twice. The order of the list matters too: questions come in the
    // order of the members.
    EXPECT_EQ(script.QuestionTexts, (QStringList{text(14258, QStringLiteral("one.txt"), QStringLiteral("one.txt")),
                                                 text(14258, QStringLiteral("two.txt"), QStringLiteral("two.txt"))}));
    EXPECT_EQ(fileContent(downloads() + QStringLiteral("one.txt")), "the user's one");
    EXPECT_EQ(fileContent(downloads() + QStringLiteral("two.txt")), "new two");
    EXPECT_EQ(fileContent(downloads() + QStringLiteral("three.txt")), "new three");
    // The refused member is not counted: "new two" has 7 bytes and "new three" 9, which makes 2
    // files and 16 bytes.
    EXPECT_EQ(script.Boxes, QStringList{text(14259, QStringLiteral("2"), QStringLiteral("16"))});
}

TEST_F(ArchiveCommands, AMissingArchiveIsReportedAndNeverReachesTheArchiveTools)
{
    // The row says the download is finished while its file was never written, as when the user has
    // deleted it.
    const TDownloadFileData &gone = add(StateDownloaded, QStringLiteral("gone.zip"));
    select({&gone});
    for (QAction *action : {form.Archives->TestZIPCommand, form.Archives->UnZIPToHereAction}) {
        ModalScript script;
        action->trigger();
        EXPECT_EQ(script.Boxes, QStringList{text(14211, gone.FileName)}) << action->objectName().toStdString();
    }
    // The row only names a path below this folder, so the folder would exist only if a command had
    // made it.
    EXPECT_FALSE(QDir(downloads()).exists()) << "nothing was unpacked or made";
}

TEST_F(ArchiveCommands, TheTestsReportTheirOutcome)
{
    const TDownloadFileData &good = finishedZip(QStringLiteral("good.zip"));
    const TDownloadFileData &unreadable = add(StateDownloaded, QStringLiteral("text.zip"));
    ASSERT_TRUE(writeBytes(unreadable.FileName, "no archive"));
    const std::vector<RarMember> rarMembers{{"one.txt", QByteArray(3000, 'a')}, {"two.bin", QByteArray(5000, 'b')}};
    const QByteArray rarBytes = storedRarArchive(rarMembers);
    const TDownloadFileData &goodRar = add(StateDownloaded, QStringLiteral("good.rar"));
    ASSERT_TRUE(writeBytes(goodRar.FileName, rarBytes));
    const TDownloadFileData &cutRar = add(StateDownloaded, QStringLiteral("cut.rar"));
    // The last member holds 5000 bytes, so taking 2000 off the end cuts into its data and leaves
    // one.txt whole. The test then has to report a reason and not just that the file is no
    // archive.
    ASSERT_TRUE(writeBytes(cutRar.FileName, rarBytes.left(rarBytes.size() - 2000)));
    const struct
    {
        const TDownloadFileData *download;
        QAction *action;
        QString shown;
    } cases[] = {
        {&good, form.Archives->TestZIPCommand, text(14254, good.FileName)},
        {&unreadable, form.Archives->TestZIPCommand, text(14255, unreadable.FileName)},
        {&goodRar, form.Archives->TestRARAction, text(14254, goodRar.FileName)},
        {&cutRar, form.Archives->TestRARAction, text(14264, cutRar.FileName, QStringLiteral("CRC error, data damaged"))},
    };
    // The selection has to be set before the trigger, since the actions work on the selected row
    // and not on an argument.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.download->FileName.toStdString());
        select({c.download});
        ModalScript script;
        c.action->trigger();
        EXPECT_EQ(script.Boxes, QStringList{c.shown});
    }
}

// What an unpack leaves behind, and an archive of the 64-bit format, which is not read, are said with a
// warning: the members that stayed out by name and why, and the format as the reason, never damage.
TEST_F(ArchiveCommands, WhatAnUnpackOrATestCouldNotDoIsSaidWithAWarning)
{
    // Four of the five names lead out of the target folder by a parent step, a root or a drive.
    // Only safe.txt may be unpacked, hence 1 file and 4 bytes in the expected text.
    const TDownloadFileData &hostile = finishedZip(
        QStringLiteral("hostile.zip"), {{QStringLiteral("../up.txt"), "x"}, {QStringLiteral("a/../../up2.txt"), "x"},
                                        {QStringLiteral("/absolute.txt"), "x"}, {QStringLiteral("C:/drive.txt"), "x"},
                                        {QStringLiteral("safe.txt"), "safe"}});
    // The second record of the directory no longer starts with its signature.
    const TDownloadFileData &cut = finishedZip(QStringLiteral("cut.zip"));
    // PackMembers has two members, so the last PK\x01\x02 signature is that of the second
    // directory record. One byte is replaced and none removed, so the offsets in the archive stay
    // right and one.txt remains readable.
    const QByteArray bytes = fileContent(cut.FileName);
    QByteArray damaged = bytes;
    damaged[bytes.lastIndexOf("PK\x01\x02")] = 'X';
    ASSERT_TRUE(writeBytes(cut.FileName, damaged));
    const TDownloadFileData &byCount = add(StateDownloaded, QStringLiteral("count.zip"));
    ASSERT_TRUE(writeZip64Archive(byCount.FileName, Zip64Kind::ByCount, PackMembers));
    const TDownloadFileData &bySize = add(StateDownloaded, QStringLiteral("size.zip"));
    ASSERT_TRUE(writeZip64Archive(bySize.FileName, Zip64Kind::BySize, PackMembers));

    // Joins the count of unpacked files to the reasons below it. The box is compared as one whole
    // text, so the line breaks are part of the expectation.
    const QString leftOut = u"\r\n"_s + text(14265) + u"\r\n"_s;
    // Built in the order the members have in the archive, because the box lists them in that
    // order.
    QStringList outside;
    for (const char *name : {"../up.txt", "a/../../up2.txt", "/absolute.txt", "C:/drive.txt"})
        outside << text(14266, QLatin1String(name));
    QAction *unpack = form.Archives->UnZIPToFolderAction;
    QAction *test = form.Archives->TestZIPCommand;
    const struct
    {
        const TDownloadFileData *download;
        QAction *action;
        QString shown;
    } cases[] = {
        {&hostile, unpack, text(14259, u"1"_s, u"4"_s) + leftOut + outside.join(u"\r\n"_s)},
        {&cut, unpack, text(14259, u"1"_s, u"3000"_s) + leftOut + text(14269, u"1"_s, u"one.txt"_s)},
        {&byCount, test, text(14276, byCount.FileName)},
        {&bySize, test, text(14276, bySize.FileName)},
        {&byCount, unpack, text(14277, byCount.FileName)},
        {&bySize, unpack, text(14277, bySize.FileName)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.download->FileName.toStdString() + ' ' + c.action->objectName().toStdString());
        select({c.download});
        ModalScript script;
        QStringList captions;
        // Boxes keeps the texts only; this hook reads the window title while the box is still
        // there, so the caption can be compared as well.
        script.SeeBox = [&](const TMessageForm &box) { captions << box.windowTitle(); };
        c.action->trigger();
        EXPECT_EQ(script.Boxes, QStringList{c.shown});
        EXPECT_EQ(captions, QStringList{text(13053)});
    }
    EXPECT_EQ(fileContent(downloads() + u"hostile/safe.txt"_s), "safe");
    // From downloads/hostile/ both "../up.txt" and "a/../../up2.txt" would resolve to files
    // directly in downloads/, so a leak would show up here.
    EXPECT_EQ(QDir(downloads()).entryList({u"up*"_s}), QStringList{});
    EXPECT_EQ(fileContent(downloads() + u"cut/one.txt"_s), PackMembers[0].data);
    EXPECT_FALSE(QFileInfo::exists(downloads() + u"count"_s)) << "nothing is made of an archive that is not read";
    EXPECT_FALSE(QFileInfo::exists(downloads() + u"size"_s));
}

// An archive of the zip tool whose directory is damaged after its first entry: the test names that damage
// and the members it could not read as its reason, and the unpack's count reads right for one file.
TEST_F(ArchiveCommands, ADirectoryDamagedAfterItsFirstEntryIsTheTestsReasonAndTheUnpackCountsOneFile)
{
    const TDownloadFileData &cut = add(StateDownloaded, QStringLiteral("cut.zip"));
    const QByteArray original = threeTextsByTheZipTool();
    // The helper returns empty bytes when the zip tool could not make the archive; stopping here
    // keeps that from looking like a wrong message.
    ASSERT_FALSE(original.isEmpty());
    ASSERT_TRUE(writeBytes(cut.FileName, withDirectoryDamagedAfterFirstEntry(original)));
    // One selection serves both cases, as neither the test nor the unpack changes the row's file
    // here.
    select({&cut});
    const struct
    {
        QAction *action;
        // Of three entries the first is still read, so both texts speak of 2 members after
        // one.txt. The test gives this as the reason of its failure, the unpack as a remark below
        // its count of 1 file and 3000 bytes.
        QString shown;
    } cases[] = {
        {form.Archives->TestZIPCommand, text(14264, cut.FileName, text(14269, u"2"_s, u"one.txt"_s))},
        {form.Archives->UnZIPToFolderAction,
         text(14259, u"1"_s, u"3000"_s) + u"\r\n"_s + text(14265) + u"\r\n"_s + text(14269, u"2"_s, u"one.txt"_s)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action->objectName().toStdString());
        ModalScript script;
        c.action->trigger();
        EXPECT_EQ(script.Boxes, QStringList{c.shown});
        // Catches a count put into a plural text without choosing the singular form for one file.
        EXPECT_FALSE(script.Boxes.join(u' ').contains(u"1 files"_s));
    }
    EXPECT_EQ(fileContent(downloads() + u"cut/one.txt"_s), QByteArray(3000, 'a'));
}

// A directory damaged at its very first record names no member, yet the end record counts three: the test
// and the unpack give that damage as their reason, never "no files".
TEST_F(ArchiveCommands, ADirectoryDamagedAtItsFirstRecordIsTheReasonOfTheTestAndTheUnpack)
{
    const TDownloadFileData &cut = add(StateDownloaded, QStringLiteral("first.zip"));
    QByteArray bytes = threeTextsByTheZipTool();
    ASSERT_FALSE(bytes.isEmpty());
    // The first signature this time, where the test above damages what follows it: the directory
    // cannot be read from its start and no member name is available for the message.
    bytes[bytes.indexOf("PK\x01\x02")] = 'X';
    ASSERT_TRUE(writeBytes(cut.FileName, bytes));
    select({&cut});
    // Three is the count of the tool's archive, which now comes from the end record alone.
    const QString reason = text(14268, u"3"_s);
    for (QAction *action : {form.Archives->TestZIPCommand, form.Archives->UnZIPToFolderAction}) {
        SCOPED_TRACE(action->objectName().toStdString());
        ModalScript script;
        action->trigger();
        // Fatal, because the next line reads the first box.
        ASSERT_EQ(script.Boxes.size(), 1);
        EXPECT_TRUE(script.Boxes[0].contains(reason)) << script.Boxes[0].toStdString();
    }
}

// The damaged member goes to the download, which offers to fetch it again; a failed unpack gets there
// through its offer to test the archive.
TEST_F(ArchiveCommands, ADamagedMemberIsHandedToTheDownloadForRepair)
{
    // The search for the second member's raw bytes below needs them unpacked in the archive;
    // random content keeps the match from falling on some other place.
    const std::vector<ZipMember> members{{QStringLiteral("one.txt"), QByteArray(3000, 'a'), false},
                                         {QStringLiteral("two.bin"), randomBytes(4000, 2), false}};
    TDownloadFileData &download = finishedZip(QStringLiteral("damaged.zip"), members);
    QByteArray bytes = fileContent(download.FileName);
    // 100 bytes into the member's data, so its header stays intact and the damage is in the
    // content. XOR with a nonzero value is certain to change the byte, whatever it was.
    const qsizetype damagedAt = bytes.indexOf(members[1].data) + 100;
    bytes[damagedAt] = char(bytes[damagedAt] ^ 0x5A);
    ASSERT_TRUE(writeBytes(download.FileName, bytes));
    // The row has to look like a complete, resumable download of just this size, because the
    // repair works out from these fields what to fetch again.
    download.Size = bytes.size();
    download.DownloadedSize = bytes.size();
    download.ResumeMode = ResumeSupported;
    select({&download});
    {
        // Declining comes first: it leaves the file in place for the second part, whereas
        // accepting moves it away.
        ModalScript declined;
        declined.Answers = {false};
        form.Archives->TestZIPCommand->trigger();
        EXPECT_EQ(declined.Boxes.size(), 1) << "the download's question only";
        EXPECT_TRUE(QFile::exists(download.FileName)) << "declined: the file stays";
    }

    ModalScript script;
    // The first yes accepts the offer to test the archive after the failed unpack, the second the
    // download's own question about repair.
    script.Answers = {true, true};
    form.Archives->UnZIPToHereAction->trigger();
    ASSERT_EQ(script.Boxes.size(), 2);
    EXPECT_TRUE(script.Boxes[0].endsWith(text(14262))) << script.Boxes[0].toStdString();
    EXPECT_FALSE(QFile::exists(download.FileName));
    EXPECT_TRUE(QFile::exists(download.FileName + QStringLiteral(".QKF"))) << "the file waits for its repair";
    // The sound bytes stay counted and only a part is to be fetched again, so the value lies
    // strictly between nothing and the full size.
    EXPECT_GT(download.DownloadedSize, 0);
    EXPECT_LT(download.DownloadedSize, download.Size);
}

TEST_F(ArchiveCommands, TheZipPreviewAsksBeforeTenThousandFetchedBytesAreLost)
{
    // The limit is tested from both sides: 9999 fetched bytes are dropped without a question,
    // 10000 are asked about, and then the answer decides.
    const struct
    {
        qint64 fetched;
        QList<bool> answers;
        bool asked, restarted;
    } cases[] = {
        {9999, {}, false, true},
        {10000, {false}, true, false},
        {10000, {true}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fetched << " bytes, answers " << c.answers.size());
        // A new row per case, so the ZIPMode and byte count left by the case before have no
        // influence.
        TDownloadFileData &download = add(StatePaused, QStringLiteral("fetching.zip"));
        download.SetURL(QStringLiteral("http://127.0.0.1/fetching.zip"));
        download.Size = 50000;
        download.DownloadedSize = c.fetched;
        select({&download});
        EXPECT_TRUE(form.Archives->ZIPPreviewAction->isEnabled());
        EXPECT_EQ(form.Archives->ZIPPreviewAction->text(), text(11226));
        ModalScript script;
        script.Answers = c.answers;
        form.Archives->ZIPPreviewAction->trigger();
        EXPECT_EQ(script.Boxes, c.asked ? QStringList{text(14146)} : QStringList{});
        // 2 is the mode a restarted preview sets; a declined question must leave both the mode and
        // the fetched bytes as they were.
        EXPECT_EQ(download.ZIPMode, c.restarted ? 2 : 0);
        EXPECT_EQ(download.DownloadedSize, c.restarted ? 0 : c.fetched);
    }

    // The command is greyed for an unfinished download that is no ZIP, but hidden altogether once
    // a ZIP is finished.
    const TDownloadFileData &plain = add(StatePaused, QStringLiteral("plain.bin"));
    select({&plain});
    EXPECT_TRUE(form.Archives->ZIPPreviewAction->isVisible());
    EXPECT_FALSE(form.Archives->ZIPPreviewAction->isEnabled()) << "no ZIP";
    const TDownloadFileData &finished = add(StateDownloaded, QStringLiteral("done.zip"));
    select({&finished});
    EXPECT_FALSE(form.Archives->ZIPPreviewAction->isVisible());
}

TEST_F(ArchiveCommands, TheSizeQueryAsksOnlyForRowsThatKnowNothingYet)
{
    // Only these two qualify. Each of the other four is ruled out by one thing: a known size,
    // bytes already fetched, the trash or the error state.
    TDownloadFileData &paused = add(StatePaused);
    TDownloadFileData &waiting = add(StateQueued);
    TDownloadFileData &sized = add(StatePaused);
    sized.Size = 100;
    TDownloadFileData &holding = add(StatePaused);
    holding.DownloadedSize = 10;
    const TDownloadFileData &trashed = addDownload(form, TReservedNodeID::Trash, StatePaused);
    const TDownloadFileData &failed = add(StateError);

    // None of these rows qualifies, so the command is off; below, a mixed selection enables it and
    // the rows that do not qualify are left out of the request.
    select({&trashed, &sized, &holding, &failed});
    EXPECT_FALSE(form.Archives->GetSizeAction->isEnabled());

    select({&paused, &sized, &waiting, &trashed});
    ASSERT_TRUE(form.Archives->GetSizeAction->isEnabled());
    // Forgets the duties noted while the rows were set up, so the comparison sees this command's
    // call alone.
    created.list->Duties.clear();
    form.Archives->GetSizeAction->trigger();
    // Each number is followed by a space, the last one too: rows 7 and 8 would give "7 8 ".
    const QString ids = QStringLiteral("%1 %2 ").arg(paused.ID).arg(waiting.ID);
    EXPECT_EQ(created.list->Duties, QStringList{QStringLiteral("StartByIDs(%1, false, true)").arg(ids)});
}

TEST_F(ArchiveCommands, TheMaximumDownloadsMenuSavesAndActsOnlyOnAChange)
{
    form.ProgrammOptions->MaxNumberSimultaneouslyDownloads = 3;
    const QString setting = QStringLiteral("MaxNumberSimultaneouslyDownloads");
    // A marker no menu item could store. If choosing the value already in force wrote the setting,
    // the marker would be gone.
    AppSettingsStore().WriteSetting(setting, QStringLiteral("unsaved"));
    const auto item = [&](int value) {
        return form.MainToolBar->MaxDownloadsPopupMenu->findChild<QAction *>(QStringLiteral("MaxDownloadsMenuItem%1").arg(value));
    };

    form.MainToolBar->MaxNumberSimultaneouslyDownloadsAction->trigger();
    EXPECT_TRUE(form.MainToolBar->MaxDownloadsPopupMenu->isVisible());
    EXPECT_TRUE(item(3)->isChecked());
    EXPECT_FALSE(item(4)->isChecked());
    form.MainToolBar->MaxDownloadsPopupMenu->hide();

    // The cases build on each other and must keep this order. From 3, choosing 3 changes nothing;
    // going down to 2 saves and enforces the lower limit on running downloads; going up to 5 saves
    // and asks for a queue pass, since more may start.
    const struct
    {
        int chosen;
        QString stored;
        bool enforced;
        QStringList queuePasses;
    } cases[] = {
        {3, QStringLiteral("unsaved"), false, {}},
        {2, QStringLiteral("2"), true, {}},
        {5, QStringLiteral("5"), false, {QStringLiteral("Schedule(0, -999)")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen);
        created.list->Duties.clear();
        created.list->Requests.clear();
        item(c.chosen)->trigger();
        EXPECT_EQ(form.ProgrammOptions->MaxNumberSimultaneouslyDownloads, c.chosen);
        EXPECT_EQ(created.setting(setting), c.stored);
        EXPECT_EQ(created.list->Duties.contains(QStringLiteral("EnforceMaxDownloads")), c.enforced);
        EXPECT_EQ(created.list->Requests, c.queuePasses);
        EXPECT_TRUE(item(c.chosen)->isChecked());
    }
    // 5 is the last value chosen in the loop, so the hint must follow a change made from the menu.
    EXPECT_TRUE(form.MainToolBar->MaxNumberSimultaneouslyDownloadsAction->toolTip().endsWith(QStringLiteral(" 5")));
}

TEST_F(ArchiveCommands, ADamagedMemberIsOfferedForRepair)
{
    std::vector<ZipMember> members{{QStringLiteral("one.bin"), randomBytes(6000, 4), false},
                                   {QStringLiteral("two.bin"), randomBytes(6000, 5), false}};
    TDownloadFileData &download = finishedZip(QStringLiteral("damaged.zip"), members);
    QByteArray archive = fileContent(download.FileName);
    archive[archive.indexOf(members[1].data) + 100] ^= 0x55;
    ASSERT_TRUE(writeBytes(download.FileName, archive));
    download.Size = archive.size();
    download.DownloadedSize = archive.size();
    download.ResumeMode = ResumeSupported;
    select({&download});

    // No answers are given, and the script's default accepts the repair, as the state checked
    // below shows.
    ModalScript script;
    form.Archives->TestZIPCommand->trigger();
    ASSERT_EQ(script.Boxes.size(), 1);
    const QString question = text(14252);
    // Only the text before the second placeholder is compared, with 1 filled in as the first
    // value; what follows depends on figures this test does not work out.
    EXPECT_TRUE(script.Boxes.first().startsWith(FormatTemplate(question.left(question.indexOf("%2")), QStringLiteral("1"))));
    EXPECT_FALSE(QFileInfo::exists(download.FileName));
    // The waiting file may be longer than the archive, so only its first archive.size() bytes are
    // compared. They still hold the damage, because nothing has been fetched yet.
    EXPECT_EQ(fileContent(download.FileName + QStringLiteral(".QKF")).left(archive.size()), archive);
    // The count drops by more than the member's 6000 data bytes, so the damaged member is fetched
    // again as a whole and not just its one bad byte.
    EXPECT_LT(download.DownloadedSize, archive.size() - 6000);
    EXPECT_EQ(download.State, StateQueued);
}

TEST_F(ArchiveCommands, TheToolbarTwinOfTheZipPreviewFollowsItsStateAndHintAndStaysOnTheToolbar)
{
    // The stored choice of buttons has to be in place before RebuildToolBar, which lays out the
    // toolbar from it.
    form.Settings->WriteSetting(QStringLiteral("ToolButtons"), QStringLiteral("119 "));
    form.MainToolBar->RebuildToolBar();
    QAction *twin = form.Archives->ZIPPreviewActionTB;
    ASSERT_TRUE(form.MainToolBar->ToolBar->actions().contains(twin)) << "the toolbar takes the real command";

    TDownloadFileData &fetching = add(StatePaused, QStringLiteral("fetching.zip"));
    fetching.SetURL(QStringLiteral("http://127.0.0.1/fetching.zip"));
    fetching.Size = 50000;
    select({&fetching});
    EXPECT_TRUE(twin->isEnabled());
    // The hint is the menu command's text without its mnemonic mark, which would be shown as a
    // stray character in a tooltip.
    EXPECT_EQ(twin->toolTip(), WithoutMnemonic(text(11226)));
    ModalScript script;
    twin->trigger();
    EXPECT_EQ(fetching.ZIPMode, 2) << "the twin runs the preview";

    // For a finished ZIP the menu's command disappears, but the twin is only disabled, so the
    // toolbar does not shift as the selection changes.
    const TDownloadFileData &finished = add(StateDownloaded, QStringLiteral("done.zip"));
    select({&finished});
    EXPECT_FALSE(twin->isEnabled());
    EXPECT_TRUE(twin->isVisible()) << "hidden is only the menu's command";
}
