/*
 * Sends notices to other programs: a session-bus broadcast for changed options, and window
 * messages to the browser toolbars. The toolbars' window handles come from one "#"-separated
 * settings value, which is read again for each notice and is shortened here when it grows long.
 */
#include "mainwindow/ProgramNotices.h"

#include "foundation/Numbers.h"
#include "foundation/Regk4z.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/MainF.h"
#include "widgets/SpeedHistory.h"
#include "platform/HandOverFrame.h"
#include "platform/MessageBroadcast.h"

namespace {

const QString ToolbarHandlesSetting = QStringLiteral("IEBarHandle");

} // namespace

// "12#34#" gives 12 and 34. "12##34#" gives 12 alone, since the second "#" stands at the start of
// the rest, and "12#34" also gives 12, since 34 has no "#" after it.
QStringList ToolbarHandleEntries(const QString &value)
{
    QStringList entries;
    qsizetype start = 0;
    for (qsizetype hash = value.indexOf(u'#'); hash > start; hash = value.indexOf(u'#', start)) {
        entries.append(value.mid(start, hash - start));
        start = hash + 1;
    }
    return entries;
}

TProgramNotices::TProgramNotices(TMainForm &form) : PostToWindow(PostToWindowHandle), form(form) {}

TProgramNotices::~TProgramNotices() = default;

void TProgramNotices::NotifyOptionsChanged()
{
    if (!Broadcast)
        Broadcast = std::make_unique<TMessageBroadcast>(QDBusConnection::sessionBus());
    Broadcast->Broadcast(NotifyMessageName, 0, 0);
    NotifyBrowserToolbars();
}

// Toolbars that went away leave their entries behind: a long list loses its oldest ones.
void TProgramNotices::NotifyBrowserToolbars()
{
    if (!form.Settings)
        return;
    const QString value = form.Settings->ReadSetting(ToolbarHandlesSetting);
    const QStringList entries = ToolbarHandleEntries(value);
    // The posting comes before the cut, so the entries about to be dropped still get this notice.
    postToToolbars(entries, 0, 0);
    if (entries.size() <= MaxToolbarEntries)
        return;
    // The cut is counted in characters, each entry's length plus its "#". With 51 entries of four
    // digits, 40 × 5 = 200 characters go and the 11 newest entries stay.
    qsizetype cut = 0;
    for (int i = 0; i < CutToolbarEntries; ++i)
        cut += entries[i].size() + 1;
    if (const QString rest = value.mid(cut); !rest.isEmpty())
        form.Settings->WriteSetting(ToolbarHandlesSetting, rest);
}

void TProgramNotices::SendToolbarsSpeed(qint64 value, qint64 code)
{
    if (!form.Settings)
        return;
    // Both values must match: the code 666 with a speed other than 0 travels as an ordinary notice
    // with the offset added.
    const bool exiting = code == ExitCode && value == 0;
    postToToolbars(ToolbarHandleEntries(form.Settings->ReadSetting(ToolbarHandlesSetting)),
                   exiting ? ExitNotice : code + ToolbarScaleOffset, exiting ? 0 : value);
}

void TProgramNotices::postToToolbars(const QStringList &entries, qint64 wParam, qint64 lParam)
{
    // The guard is inside the loop so that a failing entry does not keep the later ones from their
    // notice. Text that is not a number becomes 0 and is passed over.
    for (const QString &entry : entries)
        guardedStep("Toolbar notice", "entry", [&] {
            if (const qint64 handle = parseInt64Strict(entry).value_or(0); handle != 0)
                PostToWindow(handle, NotifyMessageName, wParam, lParam);
        });
}
