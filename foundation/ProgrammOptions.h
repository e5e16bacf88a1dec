#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <memory>
#include <span>
#include <utility>

#include "foundation/ColumnLayouts.h"
#include "foundation/ConnectionTypes.h"
#include "foundation/DateTimeValue.h"

class TK4ZRegistry;
class TLanguage;

// Every program-wide setting, loaded from and saved to the settings store. Each field holds the
// setting of the same name; the catalogue of settings drives loading, saving and factory values.
class TProgrammOptions
{
public:
    // Reads nothing of the settings yet except the user's own user-agent text.
    TProgrammOptions();
    ~TProgrammOptions();
    TProgrammOptions(const TProgrammOptions &) = delete;
    TProgrammOptions &operator=(const TProgrammOptions &) = delete;

    // Reads every setting; a first run or a requested reset applies the factory values instead.
    // Saves when anything was defaulted or migrated.
    void Load();
    // Writes every setting and the shown column layouts, then tells the main window. FromLoad keeps the
    // widths from being taken from list views that do not exist yet. False when a write failed.
    bool Save(bool FromLoad = false);
    // Puts the factory value into every field (asking for the connection type and language); writes
    // nothing. ManualReset keeps the language, the browser plug-in paths and the column layouts.
    void SetDefaults(bool ManualReset);
    void ReadSubtitleLanguages();
    QString GetCallbackNumber() const;

    // Connection types and speed modes.
    void LoadConnectionTypes();
    // Asks for the connection type and the language; preferredLanguage (else the guessed one) is
    // selected at first. Returns the window's modal result, 0 without a main window or dialogs.
    int ChooseConnectionType(const QString &preferredLanguage = QString());
    void ApplyConnectionSpeedModes();
    void ParseConnectionSpeed();
    qint32 GetSpeedLimit() const;
    // The limit the manual mode holds: ManualSpeedLimit, or the line's speed while that is 0.
    qint32 ManualSpeedInForce() const;
    // The highest limit the manual mode offers: the chosen line's speed; with no type chosen ("Unknown"),
    // the fastest line among the connection types.
    qint32 ManualSpeedCeiling() const;
    qint32 GetMaxSections(bool Plain = false) const;

    // Column layouts; UseDefaults puts in the defaults instead of the stored layout.
    void LoadListViewColumns(bool UseDefaults);
    void LoadHistoryColumns(bool UseDefaults);
    void LoadLogColumns(bool UseDefaults);
    void LoadFTPExplorerColumns(bool UseDefaults);
    // Unless NoRead, take the widths from the main window's list view; unless NoWrite, store them.
    bool SaveListViewColumns(bool NoWrite, bool NoRead);
    bool SaveHistoryColumns(bool NoWrite, bool NoRead);
    bool SaveLogColumns(bool NoWrite, bool NoRead);
    // The site explorer passes the widths of its list view's columns by column index.
    bool SaveFTPExplorerColumns(const QList<int> *ListView, bool NoWrite, bool NoRead);

    // The readable form of a hot key, its keys named as the language in use names them (KeyName); for no
    // hot key with UseNoneText the word for none of language.
    QString HotKeyText(const QString &HotKey, bool UseNoneText, const TLanguage *language = nullptr) const;
    // The stored form of the hot key with registration id 1 to 7 (OpenCloseHK to ManSpHK).
    QString &HotKey(int id);
    // Registers the seven global hot keys (ids 1 to 7) with the main window; stops at the first refusal.
    void RegisterHotKeys();
    void UnregisterHotKeys();

    TK4ZRegistry &Settings() { return *settings; }

    std::array<QString, 10> UserAgents;
    QList<TConnectionType> ConnectionTypes;
    QString CountryCode;

    // Start-up, tray and window.
    QString Language;
    bool UseAutoShowHideForFloatingWindow = false;
    bool LaunchOnStartup = false;
    bool StartMinimizedToTray = false;
    bool ShowTrayIcon = false;
    bool ShowTrayIconAnimation = false;
    bool UseMinimizeToTrayOnClose = false;
    // Browser integration and link catching.
    bool URLClipboardMonitoring = false;
    bool IEInt = false;
    bool AdvancedIEInt = false;
    bool OpenCanceledURLsInBrowser = false;
    bool UseAltCtrlKeys = false;
    bool IEToolbarPresent = false;
    QString NM_dllsPath;
    QString Opera_dllPath;
    QString Chrome_dllPath;
    QString Chrome_dllPath_ProgFiles;
    QString Safari_dllPath;
    QString Yandex_dllPath;
    QString DefaultExtensions;
    QString OldDefaultExtensions;
    QString DefaultIgnoredSites;
    QString DownloadExtensions;
    QString IgnoreURLFromSites;
    bool UseGetImgSrcForTextHtmlFiles = false;
    bool UseAskGetImgSrcForTextHtmlFiles = false;
    bool dontSendLinks = false;
    qint32 ucwdt = 0;
    // Connection type and speed.
    qint32 ConnectionType = 0;
    qint32 SpeedMode = 0;
    qint32 ManualSpeedLimit = 0;
    qint32 SmartType = 0;
    QString SmartPrograms;
    qint32 SpeedModePar10 = 0;
    qint32 SpeedModePar11 = 0;
    qint32 SpeedModePar20 = 0;
    qint32 SpeedModePar21 = 0;
    // Dial-up.
    bool UseDialUp = false;
    bool DontConnectIfOtherConnectionActive = false;
    QString DialUpConnectionName;
    qint32 DialUpNumberRedials = 0;
    bool DialUpUseNumberRedialsNotLimited = false;
    qint32 DialUpPauseBetweenRedial = 0;
    bool UseDialUpMinSpeed = false;
    qint32 DialUpMinSpeed = 0;
    bool UseCallBack = false;
    QString CallBackNumber;
    // HTTP, FTP and proxies.
    qint32 UserAgentIndex = 0;
    QString HTTPVer;
    bool UseAutoRefferer = false;
    bool UseCookies = false;
    bool UseCheckLastModified = false;
    bool NotUseHTTPCache = false;
    bool UseFTPPASVMode = false;
    quint8 FTPSSLType = 0;
    bool UseAutoFullDownloadFTPFolder = false;
    bool HadAutoSetPasvMode = false;
    bool UseHTTPProxy = false;
    qint32 HTTPProxyServerID = 0;
    bool UseHTTPSProxy = false;
    qint32 HTTPSProxyServerID = 0;
    bool UseIEProxySettings = false;
    bool UseFTPProxy = false;
    qint32 FTPProxyServerID = 0;
    bool UseProxyLocalAddressBypass = false;
    QString ProxyBypassAddresses;
    // Downloads.
    qint32 MaxNumberSections = 0;
    qint32 MaxNumberSimultaneouslyDownloads = 0;
    qint32 MinSectionSize = 0;
    bool UseOldStyleSegmentation = false;
    qint32 AntiFreezeTimerInterval = 0;
    qint32 MaxNumberRestartAttempt = 0;
    qint32 AttemptPause = 0;
    bool UseErrorIgnoring = false;
    bool UseAutoGetSize = false;
    QString DefaultSaveFolder;
    qint32 UseSubFolderType = 0;
    bool UseReserveDiskSpace = false;
    bool UseZIP = false;
    bool UseZIPFireMode = false;
    bool UseSearchFileInHistory = false;
    bool ShowDownloadsFromSubNodes = false;
    bool UseSetLastCategoryFolderAsDefault = false;
    // Files after the download.
    bool UseFileDateTimeFromServer = false;
    bool UseUpdateDescriptIonFile = false;
    bool UseOEMForDescriptIonFile = false;
    bool UseTXTDescriptionFile = false;
    bool UseTXTDescriptionFileOnly = false;
    bool UseAutoRenameFile = false;
    bool UseAutoRenameFileOnDisk = false;
    bool UseMP3AutoRename = false;
    bool IAutomaticallyDeleteDownloaded = false;
    // Automation and updates.
    bool AutoStartAll = false;
    bool AutoStartAllOnce = false;
    bool AutoStartAllOnInetFire = false;
    bool AutoStartAllOnInetFireOnce = false;
    bool AutoReconnect = false;
    qint32 AutoShutDown = 0;
    bool AutoShutDownOnce = false;
    bool AutoHangUp = false;
    bool AutoHangUpOnce = false;
    bool AutoQuit = false;
    bool AutoQuitOnce = false;
    bool UseAutoFU = false;
    qint32 FUInterval = 0;
    bool UseSilentUpdate = false;
    bool UseLastNews = false;
    qint32 LastNewsPeriod = 0;
    TDateTime LastNewsDateTime = 0;
    // Antivirus.
    bool UseAntivirusCheckingWhenDownload = false;
    QString AntivirusFileName;
    QString AntivirusFileNameParameters;
    bool UseAntiVirusForFollowingExtentions = false;
    QString AntiVirusForFollowingExtentions;
    // Scheduler.
    bool UseSheduleForAllDownloads = false;
    bool UseStartShedule = false;
    qint32 SheduleMode = 0;
    TDateTime SheduleStartTime = 0;
    QString SheduleDays;
    TDateTime SheduleDate = 0;
    bool UseStopShedule = false;
    TDateTime SheduleStopTime = 0;
    bool ShedulerAlwaysStop = false;
    bool SheduledShutDown = false;
    bool SheduledHangUp = false;
    bool SheduledQuit = false;
    bool SheduledUncheckFiles = false;
    // Windows, confirmations, notifications and the download list.
    bool ShowDownloadCompleteDialog = false;
    bool IShowAddDialog = false;
    bool IShowProgressWindowOnBegin = false;
    bool IShowInfoWhenError = false;
    bool IAddItemToBegin = false;
    bool ISortByDateWhenAppStart = false;
    bool IAskWhenDelete = false;
    bool IAskWhenForceFolder = false;
    bool IAskWhenStopUnsupportedResumeFiles = false;
    bool IUseUnreadReadMark = false;
    qint32 IReadType = 0;
    bool IUseByteSizes = false;
    bool IGetFileInfoSize = false;
    bool IShowVTInfo = false;
    // The online malware scan: the user's own key of the service (a secret: never logged or shown) and
    // the service's https address.
    QString VirusTotalAPIKey;
    QString VirusTotalURL;
    // Where the download-statistics reports go: an https address, empty (the factory value) for none.
    QString QKTopReportURL;
    // The update service: up to five https addresses separated by blanks, and the portable copy's
    // address; empty (the factory value) for no update checks.
    QString UpdateCheckURLs;
    QString UpdateCheckPortableURL;
    bool IShowNIConv = false;
    bool BaloonTrayDownloadComplete = false;
    bool BaloonTrayDownloadError = false;
    bool BaloonTrayAllDownloadComplete = false;
    bool BaloonTrayLastNews = false;
    qint32 BaloonTrayDownloadCompleteShowTime = 0;
    qint32 LVColorMode = 0;
    bool UseToolButtonCaption = false;
    bool UseFTPExplorerToolButtonCaption = false;
    bool CheckAvailabilityFileOnDisk = false;
    bool UseListViewGridLines = false;
    bool UseSiteManagerContextMenu = false;
    bool NeedQueryOnSort = false;
    qint32 PFIndicatorResID = 0;
    bool ShowNeedMediaPlayerDialog = false;
    qint32 SNMPDC = 0;
    // Sounds and hot keys.
    bool UseSounds = false;
    std::array<bool, 4> UsePartSounds{}; // adding, completed, all completed, error
    QString SndAddDownload;
    QString SndFileCompleted;
    QString SndAllDone;
    QString SndError;
    quint16 ForceStartDownloadLetter = 0;
    QString OpenCloseHK;
    QString StartStopHK;
    QString MaxSpHK;
    QString MedSpHK;
    QString LowSpHK;
    QString AutoSpHK;
    QString ManSpHK;
    // History, site explorer.
    bool UseHistory = false;
    bool ShowHistoryByDateAdded = false;
    qint32 MaxNumberRecordsInHistory = 0;
    qint32 MaxNumberRestartAttemptFTPExp = 0;
    bool UseFreeOnExitFTPExp = false;
    // Video.
    qint32 VideoQuality = 0;
    qint32 VideoFormat = 0;
    QString VideoCodec;
    QString VideoOther;
    bool VideoUseResolutionStamp = false;
    QString VideoStampFormat;
    // Selection filters of the link windows.
    qint32 UseFilterMode = 0;
    qint32 UseFilterModeImp = 0;
    qint32 UseFilterModeGroup = 0;
    qint32 UseFilterModeFTP = 0;
    qint32 UseFilterModeZIP = 0;
    qint32 UseFilterModeFTPExp = 0;
    QString CDownloadExtensions;
    QString ZIPDownloadExtensions;
    QString FTPExpDownloadExtensions;

    // Derived values.
    qint32 ChannelSpeed = InitialChannelSpeed;
    QString UserAgent;
    std::array<bool, 11> ListViewColumnVisible{};
    std::array<qint32, 11> ListViewColumnWidth{};
    std::array<bool, 7> HistoryColumnVisible{};
    std::array<qint32, 7> HistoryColumnWidth{};
    std::array<qint32, 3> LogColumnWidth{};
    std::array<bool, 5> FTPExplorerColumnVisible{};
    std::array<qint32, 5> FTPExplorerColumnWidth{};
    bool LoadedShowNeedMediaPlayerDialog = false;
    bool SubtitleLanguagesSet = false;

private:
    struct TTypeDefaults
    {
        qint32 MaxSections = 5;
        qint32 MaxDownloads = 3;
        qint32 MinSectionSize = 200000;
    };

    void fillUserAgents();
    void readCatalogue();
    void readConnectionType();
    void migrateConnectionType();
    void readSpeedModeValues();
    void applyLoadRules();
    void setCatalogueDefaults(bool manualReset);
    bool writeCatalogue();
    bool writeSpecialForms();
    bool writeMediaPlayerHint();
    TTypeDefaults typeDefaultsFor(qint32 connectionType) const;
    const TConnectionType *currentConnectionType() const;
    QString soundPath(const QString &fileName) const;
    void refreshUserAgent();
    // Writes at once, or collects the write while Save gathers them.
    bool writeSetting(const QString &name, const QString &value);
    void loadColumnFlags(const char *setting, std::span<bool> visible, std::span<const bool> defaults,
                         int alwaysShown, bool useDefaults);
    void loadColumnWidths(const char *setting, std::span<qint32> widths, std::span<const qint32> defaults,
                          std::span<const qint32> minimums, bool scaled, bool useDefaults);

    friend struct TSettingsCatalogueAccess;

    std::unique_ptr<TK4ZRegistry> settings;
    TTypeDefaults typeDefaults;
    bool markedForSaving = false;
    QList<std::pair<QString, QString>> *pendingWrites = nullptr;
};
