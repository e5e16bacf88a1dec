/*
 * Checks when the commands that send a download's or history record's address to the portal are
 * enabled, what they post and where their submenus sit. The fixture's helpers put the created
 * window into a state: a selection of downloads or rows in the history view. The tests then either
 * refresh the commands and read their enabled flags, or run a command and read what the fake
 * browser recorded. A selection has to be made before the refresh or the trigger, since both work
 * on the current one. One test stands outside the fixture because it needs a window built without
 * a browser.
 */
#include <QAction>
#include <QMenu>
#include <array>
#include <functional>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "downloads/MyNodes.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/PortalSite.h"
#include "mainwindow/CategoryTreeView.h"
#include "widgets/DownloadRows.h"
#include "mainwindow/HistoryRows.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/PortalCommands.h"

namespace {

using Enabled = std::array<bool, 3>; // add an opinion, read opinions, find mirrors

// The program's window over a list in memory; the fake browser takes the portal's pages.
class PortalCommands : public ::testing::Test
{
protected:
    // A download the portal may hear of: a file of a public server, over 200000 bytes.
    TDownloadFileData &publicDownload()
    {
        // Each call adds another download with this same address, so two of them differ as rows
        // but not in what they would post.
        TDownloadFileData &download = addDownload(form);
        download.SetURL(QStringLiteral("http://files.example.org/b.zip"));
        download.Size = 300000;
        return download;
    }
    // A download the portal must not hear of: one from the local network.
    TDownloadFileData &localNetworkDownload()
    {
        // Starts from the public download and changes only the address, so the size stays 300000
        // and a different result can come only from the host.
        TDownloadFileData &download = publicDownload();
        download.SetURL(QStringLiteral("http://192.168.1.5/c.zip"));
        return download;
    }
    // Shows the downloads' category, which a portal page may have replaced, and selects the downloads.
    void select(const QList<const TDownloadFileData *> &downloads)
    {
        // Needed after a history case or an opened portal page: the downloads can be selected only
        // while their category is the one shown.
        if (form.CategoryView->ShowingCategoryID() != TReservedNodeID::DefaultCategory)
            form.CategoryView->SelectCategoryNode(TReservedNodeID::DefaultCategory);
        selectDownloads(form, downloads);
    }
    // Shows the history view with the records and selects the rows given.
    void showHistory(const QList<THistoryFileData> &records, const QList<int> &rows)
    {
        // The node is added only when missing, so a test may call this repeatedly without making a
        // second history node.
        if (!form.Categories()->FindNode(TReservedNodeID::History))
            form.Categories()->AddNode(TReservedNodeID::History, 0, 0, "History", {}, {}, 0, 0);
        if (!form.CategoryView->IsHistoryView())
            form.CategoryView->RebuildCategoryTree(TReservedNodeID::History);
        // The records go straight into the view's rows, bypassing the stored history. The refresh
        // has to come before the selection, which picks rows by number.
        form.DownloadView->HistoryRows = records;
        form.DownloadView->RefreshHistoryRows();
        selectRows(form, rows);
    }
    Enabled enabled()
    {
        // The flags are brought up to date with the current selection here; without this call they
        // could still describe the previous case.
        form.UpdateListCommands();
        // The order must match that of Enabled: all three are plain bools, so a swap would still
        // compile.
        return {commands.AddCommentToQKTopAction->isEnabled(), commands.ReadCommentsOnQKTopAction->isEnabled(),
                commands.FindMirrorsAction->isEnabled()};
    }
    QList<TWebRequest> requests() const
    {
        // The cast gives null when there is no browser or it is not the fake one; the list is then
        // empty, which callers see as nothing asked.
        const auto *browser = dynamic_cast<const FakeWebBrowser *>(form.WebPanel->Browser());
        return browser ? browser->Requests : QList<TWebRequest>();
    }

    // Declaration order matters: form refers into created, and commands is reached through form,
    // so each must be initialised after the one before it.
    CreatedForm created;
    TMainForm &form = created.form();
    TPortalCommands &commands = *form.ListCommands->Portal;
};

// Only the address and the size vary between the records; the file path is the same for all.
THistoryFileData record(const QString &url, qint64 size)
{
    return THistoryFileData(QStringLiteral("/d/a.zip"), url, {}, size, 0, 0);
}

} // namespace

TEST_F(PortalCommands, EachCommandNeedsOneRowAndAHistoryRecordOver200000Bytes)
{
    TDownloadFileData &reported = publicDownload();
    TDownloadFileData &other = publicDownload();
    TDownloadFileData &local = localNetworkDownload();
    const QString url = QStringLiteral("http://files.example.org/h.zip");
    struct Case
    {
        const char *name;
        // Held as a function so that the selection is made when its case runs, not while the table
        // is built, where the last one would win.
        std::function<void()> show;
        Enabled expected;
    };
    // The limit itself is excluded: 200000 is off, 200001 is on. The record of 0x100000000 + 5
    // bytes would shrink to 5 if its size were cut to 32 bits and so fall under the limit. Mirrors
    // stay off for every history record, while the local address takes away only the adding of an
    // opinion.
    const Case cases[] = {
        {"a download the portal may hear of", [&] { select({&reported}); }, {true, true, true}},
        {"a download from the local network", [&] { select({&local}); }, {false, true, true}},
        {"two downloads", [&] { select({&reported, &other}); }, {false, false, false}},
        {"no download", [&] { select({}); }, {false, false, false}},
        {"a record of 200000 bytes", [&] { showHistory({record(url, 200000)}, {0}); }, {false, false, false}},
        {"a record of 200001 bytes", [&] { showHistory({record(url, 200001)}, {0}); }, {true, true, false}},
        {"a record beyond 32 bits", [&] { showHistory({record(url, 0x100000000LL + 5)}, {0}); }, {true, true, false}},
        {"two records", [&] { showHistory({record(url, 300000), record(url, 300000)}, {0, 1}); }, {false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        EXPECT_EQ(enabled(), c.expected);
    }
}

TEST(PortalStandIn, WithoutABrowserThatPostsFormsThePortalCommandsAreOff)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &parts) {
        parts.NewWebBrowser = [](QWidget *) { return std::unique_ptr<IWebBrowserControl>(); };
    });
    TMainForm &form = created.form();
    {
        // No web engine: the program runs as root.
        FakeSystemFacilities system;
        // Set before the panel is created, and the fake lives only to the end of this block, so
        // the remaining steps run without it.
        system.Administrator = true;
        form.WebPanel->CreateWebPanel();
    }
    // The same address and size as the fixture's public download, for which all three commands are
    // on, so here the absent browser is what turns them off.
    TDownloadFileData &download = addDownload(form);
    download.SetURL(QStringLiteral("http://files.example.org/b.zip"));
    download.Size = 300000;
    selectDownloads(form, {&download});
    form.UpdateListCommands();
    const TPortalCommands &offered = *form.ListCommands->Portal;
    for (const QAction *action :
         {offered.AddCommentToQKTopAction, offered.ReadCommentsOnQKTopAction, offered.FindMirrorsAction})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
}

TEST_F(PortalCommands, OpinionsAndMirrorsPostTheAddressOfTheRowOrNothing)
{
    const TPortalSite &site = PortalSite();
    TDownloadFileData &reported = publicDownload();
    TDownloadFileData &video = publicDownload();
    // With this set, the expected body carries this address instead of the download's own URL.
    video.rurlfdt = QStringLiteral("http://v.example.org/page");
    TDownloadFileData &local = localNetworkDownload();
    const QString encoded = QStringLiteral("http%3A%2F%2Ffiles.example.org%2Fb.zip");
    struct Case
    {
        const char *name;
        std::function<void()> run;
        QString url, body; // no url: nothing asked
    };
    const Case cases[] = {
        {"an opinion on a download",
         [&] {
             select({&reported});
             commands.AddCommentToQKTopAction->trigger();
         },
         site.PortalCommentURL, "url=" + encoded},
        {"an opinion on a video, by its page", [&] { form.OpenAddCommentPage(video.ID); }, site.PortalCommentURL,
         "url=http%3A%2F%2Fv.example.org%2Fpage"},
        {"an opinion on a download the portal must not hear of", [&] { form.OpenAddCommentPage(local.ID); }, "", ""},
        {"an opinion on an unknown download", [&] { form.OpenAddCommentPage(999); }, "", ""},
        {"the opinions on a download",
         [&] {
             select({&reported});
             commands.ReadCommentsOnQKTopAction->trigger();
         },
         site.PortalFileURL, "readcomments=1&url=" + encoded},
        {"the mirrors of a download",
         [&] {
             select({&reported});
             commands.FindMirrorsAction->trigger();
         },
         site.PortalFileURL, QStringLiteral("did=%1&url=").arg(reported.ID) + encoded},
        {"an opinion on a history record",
         [&] {
             // The address holds characters that matter in a form body: the space turns into +,
             // and ? = & into %3F %3D %26. An unencoded & would end the url field after x=1.
             showHistory({record(QStringLiteral("http://h.example.org/a b.zip?x=1&y=2"), 300000)}, {0});
             commands.AddCommentToQKTopAction->trigger();
         },
         site.PortalCommentURL, "url=http%3A%2F%2Fh.example.org%2Fa+b.zip%3Fx%3D1%26y%3D2"},
        {"the opinions on a history record",
         [&] {
             showHistory({record(QStringLiteral("http://h.example.org/c.zip"), 300000)}, {0});
             commands.ReadCommentsOnQKTopAction->trigger();
         },
         site.PortalFileURL, "readcomments=1&url=http%3A%2F%2Fh.example.org%2Fc.zip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The browser's list grows over all cases, so the count taken before the run marks where
        // this case's requests begin.
        const qsizetype before = requests().size();
        c.run();
        const QList<TWebRequest> asked = requests().mid(before);
        if (c.url.isEmpty()) {
            // value(0) gives an empty request when the list has none, where at(0) would be out of
            // range.
            EXPECT_TRUE(asked.isEmpty()) << asked.value(0).URL.toStdString();
            continue;
        }
        // Leaving the list for the portal's node may load that node's page first.
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.last().URL, c.url);
        EXPECT_EQ(asked.last().PostData, c.body.toUtf8());
    }
}

TEST_F(PortalCommands, ThePortalSubmenusSitInTheDownloadMenuAndInBothRowMenus)
{
    form.show();
    form.ApplyLanguage();
    // Each menu has a submenu object of its own, though all three share one title.
    const std::pair<QMenu *, QMenu *> placed[] = {
        {form.MainMenu->DownloadMenu, commands.QKTopCommentsMenuItem},
        {form.ListCommands->ListViewPopupMenu, commands.QKTopCommentsMenuItemLV},
        {form.ListCommands->ListViewHistoryPopupMenu, commands.QKTopCommentsHistoryMenuItemLV},
    };
    for (const auto &[menu, submenu] : placed) {
        SCOPED_TRACE(submenu->objectName().toStdString());
        EXPECT_TRUE(menu->actions().contains(submenu->menuAction()));
        EXPECT_EQ(submenu->title(), form.MainText(11261));
    }
    EXPECT_EQ(commands.AddCommentToQKTopAction->text(), form.MainText(11262));
    EXPECT_EQ(commands.ReadCommentsOnQKTopAction->text(), form.MainText(11263));
    EXPECT_EQ(commands.FindMirrorsAction->text(), form.MainText(30353));

    // A history row's right click opens the history rows' menu.
    showHistory({record(QStringLiteral("http://h.example.org/c.zip"), 300000)}, {0});
    // The rectangle is in the coordinates of the list's viewport, and its centre is handed
    // directly to the handler in place of a real mouse click.
    const QRect row = form.DownloadView->ListView->visualRect(form.DownloadView->DownloadRows->index(0, 0));
    form.ListCommands->ListViewContextPopup(row.center());
    EXPECT_TRUE(form.ListCommands->ListViewHistoryPopupMenu->isVisible());
    EXPECT_FALSE(form.ListCommands->ListViewPopupMenu->isVisible());
    // Closed here so that the popup does not stay open past the test.
    form.ListCommands->ListViewHistoryPopupMenu->close();
}
