#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "dialogs/OptionsF.h"
#include "fakes/FakeMainForm.h"
#include "foundation/Language.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"

using namespace Qt::StringLiterals;

namespace {

const QString expandedSetting = QStringLiteral("OptExpanded");

class FakeOptionsHost final : public IOptionsHost
{
public:
    int LastPage = 0;
    TK4ZRegistry Store{QStringLiteral("Tarvelo"), false, QString()};
    TLanguage Language;
    bool HasLanguage = true;
    QStringList PluginOptionsShown;

    int ShownLastOptionsPage() const override { return LastPage; }
    void SetShownLastOptionsPage(int page) override { LastPage = page; }
    TK4ZRegistry &SettingsStore() override { return Store; }
    const TLanguage *CurrentLanguage() const override { return HasLanguage ? &Language : nullptr; }
    void ShowEnabledPluginOptions(const QString &fileName) override { PluginOptionsShown.append(fileName); }
};

class OptionsFormTest : public ::testing::Test
{
protected:
    OptionsFormTest()
    {
        mainForm.ProgrammOptions = &options;
        TLanguage english;
        english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
        for (int id = 15000; id < 15600; ++id)
            mainForm.LanguageTexts[{TLanguageSection::OptionsForm, id}] = english.GetText(TLanguageSection::OptionsForm, id);
        for (int id : {13011, 13014, 13015, 13016})
            mainForm.LanguageTexts[{TLanguageSection::GeneralMessages, id}] =
                english.GetText(TLanguageSection::GeneralMessages, id);
    }

    // Opens the window on startPage; user acts on it once it is shown modally, then it is cancelled
    // unless user closed it.
    void execute(int startPage, const std::function<void(TOptionsForm &)> &user)
    {
        TOptionsForm form(mainForm, host, &owner);
        QTimer::singleShot(0, &form, [&] {
            user(form);
            if (form.isVisible())
                form.CancelSpeedButton->click();
        });
        form.Execute(options, startPage);
    }

    static QStringList expansion(const TOptionsForm &form)
    {
        QStringList expanded;
        for (int page = 0; page < form.Nodes.size(); ++page) {
            if (form.Nodes[page]->isExpanded())
                expanded.append(QString::number(page));
        }
        return expanded;
    }

    TestFolders folders;
    TProgrammOptions options;
    FakeMainForm mainForm;
    FakeOptionsHost host;
    QWidget owner;
};

} // namespace

TEST_F(OptionsFormTest, TheTreeHoldsEveryPageUnderItsParentAndFollowsThePageShown)
{
    TOptionsForm form(mainForm, host, &owner);
    ASSERT_EQ(form.Nodes.size(), 22);
    ASSERT_EQ(form.OptionsPageControl->count(), 22);
    EXPECT_EQ(form.TreeView->topLevelItemCount(), 10);
    const std::map<int, QList<int>> children = {
        {0, {1}}, {2, {3, 4}}, {5, {6, 7, 8}}, {10, {11}}, {14, {15, 16, 17}}, {18, {19, 20}}};
    for (const auto &[parent, pages] : children) {
        ASSERT_EQ(form.Nodes[parent]->childCount(), pages.size()) << parent;
        for (int page : pages)
            EXPECT_EQ(form.Nodes[page]->parent(), form.Nodes[parent]) << page;
    }
    EXPECT_EQ(form.Nodes[9]->parent(), nullptr);
    EXPECT_EQ(form.Nodes[21]->parent(), nullptr);

    form.TreeView->setCurrentItem(form.Nodes[16]);
    EXPECT_EQ(form.OptionsPageControl->currentWidget()->objectName(), u"SoundsTabSheet");
    EXPECT_EQ(form.CaptionPanel->text(), u" Sounds");
    EXPECT_EQ(form.Nodes[16]->text(0), u"Sounds");
    form.OptionsPageControl->setCurrentIndex(9);
    EXPECT_EQ(form.TreeView->currentItem(), form.Nodes[9]);
    EXPECT_EQ(form.CaptionPanel->text(), u" Proxy servers");
    EXPECT_EQ(form.Nodes[20]->text(0), QStringLiteral("%1 top downloads").arg(PortalSite().PortalShortName));
    EXPECT_EQ(form.windowTitle(), u"Settings");
    EXPECT_EQ(form.HelpSpeedButton->text(), u"Help");
}

TEST_F(OptionsFormTest, WithoutALanguageTheDesignedTextsStay)
{
    host.HasLanguage = false;
    TOptionsForm form(mainForm, host, &owner);
    EXPECT_TRUE(form.windowTitle().isEmpty());
    EXPECT_TRUE(form.Nodes[0]->text(0).isEmpty());
}

TEST_F(OptionsFormTest, TheStoredExpansionIsHonouredOnlyWhenItFitsTheTree)
{
    const QStringList designed = {"0", "2", "5"};
    struct Case
    {
        const char *stored;
        QStringList expanded;
    };
    const Case cases[] = {
        {"", designed},
        {"abc", designed},
        {"000000000000000000001", designed}, // 21 characters
        {"1x00000000000010009020", {"0", "14", "18", "20"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        host.Store.WriteSetting(expandedSetting, QLatin1String(c.stored));
        QStringList expanded;
        execute(-1, [&](TOptionsForm &form) { expanded = expansion(form); });
        EXPECT_EQ(expanded, c.expanded);
    }
}

TEST_F(OptionsFormTest, TheStartPageAndTheClosingStateFollowThePageShownLast)
{
    struct Case
    {
        int lastPage;
        int startPage;
        int movedTo; // -1: stays
        int shown;
        bool written;
    };
    const Case cases[] = {
        {0, -1, -1, 0, true},   {-3, -1, -1, 0, true}, {4, -1, -1, 4, true},  {30, -1, -1, 0, true},
        {4, 11, -1, 11, false}, {4, 11, 12, 11, true}, {4, 40, -1, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lastPage << " " << c.startPage << " " << c.movedTo);
        host.Store.WriteSetting(expandedSetting, QString());
        host.LastPage = c.lastPage;
        int shown = -1;
        execute(c.startPage, [&](TOptionsForm &form) {
            shown = form.ActivePage();
            if (c.movedTo >= 0)
                form.TreeView->setCurrentItem(form.Nodes[c.movedTo]);
        });
        EXPECT_EQ(shown, c.shown);
        const int closedOn = c.movedTo >= 0 ? c.movedTo : c.shown;
        EXPECT_EQ(host.LastPage, c.written ? closedOn : c.lastPage);
        const QString stored = host.Store.ReadSetting(expandedSetting);
        // Showing a page under a collapsed node opens that node.
        const QString expected = c.startPage == 11 ? u"1010010000100000000000"_s : u"1010010000000000000000"_s;
        EXPECT_EQ(stored, c.written ? expected : QString());
    }
}

TEST_F(OptionsFormTest, EscapeAndF1WorkFromAnyControlAndHelpFollowsThePage)
{
    struct Case
    {
        int page;
        bool foreignUI;
        QString topic;
    };
    const Case cases[] = {
        {0, false, "settings_general.htm"},
        {19, false, "settings_ftpex.htm"},
        {20, false, "settings_qktop.htm"},
        {20, true, "settings_vaqtop.htm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        host.Language.ForeignUI = c.foreignUI;
        mainForm.Calls.clear();
        bool closedByEscape = false;
        execute(c.page, [&](TOptionsForm &form) {
            QTest::keyClick(form.TreeView, Qt::Key_F1);
            QTest::keyClick(form.ApplySpeedButton, Qt::Key_F1);
            QTest::keyClick(form.HelpSpeedButton, Qt::Key_Escape);
            closedByEscape = !form.isVisible();
        });
        EXPECT_EQ(mainForm.Calls, QStringList(2, QStringLiteral("ShowHelpTopic(%1)").arg(c.topic)));
        EXPECT_TRUE(closedByEscape);
    }
}

TEST_F(OptionsFormTest, ApplyIsEnabledOnlyByAChangeAndOkCloses)
{
    bool enabledAtOpen = true, enabledByChange = false, enabledAfterApply = true, closedByOk = false;
    execute(-1, [&](TOptionsForm &form) {
        enabledAtOpen = form.ApplySpeedButton->isEnabled();
        form.ApplyBtnStateChange();
        enabledByChange = form.ApplySpeedButton->isEnabled();
        form.ApplySpeedButton->click();
        enabledAfterApply = form.ApplySpeedButton->isEnabled();
        form.OkSpeedButton->click();
        closedByOk = !form.isVisible();
    });
    EXPECT_FALSE(enabledAtOpen);
    EXPECT_TRUE(enabledByChange);
    EXPECT_FALSE(enabledAfterApply);
    EXPECT_TRUE(closedByOk);
}

TEST_F(OptionsFormTest, TheVideoServicesPageOpensThePluginsSettingsOnlyOnceTheWindowIsShown)
{
    execute(7, [&](TOptionsForm &form) {
        EXPECT_TRUE(host.PluginOptionsShown.isEmpty());
        form.TreeView->setCurrentItem(form.Nodes[0]);
        form.TreeView->setCurrentItem(form.Nodes[7]);
    });
    EXPECT_EQ(host.PluginOptionsShown, QStringList{QStringLiteral("videoserv.so")});
}
