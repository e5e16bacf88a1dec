/*
 * Selects downloads in a real form and triggers the site-rule command, with the rule window
 * replaced by one that only records its calls. The form gets that window from the
 * NewSiteRuleWindow factory set before it starts, and the calls end up in the fixture's log, whose
 * order is compared. A selection affects the command only through UpdateListCommands, so the
 * select helper ends with it.
 */
#include <QAction>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "downloads/SitePasswordList.h"
#include "mainwindow/SiteRuleCommands.h"

namespace {

// Writes each call into a log it does not own, so the log must outlive the window. A null rule is
// recorded as "new", any other by its site; Execute returns 1 at once instead of waiting for a
// user.
class RecordingSiteRuleWindow final : public ISiteRuleWindow
{
public:
    explicit RecordingSiteRuleWindow(QStringList &log) : log(log) {}
    void SetSiteText(const QString &site) override { log << QStringLiteral("site ") + site; }
    int Execute(TSitePassword *rule) override
    {
        log << (rule ? QStringLiteral("edit ") + rule->Site : QStringLiteral("new"));
        return 1;
    }

private:
    QStringList &log;
};

class SiteRuleCommands : public ::testing::Test
{
protected:
    // The members' order matters: log is declared before created because the factory hands it to
    // the windows, and form and action refer into created, so they come after it.
    SiteRuleCommands()
        : created({}, {}, false, {}, [this](TMainFormParts &parts) {
              parts.NewSiteRuleWindow = [this](TMainForm &) { return std::make_unique<RecordingSiteRuleWindow>(log); };
          }),
          form(created.form()), action(*form.SiteRules->SitePropertiesAction)
    {
        form.SitePasswords()->AddSite(QStringLiteral("ruled.example"), {}, {}, {}, 0, 0, 0, 0);
    }
    // Adds a new download on each call and makes it the only one selected; the refresh at the end
    // brings the command's text and state up to date.
    void select(const QString &url)
    {
        TDownloadFileData &download = addDownload(form);
        download.SetURL(url);
        selectDownloads(form, {&download});
        form.UpdateListCommands();
    }

    QStringList log;
    CreatedForm created;
    TMainForm &form;
    QAction &action;
};

} // namespace

TEST_F(SiteRuleCommands, TheCommandEditsTheMatchingRuleOrMakesOneForTheHost)
{
    select(QStringLiteral("http://ruled.example/a.zip"));
    EXPECT_TRUE(action.isEnabled());
    EXPECT_EQ(action.text(), form.MainText(11250));
    action.trigger();

    select(QStringLiteral("http://other.example:8080/b.zip"));
    EXPECT_EQ(action.text(), form.MainText(11249));
    action.trigger();

    // The matching rule is edited without a site text being set. For the other URL the window
    // first gets the host without its port, "other.example" from "other.example:8080", and then
    // runs with no rule.
    EXPECT_EQ(log, (QStringList{QStringLiteral("edit ruled.example"), QStringLiteral("site other.example"),
                                QStringLiteral("new")}));
}

TEST_F(SiteRuleCommands, TheCommandIsOffWithoutItsOptionOrASelection)
{
    // Nothing is selected yet, so this checks the missing selection with the option still as the
    // form set it.
    form.UpdateListCommands();
    EXPECT_FALSE(action.isEnabled());
    form.ProgrammOptions->UseSiteManagerContextMenu = false;
    select(QStringLiteral("http://ruled.example/a.zip"));
    EXPECT_FALSE(action.isEnabled());
    EXPECT_FALSE(action.isVisible());
}
