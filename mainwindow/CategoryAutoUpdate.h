#pragma once

#include <QObject>

#include "foundation/DateTimeValue.h"

class QAction;
class TDownloadFileList;
class TMainForm;
class TMyNodeList;
struct TNodeSheduleData;

// Whether an auto-update schedule is due for a trigger (TMainTick::TCategoryUpdateReason) at now, and
// whether only the downloads not yet examined today are queued.
struct TCategoryUpdateDue
{
    bool Due = false;
    bool OnlyNotExaminedToday = false;
};
TCategoryUpdateDue CategoryUpdateDue(const TNodeSheduleData &schedule, int trigger, TDateTime now);

// Queues the downloads of every active category under "Autoupdate" whose schedule is due for trigger and
// stamps its last update; each category alone, so one that fails leaves the walk going.
void RunCategoryAutoUpdate(TMyNodeList &categories, TDownloadFileList &list, int trigger, TDateTime now);

// The tree menu's switch of an auto-update category's schedule.
class TCategoryAutoUpdate final : public QObject
{
public:
    explicit TCategoryAutoUpdate(TMainForm &form);

    QAction *ActiveAutoUpdateAction = nullptr;
    void ActiveAutoUpdateActionUpdate();
    void ActiveAutoUpdateActionExecute();

private:
    TMainForm &form;
};
