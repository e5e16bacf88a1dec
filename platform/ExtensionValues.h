#pragma once

#include <QString>

// The origin the browsers' extension host hands frames over with.
inline const QString ExtensionOrigin = QStringLiteral("extension");

// Values only the extension host hands over: the page a message came from (a JSON object with "page",
// "cookie", "link" and "selection") and the checked links of a page (the page's address on the first
// line, then a line per link: its address, a tab and its description).
inline const QString BrowserPageValueName = QStringLiteral("BrowserPage");
inline const QString AddingURLsListValueName = QStringLiteral("AddingURLsList");
