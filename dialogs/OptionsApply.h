#pragma once

#include <QString>
#include <initializer_list>

#include "dialogs/OptionsF.h"

// One apply of the settings window: its steps in their order write the controls to the options, make the
// running program follow them and save them. A step that refuses a value tells the user and the apply
// goes on; Run then answers false.
class TOptionsApply
{
public:
    explicit TOptionsApply(TOptionsForm &form);
    bool Run();

private:
    TOptionsForm &form;
    TProgrammOptions &options;
    IOptionsHost &host;
    bool accepted = true;
    bool cloudsNeedReload = false;

    template <typename Control> Control *control(const char *name) const { return form.named<Control>(name); }
    bool ticked(const char *name) const;
    // The options bound to the named controls take their values by the controls' rules.
    void store(std::initializer_list<const char *> names);
    // A message of the apply, with "OK" alone; a refusal makes the apply answer false.
    void tell(int icon, const QString &caption, const QString &text, int seconds);
    void refuse(int icon, int captionId, const QString &text, int seconds);
    QString userText(int id) const;

    void applyGeneralPage();
    void applyIntegrationPage();
    void applySpeedModes();
    void applyDialUpPage();
    void applyDownloadLimits();
    void applySaveFolder();
    void applyCompleteWindowAndClouds();
    void applyProxies();
    void applyAutomationPage();
    void applyAntivirusPage();
    void applyUpdateCheck();
    void applySchedulerNotice();
    void applySchedule();
    void applyInterfacePages();
    void applyUserAgent();
    void applyHttpSoundsAndKeys();
    void applyHistoryAndMiscellaneous();
    void applyStatistics();
    void applyPlugins();
    void save();
    void applyListLooks();
};
