/*
 * Makes the commands of the Help menu, the auto-quit switch and the command for a category's
 * folder, and opens the windows and pages behind them. The constructor creates and connects the
 * actions; UpdateCommands then sets their state from the options, the selected node and the open
 * windows. Three of the updates share modalWindowShown, and two of these switch actions that
 * belong to other parts of the main form. AboutForm is set only while its window runs, and it
 * counts in that test.
 */
#include "mainwindow/WindowCommands.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTreeView>
#include <QUrl>
#include <memory>

#include "dialogs/AboutF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/ReportF.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "mainwindow/AutoActions.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/TrayArea.h"
#include "platform/gui/DesktopLauncher.h"
#include "widgets/DialogRules.h"

namespace {

// The status filters, the trash and the web nodes have no folder of their own to open.
bool hasOwnFolder(qint32 id)
{
    using namespace TReservedNodeID;
    // Both ends of the range count: 30 and 39 have no folder, while 29 and 40 are left to the
    // other tests.
    return id < PortalRoot && id != StatusRoot && id != Trash && !(id >= 30 && id <= 39);
}

} // namespace

QString SupportPageAddress(const QString &page, const QString &version, const QString &systemName)
{
    // Each value is encoded by itself, so a space or an ampersand in it cannot break the query: "A
    // B" becomes "A%20B". The page address is left as given.
    const auto value = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return page + (page.contains(u'?') ? u'&' : u'?') + QStringLiteral("product=") + value(QStringLiteral("Tarvelo")) +
           QStringLiteral("&version=") + value(version) + QStringLiteral("&os=") + value(systemName);
}

TWindowCommands::TWindowCommands(TMainForm &form, std::function<std::unique_ptr<QDialog>(TMainForm &)> newAboutForm)
    : SupportPage(MakerPages.SupportPage), form(form), newAboutForm(std::move(newAboutForm))
{
    HomePageAction = form.NewAction("HomePageAction");
    connect(HomePageAction, &QAction::triggered, this, &TWindowCommands::HomePageActionExecute);
    EmailAction = form.NewAction("EmailAction");
    connect(EmailAction, &QAction::triggered, this, &TWindowCommands::EmailActionExecute);
    OnlineSupportAction = form.NewAction("OnlineSupportAction");
    connect(OnlineSupportAction, &QAction::triggered, this, &TWindowCommands::OnlineSupportActionExecute);
    BugReportAction = form.NewAction("BugReportAction");
    connect(BugReportAction, &QAction::triggered, this, &TWindowCommands::BugReportActionExecute);
    AboutAction = form.NewAction("AboutAction");
    connect(AboutAction, &QAction::triggered, this, &TWindowCommands::AboutActionExecute);
    AutoQuitAction = form.NewAction("AutoQuitAction");
    // A checkable action flips its mark before it sends triggered, so AutoQuitActionExecute finds
    // the wished state in isChecked.
    AutoQuitAction->setCheckable(true);
    connect(AutoQuitAction, &QAction::triggered, this, &TWindowCommands::AutoQuitActionExecute);
    OpenNodeFolderAction = form.NewAction("OpenNodeFolderAction");
    connect(OpenNodeFolderAction, &QAction::triggered, this, &TWindowCommands::OpenNodeFolderActionExecute);

    // The category's folder, beside the categories' own commands: in the Download menu it stood as a second
    // "Open folder" next to the download's.
    form.CategoryView->TreeViewPopupMenu->insertAction(form.CategoryView->DelimiterAction, OpenNodeFolderAction);
    HelpMenu = form.menuBar()->addMenu(QString());
    HelpMenu->setObjectName(QStringLiteral("HelpMenuItems"));
    HelpMenu->addActions({HomePageAction, OnlineSupportAction, BugReportAction, EmailAction});
    HelpMenu->addSeparator();
    HelpMenu->addAction(AboutAction);
    connect(HelpMenu, &QMenu::aboutToShow, &form, &TMainForm::UpdateListCommands);
    // The address is its own caption in every language; its access letter is one the language left free.
    connect(HelpMenu, &QMenu::aboutToShow, this, [this] {
        // Set anew at each opening, so the access letter is chosen from the plain address. Qt
        // reads a single ampersand as the mark of such a letter, hence "a&b" is written "a&&b".
        EmailAction->setText(QString(MakerPages.SupportMail).replace(u'&', QStringLiteral("&&")));
        TMainForm::GiveAccessLetter(EmailAction, *HelpMenu);
    });
    EmailAction->setText(MakerPages.SupportMail);
    EmailAction->setVisible(!MakerPages.SupportMail.isEmpty());
    HomePageAction->setVisible(!MakerPages.HomePage.isEmpty());
}

void TWindowCommands::UpdateCommands()
{
    OnlineSupportAction->setVisible(!SupportPage.isEmpty());
    AboutActionUpdate();
    AddDownloadActionUpdate();
    OptionsActionUpdate();
    AutoQuitActionUpdate();
    OpenNodeFolderActionUpdate();
}

void TWindowCommands::HomePageActionExecute()
{
    if (!MakerPages.HomePage.isEmpty())
        OpenOnDesktop(form.AddLanguageParam(MakerPages.HomePage));
}

void TWindowCommands::OnlineSupportActionExecute()
{
    // The language goes on first, so that SupportPageAddress sees a question mark it may have
    // brought and joins its own parameters with an ampersand.
    if (!SupportPage.isEmpty())
        OpenOnDesktop(SupportPageAddress(form.AddLanguageParam(SupportPage), ProductVersion, GetWindowsVersionName()));
}

void TWindowCommands::EmailActionExecute()
{
    if (!MakerPages.SupportMail.isEmpty())
        OpenMailLink(MakerPages.SupportMail);
}

// AboutForm is set before exec, which blocks until the window closes, so modalWindowShown can see
// the window meanwhile. The release object is declared after the window and so destroyed first:
// the pointer is null before the dialog is deleted.
void TWindowCommands::AboutActionExecute()
{
    std::unique_ptr<QDialog> window = newAboutForm ? newAboutForm(form) : newOwnAboutForm();
    window->setWindowTitle(TMainForm::WindowTitle(AboutAction));
    AboutForm = window.get();
    // The window goes on every path out of its loop, as the pointer does.
    const struct Release
    {
        QWidget *&held;
        ~Release() { held = nullptr; }
    } release{AboutForm};
    window->exec();
}

void TWindowCommands::BugReportActionExecute()
{
    if (!ReportForm)
        return;
    // A window already shown stays where the user put it.
    if (!ReportForm->isVisible())
        CentreOnMainWindow(ReportForm, form);
    ReportForm->show();
    ReportForm->raise();
    ReportForm->activateWindow();
}

std::unique_ptr<QDialog> TWindowCommands::newOwnAboutForm()
{
    TAboutLinks links;
    links.HomePage = [this] { HomePageActionExecute(); };
    if (!MakerPages.SupportMail.isEmpty())
        links.Email = [this] { EmailActionExecute(); };
    return std::make_unique<TAboutForm>(form, std::move(links), &form);
}

// A window that exists but is hidden does not count. A null options window stays null through the
// cast, so one test covers both no window and one that is no widget.
bool TWindowCommands::modalWindowShown() const
{
    const TFileInfoForm *startUp = form.AddWindows().StartUpWindow;
    const auto *options = dynamic_cast<const QWidget *>(form.OptionsWindow.get());
    return (AboutForm && AboutForm->isVisible()) || (startUp && startUp->isVisible()) ||
           (options && options->isVisible());
}

// The About window itself counts too, so a second one cannot be opened over it and take its place
// in AboutForm.
void TWindowCommands::AboutActionUpdate()
{
    AboutAction->setEnabled(!modalWindowShown());
}

void TWindowCommands::AddDownloadActionUpdate()
{
    form.ListCommands->AddDownloadAction->setEnabled(!modalWindowShown());
}

void TWindowCommands::OptionsActionUpdate()
{
    form.MainMenu->OptionsAction->setEnabled(!modalWindowShown());
}

void TWindowCommands::AutoQuitActionExecute()
{
    TProgrammOptions &options = *form.ProgrammOptions;
    bool once = options.AutoQuitOnce;
    const bool on = form.AutoActions->ConfirmAutoAction(form.KeptTexts[11096] + u' ' + form.KeptTexts[11078],
                                                        AutoQuitAction->isChecked(), once);
    options.AutoQuitOnce = once;
    // The answer may differ from the click, so the mark is set to what was decided. setChecked
    // does not send triggered, so this method is not entered again.
    AutoQuitAction->setChecked(on);
    options.AutoQuit = on;
    // Quitting and shutting down exclude each other here: turning the first on clears the second.
    if (on)
        options.AutoShutDown = 0;
    options.Save();
}

void TWindowCommands::AutoQuitActionUpdate()
{
    if (!form.ProgrammOptions)
        return;
    const TProgrammOptions &options = *form.ProgrammOptions;
    AutoQuitAction->setChecked(options.AutoQuit);
    QString caption = form.KeptTexts[11078];
    // The mark needs both options, as AutoQuitOnce may stay set while AutoQuit is off.
    if (options.AutoQuit && options.AutoQuitOnce)
        caption += form.KeptTexts.OnceMark;
    AutoQuitAction->setText(caption);
}

void TWindowCommands::OpenNodeFolderActionExecute()
{
    const TMyNode *node = form.CategoryView->SelectedNode();
    // The disk is asked only now, not in the update, so the command can be enabled for a folder
    // that has since gone; it then does nothing.
    if (node && hasOwnFolder(node->ID) && !node->SaveTo.isEmpty() && QFileInfo(node->SaveTo).isDir())
        ShellOpen(&form, node->SaveTo, QString());
}

void TWindowCommands::OpenNodeFolderActionUpdate()
{
    const TMyNode *node = form.CategoryView->SelectedNode();
    OpenNodeFolderAction->setEnabled(node && !node->SaveTo.isEmpty());
    // With no node selected the command stays visible but disabled; a node without a folder of its
    // own, such as one with ID 35, hides it.
    OpenNodeFolderAction->setVisible(!node || hasOwnFolder(node->ID));
}
