/*
 * Carries out the one-time start-up work in two halves, BeforeMinutePhase and AfterMinutePhase,
 * with the tick's minute phase between them. The duties share no state of their own: they read the
 * application context and work through the form's settings, options and command objects. Many are
 * gated by stored values, so a duty done in one run can be skipped in the next. Option changes are
 * not saved here but flagged through OptionsSavePending. The order matters: starting all downloads
 * comes before the command-line switches, and both look at the same first argument.
 */
#include "mainwindow/FirstTickDuties.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QMetaObject>
#include <QWidget>
#include <array>

#include "dialogs/CatchURLsF.h"
#include "dialogs/FileInfoF.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "foundation/FileOps.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "dialogs/AddWindows.h"
#include "mainwindow/DesktopActions.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainTick.h"
#include "platform/HandOverFrame.h"
#include "platform/PrivateFolder.h"
#include "platform/gui/DesktopLauncher.h"

namespace {

// Browsers whose extension page is offered once, by the value that marks it shown.
constexpr std::array<std::pair<const char *, const char *>, 7> extensionOffers = {{
    {"chromepluginshowed", "Chrome"},
    {"edgepluginshowed", "Edge"},
    {"firefoxpluginshowed", "Firefox"},
    {"operapluginshowed", "Opera"},
    {"yandexpluginshowed", "Yandex"},
    {"vivaldipluginshowed", "Vivaldi"},
    {"bravepluginshowed", "Brave"},
}};

// Index 0 is the switch itself and 1 its value. A missing argument gives an empty string, which
// equals none of the switches, so callers need no size check.
QString argument(int index)
{
    const QStringList &arguments = AppContext().CommandLine;
    return index < arguments.size() ? arguments.at(index) : QString();
}

} // namespace

// The moved folder is dealt with first, and only in portable mode; the presence mark is taken in
// both modes.
void TFirstTickDuties::BeforeMinutePhase()
{
    if (AppContext().PortableMode)
        rewritePortablePaths();
    takePresenceMark();
}

// The failure mark is cleared before the other duties, so it is gone even if one of them ends the
// tick. The two guarded steps keep their failures to themselves; from the first run of a version
// on, a failure stops what follows.
void TFirstTickDuties::AfterMinutePhase()
{
    form.Settings->WriteSetting(QStringLiteral("HadError"), QString());
    guardedStep("First tick", "start-up windows", [this] { bringStartUpWindowsForward(); });
    guardedStep("First tick", "browser helper", [this] { clearBrowserHelperMarks(); });
    firstRunOfVersion();
    startAllAtStartUp();
    commandLineSwitches();
    form.Tick->CategoryAutoUpdate(TMainTick::CategoryUpdateAtStart);
}

// Stored paths are kept relative to the program's folder: moved to another folder, everything is written
// again so that the files name the new place.
void TFirstTickDuties::rewritePortablePaths()
{
    // With no previous folder recorded there is nothing to rewrite, and only the current one is
    // stored. After a move from one folder to another, the download list is marked modified and
    // the options are flagged for a later save, while categories and site passwords are saved at
    // once.
    const TAppContext &context = AppContext();
    if (context.PortableExeDir == context.PreviousExeDir)
        return;
    if (!context.PreviousExeDir.isEmpty()) {
        if (form.DownloadList)
            form.DownloadList->MarkModified();
        if (form.Categories())
            form.Categories()->SaveToFile();
        if (form.SitePasswords())
            form.SitePasswords()->SaveToFile();
        form.OptionsSavePending = true;
    }
    // Written last: if a save above fails with an exception, the old folder stays recorded and the
    // next start tries the rewrite again.
    form.Settings->WriteSetting(QStringLiteral("QKDLast"), context.PortableExeDir);
}

// Other programs test this lock to learn that the program runs; it is held until the window ends.
void TFirstTickDuties::takePresenceMark()
{
    const QString folder = InstanceFolder(AppContext().ApplicationTitle);
    // The lock is only tried in a folder reported as Ready; otherwise the problem is logged and
    // the program goes on without a presence mark.
    const TPrivateFolderState state = PreparePrivateFolder(folder);
    if (state != TPrivateFolderState::Ready) {
        qWarning("%s", qPrintable(PrivateFolderProblem(state, folder)));
        return;
    }
    const QString path = folder + QStringLiteral("TarveloAddNewUrl");
    auto mark = std::make_unique<QLockFile>(path);
    // QLockFile by default treats a lock older than 30 seconds as stale. This one is held for the
    // whole run, so 0 switches off the test by age.
    mark->setStaleLockTime(0);
    // A timeout of 0 makes this a single attempt that never delays the start. On success the form
    // takes ownership, which keeps the lock beyond this method; on failure the local object is
    // simply destroyed.
    if (mark->tryLock(0))
        form.AddNewUrlMutex = std::move(mark);
    else
        qWarning("The presence mark %s is held by another process", qPrintable(path));
}

// A start-up window is raised only if it exists and is still visible. The link-catching window
// asks for the focus last, so its request follows the other one when both are open.
void TFirstTickDuties::bringStartUpWindowsForward()
{
    if (TFileInfoForm *window = form.AddWindows().StartUpWindow; window && window->isVisible()) {
        ForceForegroundWindow(window);
        window->setFocus();
    }
    if (form.CatchURLsWindow)
        form.CatchURLsWindow->setFocus();
}

// No browser helper exists here to report that it works.
void TFirstTickDuties::clearBrowserHelperMarks()
{
    form.Settings->WriteSetting(QStringLiteral("IEHlpWorkDll"), QString());
    form.Settings->WriteSetting(QStringLiteral("IEBarHandle"), QString());
}

// Does its work when either the "ai" mark is empty or the stored version differs from this one, so
// both a fresh installation and a change of version get through. Inside, some steps run on each
// new version, while others have a mark of their own and run once across versions.
void TFirstTickDuties::firstRunOfVersion()
{
    TK4ZRegistry &settings = *form.Settings;
    TProgrammOptions &options = *form.ProgrammOptions;
    if (!settings.ReadSetting(QStringLiteral("ai")).isEmpty() &&
        settings.ReadSetting(QStringLiteral("Version")) == ProductVersion)
        return;
    const bool portable = AppContext().PortableMode;
    settings.WriteSetting(QStringLiteral("ai"), QStringLiteral("1"));
    // A portable copy sets up no autorun and, further down, records neither its program path nor
    // an install folder.
    if (!portable)
        form.SetAutorun(options.LaunchOnStartup);
    // With "ai" and the version both stored, the next start of the same version returns at the
    // check above.
    settings.WriteSetting(QStringLiteral("Version"), ProductVersion);
    if (!portable) {
        const QString program = QCoreApplication::applicationFilePath();
        settings.WriteSetting(QStringLiteral("ExeFile"), program);
        // An install folder already on record is kept, whereas ExeFile is overwritten each time
        // this point is reached.
        if (settings.ReadSetting(QStringLiteral("InstallPath")).isEmpty())
            settings.WriteSetting(QStringLiteral("InstallPath"), withTrailingSlash(QFileInfo(program).absolutePath()));
    }
    if (!options.ShowDownloadCompleteDialog) {
        form.EnableCompleteBalloonOnce();
        form.OptionsSavePending = true;
    }
    // The reset happens once, not once per version: after the mark is "1", a user who switches the
    // option on again keeps it through later versions.
    if (settings.ReadSetting(QStringLiteral("UseReserveDiskSpaceReset")) != u"1") {
        if (options.UseReserveDiskSpace) {
            options.UseReserveDiskSpace = false;
            form.OptionsSavePending = true;
        }
        settings.WriteSetting(QStringLiteral("UseReserveDiskSpaceReset"), QStringLiteral("1"));
    }
    // Older installations of another platform left browser add-ons behind; none exist here to remove.
    if (settings.ReadSetting(QStringLiteral("ff_deleted_old_exts")).isEmpty())
        settings.WriteSetting(QStringLiteral("ff_deleted_old_exts"), QStringLiteral("yes"));
    // The loop only reads the marks. Each browser whose value is still empty gets its page opened,
    // so one pass can open up to seven.
    for (const auto &[valueName, browser] : extensionOffers)
        if (settings.ReadSetting(QLatin1String(valueName)).isEmpty())
            form.OpenBrowserExtensionPage(QLatin1String(browser), true);
    if (!MakerPages.StartPage.isEmpty())
        OpenOnDesktop(form.AddLanguageParam(MakerPages.StartPage));
}

// Either the option or the "-startall" switch starts the downloads, and "-stopall" overrules the
// option. For example, AutoStartAll with "-stopall" starts nothing here, and commandLineSwitches
// then runs the stop command as well.
void TFirstTickDuties::startAllAtStartUp()
{
    TProgrammOptions &options = *form.ProgrammOptions;
    const QString first = argument(0);
    if ((options.AutoStartAll && first != u"-stopall") || first == u"-startall")
        form.ListCommands->StartAllActionExecute();
    // Comes after the decision because it is handed AutoStartAll, which the test above reads. It
    // runs whether or not anything was started.
    form.ConsumeOnceFlag(options.AutoStartAllOnce, options.AutoStartAll);
}

// Acts on the first argument only, so at most one switch takes effect per start; an unknown one is
// ignored. "-startall" has no branch because startAllAtStartUp has dealt with it already.
void TFirstTickDuties::commandLineSwitches()
{
    const QString first = argument(0);
    const QString convComplete = QStringLiteral("-convcomplete=");
    if (first.startsWith(convComplete)) {
        // The number is whatever follows the equals sign: "-convcomplete=15" gives 15. Text that
        // does not parse becomes 0, and ids below 1 are dropped without a message.
        const qint64 id = parseInt64Strict(QStringView(first).mid(convComplete.size())).value_or(0);
        if (id >= 1) {
            THandOverFrame frame;
            frame.Message = ConversionCompleteMessageName;
            frame.WParam = id;
            // Handled after the duties, as a posted message would be.
            QMetaObject::invokeMethod(
                &form, [&form = form, frame] { form.DefaultHandler(frame); }, Qt::QueuedConnection);
        }
    } else if (first == u"-stopall") {
        form.ListCommands->StopAllActionExecute();
    } else if (first == u"-checkupdate") {
        form.FastUpdateActionExecute();
    } else if (first == u"-playflv") {
        // Only sound and video go to their player: a program or script named here is never started.
        if (IsAudioOrVideoFile(argument(1)))
            form.OpenWithApplication(argument(1), QString());
        else if (QFileInfo::exists(argument(1)))
            qInfo("-playflv: the file was not opened: it is no sound or video file");
    } else if (first == u"-temporarystop") {
        form.DesktopActions->TemporaryStopCommand();
    } else if (first == u"-nextspeedmode") {
        form.DesktopActions->NextSpeedModeCommand();
    } else if (first == u"-addgurls") {
        form.AddGroupActionExecute();
    } else if (first == u"-showcat") {
        // A category argument that cannot be parsed counts as 0.
        form.ShowCategoryInWindow(parseInt32Strict(argument(1)).value_or(0));
    }
}
