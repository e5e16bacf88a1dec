#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "TestFolders.h"
#include "app/ProgramWindows.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/MainF.h"
#include "mainwindow/WebPanel.h"
#include "fakes/FakeWebBrowser.h"

using Settings = std::map<QString, QString>;

class RecordingList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;

    void Schedule(bool Startup, qint32 PreferredID) override
    {
        Requests.append(QStringLiteral("Schedule(%1, %2)").arg(Startup).arg(PreferredID));
        Duties.append(QStringLiteral("Schedule at %1").arg(CoreState().TickCount));
        if (OnSchedule)
            OnSchedule();
    }
    // Runs inside each queue pass, where a real list may wait on a question.
    std::function<void()> OnSchedule;
    // The main timer's duties; a save only takes the modified mark back.
    bool SaveIfModified() override
    {
        Duties.append(QStringLiteral("SaveIfModified"));
        if (Modified)
            Duties.append(QStringLiteral("Saved"));
        Modified = false;
        return true;
    }
    bool DeleteByIDs(const QString &IDs, bool OnlyCompleted, bool DeleteFiles) override
    {
        Duties.append(QStringLiteral("DeleteByIDs(%1, %2, %3)").arg(IDs, flag(OnlyCompleted), flag(DeleteFiles)));
        return false;
    }
    void StartByIDs(const QString &IDs, bool StartNow, bool SizeOnly) override
    {
        Duties.append(QStringLiteral("StartByIDs(%1, %2, %3)").arg(IDs, flag(StartNow), flag(SizeOnly)));
    }
    void PollYtdlProgress() override { Duties.append(QStringLiteral("PollYtdlProgress")); }
    void ProcessExternalNotifications(qint64 Tick) override
    {
        Duties.append(QStringLiteral("ProcessExternalNotifications(%1)").arg(Tick));
    }
    void FreeRetiredSockets() override { Duties.append(QStringLiteral("FreeRetiredSockets")); }
    void CheckStalledDownloads() override { Duties.append(QStringLiteral("CheckStalledDownloads")); }
    void RequeueAfterModules(bool Requeue) override
    {
        Duties.append(QStringLiteral("RequeueAfterModules(%1)").arg(flag(Requeue)));
    }
    void TrimLogs(const TLogList *) override { Duties.append(QStringLiteral("TrimLogs")); }
    void TickProgressWindows() override { Duties.append(QStringLiteral("TickProgressWindows")); }
    void BackupSectionTables() override { Duties.append(QStringLiteral("BackupSectionTables")); }
    void FreeIdleTransfers() override { Duties.append(QStringLiteral("FreeIdleTransfers")); }
    void EnforceMaxDownloads() override { Duties.append(QStringLiteral("EnforceMaxDownloads")); }

    QStringList Requests;
    QStringList Duties;

private:
    static QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};

// Unless a test brings its own, the settings window is not shown: its opening is noted as a pending
// command, so that no test waits on a modal window it does not close.
class NotedOptionsWindow final : public IOptionsWindow
{
public:
    explicit NotedOptionsWindow(std::function<void(const QString &)> noted) : noted(std::move(noted)) {}
    void Execute(TProgrammOptions &, int startPage) override
    {
        if (noted)
            noted(QStringLiteral("ShowOptionsDialog(%1)").arg(startPage));
    }

private:
    std::function<void(const QString &)> noted;
};

// A program folder of its own with the installed data files, so that one-time moves and first-run
// copies touch nothing of the build; portable makes it a portable copy.
inline QString installProgram(const TestFolders &folders, bool portable)
{
    const QString programDir = folders.root() + QStringLiteral("program/");
    QDir().mkpath(programDir + QStringLiteral("Languages"));
    const QString data = QStringLiteral(TARVELO_SOURCE_DIR "/data/");
    QFile::copy(data + QStringLiteral("nodelist.xml"), programDir + QStringLiteral("nodelist.xml"));
    QFile::copy(data + QStringLiteral("Languages/English.lng"), programDir + QStringLiteral("Languages/English.lng"));
    if (portable)
        folders.writeFile(QStringLiteral("program/portable.txt"), "");
    InitAppContext(programDir + QStringLiteral("tarvelo"));
    return programDir;
}

// The languages the program ships, installed beside English in the test's program folder.
inline void installShippedLanguages()
{
    const QDir shipped(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages"));
    for (const QString &fileName : shipped.entryList({QStringLiteral("*.lng")}, QDir::Files))
        QFile::copy(shipped.filePath(fileName), AppContext().ProgramDir + QStringLiteral("Languages/") + fileName);
}

// The languages the program ships, as the settings name them.
inline const QStringList ShippedLanguageNames{QStringLiteral("English"), QStringLiteral("German"),
                                              QStringLiteral("Russian"), QStringLiteral("Ukrainian")};

// The main window built as the program builds it, over its own folders and stored settings.
class CreatedForm
{
public:
    explicit CreatedForm(const Settings &stored = {}, const QStringList &arguments = {}, bool portable = false,
                         std::function<void(TMainForm &)> loadPlugins = {},
                         std::function<void(TMainFormParts &)> moreParts = {})
    {
        programDir = installProgram(folders, portable);
        AppContext().CommandLine = arguments;
        TK4ZRegistry store = AppSettingsStore();
        for (const auto &[name, value] : stored)
            store.WriteSetting(name, value);
        TMainFormParts parts;
        parts.NewDownloadList = [this](TProgrammOptions *options) {
            auto recording = std::make_unique<RecordingList>(options);
            list = recording.get();
            return recording;
        };
        parts.LoadPlugins = [this, loadPlugins, stored](TMainForm &form) {
            creatingWhilePluginsLoad = CoreState().CreatingMainWindow;
            // The factory values caption both toolbars; these windows show the skin's own square buttons
            // unless the stored settings ask for captions.
            if (!stored.contains(QStringLiteral("UseToolButtonCaption")))
                form.ProgrammOptions->UseToolButtonCaption = false;
            if (!stored.contains(QStringLiteral("UseFTPExplorerToolButtonCaption")))
                form.ProgrammOptions->UseFTPExplorerToolButtonCaption = false;
            if (loadPlugins)
                loadPlugins(form);
        };
        if (moreParts)
            moreParts(parts);
        // Unless a test brings its own, the web panel's browser loads nothing.
        if (!parts.NewWebBrowser)
            parts.NewWebBrowser = [](QWidget *parent) { return std::make_unique<FakeWebBrowser>(parent); };
        if (!parts.NewOptionsWindow)
            parts.NewOptionsWindow = [noted = parts.PendingCommandCalled](TMainForm &, QWidget *) {
                return std::make_unique<NotedOptionsWindow>(noted);
            };
        windows = std::make_unique<TProgramWindows>(std::move(parts));
    }
    // The program's state goes back to what it was, so that tests run one after another in a process see
    // no counters or marks of the tests before them.
    ~CreatedForm()
    {
        windows.reset();
        CoreState() = savedState;
    }

    TMainForm &form() const { return windows->mainForm(); }
    QString setting(const QString &name) const { return AppSettingsStore().ReadSetting(name); }

    TCoreState savedState = CoreState();
    TestFolders folders;
    QString programDir;
    RecordingList *list = nullptr;
    bool creatingWhilePluginsLoad = false;
    std::unique_ptr<TProgramWindows> windows;
};

// The program's own list of downloads in place of the recording one, for flows against real servers.
inline void useRealDownloadList(TMainFormParts &parts)
{
    parts.NewDownloadList = [](TProgrammOptions *options) { return std::make_unique<TDownloadFileList>(options); };
}

// The first visible top-level window of the type; null without one.
template <typename Window>
Window *visibleWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Window *>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// The addresses the web panel's fake browser was sent to, oldest first; none before the panel was made.
inline QStringList webPages(const TMainForm &form)
{
    QStringList pages;
    if (const auto *browser = dynamic_cast<const FakeWebBrowser *>(form.WebPanel->Browser()))
        for (const TWebRequest &request : browser->Requests)
            pages.append(request.URL);
    return pages;
}

// A download appended to the form's list; its address names it "file<id>.bin".
inline TDownloadFileData &addDownload(TMainForm &form, qint32 nodeID = 1, quint8 state = StatePaused)
{
    TDownloadFileList &list = *form.DownloadList;
    auto record =
        std::make_unique<TDownloadFileData>(int(list.Items.size()), &list, form.ProgrammOptions.get(), false);
    record->ID = list.NextID++;
    record->SetURL(QStringLiteral("http://127.0.0.1/file%1.bin").arg(record->ID));
    record->NodeID = nodeID;
    record->State = state;
    list.Items.push_back(std::move(record));
    list.ItemsChanged();
    return *list.Items.back();
}

// Selects exactly these rows of the download list.
inline void selectRows(TMainForm &form, const QList<int> &rows)
{
    form.DownloadView->ListView->clearSelection();
    for (const int row : rows)
        form.DownloadView->ListView->selectionModel()->select(form.DownloadView->DownloadRows->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

inline QList<int> selectedRows(const TMainForm &form)
{
    QList<int> rows;
    for (const QModelIndex &index : form.DownloadView->ListView->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The download ids of the rows, top to bottom.
inline QList<qint32> rowIDs(const TMainForm &form)
{
    QList<qint32> ids;
    for (int row = 0; row < form.DownloadView->DownloadRows->rowCount(); ++row)
        ids.append(form.DownloadView->DownloadRows->RowDownloadID(row));
    return ids;
}

// Shows the form's downloads and selects those given, the first one current; the update handlers run as
// the selection changes.
inline void selectDownloads(TMainForm &form, const QList<const TDownloadFileData *> &downloads)
{
    form.RefreshDownloadRows();
    QString ids;
    for (const TDownloadFileData *download : downloads)
        ids += QString::number(download->ID) + u' ';
    form.DownloadView->ListView->clearSelection();
    form.DownloadView->ReselectIDs(ids);
    if (!downloads.isEmpty())
        form.DownloadView->ListView->selectionModel()->setCurrentIndex(form.DownloadView->DownloadRows->index(downloads.first()->RowIndex, 0),
                                                         QItemSelectionModel::NoUpdate);
}
