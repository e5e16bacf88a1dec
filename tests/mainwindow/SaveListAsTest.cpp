// Save list as from the File menu of the running program, and the start after it.
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "ModalScript.h"
#include "downloads/DownloadListFile.h"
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
    EXPECT_EQ(script.Boxes, QStringList{form().MainText(14088)});
    EXPECT_TRUE(caption.startsWith(form().MainText(13054))) << caption.toStdString();
    EXPECT_EQ(list().Items.size(), size_t(savedListRows)) << "the reserve copy is loaded";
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
