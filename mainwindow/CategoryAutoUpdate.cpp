/*
 * Queues the downloads of auto-update categories when their schedule says so, and offers a menu
 * switch for that schedule. RunCategoryAutoUpdate walks the categories, asks CategoryUpdateDue
 * about each matching one, queues it and stamps the time, which the next decision reads. The
 * switch changes SActive, without which the walk passes a category over.
 */
#include "mainwindow/CategoryAutoUpdate.h"

#include <QAction>
#include <QMenu>
#include <cmath>

#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "mainwindow/CategoryTreeView.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainTick.h"

namespace {

// The week-day digit of a schedule: "1" Sunday to "7" Saturday.
QChar weekDayDigit(TDateTime now)
{
    // Qt counts Monday as 1 and Sunday as 7, so Sunday gives 7 % 7 + 1 = 1 and Saturday 6 + 1 = 7.
    return QChar(u'0' + fromDateTimeValue(now).date().dayOfWeek() % 7 + 1);
}

// Whole days stand before the point: 45000.75 gives 0.75, which is 18:00.
double timeOfDay(TDateTime value)
{
    return value - std::floor(value);
}

} // namespace

TCategoryUpdateDue CategoryUpdateDue(const TNodeSheduleData &schedule, int trigger, TDateTime now)
{
    const bool byTime = trigger == TMainTick::CategoryUpdateByTime;
    switch (schedule.SType) {
    case 0:
        // SPeriod is in minutes and times are in days: 90 adds 0.0625. A trigger other than time
        // is due at once.
        return {!byTime || now > schedule.SLastUpdateTime + schedule.SPeriod / 1440.0, false};
    case 1:
    case 2:
        if (schedule.SType == 2 && !schedule.SDaysOfWeek.contains(weekDayDigit(now)))
            return {};
        // By time it runs once a day: the last update must lie on an earlier day and the set time
        // must have passed. Type 2 has already dropped unlisted week days, whatever the trigger.
        return {!byTime || (std::floor(schedule.SLastUpdateTime) < std::floor(now) &&
                            timeOfDay(now) > timeOfDay(schedule.STime)),
                true};
    default:
        return {};
    }
}

void RunCategoryAutoUpdate(TMyNodeList &categories, TDownloadFileList &list, int trigger, TDateTime now)
{
    for (const auto &node : categories.Items) {
        guardedStep("Category update", qPrintable(node->Name), [&] {
            TNodeSheduleData *schedule = node->Schedule.get();
            if (node->ParentID != TReservedNodeID::AutoUpdateRoot || !schedule || !schedule->SActive ||
                schedule->SActionType != trigger)
                return;
            const TCategoryUpdateDue due = CategoryUpdateDue(*schedule, trigger, now);
            if (!due.Due)
                return;
            list.QueueCategoryUpdate(node->ID, true, true, due.OnlyNotExaminedToday);
            // Stamped after queueing, so a category whose queueing throws stays due for the next
            // walk.
            schedule->SLastUpdateTime = now;
        });
    }
}

TCategoryAutoUpdate::TCategoryAutoUpdate(TMainForm &form)
    : form(form)
{
    ActiveAutoUpdateAction = form.NewAction("ActiveAutoUpdateAction");
    ActiveAutoUpdateAction->setCheckable(true);
    ActiveAutoUpdateAction->setVisible(false);
    connect(ActiveAutoUpdateAction, &QAction::triggered, this, &TCategoryAutoUpdate::ActiveAutoUpdateActionExecute);
    QMenu *menu = form.CategoryView->TreeViewPopupMenu;
    menu->addAction(ActiveAutoUpdateAction);
    connect(menu, &QMenu::aboutToShow, this, &TCategoryAutoUpdate::ActiveAutoUpdateActionUpdate);
}

void TCategoryAutoUpdate::ActiveAutoUpdateActionUpdate()
{
    const TMyNode *node = form.CategoryView->SelectedNode();
    const bool autoUpdate = node && node->ParentID == TReservedNodeID::AutoUpdateRoot && node->Schedule;
    ActiveAutoUpdateAction->setVisible(autoUpdate);
    if (autoUpdate)
        ActiveAutoUpdateAction->setChecked(node->Schedule->SActive != 0);
}

void TCategoryAutoUpdate::ActiveAutoUpdateActionExecute()
{
    TMyNode *node = form.CategoryView->SelectedNode();
    if (!node || node->ParentID != TReservedNodeID::AutoUpdateRoot || !node->Schedule)
        return;
    // The click has already flipped the tick, so it holds the new state.
    node->Schedule->SActive = ActiveAutoUpdateAction->isChecked() ? 1 : 0;
    form.CategoryView->SaveCategories();
    form.CategoryView->RebuildCategoryTree(node->ID);
}
