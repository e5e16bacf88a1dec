// The option toggles, emptying the trash, the tree menu's separator, the group download, the skin menu's own
// items and the window following a new skin.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>

#include "SkinFiles.h"
#include "CreatedForm.h"
#include "EventLoop.h"
#include "ModalScript.h"
#include "ModelChangeLog.h"
#include "dialogs/AboutSkinF.h"
#include "dialogs/CatchURLsF.h"
#include "downloads/MyNodes.h"
#include "fakes/FakeSiteExplorerForm.h"
#include "foundation/HandOffFile.h"
#include "foundation/Language.h"
#include "foundation/URLFilterContext.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/ExplorerCommands.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/OptionToggles.h"
#include "mainwindow/Skin.h"
#include "mainwindow/SkinsMenu.h"

namespace {

// Counts itself in a counter that belongs to the fixture: up when made, down when destroyed. A
// test can so tell a window that was replaced from one that was merely joined by a second. The
// counter is held by reference and must outlive the basket.
class CountedBasket final : public IDropBasketWindow
{
public:
    explicit CountedBasket(int &alive) : alive(alive) { ++alive; }
    ~CountedBasket() override { --alive; }
    void PaintIndicator(const QImage &, int, const TDownloadingFileInfoArray *) override {}
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
    bool IsShown() const override { return shown; }
    bool ShowsLines() const override { return false; }
    int ShownLineCount() const override { return 0; }
    void KeepPositionOnDesktop() override {}
    void ApplyLanguage() override {}

private:
    int &alive;
    bool shown = false;
};

// The shown window with its basket windows, its site explorer, its group window and the desktop's opener
// faked; the caught-links windows that open are recorded by their context and cancelled.
class SmallCommands : public ::testing::Test
{
protected:
    SmallCommands()
        : created({{"UseLog", "1"}}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      // The form calls this whenever it wants a basket window, so basketsMade
                      // counts the windows ever made while basketsAlive counts those that still
                      // exist. After one replacement they read 2 and 1.
                      parts.NewDropBasketWindow = [this](TMainForm &) {
                          ++basketsMade;
                          return std::make_unique<CountedBasket>(basketsAlive);
                      };
                      // The form owns the explorer; the raw pointer kept here is for asking which
                      // calls it received and is good only as long as the form keeps that window.
                      parts.NewSiteExplorer = [this](TMainForm &) {
                          auto explorer = std::make_unique<FakeSiteExplorerForm>();
                          siteExplorer = explorer.get();
                          return explorer;
                      };
                      // Notes the form's context while the group window would be open, as the form
                      // sets it back to 0 afterwards. The list is written whatever groupAnswer
                      // says, so a cancelled window leaves a list behind too, and the test can
                      // show that the answer decides whether links are handed on.
                      parts.RunAddGroupWindow = [this](TMainForm &form) {
                          groupContext = form.CatchListContext;
                          THandOffList list;
                          list.Links.append({.URL = "http://127.0.0.1/part1.bin"});
                          writeHandOffFile(list);
                          return groupAnswer;
                      };
                  }),
          form(created.form()), tree(*form.CategoryView)
    {
        // The timer keeps running but its timeout reaches nobody, so no periodic work changes the
        // form between the steps of a test.
        form.Timer->blockSignals(true);
        form.show();
        form.activateWindow();
        // A modal window holds the test inside the command that opened it. The timer still fires
        // in that window's event loop, and reject() lets the command go on. A test that expects
        // the window must start the timer first, or it would wait without end.
        catchWatch.setInterval(5);
        QObject::connect(&catchWatch, &QTimer::timeout, [this] {
            if (auto *window = qobject_cast<TCatchURLsForm *>(QApplication::activeModalWidget())) {
                catchContexts.append(window->Context);
                window->reject();
            }
        });
    }
    // Shows a node and brings the commands up to date, in that order: selection, counts, then
    // commands. The ASSERT leaves only this helper when it fails, so the calling test still runs
    // on.
    void show(qint32 node)
    {
        tree.SelectCategoryNode(node);
        ASSERT_EQ(tree.ShowingCategoryID(), node);
        tree.CountCategoryItems();
        form.UpdateListCommands();
    }
    TOptionToggles &toggles() const { return *form.OptionToggles; }
    QString text(int id) const { return form.MainText(id); }

    // The members down to catchContexts are declared before created because the factories write to
    // them while the form is being built, and the baskets count themselves down while it is being
    // destroyed.
    int basketsMade = 0;
    int basketsAlive = 0;
    FakeSiteExplorerForm *siteExplorer = nullptr;
    int groupAnswer = MessageBoxOK;
    int groupContext = -1;
    QTimer catchWatch;
    QList<int> catchContexts;
    CreatedForm created;
    TMainForm &form;
    TCategoryTreeView &tree;
};

// The question has three answers: Cancel leaves the option off, Yes switches it on for one time
// and No switches it on for good. The order of the cases matters, as "always" follows "once" and
// must clear the flag the latter set.
TEST_F(SmallCommands, StartingAllWithTheProgramAsksOnceOrAlwaysAndCancellingLeavesItOff)
{
    QAction &action = *toggles().AutoStartAllAction;
    TProgrammOptions &options = *form.ProgrammOptions;
    struct Case
    {
        const char *name;
        int answer;
        bool on;
        bool once;
    };
    const Case cases[] = {{"cancelled", MessageBoxCancel, false, false},
                          {"once", MessageBoxYes, true, true},
                          {"always", MessageBoxNo, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from off with the action unchecked, since a trigger on a checked
        // action would switch it off and ask nothing.
        options.AutoStartAll = false;
        form.UpdateListCommands();
        ModalScript script;
        script.Replies = {c.answer};
        action.trigger();
        EXPECT_EQ(script.Boxes, QStringList{WithoutMnemonic(text(11065))});
        EXPECT_EQ(action.isChecked(), c.on);
        EXPECT_EQ(options.AutoStartAll, c.on);
        EXPECT_EQ(options.AutoStartAllOnce, c.once);
        EXPECT_EQ(created.setting("AutoStartAll"), c.on ? "1" : "0") << "saved";
        // The caption tells the two kinds of "on" apart: the one-time kind has text 13099 added in
        // brackets, while the lasting kind and "off" have the plain caption.
        EXPECT_EQ(TMainForm::ActionCaption(&action), c.once ? text(11065) + " (" + text(13099) + ")" : text(11065));
    }
    // The last case left the option on, so this trigger switches it off. The script has no replies
    // and is there to record a box, should one open.
    ModalScript quiet;
    action.trigger();
    EXPECT_TRUE(quiet.Boxes.isEmpty()) << "switching off asks nothing";
    EXPECT_FALSE(options.AutoStartAll);
    EXPECT_FALSE(options.AutoStartAllOnce);
    EXPECT_EQ(TMainForm::ActionCaption(&action), text(11065));
}

TEST_F(SmallCommands, ReconnectingAndTheFileCheckFollowTheirOptions)
{
    TProgrammOptions &options = *form.ProgrammOptions;
    // The option is compared with the action's check mark and not with a fixed value, so the test
    // does not depend on the default.
    toggles().AutoReconnectAction->trigger();
    EXPECT_EQ(options.AutoReconnect, toggles().AutoReconnectAction->isChecked());
    EXPECT_EQ(created.setting("AutoReconnect"), options.AutoReconnect ? "1" : "0");

    addDownload(form);
    show(TReservedNodeID::DefaultCategory);
    const bool checked = options.CheckAvailabilityFileOnDisk;
    // The log is attached after the category is shown, so what it records comes from the toggle
    // and not from filling the list.
    ChangeLog rows(*form.DownloadView->DownloadRows);
    toggles().AvailabilityFileAction->trigger();
    EXPECT_EQ(options.CheckAvailabilityFileOnDisk, !checked);
    EXPECT_EQ(toggles().AvailabilityFileAction->isChecked(), !checked);
    EXPECT_EQ(created.setting("CheckAvailabilityFileOnDisk"), checked ? "0" : "1");
    EXPECT_FALSE(rows.Rows.isEmpty()) << "the download rows are built again";

    form.History->Flush(THistoryFileData("/d/a.bin", "http://127.0.0.1/a.bin", "", 1, 46000, 46001).GetXML(), true);
    show(TReservedNodeID::History);
    // Showing the history may have changed the rows, so the log is emptied. For the history the
    // toggle must repaint the list and leave its rows alone, which the last check tells by the log
    // staying empty.
    rows.Rows.clear();
    bool painted = false;
    struct PaintWatch : QObject
    {
        bool &painted;
        explicit PaintWatch(bool &painted) : painted(painted) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            painted = painted || event->type() == QEvent::Paint;
            // False lets the event go on to the viewport, which still paints as usual.
            return false;
        }
    } watch(painted);
    // Delivers the paint events still waiting from showing the history. Without this, one of them
    // could reach the filter and pass for the repaint the toggle causes.
    QCoreApplication::processEvents();
    form.DownloadView->ListView->viewport()->installEventFilter(&watch);
    toggles().AvailabilityFileAction->trigger();
    EXPECT_EQ(options.CheckAvailabilityFileOnDisk, checked);
    EXPECT_TRUE(waitUntil([&] { return painted; })) << "the history rows are drawn again";
    EXPECT_TRUE(rows.Rows.isEmpty());
}

TEST_F(SmallCommands, EmptyingTheTrashIsOfferedOnTheTrashAloneAndLeavesNoLogShown)
{
    TDownloadFileData &kept = addDownload(form);
    QAction &empty = *tree.ClearDeletedAction;
    QAction &delimiter = *tree.DelimiterAction;
    show(TReservedNodeID::Trash);
    EXPECT_TRUE(empty.isVisible());
    EXPECT_FALSE(empty.isEnabled()) << "nothing in the trash";
    EXPECT_TRUE(delimiter.isVisible());

    TDownloadFileData &trashed = addDownload(form, TReservedNodeID::Trash);
    trashed.LogList.Add(0, TLogKind::Information, "a line");
    // Taken while the record is still in the list; after the emptying the reference must not be
    // used, and the ID is what the search needs.
    const qint32 trashedID = trashed.ID;
    show(TReservedNodeID::DefaultCategory);
    EXPECT_FALSE(empty.isVisible());
    EXPECT_TRUE(delimiter.isVisible()) << "beside the category commands";
    show(TReservedNodeID::Trash);
    EXPECT_TRUE(empty.isEnabled());
    // Puts the trashed download's own log on show, so the panel points into a record that is about
    // to go. After the emptying ShownLog must be null, or the panel would keep a pointer to a log
    // that no longer exists.
    selectDownloads(form, {&trashed});
    form.LogPanel->FillLogView(-1);
    ASSERT_EQ(form.LogPanel->ShownLog, &trashed.LogList);

    empty.trigger();
    EXPECT_EQ(form.DownloadList->FindByID(trashedID), nullptr);
    EXPECT_EQ(form.DownloadList->FindByID(kept.ID), &kept);
    EXPECT_EQ(form.LogPanel->ShownLog, nullptr);

    // On this node neither the add nor the empty command shows, so the separator hides with them.
    // On the history it returns, because the delete command there is visible.
    show(TReservedNodeID::PortalRoot + 1);
    EXPECT_FALSE(empty.isVisible());
    EXPECT_FALSE(tree.AddNodeAction->isVisible());
    EXPECT_FALSE(delimiter.isVisible()) << "nothing above it shows";
    show(TReservedNodeID::History);
    EXPECT_TRUE(form.HistoryView->DeleteFromHistoryAction->isVisible());
    EXPECT_TRUE(delimiter.isVisible());
}

TEST_F(SmallCommands, AGroupHandedOnIsInTheCaughtLinksWindowBeforeTheCommandReturns)
{
    catchWatch.start();
    form.AddGroupActionExecute();
    EXPECT_EQ(groupContext, FilterContextGroup);
    // Checked without running the event loop in between: the window must have opened and closed
    // within the command itself. The single entry also tells that it opened once.
    EXPECT_EQ(catchContexts, QList<int>{FilterContextGroup});
    EXPECT_EQ(form.CatchListContext, 0);

    groupAnswer = MessageBoxCancel;
    form.AddGroupActionExecute();
    // Gives a window that would open late the chance to do so before the count is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(catchContexts.size(), 1) << "nothing handed on";
    EXPECT_EQ(form.CatchListContext, 0);
}

TEST_F(SmallCommands, TheSkinMenusItemsOpenTheCatalogueAndTheSkinsOwnAboutPicture)
{
    TSkinsMenu &menu = *form.SkinsMenu;
    menu.CheckSkinMenuItems();
    EXPECT_FALSE(menu.OtherSkinsMenuItem->isVisible()) << "no catalogue page yet";
    // The item follows the page only when CheckSkinMenuItems runs, so it is called again after the
    // page is set.
    menu.SkinCataloguePage = "http://127.0.0.1/skins";
    menu.CheckSkinMenuItems();
    EXPECT_TRUE(menu.OtherSkinsMenuItem->isVisible());

    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The picture must be in the skin folder before the item is triggered. The caption set next is
    // expected back as the title of the window.
    ASSERT_TRUE(picture.save(AppContext().SkinDir + "about.bmp", "BMP"));
    TMainForm::SetActionCaption(menu.AboutSkinMenuItem, "About this skin");
    QString caption;
    QTimer watch;
    watch.setInterval(5);
    // The trigger does not return while the modal window is open, so its title is read and the
    // window accepted from a timer running inside it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *about = qobject_cast<TAboutSkinForm *>(QApplication::activeModalWidget())) {
            caption = about->windowTitle();
            about->accept();
        }
    });
    watch.start();
    menu.AboutSkinMenuItem->trigger();
    EXPECT_EQ(caption, "About this skin");
    EXPECT_TRUE(form.findChildren<TAboutSkinForm *>().isEmpty()) << "freed";
}

TEST_F(SmallCommands, AfterASkinChangeTheBasketIsANewWindowAndTheTreeTheToolbarAndTheIndicatorFollow)
{
    const qint32 shown = TReservedNodeID::Trash;
    show(shown);
    // The command toggles the basket, so it is called only when there is none; otherwise it would
    // hide the one already there.
    if (!form.DropBasket->DropBasketForm)
        form.DropBasket->DropIndicatorActionExecute();
    ASSERT_EQ(basketsMade, 1);
    // Serves as an address to compare with and is not to be followed later: loading the skin
    // destroys this window.
    const IDropBasketWindow *first = form.DropBasket->DropBasketForm.get();
    form.Explorer->FTPExplorerActionExecute();
    ASSERT_NE(siteExplorer, nullptr);

    ASSERT_TRUE(form.Skin->LoadSkin(writePlainSkin("Tall", 30), false));
    EXPECT_EQ(basketsMade, 2);
    EXPECT_EQ(basketsAlive, 1) << "the old basket went";
    EXPECT_NE(form.DropBasket->DropBasketForm.get(), first);
    EXPECT_EQ(tree.ShowingCategoryID(), shown);
    EXPECT_EQ(tree.SelectedNode()->ID, shown);
    // The skin is made with a height of 30. The indicator's image takes exactly that, and the
    // toolbar's limit is 5 more, 35.
    EXPECT_EQ(form.MainToolBar->ToolBar->maximumHeight(), 35);
    EXPECT_EQ(form.IndicatorPanel->Indicator->GetImage().height(), 30);
    EXPECT_TRUE(siteExplorer->wasCalled("ApplySkin"));
    // The whole list is compared, so a second ApplySkin or one with another argument fails as
    // well.
    EXPECT_EQ(siteExplorer->callsStartingWith("ApplySkin"), QStringList{"ApplySkin(false)"});

    // This time the command hides the basket, which then waits to be freed. A skin loaded in that
    // state must not make a new window, so basketsMade stays at 2.
    form.DropBasket->DropIndicatorActionExecute();
    ASSERT_TRUE(form.DropBasket->FreeDropBasketPending);
    ASSERT_TRUE(form.Skin->LoadSkin(writePlainSkin("Short", 20), false));
    EXPECT_EQ(basketsMade, 2) << "a basket the user hid stays hidden";
}

} // namespace
