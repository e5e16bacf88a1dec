/*
 * Looks for the external programs that downloads call, tells the user about an absent one and
 * notices when it turns up. fetchTool starts no fetch: it notes the tick and puts the name on the
 * awaited list. CheckAwaitedTools later goes through that list, hands each path found to the main
 * form and has the waiting downloads queued again.
 */
#include "mainwindow/ToolPrograms.h"

#include "downloads/DownloadFileList.h"
#include "foundation/CoreState.h"
#include "foundation/ExternalPrograms.h"
#include "foundation/Language.h"
#include "mainwindow/MainF.h"

namespace {

const QString VideoTool = QStringLiteral("yt-dlp");
const QString ExternalDownloaderTool = QStringLiteral("aria2c");
const QString ToolProgramsMediaTool = QStringLiteral("ffmpeg");
constexpr qint64 FetchPauseTicks = 60;

QString packageOf(const QString &program)
{
    return program == ExternalDownloaderTool ? QStringLiteral("aria2") : program;
}

} // namespace

TToolPrograms::TToolPrograms(TMainForm &form) : form(form) {}

int TToolPrograms::showMissingNotice(const QString &name, bool modeless)
{
    return form.ShowMessageBox({.Caption = form.MainText(13051),
                                .Text = FormatTemplate(form.MainText(14298), name, packageOf(name)),
                                .CountdownSeconds = 60,
                                .Modeless = modeless});
}

// Every download that waits for the program would report it again.
void TToolPrograms::ReportMissingProgram(const QString &name)
{
    if (reported.contains(name))
        return;
    reported << name;
    showMissingNotice(name, true);
}

void TToolPrograms::FetchFfmpeg(const QString &)
{
    if (FindExternalProgram(ToolProgramsMediaTool).isEmpty())
        showMissingNotice(ToolProgramsMediaTool, false);
}

bool TToolPrograms::FetchVideoTool(bool ask, const QString &)
{
    return fetchTool(VideoTool, ask, LastVideoToolFetch, false);
}

bool TToolPrograms::FetchExternalDownloaderTool(bool ask, const QString &)
{
    return fetchTool(ExternalDownloaderTool, ask, LastExternalToolFetch, true);
}

// Within the pause the callers' downloads wait as if a fetch ran; the next check finds the program.
bool TToolPrograms::fetchTool(const QString &name, bool ask, qint64 &lastFetch, bool declinedAsksAgain)
{
    const qint64 tick = CoreState().TickCount;
    // One is added to the tick so that 0 can mean never. After a call at tick 100 the mark is 101;
    // tick 160 still gives 60 and waits, tick 161 gives 61 and looks again.
    if (lastFetch != 0 && tick + 1 - lastFetch <= FetchPauseTicks)
        return true;
    lastFetch = tick + 1;
    if (!awaited.contains(name))
        awaited << name;
    // The path is not kept here; the name stays awaited, and CheckAwaitedTools sets the path.
    if (!FindExternalProgram(name).isEmpty())
        return true;
    // Clearing the mark ends the pause at once, so the next call can ask again.
    if (ask && showMissingNotice(name, false) != MessageBoxOK && declinedAsksAgain)
        lastFetch = 0;
    return false;
}

void TToolPrograms::CheckAwaitedTools()
{
    bool appeared = false;
    // Runs over a copy because found names are removed from the list inside the loop.
    for (const QString &name : QStringList(awaited)) {
        const QString path = FindExternalProgram(name);
        if (path.isEmpty())
            continue;
        awaited.removeAll(name);
        appeared = true;
        if (name == VideoTool) {
            form.YtDlpPath = path;
        } else {
            form.Aria2cPath = path;
            CoreState().ExternalDownloaderProgramMissing = false;
        }
    }
    // One requeue serves all programs found in this pass.
    if (appeared && form.DownloadList)
        form.DownloadList->RequeueAfterModules(true);
}
