// Logins that arrive inside addresses, through the program's main window: caught links added one after
// another "the same way" from a list file and from a browser page, fetched from nginx on loopback, which
// logs every request's Authorization; and addresses handed over or loaded with their password, fetched from
// the scripted FTP server with its named login. Each link's login goes whole to its own origin only, and the
// list file keeps every address without its password, the password in its obscured field.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "PeerServer.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/MessageF.h"
#include "foundation/ALFAVPwd.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"
#include "platform/ExtensionValues.h"
#include "mainwindow/ListFileCommands.h"

namespace {

constexpr int addressLoginBoundMs = 60000;

// nginx asks /private/ for these logins and logs every request with its Authorization; /open/ asks none.
PeerOptions addressLoginPeer()
{
    PeerOptions options;
    options.extraConfig = "access_log @DIR@/headers.log headers;\n"
                          "location /private/ { alias @DIR@/www/; auth_basic \"members\";\n"
                          "    auth_basic_user_file @DIR@/www/logins.txt; }\n"
                          "location /open/ { alias @DIR@/www/; }\n";
    return options;
}

// Each GET nginx logged: its path and the login its Basic header carried, decoded ("" without one).
QList<std::pair<QString, QString>> addressLoginGets(const QByteArray &log)
{
    static const QRegularExpression line(QStringLiteral("^GET (\\S+) \\S+ \"(?:Basic )?([^\"]*)\""));
    QList<std::pair<QString, QString>> requests;
    for (const QByteArray &text : log.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(text));
        if (match.hasMatch())
            requests.append({match.captured(1),
                             QString::fromUtf8(QByteArray::fromBase64(match.captured(2).toLatin1()))});
    }
    return requests;
}

// The user: ticks every caught link and takes them, types a login into the first add window of a batch and
// starts it, and adds the remaining links the same way (the question's default answer).
class BatchUser
{
public:
    BatchUser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { act(); });
        timer.start(10);
    }

    QString TypedUser;
    QString TypedPassword;
    QStringList AddWindowURLs;

private:
    void act()
    {
        if (auto *add = visibleWindow<TFileInfoForm>()) {
            AddWindowURLs.append(add->URLComboBox->currentText());
            if (!TypedUser.isEmpty()) {
                add->LoginCheckBox->setChecked(true);
                add->UserEdit->setText(TypedUser);
                add->PasswordEdit->setText(TypedPassword);
            }
            add->StartSpeedButton->click();
        } else if (auto *box = visibleWindow<TMessageForm>()) {
            box->DefaultButton->click();
        } else if (auto *links = visibleWindow<TCatchURLsForm>()) {
            links->MarkAllAction->trigger();
            links->OkSpeedButton->click();
        }
    }

    QTimer timer;
};

class AddressLogins : public ::testing::Test
{
protected:
    AddressLogins() : created({}, {}, false, {}, useRealDownloadList), form(created.form())
    {
        form.Options().AttemptPause = 0;
        form.Options().IGetFileInfoSize = false;
        form.Options().DefaultSaveFolder = created.folders.root() + QStringLiteral("files/");
    }

    bool allDownloaded(size_t count) const
    {
        return form.DownloadList->Items.size() == count &&
               std::all_of(form.DownloadList->Items.cbegin(), form.DownloadList->Items.cend(),
                           [](const auto &download) { return download->State == StateDownloaded; });
    }
    // The list as the program wrote it, and as a list read back from that file holds it.
    QByteArray savedList() const
    {
        EXPECT_TRUE(form.DownloadList->SaveToFile());
        QFile file(form.DownloadList->ListPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::unique_ptr<TDownloadFileList> listReadBack() const
    {
        auto list = std::make_unique<TDownloadFileList>(&form.Options());
        list->LoadFromFile(form.DownloadList->ListPath);
        return list;
    }
    // The login a download read back from the list file logs in with on its own server: its own, else the
    // one its address names; none when no download of the list fetches fileName.
    static std::optional<std::pair<QString, QString>> loginReadBack(const TDownloadFileList &list,
                                                                    const QString &fileName)
    {
        for (const auto &download : list.Items) {
            if (!download->URL.endsWith(fileName))
                continue;
            const TURL address(download->URL);
            return download->UseLogin >= 1 ? std::pair(download->User, download->Password)
                                           : std::pair(address.User, address.Password);
        }
        return std::nullopt;
    }
    // The list file holds the address without its password, and the password only obscured.
    static void expectKeptApart(const QByteArray &list, const QString &address, const QString &password)
    {
        EXPECT_TRUE(list.contains(">" + XMLEscape(address).toUtf8() + "<")) << address.toStdString();
        EXPECT_TRUE(list.contains(ScrambleToBase64(password, DefaultDownloadPasswordSeed).toLatin1()));
        EXPECT_FALSE(list.contains(password.toUtf8())) << password.toStdString();
        EXPECT_FALSE(list.contains(QUrl::toPercentEncoding(password))) << password.toStdString();
    }

    CreatedForm created;
    TMainForm &form;
};

} // namespace

// Links caught from a list file and from a browser page: the first one's window gets a login typed, the rest
// are added without windows. A link whose address holds a login sends that one whole; one without a login of
// its own takes the typed login on the first link's origin only.
TEST_F(AddressLogins, LinksAddedTheSameWayKeepTheLoginTheirAddressHolds)
{
    PeerServer web(PeerServer::Nginx, addressLoginPeer());
    ASSERT_TRUE(web.started());
    web.writeDocument(QStringLiteral("logins.txt"),
                      "ann:{PLAIN}open s3cret\ncarol:{PLAIN}c4rol pw\ndave:{PLAIN}p@ss\n");
    const QString port = QString::number(web.port());
    const auto own = [&](const QString &login) { return QStringLiteral("http://") + login + "127.0.0.1:" + port + u'/'; };
    const QString other = QStringLiteral("http://localhost:") + port + u'/';
    BatchUser user;
    user.TypedUser = QStringLiteral("ann");
    user.TypedPassword = QStringLiteral("open s3cret");

    const struct
    {
        const char *way;
        std::function<void(const QStringList &)> handOver;
    } ways[] = {
        {"list", [&](const QStringList &links) {
             const QString path = created.folders.writeFile(QStringLiteral("lists/links.txt"),
                                                            links.join(u'\n').toUtf8());
             form.OpenListOrUrlFile(path, QString(), false);
         }},
        {"page", [&](const QStringList &links) {
             // As the browser's extension host frames a page's links: the page, then a line per link.
             THandOverFrame frame;
             frame.Message = AddUrlsMessageName;
             frame.Origin = ExtensionOrigin;
             frame.Values = {{AddingURLsListValueName, own({}) + QStringLiteral("open/page.htm\n") +
                                                           links.join(QStringLiteral("\t\n")) + u'\t'}};
             form.DispatchHandOverFrame(frame);
         }},
    };
    size_t added = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        const QString folder = QString::fromLatin1(way.way) + u'/';
        for (const char *name : {"first.bin", "a.bin", "b.bin", "c.bin", "d.bin"})
            web.writeDocument(folder + QLatin1String(name), "body of " + QByteArray(name));
        const QString open = QStringLiteral("open/") + folder;
        const QString members = QStringLiteral("private/") + folder;
        user.AddWindowURLs.clear();
        way.handOver({own({}) + open + QStringLiteral("first.bin"),
                      own(QStringLiteral("carol:c4rol%20pw@")) + members + QStringLiteral("a.bin"),
                      own(QStringLiteral("dave:p%40ss@")) + members + QStringLiteral("b.bin"),
                      own({}) + members + QStringLiteral("c.bin"), other + open + QStringLiteral("d.bin")});
        added += 5;
        ASSERT_TRUE(waitUntil([&] { return allDownloaded(added); }, addressLoginBoundMs))
            << form.DownloadList->Items.size();
        ASSERT_EQ(user.AddWindowURLs.size(), 1);
        EXPECT_TRUE(user.AddWindowURLs[0].endsWith(open + QStringLiteral("first.bin")));

        // A request may go without a login until the server asks; one with a login carries the right one.
        const QMap<QString, QString> expected{{u'/' + open + QStringLiteral("first.bin"), "ann:open s3cret"},
                                              {u'/' + members + QStringLiteral("a.bin"), "carol:c4rol pw"},
                                              {u'/' + members + QStringLiteral("b.bin"), "dave:p@ss"},
                                              {u'/' + members + QStringLiteral("c.bin"), "ann:open s3cret"},
                                              {u'/' + open + QStringLiteral("d.bin"), ""}};
        QSet<QString> answered;
        for (const auto &[path, login] : addressLoginGets(web.logFile(QStringLiteral("headers.log")))) {
            if (!expected.contains(path) || login.isEmpty())
                continue;
            EXPECT_EQ(login, expected[path]) << path.toStdString();
            answered.insert(path);
        }
        for (const QString &path : expected.keys())
            if (path.startsWith(QStringLiteral("/private/"))) {
                EXPECT_TRUE(answered.contains(path)) << path.toStdString();
            }
    }

    // Kept apart from its address, each link's password is read back from the list file whole.
    const QByteArray bytes = savedList();
    const std::unique_ptr<TDownloadFileList> list = listReadBack();
    for (const char *way : {"list", "page"}) {
        SCOPED_TRACE(way);
        const QString members = QStringLiteral("private/%1/").arg(QLatin1String(way));
        expectKeptApart(bytes, own(QStringLiteral("carol@")) + members + QStringLiteral("a.bin"),
                        QStringLiteral("c4rol pw"));
        expectKeptApart(bytes, own(QStringLiteral("dave@")) + members + QStringLiteral("b.bin"),
                        QStringLiteral("p@ss"));
        EXPECT_EQ(loginReadBack(*list, members + QStringLiteral("a.bin")),
                  std::pair(QStringLiteral("carol"), QStringLiteral("c4rol pw")));
        EXPECT_EQ(loginReadBack(*list, members + QStringLiteral("b.bin")),
                  std::pair(QStringLiteral("dave"), QStringLiteral("p@ss")));
    }
    EXPECT_FALSE(bytes.contains("open s3cret"));
}

// An FTP address with its password, handed over by a second start and kept in a list written before: the
// download logs in with it, and the list file keeps the address without it, as the explorer's rows are
// kept, the password in its obscured field.
TEST_F(AddressLogins, AnAddressHandedOverOrLoadedWithItsPasswordIsKeptWithoutIt)
{
    form.Options().UseFTPPASVMode = true;
    PeerServer ftp(PeerServer::ScriptedFtp);
    ASSERT_TRUE(ftp.started());
    ftp.writeDocument(QStringLiteral("file5.bin"), "five");
    ftp.writeDocument(QStringLiteral("file6.bin"), "six");
    const QString login = QString::fromLatin1(PeerServer::ftpUser) + QStringLiteral(":tester%2Dsecret@");
    const auto server = [&](const QString &userInfo) {
        return QStringLiteral("ftp://") + userInfo + QStringLiteral("127.0.0.1:") + QString::number(ftp.port()) + u'/';
    };
    BatchUser user;
    QDir().mkpath(form.Options().DefaultSaveFolder);

    // A list of an earlier version, its one download's password in its address.
    const QString written = created.folders.writeFile(
        QStringLiteral("lists/earlier.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DownloadList  Version=\"6\" NextID=\"50\">\r\n"
        " <DownloadFile>\r\n  <ID>7</ID>\r\n  <URL>" +
            XMLEscape(server(login) + QStringLiteral("file6.bin")).toUtf8() + "</URL>\r\n  <FileName>" +
            XMLEscape(form.Options().DefaultSaveFolder + QStringLiteral("file6.bin")).toUtf8() +
            "</FileName>\r\n  <State>0</State>\r\n  <Size>0</Size>\r\n  <SaveDir>" +
            XMLEscape(form.Options().DefaultSaveFolder).toUtf8() +
            "</SaveDir>\r\n </DownloadFile>\r\n</DownloadList>\r\n");
    ASSERT_TRUE(form.ListFiles->SwitchToListFile(written));
    ASSERT_EQ(form.DownloadList->Items.size(), 1u);
    form.DownloadList->Items.front()->Start();

    THandOverFrame secondStart;
    secondStart.Message = AddUrlMessageName;
    secondStart.Values = {{QStringLiteral("AddingURL"), server(login) + QStringLiteral("file5.bin")}};
    form.DispatchHandOverFrame(secondStart);
    ASSERT_TRUE(waitUntil([&] { return allDownloaded(2); }, addressLoginBoundMs))
        << ftp.logFile(QStringLiteral("scriptedftpd.log")).toStdString();
    const QByteArray serverLog = ftp.logFile(QStringLiteral("scriptedftpd.log"));
    EXPECT_GE(serverLog.count("USER 'tester' logged in"), 2) << serverLog.toStdString();
    EXPECT_FALSE(serverLog.contains("failed login")) << serverLog.toStdString();

    const QByteArray bytes = savedList();
    const std::unique_ptr<TDownloadFileList> list = listReadBack();
    for (const char *name : {"file5.bin", "file6.bin"}) {
        SCOPED_TRACE(name);
        expectKeptApart(bytes, server(QStringLiteral("tester@")) + QLatin1String(name), QStringLiteral("tester-secret"));
        EXPECT_EQ(loginReadBack(*list, QLatin1String(name)),
                  std::pair(QStringLiteral("tester"), QStringLiteral("tester-secret")));
    }
}
