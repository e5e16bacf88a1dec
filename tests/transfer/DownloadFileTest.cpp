/*
 * Drives the transfer's state machine, section manager, mirrors, certificate question and parked
 * sockets through FakeTransfer and FakeTransferOwner. Tests bring the transfer into a state with
 * Start(), SetState(), PartAt() or TDownloadFileTestAccess. They then mark sections with
 * endSection() and call sectionTick(), the manager's pass in which sections are removed, a stop
 * settles, a restart begins or a completion is handed over. Because passes are called by hand, the
 * state between two steps can be checked. Results are read from the transfer, from what its owner
 * was told and from the recorded service calls; the socket tests alone use real connections and
 * the event loop.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "FakeTransfer.h"
#include "DownloadFileTestAccess.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/URL.h"
#include "support/EventLoop.h"
#include "support/FakeServices.h"
#include "transfer/ProxyDeclarations.h"

using namespace TransferStates;

namespace {

class DownloadFileTest : public ::testing::Test
{
protected:
    // Set in the constructor body, because owner is built before transfer. Tests that make their
    // own local pair leave this pointer unset.
    DownloadFileTest() { owner.transfer = &transfer; }

    // A running transfer with two sections: the first on the open part at 0, the second split off it.
    void startWithTwoSections()
    {
        // The second section needs a server that can deliver a part of the file, so range support
        // is switched on before one is requested.
        TDownloadFileTestAccess::RangesSupported(transfer) = true;
        transfer.Start();
        transfer.PartAt(0).Position = 100;
        transfer.RequestSection();
        // RequestSection() merely asks; the new section appears in the manager's pass.
        transfer.sectionTick();
        ASSERT_EQ(transfer.GetActiveSections(), 2);
    }

    void endAllSections()
    {
        // The slots are fixed and may be empty, hence the check. All sections are marked first and
        // a single pass follows, so a waiting stop can settle in that pass.
        for (qint32 slot = 0; slot < SectionSlotCount; ++slot) {
            if (transfer.SectionInSlot(slot))
                transfer.endSection(slot);
        }
        transfer.sectionTick();
    }

    // services comes first and transfer last: the transfer works with the other two, so it is
    // built after them and destroyed before them.
    FakeServices services;
    FakeTransferOwner owner;
    FakeTransfer transfer{&owner};
};

TEST_F(DownloadFileTest, StopSettlesOnlyAfterTheLastSectionEnded)
{
    startWithTwoSections();
    EXPECT_EQ(transfer.GetState(), Downloading);
    EXPECT_TRUE(TDownloadFileTestAccess::ErrorTimer(transfer).isActive());
    EXPECT_TRUE(TDownloadFileTestAccess::HangTimer(transfer).isActive());

    // Stop() closes each section once and halts the error timer, but the state goes no further
    // than Pausing while sections exist.
    transfer.Stop(false);
    EXPECT_EQ(transfer.GetState(), Pausing);
    EXPECT_EQ(transfer.section(0)->closes, 1);
    EXPECT_EQ(transfer.section(1)->closes, 1);
    EXPECT_FALSE(TDownloadFileTestAccess::ErrorTimer(transfer).isActive());
    EXPECT_FALSE(transfer.IsIdle());

    transfer.endSection(0);
    // The pass removes the first section and the count falls to 1; the state waits for the last
    // one.
    transfer.sectionTick();
    EXPECT_EQ(transfer.GetState(), Pausing);
    EXPECT_EQ(transfer.GetActiveSections(), 1);

    transfer.endSection(1);
    transfer.sectionTick();
    EXPECT_EQ(transfer.GetState(), Paused);
    EXPECT_EQ(owner.lastReportedState(), Paused);
    EXPECT_TRUE(owner.logs.contains("Download state changed to Pausing"));
    EXPECT_TRUE(owner.logs.contains("Download state changed to Pause"));
    // The log counts sections from 1, so slot 1 appears as [2].
    EXPECT_TRUE(owner.logs.contains("Section deleted [2] (t)"));
    EXPECT_TRUE(transfer.IsIdle());
    // Reports run inside a handler: the download never sees the transfer idle while it reports.
    EXPECT_FALSE(owner.idleWhileReported);
}

TEST_F(DownloadFileTest, AStopWithoutSectionsSettlesAtOnce)
{
    transfer.SetState(Downloading);
    // With no section to wait for, Erroring and Error are both passed inside this one call, and
    // both still reach the log.
    transfer.StopWithError(false);
    EXPECT_EQ(transfer.GetState(), Error);
    EXPECT_TRUE(owner.logs.contains("Download state changed to Erroring"));
    EXPECT_TRUE(owner.logs.contains("Download state changed to Error"));
}

TEST_F(DownloadFileTest, RequeueEndsTheStopInTheQueue)
{
    struct Case
    {
        const char *name;
        bool stopWithRequeue;
        bool requeueDuringStop;
    };
    // Two ways lead to the queue: the stop itself asks for it, or Waiting is set while the stop
    // still runs.
    const Case cases[] = {{"stop with requeue", true, false}, {"requeue while pausing", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These hide the fixture's members of the same names, so each case starts with a fresh
        // transfer and an empty log.
        FakeTransferOwner owner;
        FakeTransfer transfer(&owner);
        transfer.Start();
        transfer.Stop(c.stopWithRequeue);
        // During Pausing this does not change the state at once; the wish is kept until the last
        // section has gone.
        if (c.requeueDuringStop)
            transfer.SetState(Waiting);
        EXPECT_EQ(transfer.GetState(), Pausing);
        transfer.endSection(0);
        transfer.sectionTick();
        EXPECT_EQ(transfer.GetState(), Waiting);
        EXPECT_EQ(owner.lastReportedState(), Waiting);
        // The wish must be cleared once it is fulfilled, or the next plain stop would end in the
        // queue as well.
        EXPECT_FALSE(TDownloadFileTestAccess::RequeueAfterStop(transfer));
    }
}

TEST_F(DownloadFileTest, SettlingDropsPartsThatReceivedNothing)
{
    // The fields are start, position, end and rollback. The part from 2000 has received 500 bytes,
    // since its position is 2500; in the other three the position equals the start. Of these, the
    // parts at 1000 and 3000 are freed, so that their ranges can be laid out anew.
    const TPart laidOut[] = {
        {0, 0, 1000, 0}, {1000, 1000, 2000, 0}, {2000, 2500, 3000, 1}, {3000, 3000, OpenEnd, 0}};
    for (const quint8 settled : {Paused, Error}) {
        SCOPED_TRACE(int(settled));
        FakeTransferOwner owner;
        FakeTransfer transfer(&owner);
        transfer.SetState(Downloading);
        for (qint32 i = 0; i < 4; ++i)
            transfer.PartAt(i) = laidOut[i];
        transfer.SetState(settled);
        ASSERT_EQ(transfer.GetState(), settled);
        EXPECT_EQ(transfer.PartAt(0), laidOut[0]); // the part at 0 stays even when empty
        EXPECT_TRUE(transfer.PartAt(1).IsFree());
        EXPECT_TRUE(transfer.PartAt(3).IsFree());
        EXPECT_EQ(transfer.PartAt(2).Position, 2500);
        // A pause trusts the received data again; an error keeps the doubt about the damaged tail.
        EXPECT_EQ(transfer.PartAt(2).Rollback, settled == Paused ? 0 : 1);
    }
}

TEST_F(DownloadFileTest, EndOfASizeQueryReturnsToTheStateBefore)
{
    // During a size query a stop does not lead to Paused: the state from before the query, here
    // Waiting, comes back. The owner is also asked for one pass over the queue, so that waiting
    // downloads can go on.
    owner.sizeQueryActive = true;
    owner.stateToRestore = Waiting;
    transfer.SetState(Downloading);
    transfer.Stop(false);
    EXPECT_FALSE(owner.sizeQueryActive);
    EXPECT_EQ(owner.queuePassRequests, 1);
    EXPECT_EQ(transfer.GetState(), Waiting);
}

TEST_F(DownloadFileTest, APendingFinalNameCompletesTheStop)
{
    // A pending final name means that the file is there and just its name is outstanding. The stop
    // then ends in Downloaded instead of Paused, and the pending name moves to fileName.
    owner.pendingFileName = "/downloads/new.bin";
    owner.imgSrcForID = 12;
    transfer.SetState(Downloading);
    transfer.Stop(false);
    EXPECT_EQ(transfer.GetState(), Downloaded);
    EXPECT_EQ(owner.fileName, "/downloads/new.bin");
    EXPECT_TRUE(owner.pendingFileName.isEmpty());
    EXPECT_EQ(owner.listDeletions, 1);
}

TEST_F(DownloadFileTest, RestartWaitsForTheSectionsThenStartsAgain)
{
    startWithTwoSections();
    // A restart closes the sections as a stop does, but the state stays Downloading throughout, so
    // the download never looks paused.
    transfer.Restart(0);
    EXPECT_EQ(transfer.section(0)->closes, 1);
    EXPECT_EQ(transfer.section(1)->closes, 1);
    EXPECT_EQ(transfer.GetState(), Downloading);

    transfer.endSection(0);
    transfer.sectionTick();
    EXPECT_TRUE(TDownloadFileTestAccess::RestartPending(transfer));
    EXPECT_EQ(transfer.starts, 1);

    transfer.endSection(1);
    // The same pass removes the last section and starts again: starts goes from 1 to 2, with one
    // new section.
    transfer.sectionTick();
    EXPECT_FALSE(TDownloadFileTestAccess::RestartPending(transfer));
    EXPECT_EQ(transfer.starts, 2);
    EXPECT_EQ(transfer.GetActiveSections(), 1);
    EXPECT_EQ(transfer.GetState(), Downloading);
}

TEST_F(DownloadFileTest, AMarkedSectionGoesOnlyOnceSettledAndIdleThenAnotherIsRequested)
{
    startWithTwoSections();
    // The fake section reports itself as not settled for two passes, so a marked section has to
    // stay for both of them.
    transfer.section(1)->waitPasses = 2;
    transfer.endSection(1);
    for (int pass = 0; pass < 2; ++pass) {
        transfer.sectionTick();
        ASSERT_EQ(transfer.GetActiveSections(), 2) << pass;
    }
    // A busy section has a handler on the stack; deleting it now would destroy the object whose
    // code is running. The section timer must stay active, or no later pass would come to remove
    // it.
    transfer.section(1)->busy = true;
    transfer.sectionTick();
    EXPECT_EQ(transfer.GetActiveSections(), 2);
    EXPECT_TRUE(TDownloadFileTestAccess::SectionTimer(transfer).isActive());

    transfer.section(1)->busy = false;
    transfer.sectionTick();
    EXPECT_TRUE(owner.logs.contains("Section deleted [2] (t)"));
    // The freed section's range is planned anew for a fresh section on the same pass.
    EXPECT_EQ(transfer.GetActiveSections(), 2);
    EXPECT_NE(transfer.section(1), nullptr);
}

TEST_F(DownloadFileTest, FurtherRequestsDoNotPutTheManagersTickOff)
{
    transfer.Start();
    transfer.RequestSection();
    const int remaining = TDownloadFileTestAccess::SectionTimer(transfer).remainingTime();
    // The pause lets the running timer go down by some 30 ms. A request that restarted it would
    // bring the remaining time back to the full interval, and the check for less than before would
    // fail.
    QThread::msleep(30);
    // Data arriving every few milliseconds asks again and again; the tick must come all the same.
    transfer.RequestSection();
    transfer.ScheduleMediaCheck();
    EXPECT_LT(TDownloadFileTestAccess::SectionTimer(transfer).remainingTime(), remaining);
}

TEST_F(DownloadFileTest, SectionsLeftAfterCompletionGoOnePerPass)
{
    startWithTwoSections();
    // Nobody marks the sections as ended here; the manager clears them away itself once the
    // download is complete. The first pass removes none, the second frees slot 0, and after the
    // fourth both are gone and the timer rests.
    transfer.SetState(Downloaded);
    transfer.sectionTick();
    EXPECT_EQ(transfer.GetActiveSections(), 2);
    transfer.sectionTick();
    EXPECT_EQ(transfer.GetActiveSections(), 1);
    EXPECT_EQ(transfer.SectionInSlot(0), nullptr);
    transfer.sectionTick();
    transfer.sectionTick();
    EXPECT_EQ(transfer.GetActiveSections(), 0);
    EXPECT_FALSE(TDownloadFileTestAccess::SectionTimer(transfer).isActive());
}

TEST_F(DownloadFileTest, CompletionIsHandedToTheRecordOnTheNextTick)
{
    TDownloadFileTestAccess::Size(transfer) = 1000;
    transfer.Start();
    // Position, end and size are all 1000, so this single part holds the whole file.
    transfer.PartAt(0) = {0, 1000, 1000, 0};
    EXPECT_TRUE(transfer.PartComplete(0));
    EXPECT_EQ(transfer.GetState(), Downloaded);
    EXPECT_EQ(owner.partCompletedMarks, 1);
    EXPECT_TRUE(owner.logs.contains("DOWNLOAD FILE COMPLETE: " + owner.fileName));
    EXPECT_FALSE(TDownloadFileTestAccess::ErrorTimer(transfer).isActive());
    // PartComplete() changes the state at once but leaves the owner's processing to a later pass,
    // so it does not run inside the call that reported the last data.
    EXPECT_EQ(owner.completionsProcessed, 0);

    transfer.endSection(0);
    transfer.sectionTick();
    EXPECT_EQ(owner.completionsProcessed, 1);
    EXPECT_FALSE(transfer.IsCompletionPending());
    EXPECT_TRUE(transfer.IsIdle());
    EXPECT_TRUE(transfer.PartComplete(-1)); // once downloaded it stays complete
}

TEST_F(DownloadFileTest, CompletionDecisions)
{
    struct Case
    {
        const char *name;
        qint64 size;
        TPart part0;
        bool complete;
        qint64 endAfter;
    };
    // A part that ended at 1000 is not complete when the size turns out to be 1500: its end moves
    // to 1500 and the download goes on. With an unknown size of 0 there is nothing to fall short
    // of, so an open part with 700 bytes counts as complete and keeps its open end. An unused part
    // with size 0 is a complete empty file.
    const Case cases[] = {
        {"finished at the known size", 1000, {0, 1000, 1000, 0}, true, 1000},
        {"finished before the size learnt later", 1500, {0, 1000, 1000, 0}, false, 1500},
        {"open part of an unknown size", 0, {0, 700, OpenEnd, 0}, true, OpenEnd},
        {"empty file", 0, {}, true, 0},
        {"still receiving", 1000, {0, 600, 1000, 0}, false, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeTransferOwner owner;
        FakeTransfer transfer(&owner);
        transfer.SetState(Downloading);
        TDownloadFileTestAccess::Size(transfer) = c.size;
        transfer.PartAt(0) = c.part0;
        EXPECT_EQ(transfer.PartComplete(-1), c.complete);
        EXPECT_EQ(transfer.PartAt(0).End, c.endAfter);
        EXPECT_EQ(transfer.GetState(), c.complete ? Downloaded : Downloading);
    }
}

TEST_F(DownloadFileTest, ACompletionTakenOverKeepsDownloading)
{
    // A further playlist page takes the completion over. PartComplete() still returns true and the
    // next pass still processes it, but the state stays Downloading and no completion is logged.
    owner.hasNextPlaylistPage = true;
    transfer.SetState(Downloading);
    TDownloadFileTestAccess::Size(transfer) = 10;
    transfer.PartAt(0) = {0, 10, 10, 0};
    EXPECT_TRUE(transfer.PartComplete(0));
    EXPECT_EQ(transfer.GetState(), Downloading);
    EXPECT_FALSE(owner.logs.filter("DOWNLOAD FILE COMPLETE").size());
    transfer.sectionTick();
    EXPECT_EQ(owner.completionsProcessed, 1);
}

TEST_F(DownloadFileTest, NothingCompletesWhileTheVideoToolWorks)
{
    // The part is finished, yet the answer is false and the owner gets no mark while the tool's
    // work is pending.
    owner.ytdlPending = true;
    transfer.SetState(Downloading);
    TDownloadFileTestAccess::Size(transfer) = 10;
    transfer.PartAt(0) = {0, 10, 10, 0};
    EXPECT_FALSE(transfer.PartComplete(0));
    EXPECT_EQ(owner.partCompletedMarks, 0);
}

TEST_F(DownloadFileTest, ASectionOnAnAlreadyFinishedRangeIsRestarted)
{
    startWithTwoSections();
    TDownloadFileTestAccess::Size(transfer) = 2000;
    // Part 0 has received everything up to 1000, so part 1, which was to fetch 600 to 1000 and has
    // nothing yet, would load the same bytes again. It is freed and its section gets new work.
    transfer.PartAt(0) = {0, 1000, 1000, 0};
    transfer.PartAt(1) = {600, 600, 1000, 0};
    // Looked up first, because PartComplete() frees part 1 and with it the link from the part to
    // its slot.
    const qint32 slot = transfer.SlotOfPart(1);
    ASSERT_GE(slot, 0);
    transfer.PartComplete(0);
    EXPECT_TRUE(transfer.PartAt(1).IsFree());
    EXPECT_TRUE(owner.logs.contains("Section hanging."));
    EXPECT_EQ(transfer.section(slot)->restarts, std::vector<bool>{false});
}

TEST_F(DownloadFileTest, MirrorRotationTriesCurrentThenUntriedThenOwnAddressOnce)
{
    owner.mirrors.SetFromText("http://b.example/f\r\nhttp://a.example/f\r\nhttp://c.example/f", false);
    // The list order is b, a, c, with a marked as current. The rotation takes a, then the untried
    // b and c, then the download's own address. The fifth call finds nothing left and returns 0,
    // so the rotation cannot go round for ever.
    owner.mirrors.Items[1].State = TMirrorState::Current;
    QStringList tried;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(transfer.SwitchToNextMirror(), 1);
    EXPECT_EQ(transfer.SwitchToNextMirror(), 0);
    EXPECT_EQ(transfer.mirrorRestarts,
              (QStringList{"http://a.example/f", "http://b.example/f", "http://c.example/f", owner.url}));
}

TEST_F(DownloadFileTest, MirrorRotationEndsOnTheAddressToRestore)
{
    owner.mirrors.SetFromText("http://b.example/f", false);
    // An address to restore takes the place of the download's own address as the last stop of the
    // rotation.
    owner.restoreURL = "http://origin.example/f";
    transfer.SwitchToNextMirror();
    transfer.SwitchToNextMirror();
    EXPECT_EQ(transfer.mirrorRestarts, (QStringList{"http://b.example/f", "http://origin.example/f"}));
}

TEST_F(DownloadFileTest, NoMirrorSwitchWhileDataFlowOrWithoutMirrors)
{
    EXPECT_EQ(transfer.SwitchToNextMirror(), 0); // no mirrors
    owner.mirrors.SetFromText("http://b.example/f", false);
    owner.pendingFileName = "/downloads/new.bin";
    EXPECT_EQ(transfer.SwitchToNextMirror(), 0);
    // Cleared so that the next 0 is due to the receiving section and not still to the pending
    // name.
    owner.pendingFileName.clear();
    transfer.Start();
    transfer.section(0)->receiving = true;
    EXPECT_EQ(transfer.SwitchToNextMirror(), 0);
    EXPECT_TRUE(transfer.mirrorRestarts.isEmpty());
}

// Gives the transfer a secure source, so the host in the question and in the list of trusted hosts
// is secure.example.
class CertificateTest : public DownloadFileTest
{
protected:
    CertificateTest()
    {
        transfer.SetSource(TURL("https://secure.example/file.bin"), nullptr, "/downloads/file.bin", 0, {}, {},
                           0, false);
    }

    // The certificate problem stops the download; once its section has ended, the question is asked.
    void refuseAndSettle(const QString &flags)
    {
        transfer.Start();
        EXPECT_FALSE(transfer.AcceptCertificate(flags, "details"));
        EXPECT_EQ(transfer.GetState(), Erroring);
        // The question is opened in the pass that ends the sections, so answers to the message box
        // must be set before this helper is called.
        endAllSections();
    }
};

TEST_F(CertificateTest, EveryProblemIsNamedInTheQuestion)
{
    // Problem k sits at position k - 1 of the flags and has text number 14220 + k. For k = 3 that
    // is flags[2] and text 14223.
    for (int k = 1; k <= 7; ++k) {
        SCOPED_TRACE(k);
        FakeTransferOwner owner;
        FakeTransfer transfer(&owner);
        transfer.SetSource(TURL("https://secure.example/file.bin"), nullptr, "/downloads/file.bin", 0, {}, {},
                           0, false);
        transfer.Start();
        QString flags(7, u' ');
        flags[k - 1] = u'1';
        EXPECT_FALSE(transfer.AcceptCertificate(flags, {}));
        const QString problem = owner.language.GetText(TLanguageSection::UserMessages, 14220 + k);
        // Every text contains the empty one, so a missing translation would let the next check
        // pass without proving anything.
        ASSERT_FALSE(problem.isEmpty());
        EXPECT_TRUE(transfer.CertificateQuestion().contains(problem));
        EXPECT_EQ(transfer.CertificateQuestion().count(u'\n'), 3);
        EXPECT_TRUE(transfer.CertificateQuestion().startsWith(
            "The security certificate of secure.example has problems:\r\n"));
    }
}

TEST_F(CertificateTest, ARefusedCertificateLeavesTheDownloadInError)
{
    services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
    // The 1 at the fourth place, position 3, stands for the expired certificate named in the
    // question below.
    refuseAndSettle("000100");
    EXPECT_EQ(transfer.GetState(), Error);
    const QStringList boxes = services.MainWindow.callsStartingWith("ShowMessageBox(");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], "ShowMessageBox(0, Error https://secure.example/file.bin, " +
                            transfer.CertificateQuestion() + ", 60, YES NO, NO)");
    EXPECT_TRUE(transfer.CertificateQuestion().contains("The certificate has expired."));
    EXPECT_FALSE(TDownloadFileTestAccess::CertQuestionPending(transfer));
    EXPECT_TRUE(owner.trustedHosts.isEmpty());
    // Still the first start: a refusal must not lead to another attempt.
    EXPECT_EQ(transfer.starts, 1);
}

TEST_F(CertificateTest, AnAcceptedHostIsRememberedAndTheDownloadStartsAgain)
{
    services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
    refuseAndSettle("100000");
    EXPECT_EQ(transfer.GetState(), Downloading);
    EXPECT_EQ(transfer.starts, 2);
    // The host is stored with the owner and not in the transfer, which is why a second transfer
    // with the same owner can find it.
    EXPECT_EQ(owner.trustedHosts, QStringList{"secure.example"});
    EXPECT_TRUE(transfer.AcceptCertificate("100000", {}));

    // Another download from the same host is not asked again.
    FakeTransfer second(&owner);
    // The capital letters check that a trusted host is recognised whatever the case in the
    // address.
    second.SetSource(TURL("https://SECURE.example/other.bin"), nullptr, "/downloads/other.bin", 0, {}, {}, 0,
                     false);
    second.Start();
    EXPECT_TRUE(second.AcceptCertificate("100000", {}));
    EXPECT_EQ(services.MainWindow.callsStartingWith("ShowMessageBox(").size(), 1);
}

TEST_F(CertificateTest, AnUnnamedProblemAsksToo)
{
    services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
    // No flag is set, so no known problem can be named. The certificate was refused all the same,
    // and silence must not count as acceptance.
    refuseAndSettle("      ");
    EXPECT_EQ(services.MainWindow.callsStartingWith("ShowMessageBox(").size(), 1);
    EXPECT_EQ(transfer.GetState(), Error);
}

TEST_F(DownloadFileTest, SetSourceTakesTheAddressInItsASCIIForm)
{
    TURL url(QString::fromUtf8("https://user:pw@пример.рф/файл.bin"));
    transfer.SetSource(url, nullptr, "/downloads/f.bin", 123, "Tue", {}, 0, false);
    // The host is converted to Punycode, the ASCII form that DNS and TLS work with; the user name
    // is kept.
    EXPECT_EQ(transfer.CurrentURL()->Host, "xn--e1afmkfd.xn--p1ai");
    EXPECT_TRUE(transfer.CurrentURL()->URL.contains("xn--e1afmkfd.xn--p1ai"));
    EXPECT_TRUE(transfer.IsSecure());
    EXPECT_EQ(transfer.CurrentURL()->User, "user");
    EXPECT_EQ(transfer.GetPartialPath(), "/downloads/f.bin.QKF");
    EXPECT_EQ(transfer.GetSize(), 123);
    EXPECT_EQ(TDownloadFileTestAccess::LastModified(transfer), "Tue");
    // A new source starts with one open part at 0. Its end stays open although a size of 123 was
    // given.
    EXPECT_EQ(transfer.PartAt(0), (TPart{0, 0, OpenEnd, 0}));
}

TEST_F(DownloadFileTest, ImplicitFTPSUsesItsPortUnlessOneIsWritten)
{
    owner.ftpsMode = 3;
    // Port 990 is the standard port for implicit FTPS and is filled in when the address names
    // none. A written :21 stays, although it is the usual FTP port, so the code has to know
    // whether a port was written and not just compare its number.
    const std::pair<QString, qint32> cases[] = {{"ftp://host.example/f.bin", 990},
                                                {"ftp://host.example:21/f.bin", 21},
                                                {"ftp://host.example:2121/f.bin", 2121}};
    for (const auto &[text, port] : cases) {
        SCOPED_TRACE(text.toStdString());
        transfer.SetSource(TURL(text), nullptr, "/downloads/f.bin", 0, {}, {}, 0, false);
        EXPECT_EQ(TDownloadFileTestAccess::FTPSSLMode(transfer), 3);
        EXPECT_EQ(transfer.CurrentURL()->Port, port);
    }
    // The owner's FTPS mode is still 3, but it applies to FTP addresses alone; a change to HTTP
    // must also clear the mode left by the address before.
    transfer.SetSource(TURL("http://host.example/f.bin"), nullptr, "/downloads/f.bin", 0, {}, {}, 0, false);
    EXPECT_EQ(TDownloadFileTestAccess::FTPSSLMode(transfer), 0);
}

TEST_F(DownloadFileTest, ATransientProxyIsCopiedAndASharedOneIsNot)
{
    TProxySettings shared;
    shared.Host = "shared.example";
    transfer.SetSource(TURL("http://h.example/f"), &shared, "/d/f", 0, {}, {}, 0, false);
    // The same pointer comes back, so a shared proxy remains the caller's object and must live as
    // long as the transfer uses it.
    EXPECT_EQ(transfer.GetProxy(), &shared);

    auto transient = std::make_unique<TProxySettings>();
    transient->Host = "transient.example";
    transient->TransientCopy = true;
    transfer.SetSource(TURL("http://h.example/f"), transient.get(), "/d/f", 0, {}, {}, 0, false);
    // Destroys the original, so the checks below can hold just if the transfer made its own copy.
    transient.reset();
    ASSERT_NE(transfer.GetProxy(), nullptr);
    EXPECT_EQ(transfer.GetProxy()->Host, "transient.example");

    // A redirect hands the transfer its own copy back.
    transfer.SetSource(TURL("http://h.example/g"), transfer.GetProxy(), "/d/f", 0, {}, {}, 0, false);
    EXPECT_EQ(transfer.GetProxy()->Host, "transient.example");
}

TEST_F(DownloadFileTest, ParkedSocketsKeepTheTransferBusyUntilFreed)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    auto *client = new QTcpSocket;
    client->connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return client->state() == QAbstractSocket::ConnectedState; }, 5000));
    // A QPointer becomes null when its object is deleted, which is how the test sees that the
    // socket has been freed.
    QPointer<QTcpSocket> parked(client);

    // Cleared first, so the check after ParkSocket() shows that parking itself asks for the
    // cleanup.
    CoreState().SocketCleanupRequested = false;
    transfer.ParkSocket(client);
    EXPECT_TRUE(CoreState().SocketCleanupRequested);
    EXPECT_FALSE(transfer.IsIdle());

    transfer.FreeClosedSockets(false); // asks the connection to close first
    ASSERT_FALSE(parked.isNull());
    EXPECT_FALSE(transfer.IsIdle());
    transfer.FreeClosedSockets(false);
    EXPECT_TRUE(parked.isNull());
    EXPECT_TRUE(TDownloadFileTestAccess::ParkedSockets(transfer).empty());
    EXPECT_TRUE(transfer.IsIdle());
}

// A question opened inside a section's handler runs the event loop, and with it the cleanup of parked
// sockets: none is freed until the handler has returned, since the socket whose signal it answers may be
// one of them; nor is the transfer, whose section is on the stack.
TEST_F(DownloadFileTest, ParkedSocketsAndTheTransferOutliveARunningSectionHandler)
{
    startWithTwoSections();
    transfer.section(1)->busy = true;
    // This socket was never connected, so it has no connection to close first. The busy section
    // alone keeps it alive through both calls.
    QPointer<QTcpSocket> parked(new QTcpSocket);
    transfer.ParkSocket(parked);
    transfer.FreeClosedSockets(false);
    transfer.FreeClosedSockets(false);
    EXPECT_FALSE(parked.isNull());
    EXPECT_TRUE(transfer.InsideHandler());

    transfer.section(1)->busy = false;
    transfer.FreeClosedSockets(false);
    EXPECT_TRUE(parked.isNull());
    EXPECT_FALSE(transfer.InsideHandler());
    endAllSections();
}

// A parked socket goes as soon as no handler of the transfer runs: on the section manager's next passes
// (the first asks the connection to close), and by the transfer's own doing when no pass comes and no main
// window is there to ask (an idle transfer, the site explorer's open connection, the update check).
TEST_F(DownloadFileTest, AParkedSocketIsFreedOnceNoHandlerRuns)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const auto connectedSocket = [&server] {
        auto *client = new QTcpSocket;
        client->connectToHost(QHostAddress::LocalHost, server.serverPort());
        EXPECT_TRUE(waitUntil([&] { return client->state() == QAbstractSocket::ConnectedState; }, 5000));
        return QPointer<QTcpSocket>(client);
    };

    startWithTwoSections();
    const QPointer<QTcpSocket> byManager = connectedSocket();
    transfer.ParkSocket(byManager);
    transfer.sectionTick();
    // The second pass frees it, after the first has asked the connection to close.
    transfer.sectionTick();
    EXPECT_TRUE(byManager.isNull());
    endAllSections();

    // std::exchange takes the main window out at once, and the guard puts it back when the test is
    // left, also through a failed assertion. Later tests would otherwise run without a window.
    const QScopeGuard restoreWindow(
        [window = std::exchange(AppContext().MainWindow, nullptr)] { AppContext().MainWindow = window; });
    FakeTransferOwner idleOwner;
    FakeTransfer idle(&idleOwner);
    // This transfer was never started, so no section pass will come; the event loop run by
    // waitUntil is all that drives the cleanup.
    const QPointer<QTcpSocket> byItself = connectedSocket();
    idle.ParkSocket(byItself);
    EXPECT_FALSE(idle.IsIdle());
    EXPECT_TRUE(waitUntil([&] { return byItself.isNull() && idle.IsIdle(); }, 5000));
}

TEST_F(DownloadFileTest, ThereIsNoLimitOnParkedSockets)
{
    std::vector<QPointer<QTcpSocket>> sockets;
    for (int i = 0; i < 60; ++i) {
        sockets.emplace_back(new QTcpSocket);
        transfer.ParkSocket(sockets.back());
    }
    EXPECT_EQ(TDownloadFileTestAccess::ParkedSockets(transfer).size(), 60u);
    // One call is enough for all 60, since none of these sockets has a connection that must close
    // first.
    transfer.FreeClosedSockets(false);
    for (const QPointer<QTcpSocket> &socket : sockets)
        EXPECT_TRUE(socket.isNull());
}

TEST_F(DownloadFileTest, TheErrorTimerRunsItsBodyOncePerSecond)
{
    // The timer fires twice a second: the first call just moves the tag on, and the second runs
    // the body and sets the tag back to 0. Two calls therefore count as one second.
    transfer.OnErrorTimer();
    EXPECT_EQ(transfer.errorSeconds, 0);
    transfer.OnErrorTimer();
    EXPECT_EQ(transfer.errorSeconds, 1);
    EXPECT_EQ(TDownloadFileTestAccess::ErrorTimerTag(transfer), 0);
}

} // namespace
