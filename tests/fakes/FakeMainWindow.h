/*
 * Stands in for the main window while other code is tested. A test fills the public fields with
 * state and answers, then runs the code; the inline overrides mostly either hand a field back or
 * put their name and arguments into the log inherited from CallRecorder, without doing the work.
 * Fields are read at the moment of the call, so a test can change one midway, for instance from a
 * hook that runs while a row is updated. The clipboard and the same-file answers are kept as state
 * instead: what is written there is what the next query reads.
 */
#pragma once

#include <QList>
#include <QMap>
#include <functional>
#include <optional>

#include "fakes/CallRecorder.h"
#include "services/MainWindowServices.h"

// A main window that records every call and answers from a script.
class FakeMainWindow final : public IMainWindowServices, public CallRecorder
{
public:
    // Answers of the next message boxes and link questions, taken in order; once used up, a box answers
    // with its default button (as when its countdown runs out).
    QList<int> MessageBoxAnswers;
    // Answers of the next overwrite questions (once used up: Cancel) and password boxes (then: none).
    QList<TOverwriteAnswer> OverwriteAnswers;
    QStringList PasswordAnswers;
    // Ticks the "don't ask again" box of the next ShowMessageBoxDontAsk calls.
    bool TickDontAskBox = false;
    // The link the user leaves in AskAboutIgnoredURL; unset leaves it unchanged.
    std::optional<QString> EditedIgnoredLink;
    // Runs while a message box of ShowMessageBox, ShowMessageBoxOnce or ShowMessageBoxDontAsk is open.
    std::function<void(const TMessageBox &)> WhileMessageBoxOpen;
    // Runs as a download's row is updated.
    std::function<void(int row)> WhileUpdatingRow;

    // These view fields are plain state that the const queries below return as they are, without a
    // log entry, so reading them cannot disturb a test that compares the recorded calls.
    int ShowingCategory = 1;
    bool HistoryView = false;
    THistoryInterface *History = nullptr; // the history file the records write; none by default
    // Both width lists start empty, so code that asks for column widths sees no columns until a
    // test fills them.
    QList<int> DownloadColumns;
    QList<int> LogColumns;
    bool LogTabsEnabled = true;

    // StartDialUp only logs its call and leaves this flag alone. A test that needs the line to
    // come up after dialling has to set it itself.
    bool ConnectionUp = true;
    QString LogonUser;     // empty: the lookup fails
    QString LogonDomain;   // empty: the lookup fails
    QString Mp3TagName;    // what Mp3NameFromTags reads from any file
    QString PlaylistToken; // the continuation token ImportUrls answers
    // When set, ImportUrls answers the token it reads from the imported file, as the real import does.
    std::function<QString(const QString &file)> PlaylistTokenOf;
    bool ToolFetchStarts = false;
    bool ConverterRuns = true; // what RunConverter answers
    // Filled by RememberSameFileAnswer, or by a test beforehand to play an answer given earlier. A
    // second answer for the same host replaces the first.
    QMap<QString, int> SameFileAnswers; // by host
    QString Language = QStringLiteral("English");
    bool HotKeysRegister = true;
    // Texts by section and id; a missing one reads "<section>.<id>".
    QMap<QPair<int, int>, QString> LanguageTexts;
    // These three are borrowed: the class holds plain pointers and declares no destructor, so
    // whoever sets them keeps ownership and must keep the objects alive as long as the code under
    // test may ask for them. While unset, the matching queries return null.
    TMyNodeList *CategoryTree = nullptr;
    TSitePasswordList *SiteRules = nullptr;
    TProxyList *Proxies = nullptr;

    bool AltHeld = false;
    bool CtrlHeld = false;
    bool ShiftHeld = false;
    bool OpenSucceeds = true;
    // Takes the place of the desktop's clipboard, so a test neither depends on what the user last
    // copied nor overwrites it.
    QString Clipboard;
    bool InFront = true;

    // The answer of a box's default button keyword.
    static int answerOfButton(const QString &keyword);

    int ShowMessageBox(const TMessageBox &box) override;
    int ShowMessageBoxOnce(int messageId, const TMessageBox &box) override;
    int ShowMessageBoxDontAsk(const TMessageBox &box, const QString &checkBoxCaption, bool &askAgain,
                              bool askAgainIsOption) override;
    int AskAboutIgnoredURL(const TMessageBox &box, QString &link) override;

    void RefreshDownloadRows() override { record(QStringLiteral("RefreshDownloadRows")); }
    // The call is logged before the hook runs, so a hook that looks at the log already finds this
    // update there. The hook gets the row but not the repaint flag, which can be checked only in
    // the log.
    void UpdateDownloadRow(int row, bool repaint) override
    {
        record(QStringLiteral("UpdateDownloadRow"), row, repaint);
        // Calling an empty std::function throws std::bad_function_call, so the hook is tested
        // first; most tests can leave it unset.
        if (WhileUpdatingRow)
            WhileUpdatingRow(row);
    }
    void SelectDownloadRow(int row, bool skipInHistoryView, bool clearSelection) override;
    // Saving and restoring are logged only, and no selection is stored between them. A test can
    // check that the two calls are paired and in order, but not which row comes back.
    void SaveSelectedDownload() override { record(QStringLiteral("SaveSelectedDownload")); }
    void RestoreSelectedDownload() override { record(QStringLiteral("RestoreSelectedDownload")); }
    void RequestListRefresh() override { record(QStringLiteral("RequestListRefresh")); }
    void RepaintSectionsIfSelected(const TDownloadFileData *record) override;
    void SortByDateAddedActionExecute() override { record(QStringLiteral("SortByDateAddedActionExecute")); }
    void AppendLogItem(const TDownloadFileData *record, const TLogItem &item) override;
    void RefreshLogTabs(const TDownloadFileData *record) override
    {
        // The parameter is also called record and hides the inherited method of that name, so the
        // call has to go through this.
        this->record(QStringLiteral("RefreshLogTabs"), record);
    }
    void ShowTrayBalloon(const QString &title, const QString &text, int iconKind, int seconds) override;
    void QueueEventSound(int event) override { record(QStringLiteral("QueueEventSound"), event); }
    void CheckAllDone() override { record(QStringLiteral("CheckAllDone")); }
    // Null by default, which stands for a window without a history file. The pointer is borrowed,
    // like the lists above.
    THistoryInterface *HistoryFile() override { return History; }
    void AddHistoryRow(const QString &fileName, const QString &url, const QString &description, qint64 size,
                       TDateTime dateAdded, TDateTime dateDone) override;
    void ReplaceHistoryRow(const QString &url, const QString &oldFileName, const QString &newFileName,
                           qint64 size) override;
    int ShowZipContents(TDownloadFileData *record) override;
    void TestZIPAction() override { record(QStringLiteral("TestZIPAction")); }
    TOverwriteAnswer AskOverwrite(const QString &text) override;
    QString AskPassword(const QString &caption, const QString &text) override;
    int ShowingCategoryID() const override { return ShowingCategory; }
    bool IsHistoryView() const override { return HistoryView; }
    QList<int> DownloadColumnWidths() const override { return DownloadColumns; }
    QList<int> LogColumnWidths() const override { return LogColumns; }
    bool IsLogTabControlEnabled() const override { return LogTabsEnabled; }

    QString SizeToText(int decimalsMbGb, int decimalsKb, qint64 bytes) const override;
    void ShowInExplorer(const QString &path) override { record(QStringLiteral("ShowInExplorer"), path); }
    void RunFile(const QString &file, const QString &parameters) override;
    void RunAntivirus(const QString &fileName) override { record(QStringLiteral("RunAntivirus"), fileName); }
    QString ImportUrls(const QString &file, const QString &text, TDownloadFileData *record,
                       const QString &keyword, int value, const QString &parameters) override;
    // The import is noted but not carried out, so no downloads appear as a result of this call.
    void QueueListImport(const QString &fileName) override
    {
        record(QStringLiteral("QueueListImport"), fileName);
    }
    void ReportMissingProgram(const QString &name) override { record(QStringLiteral("ReportMissingProgram"), name); }
    bool RunConverter(const QString &fileName, const QString &extraArguments, int quality, int mode,
                      int downloadId) override;
    // Returns at once despite its name: only the download's id is logged, and no converter report
    // is awaited or produced.
    void AwaitConverterReport(qint32 downloadId) override
    {
        record(QStringLiteral("AwaitConverterReport"), downloadId);
    }
    QString Mp3NameFromTags(const QString &fileName) override;
    void WriteMp3TagsFromName(const QString &fileName) override;
    bool FetchVideoTool(bool ask, const QString &url) override;
    bool FetchExternalDownloaderTool(bool ask, const QString &url) override;
    void FetchVCRuntime(const QString &url) override { record(QStringLiteral("FetchVCRuntime"), url); }
    void RequestModuleCheck() override { record(QStringLiteral("RequestModuleCheck")); }
    void ApplyPluginUpdate(const QString &name) override
    {
        record(QStringLiteral("ApplyPluginUpdate"), name);
    }
    void LoadVideoServices(bool updatePresent) override;
    // No file name counts as excluded, so code that asks here takes its ordinary path. There is no
    // field to change this answer.
    bool IsExcludedFromQKTop(const QString &) const override { return false; }

    bool IsConnectionUp() override { return ConnectionUp; }
    void StartDialUp() override { record(QStringLiteral("StartDialUp")); }
    void GetLogonUser(QString &user) override;
    void GetLogonDomain(QString &domain) override;
    QString AddLanguageParam(const QString &url) const override;
    void RememberSameFileAnswer(const QString &host, int answer) override { SameFileAnswers[host] = answer; }
    // A host without a stored answer yields 0, because QMap::value returns a default-made int. A
    // stored 0 therefore looks the same as no answer: after RememberSameFileAnswer("a", 2), "a"
    // gives 2 and "b" gives 0.
    int RecalledSameFileAnswer(const QString &host) const override { return SameFileAnswers.value(host); }

    void SetAutorun(bool enable) override { record(QStringLiteral("SetAutorun"), enable); }
    void NotifyOptionsChanged() override { record(QStringLiteral("NotifyOptionsChanged")); }
    QString GuessLanguage() const override { return Language; }
    void ApplyLanguage() override { record(QStringLiteral("ApplyLanguage")); }
    bool RegisterGlobalHotKey(int id, int modifiers, int key) override;
    void UnregisterGlobalHotKey(int id) override { record(QStringLiteral("UnregisterGlobalHotKey"), id); }
    QString LanguageText(TLanguageSection section, int id) const override;
    TMyNodeList *Categories() const override { return CategoryTree; }
    TSitePasswordList *SitePasswords() const override { return SiteRules; }
    TProxyList *ProxyServers() const override { return Proxies; }

    void SetupProgressWindow(const QString &caption, const QString &label, bool countDown,
                             int maximum) override;
    void SetProgressWindowPosition(int position) override;
    void CloseProgressWindow() override { record(QStringLiteral("CloseProgressWindow")); }

    bool IsModifierKeyDown(TModifierKey key) const override;
    bool OpenWithApplication(const QString &fileOrUrl, const QString &parameters) override;
    void PlaySound(const QString &fileName) override { record(QStringLiteral("PlaySound"), fileName); }
    QString ClipboardText() const override { return Clipboard; }
    // Not logged; a test checks the copied text through Clipboard, which holds just the latest
    // one.
    void SetClipboardText(const QString &text) override { Clipboard = text; }
    bool BringToFront(QObject *window) override;
    void NudgeMousePointer() override { record(QStringLiteral("NudgeMousePointer")); }

private:
    int nextAnswer(const QString &defaultButton);
};
