// The properties window of a download whose address holds a login with its password, over the program's
// own list and a real FTP server with that login: the address shows no password, and what is applied
// keeps it unless the user gave another one or another server.
#include <QFile>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <optional>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "PeerServer.h"
#include "dialogs/AddWindows.h"
#include "dialogs/FileInfoF.h"
#include "downloads/DownloadFileList.h"
#include "downloads/Mirrors.h"
#include "fakes/FakeDialogPickers.h"
#include "foundation/ALFAVPwd.h"
#include "foundation/URL.h"
#include "mainwindow/ListCommands.h"

namespace {

constexpr int propertiesAddressBoundMs = 60000;

class PropertiesAddress : public ::testing::Test
{
protected:
    PropertiesAddress()
        : created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      useRealDownloadList(parts);
                      parts.Pickers = pickers;
                  }),
          form(created.form())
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
    TDownloadFileData &addPaused(const QString &url, const QString &mirrors = {})
    {
        TNewDownload args;
        args.URL = url;
        args.Mirrors = mirrors;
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
    std::shared_ptr<FakeDialogPickers> pickers = std::make_shared<FakeDialogPickers>();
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

    // The kept password is the one the next transfer logs in with, and the one the list file holds, apart
    // from the address and obscured.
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
    const QByteArray saved = list.readAll();
    EXPECT_FALSE(saved.contains(password.toUtf8()));
    EXPECT_TRUE(saved.contains(ScrambleToBase64(password, DefaultDownloadPasswordSeed).toLatin1()));
}

// Every text the Mirrors tab and the address box show.
static QStringList shownAddresses(const TFileInfoForm &window)
{
    QStringList shown{window.URLComboBox->currentText()};
    for (int row = 0; row < window.MirrorsListView->topLevelItemCount(); ++row)
        for (int column = 0; column < window.MirrorsListView->columnCount(); ++column)
            shown.append(window.MirrorsListView->topLevelItem(row)->text(column));
    return shown;
}

// Both passwords of the test below end in "secret".
static ::testing::AssertionResult holdNoPassword(const QStringList &texts)
{
    const QString all = texts.join(u' ');
    if (all.contains(u"secret"))
        return ::testing::AssertionFailure() << all.toStdString();
    return ::testing::AssertionSuccess();
}

TEST_F(PropertiesAddress, MirrorsShowNoPasswordAndEveryMirrorKeepsItsOwnThroughExchangeMoveAndEdit)
{
    ASSERT_TRUE(ftp.started());
    const QString user = QString::fromLatin1(PeerServer::ftpUser);
    const QString mainPassword = QStringLiteral("main-secret");
    // The main address on an unserved host with a login of its own; the mirror on the served peer.
    const auto oldMain = [&](const QString &name) {
        return QStringLiteral("ftp://walker:%1@127.0.0.2:%2/%3").arg(mainPassword).arg(ftp.port()).arg(name);
    };
    const auto mirror = [&](const QString &name) { return address(ownLogin(), name); };
    const auto select = [](TFileInfoForm &window, int row) {
        window.MirrorsListView->setCurrentItem(window.MirrorsListView->topLevelItem(row));
        window.MirrorsListView->topLevelItem(row)->setSelected(true);
    };
    struct Case
    {
        const char *name;
        QString file; // each download its own
        std::function<void(TFileInfoForm &)> act;
        std::optional<QString> editAnswer; // what is typed over the mirror the edit box shows
        QString mainAfter;
        QString mirrorAfter;
    };
    const Case cases[] = {
        {"exchange", "e.txt",
         [&](TFileInfoForm &window) {
             select(window, 1);
             window.ExchangeMirrorAction->trigger();
         },
         std::nullopt, mirror("e.txt"), oldMain("e.txt")},
        {"the mirror moved up", "u.txt",
         [&](TFileInfoForm &window) {
             select(window, 1);
             window.UpMirrorAction->trigger();
         },
         std::nullopt, mirror("u.txt"), oldMain("u.txt")},
        {"the mirror edited to another file", "f.txt",
         [&](TFileInfoForm &window) {
             select(window, 1);
             window.EditMirrorAction->trigger();
         },
         address(user, "f2.txt"), oldMain("f.txt"), mirror("f2.txt")},
        {"a password typed into the mirror", "p.txt",
         [&](TFileInfoForm &window) {
             select(window, 1);
             window.EditMirrorAction->trigger();
         },
         address(user + ":typed", "p.txt"), oldMain("p.txt"), address(user + ":typed", "p.txt")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDownloadFileData &download = addPaused(oldMain(c.file), mirror(c.file));
        TFileInfoForm *window = openProperties(download);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->MirrorsListView->topLevelItemCount(), 2);
        EXPECT_TRUE(holdNoPassword(shownAddresses(*window)));
        pickers->Calls.clear();
        if (c.editAnswer)
            pickers->InputAnswers = {*c.editAnswer};
        c.act(*window);
        EXPECT_TRUE(holdNoPassword(shownAddresses(*window)));
        EXPECT_TRUE(holdNoPassword(pickers->Calls));
        window->StartSpeedButton->click();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(download.URL, c.mainAfter);
        ASSERT_TRUE(download.Mirrors);
        EXPECT_EQ(download.Mirrors->GetAsText(), c.mirrorAfter);
    }

    // The exchanged main address logs in with the mirror's password, and the list file keeps every address
    // apart from its password.
    ftp.writeDocument(QStringLiteral("e.txt"), "served to the mirror's login");
    TDownloadFileData &exchanged = *form.DownloadList->Items.front();
    form.DownloadList->StartByIDs(QString::number(exchanged.ID) + u' ', true, false);
    ASSERT_TRUE(waitUntil(
        [&] {
            return (exchanged.State == StateDownloaded && QFile::exists(exchanged.FileName)) ||
                   exchanged.State == StateError;
        },
        propertiesAddressBoundMs));
    ASSERT_EQ(exchanged.State, StateDownloaded);
    const QString listPath = created.folders.root() + QStringLiteral("saved.xml");
    ASSERT_TRUE(form.DownloadList->SaveToFile(listPath));
    QFile list(listPath);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray saved = list.readAll();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(saved.contains(URLWithoutOwnPassword(c.mainAfter).toUtf8()));
        const QString keptMirror = URLWithoutOwnPassword(c.mirrorAfter);
        EXPECT_TRUE(saved.contains(keptMirror.toUtf8()));
        EXPECT_TRUE(keptMirror == c.mirrorAfter || !saved.contains(c.mirrorAfter.toUtf8()));
    }
}

TEST_F(PropertiesAddress, MirrorsFoundForADownloadWithAPasswordReachItsOpenPropertiesWindow)
{
    ASSERT_TRUE(ftp.started());
    TDownloadFileData &download = addPaused(address(ownLogin(), "m.txt"));
    TFileInfoForm *window = openProperties(download);
    ASSERT_NE(window, nullptr);
    const QString found = address(ownLogin(), "found/m.txt");
    ASSERT_TRUE(form.AddMirrorsFromOptions(download.URL, QStringLiteral("<mirror1>%1</mirror1>").arg(found)));
    ASSERT_EQ(window->MirrorsListView->topLevelItemCount(), 2);
    EXPECT_TRUE(holdNoPassword(shownAddresses(*window)));
    window->StartSpeedButton->click();
    ASSERT_TRUE(download.Mirrors);
    EXPECT_EQ(download.Mirrors->GetAsText(), found);
    EXPECT_EQ(download.URL, address(ownLogin(), "m.txt"));
}
