#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "FakeClock.h"
#include "FakeServices.h"
#include "FileSizeLimit.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/DownloadListFile.h"
#include "downloads/Mirrors.h"
#include "downloads/MyNodes.h"
#include "foundation/ALFAVPwd.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/TagStrings.h"
#include "transfer/DownloadFilesLock.h"

namespace {

class QueueRecordingList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    void Schedule(bool Startup, qint32 PreferredID) override
    {
        QueuePasses.append(QStringLiteral("Schedule(%1, %2)").arg(Startup).arg(PreferredID));
    }
    QStringList QueuePasses;
};

QByteArray downloadListFileReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void downloadListFileWriteBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A version 6 file around record bodies given as tag lines.
QByteArray listText(const QList<QByteArray> &records, const QByteArray &nextID = "\r\n   NextID=\"50\">")
{
    QByteArray text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DownloadList  Version=\"6\"" + nextID + "\r\n";
    for (const QByteArray &record : records)
        text += " <DownloadFile>\r\n" + record + " </DownloadFile>\r\n";
    return text + "</DownloadList>\r\n";
}

QByteArray tagLine(const QByteArray &tag, const QByteArray &value)
{
    return "         <" + tag + ">" + value + "</" + tag + ">\r\n";
}

QByteArray minimalRecord(int id, int state = 0, const QByteArray &more = {})
{
    return tagLine("ID", QByteArray::number(id)) +
           tagLine("URL", "http://example.com/f" + QByteArray::number(id)) +
           tagLine("FileName", "/dl/f" + QByteArray::number(id)) +
           tagLine("State", QByteArray::number(state)) + tagLine("Size", "100") + tagLine("SaveDir", "/dl/") +
           more;
}

// The values that the list file keeps, one "name=value" line each, so that a difference names its field.
QStringList persistentFields(const TDownloadFileData &r)
{
    const auto n = [](qint64 v) { return QString::number(v); };
    return {"ID=" + n(r.ID),
            "URL=" + r.URL,
            "FileName=" + r.FileName,
            "State=" + n(r.State),
            "Comment=" + r.Comment,
            "Size=" + n(r.Size),
            "SaveDir=" + r.SaveDir,
            "DownloadedSize=" + n(r.DownloadedSize),
            "UploadedSize=" + n(r.UploadedSize),
            "Referer=" + r.Referer,
            "LastModified=" + r.LastModified,
            "SaveAs=" + r.SaveAs,
            "UseLogin=" + n(r.UseLogin),
            "User=" + r.User,
            "Password=" + r.Password,
            "UseProxy=" + n(r.UseProxy),
            "MaxSections=" + n(r.MaxSections),
            "ResumeMode=" + n(r.ResumeMode),
            "Sheduled=" + n(r.Sheduled),
            "Priority=" + n(r.Priority),
            "Date=" + formatFixedDateTime(r.Date),
            "DownloadTime=" + n(r.DownloadTime),
            "NodeID=" + n(r.NodeID),
            "ContentType=" + r.ContentType,
            "CertificatFileName=" + r.CertificatFileName,
            "PrivateKeyFileName=" + r.PrivateKeyFileName,
            "ExtraCookies=" + r.ExtraCookies,
            "LastCheckOnUpdateDate=" + n(r.LastCheckOnUpdateDate),
            "NotRead=" + n(r.NotRead),
            "PostData=" + r.PostData,
            "ImgSrcForID=" + n(r.ImgSrcForID),
            "ProxyID=" + n(r.ProxyID),
            "FTPSSLType=" + n(r.FTPSSLType),
            "Mirrors=" + (r.Mirrors ? r.Mirrors->GetAsText() : QStringLiteral("none")),
            "AllFromFolder=" + n(r.AllFromFolder),
            "stodt=" + n(r.stodt),
            "rurlfdt=" + r.rurlfdt,
            "videoq=" + n(r.videoq),
            "videotids=" + r.videotids,
            "aropt=" + r.aropt,
            "lpurlfr=" + r.lpurlfr,
            "parforaddrss=" + r.parforaddrss,
            "crmp3ad=" + n(r.crmp3ad),
            "nextturl=" + r.nextturl,
            "nexttsaveas=" + r.nexttsaveas,
            "pdvvid=" + n(r.pdvvid),
            "aftvfile=" + r.aftvfile,
            "srtfile=" + r.srtfile,
            "vturl=" + r.vturl,
            "vtinfo=" + r.vtinfo,
            "isgzip=" + n(r.isgzip),
            "deliferr=" + n(r.deliferr),
            "user-agent=" + r.UserAgent,
            "uytdl=" + n(r.uytdl),
            "dbyytdl=" + n(r.dbyytdl),
            "extdid=" + r.extdid,
            "extdstate=" + n(r.extdstate),
            "extdfilename=" + r.extdfilename};
}

void setEveryField(TDownloadFileData &r)
{
    r.ID = 17;
    r.UseLogin = LoginGiven;
    r.User = QStringLiteral("Jürgen & co");
    r.Password = QStringLiteral("p<a>ss\"'");
    r.SetURL(QStringLiteral("https://example.com/dir/a b.zip?x=1&y=\"2\"&z=<3>"));
    r.SetFileName(QStringLiteral("/home/u/Tom & Jerry <1>/a b.zip"));
    r.State = StateError;
    r.Comment = QStringLiteral("Ключ 'one' \"two\" <three> & four\r\nsecond line");
    r.Size = 5'000'000'000;
    r.DownloadedSize = 123'456'789;
    r.UploadedSize = 42;
    r.SaveDir = QStringLiteral("/home/u/Tom & Jerry <1>/");
    r.Referer = QStringLiteral("https://example.com/?q=a&b");
    r.LastModified = QStringLiteral("Wed, 21 Oct 2015 07:28:00 GMT");
    r.SetSaveAs(QStringLiteral("name & more.zip"));
    r.UseProxy = 2;
    r.MaxSections = 8;
    r.ResumeMode = ResumeSupported;
    r.Sheduled = 1;
    r.Priority = PriorityLow;
    r.Date = toDateTimeValue(QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8)));
    r.DownloadTime = 3600;
    r.NodeID = 23;
    r.ContentType = QStringLiteral("application/zip");
    r.CertificatFileName = QStringLiteral("/certs/me & you.pem");
    r.PrivateKeyFileName = QStringLiteral("/certs/<key>.pem");
    r.ExtraCookies = QStringLiteral("a=1; b=\"2\"&c");
    r.LastCheckOnUpdateDate = 45000;
    r.NotRead = true;
    r.PostData = QStringLiteral("x=1&y=<2>");
    r.ImgSrcForID = 3;
    r.ProxyID = 5;
    r.FTPSSLType = 3;
    r.Mirrors = std::make_unique<TMirrors>();
    r.Mirrors->SetFromText(QStringLiteral("https://m1.example.com/f?a&b\r\nhttps://m2.example.com/f"), false);
    r.AllFromFolder = 1;
    r.rurlfdt = QStringLiteral("https://video.example.com/watch?v=1&t=2");
    r.videoq = 720;
    r.videotids = QStringLiteral("137+140");
    r.aropt = QStringLiteral("--flag \"x\" & y");
    r.lpurlfr = QStringLiteral("https://list.example.com/?p=1&q=2");
    r.parforaddrss = QStringLiteral("p&q<r>");
    r.crmp3ad = 1;
    r.nextturl = QStringLiteral("https://example.com/next?a&b");
    r.nexttsaveas = QStringLiteral("part 2 & 3.mp4");
    r.pdvvid = 9;
    r.aftvfile = QStringLiteral("/home/u/out & merged.mp4");
    r.srtfile = QStringLiteral("/home/u/sub <en>.srt");
    r.vturl = QStringLiteral("https://vt.example.com/?a&b");
    r.vtinfo = QStringLiteral("info & more");
    r.isgzip = 1;
    r.deliferr = 1;
    r.UserAgent = QStringLiteral("Agent/1.0 (X11; \"Linux\")");
    r.uytdl = 1;
    r.dbyytdl = 1;
    r.extdid = QStringLiteral("abc123");
    r.extdstate = 4;
    r.extdfilename = QStringLiteral("Tom & Jerry <2> &amp;.mkv");
}

class DownloadListFile : public ::testing::Test
{
protected:
    DownloadListFile()
    {
        services.MainWindow.CategoryTree = &categories;
        list.ListPath = listPath;
        QDir().mkpath(folders.root() + QStringLiteral("lists"));
    }

    TDownloadFileData &addRecord(TDownloadFileList &to, qint32 id)
    {
        to.Items.push_back(
            std::make_unique<TDownloadFileData>(qint32(to.Items.size()), &to, &options, false));
        TDownloadFileData &record = *to.Items.back();
        record.ID = id;
        record.SaveDir = QStringLiteral("/dl/");
        record.SetURL(QStringLiteral("http://example.com/file%1.bin").arg(id));
        record.ImgSrcForID = -1;
        return record;
    }
    std::unique_ptr<QueueRecordingList> loaded(const QString &path)
    {
        auto other = std::make_unique<QueueRecordingList>(&options);
        other->LoadFromFile(path);
        return other;
    }
    static TK4ZRegistry settings()
    {
        return TK4ZRegistry(AppContext().ApplicationTitle, AppContext().PortableMode,
                            AppContext().PortableIniPath);
    }
    QStringList messageBoxes() const
    {
        return services.MainWindow.callsStartingWith(QStringLiteral("ShowMessageBox("));
    }

    TestFolders folders;
    FakeServices services;
    FakeClock clock;
    TMyNodeList categories{folders.root() + QStringLiteral("nodelist.xml"), AppContext().ProgramDir,
                           QStringLiteral("/dl/")};
    TProgrammOptions options;
    QueueRecordingList list{&options};
    QString listPath = folders.root() + QStringLiteral("lists/default.xml");
};

// --- Writing and reading back ---

TEST_F(DownloadListFile, RecordsWithEveryFieldSetReadBackUnchangedAndWriteIdentically)
{
    setEveryField(addRecord(list, 17));
    TDownloadFileData &plain = addRecord(list, 18);
    plain.stodt = 2;
    plain.rurlfdt = QStringLiteral("dropped while stodt is set");
    list.NextID = 19;
    ASSERT_TRUE(list.SaveToFile());

    const QByteArray written = downloadListFileReadBytes(listPath);
    EXPECT_TRUE(
        written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DownloadList  Version=\"6\"\r\n"
                           "   NextID=\"19\">\r\n <DownloadFile>\r\n         <ID>17</ID>\r\n"));
    EXPECT_TRUE(written.endsWith(" </DownloadFile>\r\n</DownloadList>\r\n"));
    EXPECT_TRUE(written.contains("<SaveDir>/home/u/Tom &amp; Jerry &lt;1&gt;/</SaveDir>"));
    EXPECT_FALSE(written.contains("Jürgen")) << "logins are stored scrambled";
    const auto permissions = QFile::permissions(listPath);
    EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(permissions & 0x0077, 0) << "neither group nor others may read the logins";

    const auto reloaded = loaded(listPath);
    ASSERT_EQ(reloaded->Items.size(), 2u);
    EXPECT_EQ(reloaded->NextID, 19);
    EXPECT_EQ(persistentFields(*reloaded->Items[0]), persistentFields(*list.Items[0]));
    plain.rurlfdt.clear();
    EXPECT_EQ(persistentFields(*reloaded->Items[1]), persistentFields(plain));
    EXPECT_EQ(reloaded->Items[0]->RemoteFileName, QStringLiteral("a b.zip"));
    EXPECT_TRUE(reloaded->HasScheduled);

    const QString again = folders.root() + QStringLiteral("lists/again.xml");
    ASSERT_TRUE(reloaded->SaveToFile(again));
    EXPECT_EQ(downloadListFileReadBytes(again), written);
    EXPECT_EQ(reloaded->ListPath, again);
}

TEST_F(DownloadListFile, AWriteCutShortKeepsTheListFileWhole)
{
    addRecord(list, 17);
    ASSERT_TRUE(list.SaveToFile());
    const QByteArray before = downloadListFileReadBytes(listPath);
    addRecord(list, 18);
    {
        // Root ignores permissions, not the size limit; the longer list no longer fits.
        FileSizeLimit limit(before.size());
        ASSERT_TRUE(limit.active);
        EXPECT_FALSE(list.SaveToFile());
    }
    EXPECT_EQ(downloadListFileReadBytes(listPath), before);
    const QStringList left = QDir(QFileInfo(listPath).path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.filter(".xml.").size(), 0) << "a temporary was left";
}

TEST_F(DownloadListFile, WriterTagRules)
{
    struct Case
    {
        const char *what;
        std::function<void(TDownloadFileData &)> setup;
        QString tag;
        std::optional<QString> value; // nullopt: the tag is not written
    };
    const QList<Case> cases = {
        {"pending name replaces the target",
         [](auto &r) {
             r.SetFileName(QStringLiteral("/dl/old.bin"));
             r.PendingFileName = QStringLiteral("/dl/new.bin");
         },
         "FileName", "/dl/new.bin"},
        {"pending name is written completed",
         [](auto &r) {
             r.State = StateDownloading;
             r.PendingFileName = QStringLiteral("/dl/new.bin");
         },
         "State", "2"},
        {"a size query shows the state before it",
         [](auto &r) {
             r.State = StateDownloading;
             r.SizeQuery.Active = 1;
             r.SizeQuery.StateToRestore = StateQueued;
         },
         "State", "6"},
        {"downloading without a size query", [](auto &r) { r.State = StateDownloading; }, "State", "3"},
        {"the address to return to is the URL",
         [](auto &r) {
             r.SetURL(QStringLiteral("http://mirror.example.com/f"));
             r.RestoreURL = QStringLiteral("http://origin.example.com/f?a&b");
         },
         "URL", "http://origin.example.com/f?a&amp;b"},
        {"a reported download drops its page address",
         [](auto &r) {
             r.stodt = 1;
             r.rurlfdt = QStringLiteral("http://page.example.com/");
         },
         "rurlfdt", std::nullopt},
        {"cookies of a video page are not kept",
         [](auto &r) {
             r.ExtraCookies = QStringLiteral("a=1");
             r.CookiesFromPage = true;
         },
         "ExtraCookies", std::nullopt},
        {"no proxy is kept", [](auto &r) { r.ProxyID = -1; }, "ProxyID", "-1"},
        {"the default proxy rules are not", [](auto &r) { r.ProxyID = 0; }, "ProxyID", std::nullopt},
        {"the options' FTPS mode is not", [](auto &r) { r.FTPSSLType = 1; }, "FTPSSLType", std::nullopt},
        {"video quality 0 is kept", [](auto &r) { r.videoq = 0; }, "videoq", "0"},
        {"the default category is not", [](auto &r) { r.NodeID = 1; }, "NodeID", std::nullopt},
        {"a date at midnight is the date alone",
         [](auto &r) { r.Date = toDateTimeValue(QDateTime(QDate(2023, 4, 5), QTime(0, 0))); }, "Date",
         "04/05/2023"},
        {"external state 1 is not kept",
         [](auto &r) {
             r.extdid = QStringLiteral("x");
             r.extdstate = 1;
         },
         "extdstate", std::nullopt},
        {"no external name without an external id", [](auto &r) { r.extdfilename = QStringLiteral("n"); },
         "extdfilename", std::nullopt},
        {"mirror lines stay one value",
         [](auto &r) {
             r.Mirrors = std::make_unique<TMirrors>();
             r.Mirrors->SetFromText(QStringLiteral("http://a/&\r\nhttp://b/"), false);
         },
         "Mirrors", "http://a/&amp;\r\nhttp://b/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        list.Items.clear();
        c.setup(addRecord(list, 1));
        ASSERT_TRUE(list.SaveToFile());
        const QString text = QString::fromUtf8(downloadListFileReadBytes(listPath));
        if (c.value)
            EXPECT_EQ(GetTagValue(text, c.tag), *c.value);
        else
            EXPECT_FALSE(text.contains(u'<' + c.tag + u'>'));
    }
}

TEST_F(DownloadListFile, SavingACompletedDownloadRemovesWhatItsMergeLeftBehind)
{
    const QString leftover = folders.writeFile(QStringLiteral("v_a.mp4"), "audio");
    const QString otherPartial = folders.writeFile(QStringLiteral("v.mp4.QKF"), "partial");
    TDownloadFileData &record = addRecord(list, 1);
    record.State = StateDownloaded;
    record.SetFileName(QFileInfo(leftover).path() + QStringLiteral("/v.mp4"));
    record.aftvfile = QStringLiteral("nd|") + leftover;
    ASSERT_TRUE(list.SaveToFile());
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_FALSE(QFileInfo::exists(otherPartial));
    EXPECT_TRUE(record.aftvfile.isEmpty());
    EXPECT_FALSE(downloadListFileReadBytes(listPath).contains("<aftvfile>"));
}

// --- Reading ---

TEST_F(DownloadListFile, StatesThatWereStoppingLoadAsTheirEnd)
{
    QList<QByteArray> records;
    for (int state = 0; state <= 7; ++state)
        records.append(minimalRecord(state + 1, state));
    downloadListFileWriteBytes(listPath, listText(records));
    const auto reloaded = loaded(listPath);
    const QList<int> expected = {0, 0, 2, 3, 4, 4, 6, 7};
    ASSERT_EQ(reloaded->Items.size(), size_t(expected.size()));
    for (int k = 0; k < expected.size(); ++k)
        EXPECT_EQ(reloaded->Items[k]->State, expected[k]) << "stored state " << k;
}

TEST_F(DownloadListFile, AFailedDownloadKeepsItsLoggedErrorAndShownReasonAcrossARestartAndOtherStatesDoNot)
{
    const QString reason = QStringLiteral("The file was not found on the server (404) & <gone>.");
    const TShownReason shown{.TextID = 20011, .Values = {QStringLiteral("/dl/a \"&\" <b>.bin")}};
    struct Case
    {
        quint8 state;
        bool keepsReason;
    };
    const Case cases[] = {{StateError, true}, {StateErroring, true}, {StatePaused, false}, {StateDownloaded, false}};
    qint32 id = 1;
    for (const Case &c : cases) {
        TDownloadFileData &record = addRecord(list, id++);
        record.Log(0, TLogKind::Error, reason);
        record.ShowReason(shown);
        record.State = c.state;
    }
    ASSERT_TRUE(list.SaveToFile());

    const auto reloaded = loaded(listPath);
    ASSERT_EQ(reloaded->Items.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const TDownloadFileData &record = *reloaded->Items[k];
        EXPECT_EQ(record.LastError, cases[k].keepsReason ? reason : QString()) << "state " << int(cases[k].state);
        EXPECT_EQ(record.LastReason, cases[k].keepsReason ? shown : TShownReason()) << "state " << int(cases[k].state);
        // The fake main window names a text by its section and id.
        EXPECT_EQ(record.StatusText().endsWith(QStringLiteral("7.20011")), record.State == StateError)
            << record.StatusText().toStdString();
    }
}

TEST_F(DownloadListFile, ReaderRules)
{
    const QByteArray longUser = ScrambleToBase64(QString(129, u'u'), DefaultDownloadUserSeed).toLatin1();
    downloadListFileWriteBytes(
        listPath,
        listText({minimalRecord(1, StateDownloaded, tagLine("Sheduled", "1")),
                  minimalRecord(2, StatePaused, tagLine("Sheduled", "1") + tagLine("NodeID", "999")),
                  tagLine("ID", "3") + tagLine("State", "0") + tagLine("SaveDir", "/dl/"),
                  minimalRecord(4, StatePaused,
                                tagLine("vtinfo", "sending request") + tagLine("User", longUser) +
                                    tagLine("Password", "abcd")),
                  minimalRecord(5, StatePaused, tagLine("pdvvid", "4")),
                  tagLine("ID", "6") + tagLine("State", "0") +
                      tagLine("URL", "http://gdata.youtube.com/feeds/api/videos/xyz") +
                      tagLine("Referer", "https://www.youtube.com/watch?v=xyz"),
                  tagLine("ID", "x7") + tagLine("State", "0") + tagLine("URL", "http://example.com/")},
                 "\r\n>"));
    const auto reloaded = loaded(listPath);
    ASSERT_EQ(reloaded->Items.size(), 5u) << "no URL or no readable id: dropped";
    const TDownloadFileData &completed = *reloaded->Items[0];
    EXPECT_EQ(completed.Sheduled, 0);
    EXPECT_EQ(completed.DownloadedSize, 100) << "a completed download has all its bytes";
    const TDownloadFileData &scheduled = *reloaded->Items[1];
    EXPECT_EQ(scheduled.Sheduled, 1);
    EXPECT_TRUE(reloaded->HasScheduled);
    EXPECT_EQ(scheduled.NodeID, 1);
    const TDownloadFileData &video = *reloaded->Items[2];
    EXPECT_TRUE(video.vtinfo.isEmpty());
    EXPECT_TRUE(video.User.isEmpty());
    EXPECT_TRUE(video.Password.isEmpty());
    EXPECT_EQ(video.PairedAudioID, 5);
    EXPECT_EQ(video.videoq, -1);
    EXPECT_EQ(video.FTPSSLType, 1);
    EXPECT_EQ(video.ImgSrcForID, -1);
    EXPECT_EQ(reloaded->Items[4]->URL, QStringLiteral("https://www.youtube.com/watch?v=xyz"));
}

// An address given with its password, whichever way it reaches a download (added, edited, read from a list
// written before), is written without it: the password goes to the row's obscured field, with the login it
// belongs to unless the download has a login of its own. Read back, the download has its address as it was
// given. An address in the query is no login.
TEST_F(DownloadListFile, AnAddressIsWrittenWithoutItsPasswordWhicheverWayItCame)
{
    struct Login
    {
        qint32 use = 0;
        QString user, password;
        bool operator==(const Login &) const = default;
    };
    const struct
    {
        QString url;
        Login own;
        QString rowURL;
        Login row;
        QString readURL;
        Login read;
    } cases[] = {
        {"http://ann:s3cret%20x@h.example/@/f1", {}, "http://ann@h.example/@/f1", {LoginGiven, "ann", "s3cret x"},
         "http://ann:s3cret%20x@h.example/@/f1", {}},
        {"ftp://ann:s3cretq@h.example:2121/@/f2", {LoginGiven, "bob", "b pw"}, "ftp://ann@h.example:2121/@/f2",
         {LoginGiven, "bob", "b pw"}, "ftp://ann@h.example:2121/@/f2", {LoginGiven, "bob", "b pw"}},
        {"http://h.example/@/go?to=ftp://u:s3cretz@x.example/", {}, "http://h.example/@/go?to=ftp://u:s3cretz@x.example/",
         {}, "http://h.example/@/go?to=ftp://u:s3cretz@x.example/", {}},
    };
    const QStringList ways{"added", "edited", "read"};
    const auto forWay = [](const QString &text, const QString &way) {
        return QString(text).replace(u'@' + QStringLiteral("/"), way + u'/');
    };
    QList<QByteArray> written;
    qint32 id = 1;
    for (const QString &way : ways)
        for (const auto &c : cases) {
            const QString url = forWay(c.url, way);
            if (way == u"added") {
                TNewDownload args;
                args.URL = url;
                args.SaveDir = QStringLiteral("/dl/");
                args.AddPaused = true;
                args.UseLogin = c.own.use != 0;
                args.User = c.own.user;
                args.Password = c.own.password;
                list.AddDownload(args);
            } else if (way == u"edited") {
                TDownloadProperties values;
                values.URL = url;
                values.UseLogin = c.own.use != 0;
                values.User = c.own.user;
                values.Password = c.own.password;
                addRecord(list, 100 + id++).ApplyProperties(values);
            } else {
                QByteArray login;
                if (c.own.use != 0)
                    login = tagLine("UseLogin", QByteArray::number(c.own.use)) +
                            tagLine("User", ScrambleToBase64(c.own.user, DefaultDownloadUserSeed).toLatin1()) +
                            tagLine("Password",
                                    ScrambleToBase64(c.own.password, DefaultDownloadPasswordSeed).toLatin1());
                written.append(tagLine("ID", QByteArray::number(200 + id++)) + tagLine("URL", XMLEscape(url).toUtf8()) +
                               tagLine("State", "0") + tagLine("SaveDir", "/dl/") + login);
            }
        }
    ASSERT_TRUE(list.SaveToFile());
    const QString earlier = folders.root() + QStringLiteral("lists/earlier.xml");
    downloadListFileWriteBytes(earlier, listText(written));
    const auto read = loaded(earlier);
    read->ListPath = earlier;
    // A list written before is written again at the next save of a changed list.
    ASSERT_TRUE(read->SaveIfModified());

    QMap<QString, Login> rows;
    for (const QString &path : {listPath, earlier}) {
        const QString text = QString::fromUtf8(downloadListFileReadBytes(path));
        for (const QString &row : text.split(QStringLiteral("</DownloadFile>"))) {
            const auto value = [&](const char *tag) { return GetTagValue(row, QLatin1String(tag)); };
            rows.insert(XMLUnescape(value("URL")),
                        {value("UseLogin").toInt(), UnscrambleFromBase64(value("User"), DefaultDownloadUserSeed),
                         UnscrambleFromBase64(value("Password"), DefaultDownloadPasswordSeed)});
        }
    }
    const auto reloaded = loaded(listPath);
    const auto reloadedEarlier = loaded(earlier);
    for (const QString &way : ways)
        for (const auto &c : cases) {
            SCOPED_TRACE((way + u' ' + c.url).toStdString());
            const QString rowURL = forWay(c.rowURL, way);
            ASSERT_TRUE(rows.contains(rowURL));
            EXPECT_TRUE(rows[rowURL] == c.row) << rows[rowURL].user.toStdString();
            const auto &records = way == u"read" ? reloadedEarlier->Items : reloaded->Items;
            const auto found = std::find_if(records.cbegin(), records.cend(), [&](const auto &record) {
                return record->URL == forWay(c.readURL, way);
            });
            ASSERT_NE(found, records.cend());
            EXPECT_TRUE((Login{(*found)->UseLogin, (*found)->User, (*found)->Password}) == c.read);
        }
}

// A byte field keeps its largest value; a number it cannot hold is read as missing, never wrapped into a
// small one (a priority of 258 is no high priority).
TEST_F(DownloadListFile, AByteFieldKeepsItsLargestValueAndReadsOneItCannotHoldAsMissing)
{
    const struct
    {
        const char *tag;
        quint8 TDownloadFileData::*field;
        quint8 missing;
    } fields[] = {{"Priority", &TDownloadFileData::Priority, 0},
                  {"ResumeMode", &TDownloadFileData::ResumeMode, 0},
                  {"Sheduled", &TDownloadFileData::Sheduled, 0},
                  {"FTPSSLType", &TDownloadFileData::FTPSSLType, 1},
                  {"AllFromFolder", &TDownloadFileData::AllFromFolder, 0},
                  {"crmp3ad", &TDownloadFileData::crmp3ad, 0},
                  {"dbyytdl", &TDownloadFileData::dbyytdl, 0},
                  {"isgzip", &TDownloadFileData::isgzip, 0},
                  {"deliferr", &TDownloadFileData::deliferr, 0},
                  {"uytdl", &TDownloadFileData::uytdl, 0},
                  {"extdstate", &TDownloadFileData::extdstate, 0}};
    const struct
    {
        QByteArray stored;
        bool held;
    } values[] = {{"255", true}, {"258", false}, {"-1", false}};
    QList<QByteArray> records;
    for (const auto &field : fields)
        for (const auto &value : values)
            records.append(minimalRecord(int(records.size()) + 1, StatePaused,
                                         tagLine("extdid", "job") + tagLine(field.tag, value.stored)));
    downloadListFileWriteBytes(listPath, listText(records));
    const auto reloaded = loaded(listPath);
    ASSERT_EQ(reloaded->Items.size(), size_t(records.size()));
    qsizetype row = 0;
    for (const auto &field : fields)
        for (const auto &value : values) {
            SCOPED_TRACE(testing::Message() << field.tag << "=" << value.stored.constData());
            EXPECT_EQ((*reloaded->Items[row++]).*field.field, value.held ? 255 : field.missing);
        }
}

TEST_F(DownloadListFile, LoadRefreshesTheWindowAndRunsTheStartupQueuePass)
{
    downloadListFileWriteBytes(listPath, listText({minimalRecord(1), minimalRecord(2)}));
    list.LoadFromFile(listPath);
    EXPECT_EQ(services.MainWindow.Calls,
              QStringList({"RefreshDownloadRows()", "SelectDownloadRow(1, false, true)"}));
    EXPECT_EQ(list.QueuePasses, QStringList{"Schedule(1, 0)"});

    services.MainWindow.Calls.clear();
    list.QueuePasses.clear();
    options.ISortByDateWhenAppStart = true;
    options.IAddItemToBegin = true;
    CoreState().CreatingMainWindow = true;
    list.LoadFromFile(listPath);
    EXPECT_EQ(services.MainWindow.Calls,
              QStringList({"SortByDateAddedActionExecute()", "SelectDownloadRow(0, false, true)"}));
    EXPECT_TRUE(list.QueuePasses.isEmpty());
}

TEST_F(DownloadListFile, CompletedAuxiliaryDownloadGoesWithItsPartialFilesOnly)
{
    const QString root = folders.root();
    const QString precious = folders.writeFile(QStringLiteral("precious"), "keep");
    folders.writeFile(QStringLiteral("thumb.jpg"), "done");
    folders.writeFile(QStringLiteral("thumb.jpg.QKF"), "partial");
    folders.writeFile(QStringLiteral("thumb.jpg.QKFr"), "table");
    ASSERT_TRUE(QFile::link(precious, root + QStringLiteral("linked.jpg.QKF")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("folder.jpg.QKF")));
    const auto auxiliary = [&](int id, const QString &name) {
        return tagLine("ID", QByteArray::number(id)) + tagLine("URL", "http://example.com/i.jpg") +
               tagLine("FileName", (root + name).toUtf8()) + tagLine("State", "2") +
               tagLine("ImgSrcForID", "9");
    };
    downloadListFileWriteBytes(listPath, listText({auxiliary(1, QStringLiteral("thumb.jpg")),
                                                   auxiliary(2, QStringLiteral("linked.jpg")),
                                                   auxiliary(3, QStringLiteral("folder.jpg")),
                                                   minimalRecord(4, StatePaused, tagLine("ImgSrcForID", "9")),
                                                   minimalRecord(5, StatePaused, tagLine("NodeID", "4"))}));
    const auto reloaded = loaded(listPath);
    ASSERT_EQ(reloaded->Items.size(), 1u);
    EXPECT_EQ(reloaded->Items[0]->ID, 4);
    EXPECT_EQ(reloaded->Items[0]->ImgSrcForID, 9);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("thumb.jpg.QKF")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("thumb.jpg.QKFr")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("thumb.jpg")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("linked.jpg.QKF")).isSymLink());
    EXPECT_EQ(downloadListFileReadBytes(precious), "keep");
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("folder.jpg.QKF")).isDir());
}

TEST_F(DownloadListFile, TrashedDownloadsLeaveAPartialFileThatAnotherDownloadNames)
{
    struct Case
    {
        const char *what;
        QByteArray other; // the record outside the trash that names the same file, if any
        bool kept;
    };
    const Case cases[] = {
        {"paused with bytes", tagLine("State", "1") + tagLine("DownloadedSize", "4096"), true},
        {"paused, nothing counted yet", tagLine("State", "1"), true},
        {"waiting, nothing counted yet", tagLine("State", "0"), true},
        {"completed", tagLine("State", "2") + tagLine("DownloadedSize", "4096"), false},
        {"none", {}, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = (folders.root() + QStringLiteral("shared%1.iso").arg(++n)).toUtf8();
        const QString part = folders.writeFile(QStringLiteral("shared%1.iso.QKF").arg(n), QByteArray(4096, 'p'));
        const QString table = folders.writeFile(QStringLiteral("shared%1.iso.QKFr").arg(n), "table");
        QList<QByteArray> records{tagLine("ID", "1") + tagLine("URL", "http://old.example/a.iso") +
                                  tagLine("FileName", file) + tagLine("State", "1") + tagLine("NodeID", "4")};
        if (!c.other.isEmpty())
            records.append(tagLine("ID", "2") + tagLine("URL", "http://new.example/a.iso") +
                           tagLine("FileName", file) + c.other);
        downloadListFileWriteBytes(listPath, listText(records));
        EXPECT_EQ(loaded(listPath)->Items.size(), c.other.isEmpty() ? 0u : 1u);
        EXPECT_EQ(QFileInfo::exists(part), c.kept);
        EXPECT_EQ(QFileInfo::exists(table), c.kept);
    }
}

TEST_F(DownloadListFile, OlderVersionsLoad)
{
    struct Expected
    {
        const char *file;
        qint32 nextID;
        QList<qint32> ids;
        QList<quint8> states;
        QString url;
        QString comment;
        QString user;
        QString password;
    };
    const QList<Expected> cases = {
        {"version2.xml",
         12,
         {3, 7},
         {4, 0},
         "http://files.example.org/get?x=1&y=2",
         "mail me @ home",
         "anna",
         "pa55word"},
        {"version3.xml", 20, {11, 13}, {2, 6}, "http://example.net/video.avi", "", "bob", "carol"},
        {"version4.xml",
         31,
         {30, 29},
         {4, 3},
         "https://dl.example.com/setup.exe",
         "quoted &twice& <b>",
         "dora",
         "hunter2"},
        {"version5.xml", 45, {40, 42}, {0, 4}, "http://example.com/a.iso", "", "eve", "letmein"},
    };
    for (const Expected &c : cases) {
        SCOPED_TRACE(c.file);
        const auto reloaded = loaded(QStringLiteral(TARVELO_FIXTURES_DIR "/downloadlist/") + c.file);
        EXPECT_EQ(reloaded->NextID, c.nextID);
        QList<qint32> ids;
        QList<quint8> states;
        for (const auto &record : reloaded->Items) {
            ids.append(record->ID);
            states.append(record->State);
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(states, c.states);
        const TDownloadFileData &first = *reloaded->Items.front();
        EXPECT_EQ(first.URL, c.url);
        EXPECT_EQ(first.Comment, c.comment);
        EXPECT_EQ(first.User, c.user);
        EXPECT_EQ(first.Password, c.password);
        EXPECT_EQ(first.UseLogin, LoginGiven);
    }
    const auto version3 = loaded(QStringLiteral(TARVELO_FIXTURES_DIR "/downloadlist/version3.xml"));
    EXPECT_EQ(version3->Items[0]->NodeID, 24);
    EXPECT_EQ(version3->Items[0]->DownloadedSize, 734003200);
    EXPECT_TRUE(version3->HasScheduled);
    const auto version4 = loaded(QStringLiteral(TARVELO_FIXTURES_DIR "/downloadlist/version4.xml"));
    ASSERT_TRUE(version4->Items[0]->Mirrors);
    EXPECT_EQ(version4->Items[0]->Mirrors->GetCount(), 2);
    const auto version5 = loaded(QStringLiteral(TARVELO_FIXTURES_DIR "/downloadlist/version5.xml"));
    EXPECT_EQ(version5->Items[0]->ProxyID, -1);
    EXPECT_EQ(version5->Items[0]->FTPSSLType, 3);
}

TEST_F(DownloadListFile, FolderNamesWithAmpersandOrAngleBracketsReadBackUnchanged)
{
    struct Case
    {
        QByteArray stored;
        bool marked;
        QString expected;
    };
    const QList<Case> cases = {
        {"/d/Tom & Jerry/", false, "/d/Tom & Jerry/"},
        {"/d/a&amp;b<c>/", false, "/d/a&amp;b<c>/"},
        {"/d/a&amp;amp;b&lt;c&gt;/", true, "/d/a&amp;b<c>/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.constData());
        const QByteArray more = tagLine("extdid", "e1") + tagLine("extdfilename", c.stored) +
                                (c.marked ? tagLine("escnames", "1") : "");
        downloadListFileWriteBytes(listPath,
                                   listText({tagLine("ID", "1") + tagLine("URL", "http://example.com/") +
                                             tagLine("State", "0") + tagLine("SaveDir", c.stored) + more}));
        const auto reloaded = loaded(listPath);
        ASSERT_EQ(reloaded->Items.size(), 1u);
        EXPECT_EQ(reloaded->Items[0]->SaveDir, c.expected);
        EXPECT_EQ(reloaded->Items[0]->extdfilename, c.expected);
        // Written again, it reads back the same.
        ASSERT_TRUE(reloaded->SaveToFile(listPath));
        EXPECT_EQ(loaded(listPath)->Items[0]->SaveDir, c.expected);
    }
}

TEST_F(DownloadListFile, ValueThatIsNotUTF8IsReadInTheLegacyCodePage)
{
    downloadListFileWriteBytes(listPath,
                               listText({minimalRecord(1, 0, tagLine("Comment", "caf\xE9 &amp; cr\xE8me")),
                                         minimalRecord(2, 0, tagLine("Comment", "Ключ"))}));
    const auto reloaded = loaded(listPath);
    ASSERT_EQ(reloaded->Items.size(), 2u);
    EXPECT_EQ(reloaded->Items[0]->Comment, QStringLiteral("café & crème"));
    EXPECT_EQ(reloaded->Items[1]->Comment, QStringLiteral("Ключ"));
}

TEST_F(DownloadListFile, FileThatIsNoListIsReportedAndKeptBeforeItIsReplaced)
{
    const QByteArray garbage = QByteArrayLiteral("\x01\x02 not a list of downloads");
    downloadListFileWriteBytes(listPath, garbage);
    list.LoadFromFile(listPath);
    EXPECT_TRUE(list.Items.empty());
    EXPECT_EQ(messageBoxes().size(), 1);
    EXPECT_EQ(downloadListFileReadBytes(listPath), garbage);

    addRecord(list, 1);
    ASSERT_TRUE(list.SaveToFile());
    EXPECT_EQ(downloadListFileReadBytes(listPath + QStringLiteral(".bak")), garbage);
    EXPECT_EQ(loaded(listPath)->Items.size(), 1u);
}

TEST_F(DownloadListFile, DamagedRecordsCostNoOtherRecordAndTheFileIsKeptBeforeTheNextSave)
{
    struct Case
    {
        const char *what;
        QByteArray text;
        QList<qint32> ids;
    };
    const QByteArray one = minimalRecord(1), two = minimalRecord(2), three = minimalRecord(3);
    const QByteArray intact = listText({one, two, three});
    QByteArray closeDamaged = intact, openDamaged = intact;
    closeDamaged.replace(closeDamaged.indexOf("</DownloadFile>"), 15, "</DownloadFil>");
    openDamaged.replace(openDamaged.indexOf("<DownloadFile>", openDamaged.indexOf("</DownloadFile>")), 14,
                        "<DownloadFle>");
    const Case cases[] = {
        {"a damaged closing tag", closeDamaged, {1, 2, 3}},
        {"a damaged opening tag", openDamaged, {1, 3}},
        {"cut off inside the last record", intact.left(intact.lastIndexOf("<State>")), {1, 2}},
        {"a record without its address", listText({one, tagLine("ID", "2") + tagLine("State", "0"), three}),
         {1, 3}},
        {"records that could not be saved again", listText({one, minimalRecord(-2), minimalRecord(4, 300), three}),
         {1, 3}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folders.root() + QStringLiteral("case%1/list.xml").arg(++n);
        downloadListFileWriteBytes(path, c.text);
        QueueRecordingList damaged(&options);
        services.MainWindow.Calls.clear();
        damaged.LoadFromFile(path);
        QList<qint32> ids;
        for (const auto &record : damaged.Items)
            ids.append(record->ID);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(messageBoxes().size(), 1);

        ASSERT_TRUE(damaged.SaveToFile(path));
        ASSERT_TRUE(damaged.SaveToFile(path));
        EXPECT_EQ(downloadListFileReadBytes(path + QStringLiteral(".bak")), c.text);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("[1].bak")));
        EXPECT_EQ(messageBoxes().size(), 1) << "told once";
    }

    downloadListFileWriteBytes(listPath, intact);
    services.MainWindow.Calls.clear();
    list.LoadFromFile(listPath);
    ASSERT_TRUE(list.SaveToFile());
    EXPECT_TRUE(messageBoxes().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(listPath + QStringLiteral(".bak")));
}

TEST_F(DownloadListFile, NewIdsStartAboveEveryLoadedId)
{
    struct Case
    {
        const char *what;
        QByteArray header;
        QList<int> ids;
        qint32 nextID;
    };
    const Case cases[] = {
        {"no next id", "\r\n>", {1, 2, 3}, 4},
        {"a damaged next id", "\r\n   NextID=\"1003x\">", {5, 2}, 6},
        {"a next id below a record's", "\r\n   NextID=\"2\">", {7}, 8},
        {"a next id above every record's", "\r\n   NextID=\"50\">", {3}, 50},
        {"the largest id there is", "\r\n>", {2147483647}, 2147483647},
        {"a trashed record's id", "\r\n   NextID=\"3\">", {2, -9}, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<QByteArray> records;
        for (const int id : c.ids)
            records.append(id == -9 ? minimalRecord(9, StatePaused, tagLine("NodeID", "4")) : minimalRecord(id));
        downloadListFileWriteBytes(listPath, listText(records, c.header));
        EXPECT_EQ(loaded(listPath)->NextID, c.nextID);
    }
}

// --- Failures of saving ---

TEST_F(DownloadListFile, InvalidRecordIsLeftOutReportedOnceAndThePreviousFileKept)
{
    downloadListFileWriteBytes(listPath, "previous");
    addRecord(list, 1);
    addRecord(list, -5);
    list.Items.push_back(nullptr);
    addRecord(list, 3).State = 11;
    addRecord(list, 4).URL.clear();
    addRecord(list, 5);
    ASSERT_TRUE(list.SaveToFile());
    QList<qint32> saved;
    const auto reloaded = loaded(listPath);
    for (const auto &record : reloaded->Items)
        saved.append(record->ID);
    EXPECT_EQ(saved, QList<qint32>({1, 5}));
    EXPECT_EQ(downloadListFileReadBytes(listPath + QStringLiteral(".bak")), "previous");
    ASSERT_EQ(messageBoxes().size(), 1);
    EXPECT_TRUE(messageBoxes()[0].contains(QStringLiteral("download -5")));
    EXPECT_TRUE(messageBoxes()[0].contains(QStringLiteral("an empty entry")));

    list.Items[0]->Comment = QStringLiteral("changed");
    ASSERT_TRUE(list.SaveToFile());
    EXPECT_EQ(messageBoxes().size(), 1);
    EXPECT_EQ(downloadListFileReadBytes(listPath + QStringLiteral(".bak")), "previous");
    EXPECT_FALSE(QFileInfo::exists(folders.root() + QStringLiteral("lists/default.xml[1].bak")));
}

TEST_F(DownloadListFile, FreeSpaceNoticeIsShownOutsideTheLockAndWritesNothing)
{
    downloadListFileWriteBytes(listPath, "previous");
    addRecord(list, 1);
    list.FreeSpaceReader = [](const QString &) { return std::optional<qint64>(100); };
    services.MainWindow.LanguageTexts[{int(TLanguageSection::DownloadMessages), 20015}] =
        QStringLiteral("No room: %1");
    bool lockFree = false;
    bool nestedSaveSkipped = false;
    services.MainWindow.WhileMessageBoxOpen = [&](const TMessageBox &) {
        QThread *other = QThread::create([&] {
            lockFree = DownloadFilesLock().tryLock();
            if (lockFree)
                DownloadFilesLock().unlock();
        });
        other->start();
        other->wait();
        delete other;
        nestedSaveSkipped =
            list.SaveNoticeOpen && list.SaveToFile() && downloadListFileReadBytes(listPath) == "previous";
    };
    EXPECT_TRUE(list.SaveToFile());
    EXPECT_EQ(downloadListFileReadBytes(listPath), "previous");
    EXPECT_TRUE(lockFree) << "the allocation thread and the limiter must not wait for the user";
    EXPECT_TRUE(nestedSaveSkipped);
    EXPECT_FALSE(list.SaveNoticeOpen);
    EXPECT_EQ(
        messageBoxes(),
        QStringList{QStringLiteral("ShowMessageBox(0, 7.20012, No room: %1, 30, OK, OK)").arg(listPath)});
}

TEST_F(DownloadListFile, FailedWriteReturnsFalseAndCreatesTheMissingFolder)
{
    addRecord(list, 1);
    const QString target = folders.root() + QStringLiteral("new/folder/list.xml");
    EXPECT_FALSE(list.SaveToFile(target));
    EXPECT_TRUE(QFileInfo(folders.root() + QStringLiteral("new/folder")).isDir());
    // The list did not take the name it could not be written under.
    EXPECT_EQ(list.ListPath, listPath);
    EXPECT_TRUE(list.SaveToFile());
    EXPECT_EQ(loaded(listPath)->Items.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(DownloadListFile, OnlyAMarkedListIsSavedAndAFailedSaveKeepsTheMark)
{
    addRecord(list, 1);
    EXPECT_TRUE(list.SaveIfModified());
    EXPECT_FALSE(QFileInfo::exists(listPath));
    list.MarkModified();
    EXPECT_TRUE(list.SaveIfModified());
    EXPECT_EQ(loaded(listPath)->Items.size(), 1u);
    EXPECT_FALSE(list.Modified);
    EXPECT_TRUE(list.ReserveAllowed);

    // Below a file no folder can be made: the next tick tries again.
    list.ReserveAllowed = false;
    list.ListPath = listPath + QStringLiteral("/list.xml");
    list.MarkModified();
    EXPECT_FALSE(list.SaveIfModified());
    EXPECT_TRUE(list.Modified);
    EXPECT_FALSE(list.ReserveAllowed);
}

// --- The reserve copy ---

TEST_F(DownloadListFile, ReserveCopyIsWrittenOnlyWhenDue)
{
    list.ReservePath = reserveCopyPath(listPath);
    TDownloadFileData &record = addRecord(list, 1);
    // Pads the list's text to an exact length.
    const auto padTo = [&](qint64 length) {
        const QString scratch = folders.root() + QStringLiteral("scratch.xml");
        record.Comment.clear();
        list.SaveToFile(scratch);
        const qint64 commentLine = qint64(sizeof("         <Comment></Comment>\r\n") - 1);
        record.Comment = QString(length - QFileInfo(scratch).size() - commentLine, u'x');
        list.SaveToFile(listPath);
        ASSERT_EQ(QFileInfo(listPath).size(), length);
    };
    struct Case
    {
        const char *what;
        bool allowed;
        qint64 listFileSize; // 0: the list's own text
        qint64 textLength;
        bool result;
        bool written;
        bool allowedAfter;
    };
    const QList<Case> cases = {
        {"not allowed", false, 0, 40000, false, false, false},
        {"list file of 5000 bytes", true, 5000, 40000, false, false, true},
        {"list file of 5001 bytes, text of 39999", true, 5001, 39999, true, false, false},
        {"list file of 5001 bytes, text of 40000", true, 5001, 40000, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(list.ReservePath);
        padTo(c.textLength);
        if (c.listFileSize > 0)
            downloadListFileWriteBytes(listPath, QByteArray(c.listFileSize, ' '));
        list.ReserveAllowed = c.allowed;
        EXPECT_EQ(list.SaveToFile(QStringLiteral("reserve")), c.result);
        EXPECT_EQ(QFileInfo::exists(list.ReservePath), c.written);
        EXPECT_EQ(list.ReserveAllowed, c.allowedAfter);
    }
    EXPECT_EQ(QFileInfo(list.ReservePath).size(), 40000);
    EXPECT_EQ(loaded(list.ReservePath)->Items.size(), 1u);
}

TEST_F(DownloadListFile, ReserveCopyIsOfferedForASmallListFile)
{
    struct Case
    {
        const char *what;
        qint64 listSize;
        qint64 reserveSize;
        bool hadError;
        bool autoDelete;
        bool offered;
    };
    const QList<Case> cases = {
        {"large reserve", 399, 20001, false, false, true},
        {"list file of 400 bytes", 400, 20001, false, false, false},
        {"reserve of 20000 bytes", 399, 20000, false, false, false},
        {"after an error", 399, 1501, true, false, true},
        {"after an error, reserve of 1500 bytes", 399, 1500, true, false, false},
        {"completed downloads are deleted", 300, 25000, false, true, false},
    };
    const QString reserve = reserveCopyPath(listPath);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        services.MainWindow.Calls.clear();
        const QByteArray emptyList = listText({});
        downloadListFileWriteBytes(listPath, emptyList + QByteArray(c.listSize - emptyList.size(), ' '));
        const QByteArray reserveList = listText({minimalRecord(99)});
        downloadListFileWriteBytes(reserve,
                                   reserveList + QByteArray(c.reserveSize - reserveList.size(), ' '));
        settings().WriteSetting(QStringLiteral("HadError"), c.hadError ? QStringLiteral("yes") : QString());
        options.IAutomaticallyDeleteDownloaded = c.autoDelete;
        list.ReservePath = reserve;
        list.LoadFromFile(listPath);
        EXPECT_EQ(messageBoxes(), c.offered
                                      ? QStringList{"ShowMessageBox(-1, 3.13054, 4.14088, 60, YES NO, YES)"}
                                      : QStringList());
        EXPECT_EQ(list.Items.size(), c.offered ? 1u : 0u) << "the default answer loads the reserve copy";
    }
    downloadListFileWriteBytes(listPath, listText({}));

    services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
    options.IAutomaticallyDeleteDownloaded = false;
    list.LoadFromFile(listPath);
    EXPECT_TRUE(list.Items.empty());
    EXPECT_FALSE(QFileInfo::exists(reserve)) << "a refused reserve copy goes to the trash";
}

// A list file cut short (a crash, a full disk) is weighed against its reserve copy wherever it was cut:
// the copy is offered when it holds more downloads, refusing it keeps the copy, and a list loaded with an
// error never writes over it.
TEST_F(DownloadListFile, AListFileCutShortIsWeighedAgainstItsReserveCopy)
{
    QList<QByteArray> records;
    for (int id = 1; id <= 6; ++id)
        records.append(minimalRecord(id, 0, tagLine("Comment", QByteArray(2000, 'c'))));
    const QByteArray whole = listText(records);
    const qsizetype fourthRecord = whole.indexOf("<ID>4</ID>");
    struct Case
    {
        const char *what;
        qsizetype cut;
        QList<int> answers;
        size_t loaded;
        const char *box;
    };
    const Case cases[] = {
        {"inside a value", whole.indexOf("<Comment>", fourthRecord) + 100, {}, 6, "4.14570"},
        {"after the tags a record needs", whole.indexOf("<Comment>", fourthRecord), {}, 6, "4.14570"},
        {"between two records", whole.lastIndexOf(" <DownloadFile>", fourthRecord), {}, 6, "4.14570"},
        {"refused", whole.indexOf("<Comment>", fourthRecord), {MessageBoxNo}, 3, "4.14570"},
        {"inside the closing tag, the copy holding no more", whole.size() - 6, {}, 6, nullptr},
    };
    const QString reserve = reserveCopyPath(listPath);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(listPath + QStringLiteral(".bak"));
        const QByteArray cutList = whole.left(c.cut);
        downloadListFileWriteBytes(listPath, cutList);
        downloadListFileWriteBytes(reserve, whole);
        QueueRecordingList cut(&options);
        cut.ListPath = listPath;
        cut.ReservePath = reserve;
        services.MainWindow.Calls.clear();
        services.MainWindow.MessageBoxAnswers = c.answers;
        cut.LoadFromFile(listPath);
        EXPECT_EQ(cut.Items.size(), c.loaded);
        const QStringList boxes = messageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        if (c.box)
            EXPECT_EQ(boxes.first(), QStringLiteral("ShowMessageBox(3, 3.13054, %1, 60, YES NO, YES)").arg(c.box));
        else
            EXPECT_TRUE(boxes.first().startsWith(QStringLiteral("ShowMessageBox(1, 3.13052, The list of downloads")))
                << boxes.first().toStdString();

        cut.ReserveAllowed = true;
        EXPECT_FALSE(cut.SaveToFile(QStringLiteral("reserve")));
        EXPECT_EQ(downloadListFileReadBytes(reserve), whole) << "the reserve copy is kept as it was";
        ASSERT_TRUE(cut.SaveToFile());
        EXPECT_EQ(downloadListFileReadBytes(listPath + QStringLiteral(".bak")), cutList);
        EXPECT_EQ(loaded(listPath)->Items.size(), c.loaded);
    }

    // A list read whole takes up its reserve copies again.
    downloadListFileWriteBytes(listPath, whole);
    list.ReservePath = reserve;
    list.LoadFromFile(listPath);
    list.ReserveAllowed = true;
    EXPECT_TRUE(list.SaveToFile(QStringLiteral("reserve")));
}

// --- Opening and the unclean-end detection ---

TEST_F(DownloadListFile, OpenSetsThePathsAndLoads)
{
    const QString path = folders.root() + QStringLiteral("lists/my.list.xml");
    downloadListFileWriteBytes(path, listText({minimalRecord(1)}));
    list.Open(path);
    EXPECT_EQ(list.ListPath, path);
    EXPECT_EQ(list.ReservePath, folders.root() + QStringLiteral("lists/my.list.~ml"));
    EXPECT_EQ(list.ServiceFolder, folders.root() + QStringLiteral("lists/a2/my.list/"));
    EXPECT_TRUE(QFileInfo(list.ServiceFolder).isDir());
    EXPECT_EQ(list.Items.size(), 1u);
}

TEST_F(DownloadListFile, UncleanEndRestartsSeedingOfCompletedExternalDownloads)
{
    const QByteArray external = tagLine("extdid", "t1") + tagLine("UploadedSize", "250");
    downloadListFileWriteBytes(
        listPath, listText({minimalRecord(1, StateDownloaded, external),
                            minimalRecord(2, StateDownloaded, external + tagLine("extdstate", "3")),
                            minimalRecord(3, StatePaused, external)}));
    for (const bool unclean : {false, true}) {
        SCOPED_TRACE(unclean);
        settings().WriteSetting(QStringLiteral("Status"), unclean ? QStringLiteral("active") : QString());
        const auto reloaded = loaded(listPath);
        EXPECT_EQ(reloaded->Items[0]->RestartSeeding, unclean);
        EXPECT_FALSE(reloaded->Items[1]->RestartSeeding);
        EXPECT_FALSE(reloaded->Items[2]->RestartSeeding);
        EXPECT_EQ(reloaded->Items[0]->ExternalStatusText, QStringLiteral(" [R:2.50]"));
        EXPECT_EQ(settings().ReadSetting(QStringLiteral("Status")), QStringLiteral("active"));
    }
}

} // namespace

TEST_F(DownloadListFile, AnOpenedListSavesItselfWhenItGoes)
{
    const QString path = folders.root() + QStringLiteral("lists/closing.xml");
    {
        QueueRecordingList closing(&options);
        closing.Open(path);
        addRecord(closing, 7);
    }
    EXPECT_EQ(loaded(path)->Items.size(), 1u);
    {
        QueueRecordingList neverOpened(&options);
        neverOpened.ListPath = folders.root() + QStringLiteral("lists/never.xml");
        addRecord(neverOpened, 8);
    }
    EXPECT_FALSE(QFileInfo::exists(folders.root() + QStringLiteral("lists/never.xml")));
}
