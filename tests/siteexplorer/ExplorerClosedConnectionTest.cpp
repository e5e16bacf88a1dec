// The site explorer's window against a server that closes the control connection, the data connection or
// both while a folder is listed, in passive and active mode: the folder ends listed or failed, and the
// folder waiting behind it is listed next.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "EventLoop.h"
#include "ExplorerPeerFixture.h"
#include "ScriptedFtpServer.h"

namespace {

constexpr int closedListingBoundMs = 30000;

using ListingCloses = ScriptedFtpServer::Closes;
using ListingWhen = ScriptedFtpServer::When;

class ExplorerClosedConnections : public ExplorerPeerWindow
{
protected:
    ExplorerClosedConnections()
    {
        options.MaxNumberRestartAttemptFTPExp = 1;
        openWindow();
    }

    // The root of a server holding /cut/lost.txt and /fine/kept.txt, once listed; null when it was not.
    TMainHost *openListedRoot(const ScriptedFtpServer &ftp)
    {
        form->OpenURL(QStringLiteral("ftp://127.0.0.1:%1/").arg(ftp.port()), {}, {});
        if (!waitUntil([this] { return names().contains(QStringLiteral("fine")); }, closedListingBoundMs))
            return nullptr;
        return form->FindHost(QStringLiteral("ftp://127.0.0.1:%1/").arg(ftp.port()));
    }
    // As the user clicks it: a listing rebuilds the host's nodes, so the node is found anew.
    void click(const TFileFolder *folder) { form->TreeView->setCurrentItem(form->FindNode(folder)); }
};

} // namespace

TEST_F(ExplorerClosedConnections, AListingEndsWhateverTheServerClosesAndTheNextFolderIsListed)
{
    const struct
    {
        const char *name;
        ListingCloses closes;
        ListingWhen when;
    } cases[] = {
        {"data before data", ListingCloses::Data, ListingWhen::BeforeData},
        {"data mid-data", ListingCloses::Data, ListingWhen::MidData},
        {"data at the 226", ListingCloses::Data, ListingWhen::AtCompletion},
        {"control before data", ListingCloses::Control, ListingWhen::BeforeData},
        {"control mid-data", ListingCloses::Control, ListingWhen::MidData},
        {"control at the 226", ListingCloses::Control, ListingWhen::AtCompletion},
        {"both before data", ListingCloses::Both, ListingWhen::BeforeData},
        {"both mid-data", ListingCloses::Both, ListingWhen::MidData},
        {"both at the 226", ListingCloses::Both, ListingWhen::AtCompletion},
        {"control after the 226, idle", ListingCloses::Control, ListingWhen::AfterCompletion},
    };
    for (const bool passive : {true, false}) {
        options.UseFTPPASVMode = passive;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(passive ? "passive, " : "active, ") + c.name);
            ScriptedFtpServer ftp;
            ftp.addFile("/cut/lost.txt", "lost");
            ftp.addFile("/fine/kept.txt", "kept");
            ftp.cut = {"LIST", "/cut", c.closes, c.when};
            TMainHost *host = openListedRoot(ftp);
            ASSERT_TRUE(host) << log().toStdString();
            TFileFolder *cut = host->FindOrAddPath(QStringLiteral("/cut/"));
            TFileFolder *fine = host->FindOrAddPath(QStringLiteral("/fine/"));

            click(cut);
            ASSERT_TRUE(waitUntil([&] { return ftp.cutsMade() > 0; }, closedListingBoundMs))
                << log().toStdString();
            // The next folder waits behind the listing; after an idle close, it comes once the connection is
            // gone.
            const bool idle = c.when == ListingWhen::AfterCompletion;
            if (idle) {
                ASSERT_TRUE(waitUntil([&] { return log().contains(QStringLiteral("Socket disconnected")); },
                                      closedListingBoundMs))
                    << log().toStdString();
            }
            click(fine);
            // Only the server's completion reply makes the data a whole listing.
            const bool whole =
                idle || (c.closes == ListingCloses::Data && c.when == ListingWhen::AtCompletion);
            EXPECT_TRUE(waitUntil([&] { return cut->ListState() == (whole ? lsListed : lsFailed); },
                                  closedListingBoundMs))
                << log().toStdString();
            EXPECT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("kept.txt")); },
                                  closedListingBoundMs))
                << log().toStdString();
            form->RemoveHost(host);
        }
    }
}

// Stop is offered while a folder is listed, and no longer once its listing ended, though the job keeps its
// connection open for the next folder.
TEST_F(ExplorerClosedConnections, StopIsOfferedOnlyWhileAListingIsUnderWay)
{
    ScriptedFtpServer ftp;
    for (int i = 0; i < 100; ++i)
        ftp.addFile("/slow/file" + QByteArray::number(i) + ".txt", "x");
    ftp.addFile("/fine/kept.txt", "kept");
    // The listing of /slow takes about a second.
    ftp.pieceSize = 300;
    ftp.pieceMs = 50;
    TMainHost *host = openListedRoot(ftp);
    ASSERT_TRUE(host) << log().toStdString();
    ASSERT_TRUE(host->ListingJob && host->ListingJob->IsDownloading());
    form->UpdateActions();
    EXPECT_FALSE(form->StopAction->isEnabled());

    TFileFolder *slow = host->FindOrAddPath(QStringLiteral("/slow/"));
    click(slow);
    form->UpdateActions();
    EXPECT_TRUE(form->StopAction->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return slow->ListState() == lsListed; }, closedListingBoundMs))
        << log().toStdString();
    form->UpdateActions();
    EXPECT_FALSE(form->StopAction->isEnabled());
    EXPECT_TRUE(host->ListingJob->IsDownloading());
}
