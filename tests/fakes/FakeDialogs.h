#pragma once

#include <functional>

#include "fakes/CallRecorder.h"
#include "services/DialogServices.h"

// The program's dialogs, recording every call (the per-download windows' calls too, as
// "ProgressWindow.SetState(...)") and answering from a script. Windows it made must not outlive it.
class FakeDialogs final : public IDialogServices, public CallRecorder
{
public:
    // The folder the user picks; empty: the chooser is cancelled.
    QString ChosenFolder;
    // What the connection-type window returns.
    TConnectionTypeChoice ConnectionTypeChoice;
    int CertificateAnswer = 2;
    QString CertificateFile; // empty: the prefilled name stays
    QString PrivateKeyFile;  // empty: the prefilled name stays
    // The paths the save-file chooser returns in turn; once used up it is cancelled.
    QStringList ChosenSaveFiles;
    int FileInfoAnswer = 2;
    // What the user does in the properties window before it returns FileInfoAnswer.
    std::function<void(TDownloadFileData &)> EditFileInfo;
    // The progress window that counts as the foreground window.
    const IDownloadProgressWindow *ForegroundWindow = nullptr;
    // The update-check window's reply download; none by default.
    TDownloadFileData *UpdateCheckDownload = nullptr;

    std::unique_ptr<IDownloadProgressWindow> CreateProgressWindow(TDownloadFileData *record) override;
    std::unique_ptr<IDownloadCompleteWindow> CreateDownloadCompleteWindow(TDownloadFileData *record) override;
    std::unique_ptr<ILoginWindow> CreateLoginWindow(TDownloadFileData *record,
                                                    bool ownedBySiteExplorer) override;
    int ExecuteCertificateDialog(const QString &host, QString &certificateFile,
                                 QString &privateKeyFile) override;
    int ExecuteFileInfoProperties(TDownloadFileData *record, const QString &proposedName) override;
    TConnectionTypeChoice ExecuteConnectionTypeDialog(const QStringList &connectionTypeNames,
                                                      const QString &preferredLanguage) override;
    QString ChooseFolder(const QString &prompt, const QString &startFolder) override;
    QString ChooseSaveFile(const QString &proposedPath, const QString &defaultExtension,
                           const QString &filter) override;
    void RefreshSiteList() override { record(QStringLiteral("RefreshSiteList")); }
    TDownloadFileData *FastUpdateDownload() override { return UpdateCheckDownload; }
};
