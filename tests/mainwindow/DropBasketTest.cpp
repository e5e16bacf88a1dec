/*
 * Drives the drop basket's menu command and the main window's tick, and compares the order of
 * window events with the command's look and the saved settings. The fixture blocks the main timer,
 * so time moves only when a test calls TimerTimer. A recording window notes being made, painted,
 * hidden, placed and freed in a log that outlives it. Two tests leave that recorder out to see the
 * real basket form.
 */
#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "ModalScript.h"
#include "foundation/CoreState.h"
#include "integration/DragForm.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainTick.h"

namespace {

// What happens to the basket windows, across their lives.
struct BasketLog
{
    // Kept in order of occurrence, so one comparison checks both what happened and its sequence.
    QStringList Events;
};

class RecordingBasket final : public IDropBasketWindow
{
public:
    explicit RecordingBasket(BasketLog &log) : log(log) { log.Events.append("made"); }
    ~RecordingBasket() override { log.Events.append("freed"); }
    void PaintIndicator(const QImage &, int, const TDownloadingFileInfoArray *) override
    {
        log.Events.append("painted");
    }
    void Show() override {}
    void Hide() override { log.Events.append("hidden"); }
    // Stays true even after Hide, so the "hidden" event is the sign that a test looks for, not
    // this answer.
    bool IsShown() const override { return true; }
    bool ShowsLines() const override { return true; }
    int ShownLineCount() const override { return 0; }
    void KeepPositionOnDesktop() override { log.Events.append("placed"); }
    void ApplyLanguage() override { log.Events.append("texts"); }

private:
    // Only a reference: the log must live longer than the window, because the destructor still
    // writes "freed" to it.
    BasketLog &log;
};

// The program's window over stored settings, with its ticks run by the test and the basket window recorded.
class DropBasket : public ::testing::Test
{
protected:
    // The factory has to be handed over while the program's window is being built, so it travels
    // in the callback given to CreatedForm. It captures this and touches log only when a basket is
    // actually made.
    explicit DropBasket(bool withWindow = true)
        : created({{"ShowBasket", "No"}}, {}, false, {},
                  [this, withWindow](TMainFormParts &parts) {
                      if (withWindow)
                          parts.NewDropBasketWindow = [this](TMainForm &) {
                              return std::make_unique<RecordingBasket>(log);
                          };
                      parts.PendingCommandCalled = [this](const QString &command) { pending.append(command); };
                  }),
          form(created.form()), basket(*form.DropBasket)
    {
        // With its signals blocked the timer's timeout reaches no slot, so a tick can't slip in
        // between two expectations.
        form.Timer->blockSignals(true);
    }

    // Check mark and icon read together, since they must change as one: (false, 26) without a
    // basket and (true, 27) with one.
    std::pair<bool, int> look() const
    {
        return {basket.DropIndicatorAction->isChecked(), basket.DropIndicatorAction->property("ImageIndex").toInt()};
    }

    // Declared before created, so it is built first and destroyed last. A basket still alive at
    // the end of a test can then log "freed" while the program's window goes away.
    BasketLog log;
    QStringList pending;
    CreatedForm created;
    TMainForm &form;
    TDropBasket &basket;
};

} // namespace

TEST_F(DropBasket, TheCommandShowsTheBasketAndHidesItUntilTheNextTickFreesIt)
{
    const QList<QAction *> view = form.MainMenu->ViewMenu->actions();
    // QList::value gives a null pointer past the end, so a command missing after the columns fails
    // the comparison instead of reading out of range.
    const qsizetype columns = view.indexOf(form.ListColumns->ColumnsMenuItem->menuAction());
    EXPECT_EQ(view.value(columns + 1), basket.DropIndicatorAction) << "after the columns in the View menu";
    EXPECT_EQ(look(), std::pair(false, 26));

    basket.DropIndicatorAction->trigger();
    EXPECT_EQ(log.Events, QStringList({"made", "painted"}));
    EXPECT_EQ(created.setting("ShowBasket"), "");
    EXPECT_EQ(look(), std::pair(true, 27));

    // Hiding takes two steps: the command hides the window and saves the choice at once, but the
    // object stays alive until the next tick. The look follows the object's life, which is why it
    // is still (true, 27) here.
    basket.DropIndicatorAction->trigger();
    EXPECT_EQ(log.Events, QStringList({"made", "painted", "hidden"}));
    EXPECT_EQ(created.setting("ShowBasket"), "No");
    EXPECT_EQ(look(), std::pair(true, 27)) << "until the tick frees it";
    form.TimerTimer();
    EXPECT_EQ(log.Events, QStringList({"made", "painted", "hidden", "freed"}));
    EXPECT_EQ(look(), std::pair(false, 26));
    EXPECT_TRUE(pending.filter("TLinkDragDropForm").isEmpty());
}

TEST_F(DropBasket, WithAutomaticShowingOnTheCommandAsksToSwitchItOffFirst)
{
    form.ProgrammOptions->UseAutoShowHideForFloatingWindow = true;
    {
        // The inner scope ends this script before the next one starts, so the second question is
        // answered and counted separately.
        ModalScript boxes;
        boxes.Answers = {false};
        basket.DropIndicatorAction->trigger();
        EXPECT_EQ(boxes.Boxes, QStringList{form.MainText(14250)});
    }
    EXPECT_TRUE(log.Events.isEmpty()) << "no leaves everything as it was";
    EXPECT_TRUE(form.ProgrammOptions->UseAutoShowHideForFloatingWindow);
    EXPECT_EQ(look(), std::pair(false, 26));

    // No answers are listed this time, and the box then counts as agreed to: the option goes off,
    // is saved, and the basket appears in the same trigger.
    ModalScript boxes;
    basket.DropIndicatorAction->trigger();
    EXPECT_EQ(boxes.Boxes.size(), 1);
    EXPECT_FALSE(form.ProgrammOptions->UseAutoShowHideForFloatingWindow);
    EXPECT_EQ(created.setting("UseAutoShowHideForFloatingWindow"), "0") << "saved";
    EXPECT_EQ(log.Events, QStringList({"made", "painted"}));
}

// TEST_F builds its fixture without arguments, so passing false for the recorder needs a class of
// its own.
class DropBasketWithoutWindow : public DropBasket
{
protected:
    DropBasketWithoutWindow() : DropBasket(false) {}
};

TEST_F(DropBasketWithoutWindow, TheCommandShowsTheProgramsOwnBasket)
{
    basket.DropIndicatorAction->trigger();
    // The cast gives null both when no basket was made and when it is of another class, so the
    // assertion has to come before window is used.
    auto *window = dynamic_cast<TLinkDragDropForm *>(basket.DropBasketForm.get());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(look(), std::pair(true, 27));
}

TEST_F(DropBasket, TheStartMenuTableHoldsTwiceAsManyDownloadsFromSixSimultaneousOn)
{
    // Thirteen paused and twelve failed downloads, more than the larger limit of 20, so Count
    // shows the limit and not a shortage of downloads.
    for (int i = 0; i < 25; ++i)
        addDownload(form, 1, i % 2 ? StateError : StatePaused);
    addDownload(form, 1, StateDownloaded);
    // Both sides of the step: a maximum of 5 gives 10 entries, and 6 already gives 20.
    for (const auto &[maximum, entries] : {std::pair{5, 10}, std::pair{6, 20}}) {
        form.ProgrammOptions->MaxNumberSimultaneouslyDownloads = maximum;
        const auto files = basket.GetPausedErrorQueueFiles();
        ASSERT_TRUE(files);
        EXPECT_EQ(files->Count, entries) << maximum;
    }
    // The list is only borrowed: it must go back before the fixture is torn down. A failing EXPECT
    // carries on, so the line that returns it is still reached.
    auto list = std::exchange(form.DownloadList, nullptr);
    EXPECT_FALSE(basket.GetPausedErrorQueueFiles()) << "no list, no table";
    form.DownloadList = std::move(list);
}

TEST_F(DropBasket, WithAutomaticShowingTheTickMakesTheBasketForARunningDownloadAndFreesItWithNone)
{
    form.ProgrammOptions->UseAutoShowHideForFloatingWindow = true;
    form.TimerTimer();
    EXPECT_TRUE(log.Events.isEmpty()) << "nothing runs";
    // Set by hand, so no transfer has to run for the tick to see one.
    form.Tick->ActiveDownloads = 1;
    form.TimerTimer();
    EXPECT_EQ(log.Events, QStringList({"made", "painted"}));
    EXPECT_EQ(look(), std::pair(true, 27));
    form.Tick->ActiveDownloads = 0;
    form.TimerTimer();
    // Automatic removal has no "hidden" step: the same tick that finds no running download frees
    // the window.
    EXPECT_EQ(log.Events, QStringList({"made", "painted", "freed"}));
    EXPECT_EQ(look(), std::pair(false, 26));

    form.ProgrammOptions->UseAutoShowHideForFloatingWindow = false;
    basket.DropIndicatorAction->trigger();
    form.TimerTimer();
    // The first three events belong to the automatic part. Of the rest, "made" and the first
    // "painted" come from the command and the second "painted" from the tick.
    EXPECT_EQ(log.Events.mid(3), QStringList({"made", "painted", "painted"})) << "kept and painted each tick";
}

TEST_F(DropBasket, EveryFifthTickAChangedDesktopPlacesTheBasketAgain)
{
    basket.DropIndicatorAction->trigger();
    log.Events.clear();
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // One pixel off the real width makes the desktop look changed. Placing the basket stores the
    // real width again, so later ticks find nothing to do.
    form.Tick->DesktopWidth = screen.width() + 1;
    CoreState().TickCount = 0;
    for (int tick = 1; tick <= 9; ++tick)
        form.TimerTimer();
    // Counted rather than compared as a whole, because every tick also adds "painted".
    EXPECT_EQ(log.Events.count("placed"), 1) << "at tick 4 only";
    EXPECT_EQ(form.Tick->DesktopWidth, screen.width());
}

TEST(DropBasketAtStart, TheProgramShowsTheBasketUnlessTheUserKeepsItHidden)
{
    for (const auto &[stored, shown] : {std::pair{"", true}, std::pair{"No", false}}) {
        SCOPED_TRACE(stored);
        // A new program for each stored value, because the choice is read as the window is
        // created. No factory is given, so a basket made here is the real form.
        const CreatedForm created(Settings{{"ShowBasket", stored}});
        const auto *window = dynamic_cast<TLinkDragDropForm *>(created.form().DropBasket->DropBasketForm.get());
        EXPECT_EQ(window != nullptr, shown);
        EXPECT_TRUE(!window || window->isVisible());
    }
}
