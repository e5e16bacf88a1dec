// A download redirected from HTTP to an FTP server that fails keeps the name its run gave it: through the
// real main window against nginx on 127.0.0.1, in its row, its progress window, its error notice and the
// list file, which a restart reads back.
#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "ListedDownloads.h"
#include "PeerServer.h"
#include "RefusingPort.h"
#include "dialogs/DownloadProgressF.h"
#include "mainwindow/DownloadListModel.h"
#include "widgets/DownloadRows.h"
#include "widgets/HintF.h"

namespace {

// An FTP port that takes each connection and closes it at once, before any greeting.
class ClosingFtpPort : public QTcpServer
{
public:
    ClosingFtpPort()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                socket->close();
                socket->deleteLater();
            }
        });
    }
};

// The list file of the main window's data folder, as a start of the program reads it.
QString listFilePath()
{
    return AppContext().DataDir + QStringLiteral("lists/default.xml");
}

QString rowName(TMainForm &form, const TDownloadFileData &download)
{
    form.RefreshDownloadRows();
    const TDownloadListModel &rows = *form.DownloadView->DownloadRows;
    return rows.index(download.RowIndex, rows.Columns().indexOf(ColumnFileName)).data().toString();
}

THintForm *shownNotice()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *notice = dynamic_cast<THintForm *>(widget); notice && notice->isVisible())
            return notice;
    return nullptr;
}

} // namespace

TEST(SwitchedName, ARedirectToAFailingFtpServerKeepsTheTargetsNameEverywhere)
{
    const RefusingPort refusing;
    const ClosingFtpPort closing;
    struct Case
    {
        const char *what;
        QString first;  // the address's last segment
        QString target; // the FTP file's name
        quint16 port;
    };
    const Case cases[] = {
        {"an FTP server that closes", QStringLiteral("redir-closed"), QStringLiteral("closed.bin"),
         closing.serverPort()},
        {"an FTP port that refuses", QStringLiteral("redir-refused"), QStringLiteral("refused.bin"),
         refusing.port()},
    };
    PeerOptions peer;
    for (const Case &c : cases)
        peer.extraConfig += QStringLiteral("location = /%1 { return 302 ftp://127.0.0.1:%2/%3; }\n")
                                .arg(c.first)
                                .arg(c.port)
                                .arg(c.target)
                                .toUtf8();
    PeerServer web{PeerServer::Nginx, peer};
    ASSERT_TRUE(web.started());
    QByteArray listFile;
    {
        CreatedForm created({}, {}, false, {}, useRealDownloadList);
        TMainForm &form = created.form();
        TProgrammOptions &options = *form.ProgrammOptions;
        options.IShowProgressWindowOnBegin = true;
        options.BaloonTrayDownloadError = true;
        options.MaxNumberRestartAttempt = 1;
        options.AttemptPause = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            TNewDownload args;
            args.URL = QStringLiteral("http://127.0.0.1:%1/%2").arg(web.port()).arg(c.first);
            args.SaveDir = created.folders.root() + QStringLiteral("dl/");
            TDownloadFileData &download = addListedDownload(*form.DownloadList, args);
            ASSERT_TRUE(waitUntil([&] { return download.State == StateError; }, 60000))
                << recentLog(download);
            EXPECT_EQ(download.URL, args.URL) << "the run ends on its first address";

            EXPECT_EQ(rowName(form, download), c.target);
            THintForm *notice = shownNotice();
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->InfoHeader->text(), c.target);
            notice->close();
            auto *progress = visibleWindow<TDownloadProgressForm>();
            ASSERT_NE(progress, nullptr);
            EXPECT_TRUE(progress->windowTitle().contains(c.target)) << progress->windowTitle().toStdString();
            progress->close();
        }
        ASSERT_TRUE(form.DownloadList->SaveToFile());
        QFile saved(form.DownloadList->ListPath);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        listFile = saved.readAll();
    }

    // The next start of the program reads the same names.
    CreatedForm restarted({}, {}, false, {}, [&listFile](TMainFormParts &parts) {
        useRealDownloadList(parts);
        QDir().mkpath(AppContext().DataDir + QStringLiteral("lists"));
        QFile list(listFilePath());
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(listFile);
    });
    TMainForm &form = restarted.form();
    ASSERT_EQ(form.DownloadList->Items.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(rowName(form, *form.DownloadList->Items[i]), cases[i].target);
    }
}
