#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "foundation/DateTimeValue.h"
#include "foundation/Language.h"

class QObject;
class TDownloadFileData;
class THistoryInterface;
class TMyNodeList;
class TProxyList;
class TSitePasswordList;
struct TLogItem;

// Answers of the program's message box.
enum TMessageBoxAnswer : int
{
    MessageBoxOK = 1,
    MessageBoxCancel = 2, // also a box closed without an answer
    MessageBoxYes = 6,    // also "REPLACE"
    MessageBoxNo = 7      // also "RENAME"
};

// Answers of the question whether an archive member replaces a file on disk.
enum class TOverwriteAnswer
{
    Yes,
    No,
    Cancel, // also a question closed without an answer
    NoToAll,
    YesToAll
};

// Icon indexes of the program's message box, in the order of the skin's message pictures and of the
// captions the notices pair them with.
enum TMessageBoxIcon : int
{
    MessageBoxError = 0,
    MessageBoxWarning = 1,
    MessageBoxInformation = 2,
    MessageBoxQuestion = 3
};

// One message box, the one shape of every box of the program: Buttons holds keywords ("OK", "YES", "NO",
// "CANCEL", "REPLACE", "RENAME") separated by blanks; the default button's caption counts
// CountdownSeconds down and the box then closes with it. Written with designated initialisers:
// TMessageBox{.Icon = MessageBoxQuestion, .Caption = ..., .Text = ...}.
struct TMessageBox
{
    int Icon = MessageBoxError;
    QString Caption{};
    QString Text{};
    int CountdownSeconds = 0;
    QString Buttons = QStringLiteral("OK");
    QString DefaultButton = QStringLiteral("OK");
    bool Modeless = false;
    bool StayOnTop = false;
    QObject *Owner = nullptr; // the window that owns the box; none: the main window
    QString YesCaption{};     // replaces the caption of "YES" when set
    QString RenameCaption{};  // replaces the caption of "RENAME" when set
};

// Sound events of the main window.
enum TSoundEvent : int
{
    SoundDownloadAdded = 0,
    SoundFileCompleted = 1,
    SoundAllDone = 2,
    SoundError = 3
};

// Modifier keys whose state the core asks for.
enum class TModifierKey
{
    Alt,
    Ctrl,
    Shift
};

// What the core calls on the main window. The main window exists while AppContext().MainWindow is set.
class IMainWindowServices
{
public:
    virtual ~IMainWindowServices() = default;

    // Message boxes
    // Shows the box modally (unless Modeless) and returns its answer (1, 2, 6 or 7).
    virtual int ShowMessageBox(const TMessageBox &box) = 0;
    // As ShowMessageBox, but an answer remembered for messageId is returned without asking; with several
    // busy downloads the box offers an apply-to-all check box that remembers the answer until all are done.
    virtual int ShowMessageBoxOnce(int messageId, const TMessageBox &box) = 0;
    // Shows the box; while askAgain is true it carries an unticked check box with checkBoxCaption, and
    // ticking it clears askAgain (the options are saved at once when askAgainIsOption).
    virtual int ShowMessageBoxDontAsk(const TMessageBox &box, const QString &checkBoxCaption, bool &askAgain,
                                      bool askAgainIsOption) = 0;
    // Asks about a link that gave a web page: 6 download it as a page, 1 use link as edited, 2 cancel.
    // The question has buttons of its own: of box it takes the icon, caption, text and countdown.
    virtual int AskAboutIgnoredURL(const TMessageBox &box, QString &link) = 0;

    // List view, log and notices
    // Rebuilds the rows of the download list view for the shown category.
    virtual void RefreshDownloadRows() = 0;
    // Re-renders one row from its record; ignored in the history and web views and out of range.
    virtual void UpdateDownloadRow(int row, bool repaint) = 0;
    // Selects, focuses and scrolls to a row (clamped to the last row).
    virtual void SelectDownloadRow(int row, bool skipInHistoryView, bool clearSelection) = 0;
    // Remembers the selected download's id before a rebuild.
    virtual void SaveSelectedDownload() = 0;
    // Selects the remembered download again, else refocuses the focused row.
    virtual void RestoreSelectedDownload() = 0;
    // Marks the list view for a rebuild at the next tick.
    virtual void RequestListRefresh() = 0;
    // Repaints the section map when record's row is selected.
    virtual void RepaintSectionsIfSelected(const TDownloadFileData *record) = 0;
    // Sorts the list by date added.
    virtual void SortByDateAddedActionExecute() = 0;
    // The records' default log handler: appends item while the log panel shows record.
    virtual void AppendLogItem(const TDownloadFileData *record, const TLogItem &item) = 0;
    // The section tabs of record's log changed while the log panel shows it.
    virtual void RefreshLogTabs(const TDownloadFileData *record) = 0;
    // Shows a tray balloon (icon kind 3: error) for the given seconds.
    virtual void ShowTrayBalloon(const QString &title, const QString &text, int iconKind, int seconds) = 0;
    // Marks the event's sound pending (with the sounds option on); the sound timer plays it.
    virtual void QueueEventSound(int event) = 0;
    // Runs the all-done detector.
    virtual void CheckAllDone() = 0;
    // The history file; null while there is none.
    virtual THistoryInterface *HistoryFile() = 0;
    // Appends an entry to the history view while it shows a period that includes today.
    virtual void AddHistoryRow(const QString &fileName, const QString &url, const QString &description,
                               qint64 size, TDateTime dateAdded, TDateTime dateDone) = 0;
    // A recorded download's file was replaced: the history view's row of it shows the new file and size.
    virtual void ReplaceHistoryRow(const QString &url, const QString &oldFileName, const QString &newFileName,
                                   qint64 size) = 0;
    // Shows the member chooser of record's partial remote ZIP: 2 without one, else the chooser's answer.
    virtual int ShowZipContents(TDownloadFileData *record) = 0;
    // Runs the archive test command on the selected completed download.
    virtual void TestZIPAction() = 0;
    // The confirmation whether an archive member replaces a file, with text; Yes, No, Cancel, No to All and
    // Yes to All.
    virtual TOverwriteAnswer AskOverwrite(const QString &text) = 0;
    // An input box for a password (shown hidden); empty when none was given or the box was cancelled.
    virtual QString AskPassword(const QString &caption, const QString &text) = 0;
    // The category the list view shows (4 the trash, above 99999 a history node).
    virtual int ShowingCategoryID() const = 0;
    // Whether the list view shows history.
    virtual bool IsHistoryView() const = 0;
    // Column widths of the download list view and of the log list view, by column index.
    virtual QList<int> DownloadColumnWidths() const = 0;
    virtual QList<int> LogColumnWidths() const = 0;
    // Whether the log panel's tab control is enabled.
    virtual bool IsLogTabControlEnabled() const = 0;

    // Folders, files and programs
    // A size as text: bytes grouped in threes with the byte-size option, else KB, MB or GB.
    virtual QString SizeToText(int decimalsMbGb, int decimalsKb, qint64 bytes) const = 0;
    // Shows path selected in the file manager.
    virtual void ShowInExplorer(const QString &path) = 0;
    // Opens file with its application, passing parameters.
    virtual void RunFile(const QString &file, const QString &parameters) = 0;
    // Runs the configured antivirus program on an existing file.
    virtual void RunAntivirus(const QString &fileName) = 0;
    // Collects links from a list file, a text, a page or a playlist page (keyword "youtube_playlist" or
    // "youtube_playlist_auto", with record) and hands them to the caught-links window; value is that window's
    // countdown, or 1 for the listing of an FTP folder, which is deleted. The continuation token it returns
    // is always empty: a playlist's further pages are not fetched.
    virtual QString ImportUrls(const QString &file, const QString &text, TDownloadFileData *record,
                               const QString &keyword, int value, const QString &parameters) = 0;
    // Queues a URL-list file for import once the caught-links window is closed.
    virtual void QueueListImport(const QString &fileName) = 0;
    // Tells the user that an external program (ffmpeg, yt-dlp) is needed and how to install it.
    virtual void ReportMissingProgram(const QString &name) = 0;
    // Starts the converter on a file; true when it runs. With a download id it reports back later, through
    // the download's ReplaceWithConvertedFile, whether it made a file or ended without one.
    virtual bool RunConverter(const QString &fileName, const QString &extraArguments, int quality, int mode,
                              int downloadId) = 0;
    // A download loaded still waiting for the converter's report, from a run of the program that ended
    // meanwhile: the report is waited for as after a converter that handed its job on.
    virtual void AwaitConverterReport(qint32 downloadId) = 0;
    // "artist - title.mp3" (or album or title alone) from the file's tags; empty without a title.
    virtual QString Mp3NameFromTags(const QString &fileName) = 0;
    // Writes title and artist tags into a file named "artist - title.mp3".
    virtual void WriteMp3TagsFromName(const QString &fileName) = 0;
    // Starts a hidden download of the video tool (after a question when ask); true when started.
    virtual bool FetchVideoTool(bool ask, const QString &url) = 0;
    // Starts a hidden download of the external downloader's tool; true when started.
    virtual bool FetchExternalDownloaderTool(bool ask, const QString &url) = 0;
    // Starts a hidden download of the runtime installer unless the runtime is present.
    virtual void FetchVCRuntime(const QString &url) = 0;
    // Marks a check for missing or newer modules pending and runs it (at most once per 300 ticks).
    virtual void RequestModuleCheck() = 0;
    // Replaces the plug-in name by its downloaded update and reports it.
    virtual void ApplyPluginUpdate(const QString &name) = 0;
    // Loads the video-services plug-in, replacing it first by a present update when updatePresent.
    virtual void LoadVideoServices(bool updatePresent) = 0;
    // Whether host is excluded from the download-statistics report.
    virtual bool IsExcludedFromQKTop(const QString &host) const = 0;

    // Network and identity
    // Whether a connection is up (and the configured dial-up connection, where that applies).
    virtual bool IsConnectionUp() = 0;
    // Opens the dial-up window when a dial-up connection is configured.
    virtual void StartDialUp() = 0;
    // The logged-on user's account name and domain, looked up once; left as they were on failure.
    virtual void GetLogonUser(QString &user) = 0;
    virtual void GetLogonDomain(QString &domain) = 0;
    // url with "?lng=" or "&lng=" and the interface language appended.
    virtual QString AddLanguageParam(const QString &url) const = 0;
    // Keeps the answer (6 or 7) to the same-file question for host's domain until the program ends.
    virtual void RememberSameFileAnswer(const QString &host, int answer) = 0;
    // The kept answer for host's domain; 0 when none.
    virtual int RecalledSameFileAnswer(const QString &host) const = 0;

    // Options and settings
    // Writes or removes the autostart entry of the program.
    virtual void SetAutorun(bool enable) = 0;
    // Tells the other windows and components that the options changed.
    virtual void NotifyOptionsChanged() = 0;
    // The default interface language's name.
    virtual QString GuessLanguage() const = 0;
    // Fills the shared caption tables from the language file.
    virtual void ApplyLanguage() = 0;
    // Registers a global hot key under id; false when the system refuses it.
    virtual bool RegisterGlobalHotKey(int id, int modifiers, int key) = 0;
    virtual void UnregisterGlobalHotKey(int id) = 0;
    // A text of the interface language; "" when missing.
    virtual QString LanguageText(TLanguageSection section, int id) const = 0;
    // The category tree; null while it does not exist.
    virtual TMyNodeList *Categories() const = 0;
    // The site rules; null while they do not exist.
    virtual TSitePasswordList *SitePasswords() const = 0;
    // The user's proxy servers; null while they do not exist.
    virtual TProxyList *ProxyServers() const = 0;

    // Small progress window of long listings
    // Sets it up; in count-down mode its bar shows maximum minus position.
    virtual void SetupProgressWindow(const QString &caption, const QString &label, bool countDown,
                                     int maximum) = 0;
    virtual void SetProgressWindowPosition(int position) = 0;
    virtual void CloseProgressWindow() = 0;

    // Desktop
    // Whether the modifier key is held down at this moment.
    virtual bool IsModifierKeyDown(TModifierKey key) const = 0;
    // Opens a file, folder or address with its application; false when nothing could open it.
    virtual bool OpenWithApplication(const QString &fileOrUrl, const QString &parameters) = 0;
    // Plays a sound file without waiting; errors are ignored.
    virtual void PlaySound(const QString &fileName) = 0;
    // The clipboard's text, and replacing it.
    virtual QString ClipboardText() const = 0;
    virtual void SetClipboardText(const QString &text) = 0;
    // Restores window when minimised and brings it to the front; true when it is in front now.
    virtual bool BringToFront(QObject *window) = 0;
    // Moves the pointer where it is so that the session does not count the user as idle.
    virtual void NudgeMousePointer() = 0;
};

// A question box of the downloads: the question caption, a text of the downloads' messages, buttons and
// the default that the countdown of seconds answers with.
TMessageBox DownloadQuestionBox(IMainWindowServices &window, int textID, int seconds, const QString &buttons,
                                const QString &defaultButton);

// Shows box through the main window; Cancel while there is none (during start-up, shutdown or in a tool).
int ShowMainWindowMessageBox(const TMessageBox &box);
