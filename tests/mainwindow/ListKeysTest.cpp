/*
 * Key presses are sent to the main window's download list, and their effects are read from the
 * clipboard, the message boxes, the recorded list duties and the rows. The fixture shows and
 * focuses the list, then puts a fake picker in place of the input box, so that a test can answer
 * it beforehand. Checksums are computed in the background: a test presses the key, waits until the
 * reader is idle and then waits for the box. A ModalScript has to exist before the key is pressed,
 * since it collects and answers the boxes shown during its life.
 */
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "ModalScript.h"
#include "ScriptedServer.h"
#include "dialogs/FileInfoF.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/Clock.h"
#include "fakes/FakeDialogPickers.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/ListChecksums.h"

namespace {

// The MD5 digest of the three bytes "abc", which several tests write to a file.
const QString AbcMD5 = QStringLiteral("900150983cd24fb0d6963f7d28e17f72");

// The program's window with the list focused and an input box that the test answers.
class ListKeys : public ::testing::Test
{
protected:
    // The pickers are declared before created, so they exist when the window's parts are put
    // together.
    ListKeys()
        : created({}, {}, false, {}, [this](TMainFormParts &parts) { parts.Pickers = pickers; }),
          form(created.form())
    {
        form.show();
        form.activateWindow();
        form.DownloadView->ListView->setFocus();
        // The clipboard belongs to the whole process, so text left by an earlier test could pass
        // for a copied digest.
        QGuiApplication::clipboard()->clear();
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(form.DownloadView->ListView, Qt::Key(key), modifiers);
    }
    // A finished download of the file, alone selected.
    TDownloadFileData &finished(const QString &file)
    {
        // The file name is set before the selection, so whatever reacts to the selection already
        // sees the final file.
        TDownloadFileData &download = addDownload(form, 1, StateDownloaded);
        download.FileName = file;
        selectDownloads(form, {&download});
        return download;
    }
    // This tells only that the reading has ended; the box may come later, so tests that need the
    // box wait for it separately.
    bool computed() { return waitUntil([this] { return !form.DownloadView->Checksums->Busy(); }); }
    QString text(int id) const { return form.MainText(id); }

    std::shared_ptr<FakeDialogPickers> pickers = std::make_shared<FakeDialogPickers>();
    CreatedForm created;
    TMainForm &form;
};

} // namespace

TEST_F(ListKeys, ChecksumKeysCopyTheDigestOfAFinishedFileOnly)
{
    const QString abc = created.folders.writeFile("abc.txt", "abc");
    TDownloadFileData &unfinished = addDownload(form);
    unfinished.FileName = abc;
    // The file exists and is readable, so only the download's unfinished state can keep the key
    // from working.
    selectDownloads(form, {&unfinished});
    {
        ModalScript boxes;
        press(Qt::Key_D, Qt::ControlModifier);
        EXPECT_FALSE(form.DownloadView->Checksums->Busy());
        EXPECT_TRUE(boxes.Boxes.isEmpty());
    }
    EXPECT_EQ(form.ClipboardText(), "");

    const QString gone = created.folders.root() + "gone.bin";
    finished(gone);
    {
        ModalScript boxes;
        press(Qt::Key_D, Qt::ControlModifier);
        // A finished download whose file is gone gives one box with the full path.
        EXPECT_EQ(boxes.Boxes, QStringList{text(14211).replace("%1", gone)});
    }

    struct Case
    {
        const char *name;
        int key;
        QString digest;
    };
    const Case cases[] = {
        {"Ctrl+D: MD5", Qt::Key_D, AbcMD5},
        {"Ctrl+1: SHA-1", Qt::Key_1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"Ctrl+2: SHA-256", Qt::Key_2, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    finished(abc);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new script for each case starts with no boxes, so the wait below cannot end on the box
        // of the case before.
        ModalScript boxes;
        press(c.key, Qt::ControlModifier);
        ASSERT_TRUE(computed());
        ASSERT_TRUE(waitUntil([&] { return !boxes.Boxes.isEmpty(); }));
        EXPECT_EQ(boxes.Boxes, QStringList{text(12196).replace("%1", c.digest)});
        EXPECT_EQ(form.ClipboardText(), c.digest);
    }
}

TEST_F(ListKeys, CtrlMComparesTheTypedDigestTrimmedAndInAnyCase)
{
    finished(created.folders.writeFile("abc.txt", "abc"));
    // The first answer is the right digest in capitals with blanks and a tab around it, the second
    // a well-formed digest of other content. They give a match and then a mismatch.
    pickers->InputAnswers = {" \t" + AbcMD5.toUpper() + "  ", "d41d8cd98f00b204e9800998ecf8427e"};
    ModalScript boxes;
    for (int k = 0; k < 2; ++k) {
        press(Qt::Key_M, Qt::ControlModifier);
        ASSERT_TRUE(computed());
        // The next key waits for this round's box, so the answers are used one after the other and
        // the boxes keep their order.
        ASSERT_TRUE(waitUntil([&] { return boxes.Boxes.size() == k + 1; }));
    }
    EXPECT_EQ(boxes.Boxes, QStringList({text(12193).replace("%1", "abc.txt"), text(12194).replace("%1", "abc.txt")}));
    // The question already shows the computed digest, so the file is read before the user is
    // asked. Both questions are equal, so the first answer is not offered again in the second.
    const QString asked = "InputQuery(" + text(12190) + ", " +
                          text(12191).replace("%1", "abc.txt").replace("%2", AbcMD5) + "\n\n" + text(12192) +
                          ", )"; // the box starts empty
    EXPECT_EQ(pickers->Calls, QStringList({asked, asked}));
}

TEST_F(ListKeys, AFileOfOneGibibyteAsksFirstAndOneByteLessDoesNot)
{
    const QString large = created.folders.writeFile("large.bin", "");
    // Only the size counts for the question, so the file needs no real content.
    ASSERT_TRUE(QFile::resize(large, LargeChecksumFileSize)) << "a sparse file";
    finished(large);
    {
        ModalScript boxes;
        boxes.Answers = {false};
        press(Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(boxes.Boxes, QStringList{ChecksumQuestion(text(12195), "MD5", LargeChecksumFileSize)});
        EXPECT_FALSE(form.DownloadView->Checksums->Busy()) << "no keeps the file unread";
    }
    // With one byte less the size falls below the limit: no question comes and the reading starts
    // at once. It is not waited for here.
    ASSERT_TRUE(QFile::resize(large, LargeChecksumFileSize - 1));
    ModalScript boxes;
    press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(boxes.Boxes.isEmpty());
    EXPECT_TRUE(form.DownloadView->Checksums->Busy()) << "the window stops the reading when it closes";
}

TEST_F(ListKeys, TheQuestionEstimatesMinutesAtTenMegabytesASecondForMD5AndASixthForSHA)
{
    const qint64 mebibyte = qint64(1) << 20;
    struct Case
    {
        const char *digest;
        qint64 size;
        int minutes;
    };
    // MD5 counts 10 MiB a second: 1500 / 600 gives 2.5 and 2100 / 600 gives 3.5, which round to
    // the even 2 and 4. The SHA digests take size / 3600 plus half a minute: 3600 MiB gives 1.5
    // and so 2, while 7200 MiB gives 2.5 and also 2.
    const Case cases[] = {
        {"MD5", LargeChecksumFileSize, 2},   // 1.71
        {"MD5", 1500 * mebibyte, 2},         // 2.5: halves go to the even neighbour
        {"MD5", 2100 * mebibyte, 4},         // 3.5
        {"SHA1", LargeChecksumFileSize, 1},  // 0.28 + 0.5
        {"SHA256", 3600 * mebibyte, 2},      // 1 + 0.5
        {"SHA1", 7200 * mebibyte, 2},        // 2 + 0.5
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.digest) + " " + std::to_string(c.size / mebibyte));
        // The expected sentence is written out, so this also fixes the wording of text 12195 and
        // the order of its two places.
        EXPECT_EQ(ChecksumQuestion(text(12195), c.digest, c.size),
                  QStringLiteral("The file is large: computing its %1 checksum takes about %2 minutes. Compute it?")
                      .arg(QLatin1String(c.digest))
                      .arg(c.minutes));
    }
}

TEST_F(ListKeys, CtrlShiftAndTheForceStartLetterStartTheSelectedDownloadsOutsideTheTrash)
{
    // The downloads point at this local port, so a start has a server on the same machine to turn
    // to.
    ScriptedServer silent(QList<ServerScript>{});
    const auto add = [&] {
        TDownloadFileData &download = addDownload(form);
        download.SetURL(QStringLiteral("http://127.0.0.1:%1/f%2").arg(silent.port()).arg(download.ID));
        return &download;
    };
    TDownloadFileData *first = add();
    TDownloadFileData *second = add();
    TDownloadFileData *trashed = add();
    TDownloadFileData *unselected = add();
    // A transfer object marks a download as started. The order is first, second, trashed,
    // unselected.
    const auto started = [&] {
        return QList<bool>{first->Transfer != nullptr, second->Transfer != nullptr, trashed->Transfer != nullptr,
                           unselected->Transfer != nullptr};
    };
    // The trashed download is selected before it gets the trash's node, so it stays in the
    // selection and has to be passed over by the key itself.
    selectDownloads(form, {first, trashed});
    trashed->NodeID = TReservedNodeID::Trash;
    // Not F: Ctrl+Shift+F is the window's own key for the web search.
    form.ProgrammOptions->ForceStartDownloadLetter = 71;
    // The option holds a character code: 71 is G and 83 is S.
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(started(), QList<bool>({false, false, false, false})) << "S is not the letter now";
    press(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(started(), QList<bool>({true, false, false, false}));

    form.ProgrammOptions->ForceStartDownloadLetter = 83;
    // Only the second is selected now; the first keeps the transfer it got from the G key.
    selectDownloads(form, {second});
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(started(), QList<bool>({true, true, false, false}));
    for (TDownloadFileData *download : {first, second})
        download->Stop(false);
}

TEST_F(ListKeys, CtrlVOpensTheAddWindowOnlyForAURL)
{
    const auto addWindowShown = [&] {
        const TFileInfoForm *window = form.AddWindows().StartUpWindow;
        return window && window->isVisible();
    };
    form.SetClipboardText("no address here");
    // Text without an address leaves the window closed. The same letter with Shift added opens it
    // below, once the clipboard holds an address.
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(addWindowShown());
    form.SetClipboardText("http://127.0.0.1/file.zip");
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(addWindowShown());
    form.AddWindows().StartUpWindow->hide();
}

TEST_F(ListKeys, DeleteActsOnReleaseEnterOpensCtrlASelectsAllAndEscapeMinimises)
{
    // No question may come up here, since nothing in this test would answer it.
    form.ProgrammOptions->IAskWhenDelete = false;
    AppSettingsStore().WriteSetting("DeleteShiftInfo", "1");
    TDownloadFileData &running = addDownload(form, 1, StateDownloading);
    TDownloadFileData &other = addDownload(form);
    selectDownloads(form, {&other});

    QTest::keyPress(form.DownloadView->ListView, Qt::Key_Delete);
    EXPECT_TRUE(created.list->Duties.filter("DeleteByIDs").isEmpty()) << "a press alone";
    QTest::keyRelease(form.DownloadView->ListView, Qt::Key_Delete);
    // One press and release give exactly one duty, so the release does not repeat what a press
    // began.
    EXPECT_EQ(created.list->Duties.filter("DeleteByIDs"),
              QStringList{QStringLiteral("DeleteByIDs(%1 , false, false)").arg(other.ID)});

    selectDownloads(form, {&running});
    press(Qt::Key_Return);
    EXPECT_TRUE(running.IsProgressWindowVisible());

    // Both rows are still there, because the deletion was only recorded as a duty and not carried
    // out.
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(form), QList<int>({0, 1}));

    // Escape works as a switch: the first press minimises the window and the second brings it
    // back.
    ASSERT_TRUE(waitUntil([&] { return form.isVisible(); }));
    press(Qt::Key_Escape);
    EXPECT_TRUE(form.isMinimized());
    press(Qt::Key_Escape);
    EXPECT_FALSE(form.isMinimized());
}

TEST_F(ListKeys, CtrlShiftCCopiesTheURLsAndCtrlAltArrowsMoveTheSelectionToTheEnds)
{
    TDownloadFileData &a = addDownload(form);
    TDownloadFileData &b = addDownload(form);
    TDownloadFileData &c = addDownload(form);
    // The middle row is taken so that both a move up and a move down change the order.
    selectDownloads(form, {&b});
    press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form.ClipboardText(), b.URL);

    press(Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(rowIDs(form), QList<qint32>({b.ID, a.ID, c.ID}));
    // From b, a, c the selected b goes behind c, which gives a, c, b, and the selection moves with
    // it to row 2.
    press(Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(rowIDs(form), QList<qint32>({a.ID, c.ID, b.ID}));
    EXPECT_EQ(selectedRows(form), QList<int>{2});
}

TEST_F(ListKeys, InTheHistoryTheChecksumIsOfTheSelectedRecordsFile)
{
    const QString abc = created.folders.writeFile("abc.txt", "abc");
    // The record ends at the program's current time, so that it falls under Today.
    const TDateTime now = Clock().Now();
    form.History->Flush(THistoryFileData(abc, "http://127.0.0.1/abc.txt", "", 3, now - 1, now).GetXML(), true);
    form.CategoryView->SelectCategoryNode(THistoryNodeID::Today);
    ASSERT_TRUE(form.IsHistoryView());
    ASSERT_EQ(form.DownloadView->HistoryRows.size(), 1);
    selectRows(form, {0});
    ModalScript boxes;
    press(Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(computed());
    ASSERT_TRUE(waitUntil([&] { return !boxes.Boxes.isEmpty(); }));
    EXPECT_EQ(form.ClipboardText(), AbcMD5);
}
