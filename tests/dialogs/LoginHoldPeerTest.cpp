// Refused and known logins against servers that log every login they get, through the program's own main
// window, queue and login window: the downloads of a server that refused a login wait for the one window's
// answer, which serves them all; a login the user gave goes with the first request of every connection; a
// login kept for a server stays with that server's port.
#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "PeerServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "app/ProgramWindows.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/LoginDialogF.h"
#include "mainwindow/MainF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/SitePasswordList.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFile.h"
#include "transfer/ShownReasons.h"

namespace {

constexpr int loginHoldBoundMs = 60000;
// Long enough for several of the queue's passes and for a started download to reach its server.
constexpr int loginHoldQuietMs = 2000;

const QByteArray nginxLoginLocation = "access_log @DIR@/access.log combined;\n"
                                      "location /protected/ { alias @DIR@/www/; auth_basic \"files\"; "
                                      "auth_basic_user_file @DIR@/www/users; limit_rate 1m; }";

// A server with a named login and the log lines of the logins it refused.
struct LoginServer
{
    const char *name;
    std::function<std::unique_ptr<PeerServer>()> make;
    QString scheme;
    QString folder; // of the addresses that ask for the login
    QString user;
    QString password;
    // What the server logged, and how many logins it refused there.
    std::function<QByteArray(const PeerServer &)> log;
    QByteArray refusal;
    qsizetype refusals(const PeerServer &server) const { return log(server).count(refusal); }
};

QByteArray nginxLog(const PeerServer &web)
{
    return web.accessLog();
}

QByteArray proftpdLog(const PeerServer &ftp)
{
    return ftp.logFile(QStringLiteral("etc/logins.log"));
}

// The download's log, for a failure that needs explaining.
std::string logOf(const TDownloadFileData &record)
{
    QStringList lines;
    for (const TLogItem &item : record.LogList.Items)
        lines << item.Text;
    return lines.join(u'\n').toStdString();
}

const LoginServer &nginxWithLogin()
{
    static const LoginServer server{"HTTP 401",
                                    [] {
                                        PeerOptions options;
                                        options.extraConfig = nginxLoginLocation;
                                        auto web = std::make_unique<PeerServer>(PeerServer::Nginx, options);
                                        web->writeDocument(QStringLiteral("users"), "ann:{PLAIN}secret\n");
                                        return web;
                                    },
                                    QStringLiteral("http"),
                                    QStringLiteral("protected/"),
                                    QStringLiteral("ann"),
                                    QStringLiteral("secret"),
                                    nginxLog,
                                    "\" 401 "};
    return server;
}

const LoginServer &proftpdWithLogin()
{
    static const LoginServer server{"FTP 530",
                                    [] {
                                        PeerOptions options;
                                        options.extraConfig = "ExtendedLog @DIR@/etc/logins.log AUTH";
                                        return std::make_unique<PeerServer>(PeerServer::Proftpd, options);
                                    },
                                    QStringLiteral("ftp"),
                                    QString(),
                                    QString::fromLatin1(PeerServer::ftpUser),
                                    QString::fromLatin1(PeerServer::ftpPassword),
                                    proftpdLog,
                                    "\"PASS (hidden)\" 530"};
    return server;
}

TLoginDialogForm *shownWindowOf(const TDownloadFileData &record)
{
    auto *window = dynamic_cast<TLoginDialogForm *>(record.LoginDialog.get());
    return window && window->isVisible() ? window : nullptr;
}

class LoginHoldPeers : public ::testing::Test
{
protected:
    LoginHoldPeers()
    {
        // One download at a time, each over one connection.
        TProgrammOptions &options = windows.mainForm().Options();
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        options.MaxNumberSimultaneouslyDownloads = 1;
        options.MaxNumberSections = 1;
        useFolder(QStringLiteral("dl"));
    }

    // The folder that the downloads added next are saved in.
    void useFolder(const QString &name)
    {
        saveDir = folders.root() + name + u'/';
        QDir().mkpath(saveDir);
    }

    TDownloadFileList &list() const { return *windows.mainForm().DownloadList; }
    TSitePasswordList &rules() const { return *windows.mainForm().SitePasswords(); }

    // A download added as the add window hands over an address with a login (none when user is empty).
    TDownloadFileData &add(const QString &url, const QString &user, const QString &password,
                           bool paused = false)
    {
        TNewDownload args;
        args.URL = url;
        args.UseLogin = !user.isEmpty();
        args.User = user;
        args.Password = password;
        args.SaveDir = saveDir;
        args.AddPaused = paused;
        list().AddDownload(args);
        TDownloadFileData *added = nullptr;
        for (const auto &record : list().Items)
            if (record->URL == url)
                added = record.get();
        EXPECT_NE(added, nullptr) << url.toStdString();
        return *added;
    }

    // The downloads whose login window is up.
    QList<TDownloadFileData *> asking() const
    {
        QList<TDownloadFileData *> records;
        for (const auto &record : list().Items)
            if (shownWindowOf(*record))
                records << record.get();
        return records;
    }

    // The add window the main window opens for url, once its size request has ended.
    TFileInfoForm &probed(const QString &url)
    {
        TMainForm &form = windows.mainForm();
        form.OpenAddDownloadWindow(nullptr, url, {}, {}, true, 0, {}, {}, {}, {}, {}, {}, 0);
        TFileInfoForm *opened = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<TFileInfoForm *>(widget);
            // The window takes the login out of the address into its own boxes.
            if (window && window->isVisible() && window->ProbedURL.endsWith(url.section(u'/', -1)))
                opened = window;
        }
        EXPECT_NE(opened, nullptr) << url.toStdString();
        EXPECT_TRUE(waitUntil([&] { return !opened->ProbeRunning; }, loginHoldBoundMs));
        return *opened;
    }

    static bool completed(const TDownloadFileData &record)
    {
        return record.State == StateDownloaded &&
               (!record.Transfer || !record.Transfer->IsCompletionPending());
    }

    // The user answers window with password, keeping no rule: each of records then completes with the
    // sample file.
    static void answerAndExpectCompleted(TLoginDialogForm &window, const QString &password,
                                         const QList<TDownloadFileData *> &records)
    {
        window.PasswordEdit->setText(password);
        window.AddToSiteListCheckBox->setChecked(false);
        window.OkSpeedButton->click();
        for (const TDownloadFileData *record : records) {
            EXPECT_TRUE(waitUntil([&] { return completed(*record); }, loginHoldBoundMs))
                << int(record->State) << logOf(*record);
            EXPECT_TRUE(fileContent(record->FileName) == PeerServer::sampleBody());
        }
    }

    TestFolders folders;
    TProgramWindows windows;
    QString saveDir;
};

} // namespace

// Three files of one server with a wrong password, one download at a time: the server refuses the first,
// and nothing more reaches it while the one login window waits. OK sends the login typed with all three,
// which complete; Escape ends the two waiting ones as refused too.
TEST_F(LoginHoldPeers, ARefusedLoginHoldsItsServersDownloadsUntilTheOneWindowIsAnswered)
{
    for (const LoginServer *kind : {&proftpdWithLogin(), &nginxWithLogin()}) {
        for (const bool answered : {true, false}) {
            SCOPED_TRACE(std::string(kind->name) + (answered ? ", OK" : ", Escape"));
            useFolder(QString::fromLatin1(kind->name) +
                      (answered ? QStringLiteral("-ok") : QStringLiteral("-escape")));
            const std::unique_ptr<PeerServer> server = kind->make();
            ASSERT_TRUE(server->started());
            QList<TDownloadFileData *> records;
            for (const char *name : {"one.bin", "two.bin", "three.bin"}) {
                server->writeDocument(QLatin1String(name), PeerServer::sampleBody());
                const QString url = QStringLiteral("%1://127.0.0.1:%2/%3%4")
                                        .arg(kind->scheme)
                                        .arg(server->port())
                                        .arg(kind->folder, name);
                records << &add(url, kind->user, QStringLiteral("wrong"));
            }

            ASSERT_TRUE(waitUntil([&] { return !asking().isEmpty(); }, loginHoldBoundMs));
            QTest::qWait(loginHoldQuietMs);
            EXPECT_EQ(kind->refusals(*server), 1) << kind->log(*server).toStdString();
            EXPECT_EQ(asking().size(), 1);
            TDownloadFileData &asker = *asking().front();
            for (const TDownloadFileData *record : std::as_const(records)) {
                if (record != &asker) {
                    EXPECT_EQ(int(record->State), int(StateQueued)) << record->URL.toStdString();
                }
            }
            TLoginDialogForm &window = *shownWindowOf(asker);
            EXPECT_EQ(window.UserEdit->text(), kind->user);

            if (answered) {
                answerAndExpectCompleted(window, kind->password, records);
            } else {
                QTest::keyClick(&window, Qt::Key_Escape);
                for (const TDownloadFileData *record : std::as_const(records)) {
                    EXPECT_TRUE(waitUntil([&] { return record->State == StateError; }, loginHoldBoundMs))
                        << record->URL.toStdString() << ' ' << int(record->State);
                    EXPECT_EQ(record->LastReason.TextID, ShownReasonText::LoginRefused);
                }
                QTest::qWait(loginHoldQuietMs);
            }
            EXPECT_EQ(kind->refusals(*server), 1);
            EXPECT_TRUE(asking().isEmpty());
        }
    }
}

// A download whose login is known, asked for its size first and then fetched in several sections: every
// request nginx logs carries the login, and none was refused.
TEST_F(LoginHoldPeers, AKnownLoginGoesWithTheFirstRequestOfTheSizeRequestAndOfEverySection)
{
    TProgrammOptions &options = windows.mainForm().Options();
    options.MaxNumberSections = 4;
    options.MinSectionSize = 100000;
    options.UseAutoGetSize = true;
    const std::unique_ptr<PeerServer> web = nginxWithLogin().make();
    ASSERT_TRUE(web->started());
    const QByteArray body = randomBytes(3 * 1024 * 1024, 217);
    web->writeDocument(QStringLiteral("big.bin"), body);
    const QString url = QStringLiteral("http://127.0.0.1:%1/protected/big.bin").arg(web->port());

    TDownloadFileData &record = add(url, QStringLiteral("ann"), QStringLiteral("secret"), true);
    ASSERT_TRUE(waitUntil([&] { return record.SizeQuery.Active == 0 && record.Size == body.size(); },
                          loginHoldBoundMs))
        << web->accessLog().toStdString();
    list().StartByIDs(QString::number(record.ID) + u' ', false, false);
    qint32 mostSections = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (record.Transfer)
                mostSections = qMax(mostSections, record.Transfer->GetActiveSections());
            return completed(record);
        },
        loginHoldBoundMs))
        << int(record.State);
    EXPECT_TRUE(fileContent(record.FileName) == body);
    EXPECT_GE(mostSections, 2);

    const QList<QByteArray> requests = web->accessLog().trimmed().split('\n');
    EXPECT_GE(requests.size(), 3);
    for (const QByteArray &request : requests)
        EXPECT_TRUE(request.contains(" - ann [") && !request.contains("\" 401 ")) << request.toStdString();
}

// The login typed for a refused server and kept for the whole server: that server's port gets it, another
// server of the same host, on another port, gets none and serves its file as it would to anyone.
TEST_F(LoginHoldPeers, ALoginKeptForTheWholeServerGoesToThatServersPortOnly)
{
    struct Case
    {
        const LoginServer *kind;
        PeerServer::Kind openKind;
        PeerOptions openOptions;
        std::function<QByteArray(const PeerServer &)> openLog;
        QByteArray login; // how that log shows the login
    };
    PeerOptions loggingWeb;
    loggingWeb.extraConfig = "access_log @DIR@/access.log combined;";
    const Case cases[] = {
        {&proftpdWithLogin(),
         PeerServer::Vsftpd,
         {},
         [](const PeerServer &ftp) { return ftp.logFile(QStringLiteral("vsftpd-%1.log").arg(ftp.port())); },
         "\"USER tester\""},
        {&nginxWithLogin(), PeerServer::Nginx, loggingWeb, nginxLog, " - ann ["},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind->name);
        useFolder(QString::fromLatin1(c.kind->name));
        while (rules().GetCount() > 0)
            rules().DeleteItem(0);
        const std::unique_ptr<PeerServer> guarded = c.kind->make();
        ASSERT_TRUE(guarded->started());
        PeerServer open(c.openKind, c.openOptions);
        ASSERT_TRUE(open.started());
        guarded->writeDocument(QStringLiteral("kept.bin"), PeerServer::sampleBody());
        open.writeDocument(QStringLiteral("open.bin"), "open to anyone\n");

        const QString guardedURL = QStringLiteral("%1://127.0.0.1:%2/%3kept.bin")
                                       .arg(c.kind->scheme)
                                       .arg(guarded->port())
                                       .arg(c.kind->folder);
        TDownloadFileData &first = add(guardedURL, c.kind->user, QStringLiteral("wrong"));
        ASSERT_TRUE(waitUntil([&] { return shownWindowOf(first) != nullptr; }, loginHoldBoundMs));
        TLoginDialogForm &window = *shownWindowOf(first);
        window.PasswordEdit->setText(c.kind->password);
        window.AddToSiteListCheckBox->setChecked(true);
        window.OkSpeedButton->click();
        ASSERT_TRUE(waitUntil([&] { return completed(first); }, loginHoldBoundMs)) << logOf(first);
        EXPECT_NE(rules().FindForURL(guardedURL), nullptr);

        const QString openURL =
            QStringLiteral("%1://127.0.0.1:%2/open.bin").arg(c.kind->scheme).arg(open.port());
        EXPECT_EQ(rules().FindForURL(openURL), nullptr);
        TDownloadFileData &second = add(openURL, QString(), QString());
        EXPECT_TRUE(waitUntil([&] { return completed(second) || shownWindowOf(second); }, loginHoldBoundMs))
            << int(second.State);
        EXPECT_TRUE(completed(second)) << logOf(second);
        EXPECT_EQ(fileContent(second.FileName), "open to anyone\n");
        EXPECT_FALSE(c.openLog(open).contains(c.login)) << c.openLog(open).toStdString();
    }
}

// The add window's size request, through the program's own add windows, sends what the download would:
// nothing to a server whose refusal of that login waits for the user, the login a rule kept for the whole
// server, and a login refused there once, never answered a second time.
TEST_F(LoginHoldPeers, TheSizeRequestSendsWhatTheDownloadWouldAndNoLoginTheUserIsAskedAbout)
{
    windows.mainForm().Options().IGetFileInfoSize = true;
    const LoginServer &kind = nginxWithLogin();
    const std::unique_ptr<PeerServer> web = kind.make();
    ASSERT_TRUE(web->started());
    const auto at = [&](const QString &login, const QString &name) {
        web->writeDocument(name, PeerServer::sampleBody());
        return QStringLiteral("http://") + login + QStringLiteral("127.0.0.1:%1/protected/%2").arg(web->port()).arg(name);
    };
    const QString refused = QStringLiteral("ann:wrong@");
    // The lines nginx logged for the size requests of name.
    const auto sizeRequests = [&](const QString &name) {
        QList<QByteArray> lines = web->accessLog().split('\n');
        lines.removeIf([&](const QByteArray &line) { return !line.contains("\"HEAD /protected/" + name.toUtf8()); });
        return lines;
    };

    TDownloadFileData &first = add(at({}, QStringLiteral("first.bin")), kind.user, QStringLiteral("wrong"));
    ASSERT_TRUE(waitUntil([&] { return shownWindowOf(first) != nullptr; }, loginHoldBoundMs))
        << int(first.State) << logOf(first) << web->accessLog().toStdString();
    QList<TFileInfoForm *> held;
    for (const QString &name : {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin")})
        held << &probed(at(refused, name));
    QTest::qWait(loginHoldQuietMs);
    EXPECT_FALSE(web->accessLog().contains("\"HEAD ")) << web->accessLog().toStdString();
    EXPECT_EQ(kind.refusals(*web), 1);
    for (TFileInfoForm *window : std::as_const(held)) {
        EXPECT_FALSE(window->SizeLabel->isVisible());
        window->close();
    }

    TLoginDialogForm &window = *shownWindowOf(first);
    window.PasswordEdit->setText(kind.password);
    window.AddToSiteListCheckBox->setChecked(true);
    window.OkSpeedButton->click();
    ASSERT_TRUE(waitUntil([&] { return completed(first); }, loginHoldBoundMs)) << logOf(first);

    TFileInfoForm &kept = probed(at({}, QStringLiteral("kept.bin")));
    EXPECT_TRUE(kept.SizeLabel->isVisible());
    const QList<QByteArray> keptRequests = sizeRequests(QStringLiteral("kept.bin"));
    ASSERT_EQ(keptRequests.size(), 1) << web->accessLog().toStdString();
    EXPECT_TRUE(keptRequests[0].contains(" - ann [") && keptRequests[0].contains("\" 200 "))
        << keptRequests[0].toStdString();
    kept.close();
    TFileInfoForm &wrong = probed(at(refused, QStringLiteral("wrong.bin")));
    EXPECT_FALSE(wrong.SizeLabel->isVisible());
    const QList<QByteArray> wrongRequests = sizeRequests(QStringLiteral("wrong.bin"));
    ASSERT_EQ(wrongRequests.size(), 1) << web->accessLog().toStdString();
    EXPECT_TRUE(wrongRequests[0].contains("\" 401 ")) << wrongRequests[0].toStdString();
    wrong.close();
}

// The add window's size request had the login of its address refused: the download started from that
// window, and the others of that server with the same login, send nothing before the one login window
// is answered; then each sends once with the login typed.
TEST_F(LoginHoldPeers, ALoginTheSizeRequestHadRefusedIsAskedForBeforeAnyDownloadSendsIt)
{
    TProgrammOptions &options = windows.mainForm().Options();
    options.IGetFileInfoSize = true;
    options.MaxNumberSimultaneouslyDownloads = 5;
    const LoginServer &kind = nginxWithLogin();
    const std::unique_ptr<PeerServer> web = kind.make();
    ASSERT_TRUE(web->started());
    const QStringList names{QStringLiteral("f1.bin"), QStringLiteral("f2.bin"), QStringLiteral("f3.bin")};
    const auto at = [&](const QString &name) {
        return QStringLiteral("http://127.0.0.1:%1/protected/%2").arg(web->port()).arg(name);
    };
    for (const QString &name : names)
        web->writeDocument(name, PeerServer::sampleBody());
    // The lines nginx logged for name.
    const auto requestsFor = [&](const QString &name) {
        QList<QByteArray> lines = web->accessLog().split('\n');
        lines.removeIf([&](const QByteArray &line) { return !line.contains("/protected/" + name.toUtf8()); });
        return lines;
    };

    TFileInfoForm &addWindow = probed(QStringLiteral("http://ann:wrong@") + at(names[0]).mid(7));
    EXPECT_EQ(kind.refusals(*web), 1) << web->accessLog().toStdString();
    addWindow.SaveToComboBox->setEditText(saveDir);
    addWindow.StartSpeedButton->click();
    QList<TDownloadFileData *> records;
    for (const auto &record : list().Items)
        records << record.get();
    ASSERT_EQ(records.size(), 1);
    for (const QString &name : names.mid(1))
        records << &add(at(name), kind.user, QStringLiteral("wrong"));

    ASSERT_TRUE(waitUntil([&] { return !asking().isEmpty(); }, loginHoldBoundMs)) << logOf(*records[0]);
    QTest::qWait(loginHoldQuietMs);
    EXPECT_EQ(asking().size(), 1);
    EXPECT_EQ(kind.refusals(*web), 1) << web->accessLog().toStdString();
    EXPECT_FALSE(web->accessLog().contains("\"GET ")) << web->accessLog().toStdString();

    TLoginDialogForm &window = *shownWindowOf(*asking().front());
    EXPECT_EQ(window.UserEdit->text(), kind.user);
    answerAndExpectCompleted(window, kind.password, records);
    QTest::qWait(loginHoldQuietMs);
    EXPECT_EQ(kind.refusals(*web), 1) << web->accessLog().toStdString();
    for (const QString &name : names) {
        const QList<QByteArray> gets = requestsFor(name);
        ASSERT_EQ(gets.size(), name == names[0] ? 2 : 1) << web->accessLog().toStdString();
        EXPECT_TRUE(gets.back().contains("\"GET ") && gets.back().contains(" - ann [") &&
                    gets.back().contains("\" 200 "))
            << gets.back().toStdString();
    }
}

// Two servers of one host, on two ports, refuse their downloads' logins at the same time: each asks in a
// window of its own, naming its own origin, and neither window lies over the other.
TEST_F(LoginHoldPeers, TheLoginWindowsOfTwoOriginsEachOpenInSight)
{
    windows.mainForm().Options().MaxNumberSimultaneouslyDownloads = 2;
    const LoginServer &kind = nginxWithLogin();
    const std::unique_ptr<PeerServer> first = kind.make();
    const std::unique_ptr<PeerServer> second = kind.make();
    ASSERT_TRUE(first->started() && second->started());
    QStringList origins;
    for (PeerServer *web : {first.get(), second.get()}) {
        web->writeDocument(QStringLiteral("file.bin"), PeerServer::sampleBody());
        origins << QStringLiteral("http://127.0.0.1:%1").arg(web->port());
        add(origins.back() + QStringLiteral("/protected/file.bin"), kind.user, QStringLiteral("wrong"));
    }
    ASSERT_TRUE(waitUntil([&] { return asking().size() == 2; }, loginHoldBoundMs));
    TLoginDialogForm &one = *shownWindowOf(*asking()[0]);
    TLoginDialogForm &other = *shownWindowOf(*asking()[1]);
    EXPECT_NE(one.ServerEdit->text(), other.ServerEdit->text());
    for (const TLoginDialogForm *window : {&one, &other})
        EXPECT_TRUE(origins.contains(window->ServerEdit->text())) << window->ServerEdit->text().toStdString();
    EXPECT_FALSE(one.frameGeometry().intersects(other.frameGeometry()));
    for (TLoginDialogForm *window : {&one, &other})
        QTest::keyClick(window, Qt::Key_Escape);
}

// A paused download's size request waits while a login window asks about the login it would send:
// another download's, or its own after the add window's size request or its own was refused. The answer
// releases it: OK sends it once with the login typed and only the headers are taken, so the size comes
// and the file stays unfetched; Escape ends it unsent. Either way the download stays paused and the
// server refused once.
TEST_F(LoginHoldPeers, TheLoginWindowsAnswerReleasesAPausedDownloadsSizeRequestHeldForIt)
{
    TProgrammOptions &options = windows.mainForm().Options();
    options.UseAutoGetSize = true;
    options.IGetFileInfoSize = true;
    const LoginServer &kind = nginxWithLogin();
    // Large enough that a whole fetch at the server's rate shows in its log beside a stopped one.
    const QByteArray pausedBody = PeerServer::sampleBody().repeated(40);
    enum class Asker
    {
        AnotherDownload,
        AddWindowLater,
        OwnSizeRequest
    };
    const struct
    {
        const char *name;
        Asker asker;
        bool answered;
    } cases[] = {
        {"another download's window, OK", Asker::AnotherDownload, true},
        {"another download's window, Escape", Asker::AnotherDownload, false},
        {"refused to the add window, Later, OK", Asker::AddWindowLater, true},
        {"refused to its own size request, OK", Asker::OwnSizeRequest, true},
    };
    int caseNumber = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        useFolder(QString::number(++caseNumber));
        const std::unique_ptr<PeerServer> web = kind.make();
        ASSERT_TRUE(web->started());
        const auto at = [&](const char *name, const QByteArray &body) {
            web->writeDocument(QLatin1String(name), body);
            return QStringLiteral("http://127.0.0.1:%1/protected/%2").arg(web->port()).arg(QLatin1String(name));
        };
        const QString pausedURL = at("paused.bin", pausedBody);
        TDownloadFileData *asker = nullptr;
        TDownloadFileData *paused = nullptr;
        if (c.asker == Asker::AnotherDownload) {
            asker = &add(at("asker.bin", PeerServer::sampleBody()), kind.user, QStringLiteral("wrong"));
            ASSERT_TRUE(waitUntil([&] { return shownWindowOf(*asker) != nullptr; }, loginHoldBoundMs));
            paused = &add(pausedURL, kind.user, QStringLiteral("wrong"), true);
            QTest::qWait(loginHoldQuietMs);
            EXPECT_FALSE(web->accessLog().contains("/paused.bin")) << web->accessLog().toStdString();
            EXPECT_NE(paused->SizeQuery.Active, 0);
        } else if (c.asker == Asker::AddWindowLater) {
            TFileInfoForm &addWindow = probed(QStringLiteral("http://ann:wrong@") + pausedURL.mid(7));
            addWindow.SaveToComboBox->setEditText(saveDir);
            addWindow.UseAutoGetSizeCheckBox->setChecked(true);
            addWindow.LaterSpeedButton->click();
            for (const auto &record : list().Items)
                if (record->URL.endsWith(pausedURL.section(u'/', 2)))
                    paused = asker = record.get();
            ASSERT_NE(paused, nullptr);
        } else {
            paused = asker = &add(pausedURL, kind.user, QStringLiteral("wrong"), true);
        }
        ASSERT_TRUE(waitUntil([&] { return shownWindowOf(*asker) != nullptr; }, loginHoldBoundMs))
            << logOf(*asker);

        TLoginDialogForm &window = *shownWindowOf(*asker);
        if (!c.answered)
            QTest::keyClick(&window, Qt::Key_Escape);
        else
            answerAndExpectCompleted(window, kind.password,
                                     asker == paused ? QList<TDownloadFileData *>() : QList{asker});
        EXPECT_TRUE(waitUntil([&] { return paused->SizeQuery.Active == 0; }, loginHoldBoundMs))
            << web->accessLog().toStdString();
        QTest::qWait(loginHoldQuietMs);
        EXPECT_EQ(int(paused->State), int(StatePaused)) << logOf(*paused);
        EXPECT_TRUE(asking().isEmpty());
        EXPECT_EQ(kind.refusals(*web), 1) << web->accessLog().toStdString();
        EXPECT_NE(fileContent(paused->FileName), pausedBody);
        QList<QByteArray> sizeRequests = web->accessLog().split('\n');
        sizeRequests.removeIf(
            [](const QByteArray &line) { return !line.contains("/paused.bin") || line.contains("\" 401 "); });
        if (c.answered) {
            EXPECT_EQ(paused->Size, pausedBody.size());
            EXPECT_EQ(sizeRequests.size(), 1) << web->accessLog().toStdString();
            const QByteArray sent = sizeRequests.value(0);
            EXPECT_TRUE(sent.contains(" - ann [") && sent.contains("\" 200 ")) << sent.toStdString();
            // The body bytes the server sent: what the size request took beyond the headers.
            const qint64 bodyBytes = QString::fromLatin1(sent)
                                         .section(QStringLiteral("\" 200 "), 1)
                                         .section(u' ', 0, 0)
                                         .toLongLong();
            EXPECT_LT(bodyBytes, pausedBody.size()) << sent.toStdString();
        } else {
            EXPECT_TRUE(sizeRequests.isEmpty()) << web->accessLog().toStdString();
        }
    }
}
