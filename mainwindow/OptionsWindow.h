#pragma once

#include <QString>
#include <QStringList>

class TK4ZRegistry;
class TLanguage;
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
    // The caption of the main window's update-check command.
    virtual QString UpdateCheckCaption() const = 0;
    // Whether the network use of other programs can be watched (for the smart speed mode).
    virtual bool NetworkActivityAvailable() const = 0;
    virtual bool DropBasketShown() const = 0;
    // The hosts never reported to the download statistics: built in, and the user's own.
    virtual QStringList QKTopFixedIgnoreList() const = 0;
    virtual QStringList QKTopIgnoreList() const = 0;
};
