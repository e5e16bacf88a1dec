/*
 * Checks a main window's scanner, help page, search and link-list commands by running them on a
 * form built by CreatedForm and comparing what comes out. Most tests share a fixture that swaps
 * the scanner's start for a recorder and collects pending commands, so nothing external runs; web
 * pages go to a RecordingLauncher that the test creates before it triggers a command. Commands
 * that open a modal window do not return until it closes, so those tests start a QTimer first, and
 * its handler reads and closes the window from inside the modal loop. The last test is the
 * exception that starts a real scanner and waits for its log.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/MessageF.h"
#include "dialogs/OptionsF.h"
#include "dialogs/SearchNewF.h"
#include "fakes/RecordingLauncher.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/AntivirusCommands.h"
#include "mainwindow/HelpCommands.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainToolBar.h"

namespace {

// The program's window with a recorder in place of the scanner's start.
class HelpAndAntivirus : public ::testing::Test
{
protected:
    // The hook given to CreatedForm runs while the parts are put together, so commands are
    // collected in Pending from the start. The references form and options are bound to objects
    // that created owns, and the recorder is put into Antivirus once the window exists.
    HelpAndAntivirus()
        : created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      parts.PendingCommandCalled = [this](const QString &command) { Pending.append(command); };
                  }),
          form(created.form()), options(*form.ProgrammOptions)
    {
        form.Antivirus->StartScanner = [this](const QString &program, const QStringList &arguments) {
            // Program and arguments are joined with a bar rather than a blank, so a path with
            // blanks that got split into two arguments would show as an extra bar in the expected
            // text.
            Started.append(program + u'|' + arguments.join(u'|'));
            return true;
        };
        // The scanner has to exist on disk, since a missing program starts nothing; its content
        // does not matter because the recorder stands in for the start.
        scanner = file("bin/scanner");
    }
    // Writes a one-byte file and returns its full path. The root is joined without a separator, so
    // relative must not begin with a slash.
    QString file(const QString &relative)
    {
        created.folders.writeFile(relative, "x");
        return created.folders.root() + relative;
    }

    // The order of these members matters. Pending has to be constructed before created, whose hook
    // captures this to append to it, and created before form and options, which refer into it.
    // Destruction runs in reverse, so both lists outlive the window.
    QStringList Pending;
    QStringList Started;
    CreatedForm created;
    TMainForm &form;
    TProgrammOptions &options;
    QString scanner;
};

} // namespace

TEST(AntivirusArguments, ThePathStaysOneArgumentInThePlaceholdersPlace)
{
    const QString path = QStringLiteral("/data/dir with blank/a b.exe");
    const struct
    {
        // The rows fix the rules for the parameter text: the placeholder matches in any letter
        // case and may be part of an argument, double quotes hold blanks together, and a second
        // placeholder stays as literal text. Without a placeholder the path goes last, and text
        // with an unclosed quote is dropped, leaving the path alone.
        const char *parameters;
        QStringList arguments;
    } cases[] = {
        {"--quiet [FILENAME] --log=x", {"--quiet", path, "--log=x"}},
        {"--file=[FileName]", {"--file=" + path}},
        {"\"--log=a b\" [filename] [filename]", {"--log=a b", path, "[filename]"}},
        {"--no-placeholder", {path}},
        {"", {path}},
        {"\"unclosed", {path}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parameters);
        EXPECT_EQ(AntivirusArguments(QString::fromUtf8(c.parameters), path), c.arguments);
    }
}

TEST_F(HelpAndAntivirus, TheScannerRunsOnTheFilesItsFilterTakes)
{
    options.AntivirusFileName = scanner;
    options.AntivirusFileNameParameters = QStringLiteral("--quiet [FILENAME] --log=x");
    options.UseAntiVirusForFollowingExtentions = true;
    // The filter is a blank-separated list compared without regard to case, so "EXE com" takes
    // both a b.exe and b.COM.
    options.AntiVirusForFollowingExtentions = QStringLiteral("EXE com");
    const QString exe = file(QStringLiteral("dir with blank/a b.exe"));
    form.RunAntivirus(exe);
    form.RunAntivirus(file(QStringLiteral("a.zip")));
    form.RunAntivirus(file(QStringLiteral("readme")));
    form.RunAntivirus(file(QStringLiteral("b.COM")));
    // The extension passes the filter, so it is the file's absence from disk that has to keep this
    // call from starting the scanner.
    form.RunAntivirus(created.folders.root() + QStringLiteral("missing.exe"));
    // Five calls give two starts: a.zip has another extension, readme has none, and missing.exe
    // does not exist.
    EXPECT_EQ(Started, QStringList({scanner + "|--quiet|" + exe + "|--log=x",
                                    scanner + "|--quiet|" + created.folders.root() + "b.COM|--log=x"}));

    // Emptied so that the next counts start from zero. The size goes to 1 with the unfiltered
    // readme and must still be 1 after the call with the missing scanner.
    Started.clear();
    options.UseAntiVirusForFollowingExtentions = false;
    form.RunAntivirus(file(QStringLiteral("readme")));
    EXPECT_EQ(Started.size(), 1) << "without the filter every file is scanned";
    options.AntivirusFileName = created.folders.root() + QStringLiteral("bin/none");
    form.RunAntivirus(exe);
    EXPECT_EQ(Started.size(), 1) << "a missing scanner starts nothing";
}

TEST_F(HelpAndAntivirus, TheScanSwitchAsksForAScannerBeforeItIsSaved)
{
    QAction *scanSwitch = form.Antivirus->AntiVirusCheckWhenDownloadAction;
    options.AntivirusFileName.clear();
    scanSwitch->trigger();
    EXPECT_FALSE(options.UseAntivirusCheckingWhenDownload) << "no scanner was given";
    EXPECT_EQ(Pending, QStringList{"ShowOptionsDialog(11)"});
    // Any stored value but 1 passes here. The next test can demand 0 because it saves the options
    // before it triggers the switch.
    EXPECT_NE(created.setting("UseAntivirusCheckingWhenDownload"), "1") << "nothing saved";

    scanSwitch->trigger();
    EXPECT_FALSE(options.UseAntivirusCheckingWhenDownload);
    options.AntivirusFileName = scanner;
    scanSwitch->trigger();
    // Read after the third trigger, so three triggers may have asked for the settings twice in
    // total; the value 1 is stored once a scanner is named.
    EXPECT_EQ(Pending.size(), 2);
    EXPECT_EQ(created.setting("UseAntivirusCheckingWhenDownload"), "1");
}

// Scans switched on from the Action menu without a scanner open the settings at the scanner, the box ticked;
// Cancel there leaves scans off and the settings file as it was.
TEST(AntivirusSwitch, CancelInTheSettingsItOpensLeavesScansOff)
{
    // Supplies the real settings window, because the test looks at its check box and presses its
    // Cancel.
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &parts) {
        parts.NewOptionsWindow = [](TMainForm &form, QWidget *owner) -> std::unique_ptr<IOptionsWindow> {
            return std::make_unique<TOptionsForm>(form, form, owner);
        };
    });
    TMainForm &form = created.form();
    form.ProgrammOptions->AntivirusFileName.clear();
    // Puts the options into the settings file before the switch is used, so that the final check
    // finds a stored 0 to compare with.
    form.ProgrammOptions->Save();
    // Stays empty until the settings window has been seen, which tells a window that never opened
    // from one whose box was not ticked. It also keeps the handler from pressing Cancel twice.
    std::optional<bool> shownTicked;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto *settings = qobject_cast<TOptionsForm *>(QApplication::activeModalWidget());
            settings && !shownTicked) {
            shownTicked = settings->findChild<QCheckBox *>(QStringLiteral("AntiVirusCheckBox"))->isChecked();
            // Queued, so the click is delivered by the event loop after this handler has returned,
            // not from within it.
            QMetaObject::invokeMethod(settings->CancelSpeedButton, &QPushButton::click, Qt::QueuedConnection);
        }
    });
    // Has to run before the trigger below, which comes back after the settings window has closed.
    user.start(5);
    form.Antivirus->AntiVirusCheckWhenDownloadAction->trigger();
    ASSERT_TRUE(shownTicked.has_value()) << "the settings opened";
    EXPECT_TRUE(*shownTicked);
    EXPECT_FALSE(form.ProgrammOptions->UseAntivirusCheckingWhenDownload);
    EXPECT_FALSE(form.Antivirus->AntiVirusCheckWhenDownloadAction->isChecked());
    EXPECT_EQ(created.setting("UseAntivirusCheckingWhenDownload"), "0");
}

TEST_F(HelpAndAntivirus, HelpTopicsOpenTheirPageOrTheContents)
{
    RecordingLauncher launcher;
    const QString help = AppContext().ProgramDir + QStringLiteral("help/");
    QDir().mkpath(help);
    // Opening for writing creates the empty page, and the temporary QFile closes it at once. The
    // page's existence is what decides between it and the contents page.
    QFile(help + "settings.htm").open(QIODevice::WriteOnly);
    QFile(help + "index.htm").open(QIODevice::WriteOnly);
    // A topic may carry a help file's name and "::/" before the page, or be the bare page name;
    // both forms lead to settings.htm. A page that does not exist and a path that climbs out of
    // the folder both end at index.htm.
    form.ShowHelpTopic(QStringLiteral("Tarvelo.chm::/settings.htm"));
    form.ShowHelpTopic(QStringLiteral("settings.htm"));
    form.ShowHelpTopic(QStringLiteral("::/no_such_page.htm"));
    form.ShowHelpTopic(QStringLiteral("::/../secret.htm"));
    form.HelpCommands->ContentsAction->trigger();
    QStringList opened;
    // Cuts the help folder off the front of each path, so that the list compares bare page names.
    for (const QUrl &url : launcher.Opened)
        opened.append(url.toLocalFile().mid(help.size()));
    EXPECT_EQ(opened, QStringList({"settings.htm", "settings.htm", "index.htm", "index.htm", "index.htm"}));
}

// A desktop that opens no web pages: F1, Help > Contents and the settings window's Help each say that the
// help page could not be opened, and which page, instead of nothing.
TEST(HelpPages, ADesktopThatCannotOpenThePageGetsAMessageNamingIt)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &parts) {
        parts.NewOptionsWindow = [](TMainForm &form, QWidget *owner) -> std::unique_ptr<IOptionsWindow> {
            return std::make_unique<TOptionsForm>(form, form, owner);
        };
    });
    TMainForm &form = created.form();
    const QString help = AppContext().ProgramDir + QStringLiteral("help/");
    QDir().mkpath(help);
    QFile(help + QStringLiteral("index.htm")).open(QIODevice::WriteOnly);
    form.show();
    // The key press for F1 is sent to the window, and shortcuts work in the active window, so the
    // test stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    RecordingLauncher desktop;
    // Makes the launcher report failure while it still records the address, so both the request
    // and the message that follows can be checked.
    desktop.Succeeds = false;
    // Answers the boxes as they open; in the settings window presses Help once, then Cancel.
    QStringList boxes;
    bool helpPressed = false;
    QTimer user;
    // One handler serves three ways of asking. A message box has its text noted and its default
    // button clicked; the settings window gets Help on the first visit, as std::exchange returns
    // the old false, and Cancel on later ones.
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<TMessageForm *>(modal)) {
            boxes.append(box->InfoLabel->text());
            box->DefaultButton->click();
        } else if (auto *options = qobject_cast<TOptionsForm *>(modal)) {
            // Pressed from the window's own loop: the box that Help opens is answered by this timer, which
            // does not fire again while its own handler runs.
            QPushButton *button =
                std::exchange(helpPressed, true) ? options->CancelSpeedButton : options->HelpSpeedButton;
            QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
        }
    });
    user.start(5);
    const struct
    {
        const char *way;
        std::function<void()> ask;
    } ways[] = {
        {"F1", [&form] { QTest::keyClick(&form, Qt::Key_F1); }},
        {"Help > Contents", [&form] { form.HelpCommands->ContentsAction->trigger(); }},
        {"the settings window's Help", [&form] { form.MainMenu->OptionsAction->trigger(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        desktop.Opened.clear();
        boxes.clear();
        way.ask();
        ASSERT_EQ(desktop.Opened.size(), 1) << "the desktop was asked";
        const QString page = desktop.Opened.front().toLocalFile();
        EXPECT_TRUE(page.startsWith(help)) << page.toStdString();
        // Comparing the whole list demands exactly one box, whose text is the template filled with
        // the very page the desktop was asked for.
        EXPECT_EQ(boxes, QStringList{FormatTemplate(form.MainText(14520), page)});
    }
    // Shows that the third way really went through the settings window's Help button.
    EXPECT_TRUE(helpPressed);
}

TEST_F(HelpAndAntivirus, MakersPagesCarryTheLanguageAndHideWithoutAnAddress)
{
    options.Language = QStringLiteral("English");
    EXPECT_EQ(form.AddLanguageParam("https://host/qk/forum"), "https://host/qk/forum?lng=English");
    // An address that already has a query gets the language appended with an ampersand instead of
    // a question mark.
    EXPECT_EQ(form.AddLanguageParam("https://host/x?a=1"), "https://host/x?a=1&lng=English");

    THelpCommands &help = *form.HelpCommands;
    help.UpdateCommands();
    EXPECT_FALSE(help.ForumPageAction->isVisible());
    EXPECT_FALSE(help.SocialPageAction->isVisible());
    help.Pages.ForumPage = QStringLiteral("https://127.0.0.1/qk/forum");
    // The first address is empty on purpose: its menu entry must hide while the second shows, and
    // one usable address is enough to show the command itself.
    help.Pages.SocialPages = {QString(), QStringLiteral("https://127.0.0.1/qk/twitter")};
    help.UpdateCommands();
    EXPECT_FALSE(help.ForumPageAction->isVisible()) << "the forum is for three languages only";
    EXPECT_TRUE(help.SocialPageAction->isVisible());
    EXPECT_FALSE(help.SocialPageActions[0]->isVisible());
    EXPECT_TRUE(help.SocialPageActions[1]->isVisible());
    options.Language = QStringLiteral("Ukrainian");
    // Visibility is worked out in UpdateCommands, so it has to be called again after the language
    // or the pages change.
    help.UpdateCommands();
    EXPECT_TRUE(help.ForumPageAction->isVisible());

    RecordingLauncher launcher;
    help.ForumPageAction->trigger();
    help.SocialPageActions[1]->trigger();
    ASSERT_EQ(launcher.Opened.size(), 2);
    EXPECT_EQ(launcher.Opened[0].toString(), "https://127.0.0.1/qk/forum?lng=Ukrainian");
    // Unlike the forum's address, a social page's is opened as it stands, without the language
    // parameter.
    EXPECT_EQ(launcher.Opened[1].toString(), "https://127.0.0.1/qk/twitter");
}

TEST_F(HelpAndAntivirus, TheSocialMenuOpensBelowItsToolbarButtonAndNotWithoutOne)
{
    THelpCommands &help = *form.HelpCommands;
    form.show();
    form.MainToolBar->ToolBar->removeAction(help.SocialPageAction); // a default button
    help.SocialPageAction->trigger();
    EXPECT_FALSE(help.SocialPopupMenu->isVisible()) << "no toolbar button for the command";

    QToolBar &toolBar = *form.MainToolBar->ToolBar;
    toolBar.show();
    toolBar.addAction(help.SocialPageAction);
    // No page addresses are set in this test, so the command is shown and enabled by hand; a
    // disabled QAction emits nothing on trigger().
    help.SocialPageAction->setVisible(true);
    help.SocialPageAction->setEnabled(true);
    const QWidget *button = toolBar.widgetForAction(help.SocialPageAction);
    ASSERT_NE(button, nullptr);
    help.SocialPageAction->trigger();
    EXPECT_TRUE(help.SocialPopupMenu->isVisible());
    // The menu's corner is 3 pixels right of the button's left edge and on the first row below it,
    // in screen coordinates.
    EXPECT_EQ(help.SocialPopupMenu->pos(), button->mapToGlobal(QPoint(3, button->height())));
    help.SocialPopupMenu->close();
}

TEST_F(HelpAndAntivirus, TheSearchCommandsOpenTheSearchWindowOnTheirCategory)
{
    QList<int> shown;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *window = qobject_cast<TNewSearchForm *>(QApplication::activeModalWidget())) {
            shown.append(window->CategoryComboBox->currentIndex());
            // Closes the window so that the blocked trigger() returns and the loop below can go on
            // to the next category.
            window->reject();
        }
    });
    poll.start();
    for (QAction *action : form.HelpCommands->SearchActions)
        action->trigger();
    // Demands six commands in category order, each opening the window once.
    EXPECT_EQ(shown, (QList<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(Pending.isEmpty());
}

TEST_F(HelpAndAntivirus, LinkListsWaitWhileTheCaughtLinksWindowIsOpen)
{
    const auto listFile = [&](const QString &name) {
        created.folders.writeFile(name, ("http://127.0.0.1/" + name + ".bin\r\n").toUtf8());
        return created.folders.root() + name;
    };
    const QString first = listFile("first.txt");
    const QString second = listFile("second.txt");
    QStringList shown;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *window = qobject_cast<TCatchURLsForm *>(QApplication::activeModalWidget());
        if (!window)
            return;
        const QTreeWidgetItem *row = window->ListView->topLevelItem(0);
        QStringList texts;
        for (int column = 0; column < row->columnCount(); ++column)
            texts.append(row->text(column));
        shown.append(texts.join(u' '));
        // Queues during the first window alone. The empty name must be dropped, and neither list
        // may open a second window while this one is up.
        if (shown.size() == 1) {
            form.QueueListImport(first);
            form.QueueListImport(QString());
            form.QueueListImport(second);
            EXPECT_EQ(form.ListImportQueue, QStringList({first, second}));
        }
        window->CancelSpeedButton->click();
    });
    poll.start();
    form.ImportUrls(TImportUrlsArguments{.FileName = listFile("open.txt")});
    ASSERT_EQ(shown.size(), 1);
    form.ImportNextListFile();
    form.ImportNextListFile();
    // One call more than there are lists: with the queue empty it must open nothing, so the count
    // of windows stays at 3.
    form.ImportNextListFile();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[1].contains("first.txt"));
    EXPECT_TRUE(shown[2].contains("second.txt"));
    EXPECT_TRUE(form.ListImportQueue.isEmpty());
}

// The real scanner of the test machine, with a signature database of one fixture made here.
TEST(AntivirusScanner, TheConfiguredScannerFindsTheFixtureItWasGiven)
{
    CreatedForm created;
    const QByteArray body = "a fixture the scanner knows\n";
    const QString fixture = created.folders.writeFile("dir with blank/a b.bin", body);
    const QString database = created.folders.root() + QStringLiteral("signatures/");
    // An .hdb line is the file's MD5 in hex, its size in bytes and the signature's name, separated
    // by colons; for this body the size field is 28. Hash and size are taken from body, so editing
    // the text keeps the entry matching.
    created.folders.writeFile("signatures/test.hdb",
                              QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() + ':' +
                                  QByteArray::number(body.size()) + ":Tarvelo.Fixture\n");
    const QString log = created.folders.root() + QStringLiteral("scan log.txt");
    TProgrammOptions &options = *created.form().ProgrammOptions;
    options.AntivirusFileName = QStringLiteral("/usr/bin/clamscan");
    // The quotes keep the log's path, which has a blank, in one argument. The placeholder needs
    // none, since the path is put in as a single argument. The two-argument arg() fills both
    // places in one pass, so a percent sign in a path is not taken for a place.
    options.AntivirusFileNameParameters =
        QStringLiteral("--no-summary \"--database=%1\" \"--log=%2\" [FileName]").arg(database, log);
    options.UseAntiVirusForFollowingExtentions = false;
    created.form().RunAntivirus(fixture);

    QByteArray found;
    // The scanner runs as a separate process and its end is not reported here, so the log is read
    // afresh every 20 ms for up to 60 seconds. On a timeout the check below fails and prints what
    // the log held.
    for (QDeadlineTimer deadline(60000); !found.contains("FOUND") && !deadline.hasExpired(); QThread::msleep(20)) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            found = file.readAll();
    }
    // ClamAV adds .UNOFFICIAL to the names of signatures that come from outside its own signed
    // databases.
    EXPECT_TRUE(found.contains(fixture.toUtf8() + ": Tarvelo.Fixture.UNOFFICIAL FOUND")) << found.toStdString();
}
