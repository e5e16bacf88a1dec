#pragma once

#include <QString>
#include <array>

// One page of the settings window: where its node sits in the page tree, its caption, its help page and
// the control that takes the focus when the window opens on it.
struct TOptionsPage
{
    const char *Name;
    int Parent;            // the page whose node holds this page's node; -1 at the top of the tree
    int CaptionId;         // of the OptionsForm texts
    const char *HelpPage;  // without ".htm"
    const char *Icon;      // a theme icon
    const char *StartFocus; // none: nullptr
};

constexpr int OptionsPageCount = 22;
constexpr int VideoServicesOptionsPage = 7;
constexpr int SchedulerOptionsPage = 13;
constexpr int PopularDownloadsOptionsPage = 20;
constexpr int PluginsOptionsPage = 21;

// The pages in page order; a node's index in the depth-first order of the tree is its page's index.
extern const std::array<TOptionsPage, OptionsPageCount> OptionsPages;

// The help page of page index: the popular-downloads page by the interface language, "settings" for an
// index with no page.
QString OptionsHelpPage(int index, bool foreignUI);
