#pragma once

#include <QString>

// The name browsers know the host by, and the ids of the program's own extension: the Chromium-family id
// follows from the public key in the extension's manifest, the Firefox id is written there.
inline const QString BrowserHostName = QStringLiteral("tarvelo.handoff");
inline const QString BrowserHostProgram = QStringLiteral("tarvelo-browser-host");
inline const QString ChromiumExtensionId = QStringLiteral("obcdpjkackdiogglmodajacpjlephjgc");
inline const QString FirefoxExtensionId = QStringLiteral("browser-handoff@tarvelo");

// The origin a Chromium-family browser names the calling extension by.
inline QString ChromiumExtensionOrigin()
{
    return QStringLiteral("chrome-extension://") + ChromiumExtensionId + u'/';
}
