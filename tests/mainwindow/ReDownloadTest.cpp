// An address downloaded before comes again through the running program: the user's first answer about the
// file on disk decides, and the completion asks nothing more about it.
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/MessageF.h"
#include "PeerServer.h"
#include "foundation/Language.h"

namespace {

constexpr int downloadBoundMs = 60000;

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program's main window with its real list and engine over a loopback web server; the test runs the
// main timer's ticks itself.
class ReDownload : public ::testing::Test
{
protected:
    ReDownload()
        : created({}, {}, false, {}, [](TMainFormParts &parts) { useRealDownloadList(parts); }),
          form(created.form())
    {
        form.Timer->blockSignals(true);
        form.show();
        QObject::connect(&starter, &QTimer::timeout, [] {
            if (auto *addWindow = qobject_cast<TFileInfoForm *>(QApplication::activeModalWidget()))
                addWindow->StartSpeedButton->click();
        });
        starter.start(10);
        QObject::connect(&answerer, &QTimer::timeout, [this] { answer(); });
        answerer.start(10);
    }

    // Notes the text of the open message box and answers it with the next of Replies, else with its
    // default button.
    void answer()
    {
        auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
        if (!box)
            return;
        Boxes.append(box->InfoLabel->text());
        const int reply = Replies.isEmpty() ? 0 : Replies.takeFirst();
        for (QPushButton *button : {box->BitBtn1, box->BitBtn2, box->BitBtn3, box->BitBtn4})
            if (reply != 0 && button->isVisibleTo(box) && button->property("answer").toInt() == reply) {
                button->click();
                return;
            }
        box->DefaultButton->click();
    }

    QString url(const QString &document) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(web.port()).arg(document);
    }
    // Hands url over as a browser does; the add window adds it. Null when it was not added.
    TDownloadFileData *handOver(const QString &address)
    {
        THandOverFrame frame;
        frame.Message = QStringLiteral("QKAddUrlMessage");
        frame.Values = {{QStringLiteral("AddingURL"), address}};
        form.DispatchHandOverFrame(frame);
        for (const auto &record : form.DownloadList->Items)
            if (record->URL == address)
                return record.get();
        return nullptr;
    }
    // Ticks until the download is complete in a file other than before, or failed; the file it is in.
    QString tickUntilDoneOtherThan(const TDownloadFileData &download, const QString &before)
    {
        QDeadlineTimer deadline(downloadBoundMs);
        auto settled = [&] {
            return download.State == StateError ||
                   (download.State == StateDownloaded && download.PendingFileName.isEmpty() &&
                    !download.CompletionRunning() && QFileInfo::exists(download.FileName) &&
                    !QFileInfo::exists(download.FileName + QStringLiteral(".QKF")) && download.FileName != before);
        };
        while (!settled() && !deadline.hasExpired()) {
            waitUntil([] { return false; }, TMainForm::DesignedTimerInterval);
            form.TimerTimer();
        }
        return download.State == StateDownloaded ? download.FileName : QString();
    }
    // A first download of document with content, complete on disk; its file.
    QString downloadOnce(const QString &document, const QByteArray &content, TDownloadFileData *&download)
    {
        web.writeDocument(document, content);
        download = handOver(url(document));
        return download ? tickUntilDoneOtherThan(*download, QString()) : QString();
    }
    QString text(TLanguageSection section, int id) const { return form.LanguageText(section, id); }

    PeerServer web{PeerServer::Nginx};
    CreatedForm created;
    TMainForm &form;
    // Start is pressed in each add window from a timer of its own: the question the press leads to opens
    // inside it and is answered from the other.
    QTimer starter;
    QTimer answerer;
    QStringList Boxes;
    QList<int> Replies;
};

} // namespace

TEST_F(ReDownload, RenameSavesTheNewCopyBesideTheEarlierFileAndAsksNothingMore)
{
    ASSERT_TRUE(web.started());
    const QByteArray first(70000, 'a');
    TDownloadFileData *download = nullptr;
    const QString earlier = downloadOnce(QStringLiteral("file.zip"), first, download);
    ASSERT_FALSE(earlier.isEmpty());
    Boxes.clear();

    const QByteArray second(90000, 'b');
    web.writeDocument(QStringLiteral("file.zip"), second);
    Replies = {MessageBoxNo}; // Rename, at "This address was already downloaded"
    ASSERT_EQ(handOver(url(QStringLiteral("file.zip"))), download);
    const QString renamed = tickUntilDoneOtherThan(*download, earlier);

    EXPECT_EQ(Boxes, QStringList{text(TLanguageSection::DownloadMessages, 20114)});
    ASSERT_FALSE(renamed.isEmpty());
    EXPECT_EQ(QFileInfo(renamed).path(), QFileInfo(earlier).path());
    EXPECT_EQ(QFileInfo(renamed).fileName(), QStringLiteral("file[1].zip"));
    EXPECT_EQ(contentOf(renamed), second);
    EXPECT_EQ(contentOf(earlier), first) << "the earlier file is untouched";
    EXPECT_FALSE(QFileInfo::exists(earlier + QStringLiteral(".QKF")));
}

// Yes to downloading the file again, asked when the address is added again or when the server's file
// proves to be the one on disk: the new copy replaces it at the end without a second question.
TEST_F(ReDownload, AYesToDownloadingAgainReplacesTheFileWithoutASecondQuestion)
{
    ASSERT_TRUE(web.started());
    struct Case
    {
        const char *what;
        QString firstDocument;
        QString againDocument; // the address added the second time
        int question;          // asked before the download runs again
        TLanguageSection section;
    };
    const Case cases[] = {
        {"replace at the question of the address added again", QStringLiteral("a/same.zip"),
         QStringLiteral("a/same.zip"), 20114, TLanguageSection::DownloadMessages},
        {"yes at the question of the same file from another address", QStringLiteral("b/other.zip"),
         QStringLiteral("c/other.zip"), 20119, TLanguageSection::DownloadMessages},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray first(70000, 'a');
        TDownloadFileData *download = nullptr;
        const QString earlier = downloadOnce(c.firstDocument, first, download);
        ASSERT_FALSE(earlier.isEmpty());
        Boxes.clear();

        // The address added again serves a changed file; the other address serves one of the same size.
        const QByteArray second(c.firstDocument == c.againDocument ? 90000 : 70000, 'b');
        web.writeDocument(c.againDocument, second);
        Replies = {MessageBoxYes};
        TDownloadFileData *again = handOver(url(c.againDocument));
        ASSERT_NE(again, nullptr);
        const QString replaced = tickUntilDoneOtherThan(*again, QString());

        EXPECT_EQ(Boxes, QStringList{FormatTemplate(text(c.section, c.question), earlier,
                                                           QString::number(first.size()))});
        EXPECT_EQ(replaced, earlier);
        EXPECT_EQ(contentOf(earlier), second);
    }
}
