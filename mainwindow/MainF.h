#pragma once

#include <QMainWindow>

#include "mainwindow/IMainForm.h"
#include "platform/HandOverFrame.h"
#include "services/MainWindowServices.h"

// The main window. It is AppContext().MainWindow and MainForm from the start of its construction to
// the end of its destruction. Its methods live in one source file per role (MainMessageBoxes.cpp,
// MainListView.cpp, MainDesktop.cpp, ...).
class TMainForm final : public QMainWindow, public IMainWindowServices, public IMainForm
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Handles a registered message that another process handed over; its result goes back to the
    // sender when it asked for one.
    int DefaultHandler(const THandOverFrame &frame);

    // IMainForm
    bool CanCloseNow() const override;
    void ExitActionExecute() override;
    bool MainWindowShown() const override;

    // Message boxes
    int ShowMessageBox(const TMessageBox &box) override;
    int ShowMessageBoxOnce(int messageId, const TMessageBox &box) override;
    int ShowMessageBoxDontAsk(const TMessageBox &box, const QString &checkBoxCaption, bool &askAgain,
                              bool askAgainIsOption) override;
    int AskAboutIgnoredURL(int icon, const QString &caption, QString &link, int countdownSeconds,
                           const QString &text) override;
    bool IsMessageBoxOpen() const override;

    // List view and history view
    void RefreshDownloadRows() override;
    void UpdateDownloadRow(int row, bool repaint) override;
    void SelectDownloadRow(int row, bool skipInHistoryView, bool clearSelection) override;
    void SaveSelectedDownload() override;
    void RestoreSelectedDownload() override;
    void RequestListRefresh() override;
    void RepaintSectionsIfSelected(const TDownloadFileData *record) override;
    void SortByDateAddedActionExecute() override;
    int ShowingCategoryID() const override;
    bool IsHistoryView() const override;
    QList<int> DownloadColumnWidths() const override;
    void AddHistoryRow(const QString &fileName, const QString &url, const QString &description, qint64 size,
                       TDateTime dateAdded, TDateTime dateDone) override;

    // Log panel
    void AppendLogItem(const TDownloadFileData *record, const TLogItem &item) override;
    void RefreshLogTabs() override;
    QList<int> LogColumnWidths() const override;
    bool IsLogTabControlEnabled() const override;

    // Notices, sounds and the all-done detector
    void ShowTrayBalloon(const QString &title, const QString &text, int iconKind, int seconds) override;
    void QueueEventSound(int event) override;
    void CheckAllDone() override;

    // Files, folders, archives and programs
    QString SizeToText(int decimalsMbGb, int decimalsKb, qint64 bytes) const override;
    void ShowInExplorer(const QString &path) override;
    void RunFile(const QString &file, const QString &parameters) override;
    bool UpdateSetupInteractive() const override;
    void RunAntivirus(const QString &fileName) override;
    int ShowZipContents(TDownloadFileData *record) override;
    void TestZIPAction() override;
    QString ImportUrls(const QString &file, const QString &text, TDownloadFileData *record,
                       const QString &keyword, int value, const QString &parameters) override;
    void QueueListImport(const QString &fileName) override;

    // Tool programs, converter and modules
    bool FindConverter(QString &path, int mode) override;
    void RunConverter(const QString &fileName, const QString &extraArguments, int quality, int mode,
                      int downloadId) override;
    QString Mp3NameFromTags(const QString &fileName) override;
    void WriteMp3TagsFromName(const QString &fileName) override;
    bool FetchVideoTool(bool ask, const QString &url) override;
    bool FetchExternalDownloaderTool(bool ask, const QString &url) override;
    void FetchVCRuntime(const QString &url) override;
    void RequestModuleCheck() override;
    void ApplyPluginUpdate(const QString &name) override;
    void LoadVideoServices(bool updatePresent) override;
    bool IsExcludedFromQKTop(const QString &host) const override;

    // Network and identity
    bool IsConnectionUp() override;
    void StartDialUp() override;
    void GetLogonUser(QString &user) override;
    void GetLogonDomain(QString &domain) override;
    QString AddLanguageParam(const QString &url) const override;
    void RememberSameFileAnswer(const QString &host, int answer) override;
    int RecalledSameFileAnswer(const QString &host) const override;

    // Options, language and hot keys
    void SetAutorun(bool enable) override;
    void NotifyOptionsChanged() override;
    QString GuessLanguage() const override;
    QStringList ListLanguages() const override;
    void ApplyLanguage() override;
    bool RegisterGlobalHotKey(int id, int modifiers, int key) override;
    void UnregisterGlobalHotKey(int id) override;
    QString LanguageText(TLanguageSection section, int id) const override;
    TMyNodeList *Categories() const override;
    TSitePasswordList *SitePasswords() const override;

    // Small progress window
    void SetupProgressWindow(const QString &caption, const QString &label, bool countDown,
                             int maximum) override;
    void SetProgressWindowPosition(int position) override;

    // Desktop
    int PixelsPerInch() const override;
    bool IsModifierKeyDown(TModifierKey key) const override;
    bool OpenWithApplication(const QString &fileOrUrl, const QString &parameters) override;
    void PlaySound(const QString &fileName) override;
    QString ClipboardText() const override;
    void SetClipboardText(const QString &text) override;
    bool BringToFront(QObject *window) override;
    void NudgeMousePointer() override;
};
