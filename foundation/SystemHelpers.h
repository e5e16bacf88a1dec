#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QObject;

// Locale information that GetSystemLocaleText answers.
constexpr int LOCALE_SABBREVCTRYNAME = 0x07;

// Results of ShellOpen: above ShellOpenFailed means success.
constexpr int ShellOpenFailed = 32;
constexpr int ShellOpenNoAssociation = 31;
constexpr int ShellOpenDone = 33;

// Keyboard: whether the modifier key is held down at this moment (false without a main window).
bool AltDown();
bool CtrlDown();
bool ShiftDown();

// Opens a file or address with its application; ShellOpenDone, ShellOpenNoAssociation when nothing
// opened it, 0 without a main window.
int ShellOpen(QObject *OwnerForm, const QString &FileOrURL, const QString &Params);
// Plays the file without waiting when Enabled and it exists; errors are ignored.
void PlaySoundFile(const QString &WavFile, bool Enabled);

// Asks the session manager to power off, first without and then with the user's authorisation.
// True when it accepted.
bool ShutDownComputer();
// Suspends (Standby) or hibernates the computer, as ShutDownComputer asks.
bool SuspendComputer(bool Standby);
// Whether a dial-up service exists.
bool IsRasAvailable();
// Hangs up the dial-up connections of EntryName, all of them when it is empty; false when they cannot
// be listed.
bool HangUpRasConnections(const QString &EntryName);
// Whether a dial-up connection of EntryName (any, when empty) is active; Handle receives it when named.
bool FindRasConnection(const QString &EntryName, quintptr &Handle);
// Whether the system has a connection to outside networks.
bool IsInternetConnected();

// The system proxy for Scheme ("http", "https", "ftp"): true with a host and a port above 0, Bypass
// then holding the bypass masks; User and Password are the proxy's login, empty when it has none.
bool GetIEProxySettings(const QString &Scheme, QString &Host, int &Port, QString &User, QString &Password,
                        QString &Bypass);
// Host and port for Scheme from a proxy list ("host:port", or "scheme=host:port" entries separated by
// ";" or blanks); a missing or bad port gives 3128. A per-scheme list without Scheme leaves both alone.
void ParseIEProxyServer(const QString &ProxyList, const QString &Scheme, QString &Host, int &Port);

// The logged-on user and the authority of the account (the computer's name); always true.
bool GetUserAndDomain(QString &User, QString &Domain);
// The computer's short name (at most 15 characters, upper case); empty when unknown.
QString GetComputerNameStr();
// Whether the process may administer the services of Machine (empty: this computer).
bool CanOpenServiceManager(const QString &Machine);

// Restores Window when minimised and brings it to the front; true when it is in front now.
bool ForceForegroundWindow(QObject *Window);
// Keeps the session from counting the user as idle; errors are ignored.
void NudgeMousePointer();
// Hands unused memory back to the system.
void TrimWorkingSet();

// The name and version of the running system, "Unknown" when it cannot tell.
QString GetWindowsVersionName();
// Locale information of the user's locale for InfoType, trimmed; empty when unknown.
QString GetSystemLocaleText(int InfoType);
// The type of the file system holding Path ("FAT32", "NTFS", "ext4", ...); empty on failure.
QString GetDriveFileSystem(const QString &Path);

// Replaces List's lines by one tag string per cloud-storage client found; nothing without a list.
void GetCloudFoldersXML(QStringList *List);
// Each client's configured folder from its own data, empty when not found.
QString GetDropboxFolder();
QString GetGoogleDriveFolder();
QString GetOneDriveFolder();
QString GetMailRuCloudFolder();
