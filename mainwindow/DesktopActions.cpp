#include "mainwindow/DesktopActions.h"

#include <QAction>
#include <QStringList>
#include <optional>

#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/Numbers.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/SpeedModes.h"
#include "mainwindow/TemporaryStop.h"
#include "platform/gui/DesktopEntry.h"

namespace {

constexpr int CategoryActions = 5;
constexpr int WebPageActions = 3;

} // namespace

TDesktopActions::TDesktopActions(TMainForm &form) : form(form) {}

void TDesktopActions::BuildJumpList()
{
    if (AppContext().PortableMode || !form.Categories())
        return;
    const QString program = AppContext().ProgramFile;
    TDesktopEntry entry = ProgramDesktopEntry({program});
    appendNodeActions(entry, TReservedNodeID::CategoriesRoot, CategoryActions);
    appendNodeActions(entry, TReservedNodeID::PortalRoot, WebPageActions);
    // The launcher lists the menu captions without their access letters.
    const auto caption = [this](int id) { return WithoutMnemonic(form.MainText(id)); };
    entry.Actions.append(
        TDesktopAction{QStringLiteral("add-url"), caption(11011), {program, QStringLiteral("-addurl")}});
    entry.Actions.append(
        TDesktopAction{QStringLiteral("add-group"), caption(11019), {program, QStringLiteral("-addgurls")}});
    entry.Actions.append(TDesktopAction{
        QStringLiteral("temporary-stop"), caption(11240), {program, QStringLiteral("-temporarystop")}});
    entry.Actions.append(TDesktopAction{
        QStringLiteral("next-speed-mode"), caption(11047), {program, QStringLiteral("-nextspeedmode")}});
    WriteLauncherEntry(entry);
}

// As the command's button would: only while there is something to stop or to start again. The launcher
// has no button that the tick's count keeps up to date, and at a start it comes before the tick has counted
// the downloads the start resumed, so the count is taken now.
void TDesktopActions::TemporaryStopCommand()
{
    form.Tick->RecountActiveDownloads();
    TTemporaryStop &stop = *form.TemporaryStop;
    stop.TemporaryStartStopActionUpdate();
    if (stop.TemporaryStartStopAction->isEnabled())
        stop.TemporaryStartStopActionExecute(TStartStopCaller::User);
}

void TDesktopActions::NextSpeedModeCommand()
{
    form.SpeedModes->SpeedModeToolButtonMouseUp(Qt::RightButton);
}

// The tree text's lines hold the id, the image index and the name after one blank of indent; a name
// may hold a line feed, so only the tree text's own line ends split it.
void TDesktopActions::appendNodeActions(TDesktopEntry &entry, int parentID, int maxCount) const
{
    const QStringList lines =
        form.Categories()->GetTreeText(parentID, 1, false).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    int added = 0;
    for (const QString &line : lines) {
        if (added == maxCount)
            break;
        const qsizetype idEnd = line.indexOf(u' ');
        const qsizetype imageEnd = line.indexOf(u' ', idEnd + 1);
        const std::optional<qint32> id = parseInt32Strict(line.left(idEnd));
        if (idEnd < 0 || imageEnd < 0 || !id)
            continue;
        entry.Actions.append(
            TDesktopAction{QStringLiteral("node-") + QString::number(*id),
                           line.mid(imageEnd + 1),
                           {AppContext().ProgramFile, QStringLiteral("-showcat"), QString::number(*id)}});
        ++added;
    }
}
