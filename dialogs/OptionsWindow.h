#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class IRemoteAccess;
class TK4ZRegistry;
class TLanguage;
class TPluginManager;
class TProgrammOptions;

// The settings window as the main window runs it: one window for one showing.
class IOptionsWindow
{
public:
    virtual ~IOptionsWindow() = default;
    // Loads the window from options and shows it modally on startPage; -1 opens the page shown last.
    virtual void Execute(TProgrammOptions &options, int startPage) = 0;
};

// What the settings window reads and keeps in the main window beyond IMainForm.
class IOptionsHost
{
public:
    virtual ~IOptionsHost() = default;
    // The page the settings window was last closed on.
    virtual int ShownLastOptionsPage() const = 0;
    virtual void SetShownLastOptionsPage(int page) = 0;
    virtual TK4ZRegistry &SettingsStore() = 0;
    // The interface language; null before one is loaded.
    virtual const TLanguage *CurrentLanguage() const = 0;
    // Opens the settings of the plug-in loaded from fileName when it is loaded and enabled.
    virtual void ShowEnabledPluginOptions(const QString &fileName) = 0;
    // The caption of the main window's update-check command, without its access letter.
    virtual QString UpdateCheckCaption() const = 0;
    // Runs that command.
    virtual void FastUpdateActionExecute() = 0;
    // Whether the network use of other programs can be watched (for the smart speed mode).
    virtual bool NetworkActivityAvailable() const = 0;
    virtual bool DropBasketShown() const = 0;
    // The hosts never reported to the download statistics: built in, and the user's own.
    virtual QStringList QKTopFixedIgnoreList() const = 0;
    virtual QStringList QKTopIgnoreList() const = 0;

    // What the window's apply makes the main window do.
    // Opens the drop basket when it is closed, closes it when it is open.
    virtual void DropIndicatorActionExecute() = 0;
    // Shows or hides the tray icon by the ShowTrayIcon option.
    virtual void ActivateTrayIcon() = 0;
    virtual void UpdateSystemMenuClose() = 0;
    virtual void ApplyHotKeyShortcuts() = 0;
    virtual void ShowSpeedTrackBar(bool show) = 0;
    virtual void RefreshHistoryTree() = 0;
    // The history keeps at most this many records from its next trim on.
    virtual void SetHistoryLimit(qint32 records) = 0;
    virtual void BuildPluginsMenu() = 0;
    // Starts the main timer when it is stopped.
    virtual void EnableMainTimer() = 0;
    // The user's hosts never reported become hosts, kept and written to the data folder.
    virtual void SetQKTopIgnoreList(const QStringList &hosts) = 0;
    // The loaded plug-ins; null before they are loaded and after they are freed.
    virtual TPluginManager *Plugins() = 0;

    // What the browser integration page does at once.
    // Opens the browser's extension page (a browser named in the offers' table) and switches the
    // browser's integration setting; false when the browser could not be started, or, onlyOnce, when
    // its page was offered before.
    virtual bool OpenBrowserExtensionPage(const QString &browser, bool onlyOnce) = 0;
    // Opens the extension pages of the other browsers; names receives those that opened, ", " between
    // them. False when none did.
    virtual bool OfferOtherBrowserExtensions(QString &names) = 0;
    // Removes the registrations of the program's old browser plug-in.
    virtual void RemoveBrowserPluginKeys() = 0;
    // The dial-up object; null until InitDialUp has made one, which needs the system's remote access.
    virtual IRemoteAccess *Ras() = 0;
    virtual void InitDialUp() = 0;
};
