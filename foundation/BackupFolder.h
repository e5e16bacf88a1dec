#pragma once

#include <QString>

class TK4ZRegistry;

// The settings backup: the settings and data files saved into a backup folder and restored from it. The
// selection holds seven "1" or "0": the settings, all settings (else without the machine-specific values),
// the site rules, the categories, the history, the download list and the proxy list. The backup folder
// holds "options.qkr" (the settings in the store's own file format), "nodelist.xml", "history.xml",
// "default.xml", "plsh.dat" and "sl.dat" (the site rules followed by "FNAME" and their name).
struct TBackupPlaces
{
    QString DataDir;  // ends with "/"
    QString ListPath; // the list file in use
};

// Saves the selected items into folder (ending with "/"), step by step until one fails; the store itself
// is not changed. True when every selected step succeeded.
bool ExportBackup(TK4ZRegistry &store, const QString &selection, const QString &folder,
                  const TBackupPlaces &places);

struct TBackupRestore
{
    bool Succeeded = true;
    bool SettingsRestored = false;
    bool CategoriesRestored = false;
    bool HistoryRestored = false;
};
// Restores the selected items from folder; the list arrives as "lists/default_restored.xml" (or
// "lists/default_restored_2.xml" when the other is the list in use) and becomes the default list, the
// list in use is left alone. All or nothing: every chosen file is read and checked before anything is
// written, and the files written are put back when a later write fails.
TBackupRestore ImportBackup(TK4ZRegistry &store, const QString &selection, const QString &folder,
                            const TBackupPlaces &places);
