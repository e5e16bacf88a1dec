#pragma once

#include <functional>

#include "services/DialogServices.h"

// The program's dialogs as the core reaches them; AppContext().Dialogs while the program runs.
class TDialogs final : public IDialogServices
{
public:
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
    void RefreshSiteList() override;
    TDownloadFileData *FastUpdateDownload() override;
};

// What answers in place of the first-run connection-type window, given the type names and the
// preferred language. Test suites set one so that building a main window on a fresh settings store
// does not wait for a user; an empty one restores the window. Returns the stand-in it replaces.
using TConnectionTypeWindowStandIn =
    std::function<TConnectionTypeChoice(const QStringList &connectionTypeNames, const QString &preferredLanguage)>;
TConnectionTypeWindowStandIn SetConnectionTypeWindowStandIn(TConnectionTypeWindowStandIn standIn);
