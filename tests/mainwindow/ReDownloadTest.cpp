// An address downloaded before comes again through the running program: the user's first answer about the
// file on disk decides, and the completion asks nothing more about it.
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "ListFileRows.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/MessageF.h"
#include "downloads/MyNodes.h"
#include "foundation/CoreState.h"
#include "foundation/NetDeclarations.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/ListCommands.h"
#include "PeerServer.h"
#include "TestBytes.h"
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
        QObject::connect(&starter, &QTimer::timeout, [this] {
            if (auto *addWindow = qobject_cast<TFileInfoForm *>(QApplication::activeModalWidget()))
                (AddPaused ? addWindow->LaterSpeedButton : addWindow->StartSpeedButton)->click();
        });
        starter.start(10);
        QObject::connect(&answerer, &QTimer::timeout, [this] { answer(); });
        answerer.start(10);
    }

    // Notes the text of the open message box and answers it with the next of Replies, else with its
    // default button.
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        auto *box = qobject_cast<TMessageForm *>(modal);
        if (!box) {
            // Any other window that waits for the user is noted and closed as a user would.
            if (modal && !qobject_cast<TFileInfoForm *>(modal)) {
                OtherWindows.append(QString::fromLatin1(modal->metaObject()->className()));
                modal->close();
            }
            return;
        }
        Boxes.append(box->InfoLabel->text());
        Captions.append(box->windowTitle());
        if (WhileAsked)
            WhileAsked();
        // The user reads the check box as it is captioned: ticked, a "Do not ..." box stops the asking.
        QCheckBox *checkBox = box->DontShowCheckBox;
        if (checkBox->isVisibleTo(box)) {
            const bool tickStopsAsking = checkBox->text().startsWith(QStringLiteral("Do not"));
            CheckBoxesAsking.append(checkBox->isChecked() != tickStopsAsking);
            if (!CheckBoxWishes.isEmpty())
                checkBox->setChecked(CheckBoxWishes.takeFirst() != tickStopsAsking);
        }
        const int reply = Replies.isEmpty() ? 0 : Replies.takeFirst();
        if (reply == LeftToCount) {
            const int seconds = box->TimerTag;
            for (int second = 0; second <= seconds && box->isVisible(); ++second)
                box->TimerTimer();
            return;
        }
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
    // A first download of document, size bytes of its own (seed), complete on disk in file.
    struct Fetched
    {
        QByteArray content;
        TDownloadFileData *download = nullptr;
        QString file;
    };
    Fetched fetchedOnce(const QString &document, qsizetype size, quint32 seed)
    {
        Fetched fetched;
        fetched.content = randomBytes(size, seed);
        fetched.file = downloadOnce(document, fetched.content, fetched.download);
        return fetched;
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
    QStringList Captions;
    // The answers to the next boxes; LeftToCount lets a box's countdown answer.
    static constexpr int LeftToCount = -1;
    QList<int> Replies;
    // Whether each shown check box opened keeping the asking on, and whether the user wants to be asked
    // again at the next ones.
    QList<bool> CheckBoxesAsking;
    QList<bool> CheckBoxWishes;
    bool AddPaused = false; // the add windows add their downloads paused
    // Looks at the program while each box waits, before it is answered.
    std::function<void()> WhileAsked;
    QStringList OtherWindows; // the classes of other modal windows that opened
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
// proves to be the one on disk: the new copy replaces the address's own file, or goes beside another
// address's, at the end without a second question.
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
        QString copy; // the new copy's name beside the file; none: it replaced the file
    };
    const Case cases[] = {
        {"replace at the question of the address added again", QStringLiteral("a/same.zip"),
         QStringLiteral("a/same.zip"), 20114, TLanguageSection::DownloadMessages, QString()},
        {"yes at the question of the same file from another address", QStringLiteral("b/other.zip"),
         QStringLiteral("c/other.zip"), 20119, TLanguageSection::DownloadMessages,
         QStringLiteral("other[1].zip")},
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
                                                    form.SizeToText(2, 1, first.size()))});
        if (c.copy.isEmpty()) {
            EXPECT_EQ(replaced, earlier);
            EXPECT_EQ(contentOf(earlier), second);
        } else {
            EXPECT_EQ(replaced, QFileInfo(earlier).path() + u'/' + c.copy);
            EXPECT_EQ(contentOf(replaced), second);
            EXPECT_EQ(contentOf(earlier), first) << "another address's file was written";
        }
    }
}

// One login typed with a blank and with its escape is one address: handed over again, it is asked about
// as the address downloaded before and makes no second row.
TEST_F(ReDownload, ALoginTypedWithABlankOrItsEscapeIsOneAddress)
{
    ASSERT_TRUE(web.started());
    web.writeDocument(QStringLiteral("login.bin"), QByteArray(70000, 'a'));
    TDownloadFileData *download =
        handOver(url(QStringLiteral("login.bin"))
                     .replace(QStringLiteral("://"), QStringLiteral("://ann:open s3cret@")));
    ASSERT_TRUE(download);
    ASSERT_FALSE(tickUntilDoneOtherThan(*download, QString()).isEmpty());
    Boxes.clear();

    Replies = {MessageBoxCancel};
    handOver(url(QStringLiteral("login.bin"))
                 .replace(QStringLiteral("://"), QStringLiteral("://ann:open%20s3cret@")));
    EXPECT_EQ(Boxes, QStringList{text(TLanguageSection::DownloadMessages, 20114)});
    EXPECT_EQ(form.DownloadList->Items.size(), 1u);
}

// The check box of the question about a file of the same name and size does what its caption says: left
// to ask, the next such file is asked about; set to stop asking, the answer holds for the host.
TEST_F(ReDownload, TheSameFileQuestionKeepsAskingUntilItsCheckBoxSaysStop)
{
    ASSERT_TRUE(web.started());
    const QByteArray first(70000, 'a');
    TDownloadFileData *download = nullptr;
    const QString earlier = downloadOnce(QStringLiteral("one/same.bin"), first, download);
    ASSERT_FALSE(earlier.isEmpty());
    const QString question = FormatTemplate(text(TLanguageSection::DownloadMessages, 20119), earlier,
                                            form.SizeToText(2, 1, first.size()));
    const auto sameSizeFrom = [&](const QString &document, char fill) {
        web.writeDocument(document, QByteArray(first.size(), fill));
        TDownloadFileData *again = handOver(url(document));
        return again ? tickUntilDoneOtherThan(*again, QString()) : QStringLiteral("not added");
    };

    // The user wants to be asked every time and says yes: the new file goes beside the earlier one.
    Boxes.clear();
    CheckBoxWishes = {true};
    Replies = {MessageBoxYes};
    EXPECT_EQ(sameSizeFrom(QStringLiteral("two/same.bin"), 'b'),
              QFileInfo(earlier).path() + QStringLiteral("/same[1].bin"));
    EXPECT_EQ(Boxes, QStringList{question});
    EXPECT_EQ(CheckBoxesAsking, QList<bool>{true}) << "the box opens set to ask again";
    EXPECT_EQ(contentOf(earlier), first);

    // So the next file of that name and size is asked about; no keeps the file and, unticked, holds.
    Boxes.clear();
    CheckBoxesAsking.clear();
    CheckBoxWishes = {false};
    Replies = {MessageBoxNo};
    EXPECT_EQ(sameSizeFrom(QStringLiteral("three/same.bin"), 'c'), earlier);
    EXPECT_EQ(Boxes, QStringList{question});
    EXPECT_EQ(contentOf(earlier), first) << "the user's file is replaced unasked";

    Boxes.clear();
    EXPECT_EQ(sameSizeFrom(QStringLiteral("four/same.bin"), 'd'), earlier);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(contentOf(earlier), first);
}

// The first answer about downloading an address again stands: a download added paused is not asked again
// at its start, and a replaced file that did not change is fetched whole under its own name.
TEST_F(ReDownload, TheFirstAnswerToDownloadingAgainStandsWhenTheDownloadRuns)
{
    ASSERT_TRUE(web.started());
    struct Case
    {
        const char *what;
        bool addPaused;
        int question;
    };
    const Case cases[] = {
        {"yes to the address added again paused, started later", true, 20115},
        {"replace at the address added again, the file unchanged", false, 20114},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("file%1.bin").arg(5 + (&c - cases));
        const QString document = QStringLiteral("again/") + name;
        QByteArray content(1500000, 'a');
        for (qsizetype i = 0; i < content.size(); i += 4096)
            content[i] = char('a' + i % 23);
        TDownloadFileData *download = nullptr;
        const QString earlier = downloadOnce(document, content, download);
        ASSERT_FALSE(earlier.isEmpty());
        ASSERT_TRUE(QFile::setPermissions(earlier, QFile::ReadOwner | QFile::WriteOwner));
        // Marks the file on disk: only a download of it again brings the served content back.
        {
            QFile file(earlier);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.write("user");
        }
        Boxes.clear();

        AddPaused = c.addPaused;
        Replies = {MessageBoxYes};
        ASSERT_EQ(handOver(url(document)), download);
        AddPaused = false;
        if (c.addPaused) {
            EXPECT_EQ(download->State, StatePaused);
            form.DownloadList->StartByIDs(QString::number(download->ID), false, false);
        }
        const QString again = tickUntilDoneOtherThan(*download, QString());

        EXPECT_EQ(Boxes, QStringList{text(TLanguageSection::DownloadMessages, c.question)});
        EXPECT_EQ(again, earlier);
        EXPECT_EQ(contentOf(earlier), content) << "the file was not downloaded again";
        EXPECT_EQ(download->FileName, earlier);
        EXPECT_EQ(download->DownloadedSize, content.size());
        qsizetype rowsOfTheFile = 0;
        for (const auto &record : form.DownloadList->Items)
            rowsOfTheFile += QFileInfo(record->FileName).fileName() == name ? 1 : 0;
        EXPECT_EQ(rowsOfTheFile, 1);
        const QStringList beside = QDir(QFileInfo(earlier).path()).entryList({QStringLiteral("file*")}, QDir::Files);
        EXPECT_FALSE(beside.contains(QStringLiteral("file%1[1].bin").arg(5 + (&c - cases))))
            << beside.join(u' ').toStdString();
    }
}

// Another address saved under the name of a file fetched before, the question about that file answered:
// the file is named by one download only. Replace and No to fetching the same file again make it the new
// download's; Cancel keeps it the earlier one's.
TEST_F(ReDownload, AFileThatAnotherAddressReplacesOrLeavesIsNamedByOneDownload)
{
    ASSERT_TRUE(web.started());
    struct Case
    {
        const char *what;
        int answer;
        qsizetype size;  // of the file at the other address; the same size asks before the download runs
        int question;    // the question about the file
        bool replaced;   // the new download's data took the file's place
        bool laterNames; // the new download names the file, the earlier one is in the trash
    };
    const Case cases[] = {
        {"replace", MessageBoxYes, 90000, 20110, true, true},
        {"cancel", MessageBoxCancel, 90000, 20110, false, false},
        {"no to the same file", MessageBoxNo, 70000, 20119, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("%1.bin").arg(&c - cases);
        const QByteArray first(70000, 'a');
        TDownloadFileData *earlier = nullptr;
        const QString file = downloadOnce(QStringLiteral("one/") + name, first, earlier);
        ASSERT_FALSE(file.isEmpty());
        Boxes.clear();

        const QByteArray second(c.size, 'b');
        web.writeDocument(QStringLiteral("two/") + name, second);
        Replies = {c.answer};
        TDownloadFileData *later = handOver(url(QStringLiteral("two/") + name));
        ASSERT_NE(later, nullptr);
        QDeadlineTimer deadline(downloadBoundMs);
        while (!((later->State == StateDownloaded || later->State == StatePaused) &&
                 !later->CompletionRunning() && !Boxes.isEmpty() && !QApplication::activeModalWidget()) &&
               later->State != StateError && !deadline.hasExpired()) {
            waitUntil([] { return false; }, TMainForm::DesignedTimerInterval);
            form.TimerTimer();
        }

        EXPECT_EQ(Boxes, QStringList{FormatTemplate(text(TLanguageSection::DownloadMessages, c.question),
                                                    file, form.SizeToText(2, 1, first.size()))});
        EXPECT_EQ(contentOf(file), c.replaced ? second : first);
        // A download kept waiting by Cancel names the file only as the place its data are meant for.
        QList<const TDownloadFileData *> naming;
        for (const auto &record : form.DownloadList->Items)
            if (record->NodeID != TReservedNodeID::Trash && record->State == StateDownloaded &&
                record->FileName == file)
                naming.append(record.get());
        EXPECT_EQ(naming, QList<const TDownloadFileData *>{c.laterNames ? later : earlier});
        EXPECT_EQ(earlier->NodeID == TReservedNodeID::Trash, c.laterNames);
    }
}

namespace {

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

// Another address serves a file of the same name and size as one downloaded before: the question about
// the file on disk never ends with that file holding the other address's bytes. Yes fetches the new one
// beside it under a free name, in a row of its own; No, and the countdown's default, take the file found.
TEST_F(ReDownload, AFileOfTheSameNameAndSizeFromAnotherAddressIsNeverWritten)
{
    ASSERT_TRUE(web.started());
    struct Case
    {
        const char *what;
        int answer;
        bool beside; // the new download keeps its own copy beside the file
    };
    const Case cases[] = {
        {"yes", MessageBoxYes, true},
        {"no", MessageBoxNo, false},
        {"left to its countdown", LeftToCount, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto number = quint32(&c - cases);
        const QString name = QStringLiteral("single%1.zip").arg(number);
        const Fetched earlier = fetchedOnce(QStringLiteral("s7/20480/first/") + name, 20480, 10 + number);
        ASSERT_FALSE(earlier.file.isEmpty());
        Boxes.clear();

        const QByteArray second = randomBytes(20480, 20 + number);
        const QString secondURL = url(QStringLiteral("s8/20480/second/") + name);
        web.writeDocument(QStringLiteral("s8/20480/second/") + name, second);
        Replies = {c.answer};
        TDownloadFileData *later = handOver(secondURL);
        ASSERT_NE(later, nullptr);
        const QString laterFile = tickUntilDoneOtherThan(*later, QString());

        EXPECT_EQ(Boxes,
                  QStringList{FormatTemplate(text(TLanguageSection::DownloadMessages, 20119), earlier.file,
                                             form.SizeToText(2, 1, earlier.content.size()))});
        EXPECT_EQ(md5Of(contentOf(earlier.file)), md5Of(earlier.content))
            << "the earlier address's file was written";
        const QString folder = QFileInfo(earlier.file).path() + u'/';
        const QString copy = folder + QStringLiteral("single%1[1].zip").arg(number);
        EXPECT_EQ(laterFile, c.beside ? copy : earlier.file);
        if (c.beside) {
            EXPECT_EQ(md5Of(contentOf(copy)), md5Of(second));
        }
        QStringList onDisk{QFileInfo(earlier.file).fileName()};
        if (c.beside)
            onDisk << QFileInfo(copy).fileName();
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("single%1*").arg(number)}, QDir::Files, QDir::Name),
                  onDisk);
        // The file found is the new download's: the earlier row leaves for the trash.
        EXPECT_EQ(earlier.download->NodeID == TReservedNodeID::Trash, !c.beside);
        QStringList rows{secondURL + QStringLiteral(" -> ") + laterFile + QStringLiteral(" (2)")};
        if (c.beside)
            rows.prepend(earlier.download->URL + QStringLiteral(" -> ") + earlier.file +
                         QStringLiteral(" (2)"));
        const QStringList saved = listFileRows(*form.DownloadList);
        for (const QString &row : rows)
            EXPECT_TRUE(saved.contains(row)) << row.toStdString() << "\n" << saved.join(u'\n').toStdString();
        EXPECT_EQ(saved.filter(name).size(), rows.size()) << saved.join(u'\n').toStdString();
    }
}

// A group of three addresses whose files share a name and a size, added before any of them ran: the first
// one's file stays its own, and the two asked about together each keep their copy under a free name.
TEST_F(ReDownload, AGroupOfThreeFilesOfOneNameAndSizeEndsInThreeFiles)
{
    ASSERT_TRUE(web.started());
    QList<QByteArray> contents;
    QList<TDownloadFileData *> downloads;
    AddPaused = true;
    for (quint32 i = 0; i < 3; ++i) {
        const QString document = QStringLiteral("v%1/group.zip").arg(i + 1);
        contents << randomBytes(20480, 30 + i);
        web.writeDocument(document, contents.back());
        downloads << handOver(url(document));
        ASSERT_NE(downloads.back(), nullptr);
    }
    AddPaused = false;
    form.DownloadList->StartByIDs(QString::number(downloads[0]->ID), false, false);
    const QString file = tickUntilDoneOtherThan(*downloads[0], QString());
    ASSERT_FALSE(file.isEmpty());
    Boxes.clear();

    Replies = {MessageBoxYes, MessageBoxYes};
    form.DownloadList->StartByIDs(QStringLiteral("%1 %2").arg(downloads[1]->ID).arg(downloads[2]->ID), false,
                                  false);
    QStringList files{file};
    for (TDownloadFileData *download : {downloads[1], downloads[2]})
        files << tickUntilDoneOtherThan(*download, QString());

    EXPECT_EQ(Boxes.size(), 2) << Boxes.join(u'\n').toStdString();
    const QString folder = QFileInfo(file).path() + u'/';
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("group*")}, QDir::Files, QDir::Name),
              QStringList({QStringLiteral("group.zip"), QStringLiteral("group[1].zip"),
                           QStringLiteral("group[2].zip")}));
    const QStringList saved = listFileRows(*form.DownloadList);
    for (qsizetype i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(md5Of(contentOf(files[i])), md5Of(contents[i])) << files[i].toStdString();
        EXPECT_NE(downloads[i]->NodeID, TReservedNodeID::Trash);
        EXPECT_TRUE(
            saved.contains(downloads[i]->URL + QStringLiteral(" -> ") + files[i] + QStringLiteral(" (2)")))
            << saved.join(u'\n').toStdString();
    }
}

// A row taken back from the trash whose file another row names now: the file stays the other row's, and the
// restored row waits to fetch its address again under a free name instead of showing as done without a
// file. Fetched, it writes its own copy and leaves the other row's file as it was.
TEST_F(ReDownload, ARowRestoredFromTheTrashWhileAnotherNamesItsFileComesBackToBeFetchedAgain)
{
    ASSERT_TRUE(web.started());
    struct Case
    {
        const char *what;
        qsizetype laterSize; // the other address's file; of the same size, its question is answered No
        int answer;          // at the question about the file on disk
    };
    const Case cases[] = {
        {"the earlier row deleted, the other address's copy replacing the file", 90000, MessageBoxYes},
        {"the file found taken by the other address's download", 70000, MessageBoxNo},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto number = quint32(&c - cases);
        const QString name = QStringLiteral("kept%1.bin").arg(number);
        const Fetched earlier = fetchedOnce(QStringLiteral("one/") + name, 70000, 40 + number);
        ASSERT_FALSE(earlier.file.isEmpty());
        if (c.answer == MessageBoxYes)
            form.DownloadList->DeleteByIDs(QString::number(earlier.download->ID), false, false);
        const QByteArray second = randomBytes(c.laterSize, 50 + number);
        web.writeDocument(QStringLiteral("two/") + name, second);
        Replies = {c.answer};
        TDownloadFileData *later = handOver(url(QStringLiteral("two/") + name));
        ASSERT_NE(later, nullptr);
        ASSERT_EQ(tickUntilDoneOtherThan(*later, QString()), earlier.file);
        ASSERT_EQ(earlier.download->NodeID, TReservedNodeID::Trash);
        const QByteArray onDisk = contentOf(earlier.file);

        form.CategoryView->SelectCategoryNode(TReservedNodeID::Trash);
        selectDownloads(form, {earlier.download});
        form.ListCommands->RestoreDeletedAction->trigger();
        ASSERT_NE(earlier.download->NodeID, TReservedNodeID::Trash);
        EXPECT_EQ(earlier.download->State, StatePaused);
        EXPECT_TRUE(earlier.download->FileName.isEmpty()) << earlier.download->FileName.toStdString();
        EXPECT_TRUE(
            listFileRows(*form.DownloadList).contains(earlier.download->URL + QStringLiteral(" ->  (0)")))
            << listFileRows(*form.DownloadList).join(u'\n').toStdString();

        form.DownloadList->StartByIDs(QString::number(earlier.download->ID), false, false);
        const QString copy = tickUntilDoneOtherThan(*earlier.download, QString());
        EXPECT_EQ(copy, QFileInfo(earlier.file).path() + QStringLiteral("/kept%1[1].bin").arg(number));
        EXPECT_EQ(md5Of(contentOf(copy)), md5Of(earlier.content));
        EXPECT_EQ(md5Of(contentOf(earlier.file)), md5Of(onDisk)) << "the other row's file was written";
        EXPECT_EQ(later->FileName, earlier.file);
        const QStringList saved = listFileRows(*form.DownloadList);
        for (const TDownloadFileData *download : {earlier.download, later})
            EXPECT_TRUE(saved.contains(download->URL + QStringLiteral(" -> ") + download->FileName +
                                       QStringLiteral(" (2)")))
                << saved.join(u'\n').toStdString();
        form.CategoryView->SelectCategoryNode(TReservedNodeID::DefaultCategory);
    }
}

// Names that differ in case only are two files: each download keeps its own, also after one of them was in
// the trash and came back.
TEST_F(ReDownload, FilesWhoseNamesDifferInCaseOnlyStayEachDownloadsOwn)
{
    ASSERT_TRUE(web.started());
    const QByteArray first = randomBytes(30000, 60);
    TDownloadFileData *lower = nullptr;
    const QString lowerFile = downloadOnce(QStringLiteral("a/Readme.txt"), first, lower);
    ASSERT_FALSE(lowerFile.isEmpty());
    const QByteArray second = randomBytes(40000, 61);
    TDownloadFileData *upper = nullptr;
    const QString upperFile = downloadOnce(QStringLiteral("b/README.txt"), second, upper);
    ASSERT_EQ(QFileInfo(upperFile).fileName(), QStringLiteral("README.txt"));
    EXPECT_NE(lower->NodeID, TReservedNodeID::Trash);
    EXPECT_EQ(lower->FileName, lowerFile);

    form.DownloadList->DeleteByIDs(QString::number(lower->ID), false, false);
    form.CategoryView->SelectCategoryNode(TReservedNodeID::Trash);
    selectDownloads(form, {lower});
    form.ListCommands->RestoreDeletedAction->trigger();
    form.CategoryView->SelectCategoryNode(TReservedNodeID::DefaultCategory);
    EXPECT_EQ(lower->State, StateDownloaded);
    EXPECT_EQ(lower->FileName, lowerFile);
    EXPECT_EQ(md5Of(contentOf(lowerFile)), md5Of(first));
    EXPECT_EQ(md5Of(contentOf(upperFile)), md5Of(second));
    const QStringList saved = listFileRows(*form.DownloadList);
    EXPECT_TRUE(saved.contains(lower->URL + QStringLiteral(" -> ") + lowerFile + QStringLiteral(" (2)")))
        << saved.join(u'\n').toStdString();
    EXPECT_TRUE(saved.contains(upper->URL + QStringLiteral(" -> ") + upperFile + QStringLiteral(" (2)")))
        << saved.join(u'\n').toStdString();
}

// A file of the same name and size at an address whose folder is written with escapes, over HTTP and FTP: the
// question's caption names the address as the other windows show it, the blank and the Cyrillic letters read as
// themselves.
TEST_F(ReDownload, TheSameFileQuestionsCaptionShowsItsAddressAsTheOtherWindowsDo)
{
    ASSERT_TRUE(web.started());
    PeerServer ftp{PeerServer::Vsftpd};
    ASSERT_TRUE(ftp.started());
    const QString escapedFolder = QStringLiteral("two%20%D0%BF%D0%B0%D0%BF%D0%BA%D0%B0/");
    const QString folder = QStringLiteral("two папка/");
    struct Case
    {
        const char *scheme;
        const PeerServer &server;
    };
    const Case cases[] = {{"http", web}, {"ftp", ftp}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scheme);
        const QString name = QStringLiteral("same-%1.bin").arg(QLatin1String(c.scheme));
        const Fetched earlier = fetchedOnce(QStringLiteral("one/") + name, 20480, 30 + quint32(&c - cases));
        ASSERT_FALSE(earlier.file.isEmpty());
        Boxes.clear();
        Captions.clear();

        c.server.writeDocument(folder + name, earlier.content);
        const QString address = QStringLiteral("%1://127.0.0.1:%2/").arg(QLatin1String(c.scheme)).arg(c.server.port());
        Replies = {MessageBoxNo};
        TDownloadFileData *later = handOver(address + escapedFolder + name);
        ASSERT_NE(later, nullptr);
        tickUntilDoneOtherThan(*later, QString());

        EXPECT_EQ(Boxes, QStringList{FormatTemplate(text(TLanguageSection::DownloadMessages, 20119), earlier.file,
                                                    form.SizeToText(2, 1, earlier.content.size()))});
        EXPECT_EQ(Captions,
                  QStringList{text(TLanguageSection::GeneralMessages, 13054) + u' ' + address + folder + name});
    }
}

namespace {

// The texts of the download's row in the main window's list as it shows now.
QStringList rowTexts(TMainForm &form, const TDownloadFileData &download)
{
    form.RefreshDownloadRows();
    const TDownloadListModel &rows = *form.DownloadView->DownloadRows;
    QStringList texts;
    for (int column = 0; column < rows.columnCount(); ++column)
        texts << rows.index(download.RowIndex, column).data().toString();
    return texts;
}

} // namespace

// Another address's file of the same name but another size is finished while the earlier download's file
// is on disk: until the user says where its data go, the new download is not complete, neither in its row
// nor in the list file nor in the count of completed downloads. Replace completes it at its own size;
// Cancel leaves it paused with its data, and started again it asks again.
TEST_F(ReDownload, AFinishedFileIsCompleteOnlyOnceTheQuestionAboutItsPlaceIsAnswered)
{
    ASSERT_TRUE(web.started());
    struct Case
    {
        const char *what;
        QList<int> answers; // to the question about the file on disk, each time it comes
        bool startAgain;    // the user starts the kept download again after the first answer
    };
    const Case cases[] = {
        {"replace", {MessageBoxYes}, false},
        {"cancel, then replace when started again", {MessageBoxCancel, MessageBoxYes}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("placed%1.bin").arg(&c - cases);
        const Fetched earlier = fetchedOnce(QStringLiteral("one/") + name, 70000, 70 + quint32(&c - cases));
        ASSERT_FALSE(earlier.file.isEmpty());
        const QByteArray second = randomBytes(90000, 80 + quint32(&c - cases));
        const QString secondURL = url(QStringLiteral("two/") + name);
        web.writeDocument(QStringLiteral("two/") + name, second);
        const int completedBefore = CoreState().CompletedDownloadsCount;
        Boxes.clear();

        TDownloadFileData *later = nullptr;
        struct Seen
        {
            quint8 state;
            QStringList row;
            QStringList saved;
            int completed;
        };
        QList<Seen> seen;
        WhileAsked = [&] {
            if (later && Boxes.back().contains(QStringLiteral("already exists")))
                seen.append({later->State, rowTexts(form, *later), listFileRows(*form.DownloadList),
                             CoreState().CompletedDownloadsCount});
        };
        Replies = {c.answers.front()};
        later = handOver(secondURL);
        ASSERT_NE(later, nullptr);
        const auto tickUntilAnswered = [&](qsizetype questions) {
            QDeadlineTimer deadline(downloadBoundMs);
            while (!(seen.size() >= questions && !QApplication::activeModalWidget() &&
                     (later->State == StatePaused || later->State == StateDownloaded) &&
                     !later->CompletionRunning()) &&
                   later->State != StateError && !deadline.hasExpired()) {
                waitUntil([] { return false; }, TMainForm::DesignedTimerInterval);
                form.TimerTimer();
            }
        };
        tickUntilAnswered(1);
        if (c.startAgain) {
            EXPECT_EQ(later->State, StatePaused);
            EXPECT_EQ(md5Of(contentOf(later->FileName + QStringLiteral(".QKF"))), md5Of(second))
                << "the kept download lost its data";
            EXPECT_EQ(CoreState().CompletedDownloadsCount, completedBefore);
            EXPECT_TRUE(
                listFileRows(*form.DownloadList)
                    .contains(secondURL + QStringLiteral(" -> ") + earlier.file + QStringLiteral(" (0)")))
                << listFileRows(*form.DownloadList).join(u'\n').toStdString();
            Replies = {c.answers.back()};
            form.DownloadList->StartByIDs(QString::number(later->ID), false, false);
            tickUntilAnswered(2);
        }

        ASSERT_EQ(seen.size(), c.answers.size()) << Boxes.join(u'\n').toStdString();
        const QString completedName = DownloadStateNames[StateDownloaded];
        for (const Seen &asked : seen) {
            EXPECT_EQ(asked.state, StateDownloading);
            EXPECT_FALSE(asked.row.contains(completedName)) << asked.row.join(u'|').toStdString();
            EXPECT_TRUE(asked.saved.contains(secondURL + QStringLiteral(" -> ") + earlier.file +
                                             QStringLiteral(" (%1)").arg(StateDownloading)))
                << asked.saved.join(u'\n').toStdString();
            EXPECT_EQ(asked.completed, completedBefore);
        }
        EXPECT_EQ(later->State, StateDownloaded);
        EXPECT_EQ(later->FileName, earlier.file);
        EXPECT_EQ(later->Size, second.size());
        EXPECT_EQ(md5Of(contentOf(earlier.file)), md5Of(second));
        EXPECT_FALSE(QFileInfo::exists(earlier.file + QStringLiteral(".QKF")));
        EXPECT_EQ(CoreState().CompletedDownloadsCount, completedBefore + 1);
        EXPECT_TRUE(rowTexts(form, *later).contains(completedName))
            << rowTexts(form, *later).join(u'|').toStdString();
        EXPECT_TRUE(listFileRows(*form.DownloadList)
                        .contains(secondURL + QStringLiteral(" -> ") + earlier.file + QStringLiteral(" (2)")))
            << listFileRows(*form.DownloadList).join(u'\n').toStdString();
        WhileAsked = nullptr;
    }
}

// Rename at the question about a file on disk takes the next free numbered name by itself: no save window
// opens to wait for the user, and the file on disk keeps its bytes.
TEST_F(ReDownload, RenameAtTheQuestionAboutAFileOnDiskTakesAFreeNameWithoutAWindowThatWaits)
{
    ASSERT_TRUE(web.started());
    const Fetched earlier = fetchedOnce(QStringLiteral("one/renamed.bin"), 70000, 90);
    ASSERT_FALSE(earlier.file.isEmpty());
    const QByteArray second = randomBytes(90000, 91);
    web.writeDocument(QStringLiteral("two/renamed.bin"), second);
    Boxes.clear();

    Replies = {MessageBoxNo};
    TDownloadFileData *later = handOver(url(QStringLiteral("two/renamed.bin")));
    ASSERT_NE(later, nullptr);
    const QString copy = tickUntilDoneOtherThan(*later, QString());

    EXPECT_TRUE(OtherWindows.isEmpty()) << OtherWindows.join(u' ').toStdString();
    ASSERT_EQ(Boxes.filter(QStringLiteral("already exists")).size(), 1) << Boxes.join(u'\n').toStdString();
    EXPECT_EQ(copy, QFileInfo(earlier.file).path() + QStringLiteral("/renamed[1].bin"));
    EXPECT_EQ(md5Of(contentOf(copy)), md5Of(second));
    EXPECT_EQ(md5Of(contentOf(earlier.file)), md5Of(earlier.content));
    EXPECT_TRUE(listFileRows(*form.DownloadList)
                    .contains(later->URL + QStringLiteral(" -> ") + copy + QStringLiteral(" (2)")))
        << listFileRows(*form.DownloadList).join(u'\n').toStdString();
}
