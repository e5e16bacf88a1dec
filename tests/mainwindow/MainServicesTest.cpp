/*
 * Covers smaller services of the main form: the clipboard video switch, the logon names, the image
 * lookup in menus and the clearing of input histories. Outside facilities are replaced by fakes
 * whose values and call counts the tests set and read. The fixture starts the program's windows
 * over temporary folders, so settings and history files are written for real and read back, while
 * the menu lookup is a free function and needs no windows.
 */
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <utility>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "app/ProgramWindows.h"
#include "dialogs/FileInfoF.h"
#include "fakes/FakeIntegration.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/AppContext.h"
#include "foundation/HistoryFiles.h"
#include "foundation/Regk4z.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainToolBar.h"

namespace {

// The program's windows over folders of their own.
class MainServices : public ::testing::Test
{
protected:
    TMainForm &form() { return windows.mainForm(); }
    void store(const QString &name, const QString &value) { form().Settings->WriteSetting(name, value); }

    // Declared before the windows so that the folders are made first and removed last.
    TestFolders folders;
    TProgramWindows windows;
};

} // namespace

TEST_F(MainServices, ClipboardVideosAreCaughtWithTheVideoServicesOnAndTheSwitchsLowByteSet)
{
    FakeIntegration plugins;
    IIntegrationServices *saved = std::exchange(AppContext().Integration, &plugins);
    // Only the low byte of the number counts: 257 is 256 + 1 and leaves 1, so it is on, while 256
    // leaves 0 and is off. Text that is not purely a number, even with just a leading space,
    // counts as off.
    const struct
    {
        QString Switch;
        bool Caught;
    } cases[] = {{"1", true}, {"257", true}, {"256", false}, {"0", false}, {"", false}, {"1x", false}, {" 1", false}};
    for (const auto &c : cases) {
        store("CatchClipboardVideo", c.Switch);
        plugins.EnabledPlugins = {VideoServicesPlugin};
        EXPECT_EQ(form().IsCatchClipboardVideoOn(), c.Caught) << c.Switch.toStdString();
        // The same switch value again with the plugin gone: both conditions are needed, so each
        // value must now give false.
        plugins.EnabledPlugins.clear();
        EXPECT_FALSE(form().IsCatchClipboardVideoOn()) << c.Switch.toStdString();
    }
    // The fake is a local object, so the shared context gets its former services back before the
    // test ends.
    AppContext().Integration = saved;
}

TEST_F(MainServices, TheLogonUserIsLookedUpOnceForAnyNumberOfCalls)
{
    FakeSystemFacilities system;
    system.Login = QStringLiteral("kim");
    system.Host = QStringLiteral("box.example");
    QString user = QStringLiteral("unchanged");
    QString domain;
    for (int call = 0; call < 3; ++call) {
        form().GetLogonUser(user);
        form().GetLogonDomain(domain);
    }
    // Three rounds ask for user and domain, six calls in all, yet the login name is fetched once.
    // The domain is the host name up to its first dot in capitals, so box.example gives BOX.
    EXPECT_EQ(system.LoginNameCalls, 1);
    EXPECT_EQ(user, QStringLiteral("kim"));
    EXPECT_EQ(domain, QStringLiteral("BOX"));
}

TEST(FindMenuImageIndex, FindsTheFirstItemBoundToTheActionSubmenusFirst)
{
    QMenu bar;
    QAction copy(QStringLiteral("Copy"));
    copy.setProperty("ImageIndex", 12);
    QAction start(QStringLiteral("Start"));
    start.setProperty("ImageIndex", 3);
    QAction plain(QStringLiteral("No image"));
    QAction nowhere(QStringLiteral("In no menu"));
    nowhere.setProperty("ImageIndex", 5);

    // The menu built here has Start at the top and File with image 40. File holds the Lists
    // submenu, with Copy in it, and the item without an image.
    bar.addAction(&start);
    QMenu *file = bar.addMenu(QStringLiteral("File"));
    file->menuAction()->setProperty("ImageIndex", 40);
    QMenu *lists = file->addMenu(QStringLiteral("Lists"));
    lists->addAction(&copy);
    file->addAction(&plain);

    EXPECT_EQ(FindMenuImageIndex(&copy, &bar), 12);
    EXPECT_EQ(FindMenuImageIndex(&start, &bar), 3);
    EXPECT_EQ(FindMenuImageIndex(file->menuAction(), &bar), 40);
    // An item that is found but has no image gives -1, the same as an action that is in no menu.
    EXPECT_EQ(FindMenuImageIndex(&plain, &bar), -1);
    EXPECT_EQ(FindMenuImageIndex(&nowhere, &bar), -1);
    // The search goes down from the menu it is given and never up, so Start, which sits in the
    // bar, is not found from Lists.
    EXPECT_EQ(FindMenuImageIndex(&start, lists), -1);
}

TEST_F(MainServices, ClearingInputHistoriesEmptiesTheNamedFilesAndTheAddWindowsBoxes)
{
    QComboBox &address = *form().AddWindows().StartUpWindow->URLComboBox;
    QComboBox &folder = *form().AddWindows().StartUpWindow->SaveToComboBox;
    const QString dir = AppContext().TempDir;
    // Puts one entry into each history file and fills both boxes, so that files and boxes can be
    // checked separately afterwards.
    const auto fillAll = [&] {
        for (const TInputHistory &history : InputHistoryNames())
            AddToHistoryFile(dir, history.Name, QStringLiteral("entry of ") + history.Name, 10);
        address.addItems({"http://127.0.0.1/a", "http://127.0.0.1/b"});
        folder.addItem(folders.root());
    };
    // Names the histories that still have entries, in the order of InputHistoryNames, so the
    // result can be compared directly with a list taken from it.
    const auto filled = [&] {
        QStringList names;
        for (const TInputHistory &history : InputHistoryNames()) {
            QStringList lines;
            LoadHistoryFile(dir, history.Name, lines, false);
            if (!lines.isEmpty())
                names << history.Name;
        }
        return names;
    };
    QStringList all;
    for (const TInputHistory &history : InputHistoryNames())
        all << history.Name;
    ASSERT_EQ(all, QStringList({"search", "SearchComboBox", "SearchStringComboBox", "URLComboBox", "SaveToComboBox",
                                "GroupURLComboBox", "CatchURLsSearchComboBox", "FTPExpURLComboBox"}));

    fillAll();
    // Names are separated by spaces, and extra spaces at either end do no harm.
    form().ClearInputHistories(" URLComboBox SaveToComboBox ");
    QStringList others = all;
    others.removeAll("URLComboBox");
    others.removeAll("SaveToComboBox");
    EXPECT_EQ(filled(), others);
    EXPECT_EQ(address.count(), 0);
    EXPECT_EQ(folder.count(), 0);

    fillAll();
    // Names must match as a whole. One of these has a letter in front of a real name and the other
    // has letters after it, so nothing is cleared.
    form().ClearInputHistories("xURLComboBox SaveToComboBoxes");
    EXPECT_EQ(filled(), all);
    // The first clearing left this box empty, so the two entries are those of the second fill.
    EXPECT_EQ(address.count(), 2);

    form().ClearInputHistories("all");
    EXPECT_TRUE(filled().isEmpty());
    EXPECT_EQ(address.count(), 0);
    EXPECT_EQ(folder.count(), 0);
}
