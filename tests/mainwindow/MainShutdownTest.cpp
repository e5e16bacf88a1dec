/*
 * Follows the main window through its ways of ending: the Close button, the Exit action,
 * destruction of the windows and a termination signal. Most tests start a form over temporary
 * folders, change some state, end it and then read the settings and files left behind. Files that
 * the end should write are deleted beforehand, so finding them afterwards proves the write.
 * Destroying the windows through created.windows.reset() completes a shutdown, so results are read
 * after it, except where the signal test looks at a form that still exists.
 */
#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "mainwindow/MainMenu.h"
#include "EventLoop.h"
#include "app/SessionEnd.h"
#include "dialogs/MessageF.h"
#include "downloads/DownloadFileData.h"
#include "foundation/ProgrammOptions.h"

namespace {

// Answers the next modal message box and keeps its text.
class MainShutdownNextBox
{
public:
    // The timer fires inside the loop of the modal box, so this object must be made before the
    // action that opens it. Closing the box ends that loop and lets the action return.
    MainShutdownNextBox()
    {
        QTimer::singleShot(0, [this] {
            if (auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget())) {
                Text = box->InfoLabel->text();
                box->close();
            }
        });
    }
    // Fires a timer that found no box while Text still exists, since the timer writes through this
    // object.
    ~MainShutdownNextBox() { QCoreApplication::processEvents(); }

    QString Text;
};

// A close from the window system, as the window's Close button gives it: the native window gets it.
void closeFromWindowSystem(TMainForm &form)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(form.windowHandle(), &close);
    QCoreApplication::processEvents();
}

class WindowFreedProbe final : public IAddDownloadWindow
{
public:
    explicit WindowFreedProbe(TMainForm &form, bool &listAlive) : form(form), listAlive(listAlive) {}
    // Records at the moment of destruction whether the form still has its download list. The flag
    // is held by reference, so it can be read after the probe is gone but has to outlive it.
    ~WindowFreedProbe() override { listAlive = form.DownloadList != nullptr; }
    bool IsClosed() const override { return false; }
    bool IsShown() const override { return true; }
    QString ShownURL() const override { return QString(); }
    void SetOptionsText(const QString &) override {}
    void SetWindowName(const QString &) override {}
    int Execute(const TAddRequest &) override { return 0; }
    void Focus() override {}
    void ApplyLanguage() override {}

private:
    TMainForm &form;
    bool &listAlive;
};

} // namespace

TEST(MainShutdown, CloseMinimisesWhileExitClosesAndAMergeRefusesBoth)
{
    CreatedForm created;
    TMainForm &form = created.form();
    ASSERT_TRUE(form.ProgrammOptions->UseMinimizeToTrayOnClose); // the factory value
    form.show();
    // Asks for less than the smallest size allowed, so the window must stay at 470 by 200 or more.
    form.resize(100, 50);
    EXPECT_GE(form.width(), 470);
    EXPECT_GE(form.height(), 200);

    closeFromWindowSystem(form);
    EXPECT_TRUE(form.isVisible()); // no tray here: the taskbar entry stays
    EXPECT_TRUE(form.isMinimized());
    EXPECT_FALSE(form.MainWindowShown());

    TDownloadFileData &merging = addDownload(form);
    merging.MergeRunning = true;
    {
        MainShutdownNextBox box;
        form.MainMenu->ExitAction->trigger();
        QCoreApplication::processEvents();
        // The box is recognised by its text, and an empty Text would mean that none opened.
        EXPECT_EQ(box.Text, form.LanguageText(TLanguageSection::UserMessages, 14212));
    }
    EXPECT_TRUE(form.isVisible());

    merging.MergeRunning = false;
    // With the merge over, the Close button still only minimises. Only the Exit action below takes
    // the window away.
    closeFromWindowSystem(form);
    EXPECT_TRUE(form.isVisible());

    form.MainMenu->ExitAction->trigger();
    EXPECT_FALSE(form.isVisible());
}

TEST(MainShutdown, CloseEndsTheProgramWithTheOptionOff)
{
    CreatedForm created;
    TMainForm &form = created.form();
    form.ProgrammOptions->UseMinimizeToTrayOnClose = false;
    form.show();
    closeFromWindowSystem(form);
    EXPECT_FALSE(form.isVisible());
}

TEST(MainShutdown, ExitSavesTheListTheWindowAndTheCategories)
{
    // One way of ending and what it must leave in the settings. In the expected texts, "stored"
    // means that the exit did not touch the value, "shown" stands for the tree's width on screen,
    // and an empty top is not checked.
    struct Case
    {
        const char *name;
        Settings stored;
        bool maximise;
        bool restored;
        QString state, top, treeWidth, showing;
        bool categoriesWritten;
    };
    // A maximised window is saved as state 2 and keeps its stored position. The collapsed tree's
    // 10180 comes back unchanged, the history and web nodes are not saved as the shown category,
    // and after a restore the category file is not written.
    const Case cases[] = {
        {"normal", {{"MainFormTop", "40"}}, false, false, "0", "40", "shown", "1", true},
        {"maximised", {{"MainFormTop", "40"}}, true, false, "2", "stored", "shown", "1", true},
        {"collapsed tree", {{"TreeViewWidth", "10180"}}, false, false, "0", "", "10180", "1", true},
        {"history node", {{"ShowingCategoryID", "100001"}}, false, false, "0", "", "shown", "stored", true},
        {"web node", {{"ShowingCategoryID", "70001"}}, false, false, "0", "", "shown", "stored", true},
        {"after a restore", {}, false, true, "0", "", "shown", "1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CreatedForm created(c.stored);
        TMainForm &form = created.form();
        form.show();
        if (c.maximise)
            form.showMaximized();
        QCoreApplication::processEvents();
        form.CategoriesRestored = c.restored;
        // Set to a value that the exit has to write, checked below as DwnCnt. It goes back to 0 at
        // the end of the round, so that later rounds and tests do not inherit it.
        CoreState().CompletedDownloadsCount = 7;
        bool listAliveWhenWindowFreed = false;
        // The probe is freed with the other add windows and reports whether the download list was
        // still there. This holds the shutdown to its order: add windows first, then the list.
        form.AddWindows().Put(3, std::make_unique<WindowFreedProbe>(form, listAliveWhenWindowFreed));
        addDownload(form);
        // What the exit must leave alone shows as "stored".
        TK4ZRegistry store = AppSettingsStore();
        // Written after the start, so these marks replace what the form read and only the exit can
        // overwrite them.
        store.WriteSetting("MainFormTop", "stored");
        store.WriteSetting("ShowingCategoryID", "stored");
        const QString categoryFile = AppContext().DataDir + "nodelist.xml";
        QFile::remove(categoryFile);

        // "shown": the width the first start gave the tree, as it was on the screen.
        const QString treeWidth = c.treeWidth == "shown" ? QString::number(form.TreeViewWidth) : c.treeWidth;
        form.MainMenu->ExitAction->trigger();
        // Frees the form and with it the probe, so the flag and the settings are final from here
        // on.
        created.windows.reset();

        EXPECT_TRUE(listAliveWhenWindowFreed);
        EXPECT_EQ(created.setting("MainFormWindowState"), c.state);
        if (!c.top.isEmpty()) {
            EXPECT_EQ(created.setting("MainFormTop"), c.top);
        }
        EXPECT_EQ(created.setting("TreeViewWidth"), treeWidth);
        EXPECT_EQ(created.setting("ShowingCategoryID"), c.showing);
        EXPECT_EQ(created.setting("ApplicationHandle"), "0");
        EXPECT_EQ(created.setting("Status"), "");
        EXPECT_EQ(created.setting("DwnCnt"), "7");
        EXPECT_EQ(QFileInfo(categoryFile).isFile(), c.categoriesWritten);
        EXPECT_TRUE(QFileInfo(AppContext().DataDir + "lists/default.xml").isFile());
        EXPECT_EQ(AppContext().MainWindow, nullptr);
        CoreState().CompletedDownloadsCount = 0;
    }
}

TEST(MainShutdown, ExitEmptiesTheVideoToolsFolderWithoutFollowingItsLinks)
{
    CreatedForm created;
    const QString folder = PrepareVideoToolTempDir();
    ASSERT_FALSE(folder.isEmpty());
    const QString outside = created.folders.writeFile("kept/clip.mp4", "mine");
    // Makes a link inside the folder that points to the file outside it.
    QFile(outside).link(folder + "linked.mp4");
    for (const char *name : {"12.ytdp", "12.en.srt", ".clip.part"})
        QFile::copy(outside, folder + name);
    // Three copies and one link make 4. Hidden has to be asked for, or the name starting with a
    // dot would be missed both here and in the check after the exit.
    ASSERT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);

    created.windows.reset();

    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    EXPECT_TRUE(QFile::exists(outside)) << "a link goes as an entry of its own";
}

TEST(MainShutdown, AnUnwritableSettingsStoreStillLeavesTheListAndCategoriesSaved)
{
    CreatedForm created;
    addDownload(created.form());
    const QString categoryFile = AppContext().DataDir + "nodelist.xml";
    QFile::remove(categoryFile);
    const QString storeFolder = created.folders.configDir() + "K4Z";
    ASSERT_TRUE(QDir(storeFolder).removeRecursively());
    // A plain file now stands where the store's folder was, so the folder cannot be made again and
    // settings cannot be written below it.
    created.folders.writeFile("config/K4Z", "not a folder");

    created.windows.reset();

    EXPECT_TRUE(QFileInfo(AppContext().DataDir + "lists/default.xml").isFile());
    EXPECT_TRUE(QFileInfo(categoryFile).isFile());
}

TEST(MainShutdown, TheInstanceLockIsFreeAfterTheWindowGoes)
{
    CreatedForm created;
    const QString lockPath = created.folders.root() + "instance.lock";
    AppContext().InstanceMutex = std::make_shared<QLockFile>(lockPath);
    ASSERT_TRUE(AppContext().InstanceMutex->tryLock());
    created.windows.reset();
    // The context held the only reference to the lock, so dropping it releases the lock, and a
    // second lock on the same path can then be taken.
    EXPECT_EQ(AppContext().InstanceMutex, nullptr);
    QLockFile next(lockPath);
    EXPECT_TRUE(next.tryLock());
}

TEST(MainShutdown, TerminationSignalsReachTheSessionEndOnTheMainThread)
{
    for (const int signalNumber : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        CreatedForm created;
        TMainForm &form = created.form();
        addDownload(form);
        // A value handed over to other instances, which the session's end must empty.
        form.HandOverValues().SetValue("AddingURL", "http://127.0.0.1/secret");
        form.show();
        QCoreApplication::processEvents();
        const QString listFile = AppContext().DataDir + "lists/default.xml";
        QFile::remove(listFile);
        int ends = 0;
        {
            // Has to exist before the signal is raised, because the default action of both signals
            // would end the test process.
            const TSessionEnd sessionEnd([&] {
                ++ends;
                form.WMEndSession();
            });
            std::raise(signalNumber);
            // The signal's work arrives through the event loop, so events are processed until the
            // callback has run.
            EXPECT_TRUE(waitUntil([&] { return ends > 0; }, 10000));
        }
        EXPECT_EQ(ends, 1);
        // The form itself still exists, so it was WMEndSession that saved the list and let it go,
        // not the destruction of the windows.
        EXPECT_EQ(form.DownloadList, nullptr);
        EXPECT_TRUE(QFileInfo(listFile).isFile());
        EXPECT_EQ(form.HandOverValues().Value("AddingURL"), "");
        EXPECT_EQ(created.setting("ApplicationHandle"), "0");
        EXPECT_EQ(created.setting("MainFormWidth"), QString::number(form.geometry().width()));
    }
}
