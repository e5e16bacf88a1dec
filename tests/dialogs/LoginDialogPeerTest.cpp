// The authorization window against nginx's Basic authentication, through the program's own dialogs: the
// refused download opens the window, and what the user types there completes it, as the download's own
// login or as a site rule for the server.
#include <QDir>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QLabel>
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "PeerServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "app/ProgramWindows.h"
#include "dialogs/LoginDialogF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/SitePasswordList.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFile.h"

namespace {

// Both tests start a real server and the program's windows, add a download with a wrong password
// and wait until its record opens the login window. They type the right password, click OK, wait
// for the download to complete, and then compare the file, the login and the site rules. Each test
// makes two passes, with and without keeping the login for the server, and both passes share one
// server, one download list and one rule list. The bound holds for each single wait, not for a
// whole test.
constexpr int loginDialogPeerBoundMs = 60000;

// Gives null while the record has no window, has one of another type, or has one that is hidden,
// so it can serve as the condition of a wait and then to fetch the window.
TLoginDialogForm *shownLoginWindow(const TDownloadFileData &record)
{
    auto *window = dynamic_cast<TLoginDialogForm *>(record.LoginDialog.get());
    return window && window->isVisible() ? window : nullptr;
}

// Waits until the download completed, its completion's own steps included.
bool loginPeerDownloadCompleted(const TDownloadFileData &record)
{
    // Transfer may already be null when the state is StateDownloaded, so it is tested before it is
    // asked about its pending completion.
    return waitUntil(
        [&] { return record.State == StateDownloaded && (!record.Transfer || !record.Transfer->IsCompletionPending()); },
        loginDialogPeerBoundMs);
}

} // namespace

TEST(LoginDialogPeers, ThePasswordTypedIntoTheWindowCompletesTheRefusedDownload)
{
    TestFolders folders;
    TProgramWindows windows;
    PeerOptions webOptions;
    // The alias maps /protected/ onto the folder that writeDocument fills: /protected/own.bin
    // serves www/own.bin, and www/users holds the logins. The realm "files" is what the window has
    // to show later.
    webOptions.extraConfig = "location /protected/ { alias @DIR@/www/; auth_basic \"files\"; "
                             "auth_basic_user_file @DIR@/www/users; }";
    PeerServer web(PeerServer::Nginx, webOptions);
    ASSERT_TRUE(web.started());
    // nginx opens the user file when a request needs it, so it can be written after the server has
    // started. {PLAIN} marks a password stored as clear text.
    web.writeDocument(QStringLiteral("users"), "ann:{PLAIN}secret\n");

    TProgrammOptions &options = windows.mainForm().Options();
    options.HTTPVer = QStringLiteral("HTTP/1.1");
    options.MaxNumberSections = 1;
    options.MinSectionSize = 200000;
    options.AntiFreezeTimerInterval = 90;
    options.MaxNumberSimultaneouslyDownloads = 1;
    options.MaxNumberRestartAttempt = 5;
    ASSERT_NE(windows.mainForm().DownloadList, nullptr);
    TDownloadFileList &list = *windows.mainForm().DownloadList;
    ASSERT_NE(windows.mainForm().SitePasswords(), nullptr);
    TSitePasswordList &rules = *windows.mainForm().SitePasswords();

    for (bool asSiteRule : {false, true}) {
        SCOPED_TRACE(asSiteRule ? "as a site rule" : "for the download");
        // The list closes up after each deletion, so item 0 is deleted until none is left. Each
        // pass then starts without a rule, which the ticked box below depends on.
        while (rules.GetCount() > 0)
            rules.DeleteItem(0);
        // A name of its own for each pass keeps the second download from being taken for a
        // duplicate of the first or meeting its saved file.
        const QString name = asSiteRule ? QStringLiteral("rule.bin") : QStringLiteral("own.bin");
        web.writeDocument(name, PeerServer::sampleBody());
        const QString saveDir = folders.root() + QStringLiteral("dl/");
        QDir().mkpath(saveDir);
        TNewDownload args;
        // A wrong password, as the add window hands over the login of an address.
        args.URL = QStringLiteral("http://127.0.0.1:%1/protected/").arg(web.port()) + name;
        args.UseLogin = true;
        args.User = QStringLiteral("ann");
        args.Password = QStringLiteral("guess");
        args.SaveDir = saveDir;
        list.AddDownload(args);
        TDownloadFileData &record = *list.FindDuplicate(args.URL, QString());

        ASSERT_TRUE(waitUntil([&] { return shownLoginWindow(record) != nullptr; }, loginDialogPeerBoundMs));
        TLoginDialogForm &window = *shownLoginWindow(record);
        EXPECT_TRUE(window.InfoLabel->text().contains(QStringLiteral("files")));
        EXPECT_EQ(window.ServerEdit->text(), QStringLiteral("http://127.0.0.1:%1").arg(web.port()));
        EXPECT_EQ(window.UserEdit->text(), QStringLiteral("ann"));
        EXPECT_EQ(window.PasswordEdit->text(), QStringLiteral("guess"));
        EXPECT_TRUE(window.AddToSiteListCheckBox->isChecked()) << "no site rule yet";

        // Answered at once, while the refused transfer may still close its sections.
        window.PasswordEdit->setText(QStringLiteral("secret"));
        window.AddToSiteListCheckBox->setChecked(asSiteRule);
        window.OkSpeedButton->click();
        ASSERT_TRUE(loginPeerDownloadCompleted(record)) << int(record.State);
        // Compared inside EXPECT_TRUE, so a mismatch does not print both file bodies.
        EXPECT_TRUE(fileContent(record.FileName) == PeerServer::sampleBody());
        EXPECT_FALSE(window.isVisible());
        const TSitePassword *rule = rules.FindForURL(args.URL);
        EXPECT_EQ(rule != nullptr, asSiteRule);
        EXPECT_EQ(record.Password, QStringLiteral("secret")) << "the login typed is the download's own too";
    }
}

// A refused FTP login of an address that names its user: the window offers that user, and the password
// typed there is the one the next try sends, whether it is kept for the whole server or not.
TEST(LoginDialogPeers, TheLoginTypedForARefusedFTPFileIsSentOnTheNextTryWhateverTheBoxSays)
{
    TestFolders folders;
    TProgramWindows windows;
    PeerServer ftp(PeerServer::ScriptedFtp);
    ASSERT_TRUE(ftp.started());
    const QString user = QString::fromLatin1(PeerServer::ftpUser);
    const QString password = QString::fromLatin1(PeerServer::ftpPassword);

    TProgrammOptions &options = windows.mainForm().Options();
    options.MaxNumberSections = 1;
    options.AntiFreezeTimerInterval = 90;
    options.MaxNumberSimultaneouslyDownloads = 1;
    options.MaxNumberRestartAttempt = 5;
    options.UseFTPPASVMode = true;
    TDownloadFileList &list = *windows.mainForm().DownloadList;
    TSitePasswordList &rules = *windows.mainForm().SitePasswords();
    // Counts the refusals in the server's log. The user is spelled out in the searched text and
    // has to match PeerServer::ftpUser, or the count would stay at 0.
    const auto failedLogins = [&ftp] {
        return ftp.logFile(QStringLiteral("scriptedftpd.log")).count("USER 'tester' failed login");
    };

    for (const bool keptForTheServer : {true, false}) {
        SCOPED_TRACE(keptForTheServer ? "kept for the whole server" : "for this download");
        // A rule kept in the first pass would still match in the second, which expects to find
        // none.
        while (rules.GetCount() > 0)
            rules.DeleteItem(0);
        const QString name = keptForTheServer ? QStringLiteral("kept.bin") : QStringLiteral("own.bin");
        ftp.writeDocument(name, PeerServer::sampleBody());
        // The log runs on through both passes, so each pass compares with the count it started
        // from.
        const qsizetype failedBefore = failedLogins();
        TNewDownload args;
        // As the add window hands over the login of an address.
        args.URL = QStringLiteral("ftp://127.0.0.1:%1/%2").arg(ftp.port()).arg(name);
        args.UseLogin = true;
        args.User = user;
        args.Password = QStringLiteral("wrong");
        args.SaveDir = folders.root() + QStringLiteral("dl/");
        QDir().mkpath(args.SaveDir);
        list.AddDownload(args);
        // Looks the record up by the end of its address, which differs between the passes, so it
        // is found even if the stored address is not written exactly like args.URL.
        TDownloadFileData *added = nullptr;
        for (const auto &record : list.Items)
            if (record->URL.endsWith(name))
                added = record.get();
        ASSERT_NE(added, nullptr);
        TDownloadFileData &record = *added;

        ASSERT_TRUE(waitUntil([&] { return shownLoginWindow(record) != nullptr; }, loginDialogPeerBoundMs))
            << int(record.State);
        TLoginDialogForm &window = *shownLoginWindow(record);
        EXPECT_EQ(window.UserEdit->text(), user) << "the address names the user";
        // The check above does not stop the test, so an empty box is filled here and the password
        // part still gets its turn.
        if (window.UserEdit->text().isEmpty())
            window.UserEdit->setText(user);
        window.PasswordEdit->setText(password);
        window.AddToSiteListCheckBox->setChecked(keptForTheServer);
        window.OkSpeedButton->click();
        ASSERT_TRUE(loginPeerDownloadCompleted(record)) << int(record.State);
        EXPECT_TRUE(fileContent(record.FileName) == PeerServer::sampleBody());
        // The one refusal is the wrong password from the start; a second would mean that the typed
        // one did not reach the next try.
        EXPECT_EQ(failedLogins() - failedBefore, 1) << "the refused password was sent again";
        EXPECT_EQ(rules.FindForURL(args.URL) != nullptr, keptForTheServer);
    }
}
