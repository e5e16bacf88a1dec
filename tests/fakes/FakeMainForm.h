/*
 * Stands in for IMainForm so that code under test runs without a real main window. Most commands
 * go through record under their own name, while plain queries return a field, a null or an empty
 * value and leave no record. A test fills the public fields, hands the object over, then reads
 * back the recorded calls and the fields that setters changed. Pointer fields are borrowed:
 * nothing here creates or deletes what they point to. Function fields are hooks that run inside
 * the call, after any recording, so a test can act at that moment as the user would.
 */
#pragma once

#include <QMap>
#include <QPair>
#include <functional>
#include <utility>

#include "downloads/DownloadFileData.h"
#include "downloads/LogList.h"
#include "fakes/CallRecorder.h"
#include "fakes/FakeDialogPickers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "dialogs/AddWindows.h"
#include "widgets/HandOverValues.h"
#include "widgets/IMainForm.h"
#include "widgets/UrlOptionTags.h"

// A main window for the dialogs' and the integration layer's tests, handed to the window under test:
// records every call and answers from its fields.
class FakeMainForm final : public IMainForm, public CallRecorder
{
public:
    FakeMainForm() = default;
    // Copying is off, and declaring these also suppresses moving, so the test and the window under
    // test work on one object and its record cannot split in two.
    FakeMainForm(const FakeMainForm &) = delete;
    FakeMainForm &operator=(const FakeMainForm &) = delete;

    bool CloseAllowed = true;
    // Must be set by a test whose code reaches the options, or the settings store.
    TProgrammOptions *ProgrammOptions = nullptr;
    // SettingsStore dereferences this without a check, so it must be set before that call.
    // ReadSetting accepts null and then answers with an empty string.
    TK4ZRegistry *Settings = nullptr;
    // Texts by section and id; a missing one is "".
    QMap<QPair<TLanguageSection, int>, QString> LanguageTexts;

    bool CanCloseNow() const override { return CloseAllowed; }
    void ExitActionExecute() override { record(QStringLiteral("ExitActionExecute")); }
    TProgrammOptions &Options() override { return *ProgrammOptions; }
    QString LanguageText(TLanguageSection section, int id) const override
    {
        // Section and id together form the key, so one id can carry different texts in two
        // sections. The lookup adds nothing to the map.
        return LanguageTexts.value({section, id});
    }
    void ContentsActionExecute() override { record(QStringLiteral("ContentsActionExecute")); }
    QStringList Languages;
    QStringList ListLanguages() const override { return Languages; }
    // No language's file holds a text.
    std::unique_ptr<TLanguage> InstalledLanguage(const QString &) const override { return std::make_unique<TLanguage>(); }
    // What the user does in the options window.
    std::function<void(int page)> WhileOptionsShown;
    // Returns only after the hook has finished, as a modal dialog would. With no hook the window
    // counts as closed without a change.
    void ShowOptionsDialog(int page) override
    {
        record(QStringLiteral("ShowOptionsDialog"), page);
        // Calling an empty std::function throws std::bad_function_call, so an unset hook has to be
        // skipped.
        if (WhileOptionsShown)
            WhileOptionsShown(page);
    }
    void ResetScheduler() override { record(QStringLiteral("ResetScheduler")); }
    // Pickers hands out this same object on every call, so answers set here beforehand reach the
    // code under test, and what it asked can be looked up here afterwards.
    FakeDialogPickers PickersFake;
    IDialogPickers &Pickers() override { return PickersFake; }

    bool ConverterPresent = false;
    // The unnamed first parameter is not written: the caller's string keeps its old value even
    // when ConverterPresent makes the answer true.
    bool FindConverter(QString &, int mode) override
    {
        record(QStringLiteral("FindConverter"), mode);
        return ConverterPresent;
    }

    qint32 ShownCategory = 1;
    bool DownloadSuffixPending = false;
    bool FirstFolderHistoryLoad = true;
    bool CatchingUrls = false;
    QString Skins = QStringLiteral("/program/Skins/");
    qint32 CategoryForNewDownload() const override { return ShownCategory; }
    // Reading the flag also clears it. If a test sets it to true, the first call returns true and
    // the next returns false until the test sets it again.
    bool TakeDownloadSuffixPending() override { return std::exchange(DownloadSuffixPending, false); }
    // Works the same way, but starts out true: a fresh object reports the first load once without
    // any preparation.
    bool TakeFirstFolderHistoryLoad() override { return std::exchange(FirstFolderHistoryLoad, false); }
    bool CatchUrlsOpen() const override { return CatchingUrls; }
    // Leaves no record. The new state shows in CatchingUrls and in what CatchUrlsOpen answers from
    // then on.
    void SetCatchUrlsOpen(bool open) override { CatchingUrls = open; }
    QString SkinsFolder() const override { return Skins; }
    const TSkinImages *SkinInUse() const override { return nullptr; }
    // What AddCategory and EditCategory answer; no answer: cancelled.
    std::function<qint32(qint32 parentID)> AddedCategory;
    int EditResult = 2;
    // Without a function the parent's own id comes back, which stands for a cancelled window:
    // AddCategory(7) returns 7. A function that returns 12 plays the user who created category 12.
    qint32 AddCategory(qint32 parentID) override
    {
        record(QStringLiteral("AddCategory"), parentID);
        return AddedCategory ? AddedCategory(parentID) : parentID;
    }
    int EditCategory(qint32 id, bool fromAddWindow) override
    {
        record(QStringLiteral("EditCategory"), id, fromAddWindow);
        return EditResult;
    }
    void RebuildCategoryTree(qint32 selectID) override { record(QStringLiteral("RebuildCategoryTree"), selectID); }
    void SelectCategoryNode(qint32 id) override { record(QStringLiteral("SelectCategoryNode"), id); }
    // Handed out as it is, so downloads that the code under test adds or removes change the test's
    // own list. It stays null until a test sets it.
    TDownloadFileList *Downloads = nullptr;
    TDownloadFileList *DownloadFileList() override { return Downloads; }
    void ConfirmDownloadWholeFile(TDownloadFileData *download) override
    {
        // Records the id instead of the pointer, so the entry can still be compared after the
        // download is deleted. A null download is recorded as 0.
        record(QStringLiteral("ConfirmDownloadWholeFile"), download ? download->ID : 0);
    }
    // The answers from here to AdjustToolBar are fixed. Code under test therefore follows its path
    // for a main window with no commands, skinned tool bars or font of its own, and a test cannot
    // vary this through a field.
    TDownloadFileData *FastUpdateDownload() const override { return nullptr; }
    std::optional<QFont> MainWindowFont() const override { return std::nullopt; }
    QAction *HelpContentsCommand() override { return nullptr; }
    QAction *HomePageCommand() override { return nullptr; }
    QAction *AboutCommand() override { return nullptr; }
    QAction *OptionsCommand() override { return nullptr; }
    QAction *SiteManagerCommand() override { return nullptr; }
    QToolBar *NewSkinnedToolBar(QWidget *) override { return nullptr; }
    int SkinnedButtonSide() const override { return 0; }
    bool ExplorerToolButtonCaptions() const override { return false; }
    QIcon SkinnedToolButtonIcon(int) const override { return {}; }
    int AdjustToolBar(QWidget *) override { return 2; }
    bool LanguageLoaded() const override { return false; }
    bool AutoUpdateCheckRunning() const override { return false; }
    bool ModuleCheckAsked() const override { return false; }
    TK4ZRegistry &SettingsStore() override { return *Settings; }
    QString YtDlpProgram() const override { return {}; }
    QString Aria2cProgram() const override { return {}; }
    // The text of id in whichever section holds it.
    QString MainText(int id) const override
    {
        // QMap iterates in key order, section first, so when several sections hold the id, the
        // lowest section wins. With id 40 stored as "Open" in section 1 and as "Save" in section
        // 3, MainText(40) gives "Open".
        for (auto text = LanguageTexts.cbegin(); text != LanguageTexts.cend(); ++text)
            if (text.key().second == id)
                return text.value();
        return {};
    }
    // Gives the pointer itself, so null can pass for options that are not loaded yet. Options()
    // dereferences the same field and needs it set.
    const TProgrammOptions *LoadedOptions() const override { return ProgrammOptions; }
    QAction *OpenFolderCommand() override { return nullptr; }

    QString OwnClipboardText;
    QString PendingDeleteIDs;
    bool PendingDeleteWithFiles = false;
    // Kept in the field instead of the record, so just the last text can be seen. The system
    // clipboard is not touched.
    void SetOwnClipboardText(const QString &text) override { OwnClipboardText = text; }
    void UpdateClipboardMonitor(bool enable) override { record(QStringLiteral("UpdateClipboardMonitor"), enable); }
    // Runs as ClearInputHistories is called.
    std::function<void(const QString &names)> WhileClearingInputHistories;
    void ClearInputHistories(const QString &names) override
    {
        record(QStringLiteral("ClearInputHistories"), names);
        if (WhileClearingInputHistories)
            WhileClearingInputHistories(names);
    }
    bool HistoryRemains = false;
    // The answer does not depend on the argument: with HistoryRemains set, even a call to delete
    // everything reports true.
    bool DeleteHistoryRange(bool all) override
    {
        record(QStringLiteral("DeleteHistoryRange"), all);
        return HistoryRemains;
    }
    // What ExportSettings and ImportSettings answer.
    bool SettingsCopied = true;
    // No file is written. Export and import share SettingsCopied, so a test in which one succeeds
    // and the other fails has to change the field between the two calls.
    bool ExportSettings(const QString &flags, const QString &folder) override
    {
        record(QStringLiteral("ExportSettings"), flags, folder);
        return SettingsCopied;
    }
    bool ImportSettings(const QString &flags, const QString &folder) override
    {
        record(QStringLiteral("ImportSettings"), flags, folder);
        return SettingsCopied;
    }
    void SetPendingDeleteWithFiles(bool withFiles) override { PendingDeleteWithFiles = withFiles; }
    // Each id is followed by a space, the last one too: 4 and then 17 leave "4 17 ". Repeated ids
    // are kept, and nothing here empties the string.
    void AddPendingDeleteID(qint32 id) override { PendingDeleteIDs += QString::number(id) + u' '; }

    // What PreviewDownload answers; a call that is no query is recorded. WhilePreviewQueried runs inside
    // every call.
    bool Playable = false;
    QString PlayerCaption;
    std::function<void()> WhilePreviewQueried;
    bool PreviewDownload(qint32 id, QString &playerCaption, bool queryOnly) override
    {
        // A query leaves no entry, so the record counts the previews really started, however often
        // the code asks whether one is possible.
        if (!queryOnly)
            record(QStringLiteral("PreviewDownload"), id);
        // Runs before the caption and the answer are read, so the hook can still change both for
        // this very call.
        if (WhilePreviewQueried)
            WhilePreviewQueried();
        // Filled in even when Playable is false, so the caller's string is overwritten on every
        // call.
        playerCaption = PlayerCaption;
        return Playable;
    }

    void ShowDownloadLog(qint32 id) override { record(QStringLiteral("ShowDownloadLog"), id); }
    // The open command's caption and hint name the file they were asked for.
    void GetOpenCaptions(const QString &fileName, QString &caption, QString &hint) const override
    {
        caption = QStringLiteral("Open ") + fileName;
        hint = QStringLiteral("Opens ") + fileName;
    }
    // Whether EnableCompleteBalloonOnce turns the balloon on, as the main window's does the first time.
    bool CompleteBalloonFirstTime = false;
    void EnableCompleteBalloonOnce() override
    {
        record(QStringLiteral("EnableCompleteBalloonOnce"));
        // CompleteBalloonFirstTime stays set, so each further call switches the option on again. A
        // test that wants a later call to change nothing clears the flag in between. Without
        // options the call is just recorded.
        if (CompleteBalloonFirstTime && ProgrammOptions)
            ProgrammOptions->BaloonTrayDownloadComplete = true;
    }
    void RevealDownload(qint32 id) override { record(QStringLiteral("RevealDownload"), id); }
    void OpenReadCommentsPage(qint32 id) override { record(QStringLiteral("OpenReadCommentsPage"), id); }
    void OpenFindMirrorsPage(qint32 id) override { record(QStringLiteral("OpenFindMirrorsPage"), id); }
    void OpenAddCommentPage(qint32 id) override { record(QStringLiteral("OpenAddCommentPage"), id); }
    void SearchSameFile(qint32 id) override { record(QStringLiteral("SearchSameFile"), id); }
    bool PassLinkToOpenQuestion(const QString &url) override
    {
        record(QStringLiteral("PassLinkToOpenQuestion"), url);
        // Tells the caller that no open question took the link, so it goes on to handle the link
        // itself.
        return false;
    }
    void OpenFindMirrorsPageForUrl(const QString &url) override
    {
        record(QStringLiteral("OpenFindMirrorsPageForUrl"), url);
    }
    void SearchOnSite(const QString &query, int category) override
    {
        record(QStringLiteral("SearchOnSite"), query, category);
    }
    // What AddMirrorsFromOptions answers.
    bool MirrorsFromOptionsTaken = false;
    bool AddMirrorsFromOptions(const QString &url, const QString &tags) override
    {
        record(QStringLiteral("AddMirrorsFromOptions"), url, tags);
        return MirrorsFromOptionsTaken;
    }
    QMenu *MapMenu = nullptr;
    QMenu *SectionMapMenu() override { return MapMenu; }
    TBannerList *BannerList = nullptr;
    // Derived from the pointer, so this answer and Banners() cannot disagree: a null list means no
    // banners are shown.
    bool ShowBanners() const override { return BannerList; }
    TBannerList *Banners() override { return BannerList; }
    void SaveLinesToLogFile(const QStringList &lines, const QString &defaultName) override
    {
        record(QStringLiteral("SaveLinesToLogFile"), lines, defaultName);
    }
    void ShowHelpTopic(const QString &topic) override { record(QStringLiteral("ShowHelpTopic"), topic); }
    void AddUrlFromSiteExplorer(const QString &url, const QString &user, const QString &password) override
    {
        record(QStringLiteral("AddUrlFromSiteExplorer"), url, user, password);
    }
    void PostCatchList(int context) override { record(QStringLiteral("PostCatchList"), context); }
    // The log's entry count is recorded with the name.
    void SaveLogToFile(const TLogList &log, const QString &defaultName) override
    {
        // Just the number of entries is kept, not their texts. The cast gives the recorded value
        // one fixed integer type, whatever size() returns.
        record(QStringLiteral("SaveLogToFile"), qint64(log.Items.size()), defaultName);
    }

    THandOverValues Values;
    // A real TAddWindows, not a fake. ShowPluginProperties below passes its call on to it, so the
    // result depends on the state of this object and not on a scripted answer.
    TAddWindows Windows;
    THandOverValues &HandOverValues() override { return Values; }
    // Runs the real parser with 0 as its third argument. The leading :: is required: inside the
    // class this method's name hides the free function, and the three-argument call would not
    // compile.
    void ParseUrlOptions(const QString &tags, TUrlOptions &options) override { ::ParseUrlOptions(tags, options, 0); }
    TAddWindows &AddWindows() override { return Windows; }
    bool ShowPluginProperties(TDownloadFileData *download) override { return Windows.ShowPluginProperties(download); }

    // The plug-in host commands'.
    TMyNodeList *CategoryNodes = nullptr;
    TMyNodeList *Categories() const override { return CategoryNodes; }
    // Gives the plain byte count, so 1536 becomes "1536". Expected texts then do not depend on
    // units, rounding or locale.
    QString SizeToText(int, int, qint64 bytes) const override { return QString::number(bytes); }
    void NotifyOptionsChanged() override { record(QStringLiteral("NotifyOptionsChanged")); }
    IRemoteAccess *RemoteAccess = nullptr;
    IRemoteAccess *Ras() override { return RemoteAccess; }
    void InitDialUp() override { record(QStringLiteral("InitDialUp")); }
    QString ReadSetting(const QString &name) override { return Settings ? Settings->ReadSetting(name) : QString(); }
    void StartAllDownloads() override { record(QStringLiteral("StartAllDownloads")); }
    void StopAllDownloads() override { record(QStringLiteral("StopAllDownloads")); }
    void StartCategoryDownloads(qint32 categoryID, bool withSubcategories) override
    {
        record(QStringLiteral("StartCategoryDownloads"), categoryID, withSubcategories);
    }
    void StopCategoryDownloads(qint32 categoryID, bool withSubcategories) override
    {
        record(QStringLiteral("StopCategoryDownloads"), categoryID, withSubcategories);
    }
    void ChooseSpeedMode(int mode) override { record(QStringLiteral("ChooseSpeedMode"), mode); }
    void ChangeMaxDownloads(qint32 limit) override { record(QStringLiteral("ChangeMaxDownloads"), limit); }
    // Set by the test and not counted from Downloads, so the two can differ unless the test keeps
    // them in step.
    int Active = 0;
    int Seeding = 0;
    int ActiveDownloads() const override { return Active; }
    int SeedingDownloads() const override { return Seeding; }
    int DispatchHandOverFrame(const THandOverFrame &) override
    {
        // Notes just that a frame arrived. Its contents are not recorded, and the reply is 0 for
        // every frame.
        record(QStringLiteral("DispatchHandOverFrame"));
        return 0;
    }
    void DialEntry(const QString &entry, int attempts, int pauseSeconds) override
    {
        record(QStringLiteral("DialEntry"), entry, attempts, pauseSeconds);
    }
    // Merely recorded: the test process goes on running.
    void ExitAtNextTick() override { record(QStringLiteral("ExitAtNextTick")); }

    // The integration services'.
    TPluginManager *Plugins() override { return nullptr; }
    TVideoServices *VideoServicesLibrary() override { return nullptr; }
    TMyBaloonHint *TrayNotices() override { return nullptr; }
    bool VideoPreviewRecent() const override { return false; }
    void QueueStatisticsReport(qint32 downloadID) override
    {
        record(QStringLiteral("QueueStatisticsReport"), downloadID);
    }
    // FakeIntegration records this call and the three after it under the same names, but in its
    // own record. Which object holds the entry shows which layer was called.
    void RunPendingUpdateCheck() override { record(QStringLiteral("RunPendingUpdateCheck")); }
    void ProcessUpdateReply(bool showNotices) override { record(QStringLiteral("ProcessUpdateReply"), showNotices); }
    void ProcessNewsFile() override { record(QStringLiteral("ProcessNewsFile")); }
    void HideUpdateCheckWindow() override { record(QStringLiteral("HideUpdateCheckWindow")); }
};
