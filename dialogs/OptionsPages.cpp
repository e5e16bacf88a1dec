/*
 * Holds the fixed table of settings pages and picks the help page for one of them. The table is
 * constant, and a page's position in it is its identity: OptionsHelpPage indexes it directly, and
 * each Parent cell is a position in it too.
 */
#include "dialogs/OptionsPages.h"

// A row moved or inserted shifts every later page, so the Parent cells and the page constants of
// the header must move with it. For example HotKeysTabSheet is row 17, and its Parent 14 is
// InterfaceTabSheet. Each parent stands before its children, as the depth-first order requires.
const std::array<TOptionsPage, OptionsPageCount> OptionsPages = {{
    {"GeneralTabSheet", -1, 15010, "settings_general", "preferences-system", nullptr},
    {"IntegrationTabSheet", 0, 15013, "settings_integration", "internet-web-browser", nullptr},
    {"ConnectionTabSheet", -1, 15050, "settings_connection", "network-wired", nullptr},
    {"ConnectionDialUpTabSheet", 2, 15080, "settings_dialer", "modem", nullptr},
    {"HTTPTabSheet", 2, 15450, "settings_httpset", "network-server", nullptr},
    {"DownloadsTabSheet", -1, 15100, "settings_downloads", "folder-download", nullptr},
    {"CategoriesTabSheet", 5, 15180, "settings_downcat", "folder", nullptr},
    {"YouTubeTabSheet", 5, 15120, "settings_downvideo", "video-x-generic", nullptr},
    {"AdditionalTabSheet", 5, 15460, "settings_downmisc", "document-properties", nullptr},
    {"ProxyTabSheet", -1, 15150, "settings_proxy", "preferences-system-network", nullptr},
    {"AutoTabSheet", -1, 15200, "settings_auto", "system-run", nullptr},
    {"AutomationAntivirusTabSheet", 10, 15204, "settings_antivir", "security-high", "AntiVirusCheckBox"},
    {"SiteManagerTabSheet", -1, 15250, "settings_sitemanager", "network-workgroup", "AddSPSpeedButton"},
    {"ShedulerTabSheet", -1, 15300, "settings_scheduler", "x-office-calendar", "UseSheduleForAllDownloadsCheckBox"},
    {"InterfaceTabSheet", -1, 15400, "settings_interface", "preferences-desktop", nullptr},
    {"InterfaceEventsTabSheet", 14, 15405, "settings_events", "dialog-information", nullptr},
    {"SoundsTabSheet", 14, 15420, "settings_sound", "audio-volume-high", nullptr},
    {"HotKeysTabSheet", 14, 15470, "settings_hotkeys", "input-keyboard", nullptr},
    {"OtherTabSheet", -1, 15350, "settings_other", "document-open-recent", nullptr},
    {"FTPExplorerTabSheet", 18, 15490, "settings_ftpex", "folder-remote", "MaxNumberRestartAttemptFTPExpComboBox"},
    {"QKTopTabSheet", 18, 15500, "settings_qktop", "emblem-favorite", nullptr},
    {"PlugInsTabSheet", -1, 15550, "settings_plugins", "application-x-addon", nullptr},
}};

QString OptionsHelpPage(int index, bool foreignUI)
{
    if (index == PopularDownloadsOptionsPage && foreignUI)
        return QStringLiteral("settings_vaqtop");
    // Without this test -1 or 22 would read outside the array, which operator[] does not check.
    if (index < 0 || index >= OptionsPageCount)
        return QStringLiteral("settings");
    return QLatin1String(OptionsPages[index].HelpPage);
}
