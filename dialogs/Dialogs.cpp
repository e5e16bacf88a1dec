/*
 * Opens the program's windows for callers that know only the service interface. The calls that
 * need the main window fetch it from the application context first; when there is none they open
 * nothing and return a null pointer, a fixed number or an empty choice. Progress, completion and
 * login windows go to the caller as owning pointers, while the certificate, properties and
 * connection-type windows live on the stack for one run. The folder and file choosers need no main
 * window and stand over whichever window is active.
 */
#include "dialogs/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <utility>

#include "dialogs/CertDialogF.h"
#include "dialogs/ConnectionTypeF.h"
#include "dialogs/DownloadCompleteDialogF.h"
#include "dialogs/DownloadProgressF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/LoginDialogF.h"
#include "dialogs/OptionsF.h"
#include "foundation/AppContext.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"
#include "services/SiteExplorerServices.h"

namespace {

// The dialogs are handed the main window the application context holds; none before it is made.
IMainForm *mainForm()
{
    // The context holds the main window under another interface, so the cast is made at run time.
    // A null pointer casts to null, which is what the callers test for.
    return dynamic_cast<IMainForm *>(AppContext().MainWindow);
}

TConnectionTypeWindowStandIn &connectionTypeWindowStandIn()
{
    static TConnectionTypeWindowStandIn standIn;
    return standIn;
}

} // namespace

std::unique_ptr<IDownloadProgressWindow> TDialogs::CreateProgressWindow(TDownloadFileData *record)
{
    IMainForm *form = mainForm();
    if (!form)
        return nullptr;
    auto window = std::make_unique<TDownloadProgressForm>(*form);
    // The record is set before the window leaves here, because showing the window refreshes its
    // figures from the record.
    window->SetFileData(record);
    return window;
}

std::unique_ptr<IDownloadCompleteWindow> TDialogs::CreateDownloadCompleteWindow(TDownloadFileData *record)
{
    IMainForm *form = mainForm();
    if (!form)
        return nullptr;
    return std::make_unique<TDownloadCompleteDialogForm>(*form, record);
}

std::unique_ptr<ILoginWindow> TDialogs::CreateLoginWindow(TDownloadFileData *record, bool ownedBySiteExplorer)
{
    IMainForm *form = mainForm();
    if (!form)
        return nullptr;
    // Without the flag, or when the context holds no Site Explorer, the login window gets a null
    // owner.
    QWidget *owner = ownedBySiteExplorer ? dynamic_cast<QWidget *>(AppContext().SiteExplorer) : nullptr;
    return std::make_unique<TLoginDialogForm>(*form, record, owner);
}

int TDialogs::ExecuteCertificateDialog(const QString &host, QString &certificateFile, QString &privateKeyFile)
{
    IMainForm *form = mainForm();
    if (!form)
        return 2;
    TCertDialogForm dialog(*form);
    return dialog.Execute(host, certificateFile, privateKeyFile);
}

int TDialogs::ExecuteFileInfoProperties(TDownloadFileData *record, const QString &proposedName)
{
    IMainForm *main = mainForm();
    if (!main)
        return 0;
    TFileInfoForm form(*main);
    return form.Execute(TAddRequest{.DownloadData = record, .FileName = proposedName});
}

TConnectionTypeChoice TDialogs::ExecuteConnectionTypeDialog(const QStringList &connectionTypeNames,
                                                      const QString &preferredLanguage)
{
    IMainForm *form = mainForm();
    if (!form)
        return TConnectionTypeChoice();
    if (connectionTypeWindowStandIn())
        return connectionTypeWindowStandIn()(connectionTypeNames, preferredLanguage);
    TConnectionTypeForm window(*form);
    return window.Execute(connectionTypeNames, preferredLanguage);
}

TConnectionTypeWindowStandIn SetConnectionTypeWindowStandIn(TConnectionTypeWindowStandIn standIn)
{
    return std::exchange(connectionTypeWindowStandIn(), std::move(standIn));
}

QString TDialogs::ChooseFolder(const QString &prompt, const QString &startFolder)
{
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), prompt, startFolder);
}

QString TDialogs::ChooseSaveFile(const QString &proposedPath, const QString &defaultExtension,
                                 const QString &filter)
{
    QFileDialog dialog(QApplication::activeWindow(), QString(), proposedPath, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultExtension);
    // Adds hidden entries to those the dialog lists and keeps the filters it already has.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.selectFile(proposedPath);
    // A cancelled dialog gives an empty path, so callers must take an empty result as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void TDialogs::RefreshSiteList()
{
    if (TOptionsForm *window = TOptionsForm::ShownWindow())
        window->RefreshSiteList();
}

TDownloadFileData *TDialogs::FastUpdateDownload()
{
    const IMainForm *form = mainForm();
    return form ? form->FastUpdateDownload() : nullptr;
}
