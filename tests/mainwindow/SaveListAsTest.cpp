// Save list as from the File menu of the running program, and the start after it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <memory>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "ModalScript.h"
#include "downloads/DownloadListFile.h"
#include "foundation/Language.h"
#include "mainwindow/ListFileCommands.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int savedListRows = 150;

class SaveListAs : public ::testing::Test
{
protected:
    SaveListAs() { start(); }

    // The program ends as it does at Exit and starts again over the same folders and settings.
    void start()
    {
        created.windows.reset();
        created.windows = std::make_unique<TProgramWindows>();
    }
    TMainForm &form() const { return created.form(); }
    TDownloadFileList &list() const { return *form().DownloadList; }
    QString listFolder() const { return QFileInfo(list().ListPath).absolutePath() + u'/'; }
    // Rows enough for the list to earn a reserve copy, saved by the main timer as it saves a changed list.
    void addSavedRows()
    {
        for (int row = 0; row < savedListRows; ++row)
            addDownload(form()).Comment = QString(300, u'c');
        list().MarkModified();
        tickTo(598);
        ASSERT_TRUE(list().ReserveAllowed);
    }
    void tickTo(qint64 tick)
    {
        CoreState().TickCount = tick - 1;
        form().TimerTimer();
    }
    void saveListAs(const QString &path)
    {
        ModalScript script;
        script.Files = {path};
        form().ListFiles->SaveListAsAction->trigger();
    }

    CreatedForm created;
};

} // namespace

TEST_F(SaveListAs, TheReserveCopyFollowsTheListAndIsOfferedForItsDamagedFileAtTheNextStart)
{
    const QString firstList = list().ListPath;
    addSavedRows();
    const QString renamed = listFolder() + u"big.xml"_s;
    saveListAs(renamed);
    ASSERT_EQ(list().ListPath, renamed);
    tickTo(599);
    EXPECT_TRUE(QFileInfo(listFolder() + u"big.~ml"_s).size() > 20000);
    EXPECT_FALSE(QFileInfo::exists(reserveCopyPath(firstList))) << "the first list's copy holds none of its rows";

    // A crash while the list was written leaves its file cut short.
    created.windows.reset();
    ASSERT_TRUE(QFile::resize(renamed, 120));
    ModalScript script;
    QString caption;
    script.SeeBox = [&](const TMessageForm &box) { caption = box.windowTitle(); };
    start();
    ASSERT_EQ(list().ListPath, renamed);
    EXPECT_EQ(script.Boxes, QStringList{FormatTemplate(form().MainText(14088), renamed)});
    EXPECT_TRUE(caption.startsWith(form().MainText(13054))) << caption.toStdString();
    EXPECT_EQ(list().Items.size(), size_t(savedListRows)) << "the reserve copy is loaded";
}

// A list file cut short by a crash, wherever the cut falls, is weighed against its reserve copy at the next
// start: the copy is offered when it holds more, and a list kept cut short never lets the main timer write
// over the copy that holds the rest.
TEST_F(SaveListAs, AListFileCutShortOffersItsFullerReserveCopyWhichTheTimerKeeps)
{
    addSavedRows();
    tickTo(599);
    const QString listFile = list().ListPath;
    const QString reserve = list().ReservePath;
    created.windows.reset();
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const QByteArray whole = bytesOf(listFile);
    const QByteArray reserveText = bytesOf(reserve);
    ASSERT_EQ(reserveText.count("</DownloadFile>"), savedListRows);
    const qsizetype middleRecord = whole.indexOf("<DownloadFile>", whole.size() / 2);
    const struct
    {
        const char *where;
        qsizetype cut;
        bool takeReserve;
    } cases[] = {
        {"inside a record's value", middleRecord + 200, true},
        {"between two records", middleRecord, false},
        {"inside the last record", whole.size() - 400, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        const QByteArray cutList = whole.left(c.cut);
        const qsizetype wholeRecords = cutList.count("</DownloadFile>");
        write(listFile, cutList);
        write(reserve, reserveText);
        ModalScript script;
        script.Answers = {c.takeReserve};
        start();
        EXPECT_EQ(script.Boxes, QStringList{FormatTemplate(form().MainText(14570), listFile,
                                                           QString::number(wholeRecords), reserve,
                                                           QString::number(savedListRows))});
        EXPECT_EQ(list().Items.size(), size_t(c.takeReserve ? savedListRows : wholeRecords));

        list().MarkModified();
        tickTo(598);
        tickTo(599);
        EXPECT_EQ(bytesOf(reserve), reserveText) << "the timer left the reserve copy as it was";
        created.windows.reset();
        EXPECT_EQ(bytesOf(listFile).count("</DownloadFile>"), c.takeReserve ? savedListRows : wholeRecords);
    }
}

TEST_F(SaveListAs, ASaveThatCannotBeWrittenLeavesTheListWhereTheNextStartFindsIt)
{
    const QString firstList = list().ListPath;
    const QString firstFolder = list().ServiceFolder;
    const QString listSetting = created.setting(u"DefaultDownloadList"_s);
    addSavedRows();
    // No folder can be made below a file.
    const QString unwritable = created.folders.writeFile(u"plain"_s, "x") + u"/list.xml"_s;
    saveListAs(unwritable);
    EXPECT_EQ(list().ListPath, firstList);
    EXPECT_EQ(list().ReservePath, reserveCopyPath(firstList));
    EXPECT_EQ(list().ServiceFolder, firstFolder);
    EXPECT_EQ(created.setting(u"DefaultDownloadList"_s), listSetting);

    addDownload(form());
    start();
    EXPECT_EQ(list().ListPath, firstList);
    EXPECT_EQ(list().Items.size(), size_t(savedListRows + 1)) << "the end saved the list to its own file";
}

// The user is told which file could not be written and why, whether the running list was to be saved
// there or a new list made there; the running list stays.
TEST_F(SaveListAs, AListThatCannotBeWrittenIsToldWithItsFileAndWhy)
{
    const QString firstList = list().ListPath;
    addDownload(form());
    // Nobody, root included, can make a file below a plain file.
    const QString unwritable = created.folders.writeFile(u"plain"_s, "x") + u"/list.xml"_s;
    const QString expected =
        FormatTemplate(form().MainText(34200), unwritable, QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    for (QAction *command : {form().ListFiles->SaveListAsAction, form().ListFiles->NewDListAction}) {
        SCOPED_TRACE(command->objectName().toStdString());
        ModalScript script;
        script.Files = {unwritable};
        command->trigger();
        ASSERT_FALSE(script.Boxes.isEmpty());
        EXPECT_EQ(script.Boxes.last(), expected);
        EXPECT_EQ(list().ListPath, firstList);
        EXPECT_EQ(list().Items.size(), size_t(1)) << "the running list stays with its downloads";
    }
}

// A list opened by a relative name and saved under its whole path is still the same file: its reserve
// copy stays.
TEST_F(SaveListAs, TheListsOwnFileUnderAnotherSpellingKeepsItsReserveCopy)
{
    const QString folder = listFolder();
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    // The program ends (saving its list by the relative name) before the folder it was started in is back.
    const std::shared_ptr<void> back(nullptr, [&](void *) {
        created.windows.reset();
        QDir::setCurrent(startedIn);
    });
    const QString relative = QFileInfo(list().ListPath).fileName();
    AppSettingsStore().WriteSetting(u"DefaultDownloadList"_s, relative);
    start();
    ASSERT_EQ(list().ListPath, relative);
    addSavedRows();
    tickTo(599);
    const QString reserve = folder + QFileInfo(reserveCopyPath(relative)).fileName();
    ASSERT_TRUE(QFileInfo(reserve).size() > 20000);

    ModalScript script;
    script.Files = {folder + relative};
    // The file dialog asks whether to replace the file from inside the script's own answer.
    QTimer replace;
    QObject::connect(&replace, &QTimer::timeout, [] {
        if (auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            question->button(QMessageBox::Yes)->click();
    });
    replace.start(5);
    form().ListFiles->SaveListAsAction->trigger();
    EXPECT_TRUE(QFileInfo(reserve).size() > 20000) << "the reserve copy is kept";
    EXPECT_TRUE(QFileInfo(folder + relative).size() > 20000) << "the list is saved";
    EXPECT_TRUE(script.Boxes.isEmpty()) << script.Boxes.join(u'|').toStdString();
}
