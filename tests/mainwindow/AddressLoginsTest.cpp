// Logins that arrive inside addresses, through the program's main window: addresses handed over or loaded
// with their password, fetched from the scripted FTP server with its named login. The list file keeps every
// address without its password, the password in its obscured field.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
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
#include "mainwindow/ListFileCommands.h"

namespace {

constexpr int addressLoginBoundMs = 60000;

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
