/*
 * Builds the complete set of program windows and checks the services they install in AppContext,
 * the targets they hand to the desktop, the restoring of a minimised window and the logon names. A
 * recording launcher takes the place of the desktop, so the tests can read what would have been
 * opened or shown. TestFolders is declared first in each test and is therefore destroyed last,
 * after the windows.
 */
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "TestFolders.h"
#include "app/ProgramWindows.h"
#include "downloads/DownloadFileData.h"
#include "fakes/FakeSystemFacilities.h"
#include "fakes/RecordingLauncher.h"
#include "foundation/AppContext.h"
#include "foundation/SystemHelpers.h"
#include "mainwindow/MainF.h"

TEST(ProgramWindows, InstallTheRealServicesWhileTheyLiveAndTakeThemOutAfter)
{
    TestFolders folders;
    {
        // The inner block ends the windows' life before the null checks that follow it.
        TProgramWindows windows;
        EXPECT_NE(dynamic_cast<TDialogs *>(AppContext().Dialogs), nullptr);
        EXPECT_NE(dynamic_cast<TIntegration *>(AppContext().Integration), nullptr);
        EXPECT_EQ(AppContext().MainWindow, static_cast<IMainWindowServices *>(&windows.mainForm()));
        EXPECT_EQ(windows.mainForm().windowTitle(), "Tarvelo 7.1.4.1737");
        EXPECT_EQ(AppContext().SiteExplorer, nullptr);
    }
    EXPECT_EQ(AppContext().MainWindow, nullptr);
    EXPECT_EQ(AppContext().Dialogs, nullptr);
    EXPECT_EQ(AppContext().Integration, nullptr);
}

TEST(MainFormDesktop, OpensOnlyWebAndFtpAddressesAndLocalFiles)
{
    TestFolders folders;
    const QString localFile = folders.writeFile("file.txt", "text");
    struct Case
    {
        QString target;
        QString opened; // empty: refused
    };
    // An upper-case scheme arrives in lower case, because QUrl normalises it. A plain path and its
    // file URL must both arrive as the same file URL.
    const Case cases[] = {
        {"http://example.org/a.zip", "http://example.org/a.zip"},
        {"https://example.org/?q=1", "https://example.org/?q=1"},
        {"ftp://example.org/pub/", "ftp://example.org/pub/"},
        {"HTTPS://example.org/", "https://example.org/"},
        {localFile, QUrl::fromLocalFile(localFile).toString()},
        {QUrl::fromLocalFile(localFile).toString(), QUrl::fromLocalFile(localFile).toString()},
        {"javascript:alert(1)", ""},
        {"smb://server/share/file", ""},
        {"x-unknown-scheme:payload", ""},
    };
    TProgramWindows windows;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        // A new launcher and log for each target, so that counts and messages belong to this case
        // alone.
        RecordingLauncher launcher;
        LogCapture log;
        // Through the core's helper, as downloads and windows open things.
        const int result = ShellOpen(nullptr, c.target, QString());
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(launcher.Opened.isEmpty());
            EXPECT_EQ(result, ShellOpenNoAssociation);
            EXPECT_TRUE(log.contains("Not handed to the desktop"));
            // The section after the first colon is what must not be logged: for
            // "javascript:alert(1)" that is "alert(1)". The scheme may still appear.
            EXPECT_FALSE(log.contains(c.target.section(u':', 1))); // the address itself stays out
        } else {
            ASSERT_EQ(launcher.Opened.size(), 1);
            EXPECT_EQ(launcher.Opened.first().toString(), c.opened);
            EXPECT_EQ(result, ShellOpenDone);
        }
    }
}

TEST(MainFormDesktop, AFinishedDownloadOpensWithItsApplicationAndShowsInTheFileManager)
{
    TestFolders folders;
    TProgramWindows windows;
    RecordingLauncher launcher;
    const QString file = folders.writeFile(QStringLiteral("dl/report.pdf"), "%PDF");
    TDownloadFileData record(0, nullptr, nullptr, false);
    record.SetURL(QStringLiteral("http://h.example/report.pdf"));
    record.SetFileName(file);
    EXPECT_TRUE(record.OpenFile());
    EXPECT_TRUE(record.OpenFolder());
    // Two calls leave one entry here: OpenFile goes to Opened, while OpenFolder goes to Shown,
    // with the file itself rather than its folder.
    ASSERT_EQ(launcher.Opened.size(), 1);
    EXPECT_EQ(launcher.Opened.first(), QUrl::fromLocalFile(file));
    EXPECT_EQ(launcher.Shown, QStringList{file});

    launcher.Succeeds = false; // nothing on the desktop opens this kind of file
    EXPECT_FALSE(record.OpenFile());
}

TEST(MainFormDesktop, BringToFrontRestoresAMinimisedWindow)
{
    TestFolders folders;
    TProgramWindows windows;
    TMainForm &form = windows.mainForm();
    form.showMinimized();
    ForceForegroundWindow(&form);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
}

TEST(MainFormNetwork, TheLogonUserAndDomainAreLookedUpOnce)
{
    TestFolders folders;
    FakeSystemFacilities system;
    system.Login = QStringLiteral("kim");
    system.Host = QStringLiteral("build-box.example");
    TProgramWindows windows;
    QString user, domain;
    windows.mainForm().GetLogonUser(user);
    // Both names change between the two getters. The domain must still come from the first host,
    // so asking for the user has to be enough to fix both.
    system.Login = QStringLiteral("other");
    system.Host = QStringLiteral("elsewhere");
    windows.mainForm().GetLogonDomain(domain);
    EXPECT_EQ(user, QStringLiteral("kim"));
    // The host name is cut at its first dot and put in upper case: "build-box.example" gives
    // "BUILD-BOX".
    EXPECT_EQ(domain, QStringLiteral("BUILD-BOX"));
}
