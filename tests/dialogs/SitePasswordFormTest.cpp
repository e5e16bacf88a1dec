// The site-rule window: how a rule's fields show and come back, and what the list refuses.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "dialogs/SitePasswordF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "fakes/BareTransfer.h"
#include "fakes/FakeMainForm.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"

using namespace Qt::StringLiterals;

namespace {

// The value must be the ID of a category that the fixture's category list loads, because the
// window's category box is expected to select it.
constexpr qint32 Programs = 21; // a category of the installed category file

// Member order matters here: the proxy, rule and category lists build their paths from
// folders.root() and the download list takes the address of options, so those two are declared
// first. The window comes last and is destroyed before everything it works on.
class SitePasswordForm : public ::testing::Test
{
protected:
    // Loads the English texts and copies over just the IDs 30600 to 30619; a caption outside that
    // range has to be added to the loop. The two proxies give the tests listed entries to choose,
    // and the lists are handed to the fake main window before any test calls Fill.
    SitePasswordForm()
    {
        options.MaxNumberSections = 5;
        options.MaxNumberSimultaneouslyDownloads = 3;
        mainForm.ProgrammOptions = &options;
        mainForm.Downloads = &downloads;
        TLanguage english;
        english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
        for (int id = 30600; id <= 30619; ++id)
            mainForm.LanguageTexts[{TLanguageSection::OtherForms, id}] = english.GetText(TLanguageSection::OtherForms, id);
        for (const char *server : {"127.0.0.1", "127.0.0.2"})
            proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, TProxyEntry{.Server = QString::fromUtf8(server)}));
        services.MainWindow.Proxies = &proxies;
        services.MainWindow.SiteRules = &rules;
        services.MainWindow.CategoryTree = &categories;
    }
    // The reference is taken before the move, since owned is null afterwards. It stays usable when
    // further downloads are added, because the list stores pointers and growing it doesn't move
    // the records.
    TDownloadFileData &addDownload(const QString &url)
    {
        auto owned = std::make_unique<TDownloadFileData>(0, &downloads, &options, false);
        TDownloadFileData &record = *owned;
        record.ID = downloads.NextID++;
        record.SetURL(url);
        record.FileName = folders.root() + u"f%1.bin"_s.arg(record.ID);
        downloads.Items.push_back(std::move(owned));
        return record;
    }
    TSitePassword &addRule(const QString &site)
    {
        EXPECT_TRUE(rules.AddSite(site, u"user"_s, u"secret"_s, {}, 0, 0, 1, 0));
        return *rules.Items.back();
    }
    QStringList messages() const { return services.MainWindow.callsStartingWith(u"ShowMessageBox"_s); }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    TDownloadFileList downloads{&options};
    TProxyList proxies{folders.root() + u"plsh.dat"_s};
    TSitePasswordList rules{folders.root() + u"1.SPL"_s};
    TMyNodeList categories{folders.root() + u"nodelist.xml"_s, QStringLiteral(TARVELO_SOURCE_DIR "/data/"),
                           folders.root()};
    TSitePasswordForm window{mainForm};
};

} // namespace

TEST_F(SitePasswordForm, ANewRuleOffersEveryDownloadHostOnceAndStartsFromThePresetHost)
{
    // The four URLs name three hosts: b.example comes twice, the second time with a port. The
    // expected list drops the port and the repeat, keeps the capital of A.example and is in
    // alphabetical order, not in that of the downloads.
    for (const char *url : {"http://b.example/1", "ftp://A.example/2", "http://b.example:8080/3", "http://c.example/4"})
        addDownload(QString::fromUtf8(url));
    // The preset has to come before Fill, which starts a new rule from it when it gets no rule to
    // edit.
    window.SetSiteText(u"b.example"_s);
    window.Fill(nullptr);
    EXPECT_EQ(window.windowTitle(), mainForm.LanguageText(TLanguageSection::OtherForms, 30601));
    QStringList offered;
    for (int i = 0; i < window.SiteComboBox->count(); ++i)
        offered << window.SiteComboBox->itemText(i);
    EXPECT_EQ(offered, (QStringList{u"A.example"_s, u"b.example"_s, u"c.example"_s}));
    EXPECT_EQ(window.SiteComboBox->currentText(), u"b.example"_s);

    window.UserEdit->setText(u"me"_s);
    window.PasswordEdit->setText(u"pw"_s);
    ASSERT_TRUE(window.OkSpeedButtonClick());
    EXPECT_EQ(window.result(), 1);
    const TSitePassword &added = *rules.Items.back();
    // No optional box was ticked, so the new rule holds the empty values: no folder, category 1 as
    // the default, and 0 for the proxy and both limits.
    EXPECT_EQ(std::tuple(added.Site, added.User, added.Password, added.SaveTo, added.NodeID, added.ProxyID,
                         added.MaxSections, added.MaxDownloads),
              std::tuple(u"b.example"_s, u"me"_s, u"pw"_s, QString(), 1, 0, 0, 0));
}

TEST_F(SitePasswordForm, TheProxyEntryStandsForNoProxyAListedOneOrTheProgramsSettings)
{
    struct Case
    {
        qint32 stored;
        int entry;
        qint32 saved;
    };
    const qint32 second = proxies.GetIDAt(1);
    // Two fixed entries precede the listed proxies, so the proxy at position 1 is entry 2 + 1 = 3,
    // and two proxies make four entries in all. The IDs 99 and -7 belong to no proxy: they show as
    // entry 0, and OK then replaces them with 0 in the rule.
    const Case cases[] = {{-1, 1, -1}, {0, 0, 0}, {second, 3, second}, {99, 0, 0}, {-7, 0, 0}};
    TSitePassword &rule = addRule(u"files.example"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        rule.ProxyID = c.stored;
        window.Fill(&rule);
        EXPECT_EQ(window.ProxyServerComboBox->count(), 4);
        EXPECT_EQ(window.ProxyServerComboBox->currentIndex(), c.entry);
        ASSERT_TRUE(window.OkSpeedButtonClick());
        EXPECT_EQ(rule.ProxyID, c.saved);
    }
}

TEST_F(SitePasswordForm, UntickedBoxesStoreNothingOfWhatTheirControlsShow)
{
    TSitePassword &rule = addRule(u"files.example"_s);
    rule.SaveTo = folders.root() + u"rule/"_s;
    rule.NodeID = Programs;
    rule.MaxSections = 2;
    rule.MaxDownloads = 4;
    window.Fill(&rule);
    EXPECT_EQ(window.windowTitle(), mainForm.LanguageText(TLanguageSection::OtherForms, 30600));
    EXPECT_TRUE(window.UseSaveToCheckBox->isChecked());
    EXPECT_EQ(window.SaveToComboBox->currentText(), rule.SaveTo);
    EXPECT_EQ(window.CategoryComboBoxEx->currentData().toInt(), Programs);
    EXPECT_EQ(window.MaxSectionsComboBox->currentText(), u"2"_s);
    EXPECT_EQ(window.MaxDownloadsComboBox->currentText(), u"4"_s);
    EXPECT_TRUE(window.CategoryComboBoxEx->itemText(0).isEmpty()) << "the default category's entry";

    // The box for the number of downloads is left ticked on purpose, so its 4 must survive while
    // the other three values are cleared.
    window.UseSaveToCheckBox->setChecked(false);
    window.UseSaveToCategoryCheckBox->setChecked(false);
    window.UseMaxSectionsCheckBox->setChecked(false);
    EXPECT_EQ(window.MaxSectionsComboBox->currentText(), u"5"_s) << "the program's own number";
    EXPECT_FALSE(window.MaxSectionsComboBox->isEnabled());
    ASSERT_TRUE(window.OkSpeedButtonClick());
    // The disabled box shows 5, yet 0 is stored. Saving the 5 would tie the rule to today's
    // program setting.
    EXPECT_EQ(std::tuple(rule.SaveTo, rule.NodeID, rule.MaxSections, rule.MaxDownloads),
              std::tuple(QString(), 1, 0, 4));

    window.Fill(&rule);
    EXPECT_FALSE(window.UseSaveToCheckBox->isChecked());
    EXPECT_FALSE(window.SaveToComboBox->isEnabled());
    EXPECT_EQ(window.MaxDownloadsComboBox->currentText(), u"4"_s);
    // With the box ticked, the category comes from the chosen entry and no longer from the
    // unticked default; entry 0 must still give 1.
    window.UseSaveToCategoryCheckBox->setChecked(true);
    window.CategoryComboBoxEx->setCurrentIndex(0);
    ASSERT_TRUE(window.OkSpeedButtonClick());
    EXPECT_EQ(rule.NodeID, 1) << "the captionless entry is the default category";
}

TEST_F(SitePasswordForm, ARefusedSiteKeepsTheWindowOpenAndTheRulesStillReachRunningDownloads)
{
    TSitePassword &ruled = addRule(u"files.example"_s);
    ruled.MaxSections = 3;
    TSitePassword &other = addRule(u"other.example"_s);
    TDownloadFileData &running = addDownload(u"http://files.example/a.bin"_s);
    // Gives the download a transfer, a source and the downloading state, so that it stands for a
    // running one when the window applies the rules.
    auto *transfer = new BareTransfer(&running.AsTransferOwner());
    running.Transfer = transfer;
    running.State = StateDownloading;
    transfer->SetSource(*running.ParsedURL, nullptr, running.FileName, 0, {}, {}, 0, false);

    window.Fill(nullptr);
    window.SiteComboBox->setEditText(QString());
    EXPECT_FALSE(window.OkSpeedButtonClick());
    EXPECT_EQ(messages().size(), 1);
    // The 3 comes from the files.example rule, whose site is the host of the running download's
    // URL.
    EXPECT_EQ(running.SiteMaxSections, 3) << "the rules were applied although nothing was stored";

    // Renaming a rule to a site that another rule holds is refused. The message count runs on from
    // the first refusal, hence 2, and the edited rule keeps its old site.
    window.Fill(&other);
    window.SiteComboBox->setEditText(u"files.example"_s);
    EXPECT_FALSE(window.OkSpeedButtonClick());
    EXPECT_EQ(messages().size(), 2);
    EXPECT_EQ(other.Site, u"other.example"_s);

    // The same taken site is accepted when entered as a new rule: no third item appears, the
    // existing rule gets the new user, and the section number chosen here is not taken over.
    window.Fill(nullptr);
    window.SiteComboBox->setEditText(u"files.example"_s);
    window.UserEdit->setText(u"new user"_s);
    window.UseMaxSectionsCheckBox->setChecked(true);
    window.MaxSectionsComboBox->setCurrentIndex(7);
    ASSERT_TRUE(window.OkSpeedButtonClick());
    EXPECT_EQ(window.result(), 1);
    EXPECT_EQ(rules.Items.size(), 2u);
    EXPECT_EQ(ruled.User, u"new user"_s);
    EXPECT_EQ(ruled.MaxSections, 3) << "a rule for a site that has one changes only its login";
}
