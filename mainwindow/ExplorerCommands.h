#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "siteexplorer/ISiteExplorerForm.h"

class QAction;
class QWidget;
class TMainForm;

// The main window's way into the site explorer: the window itself, made on first use, and the commands
// that open it, empty or on the selected row's FTP link.
class TExplorerCommands final : public QObject
{
public:
    using TFormMaker = std::function<std::unique_ptr<ISiteExplorerForm>(TMainForm &)>;

    // newForm makes the window; none: the real site explorer.
    TExplorerCommands(TMainForm &form, TFormMaker newForm);
    ~TExplorerCommands() override;

    void UpdateCommands();

    QAction *FTPExplorerAction = nullptr;
    QAction *OpenWithFTPExplorerAction = nullptr;
    // The window once made; it lives until the main window goes.
    std::unique_ptr<ISiteExplorerForm> SiteExplorerForm;

    void FTPExplorerActionExecute();
    void OpenWithFTPExplorerActionUpdate();
    void OpenWithFTPExplorerActionExecute();
    // Whether view is the explorer's file list.
    bool IsSiteExplorerList(const QWidget *view) const;
    void SiteExplorerAddUrls();
    // Frees the window while the options and lists it reads still exist.
    void CloseSiteExplorer();

private:
    ISiteExplorerForm &explorer();

    TMainForm &form;
    TFormMaker newForm;
};
