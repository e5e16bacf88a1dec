// The update service's reply as the completion hands it over: the offer of a new version, the values the
// service sets, the notices of a manual check, and plug-in updates fetched from a loopback HTTPS server.
#include <QCryptographicHash>
#include <QDialog>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "FakeClock.h"
#include "PluginFolders.h"
#include "RecordingHttpsServer.h"
#include "ScriptedServer.h"
#include "TestCertificates.h"
#include "fakes/CallbackAddWindow.h"
#include "foundation/NetDeclarations.h"
#include "foundation/PortalSite.h"
#include "integration/PluginManager.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/ModalScript.h"
#include "mainwindow/UpdateReply.h"

using namespace Qt::StringLiterals;

namespace {

// The installer is not fetched in these tests; its address is compared with what reaches the add
// window and CoreState.
const QString Installer = u"https://127.0.0.1/tarvelo-setup.bin"_s;

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(TARVELO_FIXTURES_DIR "/updatereply/") + QString::fromLatin1(name));
    // A fixture that cannot be opened gives an empty reply, which the program treats as
    // unreadable, so a wrong path shows up as the failure notice instead of the expected boxes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString replyPath()
{
    return AppContext().TempDir + u"version.txt"_s;
}

void writeReply(const QByteArray &reply)
{
    QFile file(replyPath());
    // In a helper this assertion leaves just the helper, and the calling test goes on. The file is
    // closed when the function ends, so the reply is complete on disk before it is processed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reply);
}

// The reply handed over as the completion of its download does.
void processReply()
{
    // The scripted boxes are answered within this call, so a test can look at boxes, settings and
    // added downloads as soon as it returns.
    AppContext().Integration->ProcessUpdateReply(true);
}

enum class Check
{
    Manual,
    Scheduled,
    Background
};

void startedBy(TMainForm &form, Check check)
{
    // The kind of check is spread over two flags: manual sets neither, scheduled the first,
    // background both. Both are written each time, so nothing is left over from an earlier case.
    form.AutoUpdateCheck = check != Check::Manual;
    form.ModuleCheckRequested = check == Check::Background;
}

class UpdateReply : public ::testing::Test
{
protected:
    UpdateReply()
        : created(Settings{}, QStringList{}, false, nullptr,
                  [this](TMainFormParts &parts) {
                      parts.NewAddWindow = [this](TMainForm &) {
                          return std::make_unique<CallbackAddWindow>(
                              [this](const TAddRequest &request) {
                                  added.append(request);
                                  return 1;
                              },
                              true);
                      };
                  }),
          form(created.form())
    {
        form.Timer->stop();
    }
    // A reply can change the portal's host for the whole process. The value saved before the form
    // was built is put back, or later tests would work with the mirror.
    ~UpdateReply() override { SetPortalSite(portal); }

    QString text(int id) const { return form.MainText(id); }
    QString offer(const QString &version, const QString &notes) const
    {
        // Builds the expected text from the program's own template 14049, so the tests do not
        // depend on its wording.
        return FormatTemplate(text(14049), u"Tarvelo "_s + version, notes);
    }

    // The clock, the saved portal and the list of requests come before created, as the form
    // already starts under the set time and its lambda writes to the list.
    FakeClock clock{toDateTimeValue(QDateTime(QDate(2026, 12, 15), QTime(6, 0)))};
    // Cutting off the fraction leaves the day number, the form in which "LastFUDate" is stored.
    const qint64 today = qint64(clock.Now());
    const TPortalSite portal = PortalSite();
    QList<TAddRequest> added;
    CreatedForm created;
    TMainForm &form;
    ModalScript script;
};

} // namespace

TEST(IsNewerVersion, ComparesTheFirstTwoFieldsAndTheLastOne)
{
    const struct
    {
        const char *offered;
        bool newer;
    } cases[] = {
        {"7.1.5.1737", false}, // the third field is not compared
        {"7.2.0.1", true},      {"8", false},          {"7.1.1740", true},    {"7.x.1.1", false},
        {"7.1.4.1737", false},  {"7.1.4.1736", false}, {"6.9.9.9999", false}, {"7.1", false},
        {"7.1.4.17.40", false}, // a last part that still holds a "."
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsNewerVersion(u"7.1.4.1737"_s, QString::fromLatin1(c.offered)), c.newer) << c.offered;
    // The offered version is higher, but without a second field on the current side there is
    // nothing to compare, and the answer is no.
    EXPECT_FALSE(IsNewerVersion(u"7"_s, u"8.0.0.1"_s)) << "a current version without a dot";
}

TEST_F(UpdateReply, ANewerVersionWithNotesIsOfferedAndYesOpensTheAddWindowForTheInstaller)
{
    // The counters start with values of their own so that a change can be seen: "inmb" must go
    // from 4 to 5.
    form.Settings->WriteSetting(u"inmb"_s, u"4"_s);
    form.Settings->WriteSetting(u"yb"_s, u"2"_s);
    CoreState().HiddenDownloadErrorCounter = 3;
    writeReply(fixture("newer.txt"));
    startedBy(form, Check::Manual);
    processReply();

    // The notes end before the banner block, which sits before the news block.
    EXPECT_EQ(script.Boxes, QStringList{offer(u"7.2.0.1"_s, u"Faster downloads.\r\nFewer crashes.\r\n"_s)});
    // Stops the test before the list is indexed, in case the offer did not reach the add window.
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].URL, Installer);
    EXPECT_EQ(added[0].Comment, u"Tarvelo 7.2.0.1"_s);
    EXPECT_EQ(added[0].SaveFolder, AppContext().TempDir);
    EXPECT_TRUE(added[0].Modeless);
    EXPECT_TRUE(added[0].RunParams.isEmpty()) << "nothing downloaded runs by itself";
    EXPECT_EQ(CoreState().UpdateInstallerURL, Installer);
    // The reply is deleted once read, so the same reply has to be written again for the second
    // round below.
    EXPECT_FALSE(QFile::exists(replyPath()));

    EXPECT_EQ(created.setting(u"DSB"_s), u"top.png side.png"_s);
    EXPECT_EQ(created.setting(u"dta"_s), u"1"_s);
    EXPECT_EQ(PortalSite().PortalHost, u"mirror.tarvelo.net"_s) << "the second host of the list";
    EXPECT_EQ(created.setting(u"LastFUTime"_s), u"2026-12-15 05:00:00"_s);
    // A reply that could be read ends the run of failures, and the next check starts with the
    // first address.
    EXPECT_EQ(CoreState().HiddenDownloadErrorCounter, 0);
    // A regular check stores its day and sets the count of days since then to 0.
    EXPECT_EQ(created.setting(u"LastFUDate"_s), QString::number(today));
    EXPECT_EQ(created.setting(u"sfucnt"_s), u"0"_s);
    EXPECT_EQ(created.setting(u"atinmb"_s), u"1"_s);
    EXPECT_EQ(created.setting(u"inmb"_s), u"5"_s);
    EXPECT_EQ(created.setting(u"yb_send"_s), u"1"_s);
    EXPECT_EQ(created.setting(u"mb_send"_s), QString());

    // The install counters are counted once.
    writeReply(fixture("newer.txt"));
    // Answers the next box with no. The offer still appears, but the number of add requests stays
    // at the one from the first round.
    script.Answers = {false};
    processReply();
    EXPECT_EQ(created.setting(u"inmb"_s), u"5"_s);
    EXPECT_EQ(added.size(), 1) << "no opens the add window no more";
}

TEST_F(UpdateReply, AChunkFramedReplyIsRebuiltIntoItsLines)
{
    // The framing has to be removed before the lines are read: a line cut in two by a chunk
    // boundary must come out whole, and the sizes must not show up in the notes.
    writeReply(fixture("chunked.txt"));
    startedBy(form, Check::Manual);
    script.Answers = {false};
    processReply();
    ASSERT_EQ(script.Boxes.size(), 1);
    // The response block stays in the notes here, and its value is taken over all the same, as the
    // "LastFUTime" check below shows.
    EXPECT_EQ(script.Boxes[0],
              offer(u"7.2.0.1"_s,
                    u"The first line of the notes.\r\nThe second line, cut by a chunk boundary.\r\n"
                    "<response><lfut>chunked</lfut></response>\r\n"_s));
    EXPECT_EQ(CoreState().UpdateInstallerURL, Installer);
    EXPECT_EQ(created.setting(u"LastFUTime"_s), u"chunked"_s);
}

TEST_F(UpdateReply, TheOfferComesOnlyWithNotesAnHttpsInstallerAndACheckThatMayOfferIt)
{
    // The lines have fixed places: the version, then the installer's address, then the notes from
    // the third line on.
    const QByteArray notes = "7.2.0.1\r\n" + Installer.toLatin1() + "\r\nFaster downloads.\r\n";
    const struct
    {
        const char *name;
        QByteArray reply;
        Check check;
        bool autoUpdates;
        bool offered;
    } cases[] = {
        {"manual", notes, Check::Manual, false, true},
        {"scheduled, automatic updates on", notes, Check::Scheduled, true, true},
        {"scheduled, automatic updates off", notes, Check::Scheduled, false, false},
        {"background", notes, Check::Background, true, false},
        {"no notes", "7.2.0.1\r\n" + Installer.toLatin1() + "\r\n", Check::Manual, false, false},
        {"a single line", "7.2.0.1\r\n", Check::Manual, false, false},
        {"plain http installer", "7.2.0.1\r\nhttp://127.0.0.1/setup.bin\r\nNotes.\r\n", Check::Manual, false,
         false},
    };
    // A manual check offers the version even with automatic updates off, a scheduled one only with
    // them on, and a background one not even then. The last three cases are manual, so there it is
    // the reply itself that stops the offer.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes and requests collect across cases, so both are emptied to count this one alone.
        script.Boxes.clear();
        added.clear();
        writeReply(c.reply);
        startedBy(form, c.check);
        form.ProgrammOptions->UseAutoFU = c.autoUpdates;
        processReply();
        // Without an offer there is no box at all. A newer version that cannot be offered is
        // passed over in silence even after a manual check, without the notice that the program is
        // current.
        EXPECT_EQ(script.Boxes.size(), c.offered ? 1 : 0);
        EXPECT_EQ(added.size(), c.offered ? 1 : 0);
    }
}

TEST_F(UpdateReply, TheOffersCountdownTakesYesAfter40Seconds)
{
    QList<int> countdowns;
    // Looks at the box while it is up, as the countdown is a value of the box and is not kept with
    // its text.
    script.SeeBox = [&](const TMessageForm &box) { countdowns.append(box.TimerTag); };
    // Plays the end of the countdown instead of a click, so the test does not wait the 40 seconds.
    script.Replies = {ModalScript::CountdownRunsOut};
    writeReply(fixture("newer.txt"));
    startedBy(form, Check::Manual);
    processReply();
    EXPECT_EQ(countdowns, QList<int>{40});
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].URL, Installer);
}

TEST_F(UpdateReply, ASingleLineResetsTheCheckAndAManualCheckSaysTheProgramIsCurrent)
{
    CoreState().HiddenDownloadErrorCounter = 2;
    writeReply("7.1.4.1737\r\n");
    startedBy(form, Check::Manual);
    processReply();
    EXPECT_EQ(script.Boxes, QStringList{text(14068)});
    EXPECT_EQ(CoreState().HiddenDownloadErrorCounter, 0);
    EXPECT_EQ(created.setting(u"LastFUDate"_s), QString::number(today));
    EXPECT_EQ(created.setting(u"sfucnt"_s), u"0"_s);
    EXPECT_TRUE(added.isEmpty());

    // A background check keeps the day of the last regular one and counts the days since.
    script.Boxes.clear();
    // The last regular check is put three days back. The background check leaves that day as it is
    // and stores the difference, today - (today - 3) = 3, in "sfucnt".
    form.Settings->WriteSetting(u"LastFUDate"_s, QString::number(today - 3));
    writeReply("7.1.4.1737\r\n");
    startedBy(form, Check::Background);
    processReply();
    // The same reply that gives a manual check its notice leaves a background check silent.
    EXPECT_TRUE(script.Boxes.isEmpty());
    EXPECT_EQ(created.setting(u"LastFUDate"_s), QString::number(today - 3));
    EXPECT_EQ(created.setting(u"sfucnt"_s), u"3"_s);
}

TEST_F(UpdateReply, AnUnreadableReplyGivesTheFailureNoticeAfterAManualCheckOnly)
{
    for (const bool present : {true, false}) {
        for (const Check check : {Check::Manual, Check::Scheduled}) {
            SCOPED_TRACE(present ? "empty file" : "no file");
            script.Boxes.clear();
            // In the rounds without a file nothing has to be removed first, because the round
            // before has already deleted its reply, as checked at the end of each.
            if (present)
                writeReply("");
            startedBy(form, check);
            processReply();
            // An empty file and a missing one give the same result: notice 14070 for the user who
            // asked, silence for a scheduled check.
            EXPECT_EQ(script.Boxes, check == Check::Manual ? QStringList{text(14070)} : QStringList());
            EXPECT_FALSE(QFile::exists(replyPath()));
        }
    }
}

TEST_F(UpdateReply, WithSilentUpdatesOnTheOfferStillOpensTheAddWindowForTheUserToConfirm)
{
    form.ProgrammOptions->UseSilentUpdate = true;
    writeReply(fixture("newer.txt"));
    startedBy(form, Check::Manual);
    processReply();
    EXPECT_EQ(script.Boxes, QStringList{offer(u"7.2.0.1"_s, u"Faster downloads.\r\nFewer crashes.\r\n"_s)});
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].URL, Installer);
    EXPECT_TRUE(added[0].Modeless);
    // With either flag set the add window could go ahead without the user; the silent option must
    // not set them for an installer.
    EXPECT_FALSE(added[0].ForceSilent || added[0].ApplyNow);
    EXPECT_TRUE(added[0].RunParams.isEmpty());
}

namespace {

// The name decides the names of the update's files: "tool.so" is fetched as "tool_update.so.part"
// and gets its own name back after the yes.
const QString ToolPlugin = u"tool.so"_s;

// The main window with the real list of downloads and the test plug-in release 1 as "tool.so" (or the
// video-services library release 1 as "videoserv.so"), and an HTTPS server that serves release 2.
class PluginUpdate : public ::testing::Test
{
protected:
    explicit PluginUpdate(const QString &plugin = ToolPlugin)
        : plugin(plugin),
          release2(libraryBytes(plugin == VideoServicesPlugin ? u"videoserv2"_s : u"release2"_s)),
          created(Settings{}, QStringList{}, false, nullptr,
                  [this](TMainFormParts &parts) {
                      useRealDownloadList(parts);
                      // The folders and release 1 have to be in place while the form is being
                      // built, because it loads its plug-ins then.
                      makePluginFolder(pluginDir());
                      makePluginFolder(dataDir());
                      installTestPlugin(this->plugin == VideoServicesPlugin ? u"videoserv1"_s : u"release1"_s,
                                        pluginDir() + this->plugin);
                  }),
          form(created.form())
    {
        form.Timer->stop();
    }

    static QByteArray libraryBytes(const QString &variant)
    {
        QFile file(QStringLiteral(TARVELO_TEST_PLUGINS_DIR) + variant + u".so"_s);
        // A library that cannot be read gives empty bytes. The server would then send an empty
        // body with a matching digest, so the tests that install release 2 first check that it is
        // not empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QString pluginDir() { return AppContext().ProgramDir + u"Plugins/"_s; }
    static QString dataDir() { return AppContext().DataDir + u"Plugins/"_s; }
    QString digest() const
    {
        // The digest of exactly the bytes the server sends, in lower-case hex.
        return QString::fromLatin1(QCryptographicHash::hash(release2, QCryptographicHash::Sha256).toHex());
    }

    // A reply of the current version whose plug-in list offers release 2 of the plug-in.
    void processPluginReply(const QString &address, const QString &sha256)
    {
        QString item =
            u"<name>%1</name><version>1.0.0.2</version><updateurl>%2</updateurl>"_s.arg(plugin, address);
        // A null text leaves the tag out altogether, which is the case of a list without a digest.
        // An empty but not null text would write an empty tag instead.
        if (!sha256.isNull())
            item += u"<sha256>%1</sha256>"_s.arg(sha256);
        // The first line names the current version, so there is no program offer, and the plug-in
        // list is acted on.
        writeReply(
            (u"7.1.4.1737\r\nhttps://127.0.0.1/setup.bin\r\n<plugins><item>%1</item></plugins>\r\n"_s.arg(
                 item))
                .toUtf8());
        // A scheduled check stays silent about the program being current, so script.Boxes holds
        // only what the plug-in update shows.
        startedBy(form, Check::Scheduled);
        processReply();
    }
    // Each case its own address, as the list keeps one download for each.
    QString address(int index = 0) const { return server.url() + u"/files/update%1.so"_s.arg(index); }
    TDownloadFileData *updateDownload(const QString &url) const
    {
        // Gives null when the update was refused before a download was made, or when its record
        // has left the list.
        return form.DownloadList->FindDuplicate(url, QString());
    }
    // The update download of url, if one was added, has ended and its file was taken or dropped.
    bool updateEnded(const QString &url) const
    {
        const TDownloadFileData *record = updateDownload(url);
        // Matches the unfinished ".part" file as well as the finished one. A download can end
        // before its file is checked and moved, so the state alone would end the wait too early.
        // Without a record the folder is not looked at and the answer is yes at once.
        const QStringList left = QDir(dataDir()).entryList({u"*_update*"_s}, QDir::Files);
        return !record ||
               ((record->State == StateDownloaded || record->State == StateError) && left.isEmpty());
    }
    QString question() const
    {
        // The question names the plug-in, the installed version and the offered one, in that
        // order.
        return FormatTemplate(form.MainText(14103), plugin, u"1.0.0.1"_s, u"1.0.0.2"_s);
    }
    // The update download of url stopped with an error, or left the list having ended.
    bool failedOrGone(const QString &url) const
    {
        // Unlike updateEnded this does not look at the folder, so an unfinished file may still be
        // there when it answers yes.
        const TDownloadFileData *record = updateDownload(url);
        return !record || record->State == StateError;
    }
    QString installedNotice() const { return FormatTemplate(form.MainText(15570), plugin, u"Tarvelo"_s); }

    QString plugin;
    QByteArray release2;
    // Read by the server's lambda at each request, so a test can set extra headers after the
    // fixture was built.
    QByteArray headers;
    // The trusted authority and the server come before created, and are therefore still there
    // while the form and its downloads are taken down.
    TrustTestAuthority trust;
    RecordingHttpsServer server{[this](const RecordedRequest &) {
        return RecordingHttpsServer::Answer{200, release2, headers};
    }};
    CreatedForm created;
    TMainForm &form;
    ModalScript script;
    QStringList filesAtQuestion;
};

class VideoServicesUpdate : public PluginUpdate
{
protected:
    // The base constructor loads the library before the journal below exists, so the tests watch
    // what happens to a library already running.
    VideoServicesUpdate() : PluginUpdate(VideoServicesPlugin) {}
    // Declared before the journal, which lies in this folder, so the folder is created first and
    // removed last.
    QTemporaryDir journalDir;
    PluginJournal journal{journalDir.filePath(u"journal.txt"_s)};
};

} // namespace

TEST_F(PluginUpdate, ANewerReleaseIsFetchedCheckedAndAfterYesInstalledForTheNextLoad)
{
    ASSERT_FALSE(release2.isEmpty());
    // Notes the folder's content at each box; the first entry is the state at the question, before
    // the answer takes effect.
    script.SeeBox = [&](const TMessageForm &) { filesAtQuestion << QDir(dataDir()).entryList(QDir::Files); };
    script.Replies = {MessageBoxYes};
    // The digest is sent in upper case and must still match, so the comparison takes no account of
    // case.
    processPluginReply(address(), digest().toUpper());

    const TDownloadFileData *record = updateDownload(address());
    // The record is examined before the wait, while it is sure to exist; once the update has ended
    // it may leave the list.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ImgSrcForID, ModuleMarks::PluginUpdate);
    EXPECT_EQ(record->SaveDir, dataDir());
    EXPECT_EQ(record->Comment, u"Update tool.so to 1.0.0.2"_s);
    EXPECT_EQ(record->Priority, PriorityHigh);
    // The question and then the notice. This plug-in is not exchanged while running, so the user
    // is told that the new release is installed.
    ASSERT_TRUE(waitUntil([&] { return script.Boxes.size() == 2; }, 30000));
    EXPECT_EQ(script.Boxes, QStringList({question(), installedNotice()}));
    EXPECT_EQ(filesAtQuestion.first(), u"tool_update.so.part"_s) << "nothing a loader takes before the yes";
    // After the yes the data folder holds the file under the plug-in's own name, with no update
    // file beside it.
    EXPECT_EQ(QDir(dataDir()).entryList(QDir::Files), QStringList{ToolPlugin});

    // A second manager plays the next start of the program. It reads both folders and has to come
    // up with release 2.
    TPluginManager next(AppContext().ApplicationTitle, ProductVersion);
    next.LoadPlugins(pluginDir(), dataDir());
    EXPECT_EQ(next.GetPluginVersion(ToolPlugin), u"1.0.0.2"_s);
}

TEST_F(PluginUpdate, AnUncheckedRefusedOrUnwantedUpdateLeavesNothingForTheNextStart)
{
    // The count of requests tells where an update stops. With 0 the list entry was refused before
    // a download was made: no https, no digest, a text that is not one, or a plug-in that is off.
    // With 1 the file was fetched and then dropped, by its digest or by the user.
    const struct
    {
        const char *name;
        bool https;
        const char *sha256; // "ok" for the right digest, null for none
        bool disabled;
        bool declined;
        int requests;
    } cases[] = {
        {"wrong sha256", true, "ab00000000000000000000000000000000000000000000000000000000000000", false,
         false, 1},
        {"declined by the user", true, "ok", false, true, 1},
        {"plain http", false, "ok", false, false, 0},
        {"no sha256", true, nullptr, false, false, 0},
        {"not a digest", true, "abc", false, false, 0},
        {"plug-in disabled", true, "ok", true, false, 0},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.Requests.clear();
        script.Boxes.clear();
        // The answer is yes except in the declined case, so in the others a question that should
        // not come would let the update through and be noticed.
        script.Replies = {c.declined ? MessageBoxNo : MessageBoxYes};
        if (c.disabled) {
            // The test plug-in is the one at index 0. It is turned on again at the end of the
            // round, so the order of the cases does not matter.
            ASSERT_TRUE(form.PluginManager->DisablePlugin(0));
        }
        const QString sha = !c.sha256                      ? QString()
                            : qstrcmp(c.sha256, "ok") == 0 ? digest()
                                                           : QString::fromLatin1(c.sha256);
        QString url = address(++index);
        if (!c.https)
            url.replace(u"https://"_s, u"http://"_s);
        processPluginReply(url, sha);
        // For a refused entry there is no record and the wait ends at once; for a fetched one it
        // lasts until the file is gone.
        ASSERT_TRUE(waitUntil([&] { return updateEnded(url); }, 30000));
        EXPECT_EQ(server.Requests.size(), c.requests);
        // The user is asked only about a file whose digest matched; the wrong one is dropped
        // without a question.
        EXPECT_EQ(script.Boxes, c.declined ? QStringList{question()} : QStringList());
        EXPECT_TRUE(QDir(dataDir()).entryList(QDir::Files).isEmpty());
        if (c.disabled) {
            ASSERT_TRUE(form.PluginManager->EnablePlugin(0));
        }
    }
}

TEST_F(PluginUpdate, AReplyOfferingANewProgramVersionUpdatesNoPlugIn)
{
    writeReply(fixture("newer.txt"));
    // Declines the program's offer. Even then the plug-in list of this reply is not worked
    // through.
    script.Answers = {false};
    startedBy(form, Check::Manual);
    processReply();
    EXPECT_EQ(script.Boxes.size(), 1) << "the offer";
    EXPECT_EQ(updateDownload(u"https://127.0.0.1/tool_update.so"_s), nullptr);
    EXPECT_TRUE(form.DownloadList->Items.empty());
}

TEST(PluginUpdateStart, AnUnfinishedUpdateFoundAtStartIsDeletedNotInstalled)
{
    PluginFolders folders;
    folders.install(u"release1"_s, ToolPlugin);
    // Leaves a complete release 2 under the name of an unfinished download, as a program stopped
    // before the question would. The content would load, so the name alone has to keep it out.
    folders.install(u"release2"_s, u"tool_update.so.part"_s, folders.updateDir());
    TPluginManager manager(AppContext().ApplicationTitle, ProductVersion);
    manager.LoadPlugins(folders.pluginDir(), folders.updateDir());
    EXPECT_EQ(manager.GetPluginVersion(ToolPlugin), u"1.0.0.1"_s);
    EXPECT_TRUE(QDir(folders.updateDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(VideoServicesUpdate, TheLibraryIsReloadedOnlyAfterTheDigestMatchedAndTheUserSaidYes)
{
    ASSERT_FALSE(release2.isEmpty());
    // The server proposes the library's final name for the download. The program's own name has to
    // win, or the file would lie ready for a loader before the question.
    headers = "Content-Disposition: attachment; filename=\"videoserv.so\"\r\n";
    // Empties the journal, so that what was written before the update is not counted.
    journal.take();
    QStringList reloads;
    // Keeps the lines that belong to a reload and adds them to those found so far. Each take()
    // returns what was written since the one before.
    const auto takeReloads = [&] {
        reloads << journal.take().filter(
            QRegularExpression(u" (release|unloaded|AttachHost|plugin_start)"_s));
    };
    // Taking the journal at the question as well means that a reload before the answer would be
    // noticed.
    script.SeeBox = [&](const TMessageForm &) {
        filesAtQuestion << QDir(dataDir()).entryList(QDir::Files);
        takeReloads();
    };
    script.Replies = {MessageBoxYes};
    processPluginReply(address(), digest());
    ASSERT_NE(updateDownload(address()), nullptr);
    EXPECT_EQ(updateDownload(address())->ImgSrcForID, ModuleMarks::VideoServices);
    // One box only: the library is exchanged while the program runs, so the notice about an
    // installed plug-in is missing here.
    ASSERT_TRUE(waitUntil([&] { return script.Boxes.size() == 1 && updateEnded(address()); }, 30000));
    EXPECT_EQ(script.Boxes, QStringList{question()});
    // At the question the file had the program's name, and the library had not been touched.
    EXPECT_EQ(filesAtQuestion, QStringList{u"videoserv_update.so.part"_s});
    EXPECT_TRUE(reloads.isEmpty()) << reloads.join(u'|').toStdString();
    takeReloads();
    // The old library is released and unloaded before the new one is attached and started; the
    // order is part of the check.
    EXPECT_EQ(reloads, QStringList({u"videoserv release"_s, u"videoserv unloaded"_s,
                                    u"videoserv AttachHost"_s, u"videoserv plugin_start "_s}));
    // The running program's own manager reports release 2, without a new start.
    EXPECT_EQ(form.PluginManager->GetPluginVersion(VideoServicesPlugin), u"1.0.0.2"_s);
    EXPECT_EQ(QDir(dataDir()).entryList(QDir::Files), QStringList{VideoServicesPlugin});
}

TEST_F(VideoServicesUpdate, AMismatchingLibraryIsDeletedAndNeverLoaded)
{
    journal.take();
    // Sixty-four hex digits have the form of a digest, so the file is fetched, as the one request
    // shows, and fails at the comparison. A text of the wrong form would have been refused before
    // that.
    processPluginReply(address(), QString(64, u'a'));
    ASSERT_NE(updateDownload(address()), nullptr);
    ASSERT_TRUE(waitUntil([&] { return updateEnded(address()); }, 30000));
    EXPECT_EQ(server.Requests.size(), 1);
    EXPECT_TRUE(script.Boxes.isEmpty());
    // Without a line about unloading, the running library was left in place while the file was
    // checked and deleted.
    EXPECT_TRUE(journal.take().filter(u" unloaded"_s).isEmpty());
    EXPECT_EQ(form.PluginManager->GetPluginVersion(VideoServicesPlugin), u"1.0.0.1"_s);
    EXPECT_TRUE(QDir(dataDir()).entryList(QDir::Files).isEmpty());
}

namespace {

// The settings window as the user has it open while an update arrives.
class ShownOptionsWindow final : public QDialog, public IOptionsWindow
{
public:
    // Does nothing, since the test shows the window itself; the form just needs something to
    // close.
    void Execute(TProgrammOptions &, int) override {}
};

} // namespace

TEST_F(PluginUpdate, TheShownSettingsWindowIsClosedBeforeThePluginIsReplaced)
{
    auto window = std::make_unique<ShownOptionsWindow>();
    // The reference is taken before ownership passes to the form. It is read again at the second
    // box, so the closed window must still exist then.
    const QDialog &shown = *window;
    window->show();
    form.OptionsWindow = std::move(window);
    QList<bool> shownAtBoxes;
    script.SeeBox = [&](const TMessageForm &) { shownAtBoxes << shown.isVisible(); };
    script.Replies = {MessageBoxYes};
    processPluginReply(address(), digest());
    ASSERT_TRUE(waitUntil([&] { return script.Boxes.size() == 2; }, 30000));
    EXPECT_EQ(script.Boxes, QStringList({question(), installedNotice()}));
    EXPECT_EQ(shownAtBoxes, QList<bool>({true, false})) << "open at the question, closed at the notice";
}

// Yes to every question: only the transfer's own refusal keeps the file out.
TEST_F(PluginUpdate, AnUpdateNeverPassesAnInvalidCertificateOrARedirectToHttp)
{
    // Both servers here send the real release 2, and its digest matches. If a file came through,
    // nothing later would stop it.
    const auto serveRelease2 = [this](const RecordedRequest &) {
        return RecordingHttpsServer::Answer{200, release2};
    };
    RecordingHttpsServer selfSigned{serveRelease2, u"selfsigned.crt"_s};
    // Ready to serve the file, so a redirect that was followed would succeed and be seen in the
    // number of connections.
    ScriptedServer plain{ServerScript().expectRequest().serve(release2).close()};
    const QString plainAddress = u"http://127.0.0.1:%1/files/plain.so"_s.arg(plain.port());
    RecordingHttpsServer redirecting{[&](const RecordedRequest &) {
        return RecordingHttpsServer::Answer{302, {}, "Location: " + plainAddress.toLatin1() + "\r\n"};
    }};
    const struct
    {
        const char *name;
        QString url;
        bool hostTrustedEarlier;
    } cases[] = {
        {"self-signed certificate", selfSigned.url() + u"/files/a.so"_s, false},
        {"self-signed certificate of a host the user trusted", selfSigned.url() + u"/files/b.so"_s, true},
        {"redirect to http", redirecting.url() + u"/files/c.so"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        script.Boxes.clear();
        // More answers than the update needs, so a question about the certificate would be
        // answered with yes as well.
        script.Replies = {MessageBoxYes, MessageBoxYes, MessageBoxYes};
        form.DownloadList->TrustedHosts.clear();
        if (c.hostTrustedEarlier)
            form.DownloadList->TrustedHosts << u"localhost"_s;
        processPluginReply(c.url, digest());
        // All three addresses are https, so the list entry is accepted and a download is made; the
        // refusal comes during the transfer.
        ASSERT_NE(updateDownload(c.url), nullptr);
        ASSERT_TRUE(waitUntil([&] { return failedOrGone(c.url); }, 30000));
        EXPECT_TRUE(script.Boxes.isEmpty());
        // Looks for the names a loader would take. An unfinished ".part" file is left out, because
        // the wait above does not cover its removal.
        EXPECT_TRUE(QDir(dataDir()).entryList({u"*_update.so"_s, ToolPlugin}, QDir::Files).isEmpty());
    }
    // The connection failed at the certificate, before a request could be sent.
    EXPECT_TRUE(selfSigned.Requests.isEmpty());
    EXPECT_EQ(plain.connectionCount(), 0);
    // Plays the next start, which must find release 1 as before.
    TPluginManager next(AppContext().ApplicationTitle, ProductVersion);
    next.LoadPlugins(pluginDir(), dataDir());
    EXPECT_EQ(next.GetPluginVersion(ToolPlugin), u"1.0.0.1"_s);
}

TEST_F(PluginUpdate, TheListFileNeverKeepsAnUpdateDownload)
{
    // An ordinary download for comparison: it must be in the saved list, which shows that the
    // missing update was left out on purpose. It is added paused, so it asks nothing of the
    // server.
    const QString other = server.url() + u"/files/other.bin"_s;
    TNewDownload paused;
    paused.URL = other;
    paused.SaveDir = AppContext().TempDir;
    paused.AddPaused = true;
    form.DownloadList->AddDownload(paused);
    processPluginReply(address(), digest());
    ASSERT_NE(updateDownload(address()), nullptr);
    const QString listFile = AppContext().DataDir + u"saved-list.xml"_s;
    // Saved while the update is still in the list of downloads, as the assertion above makes sure.
    ASSERT_TRUE(form.DownloadList->SaveToFile(listFile));
    QFile file(listFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains(other.toUtf8()));
    EXPECT_FALSE(saved.contains(address().toUtf8()));
    // Lets the running update end before the fixture is taken down. No reply is scripted, and here
    // the end of the countdown means no, unlike the offer of a new program version.
    ASSERT_TRUE(waitUntil([&] { return updateEnded(address()); }, 30000)) << "declined by the countdown";
}

TEST_F(VideoServicesUpdate, ADeclinedUncheckedOrUnwantedLibraryUpdateNeverReloadsTheLibrary)
{
    // The same refusals as for an ordinary plug-in, but for a library that could be exchanged at
    // once, so the journal is examined too.
    const struct
    {
        const char *name;
        bool https;
        bool sha256;
        bool disabled;
        int requests;
    } cases[] = {
        {"declined by the user", true, true, false, 1},
        {"plain http", false, true, false, 0},
        {"no sha256", true, false, false, 0},
        {"plug-in disabled", true, true, true, 0},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.Requests.clear();
        script.Boxes.clear();
        script.Replies = {MessageBoxNo};
        if (c.disabled) {
            ASSERT_TRUE(form.PluginManager->DisablePlugin(0));
        }
        QString url = address(++index);
        if (!c.https)
            url.replace(u"https://"_s, u"http://"_s);
        // Emptied in each round, so a line about unloading found below belongs to this case.
        journal.take();
        processPluginReply(url, c.sha256 ? digest() : QString());
        ASSERT_TRUE(waitUntil([&] { return updateEnded(url); }, 30000));
        EXPECT_EQ(server.Requests.size(), c.requests);
        // A file that was fetched here has the right digest and leads to the question; the cases
        // without a request must not ask at all.
        EXPECT_EQ(script.Boxes, c.requests ? QStringList{question()} : QStringList());
        EXPECT_TRUE(journal.take().filter(u" unloaded"_s).isEmpty());
        EXPECT_TRUE(QDir(dataDir()).entryList(QDir::Files).isEmpty());
        if (c.disabled) {
            ASSERT_TRUE(form.PluginManager->EnablePlugin(0));
        }
    }
    // Checked once after the loop: none of the rounds may have left another version running,
    // including the one that turned the plug-in off and on.
    EXPECT_EQ(form.PluginManager->GetPluginVersion(VideoServicesPlugin), u"1.0.0.1"_s);
}
