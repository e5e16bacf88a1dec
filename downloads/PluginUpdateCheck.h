#pragma once

#include <QString>

// A plug-in update the program fetches for itself. Its file must hash to Sha256 and the user must agree
// before it is put where the plug-in loader takes it from. The download holds it only while the program
// runs (the list file never keeps it), so a restart drops a half-done update.
struct TPluginUpdateCheck
{
    QString Plugin; // the plug-in's file name, "videoserv.so"
    QString InstalledVersion;
    QString OfferedVersion;
    QString Sha256; // hex
};

// The name the update of the plug-in file plugin is downloaded as; no loader takes a file of that name.
QString PluginUpdatePartName(const QString &plugin);
// The name the plug-in loader installs at start, and the update's hand-over takes at once.
QString PluginUpdateName(const QString &plugin);
// Puts the placed update of plugin in folder over the plug-in's copy there; a library in use keeps its
// loaded copy. False when no update is placed, or when it could not replace the copy, which then stays.
bool InstallPluginUpdate(const QString &folder, const QString &plugin);
// Whether text is a SHA-256 digest in hex.
bool IsSha256Text(const QString &text);

// Puts the downloaded update in place as PluginUpdateName beside it once the file matches its digest
// and the user agreed; otherwise the file is deleted. Returns the placed file's name, empty when refused.
QString PlaceCheckedPluginUpdate(const TPluginUpdateCheck &check, const QString &downloaded);
