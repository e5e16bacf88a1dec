// What the notices and the download-complete windows ask of the main window: running or opening a file,
// the captions of the open command, showing a download's row, and the one-time switch-on of the completion
// notice.
#include <QFile>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "LogCapture.h"
#include "downloads/MyNodes.h"
#include "fakes/RecordingLauncher.h"
#include "mainwindow/CategoryTreeView.h"

namespace {

// Keeps the programs that would be started instead of starting them.
class RecordingStarter
{
public:
    // The lambda holds this, so the object must stay where it is for as long as the starter is
    // set. Returning true reports the program as started.
    RecordingStarter()
    {
        SetProgramStarter([this](const QString &program, const QStringList &arguments) {
            Started.append(QStringList{program} + arguments);
            return true;
        });
    }
    // An empty starter takes the lambda's place, so no later start reaches a recorder that is
    // gone.
    ~RecordingStarter() { SetProgramStarter({}); }
    // A copy would clear the starter in its own destructor while the first recorder was still in
    // use.
    RecordingStarter(const RecordingStarter &) = delete;
    RecordingStarter &operator=(const RecordingStarter &) = delete;

    // One entry per start, the program first and its arguments after it.
    QList<QStringList> Started;
};

// The first bytes of a 64-bit little-endian ELF program.
QByteArray elfHeader()
{
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and E is one. The next bytes are 2 for 64-bit, 1 for little-endian and 1 for the ELF
    // version.
    QByteArray header("\x7f" "ELF\x02\x01\x01", 7);
    header.resize(64, '\0');
    header[16] = 2; // an executable
    // The machine field, 0x3e for x86-64. Both 16-bit fields get just their low byte here; the
    // high one is zero from the resize.
    header[18] = 0x3e;
    return header;
}

} // namespace

// Each case writes its file and runs it once, then checks all three ways out, so a file that took
// one way is also shown not to have taken another.
TEST(RunFile, OpensDocumentsShowsWhatWouldRunAndStartsOnlyANamedProgramWithItsArguments)
{
    enum class Outcome
    {
        Opened,
        Shown,
        Started
    };
    struct Case
    {
        const char *name;
        QByteArray content;
        bool executable;
        const char *parameters;
        Outcome outcome;
        QStringList arguments{};
    };
    // The execute bit alone starts nothing: notes.txt has it and is only shown, while run.sh has
    // it and is named with parameters. Those are split as a shell would, so a 'b c' gives the two
    // arguments a and b c.
    const Case cases[] = {
        {"paper.pdf", "%PDF-1.4\n", false, "", Outcome::Opened},
        {"install.sh", "#!/bin/sh\necho hi\n", false, "", Outcome::Shown},
        {"tool", elfHeader(), false, "", Outcome::Shown},
        {"notes.txt", "plain words\n", true, "", Outcome::Shown},
        {"song.ogg", "OggS\0\2", true, "", Outcome::Opened}, // an execute bit does not make a song run
        {"app.desktop", "[Desktop Entry]\nType=Application\nName=x\nExec=true\n", false, "", Outcome::Shown},
        {"run.sh", "#!/bin/sh\n", true, "a 'b c'", Outcome::Started, {"a", "b c"}},
        {"letter.pdf", "%PDF-1.4\n", false, "--secret-token", Outcome::Opened},
    };
    CreatedForm created;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = created.folders.writeFile(QStringLiteral("dl/") + c.name, c.content);
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (c.executable)
            permissions |= QFile::ExeOwner;
        // The permissions are set outright, so the execute bit depends on the case and not on how
        // the file was created.
        QFile::setPermissions(path, permissions);
        RecordingLauncher launcher;
        RecordingStarter starter;
        LogCapture log;

        created.form().RunFile(path, QString::fromUtf8(c.parameters));

        EXPECT_EQ(launcher.Opened,
                  c.outcome == Outcome::Opened ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>());
        EXPECT_EQ(launcher.Shown, c.outcome == Outcome::Shown ? QStringList{path} : QStringList());
        EXPECT_EQ(starter.Started,
                  c.outcome == Outcome::Started ? QList<QStringList>{QStringList{path} + c.arguments}
                                                : QList<QStringList>());
        if (c.outcome == Outcome::Shown) {
            EXPECT_TRUE(log.contains(path)) << "the user can tell why nothing opened";
        }
        // Only letter.pdf gets here: a document is opened without its parameters, and the log
        // names the file but must not repeat them.
        if (*c.parameters && c.outcome == Outcome::Opened) {
            EXPECT_TRUE(log.contains(path));
            EXPECT_FALSE(log.contains(QString::fromUtf8(c.parameters)));
        }
    }
}

TEST(GetOpenCaptions, ProgramsMediaAndOtherFilesHaveTheirOwnCaptions)
{
    struct Case
    {
        const char *file;
        int caption;
        int hint; // 0: none
    };
    // The upper-case endings show that case does not matter, and README that a file without an
    // ending gets the general captions.
    const Case cases[] = {
        {"/dl/setup.MSI", 30018, 30019},
        {"/dl/film.mkv", 30020, 0},
        {"/dl/clip.avi", 30020, 0},
        {"/dl/notes.TXT", 30014, 30015},
        {"/dl/README", 30014, 30015},
    };
    CreatedForm created;
    const auto text = [&](int id) {
        return id ? created.form().LanguageText(TLanguageSection::OtherForms, id) : QString();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        QString caption;
        QString hint;
        created.form().GetOpenCaptions(QString::fromUtf8(c.file), caption, hint);
        // Without this check a missing text would leave both sides of the next comparison empty
        // and equal.
        EXPECT_FALSE(caption.isEmpty());
        EXPECT_EQ(caption, text(c.caption));
        EXPECT_EQ(hint, text(c.hint));
    }
}

TEST(RevealDownload, ShowsTheRowSwitchingToAllDownloadsWhenTheShownCategoryHidesIt)
{
    constexpr qint32 Programs = 21; // user categories of the installed category file
    constexpr qint32 Music = 22;
    CreatedForm created;
    TMainForm &form = created.form();
    const TDownloadFileData &program = addDownload(form, Programs);
    const TDownloadFileData &song = addDownload(form, Music);
    form.CategoryView->SelectCategoryNode(Music);
    form.RefreshDownloadRows();
    // A negative row index means the download is not among the shown rows. If it were shown
    // already, the switch of category below would prove nothing.
    ASSERT_LT(program.RowIndex, 0);

    form.RevealDownload(program.ID);
    EXPECT_TRUE(form.MainWindowShown());
    EXPECT_EQ(form.ShowingCategoryID(), TReservedNodeID::DefaultCategory);
    ASSERT_GE(program.RowIndex, 0);
    EXPECT_EQ(selectedRows(form), QList<int>{program.RowIndex});

    // A row in the shown category is selected where it is; an unknown id changes nothing.
    form.CategoryView->SelectCategoryNode(Music);
    // The song is in the shown category, so here the reveal must select without switching to all
    // downloads.
    form.RevealDownload(song.ID);
    EXPECT_EQ(form.ShowingCategoryID(), Music);
    EXPECT_EQ(selectedRows(form), QList<int>{song.RowIndex});
    form.RevealDownload(song.ID + 100);
    EXPECT_EQ(form.ShowingCategoryID(), Music);
    EXPECT_EQ(selectedRows(form), QList<int>{song.RowIndex});
}

TEST(EnableCompleteBalloonOnce, TurnsTheCompletionNoticeOnTheFirstTimeOnly)
{
    CreatedForm created;
    TMainForm &form = created.form();
    form.ProgrammOptions->BaloonTrayDownloadComplete = false;
    form.EnableCompleteBalloonOnce();
    EXPECT_TRUE(form.ProgrammOptions->BaloonTrayDownloadComplete);
    // The first call leaves this mark in the settings. The second call below finds the option off
    // again and must not touch it.
    EXPECT_EQ(created.setting(QStringLiteral("AlreadyCheckedBTrayDComplete")), u"1");

    form.ProgrammOptions->BaloonTrayDownloadComplete = false; // the user turned it off
    form.EnableCompleteBalloonOnce();
    EXPECT_FALSE(form.ProgrammOptions->BaloonTrayDownloadComplete);
}
