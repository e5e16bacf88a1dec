// The site explorer on a real X server, listing a real FTP server with the standard skin: its picture is kept
// for people to look at.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "ImageColours.h"
#include "KeptScreenshots.h"
#include "PeerServer.h"
#include "mainwindow/CreatedForm.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

constexpr int boundMs = 60000;
// A window that shows anything at all has more colours than this.
constexpr int blankColourCount = 8;

} // namespace

TEST(ExplorerUnderXvfb, TheExplorerListingAnFTPFolderShowsToolbarTreeListLogAndStatusBar)
{
    PeerServer server{PeerServer::Vsftpd};
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("pub/readme.txt"), "read me");
    server.writeDocument(QStringLiteral("pub/archive.zip"), QByteArray(4096, 'z'));
    server.writeDocument(QStringLiteral("pub/docs/guide.pdf"), "guide");
    const QString builtSkin = QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Skins/Standard.skn");
    ASSERT_TRUE(QFile::exists(builtSkin));
    CreatedForm created({}, {}, false, nullptr, [&builtSkin](TMainFormParts &) {
        const QString skins = AppContext().ProgramDir + QStringLiteral("Skins/");
        QDir().mkpath(skins);
        QFile::copy(builtSkin, skins + QStringLiteral("Standard.skn"));
    });
    created.form().ProgrammOptions->FTPExplorerColumnVisible = {true, true, true, true, false};

    TSiteExplorerForm explorer(created.form());
    explorer.OpenURL(QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(server.port()), {}, {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
    const auto listed = [&explorer] {
        return !explorer.ListView->findItems(QStringLiteral("readme.txt"), Qt::MatchExactly).isEmpty();
    };
    ASSERT_TRUE(QTest::qWaitFor(listed, boundMs));
    explorer.TreeView->expandAll();
    EXPECT_GT(explorer.LogListView->topLevelItemCount(), 0);

    QImage shot;
    // A window is mapped a moment before it has painted itself; what changed since is painted at once here.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            explorer.repaint();
            shot = QGuiApplication::primaryScreen()->grabWindow(explorer.winId()).toImage();
            return distinctColours(shot) > blankColourCount;
        },
        boundMs));
    EXPECT_EQ(shot.size(), explorer.size() * explorer.devicePixelRatio());
    EXPECT_TRUE(shot.save(KeptScreenshotPath(QStringLiteral("site-explorer"))));
}
