#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTabWidget>
#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "dialogs/FileInfoF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "fakes/FakeMainForm.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "widgets/HandOverValues.h"

using namespace Qt::StringLiterals;

class FileInfoFillTest : public ::testing::Test
{
protected:
    FileInfoFillTest()
    {
        mainForm.ProgrammOptions = &options;
        options.DefaultSaveFolder = folders.root() + u"dl/"_s;
        options.UseSubFolderType = 1;
        mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30300}] = u"Add download"_s;
        categories.AddNode(1000, 2, 2, u"Tools"_s, u"/dl/tools/"_s, u"EXE 'tools\\.example\\.org/'"_s, 0, 0);
        services.MainWindow.CategoryTree = &categories;
        services.MainWindow.SiteRules = &rules;
    }
    TFillResult fill(const QString &url, const QString &tags = {})
    {
        form.OptionsText = tags;
        return form.Fill(TAddRequest{.URL = url});
    }
    QString url() const { return form.URLComboBox->currentText(); }
    QString folder() const { return form.SaveToComboBox->currentText(); }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    TMyNodeList categories{folders.root() + u"nodelist.xml"_s, QStringLiteral(TARVELO_SOURCE_DIR "/data/"),
                           u"/dl/"_s};
    TSitePasswordList rules{folders.root() + u"rules.spl"_s};
    TFileInfoForm form{mainForm};
};

TEST_F(FileInfoFillTest, URLMarkersAreRemovedAndRecorded)
{
    struct Case
    {
        const char *given;
        const char *shown;
        const char *hint;
        bool downloadSuffix;
    };
    const Case cases[] = {
        {"http://h.example/a.zip.download", "http://h.example/a.zip", "", true},
        {"http://h.example/a.download.zip", "http://h.example/a.download.zip", "", false},
        {"http://h.example/v?qkvq=720", "http://h.example/v", "720", false},
        {"http://h.example/v?qkvq=720&b=2", "http://h.example/v?b=2", "720", false},
        {"http://h.example/v?a=1&qkvq=480", "http://h.example/v?a=1", "480", false},
        {"http://h.example/v?a=1&qkvq=480&b=2", "http://h.example/v?a=1&b=2", "480", false},
        {"http://h.example/f.zip?download=qk&a=1", "http://h.example/f.zip?a=1", "", false},
        {"http://h.example/f.zip?download=qk", "http://h.example/f.zip", "", false},
        {"http://h.example/f.zip?a=1&download=qk", "http://h.example/f.zip?a=1", "", false},
        {"http://r.example/go?to=http%3A%2F%2Fh.example%2Ff%20g.zip", "http://r.example/go?to=http://h.example/f g.zip",
         "", false},
        {"magnet:?xt=urn:btih:abc&tr=udp%3A%2F%2Ft.example", "magnet:?xt=urn:btih:abc&tr=udp%3A%2F%2Ft.example", "",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        fill(QLatin1String(c.given));
        EXPECT_EQ(url(), QLatin1String(c.shown));
        EXPECT_EQ(form.LastURLText, QLatin1String(c.shown));
        EXPECT_EQ(form.FormatHint, QLatin1String(c.hint));
        EXPECT_EQ(form.DownloadSuffix, c.downloadSuffix);
    }
    mainForm.DownloadSuffixPending = true;
    fill(u"http://h.example/b.zip"_s);
    EXPECT_TRUE(form.DownloadSuffix);
    EXPECT_FALSE(mainForm.DownloadSuffixPending);
}

// An address holding an escaped one is shown decoded, but its login keeps its own escapes: the box shows
// no part of the password and the download gets it whole.
TEST_F(FileInfoFillTest, DecodingAnEscapedAddressLeavesItsLoginWhole)
{
    fill(u"http://ann:s3%2Fcret@127.0.0.1/a.zip?u=http%3A%2F%2Fx%2Fy"_s);
    EXPECT_EQ(url(), u"http://ann@127.0.0.1/a.zip?u=http://x/y"_s);
    EXPECT_EQ(form.mainURL(), u"http://ann:s3%2Fcret@127.0.0.1/a.zip?u=http://x/y"_s);
}

TEST_F(FileInfoFillTest, OptionTagsOfTheWindowFillTheArgumentsOnce)
{
    fill(QString(), u"<url>http://t.example/a.zip</url> <referer>http://t.example/</referer> "
                    "<description>From tags</description> <filename>b.zip</filename>"_s);
    EXPECT_EQ(url(), u"http://t.example/a.zip");
    EXPECT_EQ(form.RefererEdit->text(), u"http://t.example/");
    EXPECT_EQ(form.CommentEdit->toPlainText(), u"From tags");
    EXPECT_EQ(form.NameEdit->text(), u"b.zip");
    EXPECT_EQ(form.NameEditTag, 1);
    EXPECT_TRUE(form.LowerPanelOpen());
    EXPECT_TRUE(form.OptionsText.isEmpty());

    fill(u"http://given.example/c.zip"_s, u"<url>http://t.example/a.zip</url>"_s);
    EXPECT_EQ(url(), u"http://given.example/c.zip");
}

// A name from the address, from a link's tags or handed over with the address shows a character that cannot
// be seen or turns the text around it as its escapes, so "report<RLO>fdp.exe" never reads as a document.
TEST_F(FileInfoFillTest, NamesFromOutsideShowHiddenCharactersEscapedInTheNameBox)
{
    fill(QString(), u"<url>http://t.example/a.zip</url> <filename>report\u202Efdp.exe</filename>"_s);
    EXPECT_EQ(form.NameEdit->text(), u"report%E2%80%AEfdp.exe");
    fill(u"http://h.example/%C3%A9t%E2%80%8F%C3%A9%20x.zip"_s);
    EXPECT_EQ(form.NameEdit->text(), u"\u00e9t%E2%80%8F\u00e9 x.zip");
    TAddRequest handed{.URL = u"http://h.example/get"_s};
    handed.FileName = u"a\u200Bb.exe"_s;
    form.Fill(handed);
    EXPECT_EQ(form.NameEdit->text(), u"a%E2%80%8Bb.exe");
}

TEST_F(FileInfoFillTest, HeaderValuesWithLineBreaksAndPortalReferersAreDropped)
{
    SetupPortalSite(QString(), false);
    const QString portalReferer = u"https://"_s + PortalSite().PortalHost + u"/page"_s;
    struct Case
    {
        QString referer;
        bool kept;
    };
    const Case cases[] = {
        {u"http://r.example/"_s, true},
        {u"http://r.example/\r\nX-Evil: 1"_s, false},
        {portalReferer, PortalSite().PortalHost.isEmpty()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.referer));
        form.Fill(TAddRequest{.URL = u"http://h.example/a.zip"_s, .Referer = c.referer,
                              .Cookies = u"a=1\nb=2"_s});
        EXPECT_EQ(form.RefererEdit->text(), c.kept ? c.referer : QString());
        EXPECT_TRUE(form.Cookies.isEmpty());
    }
}

TEST_F(FileInfoFillTest, AnEmptyURLTakesAUsableClipboardText)
{
    const QString torrent = folders.writeFile(u"files/a b.torrent"_s, "d4:infoe");
    struct Case
    {
        QString clipboard;
        QString shown;
    };
    const Case cases[] = {
        {u"  http://clip.example/a.zip "_s, u"http://clip.example/a.zip"_s},
        {u"not an address"_s, QString()},
        {torrent, QUrl::fromLocalFile(torrent).toString()},
        {folders.root() + u"files/missing.torrent"_s, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.clipboard));
        services.MainWindow.Clipboard = c.clipboard;
        fill(QString());
        EXPECT_EQ(url(), c.shown);
    }
    EXPECT_TRUE(url().isEmpty());
    services.MainWindow.Clipboard = u"http://clip.example/a.zip"_s;
    TDownloadFileData record(0, nullptr, &options, false);
    form.Fill(TAddRequest{.DownloadData = &record});
    EXPECT_TRUE(url().isEmpty());
}

TEST_F(FileInfoFillTest, FolderHistoryDropsMissingFoldersOnlyOnTheFirstFillingAfterStart)
{
    const QString kept = folders.root() + u"kept/"_s;
    QDir().mkpath(kept);
    const QString gone = folders.root() + u"gone/"_s;
    folders.writeFile(QString(AppContext().TempDir).remove(0, folders.root().size()) + u"SaveToComboBox.hnt"_s,
                      (kept + u'\n' + gone + u'\n').toUtf8());
    const auto history = [this] {
        QStringList items;
        for (int i = 0; i < form.SaveToComboBox->count(); ++i)
            items.append(form.SaveToComboBox->itemText(i));
        return items;
    };
    fill(u"http://h.example/a.zip"_s);
    EXPECT_EQ(history(), QStringList{kept});
    EXPECT_FALSE(mainForm.FirstFolderHistoryLoad);
    fill(u"http://h.example/a.zip"_s);
    EXPECT_EQ(history(), (QStringList{kept, gone}));
}

TEST_F(FileInfoFillTest, CategoryAndFolderRulesInTheirOrder)
{
    const QString base = options.DefaultSaveFolder;
    QDir().mkpath(base + u"www.kept.example"_s);
    struct Case
    {
        const char *what;
        int subFolderType;
        QString url;
        QString tags;
        qint32 category;
        QString folder;
    };
    const Case cases[] = {
        {"URL mask", 1, u"http://tools.example.org/get?id=1"_s, {}, 1000, u"/dl/tools/"_s},
        {"extension", 1, u"http://h.example/setup.exe"_s, {}, 21, categories.FindNode(21)->SaveTo},
        {"tag extension", 1, u"http://h.example/get?id=2"_s, u"<fileExtension>zip</fileExtension>"_s, 22,
         categories.FindNode(22)->SaveTo},
        {"category tag beats the mask", 1, u"http://tools.example.org/a.exe"_s, u"<category>23</category>"_s, 23,
         categories.FindNode(23)->SaveTo},
        {"savepath beats the rules", 1, u"http://tools.example.org/a.exe"_s, u"<savepath> /own/ </savepath>"_s, 1,
         u"/own/"_s},
        {"dated", 2, u"http://h.example/a.bin"_s, {}, 1, DatedSubfolder(base, u"yyyy_mm_dd"_s)},
        {"path with host", 4, u"http://www.h.example/pub/x/a.bin"_s, {}, 1, base + u"h.example/pub/x/"_s},
        {"host", 5, u"http://www.h.example/pub/a.bin"_s, {}, 1, base + u"h.example/"_s},
        {"existing www. folder", 5, u"http://www.kept.example/a.bin"_s, {}, 1, base + u"www.kept.example/"_s},
        {"no URL", 1, {}, {}, 1, base},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        options.UseSubFolderType = c.subFolderType;
        fill(c.url, c.tags);
        EXPECT_EQ(form.SelectedCategoryID(), c.category);
        EXPECT_EQ(folder(), c.folder);
        EXPECT_EQ(form.InitialSaveTo, c.folder);
    }
}

TEST_F(FileInfoFillTest, WithNothingChosenTheShownCategoryIsTaken)
{
    mainForm.ShownCategory = 1000;
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        options.UseSubFolderType = type;
        fill(u"http://h.example/page"_s);
        EXPECT_EQ(form.SelectedCategoryID(), 1000);
        if (type == 2)
            EXPECT_EQ(folder(), DatedSubfolder(options.DefaultSaveFolder, u"yyyy_mm_dd"_s));
        else
            EXPECT_EQ(folder(), u"/dl/tools/");
    }
    form.Fill(TAddRequest{.URL = u"http://h.example/page"_s, .SaveFolder = u"/given/"_s});
    EXPECT_EQ(form.SelectedCategoryID(), 1);
}

TEST_F(FileInfoFillTest, ASiteRuleOfTheURLWinsOverTheCategoryRules)
{
    rules.AddSite(u"files.example.org"_s, {}, {}, u"/site/"_s, 0, 0, 21, 0);
    fill(u"http://files.example.org/a.zip"_s);
    EXPECT_EQ(form.SelectedCategoryID(), 21);
    EXPECT_EQ(folder(), u"/site/");
}

TEST_F(FileInfoFillTest, ATypedOrPickedAddressTakesTheCategoryItWouldBeHandedWith)
{
    QGuiApplication::clipboard()->clear();
    const QString archive = u"http://h.example/pack.zip"_s;
    fill(archive);
    const qint32 handed = form.SelectedCategoryID();
    const QString handedFolder = folder();
    ASSERT_EQ(handed, 22);

    const auto type = [this](const QString &text) {
        form.URLComboBox->lineEdit()->clear();
        QTest::keyClicks(form.URLComboBox->lineEdit(), text);
    };
    fill({});
    ASSERT_EQ(form.SelectedCategoryID(), 1);
    type(archive);
    EXPECT_EQ(form.SelectedCategoryID(), handed);
    EXPECT_EQ(folder(), handedFolder);
    // Typing on to an address without a category gives the window's own category back.
    QTest::keyClicks(form.URLComboBox->lineEdit(), u".txt"_s);
    EXPECT_EQ(form.SelectedCategoryID(), 1);
    EXPECT_EQ(folder(), options.DefaultSaveFolder);

    // An address picked from the history is taken the same way.
    fill({});
    form.URLComboBox->addItem(archive);
    form.URLComboBox->setCurrentIndex(form.URLComboBox->count() - 1);
    emit form.URLComboBox->activated(form.URLComboBox->currentIndex());
    EXPECT_EQ(form.SelectedCategoryID(), handed);

    // A category picked by hand stays whatever is typed after it.
    fill({});
    form.SelectCategory(1000);
    form.CategoryComboBoxExChange(true);
    type(archive);
    EXPECT_EQ(form.SelectedCategoryID(), 1000);

    // A site rule still has the last word.
    rules.AddSite(u"files.example.org"_s, {}, {}, u"/site/"_s, 0, 0, 21, 0);
    fill({});
    type(u"http://files.example.org/a.zip"_s);
    EXPECT_EQ(form.SelectedCategoryID(), 21);
    EXPECT_EQ(folder(), u"/site/");
}

TEST_F(FileInfoFillTest, PropertiesFillFromTheRecord)
{
    mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30301}] = u"Properties"_s;
    mainForm.LanguageTexts[{TLanguageSection::GeneralMessages, 13011}] = u"OK"_s;
    TDownloadFileData record(0, nullptr, &options, false);
    record.SetURL(u"http://h.example/a.zip"_s);
    record.NodeID = 22;
    record.SaveDir = u"/saved/"_s;
    record.Comment = u"note"_s;
    record.SaveAs = u"b.zip"_s;
    record.UseLogin = LoginGiven;
    record.User = u"u"_s;
    record.FTPSSLType = 3;
    struct Case
    {
        quint8 priority;
        int entry;
        qint32 stodt;
        bool optOutEnabled;
        bool optOutChecked;
    };
    const Case cases[] = {{0, 1, -1, false, false}, {1, 0, 2, true, true}, {3, 2, 0, true, false},
                          {2, -1, 5, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.priority);
        record.Priority = c.priority;
        record.stodt = c.stodt;
        EXPECT_EQ(form.Fill(TAddRequest{.DownloadData = &record, .Modeless = true}), TFillResult::Show);
        EXPECT_EQ(form.PriorityComboBox->currentIndex(), c.entry);
        EXPECT_EQ(form.DontSendToQKTopCheckBox->isEnabledTo(form.AdditionalPageControl), c.optOutEnabled);
        EXPECT_EQ(form.DontSendToQKTopCheckBox->isChecked(), c.optOutChecked);
    }
    EXPECT_EQ(url(), u"http://h.example/a.zip");
    EXPECT_EQ(form.SelectedCategoryID(), 22);
    EXPECT_EQ(folder(), u"/saved/");
    EXPECT_EQ(form.CommentEdit->toPlainText(), u"note");
    EXPECT_EQ(form.NameEdit->text(), u"b.zip");
    EXPECT_TRUE(form.LoginCheckBox->isChecked());
    EXPECT_EQ(form.FTPoverSSLComboBox->currentIndex(), 2);
    EXPECT_EQ(form.StartSpeedButton->text(), u"OK");
    EXPECT_EQ(form.windowTitle(), u"Properties - b.zip");
    EXPECT_TRUE(form.URLComboBox->isEnabled());
    EXPECT_FALSE(form.UseAutoGetSizeCheckBox->isEnabled());
}

TEST_F(FileInfoFillTest, GroupPropertiesDisableURLNameAndMirrors)
{
    mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30302}] = u"Group"_s;
    TDownloadFileData group(0, nullptr, &options, false);
    group.SetURL(GroupPropertiesURL);
    form.Fill(TAddRequest{.DownloadData = &group});
    EXPECT_TRUE(form.GroupMode);
    EXPECT_FALSE(form.URLComboBox->isEnabled());
    EXPECT_FALSE(form.NameEdit->isEnabled());
    EXPECT_FALSE(form.MirrorsTabSheet->isEnabled());
    EXPECT_EQ(form.windowTitle(), u"Group");

    form.Fill(TAddRequest{.URL = u"http://h.example/a.zip"_s});
    EXPECT_FALSE(form.GroupMode);
    EXPECT_TRUE(form.URLComboBox->isEnabled());
    EXPECT_TRUE(form.NameEdit->isEnabledTo(form.AdditionalPageControl));
}

TEST_F(FileInfoFillTest, SilentAddsApplyWithoutShowing)
{
    struct Case
    {
        const char *what;
        TAddRequest request;
        QString tags;
        bool showAddDialog;
        TFillResult result;
    };
    const Case cases[] = {
        {"hidden tag", {.URL = u"http://h.example/a.zip"_s}, u"<hidden>1</hidden>"_s, true, TFillResult::ApplySilently},
        {"forced", {.URL = u"http://h.example/a.zip"_s, .ForceSilent = true}, {}, true, TFillResult::ApplySilently},
        {"silent, dialog off", {.SilentAdd = true, .URL = u"http://h.example/a.zip"_s}, {}, false,
         TFillResult::ApplySilently},
        {"silent, dialog on", {.SilentAdd = true, .URL = u"http://h.example/a.zip"_s}, {}, true, TFillResult::Show},
        {"apply now", {.URL = u"http://h.example/b.zip"_s, .ApplyNow = true}, {}, true, TFillResult::ApplyNow},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        options.IShowAddDialog = c.showAddDialog;
        form.OptionsText = c.tags;
        EXPECT_EQ(form.Fill(c.request), c.result);
    }
    options.IShowAddDialog = true;
    form.OptionsText = u"<start>0</start>"_s;
    EXPECT_EQ(form.Execute(TAddRequest{.URL = u"http://h.example/a.zip"_s, .ForceSilent = true}), 0);
    EXPECT_FALSE(form.SilentStart);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(FileInfoFillTest, ApplyNowKeepsTheChoicesAndTakesTheNewValues)
{
    options.UseSubFolderType = 4;
    fill(u"http://h.example/one/a.zip"_s);
    form.SelectCategory(22);
    form.Fill(TAddRequest{.URL = u" http://h.example/two/b.zip "_s, .Comment = u"second"_s, .ApplyNow = true});
    EXPECT_EQ(url(), u"http://h.example/two/b.zip");
    EXPECT_EQ(folder(), options.DefaultSaveFolder + u"h.example/two/"_s);
    EXPECT_EQ(form.SelectedCategoryID(), 22);
    EXPECT_EQ(form.CommentEdit->toPlainText(), u"second");
    EXPECT_TRUE(form.ReportFolderFailure);

    options.UseSubFolderType = 0;
    form.Fill(TAddRequest{.URL = u"http://h.example/%C3%A9t%C3%A9.zip"_s, .ApplyNow = true,
                          .SaveFolder = u"/given/"_s});
    EXPECT_EQ(folder(), u"/given/");
    EXPECT_EQ(form.NameEdit->text(), u"\u00e9t\u00e9.zip");
    EXPECT_FALSE(form.ReportFolderFailure);
}

TEST_F(FileInfoFillTest, ShownWindowIsCentredOnceAndOffsetEveryTime)
{
    form.Fill(TAddRequest{.URL = u"http://h.example/a.zip"_s, .Modeless = true, .OffsetPx = 30});
    const QPoint first = form.pos();
    const QRect screen = form.screen()->geometry();
    EXPECT_EQ(first.x() - 30, screen.left() + std::lround(screen.width() / 2.0 - form.frameGeometry().width() / 2.0));
    EXPECT_EQ(first.y() - 30,
              screen.top() + std::lround(screen.height() / 2.0 - form.frameGeometry().height() / 2.0) - 10);
    form.Fill(TAddRequest{.URL = u"http://h.example/a.zip"_s, .Modeless = true, .OffsetPx = 30});
    EXPECT_EQ(form.pos(), first + QPoint(30, 30));
    EXPECT_TRUE(form.Centred);
}

TEST_F(FileInfoFillTest, ACancelledModalWindowAnswersTwoAndACaptionNamesTheFile)
{
    fill(u"http://h.example/tool.exe"_s);
    EXPECT_EQ(form.windowTitle(), u"Add download - tool.exe");
    form.show();
    form.close();
    EXPECT_EQ(form.result(), 2);
    EXPECT_TRUE(form.Closed);
}

TEST_F(FileInfoFillTest, HandedOverValuesAreTakenOnceAndNeverStored)
{
    THandOverValues &values = mainForm.Values;
    struct Case
    {
        const char *what;
        QString postURL;
        QString tags;
        QString windowTags;
        QString postData;
        bool optionsLeft;
    };
    const QString url = u"http://h.example/form"_s;
    const Case cases[] = {
        {"same URL", url, {}, {}, u"a=1"_s, false},
        {"other URL", u"http://h.example/other"_s, {}, {}, QString(), false},
        {"post tag", {}, u"<post>b=2</post>"_s, {}, u"b=2"_s, false},
        {"window's own tags", url, {}, u"<comment>x</comment>"_s, u"a=1"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        values.SetValue(u"PostURL"_s, c.postURL);
        values.SetValue(u"PostData"_s, c.postURL.isEmpty() ? QString() : u"a=1"_s);
        values.SetValue(u"AddingURLOptions"_s, c.tags.isEmpty() ? u"<referer>http://r.example/</referer>"_s : c.tags);
        form.OptionsText = c.windowTags;
        form.Fill(TAddRequest{.URL = url, .UsePostData = true});
        EXPECT_EQ(form.PostData, c.postData);
        EXPECT_TRUE(values.Value(u"PostURL"_s).isEmpty());
        EXPECT_TRUE(values.Value(u"PostData"_s).isEmpty());
        EXPECT_EQ(values.Value(u"AddingURLOptions"_s).isEmpty(), !c.optionsLeft);
        EXPECT_EQ(form.RefererEdit->text().isEmpty(), !c.tags.isEmpty() || !c.windowTags.isEmpty());
    }
    const QStringList stored = AppSettingsStore().SettingNames();
    for (const char *name : {"PostURL", "PostData", "AddingURLOptions"})
        EXPECT_FALSE(stored.contains(QLatin1String(name), Qt::CaseInsensitive)) << name;
}

TEST_F(FileInfoFillTest, WithoutTakingThePostBodyTheHandedOverBodyStays)
{
    mainForm.Values.SetValue(u"PostURL"_s, u"http://h.example/form"_s);
    mainForm.Values.SetValue(u"PostData"_s, u"a=1"_s);
    form.Fill(TAddRequest{.URL = u"http://h.example/form"_s});
    EXPECT_TRUE(form.PostData.isEmpty());
    EXPECT_EQ(mainForm.Values.Value(u"PostData"_s), u"a=1");
}
