// Addresses with a login (a password with a blank, one with escapes) brought to the program's main window
// by every road: a hand-over with a page referer, the downloads in the list, a caught link list added as
// mirrors, a history record and the questions and notices about them. Every text of every window they
// open is read: no password shows outside a masked box, the user's Copy takes the whole address, and the
// program's files keep no password outside the lists that keep a download's login.
#include <QAbstractItemView>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "dialogs/AddWindows.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/DownloadCompleteDialogF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/MessageF.h"
#include "downloads/HistoryFileList.h"
#include "foundation/DateTimeValue.h"
#include "foundation/HandOffFile.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/ListCommands.h"
#include "PasswordTraces.h"

namespace {

constexpr int loginOnScreenBoundMs = 20000;
// Both passwords hold it, escaped or not.
const QString passwordMark = QStringLiteral("s3cret");

class LoginOnScreen : public ::testing::Test
{
protected:
    LoginOnScreen()
        : created({}, {}, false, {}, [](TMainFormParts &parts) { useRealDownloadList(parts); }),
          form(created.form())
    {
        form.Options().IGetFileInfoSize = false;
        form.Options().ShowDownloadCompleteDialog = true;
        form.Options().DefaultSaveFolder = created.folders.root() + QStringLiteral("files/");
        form.show();
        // The user reads each window as it opens, then answers a box, adds a download for later and
        // closes the properties; Links to download gets the act the test sets.
        QObject::connect(&user, &QTimer::timeout, [this] {
            if (auto *box = visibleWindow<TMessageForm>()) {
                read("message box");
                box->DefaultButton->click();
            } else if (auto *caught = visibleWindow<TCatchURLsForm>(); caught && caughtAct) {
                read("links to download");
                std::exchange(caughtAct, {})(*caught);
            } else if (auto *add = visibleWindow<TFileInfoForm>()) {
                read(add->PropertiesMode() ? "properties" : "add window");
                ++addWindowsSeen;
                add->LaterSpeedButton->click();
            }
        });
        user.start(20);
    }

    // Reads every visible window; each text with a password is noted with where it was seen.
    void read(const char *where)
    {
        for (const QString &text : shownTextsHolding(passwordMark))
            shown.append(QLatin1String(where) + QStringLiteral(": ") + text);
    }
    // Runs what opens an add window and waits until the user has read it.
    void throughAddWindow(const std::function<void()> &open)
    {
        const int before = addWindowsSeen;
        open();
        EXPECT_TRUE(waitUntil([&] { return addWindowsSeen > before; }, loginOnScreenBoundMs));
    }
    void handOver(const QString &url, const QString &referer)
    {
        THandOverFrame frame;
        frame.Message = QStringLiteral("QKAddUrlMessage");
        frame.Values = {{QStringLiteral("AddingURL"), url}, {QStringLiteral("AddingREF"), referer}};
        throughAddWindow([&] { form.DispatchHandOverFrame(frame); });
    }
    TDownloadFileData *download(const QString &fileName) const
    {
        for (const auto &item : form.DownloadList->Items)
            if (item->URL.endsWith(fileName))
                return item.get();
        return nullptr;
    }

    CreatedForm created;
    TMainForm &form;
    QTimer user;
    std::function<void(TCatchURLsForm &)> caughtAct;
    int addWindowsSeen = 0;
    QStringList shown;
};

QString address(const QString &scheme, const QString &login, const QString &name)
{
    return scheme + QStringLiteral("://") + login + QStringLiteral("@127.0.0.1:9/dir/") + name;
}

} // namespace

TEST_F(LoginOnScreen, NoWindowShowsAPasswordAndCopyTakesTheWholeAddress)
{
    const QString blank = QStringLiteral("ann:open s3cret");
    const QString escaped = QStringLiteral("cy:s3cret%40%20x");
    const QString page = address(QStringLiteral("http"), QStringLiteral("pat:page s3cret"), QStringLiteral("page.htm"));

    // Handed over twice: the second add window lists the first address in its drop-down history.
    handOver(address(QStringLiteral("http"), blank, QStringLiteral("handed.bin")), page);
    handOver(address(QStringLiteral("ftp"), escaped, QStringLiteral("handed2.bin")), page);
    ASSERT_EQ(form.DownloadList->Items.size(), 2u);

    // Links to download with a page referer, copied and added as one download with a mirror.
    const QString caughtFirst = address(QStringLiteral("http"), blank, QStringLiteral("caught.bin"));
    THandOffList list;
    list.Links = {{.URL = caughtFirst, .Check = true},
                  {.URL = address(QStringLiteral("ftp"), escaped, QStringLiteral("caught.bin")), .Check = true}};
    list.PageReferer = page;
    ASSERT_TRUE(writeHandOffFile(list));
    QString copied;
    caughtAct = [&](TCatchURLsForm &caught) {
        caught.ListView->setCurrentItem(caught.ListView->topLevelItem(0));
        caught.CopyURLAction->trigger();
        copied = QApplication::clipboard()->text();
        caught.AsMirrorsOrToAutoupdateCheckBox->setChecked(true);
        caught.OkSpeedButton->click();
    };
    throughAddWindow([&] { form.AddingURLsActionExecute(); });
    EXPECT_EQ(copied, caughtFirst);
    ASSERT_EQ(form.DownloadList->Items.size(), 3u);

    // Each download in the list: its row, the status bar, its properties, a question and its notice.
    for (const char *name : {"handed.bin", "handed2.bin", "caught.bin"}) {
        SCOPED_TRACE(name);
        TDownloadFileData *record = download(QLatin1String(name));
        ASSERT_NE(record, nullptr);
        selectDownloads(form, {record});
        QApplication::processEvents();
        read("main window");
        throughAddWindow([&] { form.ListCommands->PropertiesActionExecute(); });
        form.ShowMessageBox({.Icon = MessageBoxQuestion,
                             .Caption = QStringLiteral("Question ") + record->URL,
                             .Text = record->URL,
                             .Buttons = QStringLiteral("YES NO"),
                             .DefaultButton = QStringLiteral("NO")});
        record->CompletionNotice(true, false);
        auto *notice = visibleWindow<TDownloadCompleteDialogForm>();
        ASSERT_NE(notice, nullptr);
        read("download complete");
        notice->close();
    }

    // A history record of an address with its password: its properties and Download again.
    const TDateTime now = dateTimeValueNow();
    form.History->Flush(
        THistoryFileData(QStringLiteral("/d/old.bin"), address(QStringLiteral("http"), blank, QStringLiteral("old.bin")),
                         QString(), 1, now - 1, now)
            .GetXML(),
        true);
    form.CategoryView->SelectCategoryNode(TReservedNodeID::History);
    ASSERT_FALSE(form.DownloadView->HistoryRows.isEmpty());
    form.DownloadView->ListView->setCurrentIndex(form.DownloadView->ListView->model()->index(0, 0));
    read("history");
    throughAddWindow([&] { form.HistoryView->ShowSelectedRecordProperties(); });
    throughAddWindow([&] { form.HistoryView->RedownloadSelectedRecord(); });

    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();

    // The downloads keep their passwords; the program's other files hold none.
    ASSERT_TRUE(form.DownloadList->SaveToFile());
    const QStringList holding = keptFilesHolding({passwordMark.toUtf8()});
    EXPECT_TRUE(holding.isEmpty()) << holding.join(u'\n').toStdString();
}
