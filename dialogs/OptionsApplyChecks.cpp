#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTreeWidget>

#include "dialogs/OptionsApply.h"
#include "dialogs/OptionsControls.h"
#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/HistoryFiles.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/ShownDates.h"
#include "integration/PluginManager.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"

// The second half of the apply: the checks that may refuse a value, the pages after them, the save and
// what follows it.

namespace {

constexpr int AntivirusPage = 11;
constexpr int ScannerHistoryLength = 20;
constexpr qint32 OnceMode = 0;
constexpr qint32 WeekdaysMode = 1;
constexpr int UserAgentLength = 512;

// The first length characters, without splitting a surrogate pair.
QString leftWhole(const QString &text, int length)
{
    if (text.size() > length && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// "135" for the first, third and fifth day ticked.
QString tickedDays(const QListWidget &days)
{
    QString numbers;
    for (int day = 0; day < days.count(); ++day) {
        if (days.item(day)->checkState() == Qt::Checked)
            numbers += QString::number(day + 1);
    }
    return numbers;
}

// The days of stored that the list ticks when it shows them, in the list's order.
QString shownDays(const QString &stored, int dayCount)
{
    QString numbers;
    for (int day = 1; day <= dayCount; ++day) {
        if (stored.contains(QString::number(day)))
            numbers += QString::number(day);
    }
    return numbers;
}

} // namespace

// A scanner that cannot be found keeps the one before it; asking for scans without any is refused.
void TOptionsApply::applyAntivirusPage()
{
    auto *check = control<QCheckBox>("AntiVirusCheckBox");
    const QString program = control<QComboBox>("AntivirusFileNameComboBox")->currentText();
    if (check->isChecked() && program.isEmpty()) {
        refuse(MessageBoxInformation, 14072, userText(14073), 90);
        check->setChecked(false);
    }
    store({"AntiVirusCheckBox"});
    auto *parameters = control<QLineEdit>("AntiVirusParametersEdit");
    if (program.isEmpty() || QFileInfo(program).isFile()) {
        // Emptied by the user, the parameters get the placeholder; stored empty, they stay so.
        const bool edited = program != options.AntivirusFileName ||
                            parameters->text() != options.AntivirusFileNameParameters;
        options.AntivirusFileName = program;
        if (edited && parameters->text().isEmpty() && program.isEmpty())
            parameters->setText(QStringLiteral("[FileName]"));
    } else if (options.UseAntivirusCheckingWhenDownload) {
        form.selectPage(AntivirusPage);
        refuse(MessageBoxWarning, 14074, userText(14075).replace(QLatin1String("%1"), program), 60);
    }
    store({"AntiVirusParametersEdit", "AntivirusCheckWithFollowingExtensionCheckBox",
           "AntiVirusExtensionsEdit", "VirusTotalAPIKeyEdit"});
}

// A disabled silent-update box (a portable copy, no update check) keeps the option.
void TOptionsApply::applyUpdateCheck()
{
    store({"UseFastUpdateCheckBox"});
    if (form.UseSilentUpdateCheckBox->isEnabled())
        options.UseSilentUpdate = form.UseSilentUpdateCheckBox->isChecked();
    store({"FUIntervalComboBox"});
}

// A schedule newly switched on for the scheduled downloads while none is scheduled would start nothing.
void TOptionsApply::applySchedulerNotice()
{
    const bool switchedOn = (ticked("StartShCheckBox") && !options.UseStartShedule) ||
                            (ticked("StopShCheckBox") && !options.UseStopShedule);
    const TDownloadFileList *downloads = form.mainForm.DownloadFileList();
    if (switchedOn && !ticked("UseSheduleForAllDownloadsCheckBox") &&
        (!downloads || downloads->GetScheduledCount() == 0))
        tell(MessageBoxError, form.mainForm.LanguageText(TLanguageSection::GeneralMessages, 13052),
             userText(14283), 30);
}

// A weekday start without a day, or a single start already past, is switched off.
void TOptionsApply::applySchedule()
{
    store({"UseSheduleForAllDownloadsCheckBox", "StartShCheckBox", "ShedulerWhenComboBox",
           "TimeStartShPicker"});
    // Stored days as the list cannot show them (out of order, no day of the week) stay until a tick changes.
    const auto *dayList = control<QListWidget>("DayShRxCheckListBox");
    const QString days = tickedDays(*dayList);
    if (days != shownDays(options.SheduleDays, dayList->count()))
        options.SheduleDays = days;
    if (options.SheduleMode == WeekdaysMode && days.isEmpty())
        options.UseStartShedule = false;
    store({"DateShPicker"});
    const TDateTime start = options.SheduleDate + options.SheduleStartTime;
    if (options.UseStartShedule && options.SheduleMode == OnceMode && start <= Clock().Now()) {
        options.UseStartShedule = false;
        const QDateTime moment = fromDateTimeValue(start);
        const QLocale locale;
        const QString when = ShownDateText(moment.date(), locale) + u' ' +
                             locale.toString(moment.time(), QLocale::LongFormat);
        refuse(MessageBoxWarning, 14076, userText(14077).replace(QLatin1String("%1"), when), 30);
    }
    store({"StopShCheckBox", "TimeStopShPicker", "AlwaysStopShCheckBox", "ShutDownShCheckBox",
           "HangUpShCheckBox", "QuitShCheckBox", "SheduledUncheckFilesCheckBox",
           "UseSiteManagerContextMenuCheckBox"});
    form.mainForm.ResetScheduler();
    host.EnableMainTimer();
}

void TOptionsApply::applyInterfacePages()
{
    store({"IShowAddDialogCheckBox", "IShowProgressWindowOnBeginCheckBox", "IAskWhenDeleteCheckBox",
           "IAskWhenForceFolderCheckBox", "IAskWhenStopUnsupportedResumeFilesCheckBox",
           "IAddItemToBeginCheckBox", "IShowInfoWhenErrorCheckBox", "ISortByDateWhenAppStartCheckBox",
           "IAutomaticallyDeleteDownloadedCheckBox", "IReadTypeComboBox"});
    host.SettingsStore().WriteSetting(QStringLiteral("IShowSplash"), ticked("IShowSplashCheckBox")
                                                                         ? QStringLiteral("1")
                                                                         : QStringLiteral("0"));
    store({"IGetFileInfoSizeCheckBox"});
}

// The editable box is the user's own agent; it goes into a request header, so it stays on one line.
void TOptionsApply::applyUserAgent()
{
    QComboBox *agents = form.UserAgentComboBox;
    if (!agents->isEditable()) {
        // The system browser's slot, kept while the list lacks its item, stays until another item is picked.
        if (agents->currentIndex() != form.UserAgentItem(options.UserAgentIndex))
            options.UserAgentIndex = agents->currentIndex();
        return;
    }
    QString own = leftWhole(agents->currentText(), UserAgentLength).trimmed();
    own.remove(u'\r');
    own.remove(u'\n');
    agents->setEditText(own);
    host.SettingsStore().WriteSetting(QStringLiteral("UserAgentStr"), own);
    options.UserAgents[OwnUserAgentSlot] = own;
    options.UserAgentIndex = OwnUserAgentSlot;
}

// A letter outside the list shows no selection and keeps the stored one.
void TOptionsApply::applyHttpSoundsAndKeys()
{
    // The box shows only whether the version is 1.1: another stored text stays until the box changes.
    if (const bool newer = ticked("UseHTTP1_1CheckBox"); newer != (options.HTTPVer == u"HTTP/1.1"))
        options.HTTPVer = newer ? QStringLiteral("HTTP/1.1") : QStringLiteral("HTTP/1.0");
    store({"UseReffererCheckBox", "UseCookiesCheckBox", "UseCheckLastModifiedCheckBox",
           "NotUseHttpCacheCheckBox", "SoundsCheckBox"});
    const auto *sounds = control<QTreeWidget>("SoundsListView");
    QString *files[] = {&options.SndAddDownload, &options.SndFileCompleted, &options.SndAllDone,
                        &options.SndError};
    for (int row = 0; row < int(std::size(files)) && row < sounds->topLevelItemCount(); ++row) {
        *files[row] = sounds->topLevelItem(row)->text(1);
        options.UsePartSounds[size_t(row)] = sounds->topLevelItem(row)->checkState(0) == Qt::Checked;
    }
    const auto *letters = control<QComboBox>("ForceStartLetterComboBox");
    if (letters->currentIndex() >= 0 && !letters->currentText().isEmpty())
        options.ForceStartDownloadLetter = letters->currentText().at(0).unicode();
    if (form.HotKeysChanged) {
        options.UnregisterHotKeys();
        options.RegisterHotKeys();
        host.ApplyHotKeyShortcuts();
        form.HotKeysChanged = false;
    }
}

void TOptionsApply::applyHistoryAndMiscellaneous()
{
    store({"UseHistoryCheckBox"});
    if (ticked("ShowHistoryByDateAddedCheckBox") != options.ShowHistoryByDateAdded) {
        store({"ShowHistoryByDateAddedCheckBox"});
        host.RefreshHistoryTree();
    }
    store({"MaxNumberRecordsInHistoryComboBox",
           "UseDescriptIonFileCheckBox",
           "UseOEMForDescriptIonFileCheckBox",
           "UseTXTDescriptionFileCheckBox",
           "UseTXTDescriptionFileOnlyCheckBox",
           "ShowDownloadsFromSubNodesCheckBox",
           "UseFileDateTimeFromServerCheckBox",
           "UseAutoRenameFileCheckBox",
           "UseAutoRenameFileOnDiskCheckBox",
           "UseZIPCheckBox",
           "UseZIPFireModeCheckBox",
           "UseSearchFileInHistoryCheckBox",
           "UseGetImgSrcForTextHtmlFilesCheckBox",
           "UseAskGetImgSrcForTextHtmlFilesCheckBox",
           "UseReserveDiskSpaceCheckBox",
           "BaloonTrayDownloadCompleteCheckBox",
           "BaloonTrayDownloadErrorCheckBox",
           "BaloonTrayAllDownloadCompleteCheckBox",
           "BaloonTrayLastNewsCheckBox",
           "MaxNumberRestartAttemptFTPExpComboBox",
           "UseFreeOnExitFTPExpCheckBox"});
    host.SetHistoryLimit(options.MaxNumberRecordsInHistory);
}

// The built-in list of hosts is never the user's to change.
void TOptionsApply::applyStatistics()
{
    store({"DontSendCheckBox", "UseLastNewsCheckBox"});
    // A stored period the list lacks stays until the user picks another item than the one shown for it.
    const int period = control<QComboBox>("LastNewsPeriodComboBox")->currentIndex();
    if (period >= 0 && period < int(NewsPeriods.size()) && period != NewsPeriodItem(options.LastNewsPeriod))
        options.LastNewsPeriod = NewsPeriods[size_t(period)];
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    host.SetQKTopIgnoreList(
        control<QPlainTextEdit>("IgnoreListQKTopMemo")->toPlainText().split(blanks, Qt::SkipEmptyParts));
}

// A plug-in that fails to switch keeps the tick it had.
void TOptionsApply::applyPlugins()
{
    TPluginManager *plugins = host.Plugins();
    if (!plugins)
        return;
    const auto *rows = control<QTreeWidget>("PluginsListView");
    for (int index = 0; index < rows->topLevelItemCount(); ++index) {
        QTreeWidgetItem *row = rows->topLevelItem(index);
        const bool wanted = row->checkState(0) == Qt::Checked;
        if (wanted == TOptionsForm::PluginStatusEnabled(*row))
            continue;
        if (wanted ? plugins->EnablePlugin(index) : plugins->DisablePlugin(index)) {
            plugins->SaveDisabledIDs();
            form.ShowPluginStatus(*row, wanted);
        } else {
            row->setCheckState(0, wanted ? Qt::Unchecked : Qt::Checked);
        }
    }
    host.BuildPluginsMenu();
}

void TOptionsApply::save()
{
    options.Save(false);
    AddToHistoryFile(AppContext().TempDir, QStringLiteral("AntivirusFileNameComboBox"),
                     control<QComboBox>("AntivirusFileNameComboBox")->currentText(), ScannerHistoryLength);
}

// These two reach the store with the next save, after the list shows them.
void TOptionsApply::applyListLooks()
{
    if (ticked("IUseUnreadReadMarkCheckBox") != options.IUseUnreadReadMark ||
        ticked("IUseByteSizesCheckBox") != options.IUseByteSizes) {
        store({"IUseUnreadReadMarkCheckBox", "IUseByteSizesCheckBox"});
        if (AppContext().MainWindow)
            AppContext().MainWindow->RefreshDownloadRows();
    }
    if (cloudsNeedReload)
        tell(MessageBoxInformation, form.mainForm.LanguageText(TLanguageSection::GeneralMessages, 13051),
             userText(14340), 30);
}
