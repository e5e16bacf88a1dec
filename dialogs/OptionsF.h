#pragma once

#include <QDialog>
#include <QList>

#include "dialogs/OptionsWindow.h"

class IMainForm;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TOwnerDataRows;
class TPluginManager;
class TProxyList;
struct TConnectionType;

// The settings window: a page tree, the page's caption bar and its 22 pages over the program's one
// options object, which it edits in place. The pages' controls are those of OptionControls(), each found
// under its name.
class TOptionsForm : public QDialog, public IOptionsWindow
{
    Q_OBJECT
    friend class TOptionsApply;

public:
    // owner: the window the settings window stands over.
    TOptionsForm(IMainForm &mainForm, IOptionsHost &host, QWidget *owner);

    void Execute(TProgrammOptions &options, int startPage) override;
    // Controls to options, applied and saved; false when a value was refused (the window then stays open).
    virtual bool ApplyOptions();
    void ApplyLanguage();

    void TreeViewChange();
    void OptionsPageControlChange();
    void HelpSpeedButtonClick();
    void OKActionExecute();
    void ApplySpeedButtonClick();
    void CancelSpeedButtonClick();
    // Every plain control's change: there is something to apply.
    void ApplyBtnStateChange();
    // A connection type was chosen in TypeSpeedComboBox: by the user, who is asked first, or by the load.
    void TypeSpeedComboBoxChange(bool byUser);
    // Lays the speed-mode group out for mode, with the working values from the options or kept.
    void SelectSpeedMode(qint32 mode, bool fromOptions);
    // The limit and sections shown for the average or the slow mode become that mode's working values,
    // sectionsFallback when no section count is chosen; the mode switch and the apply share it.
    void KeepShownSpeedModeValues(qint32 sectionsFallback = 1);
    // The speed-mode buttons, each tagged with its mode.
    QList<QRadioButton *> SpeedModeButtons() const;
    void UnlimitedRadioButtonClick(qint32 mode);
    void SmartModeComboBoxChange();
    void SmartProgramsEditChange();
    void ResetSmartProgramsBitBtnClick();
    void AddProgramBitBtnClick();
    // Shows the date or the days of the schedule's mode; a change by the user is something to apply.
    void ShedulerWhenComboBoxChange(bool byUser);
    void ChangeDirSpeedButtonClick();
    void UseFastUpdateCheckBoxClick();
    // Handlers of the pages that the load runs; byUser is false when the load runs them.
    void IEIntegrCheckBoxClick(bool byUser);
    void CallbackCheckBoxClick(bool byUser);
    void UseDialUPCheckBoxClick(bool byUser);
    void SaveToComboBoxChange(bool byUser);
    // The bypass edit follows its box; a click also marks a change.
    void UseProxyLocalAddressBypassCheckBoxClick(bool byUser);
    void AntiVirusCheckBoxClick(bool byUser);
    void IUseUnreadReadMarkCheckBoxClick(bool byUser);
    // The own entry makes the box editable with the own user agent; any other entry a plain list.
    void UserAgentComboBoxChange(bool byUser);
    void UseGetImgSrcForTextHtmlFilesCheckBoxClick(bool byUser);
    void DontSendCheckBoxClick(bool byUser);
    void UseLastNewsCheckBoxClick(bool byUser);
    // Selects the news period of the options, or 12 hours for a period not offered.
    void SelectLastNewsPeriod();
    // The item of UserAgentComboBox that shows the options' agent slot.
    int UserAgentItem(qint32 slot) const;
    // The proxy page. The list view's rows follow the proxy list; the three proxy boxes hold the list's
    // display texts in list order.
    void RefreshProxyList();
    // Each proxy box keeps the id of its choice in its Tag while the list changes.
    void RememberProxySelections();
    // Refills the proxy boxes and chooses each one's remembered proxy; a lost choice is something to apply.
    void RestoreProxySelections();
    // The cells of a row of the list view; false, with the row count resynchronised, when it cannot be read.
    bool ProxyListViewData(int row, QStringList &cells);
    void ProxyListViewKeyDown(const QKeyEvent &key);
    void ProxyListViewKeyUp(const QKeyEvent &key);
    void ProxyAddActionUpdate();
    void ProxyAddActionExecute();
    // Also the delete action's.
    void ProxyEditActionUpdate();
    void ProxyEditActionExecute();
    void ProxyDeleteActionExecute();
    void ProxyMoveUpActionUpdate();
    void ProxyMoveDownActionUpdate();
    void ProxyMoveUpActionExecute();
    void ProxyMoveDownActionExecute();
    void UseIEProxySettingsActionUpdate();
    void UseIEProxySettingsActionExecute();
    void UseHTTPProxyActionUpdate();
    void UseHTTPProxyActionExecute();
    void UseHTTPSProxyActionUpdate();
    void UseHTTPSProxyActionExecute();
    void UseFTPProxyActionUpdate();
    void UseFTPProxyActionExecute();
    // An FTP proxy cannot serve HTTP or HTTPS: its choice is refused while the use box is ticked.
    void HTTPProxyServerComboBoxChange(bool byUser);
    void HTTPSProxyServerComboBoxChange(bool byUser);
    void FTPProxyServerComboBoxChange();
    void ResetProxyBypassBitBtnClick();
    // Both input-history buttons are offered while any input history has entries.
    void UpdateInputHistoryButtons();
    // The history page's buttons.
    void ClearHistoryButtonClick();
    void ExportBitBtnClick();
    void ImportBitBtnClick();
    // The small pages. A box ticked by the user may be refused after a question or a notice.
    void ShowTrayIconCheckBoxClick(bool byUser);
    void UseDescriptIonFileCheckBoxClick(bool byUser);
    void UseTXTDescriptionFileCheckBoxClick(bool byUser);
    void UseZIPCheckBoxClick(bool byUser);
    void UseReserveDiskSpaceCheckBoxClick();
    // The reset button comes back with the box only when it was offered before.
    void UseCloudsCheckBoxClick();
    void ResetCloudsBitBtnClick();
    void VideoServLabel2Click();
    void AutoHangUpCheckBoxClick();
    void CheckForUpdateBitBtnClick();
    // The own user agent again, after the box became editable.
    void UserAgentUpdateThreadedTimerTimer();
    void OtherShortcutHelpLabelClick();
    QTimer *UserAgentUpdateThreadedTimer = nullptr;
    // Asks, then marks the options for their factory values at the next start and ends the program.
    void SetDefaultBitBtnClick();
    void ClearAllSearchHBitBtnClick();
    void ClearSelHBitBtnClick();
    void FillPluginsList();
    // A hot-key button of the keys page: edits the option of its Tag in the hot-key window; after OK the
    // keys are registered anew at the next apply.
    void OpenCloseHKBitBtnClick(QPushButton *button);
    // The keys page's buttons show their hot keys, "None" for no key.
    void ShowHotKeyTexts();
    // The page shown; -1 before one is.
    int ActivePage() const;

    // The site manager page: the site rules, which every add, change, delete and sort saves at once.
    // The list view's rows follow the rule list.
    void RefreshSiteList();
    // The cells of a row of the list view; false, with the row count resynchronised, when there is no rule.
    bool SPListViewData(int row, QStringList &cells);
    void AddSPSpeedButtonClick();
    // Also the delete action's.
    void ChangeSPActionUpdate();
    void ChangeSPActionExecute();
    void DeleteSPActionExecute();
    void SPListViewKeyDown(const QKeyEvent &key);
    void SPListViewKeyUp(const QKeyEvent &key);
    void SPListViewColumnClick(int column);
    // The scheduler page. The check boxes' captions count the downloads the schedule concerns.
    void ShedulerTabSheetShow();
    void UseSheduleForAllDownloadsCheckBoxClick();
    void UseSheduleStartActionExecute();
    void UseSheduleStartActionUpdate();
    void UseSheduleStopActionExecute();
    void UseSheduleStopActionUpdate();
    // What happens when the schedule is done can be chosen while a start or a stop is scheduled.
    void EnableScheduleEndActions(bool enable);
    void CurrTimeSh1SpeedButtonClick();
    void CurrTimeSh2SpeedButtonClick();
    void CurrDateShSpeedButtonClick();
    void DateShPickerChange();
    // Opens the advanced scheduler plug-in's settings, or offers its catalogue page when it is not loaded.
    void AdvSchedulerBitBtnClick();
    // The settings window being shown; null while none is.
    static TOptionsForm *ShownWindow();
    // The catalogue page of the plug-ins; empty: none is offered.
    QString PluginCataloguePage;

    // The browser integration page. The browser boxes act at once, and only while NMIntegrCheckBox's Tag
    // is BrowserBoxesArmed, which the load sets once it has filled them.
    static constexpr int BrowserBoxesArmed = 999;
    void AdvancedIEIntCheckBoxClick();
    void OpenCanceledURLsInBrowserCheckBoxClick();
    void ResetToDefaultExtSpeedButtonClick();
    void NMIntegrCheckBoxClick();
    void ChromeIntegrCheckBoxClick();
    void EdgeIntegrCheckBoxClick();
    void OtherIntegrCheckBoxClick();
    void OtherBrowsersButtonClick();
    void MoreFirefoxBitBtnClick();
    // The sounds page: four fixed rows of an event and its file, ticked while the event's sound is on.
    void PlaySoundActionUpdate();
    void PlaySoundActionExecute();
    void BrowseSoundActionUpdate();
    void BrowseSoundActionExecute();
    void SetDefaultSoundsButtonClick();
    void SoundsListViewClick();
    // The antivirus page.
    void AntivirusCheckWithFollowingExtensionCheckBoxClick(bool byUser);
    void FindAVPathSpeedButtonClick();
    // Proposes the parameters of a known scanner for the program typed or chosen.
    void AntivirusFileNameComboBoxChange();

    // The dial-up page; its handlers mark a change only when byUser.
    void ConnectionComboBoxChange(bool byUser);
    // Either credential edit changed: they can be stored, unless the page filled them itself.
    void DialUpLoginEditChange();
    // Stores the credentials in the entry at once; cancelling the window does not undo it.
    void DialUpApplySpeedButtonClick();
    void DialUpNumberAttemptsNotLimitCheckBoxClick(bool byUser);
    void UseDialUpMinSpeedCheckBoxClick(bool byUser);
    // The plug-ins page. A row whose tick differs from its status is a switch that the apply carries out.
    void PluginsListViewChange(QTreeWidgetItem *row);
    // The status cell of a plug-in's row: whether the plug-in is on, shown as yes or no.
    void ShowPluginStatus(QTreeWidgetItem &row, bool enabled) const;
    static bool PluginStatusEnabled(const QTreeWidgetItem &row);
    // Shows the selected plug-in's details, or the general text while none is selected.
    void PluginHomePageActionUpdate();
    void PluginOptionsActionExecute();
    void PluginHomePageActionExecute();
    void OpenPluginsFolderActionExecute();

    QTreeWidget *TreeView = nullptr;
    QLabel *CaptionPanel = nullptr;
    QLabel *PanelPaintBox = nullptr;
    QStackedWidget *OptionsPageControl = nullptr;
    QPushButton *OkSpeedButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;
    QPushButton *ApplySpeedButton = nullptr;
    QPushButton *HelpSpeedButton = nullptr;
    QAction *OKAction = nullptr;
    // The controls the frame's own handlers use.
    QComboBox *TypeSpeedComboBox = nullptr;
    QLabel *SpeedLabel = nullptr;
    QRadioButton *UnlimitedRadioButton = nullptr;
    QRadioButton *AverageRadioButton = nullptr;
    QRadioButton *SlowRadioButton = nullptr;
    QRadioButton *SmartRadioButton = nullptr;
    QRadioButton *ManualRadioButton = nullptr;
    QLabel *SMMaxSpeedLabel = nullptr;
    QSpinBox *SMMaxSpeedSpinEdit = nullptr;
    QLabel *SMMaxSectionPerDownloadLabel = nullptr;
    QComboBox *SMMaxSectionsComboBox = nullptr;
    QLabel *SmartModeLabel = nullptr;
    QComboBox *SmartModeComboBox = nullptr;
    QLabel *SmartProgramsLabel = nullptr;
    QLineEdit *SmartProgramsEdit = nullptr;
    QPushButton *AddProgramBitBtn = nullptr;
    QPushButton *ResetSmartProgramsBitBtn = nullptr;
    QComboBox *MaxSectionsComboBox = nullptr;
    QComboBox *MaxDownloadsComboBox = nullptr;
    QComboBox *MinSectionSizeComboBox = nullptr;
    QComboBox *SaveToComboBox = nullptr;
    QPushButton *ChangeDirSpeedButton = nullptr;
    QCheckBox *UseFastUpdateCheckBox = nullptr;
    QComboBox *FUIntervalComboBox = nullptr;
    QCheckBox *UseSilentUpdateCheckBox = nullptr;
    QComboBox *UserAgentComboBox = nullptr;
    // The tree's nodes by page index.
    QList<QTreeWidgetItem *> Nodes;

    TProgrammOptions *Options = nullptr;
    qint32 AverageSpeedLimit = 0;
    qint32 AverageMaxSections = 0;
    qint32 SlowSpeedLimit = 0;
    qint32 SlowMaxSections = 0;
    qint32 ShownSpeedMode = 0;
    qint32 LastConnectionTypeIndex = 0;
    int StartPage = -1;
    bool HotKeysChanged = false;
    QString StartShCaption;
    QString StartShCountFormat;
    QString StopShCaption;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Every way of closing passes here.
    void done(int result) override;

private:
    IMainForm &mainForm;
    IOptionsHost &host;

    template <typename Control> Control *named(const char *name) const
    {
        return findChild<Control *>(QLatin1String(name));
    }
    void buildForm();
    void buildTree();
    // The pages' controls from their table, each plain one announcing its changes.
    void buildControls();
    void findFrameControls();
    void connectHotKeyButtons();
    void connectProxyPage();
    void connectHistoryPage();
    void connectSmallPages();
    // The controls that the box named box enables; with colour, in the in-force look too.
    void followBox(const char *box, bool byUser);
    QList<QPushButton *> hotKeyButtons() const;
    void findSpeedModeControls();
    void applyControlTexts();
    void applyParticularTexts();
    void applyUserAgentTexts();
    QString connectionTypePrompt() const;
    bool confirmConnectionType();
    void takeConnectionType(const TConnectionType &type);
    void tickSpeedModeButton(qint32 mode);
    qint32 &speedLimitOf(qint32 mode);
    qint32 &sectionsOf(qint32 mode);
    void showSpeedLimits(qint32 mode);
    void showSmartPrograms(qint32 mode);
    void fitTreeToLabels();
    void expandFromSetting();
    void selectPage(int page);
    void FormShow();
    void FormClose();
    void LoadOptions();
    void fillOptionLists();
    void fillProxyBoxes();
    void loadBoundControls();
    void loadGeneralPage();
    void loadIntegrationPage();
    void loadConnectionPages();
    void loadDownloadsPage();
    void loadCategoriesAndProxies();
    void loadAutomationPages();
    void loadSchedulerPage();
    void loadInterfacePages();
    void loadHttpPage();
    void loadSoundsAndKeys();
    void loadHistoryPage();
    void loadMiscellaneousPage();
    void loadLastPages();
    QString text(int id) const;
    static QString shownNumber(const QString &stored);
    QString shownSpeedText(const QString &speedText) const;

    // One use box of the proxy page with its action and its proxy box.
    struct TProxyUse
    {
        QCheckBox *Box = nullptr;
        QAction *Action = nullptr;
        QComboBox *Server = nullptr;
    };
    TProxyUse HTTPProxyUse;
    TProxyUse HTTPSProxyUse;
    TProxyUse FTPProxyUse;
    QTreeView *ProxyListView = nullptr;
    TOwnerDataRows *ProxyListRows = nullptr;
    QAction *UseIEProxySettingsAction = nullptr;
    QCheckBox *UseIEProxySettingsCheckBox = nullptr;
    QAction *ProxyAddAction = nullptr;
    QAction *ProxyEditAction = nullptr;
    QAction *ProxyDeleteAction = nullptr;
    QAction *ProxyMoveUpAction = nullptr;
    QAction *ProxyMoveDownAction = nullptr;
    QCheckBox *UseProxyLocalAddressBypassCheckBox = nullptr;
    QLineEdit *ProxyBypassAddressesEdit = nullptr;
    QPushButton *ResetProxyBypassBitBtn = nullptr;
    TProxyList *proxyList() const;
    QList<TProxyUse *> proxyUses();
    int selectedProxyRow() const;
    void selectProxyRow(int row);
    void updateProxyPage();
    void useProxyActionExecute(TProxyUse &use);
    void useProxyActionUpdate(const TProxyUse &use);
    void refillProxyBoxes();
    void untickProxyUses();
    void refuseFTPProxy(const TProxyUse &use, bool byUser);
    void moveProxy(bool up);
    void saveProxyList();

    QTreeView *SPListView = nullptr;
    TOwnerDataRows *SPListRows = nullptr;
    QAction *ChangeSPAction = nullptr;
    QAction *DeleteSPAction = nullptr;
    // The column whose header shows the sort order; -1: none.
    int sortMarkedColumn = -1;
    void connectSiteManagerPage();
    void connectSchedulerPage();
    int selectedSiteRow() const;
    void showSortMark();
    void showScheduleCount(QCheckBox *box, const QString &caption, qint32 count);
    void showTimeOfDay(const char *picker);

    // The browser integration, sounds and antivirus pages.
    QTreeWidget *SoundsListView = nullptr;
    QAction *PlaySoundAction = nullptr;
    QAction *BrowseSoundAction = nullptr;
    void connectIntegrationPage();
    void connectSoundsPage();
    void connectAntivirusPage();
    // Offers browser's extension page (empty: the other browsers') and tells the user; unticks the box when
    // no page opened.
    void browserBoxClick(const char *boxName, const QString &browser);
    void showBrowserNotice(bool installing, const QString &browsers);
    QTreeWidgetItem *selectedSoundRow() const;
    void updateSoundsPage();

    // The dial-up page.
    void connectDialUpPage();
    bool remoteAccessAvailable() const;
    void fillDialUpEntries();
    void showDialUpCredentials();
    // The plug-ins page.
    QTreeWidget *PluginsListView = nullptr;
    QGroupBox *PluginInfoGroupBox = nullptr;
    QPlainTextEdit *PlugInInfoMemo = nullptr;
    QAction *PluginOptionsAction = nullptr;
    QAction *PluginHomePageAction = nullptr;
    QAction *OpenPluginsFolderAction = nullptr;
    void connectPluginsPage();
    void addPluginRow(const TPluginManager &plugins, int index);
    void showPluginDetails(int index);
    void showPluginsGeneralText();
    int selectedPluginRow() const;
};
