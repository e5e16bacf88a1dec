/*
 * Holds one constant table that ties each setting's name to its field in TProgrammOptions, its
 * storage kind, its two defaults and its special rules. The table neither loads nor saves
 * anything: SettingsCatalogue() hands it out as a read-only span for other code to walk, and
 * FactoryText() searches it for a fixed factory text. Row order is part of the data, because the
 * load default of UseIEProxySettings depends on flags that stand in earlier rows. Defaults are
 * either a literal text, built with V, or a source to be worked out by whoever reads the row,
 * built with From.
 */
#include "foundation/SettingsCatalogue.h"

#include "foundation/ProgrammOptions.h"

// A named namespace: the enumerators its using-declarations bring in must not meet other units' names when
// the build compiles several units as one.
namespace CatalogueRows {

using enum TSettingKind;
using enum TDefaultSource;

// Builds a default whose value is the given text itself. The text is in stored form whatever the
// setting's kind: V("0") serves a Flag as well as an Int, and V("1111") stands for four part-sound
// flags that are all on. Only the pointer is kept, so the text has to live as long as the table,
// which string literals do.
constexpr TSettingDefault V(const char *text)
{
    // The capitalised Text is the enumerator TDefaultSource::Text, made visible by the using enum
    // line above; the lower-case one is the parameter. Swapping them does not compile.
    return {Text, text};
}
// Builds a default that names a source instead of a value, leaving the working out to the code
// that reads the row. In this table the text is filled in only for ProgramFile, where
// From(ProgramFile, "Sounds/add.wav") means that relative path under the program folder. The other
// sources need no text and leave it empty.
constexpr TSettingDefault From(TDefaultSource source, const char *text = "")
{
    // An empty text here does not mean an empty value. Readers have to look at Source before Text,
    // as FactoryText does; otherwise From(CurrentTime) would be taken for a setting whose default
    // is the empty string.
    return {source, text};
}

// The setting's name and its field are one identifier.
#define SETTING(name) #name, &TProgrammOptions::name

// The columns after SETTING are the kind, the default for loading, the factory value and the
// rules, joined with | when there are several; a row without rules gets NoRule. The two defaults
// can differ: DialUpPauseBetweenRedial loads as 10 when nothing is stored, but the factory step
// gives 5. Kind has to fit the field's type, for instance Flag with a bool and Int with a qint32;
// the compiler does not check this, since the variant takes any of its member types. Renaming a
// field renames the setting too, so a value stored under the old name is no longer matched.
const TSettingRow catalogue[] = {
    // Start-up, tray and window.
    {SETTING(Language), String, V(""), From(LanguageFactory), KeptOnReset},
    {SETTING(UseAutoShowHideForFloatingWindow), Flag, V("0"), V("0")},
    {SETTING(LaunchOnStartup), Flag, V("0"), From(NotPortable), OnlyExactOne},
    {SETTING(StartMinimizedToTray), Flag, V("0"), V("0")},
    {SETTING(ShowTrayIcon), Flag, V("1"), V("1")},
    {SETTING(ShowTrayIconAnimation), Flag, V("1"), V("1")},
    {SETTING(UseMinimizeToTrayOnClose), Flag, V("1"), V("1")},
    // Browser integration and link catching.
    {SETTING(URLClipboardMonitoring), Flag, V("0"), V("1"), OnlyExactOne},
    {SETTING(IEInt), Flag, V("0"), V("0"), ZeroInPortable},
    {SETTING(AdvancedIEInt), Flag, V("0"), V("0")},
    {SETTING(OpenCanceledURLsInBrowser), Flag, V("1"), V("1")},
    {SETTING(UseAltCtrlKeys), Flag, V("1"), V("1")},
    {SETTING(NM_dllsPath), String, V(""), V(""), KeptOnReset},
    {SETTING(Opera_dllPath), String, V(""), V(""), KeptOnReset},
    {SETTING(Chrome_dllPath), String, V(""), V(""), KeptOnReset | EmptiedWhenFileMissing},
    {SETTING(Chrome_dllPath_ProgFiles), String, V(""), V(""), KeptOnReset | EmptiedWhenFileMissing},
    {SETTING(Safari_dllPath), String, V(""), V(""), KeptOnReset},
    {SETTING(Yandex_dllPath), String, V(""), V(""), KeptOnReset},
    {SETTING(DownloadExtensions), String, V(""), From(DefaultExtensions), OldDefaultReplaced},
    {SETTING(IgnoreURLFromSites), String, From(DefaultIgnoredSites), From(DefaultIgnoredSites)},
    {SETTING(UseGetImgSrcForTextHtmlFiles), Flag, V("1"), V("1")},
    {SETTING(UseAskGetImgSrcForTextHtmlFiles), Flag, V("1"), V("1")},
    {SETTING(dontSendLinks), Flag, V("0"), V("0")},
    {SETTING(ucwdt), Int, V("0"), V("0")},
    // Connection type and speed.
    {SETTING(ConnectionType), Int, V("0"), V("0"), ReadWithConnectionType},
    {SETTING(SpeedMode), Int, V("0"), V("0")},
    {SETTING(ManualSpeedLimit), Int, V("0"), V("0")},
    {SETTING(SmartType), Int, V("1"), V("1")},
    {SETTING(SmartPrograms), String,
     V("firefox-esr:80 firefox:80 chromium chrome opera:80 vivaldi-bin brave"),
     V("firefox-esr:80 firefox:80 chromium chrome opera:80 vivaldi-bin brave")},
    {SETTING(SpeedModePar10), Int, From(SpeedModes), From(SpeedModes), ReadWithConnectionType},
    {SETTING(SpeedModePar11), Int, From(SpeedModes), From(SpeedModes), ReadWithConnectionType},
    {SETTING(SpeedModePar20), Int, From(SpeedModes), From(SpeedModes), ReadWithConnectionType},
    {SETTING(SpeedModePar21), Int, From(SpeedModes), From(SpeedModes), ReadWithConnectionType},
    // Dial-up.
    {SETTING(UseDialUp), Flag, V("0"), V("0")},
    {SETTING(DontConnectIfOtherConnectionActive), Flag, V("0"), V("0")},
    {SETTING(DialUpConnectionName), String, V(""), V("")},
    {SETTING(DialUpNumberRedials), Int, V("10"), V("10")},
    {SETTING(DialUpUseNumberRedialsNotLimited), Flag, V("0"), V("0")},
    {SETTING(DialUpPauseBetweenRedial), Int, V("10"), V("5")},
    {SETTING(UseDialUpMinSpeed), Flag, V("0"), V("0")},
    {SETTING(DialUpMinSpeed), Int, V("0"), V("0")},
    {SETTING(UseCallBack), Flag, V("0"), V("0")},
    {SETTING(CallBackNumber), String, V(""), V("")},
    // HTTP, FTP and proxies.
    {SETTING(UserAgentIndex), Int, V("0"), V("0")},
    {SETTING(HTTPVer), String, V(""), V("HTTP/1.1")},
    {SETTING(UseAutoRefferer), Flag, V("1"), V("1")},
    {SETTING(UseCookies), Flag, V("1"), V("1")},
    {SETTING(UseCheckLastModified), Flag, V("0"), V("0")},
    {SETTING(NotUseHTTPCache), Flag, V("1"), V("1")},
    {SETTING(UseFTPPASVMode), Flag, V("1"), V("1")},
    {SETTING(FTPSSLType), Byte, V("0"), V("0")},
    {SETTING(UseAutoFullDownloadFTPFolder), Flag, V("0"), V("0")},
    {SETTING(HadAutoSetPasvMode), Flag, V("0"), V("0")},
    {SETTING(UseHTTPProxy), Flag, V("0"), V("0")},
    {SETTING(HTTPProxyServerID), Int, V("0"), V("0")},
    {SETTING(UseHTTPSProxy), Flag, V("0"), V("0")},
    {SETTING(HTTPSProxyServerID), Int, V("0"), V("0")},
    // After the two proxy flags, whose values its load default depends on.
    {SETTING(UseIEProxySettings), Flag, From(NoProxyChosen), V("1")},
    {SETTING(UseFTPProxy), Flag, V("0"), V("0")},
    {SETTING(FTPProxyServerID), Int, V("0"), V("0")},
    {SETTING(UseProxyLocalAddressBypass), Flag, V("0"), V("0")},
    {SETTING(ProxyBypassAddresses), String, V("<local> 10.0.0.* 192.168.*.*"),
     V("<local> 10.0.0.* 192.168.*.*")},
    // Downloads.
    {SETTING(MaxNumberSections), Int, From(TypeMaxSections), From(TypeMaxSections)},
    {SETTING(MaxNumberSimultaneouslyDownloads), Int, From(TypeMaxDownloads), From(TypeMaxDownloads)},
    {SETTING(MinSectionSize), Int, From(TypeMinSectionSize), From(TypeMinSectionSize),
     ReadWithConnectionType},
    {SETTING(UseOldStyleSegmentation), Flag, V("0"), V("0")},
    {SETTING(AntiFreezeTimerInterval), Int, V("90"), V("90")},
    {SETTING(MaxNumberRestartAttempt), Int, V("50"), V("50")},
    {SETTING(AttemptPause), Int, V("10"), V("10")},
    {SETTING(UseErrorIgnoring), Flag, V("0"), V("0")},
    {SETTING(UseAutoGetSize), Flag, V("0"), V("0")},
    {SETTING(DefaultSaveFolder), String, From(SaveFolder), From(SaveFolder), RebasedPath},
    {SETTING(UseSubFolderType), Int, V("1"), V("1")},
    {SETTING(UseReserveDiskSpace), Flag, V("0"), V("0")},
    {SETTING(UseZIP), Flag, V("0"), V("0")},
    {SETTING(UseZIPFireMode), Flag, V("0"), V("0")},
    {SETTING(UseSearchFileInHistory), Flag, V("0"), V("0")},
    {SETTING(ShowDownloadsFromSubNodes), Flag, V("0"), V("0")},
    {SETTING(UseSetLastCategoryFolderAsDefault), Flag, V("0"), V("0")},
    // Files after the download.
    {SETTING(UseFileDateTimeFromServer), Flag, V("0"), V("0")},
    {SETTING(UseUpdateDescriptIonFile), Flag, V("0"), V("0")},
    {SETTING(UseOEMForDescriptIonFile), Flag, V("1"), V("1")},
    {SETTING(UseTXTDescriptionFile), Flag, V("0"), V("0")},
    {SETTING(UseTXTDescriptionFileOnly), Flag, V("0"), V("0")},
    {SETTING(UseAutoRenameFile), Flag, V("1"), V("1")},
    {SETTING(UseAutoRenameFileOnDisk), Flag, V("0"), V("0")},
    {SETTING(UseMP3AutoRename), Flag, V("1"), V("1")},
    {SETTING(IAutomaticallyDeleteDownloaded), Flag, V("0"), V("0")},
    // Automation and updates.
    {SETTING(AutoStartAll), Flag, V("0"), V("0")},
    {SETTING(AutoStartAllOnce), Flag, V("0"), V("0")},
    {SETTING(AutoStartAllOnInetFire), Flag, V("0"), V("0")},
    {SETTING(AutoStartAllOnInetFireOnce), Flag, V("0"), V("0")},
    {SETTING(AutoReconnect), Flag, V("0"), V("0")},
    {SETTING(AutoShutDown), Int, V("0"), V("0")},
    {SETTING(AutoShutDownOnce), Flag, V("0"), V("0")},
    {SETTING(AutoHangUp), Flag, V("0"), V("0")},
    {SETTING(AutoHangUpOnce), Flag, V("0"), V("0")},
    {SETTING(AutoQuit), Flag, V("0"), V("0")},
    {SETTING(AutoQuitOnce), Flag, V("0"), V("0")},
    {SETTING(UseAutoFU), Flag, V("1"), V("1")},
    {SETTING(FUInterval), Int, V("5"), V("5")},
    {SETTING(UseSilentUpdate), Flag, V("1"), From(NotPortable), ZeroInPortable},
    {SETTING(UseLastNews), Flag, V("1"), V("1")},
    {SETTING(LastNewsPeriod), Int, V("12"), V("12")},
    {SETTING(LastNewsDateTime), Float, V("0"), V("0")},
    // Antivirus.
    {SETTING(UseAntivirusCheckingWhenDownload), Flag, V("0"), V("0")},
    {SETTING(AntivirusFileName), String, V(""), V("")},
    {SETTING(AntivirusFileNameParameters), String, V(""), V("")},
    {SETTING(UseAntiVirusForFollowingExtentions), Flag, V("0"), V("0")},
    {SETTING(AntiVirusForFollowingExtentions), String, V("EXE COM DLL ZIP RAR ACE CAB SWF MSI"),
     V("EXE COM DLL ZIP RAR ACE CAB SWF MSI")},
    // Scheduler.
    {SETTING(UseSheduleForAllDownloads), Flag, V("0"), V("0")},
    {SETTING(UseStartShedule), Flag, V("0"), V("0")},
    {SETTING(SheduleMode), Int, V("0"), V("0")},
    {SETTING(SheduleStartTime), Time, From(CurrentTime), From(CurrentTime)},
    {SETTING(SheduleDays), String, V(""), V("23456")},
    {SETTING(SheduleDate), Date, From(CurrentTime), From(CurrentTime)},
    {SETTING(UseStopShedule), Flag, V("0"), V("0")},
    {SETTING(SheduleStopTime), Time, From(CurrentTime), From(CurrentTime)},
    {SETTING(ShedulerAlwaysStop), Flag, V("1"), V("1")},
    {SETTING(SheduledShutDown), Flag, V("0"), V("0")},
    {SETTING(SheduledHangUp), Flag, V("0"), V("0")},
    {SETTING(SheduledQuit), Flag, V("0"), V("0")},
    {SETTING(SheduledUncheckFiles), Flag, V("0"), V("0")},
    // Windows, confirmations, notifications and the download list.
    {SETTING(ShowDownloadCompleteDialog), Flag, V("0"), V("0")},
    {SETTING(IShowAddDialog), Flag, V("1"), V("1")},
    {SETTING(IShowProgressWindowOnBegin), Flag, V("1"), V("1")},
    {SETTING(IShowInfoWhenError), Flag, V("0"), V("0")},
    {SETTING(IAddItemToBegin), Flag, V("0"), V("0")},
    {SETTING(ISortByDateWhenAppStart), Flag, V("0"), V("0")},
    {SETTING(IAskWhenDelete), Flag, V("1"), V("1")},
    {SETTING(IAskWhenForceFolder), Flag, V("0"), V("0")},
    {SETTING(IAskWhenStopUnsupportedResumeFiles), Flag, V("1"), V("1")},
    {SETTING(IUseUnreadReadMark), Flag, V("1"), V("1")},
    {SETTING(IReadType), Int, V("1"), V("1")},
    {SETTING(IUseByteSizes), Flag, V("0"), V("0")},
    {SETTING(IGetFileInfoSize), Flag, V("1"), V("1")},
    {SETTING(IShowVTInfo), Flag, V("1"), V("1")},
    {SETTING(VirusTotalAPIKey), String, V(""), V("")},
    {SETTING(VirusTotalURL), String, V("https://www.virustotal.com"), V("https://www.virustotal.com")},
    {SETTING(QKTopReportURL), String, V(""), V("")},
    {SETTING(UpdateCheckURLs), String, V(""), V("")},
    {SETTING(UpdateCheckPortableURL), String, V(""), V("")},
    {SETTING(IShowNIConv), Flag, V("1"), V("1")},
    {SETTING(BaloonTrayDownloadComplete), Flag, V("1"), V("1")},
    {SETTING(BaloonTrayDownloadError), Flag, V("1"), V("1")},
    {SETTING(BaloonTrayAllDownloadComplete), Flag, V("1"), V("1")},
    {SETTING(BaloonTrayLastNews), Flag, V("1"), V("1")},
    {SETTING(BaloonTrayDownloadCompleteShowTime), Int, V("0"), V("0")},
    {SETTING(LVColorMode), Int, V("2"), V("2")},
    {SETTING(UseToolButtonCaption), Flag, V("0"), V("1")},
    {SETTING(UseFTPExplorerToolButtonCaption), Flag, V("0"), V("1")},
    {SETTING(CheckAvailabilityFileOnDisk), Flag, V("1"), V("1")},
    {SETTING(UseListViewGridLines), Flag, V("1"), V("1"), KeptOnReset},
    {SETTING(UseSiteManagerContextMenu), Flag, V("1"), V("1")},
    {SETTING(NeedQueryOnSort), Flag, V("1"), V("1")},
    {SETTING(PFIndicatorResID), Int, V("0"), V("0")},
    // Saved by the media-player hint rule rather than plainly.
    {SETTING(ShowNeedMediaPlayerDialog), Flag, V("1"), V("1"), NotSaved},
    {SETTING(SNMPDC), Int, V("0"), V("0"), NotSaved},
    // Sounds and hot keys.
    {SETTING(UseSounds), Flag, V("1"), V("1"), OffOnlyForExactZero},
    {SETTING(UsePartSounds), PartSounds, V("1111"), V("1111")},
    {SETTING(SndAddDownload), String, From(ProgramFile, "Sounds/add.wav"),
     From(ProgramFile, "Sounds/add.wav"), RebasedPath},
    {SETTING(SndFileCompleted), String, From(ProgramFile, "Sounds/done.wav"),
     From(ProgramFile, "Sounds/done.wav"), RebasedPath},
    {SETTING(SndAllDone), String, From(ProgramFile, "Sounds/alldone.wav"),
     From(ProgramFile, "Sounds/alldone.wav"), RebasedPath},
    {SETTING(SndError), String, From(ProgramFile, "Sounds/error.wav"), From(ProgramFile, "Sounds/error.wav"),
     RebasedPath},
    {SETTING(ForceStartDownloadLetter), Word, V("83"), V("83")},
    {SETTING(OpenCloseHK), HotKey, V("SC 79"), V("SC 79")},
    {SETTING(StartStopHK), HotKey, V("SC 80"), V("SC 80")},
    {SETTING(MaxSpHK), HotKey, V("SC 72"), V("SC 72")},
    {SETTING(MedSpHK), HotKey, V(""), V("")},
    {SETTING(LowSpHK), HotKey, V("SC 76"), V("SC 76")},
    {SETTING(AutoSpHK), HotKey, V(""), V("")},
    {SETTING(ManSpHK), HotKey, V(""), V("")},
    // History, site explorer.
    {SETTING(UseHistory), Flag, V("1"), V("1")},
    {SETTING(ShowHistoryByDateAdded), Flag, V("0"), V("0")},
    {SETTING(MaxNumberRecordsInHistory), Int, V("3000"), V("3000")},
    {SETTING(MaxNumberRestartAttemptFTPExp), Int, V("3"), V("3")},
    {SETTING(UseFreeOnExitFTPExp), Flag, V("0"), V("0")},
    // Video.
    {SETTING(VideoQuality), Int, V("1"), V("0")},
    {SETTING(VideoFormat), Int, V("0"), V("0")},
    {SETTING(VideoCodec), String, V(""), V("")},
    {SETTING(VideoOther), String, V(""), V("")},
    {SETTING(VideoUseResolutionStamp), Flag, V("0"), V("0"), NotSaved},
    {SETTING(VideoStampFormat), String, V(""), V(""), NotSaved},
    // Selection filters of the link windows.
    {SETTING(UseFilterMode), Int, V("1"), V("1")},
    {SETTING(UseFilterModeImp), Int, V("0"), V("0")},
    {SETTING(UseFilterModeGroup), Int, V("0"), V("0")},
    {SETTING(UseFilterModeFTP), Int, V("1"), V("1")},
    {SETTING(UseFilterModeZIP), Int, V("0"), V("0")},
    {SETTING(UseFilterModeFTPExp), Int, V("0"), V("0")},
    {SETTING(CDownloadExtensions), String, From(DefaultExtensions), From(DefaultExtensions),
     OldDefaultReplaced},
    {SETTING(ZIPDownloadExtensions), String, From(DefaultExtensions), From(DefaultExtensions)},
    {SETTING(FTPExpDownloadExtensions), String, From(DefaultExtensions), From(DefaultExtensions)},
};

#undef SETTING

} // namespace CatalogueRows

using CatalogueRows::catalogue;

// Returns a view of the table, not a copy. The array is constant and has static storage, so the
// span and the name and text pointers in its rows stay valid until the program ends. Callers can
// keep the span but cannot change a row through it.
std::span<const TSettingRow> SettingsCatalogue()
{
    // The span takes its length from the array type, so an added row reaches everyone who walks
    // the catalogue without a count to adjust.
    return catalogue;
}

// Walks the table from the top and returns the text of the first row that has this name and a
// fixed factory value. It looks at Factory, not at Missing: "UseToolButtonCaption" gives "1",
// although a missing stored value loads as "0". Names are compared case-sensitively, unlike those
// in the settings file, so "fuinterval" finds nothing while "FUInterval" gives "5".
QString FactoryText(QLatin1StringView name)
{
    // There is no index by name, so a name that is not found costs a pass over the whole table.
    // Code that needs many settings does better to walk SettingsCatalogue() once.
    for (const TSettingRow &row : catalogue) {
        // Both conditions have to hold. "MaxNumberSections" matches by name, but its factory value
        // comes from TypeMaxSections, so the row is passed over, the loop runs to its end and the
        // result is empty. Without the second test the caller would get the unused empty text of
        // such a row, or for "SndError" a bare relative path that still lacks the program folder.
        // The enumerator is written out in full because using enum above reaches no further than
        // CatalogueRows.
        if (name == QLatin1StringView(row.Name) && row.Factory.Source == TDefaultSource::Text)
            return QString::fromUtf8(row.Factory.Text);
    }
    // An empty result has three possible causes: the name is unknown, the factory value has to be
    // worked out, or the fixed text is itself empty, as for CallBackNumber. A caller that must
    // tell them apart has to look at the row in the catalogue.
    return {};
}
