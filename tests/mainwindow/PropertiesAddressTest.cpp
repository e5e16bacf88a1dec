// The properties window of a download whose address holds a login with its password, over the program's
// own list and a real FTP server with that login: the address shows no password, and what is applied
// keeps it unless the user gave another one or another server.
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "PeerServer.h"
#include "dialogs/AddWindows.h"
#include "dialogs/FileInfoF.h"
#include "downloads/DownloadFileList.h"
#include "mainwindow/ListCommands.h"

namespace {

constexpr int propertiesAddressBoundMs = 60000;

class PropertiesAddress : public ::testing::Test
{
protected:
    PropertiesAddress() : created({}, {}, false, {}, useRealDownloadList), form(created.form())
    {
        form.Options().AttemptPause = 0;
        form.Options().UseFTPPASVMode = true;
        form.Options().MaxNumberRestartAttempt = 2;
    }

    // The server's address of name with the given login ("user:password").
    QString address(const QString &login, const QString &name) const
    {
        return QStringLiteral("ftp://%1@127.0.0.1:%2/%3").arg(login).arg(ftp.port()).arg(name);
    }
    QString ownLogin() const
    {
        return QString::fromLatin1(PeerServer::ftpUser) + u':' + QString::fromLatin1(PeerServer::ftpPassword);
    }
    TDownloadFileData &addPaused(const QString &url)
    {
        TNewDownload args;
        args.URL = url;
        args.SaveDir = created.folders.root();
        args.AddPaused = true;
        form.DownloadList->AddDownload(args);
        return *form.DownloadList->Items.back();
    }
    // Opens the download's properties as the Properties command does; null when they did not open.
    TFileInfoForm *openProperties(const TDownloadFileData &download)
    {
        selectDownloads(form, {&download});
        form.ListCommands->PropertiesActionExecute();
        TFileInfoForm *window = form.AddWindows().StartUpWindow;
        return window && window->isVisible() && window->DownloadData == &download ? window : nullptr;
    }

    PeerServer ftp{PeerServer::ScriptedFtp};
    CreatedForm created;
    TMainForm &form;
};

} // namespace

TEST_F(PropertiesAddress, TheAddressShowsNoPasswordAndApplyKeepsItUnlessAnotherIsGiven)
{
    ASSERT_TRUE(ftp.started());
    const QString password = QString::fromLatin1(PeerServer::ftpPassword);
    const QString user = QString::fromLatin1(PeerServer::ftpUser);
    struct Case
    {
        const char *name;
        QString file; // each download its own
        std::function<QString(const QString &shown)> edit;
        QString applied; // the download's address afterwards
    };
    const QString otherServer = QStringLiteral("ftp://%1@127.0.0.2:%2/d.txt").arg(user).arg(ftp.port());
    const Case cases[] = {
        {"untouched", "a.txt", [](const QString &shown) { return shown; }, address(ownLogin(), "a.txt")},
        {"another file of the server", "b.txt",
         [](const QString &shown) {
             return QString(shown).replace(QStringLiteral("b.txt"), QStringLiteral("b2.txt"));
         },
         address(ownLogin(), "b2.txt")},
        {"a password typed into the address", "c.txt",
         [&](const QString &) { return address(user + ":typed", "c.txt"); },
         address(user + ":typed", "c.txt")},
        {"another server", "d.txt", [&](const QString &) { return otherServer; }, otherServer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDownloadFileData &download = addPaused(address(ownLogin(), c.file));
        TFileInfoForm *window = openProperties(download);
        ASSERT_NE(window, nullptr);
        const QString shown = window->URLComboBox->currentText();
        ASSERT_FALSE(shown.contains(password)) << shown.toStdString();
        EXPECT_EQ(shown, address(user, c.file));
        window->URLComboBox->setEditText(c.edit(shown));
        window->StartSpeedButton->click();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(download.URL, c.applied);
        EXPECT_FALSE(window->URLComboBox->currentText().contains(password));
    }
    ASSERT_EQ(form.DownloadList->Items.size(), std::size(cases));

    // The kept password is the one the next transfer logs in with, and the one the list file holds.
    ftp.writeDocument(QStringLiteral("a.txt"), "served with the login");
    TDownloadFileData &kept = *form.DownloadList->Items.front();
    ASSERT_EQ(kept.URL, address(ownLogin(), "a.txt"));
    form.DownloadList->StartByIDs(QString::number(kept.ID) + u' ', true, false);
    ASSERT_TRUE(waitUntil(
        [&] {
            return (kept.State == StateDownloaded && QFile::exists(kept.FileName)) ||
                   kept.State == StateError;
        },
        propertiesAddressBoundMs));
    ASSERT_EQ(kept.State, StateDownloaded);
    QFile file(kept.FileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "served with the login");
    const QString listPath = created.folders.root() + QStringLiteral("saved.xml");
    ASSERT_TRUE(form.DownloadList->SaveToFile(listPath));
    QFile list(listPath);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readAll().contains(password.toUtf8()));
}
