#include <QAction>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "ModalScript.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/MainMenu.h"

namespace {

// What happens to the basket windows, across their lives.
struct BasketLog
{
    QStringList Events;
};

class RecordingBasket final : public IDropBasketWindow
{
public:
    explicit RecordingBasket(BasketLog &log) : log(log) { log.Events.append("made"); }
    ~RecordingBasket() override { log.Events.append("freed"); }
    void PaintIndicator(const QImage &, int, const QList<qint32> &) override { log.Events.append("painted"); }
    void Hide() override { log.Events.append("hidden"); }
    void ApplyLanguage() override { log.Events.append("texts"); }

private:
    BasketLog &log;
};

// The program's window over stored settings, with its ticks run by the test and the basket window recorded.
class DropBasket : public ::testing::Test
{
protected:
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
        form.Timer->blockSignals(true);
    }

    std::pair<bool, int> look() const
    {
        return {basket.DropIndicatorAction->isChecked(), basket.DropIndicatorAction->property("ImageIndex").toInt()};
    }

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
    const qsizetype columns = view.indexOf(form.ListColumns->ColumnsMenuItem->menuAction());
    EXPECT_EQ(view.value(columns + 1), basket.DropIndicatorAction) << "after the columns in the View menu";
    EXPECT_EQ(look(), std::pair(false, 26));

    basket.DropIndicatorAction->trigger();
    EXPECT_EQ(log.Events, QStringList({"made", "painted"}));
    EXPECT_EQ(created.setting("ShowBasket"), "");
    EXPECT_EQ(look(), std::pair(true, 27));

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
        ModalScript boxes;
        boxes.Answers = {false};
        basket.DropIndicatorAction->trigger();
        EXPECT_EQ(boxes.Boxes, QStringList{form.MainText(14250)});
    }
    EXPECT_TRUE(log.Events.isEmpty()) << "no leaves everything as it was";
    EXPECT_TRUE(form.ProgrammOptions->UseAutoShowHideForFloatingWindow);
    EXPECT_EQ(look(), std::pair(false, 26));

    ModalScript boxes;
    basket.DropIndicatorAction->trigger();
    EXPECT_EQ(boxes.Boxes.size(), 1);
    EXPECT_FALSE(form.ProgrammOptions->UseAutoShowHideForFloatingWindow);
    EXPECT_EQ(created.setting("UseAutoShowHideForFloatingWindow"), "0") << "saved";
    EXPECT_EQ(log.Events, QStringList({"made", "painted"}));
}

class DropBasketWithoutWindow : public DropBasket
{
protected:
    DropBasketWithoutWindow() : DropBasket(false) {}
};

TEST_F(DropBasketWithoutWindow, TheCommandWaitsForTheBasketWindow)
{
    basket.DropIndicatorAction->trigger();
    EXPECT_EQ(pending.filter("TLinkDragDropForm").size(), 1);
    EXPECT_EQ(look(), std::pair(false, 26));
}

TEST_F(DropBasket, TheStartMenuTableHoldsTwiceAsManyDownloadsFromSixSimultaneousOn)
{
    for (int i = 0; i < 25; ++i)
        addDownload(form, 1, i % 2 ? StateError : StatePaused);
    addDownload(form, 1, StateDownloaded);
    for (const auto &[maximum, entries] : {std::pair{5, 10}, std::pair{6, 20}}) {
        form.ProgrammOptions->MaxNumberSimultaneouslyDownloads = maximum;
        const auto files = basket.GetPausedErrorQueueFiles();
        ASSERT_TRUE(files);
        EXPECT_EQ(files->Count, entries) << maximum;
    }
    auto list = std::exchange(form.DownloadList, nullptr);
    EXPECT_FALSE(basket.GetPausedErrorQueueFiles()) << "no list, no table";
    form.DownloadList = std::move(list);
}
