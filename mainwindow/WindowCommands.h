#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QAction;
class QDialog;
class QMenu;
class QWidget;
class TMainForm;

// The support page's address for this program, its version and the system, each value percent-encoded;
// page may bring a query of its own.
QString SupportPageAddress(const QString &page, const QString &version, const QString &systemName);

// The main window's small commands: the Help menu's home page, support mail and about window, quitting
// when all downloads are done, the shown category's folder, and the enabling of the commands that open
// modal windows.
class TReportForm;

class TWindowCommands final : public QObject
{
public:
    // newAboutForm makes the about window; none: the program's own.
    TWindowCommands(TMainForm &form, std::function<std::unique_ptr<QDialog>(TMainForm &)> newAboutForm);

    void UpdateCommands();

    QMenu *HelpMenu = nullptr; // HelpMenuItems
    QAction *HomePageAction = nullptr;
    QAction *EmailAction = nullptr;
    QAction *OnlineSupportAction = nullptr;
    // The maker's support page; empty hides its command.
    QString SupportPage;
    QAction *AboutAction = nullptr;
    QAction *BugReportAction = nullptr;
    // The problem-report window that the start routine made; null before.
    TReportForm *ReportForm = nullptr;
    QAction *AutoQuitAction = nullptr;
    QAction *OpenNodeFolderAction = nullptr;
    // The about window while it runs.
    QWidget *AboutForm = nullptr;

    void HomePageActionExecute();
    void EmailActionExecute();
    void OnlineSupportActionExecute();
    void AboutActionExecute();
    // Shows the problem-report window, leaving the other windows usable.
    void BugReportActionExecute();
    // The commands that open a modal window wait while one of those windows is shown.
    void AboutActionUpdate();
    void AddDownloadActionUpdate();
    void OptionsActionUpdate();
    void AutoQuitActionExecute();
    void AutoQuitActionUpdate();
    void OpenNodeFolderActionExecute();
    void OpenNodeFolderActionUpdate();

private:
    bool modalWindowShown() const;
    std::unique_ptr<QDialog> newOwnAboutForm();

    TMainForm &form;
    std::function<std::unique_ptr<QDialog>(TMainForm &)> newAboutForm;
};
