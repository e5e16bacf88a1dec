// The site explorer's window listing a real FTP server on 127.0.0.1 through its hosts' own listing jobs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "EventLoop.h"
#include "ExplorerPeerFixture.h"
#include "PeerServer.h"
#include "siteexplorer/AddFavoriteF.h"

namespace {

// The longest that a single wait may take. waitUntil() returns as soon as its condition holds, so
// only a failing test spends the whole minute.
constexpr int boundMs = 60000;

// Some tests use the vsftpd of the fixture; others start a scripted server whose PeerOptions fix
// how it misbehaves. The window is then checked from two sides: by what it shows, and by what the
// scripted server wrote to its own log, which tells how often a folder was asked for and how often
// a login was tried.
class ExplorerFormPeers : public ExplorerPeerWindow
{
protected:
    ExplorerFormPeers()
    {
        options.FTPExplorerColumnVisible = {true, true, true, true, true};
        options.FTPExplorerColumnWidth = {100, 50, 80, 100, 185};
        mainForm.LanguageTexts.insert({TLanguageSection::OtherForms, 31972}, QStringLiteral("%1 files"));
        openWindow();
    }

    // Opens the root of a scripted server that holds /fine/kept.txt beside folder; the host, once listed.
    TMainHost *openListedRoot(const PeerServer &ftp, const QString &folder, const QString &login = {})
    {
        // mid(1) takes off the leading slash, as documents are named relative to the server's
        // root: "/broken" becomes "broken/lost.txt".
        ftp.writeDocument(folder.mid(1) + QStringLiteral("/lost.txt"), "lost");
        ftp.writeDocument(QStringLiteral("fine/kept.txt"), "kept");
        const QString address = QStringLiteral("ftp://") + login + QStringLiteral("127.0.0.1:%1/").arg(ftp.port());
        form->OpenURL(address, {}, {});
        // Only the root holds "fine", so its row proves that the root's listing has arrived. On a
        // timeout the caller gets null and must check for it before using the host.
        if (!waitUntil([this] { return names().contains(QStringLiteral("fine")); }, boundMs))
            return nullptr;
        // The host is looked up without the login, even when the address that opened it had one.
        return form->FindHost(QStringLiteral("ftp://127.0.0.1:%1/").arg(ftp.port()));
    }
    // As the user clicks it: a listing rebuilds the host's nodes, so the node is found anew.
    void click(const TFileFolder *folder) { form->TreeView->setCurrentItem(form->FindNode(folder)); }
    QString failureTip(const TFileFolder *folder) const
    {
        // A folder without a node gives an empty tip, so that a comparison fails with a readable
        // message instead of reading through a null pointer.
        const QTreeWidgetItem *node = form->FindNode(folder);
        return node ? node->toolTip(0) : QString();
    }
    void addTexts(const QList<std::pair<int, QString>> &reasons)
    {
        // The window's own texts come from mainForm, the reasons of a failure from
        // services.MainWindow, and the two maps have different key types. In the first text %1 is
        // the folder's address and %2 the reason. Without these entries the exact messages
        // compared below could not appear.
        mainForm.LanguageTexts.insert({TLanguageSection::OtherForms, 32660},
                                      QStringLiteral("%1 could not be listed: %2"));
        mainForm.LanguageTexts.insert({TLanguageSection::OtherForms, 34502}, QStringLiteral("Waiting"));
        mainForm.LanguageTexts.insert({TLanguageSection::OtherForms, 34503}, QStringLiteral("Listing"));
        const QString cutShort = QStringLiteral("The listing ended before it was complete");
        mainForm.LanguageTexts.insert({TLanguageSection::DownloadMessages, 20562}, cutShort);
        services.MainWindow.LanguageTexts.insert({int(TLanguageSection::DownloadMessages), 20562}, cutShort);
        for (const auto &[id, text] : reasons)
            services.MainWindow.LanguageTexts.insert({int(TLanguageSection::DownloadMessages), id}, text);
    }
    qsizetype listsIn(const PeerServer &ftp, const QString &folder) const
    {
        // Counts by substring, so a folder whose path merely begins with the given one would be
        // counted too. The folders used in these tests are named so that this cannot happen.
        return ftp.logFile(QStringLiteral("scriptedftpd.log")).count(("LIST in " + folder).toUtf8());
    }
    static qsizetype logins(const PeerServer &ftp)
    {
        // Each login begins with one USER command, so the count also shows whether a further
        // connection had to log in again.
        return ftp.logFile(QStringLiteral("scriptedftpd.log")).count("<- USER");
    }

    PeerServer server{PeerServer::Vsftpd};
};

TEST_F(ExplorerFormPeers, TheRootsListingFillsTheListOfTheSelectedRootAndASubfolderListsOnSelection)
{
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("a.txt"), "aaa");
    server.writeDocument(QStringLiteral("b.bin"), "bb");
    server.writeDocument(QStringLiteral("sub/inner.txt"), "inner");
    form->OpenURL(QStringLiteral("ftp://127.0.0.1:%1/").arg(server.port()), {}, {});
    QTreeWidgetItem *hostNode = form->TreeView->topLevelItem(0);
    ASSERT_TRUE(hostNode);
    EXPECT_EQ(form->TreeView->currentItem(), hostNode);

    // The root node stays selected: only the engine's refresh brings the listing into the list.
    ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("a.txt")); }, boundMs))
        << log().toStdString();
    // The server's own sample files stand beside ours.
    const QStringList shown = names();
    // The folder stands before the files, whatever other names the server adds.
    EXPECT_EQ(shown.value(0), QStringLiteral("sub"));
    EXPECT_TRUE(shown.contains(QStringLiteral("b.bin")));
    // The panel counts files only, so the one folder is taken off: four names with sub among them
    // make "3 files".
    EXPECT_EQ(form->StatusPanels[2]->text(), QStringLiteral("%1 files").arg(shown.size() - 1));
    EXPECT_EQ(form->TreeView->currentItem(), hostNode);
    // Only folders get nodes in the tree, so sub is the single child although the list has several
    // rows.
    ASSERT_EQ(hostNode->childCount(), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("LIST")) || log().contains(QStringLiteral("MLSD"))) << log().toStdString();

    // Selecting the node is all that asks for the folder; the address box follows the selection,
    // with a slash at the end.
    form->TreeView->setCurrentItem(hostNode->child(0));
    ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("inner.txt")); }, boundMs))
        << log().toStdString();
    EXPECT_EQ(form->URLComboBox->currentText(), QStringLiteral("ftp://127.0.0.1:%1/sub/").arg(server.port()));
}

// The colours drawn inside a rectangle of an image.
QSet<QRgb> explorerRowColours(const QImage &image, const QRect &area)
{
    // QRect's bottom() and right() are the last pixels inside, hence the <= in both loops. The
    // area must lie within the image, since pixel() is not valid outside it.
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y));
    return colours;
}

TEST_F(ExplorerFormPeers, ReturnInTheAddressBoxListsAServerOnItsOwnPortWhichTreeURLsAndSelectedRowsShow)
{
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("pub/readme.txt"), "read me");
    // Grid lines on: their drawing must leave a selected row its highlight and its text.
    options.UseListViewGridLines = true;
    form->ApplyMainWindowLook(form->font());
    form->show();
    form->activateWindow();
    // Key events go to the widget with the focus, and the selection is drawn in the Active colours
    // only in an active window, so the rest of the test depends on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->URLComboBox->setFocus();
    // No slash at the end, because the host's node is expected to show exactly this text, with the
    // port in it.
    const QString address = QStringLiteral("ftp://127.0.0.1:%1").arg(server.port());
    form->URLComboBox->setEditText(address + QStringLiteral("/pub/"));
    // Through the window, as a key reaches the box that has the focus.
    QTest::keyClick(form->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("readme.txt")); }, boundMs))
        << log().toStdString();

    ASSERT_EQ(form->TreeView->topLevelItemCount(), 1);
    EXPECT_EQ(form->TreeView->topLevelItem(0)->text(0), address);
    QTreeWidgetItem *row = form->ListView->findItems(QStringLiteral("readme.txt"), Qt::MatchExactly).value(0);
    ASSERT_TRUE(row);
    const int urlColumn = form->ListView->columnCount() - 1;
    EXPECT_EQ(row->text(urlColumn), address + QStringLiteral("/pub/readme.txt"));

    // A clicked row is drawn selected with its texts: the type's and the address's, where no icon stands.
    const QRect shown = form->ListView->visualItemRect(row);
    QTest::mouseClick(form->ListView->viewport(), Qt::LeftButton, {}, shown.center());
    ASSERT_TRUE(row->isSelected());
    // RGB32 has no transparency, so its pixels can be compared directly with the opaque value that
    // rgb() gives for the highlight colour.
    const QImage drawn = form->ListView->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb highlight = form->ListView->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    for (const int column : {1, urlColumn}) {
        SCOPED_TRACE(column);
        // The cell is taken in by two pixels at the sides and one above and below to keep its
        // borders out of the count. Cutting it with the image's rectangle keeps a partly hidden
        // column from being read outside the image.
        const QRect cell = form->ListView->visualRect(form->ListView->indexFromItem(row, column)).adjusted(2, 1, -2, -1) &
                           drawn.rect();
        const QSet<QRgb> colours = explorerRowColours(drawn, cell);
        EXPECT_TRUE(colours.contains(highlight));
        // A cell with nothing but its background would hold hardly more than the highlight. The
        // smoothed edges of letters add further shades, so more than three colours mean that text
        // was drawn.
        EXPECT_GT(colours.size(), 3) << "the row's text is missing";
    }
    EXPECT_EQ(form->StatusPanels[0]->text(), address + QStringLiteral("/pub/readme.txt"));
}

// A server that drops the control connection at one folder's LIST: that folder ends failed and says why,
// the others list as before, and Refresh asks for it again.
TEST_F(ExplorerFormPeers, AFolderWhoseListingDropsTheConnectionFailsAndTheOthersStayBrowsable)
{
    PeerOptions dropping;
    // Only the LIST of this folder loses its connection, so the root's listing before it and that
    // of /fine after it can succeed.
    dropping.ftpDropListIn = "/broken";
    PeerServer ftp(PeerServer::ScriptedFtp, dropping);
    ASSERT_TRUE(ftp.started());
    ftp.writeDocument(QStringLiteral("broken/lost.txt"), "lost");
    ftp.writeDocument(QStringLiteral("fine/kept.txt"), "kept");
    options.MaxNumberRestartAttemptFTPExp = 1;
    mainForm.LanguageTexts.insert({TLanguageSection::OtherForms, 32660},
                                  QStringLiteral("%1 could not be listed: %2"));
    services.MainWindow.LanguageTexts.insert({int(TLanguageSection::DownloadMessages), 20402},
                                             QStringLiteral("The server closed the connection"));
    const auto drops = [&ftp] {
        return ftp.logFile(QStringLiteral("scriptedftpd.log")).count("LIST in /broken");
    };
    form->OpenURL(QStringLiteral("ftp://127.0.0.1:%1/").arg(ftp.port()), {}, {});
    ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("fine")); }, boundMs))
        << log().toStdString();
    TMainHost *host = form->FindHost(QStringLiteral("ftp://127.0.0.1:%1/").arg(ftp.port()));
    ASSERT_TRUE(host);
    // Folder pointers stay usable across listings, while tree nodes do not. The test therefore
    // keeps the folders and finds a node only at the moment of the click.
    TFileFolder *broken = host->FindOrAddPath(QStringLiteral("/broken/"));
    TFileFolder *fine = host->FindOrAddPath(QStringLiteral("/fine/"));
    // A listing rebuilds the host's nodes: each click finds the folder's node anew.
    const auto click = [this](const TFileFolder *folder) {
        form->TreeView->setCurrentItem(form->FindNode(folder));
    };

    click(broken);
    ASSERT_TRUE(waitUntil([&] { return broken->ListState() == lsFailed; }, boundMs)) << log().toStdString();
    EXPECT_EQ(form->StatusPanels[0]->text(),
              broken->GetShownURL() +
                  QStringLiteral(" could not be listed: The server closed the connection"));
    EXPECT_EQ(broken->ChildCount(), 0);

    click(fine);
    ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("kept.txt")); }, boundMs))
        << log().toStdString();

    click(broken);
    form->UpdateActions();
    ASSERT_TRUE(form->RefreshAction->isEnabled());
    // The folder is already lsFailed before Refresh, so waiting for that state alone would end at
    // once. A grown count in the server's log proves that the folder was really asked for again.
    const qsizetype dropsBefore = drops();
    form->RefreshAction->trigger();
    EXPECT_TRUE(waitUntil([&] { return drops() > dropsBefore && broken->ListState() == lsFailed; }, boundMs))
        << log().toStdString();
}

// Data that end without the server's completion reply are no listing, whether half a listing or nothing came:
// the folder fails once the retries allowed are spent, shows none of it, and the folder clicked meanwhile
// keeps the selection and is listed once the connection is free.
TEST_F(ExplorerFormPeers, AListingCutShortBeforeItsCompletionReplyFailsAtTheRetryLimitAndLeavesTheSelectionAlone)
{
    QByteArray listing;
    for (int i = 0; i < 300; ++i)
        listing += "-rw-r--r--   1 owner group  1234 Jan 15 10:30 file" + QByteArray::number(i) + ".txt\r\n";
    const struct
    {
        const char *what;
        QByteArray sent;
    } cases[] = {{"half a listing", listing.left(listing.size() / 2)}, {"nothing", {}}};
    options.MaxNumberRestartAttemptFTPExp = 3;
    addTexts({});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PeerOptions cutting;
        cutting.ftpCutListIn = "/big";
        cutting.ftpCutListing = c.sent;
        // A server for each case, and with it a host and folders of its own. The form stays the
        // same, so the hosts of earlier cases remain in its tree.
        PeerServer ftp(PeerServer::ScriptedFtp, cutting);
        ASSERT_TRUE(ftp.started());
        TMainHost *host = openListedRoot(ftp, QStringLiteral("/big"));
        ASSERT_TRUE(host) << log().toStdString();
        TFileFolder *big = host->FindOrAddPath(QStringLiteral("/big/"));
        TFileFolder *fine = host->FindOrAddPath(QStringLiteral("/fine/"));

        click(big);
        // The second click must come while /big is being listed. Waiting for the first LIST in the
        // server's log makes sure of it.
        ASSERT_TRUE(waitUntil([&] { return listsIn(ftp, "/big") > 0; }, boundMs)) << log().toStdString();
        click(fine);
        ASSERT_TRUE(waitUntil([&] { return big->ListState() == lsFailed; }, boundMs)) << log().toStdString();
        // The limit counts repeats, not tries: with 3 allowed, the server sees 1 + 3 = 4 LIST
        // commands.
        EXPECT_EQ(listsIn(ftp, "/big"), 1 + options.MaxNumberRestartAttemptFTPExp);
        EXPECT_EQ(big->ChildCount(), 0);
        // Read from the node's tip, since the selected folder is now /fine and the failure belongs
        // to another one.
        EXPECT_EQ(failureTip(big),
                  big->GetShownURL() + " could not be listed: The listing ended before it was complete");
        ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("kept.txt")); }, boundMs))
            << log().toStdString();
        EXPECT_EQ(TSiteExplorerForm::NodeFolder(form->TreeView->currentItem()), fine);
    }
}

// However a listing fails, by a dropped connection or a refused folder, the folder clicked while it was
// listed is listed next.
TEST_F(ExplorerFormPeers, AFolderOpenedWhileAnotherListsIsListedOnceThatListingFails)
{
    options.MaxNumberRestartAttemptFTPExp = 1;
    addTexts({});
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "dropped");
        PeerOptions failing;
        // Two ways to fail: a refusal leaves the control connection usable, while a drop takes it
        // away and the next folder needs a new one.
        if (refused)
            failing.ftpListReplyIn = {"/broken", "550 Permission denied."};
        else
            failing.ftpDropListIn = "/broken";
        PeerServer ftp(PeerServer::ScriptedFtp, failing);
        ASSERT_TRUE(ftp.started());
        TMainHost *host = openListedRoot(ftp, QStringLiteral("/broken"));
        ASSERT_TRUE(host) << log().toStdString();
        TFileFolder *broken = host->FindOrAddPath(QStringLiteral("/broken/"));
        TFileFolder *fine = host->FindOrAddPath(QStringLiteral("/fine/"));

        // Nothing is waited for between the two clicks, so /fine is chosen before /broken can have
        // failed. Its listing must then follow by itself, as no further click is made.
        click(broken);
        click(fine);
        ASSERT_TRUE(waitUntil([&] { return broken->ListState() == lsFailed; }, boundMs)) << log().toStdString();
        EXPECT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("kept.txt")); }, boundMs))
            << log().toStdString();
    }
}

// A failure is named by what happened, and the failed folder keeps saying it, in its tip and in its empty
// list, until it is listed again.
TEST_F(ExplorerFormPeers, AFailedFolderIsNamedByItsOwnFailureAndKeepsItsReason)
{
    options.MaxNumberRestartAttemptFTPExp = 1;
    addTexts({{20402, "The server closed the connection"},
              {20416, "The login was refused"},
              {20564, "The server answered: %1"},
              {20565, "The server refused the folder: %1"}});
    const QString user = QString::fromLatin1(PeerServer::ftpUser);
    const struct
    {
        const char *what;
        QByteArray folder; // the folder that fails; empty: the root
        QString login;
        PeerOptions script;
        QString reason;
    } cases[] = {
        {"LIST refused", "/locked", {}, [] {
             PeerOptions script;
             script.ftpListReplyIn = {"/locked", "550 Permission denied."};
             return script;
         }(), "The server refused the folder: 550 Permission denied."},
        {"wrong password", {}, user + ":wrong@", [] {
             PeerOptions script;
             script.ftpReplies = {{"PASS", "530 Login incorrect.\r\n"}};
             return script;
         }(), "The login was refused"},
        {"USER refused", {}, {}, [] {
             PeerOptions script;
             script.ftpReplies = {{"USER", "501 Syntax error.\r\n"}, {"USER", "501 Syntax error.\r\n"}};
             return script;
         }(), "The server answered: 501 Syntax error."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PeerServer ftp(PeerServer::ScriptedFtp, c.script);
        ASSERT_TRUE(ftp.started());
        const QString address = QStringLiteral("ftp://127.0.0.1:%1/").arg(ftp.port());
        TFileFolder *failed = nullptr;
        // When the login fails, the root itself is the folder that fails. openListedRoot() is of
        // no use then, as it waits for a listed root, so the address is opened directly.
        if (c.folder.isEmpty()) {
            form->OpenURL(QStringLiteral("ftp://") + c.login + QStringLiteral("127.0.0.1:%1/").arg(ftp.port()),
                          {}, {});
            TMainHost *host = form->FindHost(address);
            ASSERT_TRUE(host);
            // An empty path stands for the root folder of the host.
            failed = host->FindOrAddPath({});
        } else {
            TMainHost *host = openListedRoot(ftp, QString::fromLatin1(c.folder));
            ASSERT_TRUE(host) << log().toStdString();
            failed = host->FindOrAddPath(QString::fromLatin1(c.folder + '/'));
            click(failed);
        }
        ASSERT_TRUE(waitUntil([&] { return failed->ListState() == lsFailed; }, boundMs)) << log().toStdString();
        // The status panel, the tip and the note in the list must agree word for word. In the last
        // case that is the address followed by " could not be listed: The server answered: 501
        // Syntax error."
        const QString told = failed->GetShownURL() + " could not be listed: " + c.reason;
        EXPECT_EQ(form->StatusPanels[0]->text(), told);
        EXPECT_EQ(failureTip(failed), told);
        ASSERT_EQ(TSiteExplorerForm::NodeFolder(form->TreeView->currentItem()), failed);
        // isVisibleTo() asks whether the note would be seen together with its list, so the check
        // does not depend on the window being on the screen.
        EXPECT_TRUE(form->ListNote->isVisibleTo(form->ListView));
        EXPECT_EQ(form->ListNote->text(), told);
        // Still there after another click.
        form->TreeView->setCurrentItem(nullptr);
        click(failed);
        EXPECT_EQ(form->ListNote->text(), told);
        EXPECT_EQ(failureTip(failed), told);
    }
}

// A listing that never answers holds the connection: a folder clicked meanwhile says that it waits, and
// after Stop, Refresh lists it; its long names get the room to be read.
TEST_F(ExplorerFormPeers, AFolderWaitingBehindAListingThatNeverAnswersSaysSoAndRefreshListsItAfterStop)
{
    PeerOptions silent;
    silent.ftpListReplyIn = {"/silent", ""};
    PeerServer ftp(PeerServer::ScriptedFtp, silent);
    ASSERT_TRUE(ftp.started());
    const QString longName = QStringLiteral("A name long enough to be cut short.txt");
    ftp.writeDocument(QStringLiteral("fine/") + longName, "long");
    addTexts({});
    // The window is shown because isVisible() is asked below, which is false for anything inside a
    // hidden window. The size leaves the name column room to grow.
    form->resize(900, 600);
    form->show();
    TMainHost *host = openListedRoot(ftp, QStringLiteral("/silent"));
    ASSERT_TRUE(host) << log().toStdString();
    TFileFolder *quiet = host->FindOrAddPath(QStringLiteral("/silent/"));
    TFileFolder *fine = host->FindOrAddPath(QStringLiteral("/fine/"));

    click(quiet);
    // Once the LIST has reached the server, the connection is taken for good, since no answer will
    // come. /fine then has to wait.
    ASSERT_TRUE(waitUntil([&] { return listsIn(ftp, "/silent") > 0; }, boundMs)) << log().toStdString();
    EXPECT_EQ(form->ListNote->text(), "Listing");
    click(fine);
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(form->ListNote->isVisible());
    EXPECT_EQ(form->ListNote->text(), "Waiting");

    form->UpdateActions();
    // Stop is offered although the selected folder is only waiting: it acts on the listing that
    // holds the connection.
    ASSERT_TRUE(form->StopAction->isEnabled());
    form->StopAction->trigger();
    // After Stop, /fine is neither waiting nor being listed, so the note goes away and Refresh
    // becomes the way to ask for it.
    EXPECT_FALSE(form->ListNote->isVisible());
    form->UpdateActions();
    ASSERT_TRUE(form->RefreshAction->isEnabled());
    form->RefreshAction->trigger();
    ASSERT_TRUE(waitUntil([&] { return names().contains(longName); }, boundMs)) << log().toStdString();
    EXPECT_FALSE(form->ListNote->isVisible());
    // The icon takes its room to the left of the text, so the column must hold both widths for the
    // name to be read whole.
    EXPECT_GE(form->ListView->columnWidth(0),
              form->ListView->fontMetrics().horizontalAdvance(longName) + form->ListView->iconSize().width());
}

// A folder refused at its LIST leaves no data connection open behind it: the next folder is listed over the
// same login at its first try, whichever side opened the data connection.
TEST_F(ExplorerFormPeers, AFolderRefusedAtItsListingLeavesTheNextFolderItsFirstTry)
{
    options.MaxNumberRestartAttemptFTPExp = 1;
    addTexts({});
    // In passive mode the client opens the data connection, in active mode the server does. What
    // is left over from a refused LIST differs between the two, so both are tried.
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        options.UseFTPPASVMode = passive;
        PeerOptions refusing;
        refusing.ftpListReplyIn = {"/locked", "550 Permission denied."};
        PeerServer ftp(PeerServer::ScriptedFtp, refusing);
        ASSERT_TRUE(ftp.started());
        TMainHost *host = openListedRoot(ftp, QStringLiteral("/locked"));
        ASSERT_TRUE(host) << log().toStdString();
        TFileFolder *locked = host->FindOrAddPath(QStringLiteral("/locked/"));
        TFileFolder *fine = host->FindOrAddPath(QStringLiteral("/fine/"));

        click(locked);
        ASSERT_TRUE(waitUntil([&] { return locked->ListState() == lsFailed; }, boundMs)) << log().toStdString();
        click(fine);
        ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("kept.txt")); }, boundMs))
            << log().toStdString();
        // The root, /locked and /fine all went over one login. One repeat is allowed, so a listing
        // that only worked at its second try would still show kept.txt; the login count and the
        // log reveal it.
        EXPECT_EQ(logins(ftp), 1) << log().toStdString();
        EXPECT_FALSE(log().contains(QStringLiteral("Try start again"))) << log().toStdString();
        EXPECT_EQ(locked->ListState(), lsFailed);
        EXPECT_EQ(locked->ChildCount(), 0);
    }
    options.UseFTPPASVMode = true;
}

// A refusal that the server gives again however often it is asked ends the listing at its first answer, with
// the server's words.
TEST_F(ExplorerFormPeers, APermanentRefusalOfTheLoginFailsTheFolderAtOnceWithTheServersWords)
{
    // Three repeats are allowed and none may be used. That is what tells this case from a dropped
    // connection, where the limit is used up before the folder fails.
    options.MaxNumberRestartAttemptFTPExp = 3;
    addTexts({{20564, "The server answered: %1"}});
    const struct
    {
        const char *command;
        const char *reply;
    } cases[] = {{"USER", "501 Syntax error."}, {"PASS", "500 Unknown command."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        PeerOptions script;
        script.ftpReplies = {{c.command, QByteArray(c.reply) + "\r\n"}};
        PeerServer ftp(PeerServer::ScriptedFtp, script);
        ASSERT_TRUE(ftp.started());
        form->OpenURL(QStringLiteral("ftp://127.0.0.1:%1/").arg(ftp.port()), {}, {});
        TMainHost *host = form->FindHost(QStringLiteral("ftp://127.0.0.1:%1/").arg(ftp.port()));
        ASSERT_TRUE(host);
        TFileFolder *root = host->FindOrAddPath({});
        ASSERT_TRUE(waitUntil([&] { return root->ListState() == lsFailed; }, boundMs)) << log().toStdString();
        EXPECT_EQ(failureTip(root),
                  root->GetShownURL() + " could not be listed: The server answered: " + QString::fromLatin1(c.reply));
        // A single USER command in the server's log shows that the refusal was not followed by
        // another try.
        EXPECT_EQ(logins(ftp), 1) << log().toStdString();
        EXPECT_FALSE(log().contains(QStringLiteral("Try start again"))) << log().toStdString();
    }
}

// Closing the window stops its listings; opened again, it lists the folder it shows once more instead of
// saying for ever that it lists it.
TEST_F(ExplorerFormPeers, AFolderBeingListedWhenTheWindowClosedIsListedAgainWhenItOpens)
{
    PeerOptions silent;
    silent.ftpListReplyIn = {"/silent", ""};
    PeerServer ftp(PeerServer::ScriptedFtp, silent);
    ASSERT_TRUE(ftp.started());
    addTexts({});
    form->show();
    TMainHost *host = openListedRoot(ftp, QStringLiteral("/silent"));
    ASSERT_TRUE(host) << log().toStdString();
    TFileFolder *quiet = host->FindOrAddPath(QStringLiteral("/silent/"));
    click(quiet);
    // Exactly one LIST before closing, so that a count of 2 after opening can only come from the
    // reopened window.
    ASSERT_TRUE(waitUntil([&] { return listsIn(ftp, "/silent") == 1; }, boundMs)) << log().toStdString();
    EXPECT_EQ(form->ListNote->text(), "Listing");

    form->close();
    // If the folder kept the state lsListing, the reopened window would take it as being listed
    // already and never ask again.
    EXPECT_NE(quiet->ListState(), lsListing);
    // An empty address opens the window on what it showed before, so /silent is still selected and
    // is asked for once more.
    form->OpenURL({}, {}, {});
    EXPECT_TRUE(waitUntil([&] { return listsIn(ftp, "/silent") == 2; }, boundMs)) << log().toStdString();
    EXPECT_EQ(TSiteExplorerForm::NodeFolder(form->TreeView->currentItem()), quiet);
    EXPECT_EQ(form->ListNote->text(), "Listing");
    EXPECT_EQ(quiet->ListState(), lsListing);
}

} // namespace

// The server's root lists no ".." row whichever server lists it; a subfolder's ".." still leads up to it.
TEST_F(ExplorerFormPeers, AServersRootShowsNoParentRowOnAnyServer)
{
    for (const PeerServer::Kind kind : {PeerServer::Vsftpd, PeerServer::Proftpd, PeerServer::PureFtpd}) {
        SCOPED_TRACE(int(kind));
        PeerServer ftp(kind);
        ASSERT_TRUE(ftp.started());
        ftp.writeDocument(QStringLiteral("top.txt"), "top");
        ftp.writeDocument(QStringLiteral("sub/inner.txt"), "inner");
        // The vsftpd server is opened without a login, while the two others get user and password
        // inside the address.
        const QString login = kind == PeerServer::Vsftpd ? QString()
                                                         : QStringLiteral("%1:%2@").arg(QLatin1String(PeerServer::ftpUser),
                                                                                        QLatin1String(PeerServer::ftpPassword));
        form->OpenURL(QStringLiteral("ftp://") + login + QStringLiteral("127.0.0.1:%1/").arg(ftp.port()), {}, {});
        ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("top.txt")); }, boundMs))
            << log().toStdString();
        EXPECT_FALSE(names().contains(QStringLiteral(".."))) << names().join(u' ').toStdString();

        QTreeWidgetItem *hostNode = form->TreeView->currentItem();
        ASSERT_TRUE(hostNode && hostNode->childCount() == 1);
        form->TreeView->setCurrentItem(hostNode->child(0));
        ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("inner.txt")); }, boundMs))
            << log().toStdString();
        // Not every server need give a ".." for a subfolder, so the row is only tested where it is
        // present. It then stands first, and activating it must select the host's node.
        if (names().value(0) == QStringLiteral("..")) {
            form->ListView->setCurrentItem(form->ListView->topLevelItem(0));
            form->ListViewActivate();
            EXPECT_EQ(form->TreeView->currentItem(), hostNode);
        }
        // The old window goes away while its server is still running, and the next server meets an
        // empty tree. Without this, the hosts of earlier rounds would stay beside the new one.
        form.reset();
        openWindow();
    }
}

// A name whose first letter is a blank is listed as the server names it, with an address that keeps the
// blank escaped, on servers that list it after their one separating blank.
TEST_F(ExplorerFormPeers, ANameStartingWithABlankKeepsItAndItsAddressEscapesIt)
{
    for (const PeerServer::Kind kind : {PeerServer::Proftpd, PeerServer::PureFtpd}) {
        SCOPED_TRACE(int(kind));
        PeerServer ftp(kind);
        ASSERT_TRUE(ftp.started());
        ftp.writeDocument(QStringLiteral(" lead.bin"), QByteArray(70000, 'l'));
        const QString address = QStringLiteral("ftp://127.0.0.1:%1/").arg(ftp.port());
        form->OpenURL(QStringLiteral("ftp://%1:%2@").arg(QLatin1String(PeerServer::ftpUser),
                                                         QLatin1String(PeerServer::ftpPassword)) +
                          address.mid(6),
                      {}, {});
        ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral(" lead.bin")); }, boundMs))
            << names().join(u'|').toStdString() << log().toStdString();
        // The trimmed name must be missing too: a listing that lost the blank would show a file
        // that the server does not have.
        EXPECT_FALSE(names().contains(QStringLiteral("lead.bin")));
        TMainHost *host = form->FindHost(address);
        ASSERT_TRUE(host);
        // The child is found by its real name, with the blank; the escape belongs to the address
        // alone.
        const TFileFolder *file = host->FindOrAddPath(QStringLiteral("/"))->FindChild(QStringLiteral(" lead.bin"));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Size(), 70000);
        // arg() fills the lowest marker, which is %1, so %20 stays as the escaped blank and is not
        // taken for a place to fill. Only the end is compared, which leaves open whether the
        // address carries the login.
        EXPECT_TRUE(file->GetURL().endsWith(QStringLiteral("127.0.0.1:%1/%20lead.bin").arg(ftp.port())))
            << file->GetURL().toStdString();
        form.reset();
        openWindow();
    }
}

// Two servers of one host on two ports, vsftpd and pure-ftpd: each place where the window names the server
// (its title, its node in the tree, the question before it leaves the tree, a new favourite's name) names
// it with its port.
TEST_F(ExplorerFormPeers, TwoServersOfOneHostAreToldApartByTheirPortsWhereverTheWindowNamesThem)
{
    PeerServer pure(PeerServer::PureFtpd);
    ASSERT_TRUE(server.started() && pure.started());
    server.writeDocument(QStringLiteral("on-vsftpd.txt"), "v");
    pure.writeDocument(QStringLiteral("on-pure.txt"), "p");
    mainForm.LanguageTexts.insert({TLanguageSection::OtherForms, 31925}, QStringLiteral("Take %1 out?"));
    form->OpenURL(QStringLiteral("ftp://127.0.0.1:%1/").arg(server.port()), {}, {});
    ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("on-vsftpd.txt")); }, boundMs))
        << log().toStdString();
    const QString login = QStringLiteral("%1:%2@").arg(QLatin1String(PeerServer::ftpUser),
                                                       QLatin1String(PeerServer::ftpPassword));
    form->OpenURL(QStringLiteral("ftp://") + login + QStringLiteral("127.0.0.1:%1/").arg(pure.port()), {},
                  {});
    ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("on-pure.txt")); }, boundMs))
        << log().toStdString();
    ASSERT_EQ(form->Hosts.size(), 2u);

    for (const quint16 port : {server.port(), pure.port()}) {
        const QString named = QStringLiteral("127.0.0.1:%1").arg(port);
        SCOPED_TRACE(named.toStdString());
        const auto host = std::find_if(form->Hosts.cbegin(), form->Hosts.cend(),
                                       [port](const auto &each) { return each->Port == port; });
        ASSERT_NE(host, form->Hosts.cend());
        QTreeWidgetItem *node = form->FindNode((*host)->Root.get());
        ASSERT_TRUE(node);
        form->TreeView->setCurrentItem(node);
        EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" - [") + named + u']'))
            << form->windowTitle().toStdString();
        EXPECT_TRUE(node->text(0).endsWith(named)) << node->text(0).toStdString();

        QString asked;
        // The answer is No, so the question can be read without losing the host. The count of 2
        // after the loop confirms that both are still there.
        services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
        services.MainWindow.WhileMessageBoxOpen = [&asked](const TMessageBox &box) { asked = box.Text; };
        form->DeleteActionExecute();
        EXPECT_EQ(asked, QStringLiteral("Take %1 out?").arg(named));
        // The hook refers to asked, a variable of this round, and must be gone before the round
        // ends.
        services.MainWindow.WhileMessageBoxOpen = nullptr;

        QString favoriteName;
        // The favourite's window is modal and holds up the call below until it closes. The timer
        // is therefore set beforehand and fires in the window's own event loop, where it reads the
        // name and cancels. Should no such window open, the name stays empty and the comparison
        // fails.
        QTimer::singleShot(0, [&favoriteName] {
            if (auto *window = qobject_cast<TAddFavoriteForm *>(QApplication::activeModalWidget())) {
                favoriteName = window->NameEdit->text();
                window->done(QDialog::Rejected);
            }
        });
        form->AddFavoriteActionExecute();
        EXPECT_EQ(favoriteName, named);
    }
    EXPECT_EQ(form->Hosts.size(), 2u);
}

// A listed name shows an invisible or direction character as its escapes, in the list and in the tree, as
// addresses show it: a program named "report<RLO>fdp.exe" never reads as a document.
TEST_F(ExplorerFormPeers, ListedNamesShowInvisibleAndDirectionCharactersEscaped)
{
    ASSERT_TRUE(server.started());
    // U+202E is E2 80 AE in UTF-8 and U+200B is E2 80 8B, so each is shown as three escapes. The
    // accented letter in the third name is visible and stays as it is.
    server.writeDocument(QStringLiteral("report\u202Efdp.exe"), "program");
    server.writeDocument(QStringLiteral("d\u200Bir/inner.txt"), "inner");
    server.writeDocument(QStringLiteral("caf\u00E9 menu.txt"), "plain");
    form->OpenURL(QStringLiteral("ftp://127.0.0.1:%1/").arg(server.port()), {}, {});
    ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("caf\u00E9 menu.txt")); }, boundMs))
        << log().toStdString();
    const QStringList shown = names();
    EXPECT_TRUE(shown.contains(QStringLiteral("report%E2%80%AEfdp.exe"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("d%E2%80%8Bir"))) << shown.join(u'|').toStdString();
    QTreeWidgetItem *hostNode = form->TreeView->topLevelItem(0);
    ASSERT_TRUE(hostNode && hostNode->childCount() == 1);
    EXPECT_EQ(hostNode->child(0)->text(0), QStringLiteral("d%E2%80%8Bir"));
    // The escaped name is only what shows: the folder is still listed by its own name.
    form->TreeView->setCurrentItem(hostNode->child(0));
    // The selected folder is asked for with the real character in its path; sending the escapes
    // shown in the tree would name a folder that does not exist.
    EXPECT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("inner.txt")); }, boundMs))
        << log().toStdString();
}
