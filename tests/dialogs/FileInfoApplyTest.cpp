#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "dialogs/FileInfoF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "fakes/FakeMainForm.h"
#include "foundation/ExtFunc.h"
#include "foundation/HistoryFiles.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "foundation/URL.h"

using namespace Qt::StringLiterals;

class FileInfoApplyTest : public ::testing::Test
{
protected:
    FileInfoApplyTest()
    {
        mainForm.ProgrammOptions = &options;
        mainForm.Downloads = &list;
        options.DefaultSaveFolder = folders.root() + u"dl/"_s;
        options.UseSubFolderType = 1;
        for (int id = 14109; id <= 14116; ++id)
            mainForm.LanguageTexts[{TLanguageSection::UserMessages, id}] = u"U"_s + QString::number(id);
        mainForm.LanguageTexts[{TLanguageSection::DownloadMessages, 20112}] = u"D20112"_s;
        categories.AddNode(1000, 2, 2, u"Tools"_s, u"/dl/tools/"_s, u"EXE"_s, 0, 0);
        services.MainWindow.CategoryTree = &categories;
        // Queued downloads stay queued: no transfer starts.
        list.SchedulerGate = 0;
        list.ListPath = folders.root() + u"default.xml"_s;
    }
    // Opens the window for url as the user sees it, with the folder box set to folder.
    void open(const QString &url, const QString &folder)
    {
        form.Execute(TAddRequest{.URL = url, .Modeless = true, .LastOfBatch = true});
        form.SaveToComboBox->setEditText(folder);
    }
    QString folder(const char *relative) const { return folders.root() + QString::fromUtf8(relative); }
    TDownloadFileData *added() const { return list.Items.empty() ? nullptr : list.Items.back().get(); }
    QStringList messages() const { return services.MainWindow.callsStartingWith(u"ShowMessageBox"_s); }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    TDownloadFileList list{&options};
    TMyNodeList categories{folders.root() + u"nodelist.xml"_s, QStringLiteral(TARVELO_SOURCE_DIR "/data/"),
                           u"/dl/"_s};
    TFileInfoForm form{mainForm};
};

TEST_F(FileInfoApplyTest, StartQueuesAndLaterAddsPausedWithTheWindowsValues)
{
    TProxyList proxies(folders.root() + u"plsh.dat"_s);
    for (const char *server : {"127.0.0.1", "127.0.0.2"})
        proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, TProxyEntry{.Server = QString::fromUtf8(server)}));
    services.MainWindow.Proxies = &proxies;
    struct Case
    {
        bool start;
        bool sectionsBox;
        int priorityIndex;
        int proxyIndex;
        bool qkTopEnabled;
        bool qkTopChecked;
        bool selectTools;
        quint8 state;
        qint32 sections;
        quint8 priority;
        qint32 proxyID;
        qint32 stodt;
        qint32 category;
    };
    const Case cases[] = {
        {true, false, 1, 0, false, false, false, StateQueued, 0, PriorityNormal, 0, -1, 1},
        {false, true, 0, 1, true, true, true, StatePaused, 4, PriorityHigh, -1, 2, 1000},
        {true, false, 2, 3, true, false, false, StateQueued, 0, PriorityLow, proxies.GetIDAt(1), 0, 1},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        const QString url = u"http://127.0.0.1/f%1.zip"_s.arg(n++);
        open(url, u"  "_s + folder("a//b") + u"  "_s);
        form.CategoryComboBoxEx->setCurrentIndex(c.selectTools ? form.CategoryComboBoxEx->findData(1000) : -1);
        form.NameEdit->setText(u"my file.zip"_s);
        form.UseMaxSectionsCheckBox->setChecked(c.sectionsBox);
        form.MaxSectionsComboBox->setCurrentIndex(form.MaxSectionsComboBox->findText(u"4"_s));
        form.PriorityComboBox->setCurrentIndex(c.priorityIndex);
        form.ProxyServerComboBox->addItems({u"a"_s, u"b"_s, u"c"_s, u"d"_s});
        form.ProxyServerComboBox->setCurrentIndex(c.proxyIndex);
        form.GroupBoxQKTop->setEnabled(c.qkTopEnabled);
        form.DontSendToQKTopCheckBox->setChecked(c.qkTopChecked);
        (c.start ? form.StartSpeedButton : form.LaterSpeedButton)->click();

        const TDownloadFileData *record = added();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->URL, url);
        EXPECT_EQ(record->SaveDir, folder("a/b/"));
        EXPECT_TRUE(QFileInfo(folder("a/b")).isDir());
        EXPECT_EQ(record->GetFileName(), u"my file.zip"_s);
        EXPECT_EQ(record->State, c.state);
        EXPECT_EQ(record->MaxSections, c.sections);
        EXPECT_EQ(record->Priority, c.priority);
        EXPECT_EQ(record->ProxyID, c.proxyID);
        EXPECT_EQ(record->stodt, c.stodt);
        EXPECT_EQ(record->NodeID, c.category);
        EXPECT_EQ(record->videoq, -1);
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_EQ(list.Items.size(), 3u);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

TEST_F(FileInfoApplyTest, URLIsUnquotedSchemesMapToSSLAndNonASCIITextIsEncoded)
{
    const struct
    {
        const char *typed;
        const char *url;
        quint8 sslType;
    } cases[] = {
        {"FtPeS://127.0.0.1/Dir/A.bin", "ftp://127.0.0.1/Dir/A.bin", 3},
        {"ftps://127.0.0.1/b.bin", "ftp://127.0.0.1/b.bin", 5},
        {"\"http://127.0.0.1/q.zip\"", "http://127.0.0.1/q.zip", 0},
        {"http://127.0.0.1/d\u00e9j\u00e0.zip", "http://127.0.0.1/d%C3%A9j%C3%A0.zip", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        open(QString::fromUtf8(c.typed), folder("dl"));
        form.FTPoverSSLComboBox->setCurrentIndex(-1);
        form.StartSpeedButton->click();
        ASSERT_NE(added(), nullptr);
        EXPECT_EQ(added()->URL, QString::fromUtf8(c.url));
        EXPECT_EQ(added()->FTPSSLType, c.sslType);
    }
}

// The box shows the address without its password; the download gets it back while the address names the
// same user and server, whether the window turned ftps:// into ftp:// or the user changed the scheme.
TEST_F(FileInfoApplyTest, AKeptPasswordSurvivesASchemeChangeButNotAnotherUserOrHost)
{
    const struct
    {
        const char *handed, *typed, *url;
    } cases[] = {
        {"ftps://ann:s3cret@127.0.0.1/b.bin", "", "ftp://ann:s3cret@127.0.0.1/b.bin"},
        {"ftp://ann:s3cret@127.0.0.1/b.bin", "http://ann@127.0.0.1/c.bin",
         "http://ann:s3cret@127.0.0.1/c.bin"},
        {"ftp://ann:s3cret@127.0.0.1/b.bin", "ftp://ann@127.0.0.2/b.bin", "ftp://ann@127.0.0.2/b.bin"},
        {"ftps://ann:s3cret@127.0.0.1/b.bin", "ftps://bob@127.0.0.1/b.bin", "ftp://bob@127.0.0.1/b.bin"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.handed) + " typed " + c.typed);
        open(QString::fromLatin1(c.handed), folder("dl"));
        EXPECT_EQ(form.URLComboBox->currentText(), URLWithoutPassword(QString::fromLatin1(c.handed)));
        if (*c.typed)
            form.URLComboBox->setEditText(QString::fromLatin1(c.typed));
        form.StartSpeedButton->click();
        ASSERT_NE(added(), nullptr);
        EXPECT_EQ(added()->URL, QString::fromLatin1(c.url));
    }
}

TEST_F(FileInfoApplyTest, InvalidURLOrFolderKeepsTheWindowWithAMessage)
{
    const QString tooLong = u"/"_s + QString(4095, u'a');
    const struct
    {
        const char *url;
        QString folder;
        const char *message;
        QWidget *focus;
    } cases[] = {
        {"not a url", folder("dl"), "U14111", form.URLComboBox},
        {"http://127.0.0.1/a.zip", u""_s, "U14112", form.SaveToComboBox},
        {"http://127.0.0.1/a.zip", u"relative/dir"_s, "U14112", form.SaveToComboBox},
        {"http://127.0.0.1/a.zip", tooLong, "U14109", form.SaveToComboBox},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        services.MainWindow.Calls.clear();
        open(QString::fromUtf8(c.url), c.folder);
        form.StartSpeedButton->click();
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages().first().contains(QLatin1String(c.message))) << messages().first().toStdString();
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(list.Items.empty());
    }

    // One byte under the limit is no longer the long-folder message.
    services.MainWindow.Calls.clear();
    open(u"http://127.0.0.1/a.zip"_s, tooLong.left(4095));
    form.StartSpeedButton->click();
    EXPECT_FALSE(messages().join(u' ').contains(u"U14109"_s));
}

TEST_F(FileInfoApplyTest, AddressesOfSchemesNotDownloadedAreRefusedLikeAnEmptyOne)
{
    for (const char *url : {"javascript:alert(1)//127.0.0.1/x.bin", "", "data:text/plain,x/y.bin",
                            "JavaScript:void(0)/127.0.0.1/x.bin", "magnet:?xt=urn:btih:abc&dn=a.iso"}) {
        SCOPED_TRACE(url);
        services.MainWindow.Calls.clear();
        open(QString::fromUtf8(url), folder("dl"));
        form.StartSpeedButton->click();
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages().first().contains(u"U14111"_s)) << messages().first().toStdString();
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(list.Items.empty());
    }
}

TEST_F(FileInfoApplyTest, MissingFolderIsAskedForOnlyWhenTheUserTypedIt)
{
    options.IAskWhenForceFolder = true;
    const QString dated = DatedSubfolder(options.DefaultSaveFolder, u"yyyy_mm_dd"_s);
    open(u"http://127.0.0.1/1.zip"_s, dated);
    form.StartSpeedButton->click();
    ASSERT_NE(added(), nullptr);
    EXPECT_EQ(added()->SaveDir, NormalizeDir(dated));
    EXPECT_TRUE(QFileInfo(dated).isDir());
    EXPECT_FALSE(services.MainWindow.wasCalled(u"ShowMessageBoxDontAsk"_s));

    services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
    open(u"http://127.0.0.1/2.zip"_s, folder("typed/here"));
    form.StartSpeedButton->click();
    EXPECT_TRUE(services.MainWindow.wasCalled(u"ShowMessageBoxDontAsk"_s));
    EXPECT_FALSE(QFileInfo::exists(folder("typed/here")));
    ASSERT_EQ(list.Items.size(), 2u);
    EXPECT_EQ(added()->SaveDir, options.DefaultSaveFolder);
}

TEST_F(FileInfoApplyTest, DefaultFolderIsAskedForWhenMissingAndFollowsTheLastFolderOnRequest)
{
    options.DefaultSaveFolder.clear();
    services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
    open(u"http://127.0.0.1/1.zip"_s, folder("first"));
    form.StartSpeedButton->click();
    EXPECT_TRUE(messages().join(u' ').contains(u"U14116"_s));
    EXPECT_EQ(options.DefaultSaveFolder, folder("first/"));

    options.UseSubFolderType = 3;
    open(u"http://127.0.0.1/2.zip"_s, folder("second"));
    form.StartSpeedButton->click();
    EXPECT_EQ(options.DefaultSaveFolder, folder("second/"));
    EXPECT_EQ(list.Items.size(), 2u);
}

TEST_F(FileInfoApplyTest, AltGivesHighPriorityOnlyInteractivelyAndShiftSchedules)
{
    const struct
    {
        bool alt, shift, showAddDialog, batch;
        quint8 priority;
        quint8 scheduled;
    } cases[] = {
        {true, false, true, false, PriorityHigh, 0},
        {true, false, false, false, PriorityNormal, 0},
        {true, false, true, true, PriorityNormal, 0},
        {false, true, true, false, PriorityNormal, 1},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n);
        options.IShowAddDialog = c.showAddDialog;
        mainForm.CatchingUrls = false;
        open(u"http://127.0.0.1/%1.zip"_s.arg(n++), folder("dl"));
        mainForm.CatchingUrls = c.batch;
        services.MainWindow.AltHeld = c.alt;
        services.MainWindow.ShiftHeld = c.shift;
        form.PriorityComboBox->setCurrentIndex(1);
        form.StartSpeedButton->click();
        ASSERT_NE(added(), nullptr);
        EXPECT_EQ(added()->Priority, c.priority);
        EXPECT_EQ(added()->Sheduled, c.scheduled);
    }
}

TEST_F(FileInfoApplyTest, PlaylistParameterGoesUnlessThePlaylistIsChosen)
{
    const struct
    {
        const char *url;
        bool playlist;
        const char *result;
        quint8 priority;
    } cases[] = {
        {"http://127.0.0.1/watch?v=abc&list=PL1&index=2", false, "http://127.0.0.1/watch?v=abc", PriorityNormal},
        {"http://127.0.0.1/watch?list=PL1&V=abc&t=3", false, "http://127.0.0.1/watch?v=abc&t=3", PriorityNormal},
        {"http://127.0.0.1/watch?v=abc&list=PL1&v=def", false, "http://127.0.0.1/watch?v=abc&v=def", PriorityNormal},
        {"http://127.0.0.1/watch?v=abc&list=PL1", true, "http://127.0.0.1/watch?v=abc&list=PL1", PriorityHigh},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        open(QString::fromUtf8(c.url), folder("dl"));
        // The video controls are enabled by hand here.
        form.VideoQualityComboBox->clear();
        form.VideoQualityComboBox->addItem(u"720p"_s, 720);
        form.VideoQualityComboBox->addItem(u"Playlist"_s, 100);
        form.VideoQualityComboBox->setCurrentIndex(c.playlist ? 1 : 0);
        form.VideoQualityComboBox->setEnabled(true);
        form.VideoQualityComboBox->setVisible(true);
        form.PriorityComboBox->setCurrentIndex(1);
        form.StartSpeedButton->click();
        ASSERT_NE(added(), nullptr);
        EXPECT_EQ(added()->URL, QString::fromUtf8(c.result));
        EXPECT_EQ(added()->Priority, c.priority);
        EXPECT_EQ(added()->videoq, c.playlist ? 100 : 720);
    }
}

TEST_F(FileInfoApplyTest, WindowIsHiddenWhenTheListAsksAndInputsReachTheHistories)
{
    open(u"http://127.0.0.1/same.zip"_s, folder("dl"));
    form.StartSpeedButton->click();
    ASSERT_NE(added(), nullptr);
    added()->SetFileName(folders.writeFile(u"dl/same.zip"_s, "done"));
    added()->State = StateDownloaded;

    bool visibleWhileAsked = true;
    services.MainWindow.WhileMessageBoxOpen = [&](const TMessageBox &) { visibleWhileAsked = form.isVisible(); };
    open(u"http://127.0.0.1/same.zip"_s, folder("dl"));
    form.StartSpeedButton->click();
    EXPECT_FALSE(messages().isEmpty());
    EXPECT_FALSE(visibleWhileAsked);

    QStringList folderHistory, urlHistory;
    LoadHistoryFile(AppContext().TempDir, u"SaveToComboBox"_s, folderHistory, false);
    LoadHistoryFile(AppContext().TempDir, u"URLComboBox"_s, urlHistory, false);
    EXPECT_EQ(folderHistory.value(0), folder("dl/"));
    EXPECT_EQ(urlHistory.value(0), u"http://127.0.0.1/same.zip"_s);
}

TEST_F(FileInfoApplyTest, PropertiesRenameAFinishedFileInPlaceButNeverOverwrite)
{
    open(u"http://127.0.0.1/old.zip"_s, folder("dl"));
    form.LaterSpeedButton->click();
    TDownloadFileData &record = *added();
    record.SetFileName(folders.writeFile(u"dl/old.zip"_s, "data"));
    folders.writeFile(u"dl/old.zip.txt"_s, "about");
    record.State = StateDownloaded;
    folders.writeFile(u"dl/taken.zip"_s, "other");
    const auto editName = [&](const QString &name) {
        form.Execute(TAddRequest{.DownloadData = &record, .Modeless = true});
        form.NameEdit->setText(name);
        form.StartSpeedButton->click();
    };

    editName(u"taken.zip"_s);
    EXPECT_TRUE(messages().join(u' ').contains(u"D20112"_s));
    EXPECT_EQ(record.FileName, folder("dl/old.zip"));
    EXPECT_TRUE(QFileInfo::exists(folder("dl/old.zip")));
    QFile taken(folder("dl/taken.zip"));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "other");
    form.hide();

    editName(u"new.zip"_s);
    EXPECT_EQ(record.FileName, folder("dl/new.zip"));
    EXPECT_TRUE(QFileInfo::exists(folder("dl/new.zip")));
    EXPECT_TRUE(QFileInfo::exists(folder("dl/new.zip.txt")));
    EXPECT_FALSE(QFileInfo::exists(folder("dl/old.zip")));

    // Later cancels in properties mode.
    form.Execute(TAddRequest{.DownloadData = &record, .Modeless = true});
    form.LaterSpeedButton->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(list.Items.size(), 1u);
}

TEST_F(FileInfoApplyTest, EmptyNameBoxLeavesTheNameToTheAddress)
{
    open(u"http://127.0.0.1/dir/report.pdf"_s, folder("dl"));
    form.LaterSpeedButton->click();
    TDownloadFileData &record = *added();
    EXPECT_EQ(record.SaveAs, u""_s);
    EXPECT_EQ(record.GetFileName(), u"report.pdf"_s);

    form.Execute(TAddRequest{.DownloadData = &record, .Modeless = true});
    ASSERT_EQ(form.NameEdit->text(), u""_s);
    form.StartSpeedButton->click();
    EXPECT_EQ(record.SaveAs, u""_s);
    EXPECT_EQ(record.GetFileName(), u"report.pdf"_s);
}

TEST_F(FileInfoApplyTest, GroupPropertiesKeepEachProxyAndAllowNoFolder)
{
    TDownloadFileData group(0, nullptr, &options, true);
    group.URL = GroupPropertiesURL;
    group.ProxyID = 7;
    group.SaveDir = folder("keep/");
    form.Execute(TAddRequest{.DownloadData = &group, .Modeless = true});
    form.SaveToComboBox->setEditText(u""_s);
    form.CommentEdit->setPlainText(u"for all"_s);
    form.ProxyServerComboBox->setCurrentIndex(-1);
    form.PriorityComboBox->setCurrentIndex(0);
    form.StartSpeedButton->click();

    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(group.URL, GroupPropertiesURL);
    EXPECT_EQ(group.Comment, u"for all"_s);
    EXPECT_EQ(group.Priority, PriorityHigh);
    EXPECT_EQ(group.ProxyID, -10);
    EXPECT_TRUE(list.Items.empty());
}

TEST_F(FileInfoApplyTest, ExternalDownloaderTakesLocalTorrentsAndKeepsItsRecordsWhereTheyAre)
{
    const QString torrent = folders.writeFile(u"in/film.torrent"_s, "d4:infoe");
    open(torrent, folder("dl"));
    form.StartSpeedButton->click();
    EXPECT_TRUE(messages().join(u' ').contains(u"U14111"_s)) << "without the external downloader a path is no URL";
    ASSERT_TRUE(list.Items.empty());
    form.hide();

    services.Integration.EnabledPlugins.insert(u"extdownloader.so"_s);
    open(torrent, folder("dl"));
    form.LaterSpeedButton->click();
    ASSERT_NE(added(), nullptr);
    EXPECT_EQ(added()->URL, QUrl::fromLocalFile(torrent).toString());
    EXPECT_EQ(added()->FileName, torrent);

    TDownloadFileData &record = *added();
    record.extdid = u"gid1"_s;
    record.MaxSections = 3;
    form.Execute(TAddRequest{.DownloadData = &record, .Modeless = true});
    form.URLComboBox->setEditText(u"http://127.0.0.1/other"_s);
    form.SaveToComboBox->setEditText(folder("elsewhere"));
    form.UseMaxSectionsCheckBox->setChecked(false);
    form.CommentEdit->setPlainText(u"seed it"_s);
    form.PriorityComboBox->setCurrentIndex(2);
    form.StartSpeedButton->click();
    EXPECT_EQ(record.URL, QUrl::fromLocalFile(torrent).toString());
    EXPECT_EQ(record.SaveDir, folder("dl/"));
    EXPECT_EQ(record.MaxSections, 3);
    EXPECT_EQ(record.Comment, u"seed it"_s);
    EXPECT_EQ(record.Priority, PriorityLow);
}

TEST_F(FileInfoApplyTest, ADownloadForTheExternalDownloaderShowsItsAddressAndFolderReadOnlyAndKeepsBoth)
{
    for (const QString &url : {u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"_s,
                               u"http://127.0.0.1/film.torrent"_s}) {
        SCOPED_TRACE(url.toStdString());
        TDownloadFileData record(0, nullptr, &options, false);
        record.SetURL(url);
        record.SaveDir = folder("dl/");
        form.Execute(TAddRequest{.DownloadData = &record, .Modeless = true});
        EXPECT_EQ(form.URLComboBox->currentText(), url);
        EXPECT_EQ(form.SaveToComboBox->currentText(), folder("dl/"));
        for (const QWidget *control : std::initializer_list<const QWidget *>{
                 form.URLComboBox, form.SaveToComboBox, form.ChangeDirSpeedButton, form.NameEdit})
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();

        form.CommentEdit->setPlainText(u"kept in place"_s);
        form.StartSpeedButton->click();
        EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(record.URL, url);
        EXPECT_EQ(record.SaveDir, folder("dl/"));
        EXPECT_EQ(record.Comment, u"kept in place"_s);
    }
}

TEST_F(FileInfoApplyTest, PartialFileFollowsTheChosenFolderAndNameWithoutReplacingAnything)
{
    const QString partial = folders.writeFile(u"old/part.bin.QKF"_s, "half");
    form.Execute(TAddRequest{.URL = u"http://127.0.0.1/part.bin"_s, .Modeless = true, .PartialFile = partial});
    form.SaveToComboBox->setEditText(folder("new"));
    form.NameEdit->setText(u"whole.bin"_s);
    form.LaterSpeedButton->click();
    ASSERT_NE(added(), nullptr);
    EXPECT_EQ(added()->FileName, folder("new/whole.bin"));
    EXPECT_FALSE(QFileInfo::exists(partial));
    QFile moved(folder("new/whole.bin.QKF"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "half");

    // A file already at the target stays as it is and nothing is added.
    const QString second = folders.writeFile(u"old/two.bin.QKF"_s, "mine");
    folders.writeFile(u"new/two.bin.QKF"_s, "theirs");
    form.Execute(TAddRequest{.URL = u"http://127.0.0.1/two.bin"_s, .Modeless = true, .PartialFile = second});
    form.SaveToComboBox->setEditText(folder("new"));
    form.LaterSpeedButton->click();
    EXPECT_TRUE(messages().join(u' ').contains(u"D20112"_s));
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(list.Items.size(), 1u);
}

// Names are case-sensitive here: a name or folder that differs in case only is another place.
TEST_F(FileInfoApplyTest, PartialFileFollowsANameOrFolderThatDiffersInCaseOnly)
{
    ASSERT_TRUE(QDir().mkpath(folder("OLD")));
    const struct
    {
        const char *partial, *folder, *name, *moved;
    } cases[] = {
        {"old/part.bin.QKF", "old", "Part.bin", "old/Part.bin.QKF"},
        {"old/two.bin.QKF", "OLD", "", "OLD/two.bin.QKF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.moved);
        const QString partial = folders.writeFile(QString::fromUtf8(c.partial), "half");
        form.Execute(TAddRequest{.URL = u"http://127.0.0.1/"_s + QFileInfo(partial).completeBaseName(),
                                 .Modeless = true,
                                 .PartialFile = partial});
        form.SaveToComboBox->setEditText(folder(c.folder));
        form.NameEdit->setText(QString::fromUtf8(c.name));
        form.LaterSpeedButton->click();
        EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(partial));
        QFile moved(folder(c.moved));
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), "half");
        ASSERT_NE(added(), nullptr);
        EXPECT_EQ(added()->FileName, folder(c.moved).chopped(4));
    }
}

TEST_F(FileInfoApplyTest, TypedFolderBecomesTheCategoryFolderWhenAsked)
{
    const struct
    {
        bool option;
        bool typed;
        const char *categoryFolder;
    } cases[] = {
        {true, true, "typed/"},
        {true, false, "/dl/tools/"},
        {false, true, "/dl/tools/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.option << c.typed);
        categories.FindNode(1000)->SaveTo = u"/dl/tools/"_s;
        options.UseSetLastCategoryFolderAsDefault = c.option;
        open(u"http://127.0.0.1/tool.exe"_s, u""_s);
        form.CategoryComboBoxEx->setCurrentIndex(form.CategoryComboBoxEx->findData(1000));
        form.SaveToComboBox->setEditText(u""_s);
        if (c.typed)
            QTest::keyClicks(form.SaveToComboBox->lineEdit(), folder("typed"));
        else
            form.SaveToComboBox->setEditText(folder("typed"));
        form.StartSpeedButton->click();
        ASSERT_NE(added(), nullptr);
        EXPECT_EQ(added()->SaveDir, folder("typed/"));
        const QString expected = QString::fromUtf8(c.categoryFolder);
        EXPECT_EQ(categories.FindNode(1000)->SaveTo, expected.startsWith(u'/') ? expected : folder(c.categoryFolder));
    }
}

TEST_F(FileInfoApplyTest, FormatListChoosesTheQualityAndFormatIdsAndThePlaylistKeepsItsReloadRecord)
{
    open(u"http://127.0.0.1/playlist"_s, folder("dl"));
    form.LaterSpeedButton->click();
    TDownloadFileData &playlist = *added();

    const struct
    {
        const char *checked;
        qint32 quality;
        const char *ids;
    } cases[] = {
        {"720p webm", 720, "22,"},
        {"Save as mp3", 5, "-33,"},
        {"", 1080, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.checked);
        form.Execute(TAddRequest{.URL = u"http://127.0.0.1/watch?v=x"_s, .Modeless = true,
                                 .SaveFolder = u"<rID>%1</rID>"_s.arg(playlist.ID)});
        form.SaveToComboBox->setEditText(folder("videos"));
        form.VideoQualityComboBox->clear();
        form.VideoQualityComboBox->addItem(u"1080p"_s, 1080);
        form.VideoQualityComboBox->addItem(u"720p"_s, 720);
        form.VideoQualityComboBox->addItem(u"mp3 audio"_s, 5);
        form.VideoQualityComboBox->setCurrentIndex(0);
        form.InfoYTEdit->setEnabled(true);
        const struct
        {
            const char *caption;
            int tag;
        } entries[] = {{"title", 0}, {"1080p mp4 (137)", 137}, {"720p webm", 22}, {"Save as mp3", -33}};
        for (const auto &entry : entries) {
            QAction *action = form.VideoListPopupMenu->addAction(QString::fromUtf8(entry.caption));
            action->setData(entry.tag);
            action->setCheckable(true);
            action->setChecked(qstrcmp(entry.caption, c.checked) == 0);
        }
        form.StartSpeedButton->click();
        ASSERT_NE(added(), &playlist);
        EXPECT_EQ(added()->videoq, c.quality);
        EXPECT_EQ(added()->videotids, QString::fromUtf8(c.ids));
        EXPECT_EQ(playlist.parforaddrss, u"<rID>%1</rID><savepath>%2</savepath><category>1</category>"
                                         "<videoquality>%3</videoquality>"_s.arg(playlist.ID)
                                             .arg(folder("videos/"))
                                             .arg(c.quality));
    }
}
