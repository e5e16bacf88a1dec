/*
 * Decides when the update service is asked and under which flags. The menu command, the pending
 * scheduled check and the module check all end in Window->CheckForUpdate, and each is turned away
 * first while serviceConfigured is false. AutoUpdateCheck and ModuleCheckRequested on the form
 * carry the kind of check over to TUpdateReply, which picks its notices and its offer by them. A
 * module check goes through the same pending flag as a scheduled one and is told apart by its
 * tick.
 */
#include "mainwindow/UpdateCheck.h"

#include <QAction>
#include <QMenu>

#include "foundation/CoreState.h"
#include "foundation/ExternalPrograms.h"
#include "integration/FastUpdateF.h"
#include "integration/PluginManager.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "services/IntegrationServices.h"

namespace {

constexpr qint64 ModuleCheckTicks = 300;

} // namespace

TUpdateCheck::TUpdateCheck(TMainForm &form) : form(form)
{
    FastUpdateAction = form.NewAction("FastUpdateAction");
    connect(FastUpdateAction, &QAction::triggered, this, &TUpdateCheck::FastUpdateActionExecute);
    form.MainMenu->ActionMenu->addAction(FastUpdateAction);
    connect(form.MainMenu->ActionMenu, &QMenu::aboutToShow, this, &TUpdateCheck::FastUpdateActionUpdate);
}

bool TUpdateCheck::serviceConfigured() const
{
    return Window && form.ProgrammOptions && !UpdateCheckEndpoint(*form.ProgrammOptions, 0).isEmpty();
}

void TUpdateCheck::FastUpdateActionUpdate()
{
    FastUpdateAction->setEnabled(serviceConfigured());
}

void TUpdateCheck::FastUpdateActionExecute()
{
    if (!serviceConfigured())
        return;
    // With both flags cleared, the reply counts as one the user asked for and may show its
    // notices. This check also takes the place of a pending scheduled one.
    form.AutoUpdateCheck = false;
    form.ModuleCheckRequested = false;
    CoreState().UpdateCheckPending = false;
    Window->CheckForUpdate(false, QString(), QString());
}

void TUpdateCheck::RunPendingUpdateCheck()
{
    TCoreState &core = CoreState();
    // While the service is not configured the pending flag stays set, so the check runs at a later
    // call.
    if (!core.UpdateCheckPending || !serviceConfigured())
        return;
    core.UpdateCheckPending = false;
    form.AutoUpdateCheck = true;
    // RequestModuleCheck stores the current tick and calls here at once, so equal ticks mark a
    // module check.
    const bool moduleCheck = LastModuleCheckTick != 0 && core.TickCount == LastModuleCheckTick;
    QString info;
    QString need;
    if (moduleCheck && !form.ModuleCheckRequested)
        GetModuleCheckInfo(info, need);
    Window->CheckForUpdate(moduleCheck, info, need);
}

void TUpdateCheck::RequestModuleCheck()
{
    const qint64 tick = CoreState().TickCount;
    // After a request at tick 1000, tick 1300 is still refused and 1301 is the first to pass.
    if (!serviceConfigured() || (LastModuleCheckTick != 0 && tick - LastModuleCheckTick <= ModuleCheckTicks))
        return;
    LastModuleCheckTick = tick;
    CoreState().UpdateCheckPending = true;
    RunPendingUpdateCheck();
}

TDownloadFileData *TUpdateCheck::ReplyDownload() const
{
    return Window ? Window->ReplyDownload.get() : nullptr;
}

void TUpdateCheck::GetModuleCheckInfo(QString &info, QString &need) const
{
    info = form.PluginManager ? form.PluginManager->GetPluginVersion(VideoServicesPlugin).remove(u'.') : QString();
    const bool toolThere = !form.YtDlpPath.isEmpty() || !FindExternalProgram(QStringLiteral("ffmpeg")).isEmpty();
    need = toolThere ? QStringLiteral("&pl_need=modsize") : QString();
}
