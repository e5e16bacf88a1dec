// A file named by its address, a redirect or the server's answer never takes an invisible or direction
// character into its name: through the real main window, its add window and a transfer from nginx on
// 127.0.0.1, in the add window, the row, the file on disk and the list file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "ListedDownloads.h"
#include "ModalScript.h"
#include "PeerServer.h"
#include "mainwindow/DownloadListModel.h"
#include "widgets/DownloadRows.h"

namespace {

// Right-to-left override, zero width space, right-to-left mark: each makes a name read as another.
bool holdsHiddenChar(const QString &text)
{
    return text.contains(QChar(0x202E)) || text.contains(QChar(0x200B)) || text.contains(QChar(0x200F));
}

// The same characters written as XML references, as a list file could hold them.
bool holdsHiddenReference(const QString &text)
{
    static const QRegularExpression reference(QStringLiteral("&#(x202e|8238|x200b|8203|x200f|8207);"),
                                              QRegularExpression::CaseInsensitiveOption);
    return text.contains(reference);
}

QString addressNameRow(TMainForm &form, const TDownloadFileData &download)
{
    form.RefreshDownloadRows();
    const TDownloadListModel &rows = *form.DownloadView->DownloadRows;
    return rows.index(download.RowIndex, rows.Columns().indexOf(ColumnFileName)).data().toString();
}

} // namespace

TEST(AddressNames, NamesFromAddressesRedirectsAndServersKeepHiddenCharactersEscaped)
{
    PeerOptions peer;
    peer.extraConfig = "location = /named { rewrite ^ /hello.txt break; "
                       "add_header Content-Disposition 'attachment; filename=\"a\xE2\x80\xAE" "b.exe\"'; }\n"
                       "location = /moved { return 302 /c%E2%80%8Fd.txt; }\n";
    PeerServer web{PeerServer::Nginx, peer};
    ASSERT_TRUE(web.started());
    const QByteArray body("Hello\n"); // as hello.txt, which /named serves
    for (const QString &onDisk : {QStringLiteral("report\u202Efdp.exe"), QStringLiteral("a\u200Bb.txt"),
                                  QStringLiteral("c\u200Fd.txt"), QStringLiteral("my file\u00E9.txt")})
        web.writeDocument(onDisk, body);

    struct Case
    {
        const char *path;     // of the address
        QString addWindowName; // the add window's name box: empty while the address's own name is taken
        QString saved;         // the row's name and the file's
    };
    const Case cases[] = {
        {"/report%E2%80%AEfdp.exe", QString(), QStringLiteral("report%E2%80%AEfdp.exe")},
        {"/a%E2%80%8Bb.txt", QString(), QStringLiteral("a%E2%80%8Bb.txt")},
        {"/moved", QString(), QStringLiteral("c%E2%80%8Fd.txt")},
        {"/named", QString(), QStringLiteral("a%E2%80%AEb.exe")},
        {"/my%20file%C3%A9.txt", QStringLiteral("my file\u00E9.txt"), QStringLiteral("my file\u00E9.txt")},
    };

    CreatedForm created({}, {}, false, {}, useRealDownloadList);
    TMainForm &form = created.form();
    form.show();
    ModalScript boxes;
    QString shownName;
    QString shownTitle;
    boxes.Properties = [&](TFileInfoForm &window) {
        shownName = window.NameEdit->text();
        shownTitle = window.windowTitle();
    };
    QStringList savedFiles;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(web.port()).arg(QLatin1String(c.path));
        shownName.clear();
        THandOverFrame frame;
        frame.Message = QStringLiteral("QKAddUrlMessage");
        frame.Values = {{QStringLiteral("AddingURL"), url}};
        form.DispatchHandOverFrame(frame);
        EXPECT_EQ(shownName, c.addWindowName);
        EXPECT_FALSE(holdsHiddenChar(shownTitle)) << shownTitle.toStdString();
        TDownloadFileData *download = nullptr;
        for (const auto &record : form.DownloadList->Items)
            if (record->URL == url)
                download = record.get();
        ASSERT_NE(download, nullptr) << "the add window's Start added it";
        ASSERT_TRUE(waitUntil([&] {
            return (download->State == StateDownloaded && QFileInfo::exists(download->FileName)) ||
                   download->State == StateError;
        }, 60000));
        ASSERT_EQ(download->State, StateDownloaded) << recentLog(*download);
        EXPECT_EQ(addressNameRow(form, *download), c.saved);
        const QFileInfo saved(download->FileName);
        EXPECT_EQ(saved.fileName(), c.saved);
        QFile file(saved.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
        EXPECT_EQ(file.readAll(), body);
        savedFiles.append(saved.filePath());
        for (const QString &entry : QDir(saved.path()).entryList(QDir::Files))
            EXPECT_FALSE(holdsHiddenChar(entry)) << entry.toStdString();
    }

    const QString listPath = created.folders.root() + QStringLiteral("address-names.xml");
    ASSERT_TRUE(form.DownloadList->SaveToFile(listPath));
    QFile list(listPath);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QString listed = QString::fromUtf8(list.readAll());
    EXPECT_FALSE(holdsHiddenChar(listed));
    EXPECT_FALSE(holdsHiddenReference(listed));
    for (const Case &c : cases)
        EXPECT_TRUE(listed.contains(c.saved.toHtmlEscaped())) << c.path;
    list.close();
    QFile::remove(listPath);
    for (const QString &path : std::as_const(savedFiles))
        QFile::remove(path);
}
