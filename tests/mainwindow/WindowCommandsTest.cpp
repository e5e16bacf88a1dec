/*
 * Triggers the window's commands for About, quitting when done, category folders, help pages and
 * problem reports, and checks the options, settings and windows that result. Each test builds a
 * whole window of its own. A recording launcher takes the place of the desktop, so addresses and
 * folders are compared instead of opened, and scripted replies answer message boxes. Enabled
 * states and captions are refreshed by an update call, so the tests make that call before reading
 * them. Modal windows block the command that opened them, so work to be done inside one is queued
 * beforehand.
 */
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "LogCapture.h"
#include "ModalScript.h"
#include "fakes/RecordingLauncher.h"
#include "dialogs/AboutF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/ReportF.h"
#include "downloads/MyNodes.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/TrayArea.h"
#include "mainwindow/WindowCommands.h"

namespace {

// The enabled flags of four commands taken at one moment. The defaulted comparison lets a test
// check all four at once.
struct CommandStates
{
    bool about;
    bool addDownload;
    bool options;
    bool showMinimize;
    bool operator==(const CommandStates &) const = default;
};

// Refreshes the commands before reading them, since opening or closing a window need not have
// updated them yet. The four actions belong to different parts of the window, yet the one update
// covers them.
CommandStates states(TMainForm &form)
{
    form.UpdateListCommands();
    return {form.WindowCommands->AboutAction->isEnabled(), form.ListCommands->AddDownloadAction->isEnabled(),
            form.MainMenu->OptionsAction->isEnabled(), form.Tray->ShowMinimizeAction->isEnabled()};
}

} // namespace

TEST(WindowCommands, ModalWindowsHoldBackTheCommandsThatOpenOthers)
{
    // Filled in from inside the modal window. Both variables are declared before the window
    // because its factory captures them by reference.
    CommandStates whileAbout{};
    QString aboutCaption;
    CreatedForm created({}, {}, false, {}, [&](TMainFormParts &parts) {
        parts.NewAboutForm = [&](TMainForm &form) {
            auto window = std::make_unique<QDialog>();
            // Runs once the dialog's own event loop is going, so the states are those during the
            // modal window. With the dialog as context the call is dropped if the dialog goes
            // first. Rejecting it ends the loop and lets the trigger below return.
            QTimer::singleShot(0, window.get(), [&form, &whileAbout, &aboutCaption, dialog = window.get()] {
                whileAbout = states(form);
                aboutCaption = dialog->windowTitle();
                dialog->reject();
            });
            return window;
        };
    });
    TMainForm &form = created.form();
    form.show();
    EXPECT_EQ(states(form), (CommandStates{true, true, true, true}));

    form.WindowCommands->AboutAction->trigger();
    EXPECT_EQ(whileAbout, (CommandStates{false, false, false, false}));
    EXPECT_EQ(aboutCaption, QStringLiteral("About")) << "the caption without the menu's dots";
    // The pointer is cleared when the window closes, so nothing is left pointing at a destroyed
    // dialog.
    EXPECT_EQ(form.WindowCommands->AboutForm, nullptr);
    EXPECT_EQ(states(form), (CommandStates{true, true, true, true}));

    TFileInfoForm *startUp = form.AddWindows().StartUpWindow;
    ASSERT_NE(startUp, nullptr);
    startUp->show();
    // Unlike the About window, the start-up window leaves showing and minimizing enabled, while
    // the three commands that open other windows are held back.
    EXPECT_EQ(states(form), (CommandStates{false, false, false, true}));
    startUp->hide();
}

TEST(WindowCommands, QuitWhenDoneClearsTheShutDownAndMarksAOnceSwitch)
{
    CreatedForm created;
    TMainForm &form = created.form();
    TProgrammOptions &options = *form.ProgrammOptions;
    QAction &quit = *form.WindowCommands->AutoQuitAction;
    // Starts with a shut-down chosen, so that switching on the quit has something to clear.
    options.AutoShutDown = 2;

    ModalScript always;
    // The answer No goes to the question asked when the quit is switched on. With it the caption
    // below stays without "(once)".
    always.Replies = {MessageBoxNo};
    quit.trigger();
    EXPECT_TRUE(options.AutoQuit);
    EXPECT_EQ(options.AutoShutDown, 0);
    // Both values must already be in the stored settings right after the command, not only in the
    // options in memory.
    EXPECT_EQ(created.setting(QStringLiteral("AutoQuit")), QStringLiteral("1"));
    EXPECT_EQ(created.setting(QStringLiteral("AutoShutDown")), QStringLiteral("0"));
    form.UpdateListCommands();
    EXPECT_TRUE(quit.isChecked());
    EXPECT_EQ(WithoutMnemonic(quit.text()), QStringLiteral("Quit when done"));

    // Set directly to see the caption alone: the same command gets "(once)" added while the flag
    // is on.
    options.AutoQuitOnce = true;
    form.UpdateListCommands();
    EXPECT_EQ(WithoutMnemonic(quit.text()), QStringLiteral("Quit when done (once)"));

    // Only switching on clears the shut-down. Here the command switches the quit off, so the 1
    // must survive, and the "(once)" goes from the caption as well.
    options.AutoShutDown = 1;
    quit.trigger();
    EXPECT_FALSE(options.AutoQuit);
    EXPECT_EQ(options.AutoShutDown, 1);
    EXPECT_EQ(created.setting(QStringLiteral("AutoQuit")), QStringLiteral("0"));
    form.UpdateListCommands();
    EXPECT_FALSE(quit.isChecked());
    EXPECT_EQ(WithoutMnemonic(quit.text()), QStringLiteral("Quit when done"));
}

TEST(WindowCommands, TheCategoryFolderOpensOnlyForACategoryWithAnExistingFolder)
{
    CreatedForm created;
    TMainForm &form = created.form();
    const QString existing = created.folders.root() + QStringLiteral("programs/");
    QDir().mkpath(existing);
    struct Case
    {
        const char *name;
        qint32 id;
        QString folder;
        bool enabled;
        bool visible;
        bool opened;
    };
    // Enabled depends on a folder being set, not on its existence: the missing folder still leaves
    // the command enabled, and nothing opens when it runs. The trash and the filter get an
    // existing folder, so it is their kind and not their folder that hides the command.
    const Case cases[] = {
        {"a category with its folder", 21, existing, true, true, true},
        {"a category whose folder is gone", 22, created.folders.root() + QStringLiteral("gone/"), true, true, false},
        {"a category without a folder", 23, QString(), false, true, false},
        // A hidden command is a disabled one too.
        {"the trash", 4, existing, false, false, false},
        {"a list filter", 35, existing, false, false, false},
    };
    QAction &command = *form.WindowCommands->OpenNodeFolderAction;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        TMyNode *node = form.Categories()->FindNode(test.id);
        ASSERT_NE(node, nullptr);
        node->SaveTo = test.folder;
        form.CategoryView->SelectCategoryNode(test.id);
        ASSERT_EQ(form.CategoryView->SelectedNode(), node);
        form.UpdateListCommands();
        EXPECT_EQ(command.isEnabled(), test.enabled);
        EXPECT_EQ(command.isVisible(), test.visible);
        // A new launcher for each case, so the count of opened folders starts at zero.
        RecordingLauncher desktop;
        // Called directly, because triggering a disabled action would do nothing and hide whether
        // the method itself refuses the trash, the filter and the empty folder.
        form.WindowCommands->OpenNodeFolderActionExecute();
        ASSERT_EQ(desktop.Opened.size(), test.opened ? 1 : 0);
        if (test.opened) {
            // Cleaning both paths removes the slash at the end, which may differ after the trip
            // through a URL.
            EXPECT_EQ(QDir::cleanPath(desktop.Opened[0].toLocalFile()), QDir::cleanPath(existing));
        }
    }
}

TEST(WindowCommands, HelpCommandsOpenTheMakersPagesAndTheMailProgram)
{
    CreatedForm created;
    TMainForm &form = created.form();
    RecordingLauncher desktop;
    form.WindowCommands->HomePageAction->trigger();
    form.WindowCommands->EmailAction->trigger();
    EXPECT_EQ(desktop.Opened, (QList<QUrl>{QUrl(form.AddLanguageParam(MakerPages.HomePage)), QUrl(QStringLiteral("mailto:") +
                                                                             MakerPages.SupportMail)}));
    EXPECT_TRUE(form.WindowCommands->EmailAction->isVisible());

    // Only a plain address goes to the mail program.
    desktop.Opened.clear();
    LogCapture log;
    // In a mail link "?" and "&" begin further fields such as a subject, so an address containing
    // them is refused. The others fail for a web scheme, a space and a missing "@".
    for (const char *address : {"a@b.example?subject=x", "a@b.example&body=x", "http://b.example", "a b@c.example",
                                "no address"})
        EXPECT_FALSE(OpenMailLink(QString::fromUtf8(address))) << address;
    EXPECT_TRUE(desktop.Opened.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("no plain mail address")));
}

TEST(WindowCommands, TheSupportPageGetsTheProductItsVersionAndTheSystemEncoded)
{
    // The "&" is the hard part: left unencoded, it would end the system's value after "(bookworm)"
    // and start a new item with " more". Strict parsing also makes the address invalid if a
    // character that needs encoding was left as it is.
    const QString system = QStringLiteral("Debian GNU/Linux 12 (bookworm) & more");
    const QUrl address(SupportPageAddress(QStringLiteral("https://maker.example/support/"), QStringLiteral("7.1"), system),
                       QUrl::StrictMode);
    ASSERT_TRUE(address.isValid());
    const QUrlQuery query(address);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("product"), QUrl::FullyDecoded), u"Tarvelo");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("version"), QUrl::FullyDecoded), u"7.1");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("os"), QUrl::FullyDecoded), system);
    // An address that already has a query is continued with "&". Empty values keep their names, so
    // the page receives all three items.
    EXPECT_EQ(QUrl(SupportPageAddress(QStringLiteral("https://m.example/s?lng=en"), {}, {})).query(),
              u"lng=en&product=Tarvelo&version=&os=");

    CreatedForm created;
    TWindowCommands &commands = *created.form().WindowCommands;
    RecordingLauncher desktop;
    commands.OnlineSupportAction->trigger();
    ASSERT_EQ(desktop.Opened.size(), 1);
    EXPECT_TRUE(desktop.Opened[0].toString().startsWith(MakerPages.SupportPage + QStringLiteral("?lng=")));
    EXPECT_TRUE(desktop.Opened[0].toString().contains(QStringLiteral("&product=Tarvelo")));
    // With no support page there is nothing to open, so the next update hides the command.
    commands.SupportPage.clear();
    commands.UpdateCommands();
    EXPECT_FALSE(commands.OnlineSupportAction->isVisible());
}

TEST(WindowCommands, TheAboutCommandShowsTheProgramsOwnAboutWindow)
{
    CreatedForm created;
    TMainForm &form = created.form();
    form.show();
    QString shownTitle;
    // Queued before the command, because the trigger does not return until the modal window
    // closes. The cast makes sure it is the program's own About window whose title is read and
    // whose OK button ends the loop.
    QTimer::singleShot(0, &form, [&shownTitle] {
        if (auto *about = qobject_cast<TAboutForm *>(QApplication::activeModalWidget())) {
            shownTitle = about->TitleLabel->text();
            about->OkBitBtn->click();
        }
    });
    form.WindowCommands->AboutAction->trigger();
    EXPECT_EQ(shownTitle, QStringLiteral("Tarvelo"));
    EXPECT_EQ(form.WindowCommands->AboutForm, nullptr);
}

TEST(WindowCommands, TheProblemReportCommandShowsTheStartRoutinesWindowBesideTheOthers)
{
    CreatedForm created;
    TMainForm &form = created.form();
    form.show();
    TWindowCommands &commands = *form.WindowCommands;
    // The report window already exists, hidden, before the command is used. The command only shows
    // it, and not as a modal window, so the main window stays usable beside it.
    ASSERT_NE(commands.ReportForm, nullptr);
    EXPECT_FALSE(commands.ReportForm->isVisible());
    EXPECT_TRUE(commands.HelpMenu->actions().contains(commands.BugReportAction));
    EXPECT_EQ(commands.BugReportAction->text(), form.MainText(11083));

    commands.BugReportAction->trigger();
    EXPECT_TRUE(commands.ReportForm->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(commands.ReportForm->OkSpeedButton->text(), QStringLiteral("Next >>"));
}

// Without a mail program each Next keeps the report to send by hand: the file the box names holds the report
// sent last, never one an earlier Next left there.
TEST(WindowCommands, WithoutAMailProgramTheFileNamedHoldsTheReportSentLast)
{
    CreatedForm created;
    TMainForm &form = created.form();
    form.show();
    RecordingLauncher desktop;
    // The desktop refuses every request, as it would with no mail program, which sends the report
    // to the file instead.
    desktop.Succeeds = false;
    TWindowCommands &commands = *form.WindowCommands;
    const QString saved = AppContext().TempDir + QStringLiteral("bugreport.eml");
    for (const QString &message : {QStringLiteral("The first report"), QStringLiteral("The second report")}) {
        SCOPED_TRACE(message.toStdString());
        commands.BugReportAction->trigger();
        commands.ReportForm->MessageMemo->setPlainText(message);
        // In place before the click, so the box that Next opens is answered and its text recorded.
        ModalScript script;
        commands.ReportForm->OkSpeedButton->click();
        ASSERT_EQ(script.Boxes.size(), 1);
        EXPECT_TRUE(script.Boxes.first().contains(QDir::toNativeSeparators(saved))) << script.Boxes.first().toStdString();
        // The window stays open after the box, which lets the second round send another report
        // from it.
        EXPECT_TRUE(commands.ReportForm->isVisible());
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_TRUE(content.contains(message.toUtf8())) << content.toStdString();
        // Each message contains " report" once, so a count of 2 would mean that the second report
        // was added to the first instead of replacing it.
        EXPECT_EQ(content.count(" report"), 1) << "only this report";
    }
    QFile::remove(saved);
}
