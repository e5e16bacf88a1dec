#pragma once

#include <QString>

class TURL;

// The URL's host holds one of the ignored-site patterns ("IgnoreURLFromSites" of the per-user store,
// plus ExtraSites), or its whole text holds a pattern written with "/"; plain substrings, any case.
bool IsURLFromIgnoredSite(const TURL &URL, const QString &ExtraSites = {});

// Whether text holds one of the game portal's domains.
bool MentionsGamePortal(const QString &text);

// Whether a link that turned up (clipboard, web panel) is taken as a download: magnet links and files
// whose extension is in the blank-separated ExtList, or links whose query asks for it; a query value
// that is itself such a link is taken, and then TargetURL receives it (else TargetURL is left alone).
bool ShouldCatchURL(const QString &URL, const QString &ExtList, bool UseModifierKeys, QString &TargetURL,
                    const QString &ExtraSites = {});
