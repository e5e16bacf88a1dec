/*
 * Builds the program's main window under prepared conditions and checks what its construction
 * leaves in the window, the settings store, the shared application state and the folders on disk.
 * CreatedForm takes the stored settings, the command-line arguments and a portable flag, plus two
 * callbacks that run during construction, one given the form and one its parts. Tests of a second
 * start destroy the first set of windows and build a new TProgramWindows over the same folders.
 * Where construction stops at a modal question, a timer started beforehand has to answer it, or
 * the constructor would not return.
 */
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

#include "CreatedForm.h"
#include "FakeClock.h"
#include "TestFolders.h"
#include "app/ProgramWindows.h"
#include "dialogs/BannerK4Z.h"
#include "dialogs/MessageF.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/AddWindows.h"
#include "mainwindow/AutoActions.h"
#include "widgets/CategoryTreeModel.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/DownloadRows.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainF.h"
#include "mainwindow/Scheduler.h"
#include "mainwindow/TemporaryStop.h"


// Starts with a language the program doesn't have, so the run also covers the fallback: "Klingon"
// must end up as "English" both in the store and in the loaded options.
TEST(MainFormCreate, FreshDataFolderIsSetUpAndPublished)
{
    CreatedForm created(Settings{{"Language", "Klingon"}});
    TMainForm &form = created.form();
    const QString dataDir = AppContext().DataDir;

    EXPECT_TRUE(QFileInfo(form.PreviewDir).isDir());
    EXPECT_TRUE(QFileInfo(dataDir + "lists").isDir());
    EXPECT_TRUE(QFileInfo(dataDir + "logs").isDir());
    EXPECT_TRUE(QFileInfo(dataDir + "nodelist.xml").isFile());
    ASSERT_NE(form.Categories(), nullptr);
    EXPECT_NE(form.Categories()->FindNode(1), nullptr);

    // The store must hold a bare file name of digits plus ".SPL", such as 10000.SPL. The anchored
    // pattern rejects a path, and the folder is put in front only when the file is opened, as the
    // FileName check below shows.
    const QString siteRules = created.setting("SLFileName");
    const QRegularExpressionMatch match = QRegularExpression("^(\\d+)\\.SPL$").match(siteRules);
    ASSERT_TRUE(match.hasMatch()) << siteRules.toStdString();
    const qint64 number = match.captured(1).toLongLong();
    // Both ends of the range are allowed, so 10000 and 10009999 pass. The number differs between
    // runs, which is why the test checks limits and not one value.
    EXPECT_GE(number, 10000);
    EXPECT_LE(number, 10009999);
    ASSERT_NE(form.SitePasswords(), nullptr);
    EXPECT_EQ(form.SitePasswords()->FileName, dataDir + siteRules);

    EXPECT_EQ(created.setting("Language"), "English");
    EXPECT_EQ(form.ProgrammOptions->Language, "English");
    EXPECT_EQ(form.ColumnCaptions[0], "File name");
    EXPECT_EQ(form.ColumnCaptions[12], "URL"); // the history list's second column
    EXPECT_EQ(MessageButtonCaptions[0], "OK");
    EXPECT_EQ(DownloadStateNames[0], "Paused");
    // MainText is expected to give the same text as a lookup in the MainForm section of the
    // language texts, so either call may be used for these numbers.
    EXPECT_EQ(form.MainText(12011), form.LanguageText(TLanguageSection::MainForm, 12011));

    EXPECT_EQ(created.setting("TempDir"), AppContext().TempDir);
    EXPECT_EQ(created.setting("AppDataDir"), dataDir);
    EXPECT_EQ(created.setting("AppDataPluginsDir"), dataDir + "Plugins/");

    ASSERT_NE(created.list, nullptr);
    EXPECT_EQ(form.DownloadList.get(), created.list);
    EXPECT_EQ(created.list->ListPath, dataDir + "lists/default.xml");
    // The creating flag has to be up while plugins load and down again once the window is
    // complete. Its value during construction can't be read afterwards, so CreatedForm records it
    // at that moment.
    EXPECT_TRUE(created.creatingWhilePluginsLoad);
    EXPECT_FALSE(CoreState().CreatingMainWindow);
    // The published handle is the process ID written as decimal text, not a window handle. A test
    // below, with an exit command pending, expects it to stay empty.
    EXPECT_EQ(created.setting("ApplicationHandle"), QString::number(QCoreApplication::applicationPid()));
    // Comparing the whole list also proves that construction sends the download list one request
    // and no second one.
    EXPECT_EQ(created.list->Requests, QStringList{"Schedule(1, -999)"});
    EXPECT_TRUE(form.Timer->isActive());
    EXPECT_EQ(form.Timer->interval(), TMainForm::DesignedTimerInterval);

    EXPECT_TRUE(form.ShowMainForm);
    EXPECT_TRUE(form.MainWindowShown());
    EXPECT_EQ(form.windowTitle(), "Tarvelo 7.1.4.1737");
    // The tree must hold one node per category, and category 1 must be the selected one as well as
    // the one whose downloads are shown.
    EXPECT_EQ(form.CategoryView->CategoryTree->NodeCount(), int(form.Categories()->Items.size()));
    EXPECT_EQ(form.CategoryView->TreeView->currentIndex().data(TCategoryTreeModel::CategoryIDRole), 1);
    EXPECT_EQ(form.DownloadView->ListView->model()->rowCount(), 0);
    EXPECT_TRUE(form.LogPanel->Panel->isHidden());
    EXPECT_EQ(form.ShowingCategoryID(), 1);
    EXPECT_FALSE(form.IsHistoryView());
}

// The third argument turns portable mode on. The data folder then lies under the program folder,
// and the stored AppDataDir has to name that same place.
TEST(MainFormCreate, PortableCopyKeepsItsDataBesideTheProgram)
{
    CreatedForm created({}, {}, true);
    EXPECT_TRUE(AppContext().PortableMode);
    EXPECT_EQ(AppContext().DataDir, created.programDir + "Application Data/");
    EXPECT_TRUE(QFileInfo(created.programDir + "Application Data/nodelist.xml").isFile());
    EXPECT_TRUE(QFileInfo(created.programDir + "Application Data/lists").isDir());
    EXPECT_EQ(created.setting("AppDataDir"), created.programDir + "Application Data/");
}

TEST(MainFormCreate, ThePortableCopySaysSoInTheCaption)
{
    CreatedForm created({}, {}, true);
    EXPECT_EQ(created.form().windowTitle(), "Tarvelo Portable 7.1.4.1737");
}

// Simulates two starts over one data folder. The first creates the site rules file name and saves
// the file; the second must open that same file instead of making up a new name.
TEST(MainFormCreate, NextStartOpensTheStoredSiteRulesAndList)
{
    CreatedForm created;
    // Read while the first window still exists, so the value compared later is the one from the
    // first start.
    const QString rules = AppContext().DataDir + created.setting("SLFileName");
    ASSERT_TRUE(created.form().SitePasswords()->SaveToFile());
    // The first window has to be gone before the new default list is stored. Otherwise its
    // teardown would come after the write and could still change the store.
    created.windows.reset();
    const QString list = created.folders.writeFile("elsewhere/my.xml", "");
    AppSettingsStore().WriteSetting("DefaultDownloadList", list);

    created.windows = std::make_unique<TProgramWindows>();
    EXPECT_EQ(created.form().SitePasswords()->FileName, rules);
    EXPECT_EQ(created.form().SitePasswords()->LoadStatus, TSiteRulesFileStatus::Ok);
    EXPECT_EQ(created.form().DownloadList->ListPath, list);
}

// Covers the moves of old files from the program folder to the data folder, and the emptying of
// the preview folder. An occupied destination blocks a move, a symbolic link is not moved, and
// deleting a link must leave its target alone.
TEST(MainFormCreate, OneTimeMovesNeverReplaceOrFollowLinks)
{
    // The link target lives in its own set of folders, outside those of the program under test, so
    // that a followed link would show as damage there.
    TestFolders outer;
    const QString elsewhere = outer.writeFile("secret.txt", "secret");
    CreatedForm created;
    const QString programDir = created.programDir;
    const QString dataDir = AppContext().DataDir;
    created.windows.reset();

    created.folders.writeFile("program/history.xml", "old history");
    created.folders.writeFile("program/favorites.xml", "old favourites");
    // Clears the destination, so history.xml is the file whose move must succeed: it leaves the
    // program folder and arrives with its content.
    QFile::remove(dataDir + "history.xml");
    QFile::remove(dataDir + "favorites.xml");
    // Opening for writing creates an empty file. Even at zero bytes it counts as an existing
    // destination, so the old favourites must stay where they are and this file must keep its size
    // of 0.
    QFile(dataDir + "favorites.xml").open(QIODevice::WriteOnly);
    QFile::link(elsewhere, programDir + "plsf.dat");
    QFile::remove(dataDir + "nodelist.xml"); // a first run again
    const QString preview = AppContext().TempDir + "Preview/";
    // The preview folder gets a plain file, a link and a file in a subfolder. The first two must
    // go, while sub/b.tmp must stay because the clean-up doesn't descend.
    QDir().mkpath(preview + "sub");
    QFile(preview + "a.tmp").open(QIODevice::WriteOnly);
    QFile(preview + "sub/b.tmp").open(QIODevice::WriteOnly);
    QFile::link(elsewhere, preview + "link");

    created.windows = std::make_unique<TProgramWindows>();
    EXPECT_FALSE(QFileInfo::exists(programDir + "history.xml"));
    QFile history(dataDir + "history.xml");
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    EXPECT_EQ(history.readAll(), "old history");
    EXPECT_TRUE(QFileInfo::exists(programDir + "favorites.xml"));
    EXPECT_EQ(QFileInfo(dataDir + "favorites.xml").size(), 0);
    EXPECT_TRUE(QFileInfo(programDir + "plsf.dat").isSymLink());
    // Passes when plsf.dat is absent from the data folder or is a regular file there; what it
    // rules out is the link itself having been carried over.
    EXPECT_FALSE(QFileInfo::exists(dataDir + "plsf.dat") && QFileInfo(dataDir + "plsf.dat").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(preview + "a.tmp"));
    // isSymLink looks at the link itself, whereas exists would follow it to its target. The last
    // check then makes sure that the target outlived the link.
    EXPECT_FALSE(QFileInfo(preview + "link").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(preview + "sub/b.tmp"));
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
}

TEST(MainFormCreate, GeometryFromTheStoredValues)
{
    struct Case
    {
        const char *name;
        Settings stored;
        std::optional<QRect> frame; // nullopt: the first start's size, on the screen's free area
        Qt::WindowStates state;
        // A negative value means that no exact width is expected, just one of at least
        // DesignedTreeWidth.
        int treeWidth;
        // The expected TreeViewTag. A stored width of 200 gives tag 200. A stored 10180 stands for
        // a collapsed tree and gives tag 180, the part above 10000, while the tree itself gets
        // SplitterMinSize. From 10002 the remainder 2 is too small, so the tag becomes
        // SplitterMinSize + 1.
        int treeTag;
        bool logShown;
    };
    const QRect designed(TMainForm::DesignedLeft, TMainForm::DesignedTop, TMainForm::DesignedWidth,
                         TMainForm::DesignedHeight);
    // An unreadable height discards the other stored values too: in that case the window state,
    // tree width and log setting are ignored along with the size. A bad position costs less: a top
    // of -20 becomes 0 with left 30 kept, and 100000 in both directions becomes 0, 0, with the
    // size of 500 by 300 kept in both cases.
    const Case cases[] = {
        {"no values", {}, std::nullopt, Qt::WindowNoState, -1, 0, false},
        {"stored values",
         {{"MainFormHeight", "300"},
          {"MainFormWidth", "500"},
          {"MainFormTop", "20"},
          {"MainFormLeft", "30"},
          {"MainFormWindowState", "2"},
          {"TreeViewWidth", "200"},
          {"UseLog", "1"}},
         QRect(30, 20, 500, 300),
         Qt::WindowMaximized,
         200,
         200,
         true},
        {"height not a number",
         {{"MainFormHeight", "abc"},
          {"MainFormWidth", "500"},
          {"MainFormTop", "20"},
          {"MainFormWindowState", "2"},
          {"TreeViewWidth", "200"},
          {"UseLog", "1"}},
         designed,
         Qt::WindowNoState,
         TMainForm::DesignedTreeWidth,
         0,
         false},
        {"top above the desktop",
         {{"MainFormHeight", "300"},
          {"MainFormWidth", "500"},
          {"MainFormTop", "-20"},
          {"MainFormLeft", "30"}},
         QRect(30, 0, 500, 300),
         Qt::WindowNoState,
         -1,
         0,
         false},
        {"beyond the desktop",
         {{"MainFormHeight", "300"},
          {"MainFormWidth", "500"},
          {"MainFormTop", "100000"},
          {"MainFormLeft", "100000"}},
         QRect(0, 0, 500, 300),
         Qt::WindowNoState,
         -1,
         0,
         false},
        {"collapsed tree",
         {{"TreeViewWidth", "10180"}},
         std::nullopt,
         Qt::WindowNoState,
         TMainForm::SplitterMinSize,
         180,
         false},
        {"collapsed tree without a width",
         {{"TreeViewWidth", "10002"}},
         std::nullopt,
         Qt::WindowNoState,
         TMainForm::SplitterMinSize,
         TMainForm::SplitterMinSize + 1,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const, so a copy takes the extra setting. Category 3 is stored for each case
        // to show later whether the window restored it or fell back to 1.
        Settings stored = c.stored;
        stored.emplace("ShowingCategoryID", "3");
        CreatedForm created(stored);
        TMainForm &form = created.form();
        // The free area depends on the machine, so the first start's size is checked relative to
        // it. On an area of 800 by 600 the height must be exactly 450, while the width may be 600
        // or more.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        if (c.frame) {
            EXPECT_EQ(form.geometry(), *c.frame);
        } else {
            EXPECT_TRUE(area.contains(form.geometry())) << form.width() << "x" << form.height();
            EXPECT_GE(form.width(), area.width() * 3 / 4);
            EXPECT_EQ(form.height(), area.height() * 3 / 4);
        }
        EXPECT_EQ(form.windowState(), c.state);
        if (c.treeWidth >= 0)
            EXPECT_EQ(form.TreeViewWidth, c.treeWidth);
        else
            EXPECT_GE(form.TreeViewWidth, TMainForm::DesignedTreeWidth);
        EXPECT_EQ(form.TreeViewTag, c.treeTag);
        EXPECT_EQ(form.LogPanel->UseLogAction->isChecked(), c.logShown);
        EXPECT_EQ(form.LogPanel->Panel->isHidden(), !c.logShown);
        // The first condition keeps the -1 marker from counting as a collapsed tree, since -1 is
        // also below SplitterMinSize.
        const bool collapsed = c.treeWidth >= 0 && c.treeWidth <= TMainForm::SplitterMinSize;
        // A collapsed tree can't show which category is chosen, so the stored 3 is dropped for
        // category 1 and the tree takes no keyboard focus.
        EXPECT_EQ(form.ShowingCategoryID(), collapsed ? 1 : 3);
        if (collapsed) {
            EXPECT_EQ(form.CategoryView->ShownCategoryIDs, " 1 ");
            EXPECT_EQ(form.CategoryView->TreeView->focusPolicy(), Qt::NoFocus);
        }
    }
}

TEST(MainFormCreate, TheResumeQuestionComesOverTheShownWindow)
{
    // Swaps in the real download list and puts a file at the default list path before that list is
    // loaded. The ASSERT inside leaves just this lambda, not the test, so a failed open still lets
    // the construction go on.
    const auto listWithWaitingDownload = [](TMainFormParts &parts) {
        useRealDownloadList(parts);
        QDir().mkpath(AppContext().DataDir + "lists");
        QFile list(AppContext().DataDir + "lists/default.xml");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DownloadList  Version=\"6\"\r\n   "
            "NextID=\"2\">\r\n"
            " <DownloadFile>\r\n<ID>1</ID>\r\n<URL>http://127.0.0.1:9/a.bin</URL>\r\n<FileName></"
            "FileName>\r\n"
            "<State>6</State>\r\n<Size>0</Size>\r\n<escnames>1</escnames>\r\n<SaveDir>/tmp/</SaveDir>\r\n"
            " </DownloadFile>\r\n</DownloadList>\r\n");
    };
    struct Case
    {
        const char *name;
        QStringList arguments;
        bool windowShown;
    };
    const Case cases[] = {
        {"a plain start", {}, true},
        {"a hidden start keeps the window hidden", {"-autorun"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList questions;
        // These variables are captured by reference and are declared before the form, so they
        // outlive it while the timer keeps firing.
        bool shownUnder = false;
        QWidget *owner = nullptr;
        QTimer answer;
        // Runs inside the question's own event loop, during the CreatedForm constructor. Ticks
        // without an active TMessageForm do nothing, so the timer simply polls until the question
        // appears.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget())) {
                questions.append(box->InfoLabel->text());
                owner = box->parentWidget();
                // Visibility has to be read while the question is open; after construction it
                // would no longer tell what lay beneath the box.
                shownUnder = owner && owner->isVisible();
                box->BitBtn3->click(); // No: the downloads stay paused
            }
        });
        answer.start(5);
        CreatedForm created({}, c.arguments, false, {}, listWithWaitingDownload);
        // Exactly one question must have come. This also guards the index below, as the list stays
        // empty if no box appeared.
        ASSERT_EQ(questions.size(), 1);
        EXPECT_EQ(questions[0], created.form().LanguageText(TLanguageSection::DownloadMessages, 20113));
        EXPECT_EQ(owner, &created.form());
        // With -autorun the question still comes and still belongs to the main window, but that
        // window stays hidden beneath it.
        EXPECT_EQ(shownUnder, c.windowShown);
        EXPECT_EQ(created.form().DownloadList->Items.at(0)->State, StatePaused);
    }
}

// A download that ran when the program ended waits, as its row says, while the resume question waits, and
// the toolbar's button of simultaneous downloads already shows its number.
TEST(MainFormCreate, WhileTheResumeQuestionWaitsTheRunningDownloadsRowSaysItWaitsAndAtOnceShowsItsNumber)
{
    // Same preparation as in the test before, but the stored download has another state and a
    // known size, so its row has a percentage to show.
    const auto listWithRunningDownload = [](TMainFormParts &parts) {
        useRealDownloadList(parts);
        QDir().mkpath(AppContext().DataDir + "lists");
        QFile list(AppContext().DataDir + "lists/default.xml");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DownloadList  Version=\"6\"\r\n   "
                   "NextID=\"2\">\r\n"
                   " <DownloadFile>\r\n<ID>1</ID>\r\n<URL>http://127.0.0.1:9/a.bin</URL>\r\n<FileName></"
                   "FileName>\r\n"
                   "<State>3</State>\r\n<Size>2097152</Size>\r\n<escnames>1</escnames>\r\n"
                   "<SaveDir>/tmp/</SaveDir>\r\n"
                   " </DownloadFile>\r\n</DownloadList>\r\n");
    };
    QStringList stateCells;
    QStringList atOnce;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The cast relies on the main window being the parent of the question, which the preceding
        // test checks. Another message box with a different parent would make it invalid.
        auto &form = *static_cast<TMainForm *>(box->parentWidget());
        const TDownloadListModel &rows = *form.DownloadView->DownloadRows;
        // The cell is looked up through the model's current column order, so the test doesn't
        // depend on where the state column stands. It must be read before the click, because
        // answering No changes the state to paused.
        stateCells.append(rows.index(0, int(rows.Columns().indexOf(ColumnState))).data().toString());
        atOnce.append(form.findChild<QAction *>(QStringLiteral("MaxNumberSimultaneouslyDownloadsAction"))->iconText());
        box->BitBtn3->click(); // No: the download stays paused
    });
    answer.start(5);
    CreatedForm created({}, {}, false, {}, listWithRunningDownload);
    // Comparing with one-element lists checks the texts and also that the question was met once.
    // The button text is the caption, a colon and the number, so a limit of 5 ends in ": 5".
    EXPECT_EQ(stateCells, QStringList{QStringLiteral("0% ") + DownloadStateNames[StateQueued]});
    EXPECT_EQ(atOnce, QStringList{created.form().MainText(12323) + QStringLiteral(": ") +
                                  QString::number(created.form().ProgrammOptions->MaxNumberSimultaneouslyDownloads)});
    EXPECT_EQ(created.form().DownloadList->Items.at(0)->State, StatePaused);
}

TEST(MainFormCreate, AFirstStartShowsEveryTreeLabelWholeAndTheDefaultColumnsWithinTheList)
{
    CreatedForm created;
    TMainForm &form = created.form();
    form.show();
    // Lets the pending layout and resize events run, since the widths measured below are final
    // only after them.
    QCoreApplication::processEvents();
    const QTreeView &tree = *form.CategoryView->TreeView;
    int rows = 0;
    // indexBelow walks the rows as displayed and leaves out the children of collapsed nodes. It
    // returns an invalid index after the last row, which ends the loop.
    for (QModelIndex index = tree.model()->index(0, 0); index.isValid(); index = tree.indexBelow(index)) {
        ++rows;
        // The left edge includes the indentation, and the size hint is the width the label needs,
        // not the width it got. A row starting at 40 with a hint of 100 needs a viewport at least
        // 140 wide.
        const int right = tree.visualRect(index).left() + tree.sizeHintForIndex(index).width();
        EXPECT_LE(right, tree.viewport()->width()) << index.data().toString().toStdString();
    }
    // Keeps the test from passing on an empty or nearly empty tree, where the loop would have
    // little or nothing to check.
    EXPECT_GT(rows, 5);
    EXPECT_LE(form.DownloadView->ListView->header()->length(), form.DownloadView->ListView->viewport()->width());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(form.frameGeometry()));
}

// The geometry cases check the TreeViewWidth field; here the window is shown and the real widget
// is measured, so a layout that overrides the field would be noticed.
TEST(MainFormCreate, CollapsedTreeShowsAtTheSplittersMinimum)
{
    CreatedForm created(Settings{{"TreeViewWidth", "10180"}});
    created.form().show();
    QCoreApplication::processEvents();
    EXPECT_EQ(created.form().CategoryView->TreeView->width(), TMainForm::SplitterMinSize);
}

// Construction leaves the window hidden, marks a toggle as pending and shortens the timer interval
// to 2 instead of DesignedTimerInterval. No events are processed afterwards, so the test sees the
// state before that tick.
TEST(MainFormCreate, HiddenStartTogglesOnTheFirstTick)
{
    CreatedForm created({}, {"-autorun"});
    TMainForm &form = created.form();
    EXPECT_FALSE(form.ShowMainForm);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.ToggleWindowPending);
    EXPECT_EQ(form.Timer->interval(), 2);
    EXPECT_TRUE(form.Timer->isActive());
}

// An option switch is a pair: p= names the option and v= gives its value. Unlike -autorun, such
// arguments must not hide the window.
TEST(MainFormCreate, FirstStartWithOptionSwitchesWritesThemAndShowsTheWindow)
{
    CreatedForm created({}, {"p=speedmode", "v=2"});
    EXPECT_EQ(created.setting("SpeedMode"), "2");
    EXPECT_TRUE(created.form().ShowMainForm);
    EXPECT_FALSE(created.form().ToggleWindowPending);
}

// Two pairs in one command line: each v= belongs to the p= before it. The test reads the options
// in memory, not the store, so a value that was merely written would fail here.
TEST(MainFormCreate, OptionSwitchesReachTheOptionsInUse)
{
    CreatedForm created({}, {"p=speedmode", "v=2", "p=autoquit", "v=1"});
    EXPECT_EQ(created.form().ProgrammOptions->SpeedMode, 2);
    EXPECT_TRUE(created.form().ProgrammOptions->AutoQuit);
}

// The name and the size are judged separately: "x" is not a number and gives size 8, while the
// stored font name still applies.
TEST(MainFormCreate, WindowFontFromTheSettings)
{
    CreatedForm created(Settings{{"MainFormFontName", "Sans"}, {"MainFormFontSize", "x"}});
    EXPECT_EQ(created.form().font().family(), "Sans");
    EXPECT_EQ(created.form().font().pointSize(), 8);
}

// The callback raises the exit command in the middle of construction. Start-up must then stop
// before it publishes the handle, sends the Schedule request and clears the creating flag, all of
// which a normal start does.
TEST(MainFormCreate, ExitCommandWhilePluginsLoadPublishesNothing)
{
    CreatedForm created({}, {}, false, [](TMainForm &form) { form.ExitCommandPending = true; });
    EXPECT_TRUE(created.setting("ApplicationHandle").isEmpty());
    ASSERT_NE(created.list, nullptr);
    EXPECT_TRUE(created.list->Requests.isEmpty());
    EXPECT_TRUE(CoreState().CreatingMainWindow);
}

// With the clock at 45000.5, 45001.5 lies one day ahead and is kept, also when written with a
// decimal comma. The past value 44999.25, unreadable text and an empty setting give 0, meaning
// that no time is pending.
TEST(MainFormCreate, PendingTimesOnlyWhenStillToCome)
{
    struct Case
    {
        QString stored;
        TDateTime pending;
    };
    const Case cases[] = {
        {"45001.5", 45001.5}, {"45001,5", 45001.5}, {"44999.25", 0}, {"abc", 0}, {"", 0},
    };
    // The clock has to be set before the forms are built, because the stored times are compared
    // with it during construction.
    FakeClock clock(45000.5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        CreatedForm created(Settings{{"TimeForAutoStartAllDateTime", c.stored},
                                     {"DateTimeForStart_TemporaryStartStopDownloads", c.stored}});
        EXPECT_EQ(created.form().StartAllTime, c.pending);
        EXPECT_EQ(created.form().TemporaryStop->TemporaryRestartTime, c.pending);
    }
}

TEST(MainFormCreate, TheSchedulerStartsArmedAndNotRunning)
{
    {
        CoreState().SetSchedulerRunning(true); // as a window before it in this process left it
        CreatedForm created;
        EXPECT_FALSE(CoreState().SchedulerRunning());
        EXPECT_TRUE(created.form().Scheduler->SchedulerStartArmed);
        EXPECT_TRUE(created.form().Scheduler->SchedulerStopArmed);
    }
    // CoreState outlives the window, so the flag is cleared again for tests that run later in the
    // same process. The inner block makes sure the window is gone by then.
    CoreState().SetSchedulerRunning(false);
}

// The switches must take effect before the action is ticked: a stored "0" with v=1 gives a ticked
// action, and a stored "1" with v=0 an unticked one.
TEST(MainFormCreate, TheAutomaticHangUpIsTickedFromItsOptionAsTheCommandLineLeftIt)
{
    const struct
    {
        const char *stored;
        QStringList arguments;
        bool ticked;
    } cases[] = {
        {"1", {}, true},
        {"0", {}, false},
        {"0", {"p=autohangup", "v=1"}, true},
        {"1", {"p=autohangup", "v=0"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored + (" " + c.arguments.join(' ')).toStdString());
        // Not a first run, which would take the factory values.
        CreatedForm created(Settings{{"AutoHangUp", c.stored}, {"MaxNumberSections", "5"}}, c.arguments);
        EXPECT_EQ(created.form().AutoActions->AutoHangUpAction->isChecked(), c.ticked);
    }
}

TEST(MainFormCreate, TheBannersComeFromTheProgramsTempFolderWithoutTheOnesTurnedOff)
{
    // Filled inside the callback, because the program folder is known only once CreatedForm has
    // set up its own folders.
    QString folder;
    CreatedForm created(Settings{{"DSB", "off.png"}}, {}, false, {}, [&](TMainFormParts &) {
        folder = AppContext().ProgramDir + "temp/";
        QDir().mkpath(folder);
        // Both images exist and both are named in the list file, so the DSB setting is the one
        // thing that can leave off.png out.
        for (const char *name : {"on.png", "off.png"})
            QFile(folder + name).open(QIODevice::WriteOnly);
        QFile list(folder + "dbans.lnk");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("<banner><file>on.png</file></banner>\r\n<banner><file>off.png</file></banner>\r\n");
    });
    const TBannerList *banners = created.form().Banners();
    ASSERT_NE(banners, nullptr);
    EXPECT_EQ(banners->Folder(), folder);
    ASSERT_EQ(banners->Entries().size(), 1);
    EXPECT_EQ(banners->Entries()[0].FileName, "on.png");
}

TEST(MainFormCreate, UpdateCheckIsDueAfterItsPeriod)
{
    struct Case
    {
        const char *name;
        QString lastDate; // days before the fake clock's today; empty: unset
        int interval;
        bool autoCheck;
        QString moduleDays;
        bool due;
        bool moduleCheck;
    };
    // With a period of seven days, four days are not enough but five are. A module check is asked
    // for when the days gone exceed the stored count: 10 against 9 asks, 10 against 10 and 3
    // against 9 don't. It makes the result due even with the automatic check off.
    const Case cases[] = {
        {"never checked", "", 5, true, "", true, false},
        {"three days, every two", "3", 2, true, "9", true, false},
        {"three days, every seven", "3", 7, true, "9", false, false},
        {"four days, every seven", "4", 7, true, "9", false, false},
        {"five days, every seven", "5", 7, true, "9", true, false},
        {"automatic check off", "10", 2, false, "10", false, false},
        {"automatic check off, module check due", "10", 2, false, "9", true, true},
        {"modules not checked since", "3", 7, true, "", true, true},
    };
    FakeClock clock(45000.5);
    // One window serves all the cases, so each round has to set the two stored values, both
    // options and the request flag anew.
    CreatedForm created;
    TMainForm &form = created.form();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TK4ZRegistry store = AppSettingsStore();
        // Dates are stored as day numbers: with today at 45000, "3" becomes 44997. An empty entry
        // writes an empty value, which stands for never checked.
        store.WriteSetting("LastFUDate", c.lastDate.isEmpty() ? QString() : QString::number(45000 - c.lastDate.toInt()));
        store.WriteSetting("sfucnt", c.moduleDays);
        form.ProgrammOptions->FUInterval = c.interval;
        form.ProgrammOptions->UseAutoFU = c.autoCheck;
        // IsUpdateCheckDue raises this flag as a side effect. Without the reset a request from an
        // earlier case would carry over, and the flag can be checked only after the call.
        form.ModuleCheckRequested = false;
        EXPECT_EQ(form.IsUpdateCheckDue(), c.due);
        EXPECT_EQ(form.ModuleCheckRequested, c.moduleCheck);
    }
}

TEST(MainFormCreate, StartUpAddWindowFollowsTheMainWindowHiddenAndWithoutOwner)
{
    // Starts as true so that the test fails if the callback doesn't run at all.
    bool existedDuringMainWindow = true;
    // QPointer turns null when its object is destroyed. The start-up window has no parent to
    // delete it, so the check after the block proves that it still goes away together with the
    // program's windows.
    QPointer<TFileInfoForm> startUpWindow;
    {
        CreatedForm created({}, {}, false, [&](TMainForm &form) {
            existedDuringMainWindow = form.AddWindows().StartUpWindow != nullptr;
        });
        startUpWindow = created.form().AddWindows().StartUpWindow;
        ASSERT_NE(startUpWindow, nullptr);
        EXPECT_FALSE(startUpWindow->isVisible());
        EXPECT_EQ(startUpWindow->parentWidget(), nullptr);
    }
    EXPECT_FALSE(existedDuringMainWindow);
    EXPECT_TRUE(startUpWindow.isNull());
}
