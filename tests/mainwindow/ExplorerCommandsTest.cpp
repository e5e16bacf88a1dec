/*
 * Checks how the main window's commands create, reuse and feed the site explorer, and when a
 * selected row may be opened in it. A factory passed in at creation returns a fake window that
 * notes its calls, so the tests read the URL, user and password handed over. Rows are selected in
 * code, after which UpdateListCommands has to run before a command's state means anything. The
 * last test uses the real explorer to check its lifetime.
 */
#include <QAction>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "downloads/MyNodes.h"
#include "fakes/FakeSiteExplorerForm.h"
#include "foundation/Language.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/ExplorerCommands.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

class ExplorerCommands : public ::testing::Test
{
protected:
    ExplorerCommands()
        : created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      // The program owns the window; the fixture keeps a plain pointer that is
                      // good only while created lives. It stays null until a command first needs
                      // the explorer, so tests assert it before use.
                      parts.NewSiteExplorer = [this](TMainForm &) {
                          ++made;
                          auto window = std::make_unique<FakeSiteExplorerForm>();
                          explorer = window.get();
                          return window;
                      };
                  }),
          form(created.form())
    {
    }

    QAction &openWith() { return *form.Explorer->OpenWithFTPExplorerAction; }
    // The commands are refreshed by hand here, so a test sees the state for this selection and not
    // for the one before.
    void showDownloadsOf(const QList<const TDownloadFileData *> &selected)
    {
        selectDownloads(form, selected);
        form.UpdateListCommands();
    }
    void showHistory(const QString &url)
    {
        // Replaces all history rows by one, so row 0 below is certain to be the one with this URL.
        form.DownloadView->HistoryRows = {THistoryFileData(QStringLiteral("/tmp/x"), url, "", 1, 0, 0)};
        form.Categories()->AddNode(TReservedNodeID::History, 0, 0, "History", {}, {}, 0, 0);
        form.CategoryView->RebuildCategoryTree(TReservedNodeID::History);
        // The list has to be filled from HistoryRows before its model is asked for row 0;
        // otherwise there would be nothing valid to select.
        form.DownloadView->RefreshHistoryRows();
        form.DownloadView->ListView->selectionModel()->select(form.DownloadView->ListView->model()->index(0, 0),
                                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        form.UpdateListCommands();
    }

    CreatedForm created;
    TMainForm &form;
    FakeSiteExplorerForm *explorer = nullptr;
    int made = 0;
};

} // namespace

TEST_F(ExplorerCommands, TheExplorerIsMadeOnceAndOpensEmpty)
{
    EXPECT_EQ(WithoutMnemonic(form.Explorer->FTPExplorerAction->text()), QStringLiteral("Site explorer"));
    EXPECT_FALSE(form.Explorer->IsSiteExplorerList(form.DownloadView->ListView));
    form.Explorer->SiteExplorerAddUrls(); // no window yet: nothing to add from

    form.Explorer->FTPExplorerAction->trigger();
    form.Explorer->FTPExplorerAction->trigger();
    // Both triggers reach the same window, which receives one call for each. Its three empty
    // arguments are URL, user and password.
    EXPECT_EQ(made, 1);
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->Calls, QStringList({"OpenURL(, , )", "OpenURL(, , )"}));

    EXPECT_TRUE(form.Explorer->IsSiteExplorerList(&explorer->ListView));
    // Asked again now that an explorer exists, to show that the answer depends on which list is
    // given and not merely on a window being there.
    EXPECT_FALSE(form.Explorer->IsSiteExplorerList(form.DownloadView->ListView));
    form.Explorer->SiteExplorerAddUrls();
    EXPECT_TRUE(explorer->wasCalled(QStringLiteral("AddURLs")));
}

TEST_F(ExplorerCommands, OnlyOneSelectedFTPRowOpensInTheExplorerWithItsLogin)
{
    TDownloadFileData &web = addDownload(form);
    TDownloadFileData &ftp = addDownload(form);
    ftp.SetURL(QStringLiteral("ftp://127.0.0.1/pub/file.bin"));
    // The login is held beside the URL, not inside it, and must arrive as separate arguments with
    // the URL unchanged.
    ftp.User = QStringLiteral("anna");
    ftp.Password = QStringLiteral("secret");

    showDownloadsOf({&web});
    EXPECT_FALSE(openWith().isEnabled());
    // A row that can't be opened takes the command out of sight as well as disabling it, so both
    // are checked.
    EXPECT_FALSE(openWith().isVisible());

    showDownloadsOf({&ftp});
    EXPECT_TRUE(openWith().isEnabled());
    EXPECT_TRUE(openWith().isVisible());
    openWith().trigger();
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->Calls, QStringList({"OpenURL(ftp://127.0.0.1/pub/file.bin, anna, secret)"}));

    // Once shown, an HTTP row hides it again; so do two FTP rows.
    showDownloadsOf({&web});
    EXPECT_FALSE(openWith().isEnabled());
    EXPECT_FALSE(openWith().isVisible());
    TDownloadFileData &ftp2 = addDownload(form);
    ftp2.SetURL(QStringLiteral("ftp://127.0.0.1/pub/other.bin"));
    showDownloadsOf({&ftp, &ftp2});
    EXPECT_FALSE(openWith().isEnabled());
}

TEST_F(ExplorerCommands, AHistoryRowOpensByItsURLInAnyLetterCase)
{
    showHistory(QStringLiteral("FTP://127.0.0.1/pub/a.zip"));
    EXPECT_TRUE(openWith().isEnabled());
    openWith().trigger();
    ASSERT_NE(explorer, nullptr);
    // Letter case is ignored only for the test of the scheme: the URL is handed over as stored. A
    // history row brings no login, so user and password are empty.
    EXPECT_EQ(explorer->Calls, QStringList({"OpenURL(FTP://127.0.0.1/pub/a.zip, , )"}));

    showHistory(QStringLiteral("http://127.0.0.1/ftp://a.zip"));
    EXPECT_FALSE(openWith().isEnabled());
}

TEST(ExplorerCommandsReal, TheRealExplorerOpensAndGoesBeforeTheOptionsItReads)
{
    // Held by pointer so that the whole program can be destroyed in the middle of the test.
    auto created = std::make_unique<CreatedForm>();
    TMainForm &form = created->form();
    form.Explorer->FTPExplorerAction->trigger();
    TSiteExplorerForm *window = TSiteExplorerForm::Open();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(form.Explorer->IsSiteExplorerList(window->ListView));
    // From here on form and window refer to destroyed objects. Only the static Open may still be
    // asked, and its null shows that the explorer went away with the program.
    created.reset();
    EXPECT_EQ(TSiteExplorerForm::Open(), nullptr);
}
