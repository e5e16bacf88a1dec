#pragma once

#include <QString>

// The origin the browsers' extension host hands frames over with.
inline const QString ExtensionOrigin = QStringLiteral("extension");

// Values only the extension host hands over: the page a message came from (a JSON object with "page",
// "cookie", "link" and "selection") and the checked links of a page (the page's address on the first
// line, then a line per link: its address, a tab and its description).
inline const QString BrowserPageValueName = QStringLiteral("BrowserPage");
inline const QString AddingURLsListValueName = QStringLiteral("AddingURLsList");

// Marks a link the user Alt+clicked in a page (its only text is AltClickText). The browser waits on the
// click, so such a frame wants a reply, given before any add window opens: taken, or refused when the
// program is not set to take Alt+clicked links (the browser then follows the link itself).
inline const QString BrowserClickValueName = QStringLiteral("BrowserClick");
inline const QString AltClickText = QStringLiteral("alt");
constexpr int AltClickTakenReply = 200;
constexpr int AltClickRefusedReply = 403;
