#pragma once

#include <QMap>
#include <QString>

// The browsers' extension pages among the program's own web addresses.
const QMap<QString, QString> &OwnBrowserExtensionPages();

// Starts the browser named browserName (Chrome, Edge, Firefox, Opera, Yandex, Vivaldi or Brave, in any case)
// on the program's extension page: pages' entry for it, else the extension's local install page. Then the
// browser's integration value ("chromeInt", "edgeInt", "firefoxInt", or "otherBrwInt" for the rest) is
// switched (set, with onlyOnce), and the native-messaging manifests behind it follow it. With onlyOnce, a
// browser whose page was offered before is left alone, and an offered one is marked. False when the browser
// was left alone, is unknown or could not be started; no value changes then.
bool OpenBrowserExtensionPage(const QString &browserName, bool onlyOnce,
                              const QMap<QString, QString> &pages = OwnBrowserExtensionPages());

// Opens the extension pages of Opera, Yandex, Vivaldi and Brave; names receives those that opened, ", "
// between them. Their shared integration value switches once when any opened. False when none did.
bool OfferOtherBrowserExtensions(QString &names,
                                 const QMap<QString, QString> &pages = OwnBrowserExtensionPages());
