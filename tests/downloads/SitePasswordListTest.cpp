/*
 * Tests the list of site rules: how it is written to its scrambled file and read back, and which
 * rule an address finds. AddSite, UpdateSite, DeleteItem and SortByColumn store the list
 * themselves, so most tests change one list and then load a second one from the same path to see
 * what was kept. The file is scrambled with a seed taken from the number in its name, so reading
 * and writing must agree on that name. Tests that need message boxes, settings or dialog refreshes
 * create fake services first.
 */
#include <span>

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "support/FakeServices.h"
#include "downloads/SitePasswordList.h"
#include "foundation/ALFAVPwd.h"
#include "foundation/Language.h"
#include "foundation/Regk4z.h"

namespace {

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray sitePasswordListFileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sites come in list order, so the sorting tests can compare order as well as content.
QStringList sitesOf(const TSitePasswordList &list)
{
    QStringList sites;
    for (const auto &rule : list.Items)
        sites.append(rule->Site);
    return sites;
}

// An address and the site of the rule it finds (nullptr: none).
struct FoundSite
{
    const char *url;
    const char *site;
};

void expectFoundSites(const TSitePasswordList &list, std::span<const FoundSite> cases)
{
    for (const FoundSite &c : cases) {
        const TSitePassword *rule = list.FindForURL(QString::fromUtf8(c.url));
        // A missing rule and a nullptr site both turn into an empty string and compare equal. The
        // address is printed on failure because all cases share this line.
        EXPECT_EQ(rule ? rule->Site : QString(), QString::fromUtf8(c.site)) << c.url;
    }
}

} // namespace

class SitePasswordListTest : public ::testing::Test
{
protected:
    TestFolders folders;
    // The digits of the name matter, as the seed comes from them. The member follows folders,
    // which it needs for its path.
    QString path = folders.dataDir() + QStringLiteral("4711.SPL");
};

TEST_F(SitePasswordListTest, SavesTheLayoutAndReadsItBack)
{
    TSitePasswordList list(path);
    list.LoadFromFile();
    // The four numbers are sections, downloads, node and proxy, in that order. No save call
    // follows, because AddSite has already written the file when it returns.
    ASSERT_TRUE(list.AddSite(QStringLiteral("files.example"), QStringLiteral("ann"), QStringLiteral("pw"),
                             QStringLiteral("/home/ann/files/"), 4, 2, 7, -1));
    // This password holds a closing tag and something that looks like an entity. Written as it is,
    // it would end its element early or be changed on reading.
    ASSERT_TRUE(list.AddSite(QStringLiteral("odd.example"), QStringLiteral("bob"),
                             QStringLiteral("a</Password>&amp;b"), QString(), 0, 0, 1, 0));
    // The ampersand is escaped too, so "&amp;" becomes "&amp;amp;" and reads back exactly. The
    // Escaped mark appears only on the rule that needed it. The second rule also shows which
    // values are left out: an empty folder, zero counts, node 1 and proxy 0. NextID is 3 after two
    // rules.
    EXPECT_EQ(readScrambledFileChecked(path, list.Seed).text,
              QStringLiteral(
                  "<?xml version=\"1.0\" ?>\r\n<SitePasswordList\r\n   NextID=\"3\">\r\n"
                  " <SitePassword>\r\n         <ID>1</ID>\r\n         <Site>files.example</Site>\r\n"
                  "         <User>ann</User>\r\n         <Password>pw</Password>\r\n"
                  "         <SaveTo>/home/ann/files/</SaveTo>\r\n         <MaxSections>4</MaxSections>\r\n"
                  "         <MaxDownloads>2</MaxDownloads>\r\n         <NodeID>7</NodeID>\r\n"
                  "         <ProxyID>-1</ProxyID>\r\n </SitePassword>\r\n"
                  " <SitePassword>\r\n         <ID>2</ID>\r\n         <Site>odd.example</Site>\r\n"
                  "         <User>bob</User>\r\n"
                  "         <Password>a&lt;/Password&gt;&amp;amp;b</Password>\r\n"
                  "         <Escaped>1</Escaped>\r\n </SitePassword>\r\n</SitePasswordList>"));

    // The file holds logins, so only its owner may read or write it.
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);

    TSitePasswordList loaded(path);
    loaded.LoadFromFile();
    EXPECT_EQ(loaded.LoadStatus, TSiteRulesFileStatus::Ok);
    EXPECT_EQ(loaded.NextID, 3);
    ASSERT_EQ(loaded.GetCount(), 2);
    const TSitePassword *first = loaded.GetItem(0);
    EXPECT_EQ(first->Owner, &loaded);
    EXPECT_EQ(first->SaveTo, QStringLiteral("/home/ann/files/"));
    EXPECT_EQ(first->MaxSections, 4);
    EXPECT_EQ(first->MaxDownloads, 2);
    EXPECT_EQ(first->NodeID, 7);
    EXPECT_EQ(first->ProxyID, -1);
    EXPECT_EQ(loaded.GetItem(1)->Password, QStringLiteral("a</Password>&amp;b"));
    // The node was not written for this rule, so 1 is what a missing element reads as.
    EXPECT_EQ(loaded.GetItem(1)->NodeID, 1);
    // An index one past the end gives nullptr, so callers can test the result instead of checking
    // the range first.
    EXPECT_EQ(loaded.GetItem(2), nullptr);
}

TEST_F(SitePasswordListTest, OlderAndDamagedRulesRead)
{
    // The text is scrambled with the seed of this very path, since otherwise the list would not
    // recognise it and none of the damage would be reached. Rule 5 is sound apart from its proxy,
    // "six" is no ID, "many" is no section count, and rule 8 stands after the closing tag.
    WriteScrambledFile(
        path,
        QStringLiteral("<?xml version=\"1.0\" ?>\r\n<SitePasswordList\r\n   NextID=\"x\">\r\n"
                       " <SitePassword><ID>5</ID><Site>a.example</Site><Password>p&amp;q</Password>"
                       "<ProxyID>none</ProxyID></SitePassword>\r\n"
                       " <SitePassword><ID>six</ID><Site>b.example</Site></SitePassword>\r\n"
                       " <SitePassword><ID>7</ID><Site>c.example</Site>"
                       "<MaxSections>many</MaxSections></SitePassword>\r\n"
                       "</SitePasswordList>\r\n <SitePassword><ID>8</ID><Site>after</Site>"
                       "</SitePassword>"),
        SiteRulesSeed(path));
    TSitePasswordList list(path);
    list.LoadFromFile();
    // The next ID is 5 + 1 = 6. The rejected rules 7 and 8 do not raise it.
    EXPECT_EQ(list.NextID, 6) << "past the loaded rule 5, whatever the damaged attribute said";
    ASSERT_EQ(sitesOf(list), QStringList{QStringLiteral("a.example")});
    EXPECT_EQ(list.GetItem(0)->Password, QStringLiteral("p&amp;q"))
        << "unmarked rules hold their text verbatim";
    // An unreadable proxy falls back to 0 and the rule stays, whereas an unreadable section count
    // drops the whole rule.
    EXPECT_EQ(list.GetItem(0)->ProxyID, 0);
}

TEST_F(SitePasswordListTest, FileScrambledUnderAnotherNumberIsLeftAlone)
{
    // The number decides the seed: 4711 and 4712 differ, while the folder and blanks around the
    // digits make no difference. Moving the file to another folder therefore keeps it readable,
    // but renaming it to another number does not.
    EXPECT_NE(SiteRulesSeed(QStringLiteral("/x/4711.SPL")), SiteRulesSeed(QStringLiteral("/x/4712.spl")));
    EXPECT_EQ(SiteRulesSeed(QStringLiteral("/x/ 4711 .SPL")), SiteRulesSeed(QStringLiteral("4711.SPL")));
    WriteScrambledFile(path,
                       QStringLiteral("<?xml version=\"1.0\" ?>\r\n<SitePasswordList\r\n   NextID=\"1\">"),
                       SiteRulesSeed(QStringLiteral("4712.SPL")));
    const QByteArray before = sitePasswordListFileContent(path);

    // Loading must neither guess at the content nor write to the file. The status tells this apart
    // from a list that is simply empty.
    TSitePasswordList list(path);
    list.LoadFromFile();
    EXPECT_EQ(list.LoadStatus, TSiteRulesFileStatus::Unrecognised);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(sitePasswordListFileContent(path), before);

    // The first save needs the path, so the old file is kept under an added ".unreadable" with its
    // bytes unchanged, and the new list takes its place.
    ASSERT_TRUE(list.AddSite(QStringLiteral("new.example"), QString(), QString(), QString(), 0, 0, 1, 0));
    EXPECT_EQ(sitePasswordListFileContent(path + QStringLiteral(".unreadable")), before);
    TSitePasswordList reloaded(path);
    reloaded.LoadFromFile();
    EXPECT_EQ(sitesOf(reloaded), QStringList{QStringLiteral("new.example")});
}

TEST_F(SitePasswordListTest, DefaultFileAndIgnoredSitesSetting)
{
    TK4ZRegistry settings(QStringLiteral("Tarvelo"), false, QString());
    TSitePasswordList list{QString()};
    list.LoadFromFile();
    ASSERT_TRUE(list.AddSite(QStringLiteral("rapidgator.net"), QStringLiteral("me"), QStringLiteral("pw"),
                             QString(), 0, 0, 1, 0));
    // The list was given no path of its own and has settled on this default name. Loading from
    // that name below shows that the rule really went there.
    EXPECT_EQ(list.FileName, folders.dataDir() + QStringLiteral("12345.SPL"));
    TSitePasswordList reloaded(list.FileName);
    reloaded.LoadFromFile();
    EXPECT_EQ(sitesOf(reloaded), QStringList{QStringLiteral("rapidgator.net")});
    // No fake services exist yet, so there is no main window and the setting stays unwritten
    // although a rule was added.
    EXPECT_TRUE(settings.SettingNames().isEmpty()) << "written only for the main window";

    FakeServices services;
    // From here on a main window exists. The setting receives the site being added, not the whole
    // list: the first site is already a rule but is still absent.
    list.AddSite(QStringLiteral("nitroflare.com"), QString(), QString(), QString(), 0, 0, 1, 0);
    EXPECT_EQ(settings.ReadSetting(QStringLiteral("IgnoreURLFromSitesIfNoPOST")),
              QStringLiteral("nitroflare.com"));
    // This site already has a rule, so no second one is made, yet it still enters the setting
    // beside the one stored before.
    list.AddSite(QStringLiteral("rapidgator.net"), QString(), QString(), QString(), 0, 0, 1, 0);
    EXPECT_EQ(settings.ReadSetting(QStringLiteral("IgnoreURLFromSitesIfNoPOST")),
              QStringLiteral("rapidgator.net nitroflare.com"));
}

TEST_F(SitePasswordListTest, FindForURLMatchesHostsOnLabelBoundaries)
{
    TSitePasswordList list(path);
    list.LoadFromFile();
    for (const char *site : {"bank.example", "bank.example/files/", "*.cdn.net", "*cdn.org", "www.Host.org",
                             "files.lan:8080", "[::1]:8080", "bücher.example", "*", "www."})
        ASSERT_TRUE(list.AddSite(QString::fromUtf8(site), QString(), QString(), QString(), 0, 0, 1, 0));
    // For /files/a.zip both bank.example and bank.example/files/ fit, and the longer one wins. For
    // /filesx/a.zip the folder does not fit, so the host rule is found. The name before the @ is a
    // login and not part of the host. An encoded international host, xn--bcher-kva, finds the rule
    // written with the real letter.
    const FoundSite cases[] = {
        // The longest covering site wins; a path covers whole folders only.
        {"http://bank.example/files/a.zip", "bank.example/files/"},
        {"http://bank.example/files?list", "bank.example/files/"},
        {"http://BANK.example/other/a.zip", "bank.example"},
        {"http://bank.example/filesx/a.zip", "bank.example"},
        {"http://dl.bank.example/a.zip", "bank.example"},
        {"http://ann:pw@bank.example/a.zip", "bank.example"},
        // Other hosts that merely hold the site's text.
        {"http://evilbank.example/f.bin", nullptr},
        {"http://evil.test/dl?from=bank.example/f.bin", nullptr},
        {"http://bank.example.evil.test/f.bin", nullptr},
        {"http://evil.test/bank.example/f.bin", nullptr},
        // "*." covers the hosts under the domain; "www." the host with and without it.
        {"https://img.cdn.net/p.png", "*.cdn.net"},
        {"https://cdn.net/p.png", nullptr},
        {"http://a.cdn.org/x", "*cdn.org"},
        {"http://evilcdn.org/x", nullptr},
        {"http://host.org/x", "www.Host.org"},
        {"http://www.host.org/x", "www.Host.org"},
        // A port in the site must be the URL's.
        {"http://files.lan:8080/a", "files.lan:8080"},
        {"http://files.lan/a", nullptr},
        {"http://files.lan:8081/a", nullptr},
        {"http://[::1]:8080/a", "[::1]:8080"},
        {"http://xn--bcher-kva.example/a", "bücher.example"},
        {"ftp://elsewhere.example/x", nullptr},
        {"magnet:?xt=urn:btih:bank.example/", nullptr},
    };
    expectFoundSites(list, cases);
}

// A site written with its scheme, as the login window keeps the origin that asked, covers that origin
// alone, read back from the file as the next start reads it; a site typed without one still covers the
// hosts under it on any scheme.
TEST_F(SitePasswordListTest, ASiteWrittenAsAnOriginCoversThatOriginAlone)
{
    {
        TSitePasswordList list(path);
        list.LoadFromFile();
        // Only the first site has no scheme. It shares its host with three of the others, which
        // shows that the rules do not spill over into each other.
        for (const char *site :
             {"files.lan:8080", "https://files.lan:8443", "http://[::1]:8080", "http://bücher.example",
              "http://files.lan:99999", "ftp://files.lan:2121/pub"})
            ASSERT_TRUE(list.AddSite(QString::fromUtf8(site), QString(), QString(), QString(), 0, 0, 1, 0));
    }
    TSitePasswordList list(path);
    list.LoadFromFile();
    const FoundSite cases[] = {
        {"https://files.lan:8443/a", "https://files.lan:8443"},
        {"https://FILES.lan:8443/a", "https://files.lan:8443"},
        {"http://files.lan:8443/a", nullptr},
        {"https://dl.files.lan:8443/a", nullptr},
        {"https://files.lan/a", nullptr},
        {"http://files.lan:8080/a", "files.lan:8080"},
        {"ftp://files.lan:8080/a", "files.lan:8080"},
        {"http://dl.files.lan:8080/a", "files.lan:8080"},
        {"http://[::1]:8080/a", "http://[::1]:8080"},
        {"https://[::1]:8080/a", nullptr},
        {"http://xn--bcher-kva.example/a", "http://bücher.example"},
        {"http://bücher.example:8080/a", nullptr},
        // A port text that names no port stands for none, not for the scheme's default.
        {"http://files.lan/a", nullptr},
        {"ftp://files.lan:2121/pub/a.bin", "ftp://files.lan:2121/pub"},
        {"ftp://files.lan:2121/other/a.bin", nullptr},
    };
    expectFoundSites(list, cases);
}

TEST_F(SitePasswordListTest, AddingAnExistingSiteOnlyChangesItsLogin)
{
    TSitePasswordList list(path);
    list.LoadFromFile();
    ASSERT_TRUE(list.AddSite(QStringLiteral("a.example"), QStringLiteral("u1"), QStringLiteral("p1"),
                             QStringLiteral("/dl/"), 3, 2, 5, 4));
    // Each argument differs from the first call, so a value that was wrongly taken over would
    // show. User and password change; folder, counts and proxy stay, and NextID remains 2 because
    // no rule was added.
    ASSERT_TRUE(list.AddSite(QStringLiteral("a.example"), QStringLiteral("u2"), QStringLiteral("p2"),
                             QStringLiteral("/other/"), 9, 9, 9, 9));
    ASSERT_EQ(list.GetCount(), 1);
    const TSitePassword *rule = list.GetItem(0);
    EXPECT_EQ(rule->User, QStringLiteral("u2"));
    EXPECT_EQ(rule->Password, QStringLiteral("p2"));
    EXPECT_EQ(rule->SaveTo, QStringLiteral("/dl/"));
    EXPECT_EQ(rule->MaxSections, 3);
    EXPECT_EQ(rule->ProxyID, 4);
    EXPECT_EQ(list.NextID, 2);

    // The refusals below are reported in message boxes, so the fake window must exist to record
    // them and the language must be loaded to give their texts.
    FakeServices services;
    TLanguage language;
    ASSERT_TRUE(language.LoadFromFile(AppContext().ProgramDir + QStringLiteral("Languages/English.lng")));
    list.Language = &language;
    EXPECT_FALSE(list.AddSite(QString(), QStringLiteral("u"), QString(), QString(), 0, 0, 1, 0));
    list.AddSite(QStringLiteral("b.example"), QString(), QString(), QString(), 0, 0, 1, 0);
    // The new name belongs to another rule, so the update is refused. Two rules for one site would
    // leave it open which login applies.
    EXPECT_FALSE(list.UpdateSite(list.GetItem(1), QStringLiteral("a.example"), {}, {}, {}, 0, 0, 1, 0));
    EXPECT_FALSE(list.UpdateSite(list.GetItem(1), QString(), {}, {}, {}, 0, 0, 1, 0));
    // Three refusals give three messages, in this order. An empty name is titled "Site" when
    // adding and "Site rule" when updating.
    EXPECT_EQ(
        services.MainWindow.callsStartingWith(QStringLiteral("ShowMessageBox")),
        (QStringList{
            QStringLiteral("ShowMessageBox(0, Site, The site name is empty or not valid: , 60, OK, OK)"),
            QStringLiteral("ShowMessageBox(0, Site rule, A rule for the site a.example already "
                           "exists., 60, OK, OK)"),
            QStringLiteral("ShowMessageBox(0, Site rule, The site name is empty or not valid: , 60, "
                           "OK, OK)")}));
    // A rule may keep its own name: the check for duplicates must not count the rule being edited,
    // or no other value could be changed.
    ASSERT_TRUE(list.UpdateSite(list.GetItem(1), QStringLiteral("b.example"), QStringLiteral("u"), {}, {}, 2,
                                0, 1, 0));
    EXPECT_EQ(list.GetItem(1)->MaxSections, 2);

    // Rule a.example goes, and the reload shows that deleting writes the file without a separate
    // save.
    list.DeleteItem(0);
    TSitePasswordList reloaded(path);
    reloaded.LoadFromFile();
    EXPECT_EQ(sitesOf(reloaded), QStringList{QStringLiteral("b.example")});
}

TEST_F(SitePasswordListTest, SortingTheSameColumnAgainReverses)
{
    FakeServices services;
    TSitePasswordList list(path);
    list.LoadFromFile();
    list.AddSite(QStringLiteral("b.example"), QString(), QString(), QString(), 10, 0, 1, 0);
    list.AddSite(QStringLiteral("c.example"), QString(), QString(), QString(), 2, 0, 1, 0);
    list.AddSite(QStringLiteral("a.example"), QString(), QString(), QString(), 7, 0, 1, 0);
    list.SortByColumn(0);
    EXPECT_EQ(sitesOf(list), (QStringList{QStringLiteral("a.example"), QStringLiteral("b.example"),
                                          QStringLiteral("c.example")}));
    // Column 0 in reverse is kept as -1; a plain 0 could not carry the direction.
    list.SortByColumn(0);
    EXPECT_EQ(list.SortKey, -1);
    EXPECT_EQ(sitesOf(list), (QStringList{QStringLiteral("c.example"), QStringLiteral("b.example"),
                                          QStringLiteral("a.example")}));
    // The counts are 2, 7 and 10, so the order is c, a, b. Compared as text, "10" would come
    // before "2" and put b first. A new column also starts ascending, although the last sort was
    // reversed.
    list.SortByColumn(5); // sections, compared as numbers
    EXPECT_EQ(sitesOf(list), (QStringList{QStringLiteral("c.example"), QStringLiteral("a.example"),
                                          QStringLiteral("b.example")}));
    TSitePasswordList reloaded(path);
    reloaded.LoadFromFile();
    EXPECT_EQ(sitesOf(reloaded), sitesOf(list));
    // The last rule is b.example, which was added first. Its ID is still 1, so sorting moves rules
    // without renumbering them.
    EXPECT_EQ(reloaded.GetItem(2)->ID, 1);
    // The three refreshes match the three sorts.
    EXPECT_EQ(services.Dialogs.callsStartingWith(QStringLiteral("RefreshSiteList")).size(), 3);
}
