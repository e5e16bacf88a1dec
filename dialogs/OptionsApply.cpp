/*
 * Carries the choices of the settings window over to the options, page by page, and makes the
 * running program follow them. ApplyOptions builds a TOptionsApply for one run, and Run calls the
 * steps in a fixed sequence. Plain values pass through store, which finds a control's rule in the
 * table behind OptionControls; values that need a comparison, a correction or a follow-up call are
 * handled around it. The steps share the form, its options, its host and two flags, and a later
 * step may read a box that an earlier one changed, so the sequence matters.
 */
#include "dialogs/OptionsApply.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <algorithm>

#include "dialogs/OptionRules.h"
#include "dialogs/OptionsControls.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"

// The first half of the apply: the pages up to the proxies, in the order the steps run.

namespace {

constexpr qint32 AverageMode = 1;
constexpr qint32 ManualMode = 4; // set by the main window; no radio button shows it
constexpr qint32 AverageSectionsFallback = 3;
constexpr qint32 SlowSectionsFallback = 1;
// The queue pass's preferred download: none.
constexpr qint32 NoPreferredDownload = -999;

// Answers null both for a name the table lacks and for a control whose rule is None, so one test
// tells a caller that nothing can be stored.
const TOptionControl *boundControl(const char *name)
{
    const auto controls = OptionControls();
    // qstrcmp compares the characters; the addresses of equal names written in two source files
    // may differ.
    const auto found = std::ranges::find_if(
        controls, [name](const TOptionControl &control) { return qstrcmp(control.Name, name) == 0; });
    // The pointer leads into the table itself, which lasts as long as the program, not into the
    // local span.
    return found == controls.end() || found->Option.Rule == TOptionRule::None ? nullptr : &*found;
}

// One protocol's row in applyProxies. The option fields are member pointers, so one loop serves
// the three protocols without naming any of them.
struct TProxyChoice
{
    const char *Box;
    const char *UseBox;
    bool TProgrammOptions::*Use;
    // Receives the proxy's ID, not its row number; the combo boxes have no rule in the control
    // table, so store cannot fill this field.
    qint32 TProgrammOptions::*ID;
};

constexpr TProxyChoice proxyChoices[] = {
    {"HTTPProxyServerComboBox", "UseHTTPProxyCheckBox", &TProgrammOptions::UseHTTPProxy,
     &TProgrammOptions::HTTPProxyServerID},
    {"HTTPSProxyServerComboBox", "UseHTTPSProxyCheckBox", &TProgrammOptions::UseHTTPSProxy,
     &TProgrammOptions::HTTPSProxyServerID},
    {"FTPProxyServerComboBox", "UseFTPProxyCheckBox", &TProgrammOptions::UseFTPProxy,
     &TProgrammOptions::FTPProxyServerID},
};

} // namespace

// Keeps references, so form.Options must be set beforehand and the object must not outlive the
// form.
TOptionsApply::TOptionsApply(TOptionsForm &form) : form(form), options(*form.Options), host(form.host) {}

bool TOptionsForm::ApplyOptions()
{
    // A new object for each apply resets both flags, so an earlier refusal does not carry over.
    return TOptionsApply(*this).Run();
}

bool TOptionsApply::Run()
{
    form.HTTPProxyServerComboBoxChange(false);
    form.HTTPSProxyServerComboBoxChange(false);
    applyGeneralPage();
    applyIntegrationPage();
    applySpeedModes();
    applyDialUpPage();
    applyDownloadLimits();
    applySaveFolder();
    applyCompleteWindowAndClouds();
    applyProxies();
    applyAutomationPage();
    applyAntivirusPage();
    applyUpdateCheck();
    // Must come before applySchedule: it detects a newly ticked schedule by comparing the boxes
    // with the old options, which applySchedule overwrites.
    applySchedulerNotice();
    applySchedule();
    applyInterfacePages();
    applyUserAgent();
    applyHttpSoundsAndKeys();
    // Stores the balloon box that applyCompleteWindowAndClouds may have ticked, so it has to
    // follow that step.
    applyHistoryAndMiscellaneous();
    applyStatistics();
    applyPlugins();
    save();
    applyListLooks();
    return accepted;
}

bool TOptionsApply::ticked(const char *name) const
{
    return control<QAbstractButton>(name)->isChecked();
}

// Each name must have a rule in the control table. The assertion checks this in debug builds, and
// the pointer is used right after it.
void TOptionsApply::store(std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const TOptionControl *bound = boundControl(name);
        Q_ASSERT(bound);
        StoreOption(*control<QObject>(name), bound->Option, options);
    }
}

QString TOptionsApply::userText(int id) const
{
    return form.mainForm.LanguageText(TLanguageSection::UserMessages, id);
}

void TOptionsApply::tell(int icon, const QString &caption, const QString &text, int seconds)
{
    ShowMainWindowMessageBox(
        {.Icon = icon, .Caption = caption, .Text = text, .CountdownSeconds = seconds, .Owner = &form});
}

void TOptionsApply::refuse(int icon, int captionId, const QString &text, int seconds)
{
    accepted = false;
    tell(icon, userText(captionId), text, seconds);
}

// The autostart entry is the installed program's, never a portable copy's.
void TOptionsApply::applyGeneralPage()
{
    const bool startUp = ticked("StartUpCheckBox");
    if (startUp != options.LaunchOnStartup) {
        // The option is kept even where the autostart entry is not touched, as in a portable copy.
        options.LaunchOnStartup = startUp;
        if (!AppContext().PortableMode && AppContext().MainWindow)
            AppContext().MainWindow->SetAutorun(startUp);
    }
    // The same call serves showing and hiding, so it runs just when the box and the basket
    // disagree.
    if (ticked("ShowAVCCheckBox") != host.DropBasketShown())
        host.DropIndicatorActionExecute();
    store({"StartMinimizedToTrayCheckBox", "ShowTrayIconCheckBox", "ShowTrayIconAnimationCheckBox"});
    host.ActivateTrayIcon();
    if (ticked("UseMinimizeToTrayOnCloseCheckBox") != options.UseMinimizeToTrayOnClose) {
        store({"UseMinimizeToTrayOnCloseCheckBox"});
        host.UpdateSystemMenuClose();
    }
    // Stored first, because the next call passes the option on and not the box.
    store({"URLMonitoringCheckBox"});
    form.mainForm.UpdateClipboardMonitor(options.URLClipboardMonitoring);
}

// No browser here takes the program as its download handler: the options are only kept.
void TOptionsApply::applyIntegrationPage()
{
    store({"IEIntegrCheckBox", "AdvancedIEIntCheckBox", "OpenCanceledURLsInBrowserCheckBox",
           "UseAltCtrlCheckBox"});
    // Written here instead of through store, to drop blanks and line breaks at both ends; those
    // between entries stay.
    options.DownloadExtensions = control<QPlainTextEdit>("DownloadExtensionsMemo")->toPlainText().trimmed();
    options.IgnoreURLFromSites = control<QPlainTextEdit>("IgnoreURLwithMemo")->toPlainText().trimmed();
}

// Without a ticked button the mode stays.
void TOptionsApply::applySpeedModes()
{
    store({"TypeSpeedComboBox"});
    // Takes no argument and works from the options, so the connection type has to be stored before
    // it.
    options.ParseConnectionSpeed();
    for (const QRadioButton *button : form.SpeedModeButtons()) {
        if (!button->isChecked())
            continue;
        options.SpeedMode = button->property("Tag").toInt();
        // Reads the mode set just above: Tag 1 gives the fallback of 3 sections, and Tags 0, 2 and
        // 3 give 1.
        form.KeepShownSpeedModeValues(options.SpeedMode == AverageMode ? AverageSectionsFallback
                                                                       : SlowSectionsFallback);
        break;
    }
    host.ShowSpeedTrackBar(options.SpeedMode == ManualMode);
    // A disabled edit shows a note or nothing, never a list to keep.
    if (host.NetworkActivityAvailable() && form.SmartProgramsEdit->isEnabled())
        options.SmartPrograms = form.SmartProgramsEdit->text().trimmed();
    // The first digit of these fields tells the mode, 1 for average and 2 for slow; the second
    // tells the value, 0 for speed and 1 for sections.
    options.SpeedModePar10 = form.AverageSpeedLimit;
    options.SpeedModePar11 = form.AverageMaxSections;
    options.SpeedModePar20 = form.SlowSpeedLimit;
    options.SpeedModePar21 = form.SlowMaxSections;
    store({"SmartModeComboBox"});
}

void TOptionsApply::applyDialUpPage()
{
    store({"UseDialUPCheckBox", "DontConnectIfOtherConnectionActiveCheckBox"});
    const auto *entries = control<QComboBox>("ConnectionComboBox");
    // With no entry selected the old name stays and dial-up is switched off, whatever the box
    // stored above said.
    if (entries->currentIndex() >= 0)
        options.DialUpConnectionName = entries->currentText();
    else
        options.UseDialUp = false;
    store({"NumberRedialSpinEdit", "PauseBetweenRedialSpinEdit", "DialUpNumberAttemptsNotLimitCheckBox"});
    auto *minSpeed = control<QComboBox>("DialUpMinSpeedComboBox");
    // Text that is not a number becomes 0. Zero and below then empty the field and untick its box
    // before that box is stored; "33600" passes unchanged.
    options.DialUpMinSpeed = parseInt32Strict(minSpeed->currentText()).value_or(0);
    if (options.DialUpMinSpeed <= 0) {
        minSpeed->setEditText(QString());
        control<QCheckBox>("UseDialUpMinSpeedCheckBox")->setChecked(false);
    }
    store({"UseDialUpMinSpeedCheckBox"});
    auto *callback = control<QLineEdit>("CallbackEdit");
    // Written back to the edit because store reads the control. A number of blanks alone thus
    // counts as empty and unticks the callback box.
    callback->setText(callback->text().trimmed());
    if (callback->text().isEmpty())
        control<QCheckBox>("CallbackCheckBox")->setChecked(false);
    store({"CallbackCheckBox", "CallbackEdit"});
}

// More downloads at once may start waiting ones now.
void TOptionsApply::applyDownloadLimits()
{
    store({"MaxSectionsComboBox"});
    const qint32 oldDownloads = options.MaxNumberSimultaneouslyDownloads;
    store({"MaxDownloadsComboBox"});
    TDownloadFileList *downloads = form.mainForm.DownloadFileList();
    // Going from 2 to 3 downloads runs the queue; going from 3 to 2 does not.
    if (options.MaxNumberSimultaneouslyDownloads > oldDownloads && downloads)
        downloads->Schedule(false, NoPreferredDownload);
    store({"MinSectionSizeComboBox", "AntiFreezeTimerIntervalComboBox", "MaxErrorsComboBox",
           "AttemptPauseComboBox", "UseErrorIgnoringCheckBox", "UseAutoGetSizeCheckBox"});
}

// Categories saving below the old default folder move with it.
void TOptionsApply::applySaveFolder()
{
    // A copy taken before store overwrites the option; the rebase needs both folders.
    const QString oldFolder = options.DefaultSaveFolder;
    form.SaveToComboBox->setEditText(NormalizeDir(form.SaveToComboBox->currentText()));
    store({"SaveToComboBox"});
    TMyNodeList *categories = AppContext().MainWindow ? AppContext().MainWindow->Categories() : nullptr;
    if (options.DefaultSaveFolder != oldFolder && categories)
        categories->RebaseSaveFolders(oldFolder, options.DefaultSaveFolder);
    store({"UseSubFolderTypeComboBox"});
}

// Switching the complete window off offers the balloon in its place, once.
void TOptionsApply::applyCompleteWindowAndClouds()
{
    if (ticked("ShowDownloadCompleteCheckBox") != options.ShowDownloadCompleteDialog &&
        options.ShowDownloadCompleteDialog) {
        form.mainForm.EnableCompleteBalloonOnce();
        // Without this tick the later store of the balloon box would write the option back to off.
        if (options.BaloonTrayDownloadComplete)
            control<QCheckBox>("BaloonTrayDownloadCompleteCheckBox")->setChecked(true);
    }
    store({"ShowDownloadCompleteCheckBox"});

    const auto *clouds = control<QCheckBox>("UseCloudsCheckBox");
    TMyNodeList *categories = AppContext().MainWindow ? AppContext().MainWindow->Categories() : nullptr;
    // The box's Tag holds the state to compare with: a ticked box with Tag 1 means no change.
    if (int(clouds->isChecked()) == clouds->property("Tag").toInt() || !categories)
        return;
    bool needsReload = false;
    categories->SetCloudsEnabled(clouds->isChecked(), needsReload);
    if (needsReload)
        cloudsNeedReload = true;
    else
        form.mainForm.RebuildCategoryTree(0);
}

// The proxy page edits the list itself; a use box whose proxy is gone is switched off. The bypass option
// follows the box as the user sees it after an empty list cleared it.
void TOptionsApply::applyProxies()
{
    TProxyList *proxies = AppContext().MainWindow ? AppContext().MainWindow->ProxyServers() : nullptr;
    if (proxies)
        proxies->Save();
    store({"UseIEProxySettingsCheckBox"});
    for (const TProxyChoice &choice : proxyChoices) {
        const int chosen = control<QComboBox>(choice.Box)->currentIndex();
        if (chosen >= 0 && proxies) {
            store({choice.UseBox});
            // The row is turned into an ID, so the combo box must list the proxies in the list's
            // own order. An unticked box leaves the former ID in place.
            if (options.*choice.Use)
                options.*choice.ID = proxies->GetIDAt(chosen);
        } else {
            options.*choice.Use = false;
            control<QCheckBox>(choice.UseBox)->setChecked(false);
        }
    }
    // Compared before the store below, after which box and option would no longer differ.
    if (ticked("UseFTPPasvModeCheckBox") != options.UseFTPPASVMode)
        options.HadAutoSetPasvMode = true;
    store({"UseFTPPasvModeCheckBox", "UseAutoFullDownloadFTPFolderCheckBox", "FTPoverSSLComboBox"});
    auto *bypass = control<QLineEdit>("ProxyBypassAddressesEdit");
    if (bypass->text().isEmpty()) {
        // Both controls change before the store below, which then takes the cleared tick and the
        // text the reset leaves.
        control<QCheckBox>("UseProxyLocalAddressBypassCheckBox")->setChecked(false);
        form.ResetProxyBypassBitBtnClick();
    }
    store({"UseProxyLocalAddressBypassCheckBox", "ProxyBypassAddressesEdit"});
}

void TOptionsApply::applyAutomationPage()
{
    store({"AutoStartAllCheckBox", "AutoReconnectCheckBox", "AutoHangUpCheckBox", "AutoShutDownCheckBox"});
}
