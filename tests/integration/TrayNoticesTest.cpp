// The tray notices of the running program: what a download's notice, a completed download's notice and
// a news text show in the notification window, and what the clicks in them do.
#include <QAction>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "fakes/RecordingLauncher.h"
#include "foundation/AppContext.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "integration/MyBaloonHint.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/LanguageMenu.h"
#include "mainwindow/TrayArea.h"
#include "services/IntegrationServices.h"

namespace {

// Stands in for the notification window and keeps what it was given.
class RecordingHintWindow final : public IHintWindow
{
public:
    void Setup(const QString &backgroundFile, const QPixmap &, const TImageList *images, const QString &optionsHint,
               THintCallback options, const QString &closeHint) override
    {
        // Keeps the arguments of the latest call, so a second Setup with new texts replaces the
        // hints a test reads. The image list is a borrowed pointer, while the callback is moved in
        // and can be run later.
        Background = backgroundFile;
        Images = images;
        OptionsHint = optionsHint;
        Options = std::move(options);
        CloseHint = closeHint;
    }
    void Popup(const THintNotice &notice) override
    {
        // Appends a copy, so earlier notices stay readable and their callbacks can still be run.
        // Shown is not reset anywhere in this class, so IsShown keeps answering true after the
        // first notice.
        Notices.append(notice);
        Shown = true;
    }
    bool IsShown() const override { return Shown; }

    QString Background;
    const TImageList *Images = nullptr;
    QString OptionsHint;
    THintCallback Options;
    QString CloseHint;
    QList<THintNotice> Notices;
    bool Shown = false;
};

// The program with a recording notification window, desktop opener and list of commands still to come.
class TrayNotices : public ::testing::Test
{
protected:
    TrayNotices()
        : created({}, {}, false, nullptr,
                  [this](TMainFormParts &parts) {
                      // Keeps the commands as text, which lets a test compare them without a
                      // dialog coming up.
                      parts.PendingCommandCalled = [this](const QString &command) { Pending.append(command); };
                      parts.NewHintWindow = [this] {
                          auto recording = std::make_unique<RecordingHintWindow>();
                          // The raw pointer is taken before ownership goes to the caller. It is
                          // valid for as long as the form's parts keep the window, and a second
                          // call would point it at the newer window.
                          window = recording.get();
                          return recording;
                      };
                  }),
          form(created.form()), options(*form.ProgrammOptions), hint(*form.BalloonHint)
    {
    }

    // A download whose file exists in a folder of its own.
    TDownloadFileData &finishedDownload(qint64 size)
    {
        // The tests on completed notices use the path, so the record and the file on disk have to
        // agree. FileName gets the full path, while the file is written relative to the root; both
        // lead to the same place because GetFileName gives the bare name before and after FileName
        // is set.
        TDownloadFileData &download = addDownload(form, 1, StateDownloaded);
        const QString folder = created.folders.root() + QStringLiteral("saved/");
        QDir().mkpath(folder);
        download.FileName = folder + download.GetFileName();
        created.folders.writeFile(QStringLiteral("saved/") + download.GetFileName(), "data");
        download.SaveDir = folder;
        // Size is set apart from the four bytes on disk. A test can therefore ask for 3 MB without
        // writing them, and the size in the notice must come from the record.
        download.Size = size;
        return download;
    }
    // Needs at least one notice, as last() on an empty list is not allowed. The reference points
    // into the list, so take a copy when another notice may be appended while it is in use.
    const THintNotice &lastNotice() const { return window->Notices.last(); }
    void deleteDownload()
    {
        // Takes the last record off, so the download meant must be the newest and the list must
        // not be empty. Treat references to the record as dead afterwards and copy the ID or path
        // beforehand.
        form.DownloadList->Items.pop_back();
        form.DownloadList->ItemsChanged();
    }

    // These members stand before created because its constructor can already run the lambdas that
    // write to them. The references below follow it because they are bound to objects inside the
    // form.
    QStringList Pending;
    RecordingHintWindow *window = nullptr;
    RecordingLauncher desktop;
    CreatedForm created;
    TMainForm &form;
    TProgrammOptions &options;
    TMyBaloonHint &hint;
};

} // namespace

TEST_F(TrayNotices, TheWindowIsSetUpWithTheProgramsBackgroundTheMessageIconsAndAnOptionsButton)
{
    // An assertion that stops the test here, since the lines below read through the pointer.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Background, AppContext().ProgramDir + QStringLiteral("hintf.bmp"));
    EXPECT_EQ(window->OptionsHint, QStringLiteral("Settings..."));
    EXPECT_EQ(window->CloseHint, QStringLiteral("Close"));
    EXPECT_NE(window->Images, nullptr);
    EXPECT_EQ(form.Tray->BalloonHint, &hint);

    // The button's callback works without a sender. It leaves the dialog as a command still to
    // come instead of opening it inside the click.
    window->Options(nullptr);
    EXPECT_EQ(Pending, QStringList{QStringLiteral("ShowOptionsDialog(15)")});
}

TEST_F(TrayNotices, ADownloadsNoticeShowsOnlyWhileTheErrorOptionIsOnWithTheCaptionAndIconOfItsKind)
{
    TDownloadFileData &download = addDownload(form);
    options.BaloonTrayDownloadError = false;
    // One call for each of the four kinds, so no kind gets past the option that is off.
    for (int kind = 0; kind <= 3; ++kind)
        download.ShowBalloon(kind, QStringLiteral("Not found"), QStringLiteral("Help"), QString());
    EXPECT_TRUE(window->Notices.isEmpty());

    options.BaloonTrayDownloadError = true;
    const QString captions[] = {QStringLiteral("Error"), QStringLiteral("Warning"), QStringLiteral("Information"),
                                QStringLiteral("Question")};
    for (int kind = 0; kind <= 3; ++kind) {
        SCOPED_TRACE(kind);
        download.ShowBalloon(kind, QStringLiteral("Not found"), QStringLiteral("Help"), QString());
        // One more notice per round shows that a call shows exactly one, and stops the test before
        // lastNotice could read an empty list. Kind 2, for example, must be the third notice,
        // titled "Tarvelo - Information" with icon 2.
        ASSERT_EQ(window->Notices.size(), kind + 1);
        EXPECT_EQ(lastNotice().WindowCaption, QStringLiteral("Tarvelo - ") + captions[kind]);
        EXPECT_EQ(lastNotice().IconIndex, kind);
    }
    // This is the notice of kind 3, the last round; no further notice is appended while the
    // reference is in use.
    const THintNotice &notice = lastNotice();
    EXPECT_EQ(notice.Caption, QStringLiteral("Tarvelo"));
    EXPECT_EQ(notice.Header, download.GetFileName());
    EXPECT_EQ(notice.HeaderHint, QStringLiteral("Show it in the list"));
    EXPECT_EQ(notice.Text, QStringLiteral("Not found"));
    EXPECT_EQ(notice.ButtonCaption, QStringLiteral("Find this file"));
    EXPECT_EQ(notice.MoreCaption, QStringLiteral("Help"));
    EXPECT_EQ(notice.Position, 1);
    EXPECT_EQ(notice.Width, 0);
    EXPECT_TRUE(notice.ShowOptionsButton);
    EXPECT_FALSE(notice.BoldCaption);
    EXPECT_FALSE(notice.CloseWhenTimeIsUp);
    // The kind of the message is 3 here, but IsKind3Visible does not ask for that. The notice has
    // position 1, and the method turns true for the completed notice at position 3.
    EXPECT_FALSE(hint.IsKind3Visible());
}

TEST_F(TrayNotices, NothingShowsForADownloadNotInTheListAndClicksDoNothingOnceItIsGone)
{
    // The list is still empty, so the ID 999 cannot be found.
    AppContext().Integration->ShowDownloadNotice(999, 0, QStringLiteral("Failed"), QString(), QString(), 0);
    EXPECT_TRUE(window->Notices.isEmpty());

    TDownloadFileData &download = addDownload(form);
    const qint32 id = download.ID;
    AppContext().Integration->ShowDownloadNotice(id, 0, QStringLiteral("Failed"), QString(), QString(), 0);
    ASSERT_EQ(window->Notices.size(), 1);
    const THintNotice notice = lastNotice();
    notice.HeaderClick(nullptr);
    notice.ButtonClick(nullptr);
    const QStringList searched = webPages(form);
    ASSERT_FALSE(searched.isEmpty());
    // The button searches the portal for the file name. With ID 1 the address starts with the
    // search page and "?st=4&ss=file1.bin"; what follows that is left open here.
    EXPECT_TRUE(searched.last().startsWith(PortalSite().PortalSearchURL +
                                           QStringLiteral("?st=4&ss=file%1.bin").arg(id)))
        << searched.last().toStdString();

    // A notice can outlive its download, so its callbacks have to cope with a record that is gone.
    // The unchanged list of pages shows that neither click started another search.
    deleteDownload();
    notice.HeaderClick(nullptr);
    notice.ButtonClick(nullptr);
    EXPECT_EQ(webPages(form), searched);
}

TEST_F(TrayNotices, TheMoreLinkOpensAddressesAsLinksAndAnythingElseAsAHelpTopic)
{
    // The "topic.htm" case expects this file in the program's help folder to be opened as a local
    // file address.
    created.folders.writeFile(QStringLiteral("program/help/topic.htm"), "<html></html>");
    TDownloadFileData &download = addDownload(form);
    struct Case
    {
        const char *moreURL;
        const char *whatsNewPage;
        QList<QUrl> opened;
    };
    // The first three cases set a news page as well, which shows that a given address or topic
    // goes before it. An empty address falls back to the news page with "?lng=English" added, and
    // with both empty the click opens nothing.
    const Case cases[] = {
        {"http://x.test", "https://new.test/qk/new", {QUrl(QStringLiteral("http://x.test"))}},
        {"https://x.test", "https://new.test/qk/new", {QUrl(QStringLiteral("https://x.test"))}},
        {"topic.htm",
         "https://new.test/qk/new",
         {QUrl::fromLocalFile(AppContext().ProgramDir + QStringLiteral("help/topic.htm"))}},
        {"", "https://new.test/qk/new", {QUrl(QStringLiteral("https://new.test/qk/new?lng=English"))}},
        {"", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.moreURL);
        hint.WhatsNewPage = QLatin1String(c.whatsNewPage);
        // The launcher collects what it is given, so without this a case would also see the
        // addresses of the cases before it.
        desktop.Opened.clear();
        download.ShowBalloon(1, QStringLiteral("Not found"), QStringLiteral("More"), QLatin1String(c.moreURL));
        lastNotice().MoreClick(nullptr);
        EXPECT_EQ(desktop.Opened, c.opened);
    }
}

TEST_F(TrayNotices, ANewsTextIsWideAbove30CharactersAndShowsTheNewsOnAClick)
{
    struct Case
    {
        int length;
        int width;
    };
    // The limit is strict: 31 characters give width 300, 30 give 0, the same width a download's
    // notice has. The shorter text comes last, so the checks below look at its notice.
    for (const Case c : {Case{31, 300}, Case{30, 0}}) {
        SCOPED_TRACE(c.length);
        hint.ShowTextNotice(QString(c.length, u'n'), 16, false);
        EXPECT_EQ(lastNotice().Width, c.width);
    }
    const THintNotice &notice = lastNotice();
    // The time was passed as 16 and arrives as 16000, so ShowTextNotice takes seconds and the
    // notice holds milliseconds.
    EXPECT_EQ(notice.DisplayTimeMs, 16000);
    EXPECT_EQ(notice.IconIndex, -1);
    EXPECT_FALSE(notice.ShowOptionsButton);
    EXPECT_TRUE(notice.BoldCaption);
    EXPECT_TRUE(notice.Header.isEmpty());
    EXPECT_TRUE(notice.MoreCaption.isEmpty());
    EXPECT_EQ(notice.Caption, notice.WindowCaption);
    EXPECT_TRUE(notice.Caption.endsWith(QStringLiteral(" news")));
    EXPECT_EQ(notice.ButtonCaption, QStringLiteral("Read the news"));

    notice.TextClick(nullptr);
    EXPECT_EQ(form.ShowingCategoryID(), 70006);
    // Leaves the news category first. Otherwise the check after ButtonClick would hold merely
    // because TextClick had already gone to 70006.
    form.RebuildCategoryTree(1);
    ASSERT_EQ(form.ShowingCategoryID(), 1);
    notice.ButtonClick(nullptr);
    EXPECT_EQ(form.ShowingCategoryID(), 70006);
}

TEST_F(TrayNotices, ACompletedDownloadsNoticeTellsItsSizeAndOpensItsFileOrFolder)
{
    options.BaloonTrayDownloadComplete = true;
    options.BaloonTrayAllDownloadComplete = true;
    options.BaloonTrayDownloadCompleteShowTime = 7000;
    options.IReadType = 1;
    TDownloadFileData &download = finishedDownload(3 * 1024 * 1024);
    const QString path = download.FileName;

    // The same call is made twice with only this flag changed. While downloads run the notice gets
    // position 1; once none runs it gets position 3, and IsKind3Visible becomes true.
    form.DownloadList->AnyDownloading = true;
    download.CompletionNotice(false, true);
    ASSERT_EQ(window->Notices.size(), 1);
    EXPECT_EQ(lastNotice().Position, 1);
    EXPECT_FALSE(hint.IsKind3Visible());
    form.DownloadList->AnyDownloading = false;
    download.CompletionNotice(false, true);
    ASSERT_EQ(window->Notices.size(), 2);
    const THintNotice notice = lastNotice();
    EXPECT_EQ(notice.Position, 3);
    EXPECT_TRUE(hint.IsKind3Visible());
    EXPECT_EQ(notice.WindowCaption, QStringLiteral("Tarvelo - Information"));
    // The size is 3 * 1024 * 1024 = 3145728 bytes, and divided by 1048576 that gives "3.00 MB".
    EXPECT_EQ(notice.Text, QStringLiteral("Download complete\nSize: 3.00 MB"));
    EXPECT_EQ(notice.IconIndex, 2);
    EXPECT_EQ(notice.DisplayTimeMs, 7000);
    EXPECT_FALSE(notice.CloseWhenTimeIsUp);
    EXPECT_EQ(notice.ButtonCaption, QStringLiteral("Open"));
    EXPECT_EQ(notice.MoreCaption, QStringLiteral("Open folder..."));

    // The mark is set by hand so that the click has something to clear. MoreClick shows the file
    // in its folder, which the launcher records in Shown, apart from the files opened by
    // ButtonClick.
    download.NotRead = true;
    notice.MoreClick(nullptr);
    EXPECT_FALSE(download.NotRead);
    EXPECT_EQ(desktop.Shown, QStringList{path});
    notice.ButtonClick(nullptr);
    EXPECT_EQ(desktop.Opened, QList<QUrl>{QUrl::fromLocalFile(path)});

    deleteDownload();
    notice.MoreClick(nullptr);
    notice.ButtonClick(nullptr);
    // Both counts stay at the one entry from before the deletion, so the clicks did nothing for
    // the missing record.
    EXPECT_EQ(desktop.Shown.size(), 1);
    EXPECT_EQ(desktop.Opened.size(), 1);
}

TEST_F(TrayNotices, ACompletedDownloadsNoticeNeedsItsOptionAndAnExistingDownload)
{
    TDownloadFileData &download = finishedDownload(10);
    options.BaloonTrayDownloadComplete = false;
    hint.ShowCompletedNotice(download.ID, false);
    options.BaloonTrayDownloadComplete = true;
    // The list holds one download, so the next higher ID belongs to none. The option is on by now,
    // which leaves the missing record as the only reason for silence.
    hint.ShowCompletedNotice(download.ID + 1, false);
    EXPECT_TRUE(window->Notices.isEmpty());
}

TEST(TrayNoticesWindow, TheProgramsOwnWindowShowsANoticeAndTellsWhetherItIsPlacedLower)
{
    // No parts are replaced here, so the notice goes through the window the program creates for
    // itself.
    CreatedForm created;
    TMyBaloonHint &hint = *created.form().BalloonHint;
    EXPECT_FALSE(hint.IsVisible());
    hint.ShowTextNotice(QStringLiteral("- Version 7.2 is out"), 5, false);
    EXPECT_TRUE(hint.IsVisible());
    EXPECT_FALSE(hint.IsKind3Visible());
}

// The user switches the language while a notice shows: the notice shows again in the new texts, and the
// window's hints follow.
TEST_F(TrayNotices, TheNoticeShownAndTheWindowsHintsFollowASwitchOfTheLanguage)
{
    options.BaloonTrayDownloadComplete = true;
    TDownloadFileData &download = finishedDownload(3 * 1024 * 1024);
    hint.ShowCompletedNotice(download.ID, false);
    ASSERT_EQ(window->Notices.size(), 1);
    // The language file has to be in the program's folder before the switch, because the test's
    // own program folder is where it is looked for.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/German.lng"),
                            AppContext().ProgramDir + QStringLiteral("Languages/German.lng")));
    QAction german;
    // The menu handler takes the language from the action's data, so a bare action will do in
    // place of a real menu item.
    german.setData(QStringLiteral("German"));
    form.LanguageMenu->LanguageMenuItemClick(&german);
    ASSERT_EQ(form.ProgrammOptions->Language, QStringLiteral("German"));

    ASSERT_EQ(window->Notices.size(), 2);
    // The text is compared up to the size, leaving the way the number is written to other checks.
    EXPECT_TRUE(lastNotice().Text.startsWith(QStringLiteral("Download fertig\nGröße: ")))
        << lastNotice().Text.toStdString();
    EXPECT_EQ(lastNotice().Header, download.GetFileName());
    EXPECT_EQ(window->OptionsHint, QStringLiteral("Einstellungen..."));
    EXPECT_EQ(window->CloseHint, QStringLiteral("Schließen"));
}
