// The site manager page of the settings window: the site rules in a list view, changed through the
// site-rule window and sorted by their columns.
#include <QAbstractItemModel>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "ModalScript.h"
#include "OptionsFormFixture.h"
#include "dialogs/Dialogs.h"
#include "dialogs/SitePasswordF.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "foundation/ProxyList.h"

using namespace Qt::StringLiterals;

namespace {

// Checks that the site manager page mirrors the rule list and that adding, changing, deleting and
// sorting reach both the list and its file. The tests share one rule list between the fixture and
// the window, act through header clicks, keys and buttons, then compare the view's cells with the
// list in memory or with a copy read back from disk. The rule window is modal, so its part is
// played by a script prepared before it opens.
constexpr int SiteManagerPage = 12;

class OptionsSiteManagerPageTest : public OptionsFormFixture
{
protected:
    OptionsSiteManagerPageTest()
    {
        TLanguage english;
        english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
        // The delete question is compared word for word, so its text is taken from the real
        // English language file.
        mainForm.LanguageTexts[{TLanguageSection::UserMessages, 14079}] =
            english.GetText(TLanguageSection::UserMessages, 14079);
        // Gives the proxy list one record, whose ID a rule can refer to; fields not named here
        // keep their defaults.
        proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, TProxyEntry{.Server = u"first.lan"_s}));
        services.MainWindow.SiteRules = &rules;
        services.MainWindow.Proxies = &proxies;
        services.MainWindow.CategoryTree = &categories;
        // The rule list reaches the window through the program's own dialogs.
        AppContext().Dialogs = &dialogs;
    }

    // Uses EXPECT because the ASSERT macros need a function returning void. The result refers to
    // the record held by the list, so it is valid as long as the rule stays there.
    TSitePassword &addRule(const QString &site, const QString &saveTo = {}, qint32 nodeID = 1)
    {
        EXPECT_TRUE(rules.AddSite(site, u"user"_s, u"pw"_s, saveTo, 0, 0, nodeID, 0));
        return *rules.Items.back();
    }
    // The rules as their file holds them.
    std::unique_ptr<TSitePasswordList> reloaded() const
    {
        // Loads a second list from the same file, so a change that was made in memory but never
        // saved shows up as a difference.
        auto list = std::make_unique<TSitePasswordList>(rules.FileName);
        list->LoadFromFile();
        return list;
    }
    QByteArray rulesFile() const
    {
        // A file that can't be opened gives empty bytes, the same as an empty file.
        QFile file(rules.FileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QTreeView *view(TOptionsForm &form) { return form.findChild<QTreeView *>(u"SPListView"_s); }
    // Reads through the model, not the painted view, so a row that no longer has a rule can still
    // be asked for its texts.
    static QStringList cells(TOptionsForm &form, int row)
    {
        const QAbstractItemModel *rows = view(form)->model();
        QStringList texts;
        for (int column = 0; column < rows->columnCount(); ++column)
            texts.append(rows->index(row, column).data().toString());
        return texts;
    }
    static QStringList column(TOptionsForm &form, int index)
    {
        const QAbstractItemModel *rows = view(form)->model();
        QStringList texts;
        for (int row = 0; row < rows->rowCount(); ++row)
            texts.append(rows->index(row, index).data().toString());
        return texts;
    }
    static void selectRow(TOptionsForm &form, int row)
    {
        view(form)->setCurrentIndex(view(form)->model()->index(row, 0));
    }
    // Delivers one half of a keystroke straight to the view, without needing focus and before
    // returning. Press and release are separate, so a test can tell which of them acts.
    static void sendKey(TOptionsForm &form, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent event(type, key, modifiers);
        QApplication::sendEvent(view(form), &event);
    }
    // Uses viewport coordinates, as the click goes to the header's viewport. A section starting at
    // 100 and 60 wide is clicked at x = 130.
    static void clickHeader(TOptionsForm &form, int section)
    {
        QHeaderView *header = view(form)->header();
        const QPoint middle(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    }

    TDialogs dialogs;
    TProxyList proxies{folders.dataDir() + u"plsh.dat"_s};
    TSitePasswordList rules{folders.dataDir() + u"1.SPL"_s};
    TMyNodeList categories{folders.dataDir() + u"nodelist.xml"_s, QStringLiteral(TARVELO_SOURCE_DIR "/data/"),
                           folders.root()};
};

} // namespace

TEST_F(OptionsSiteManagerPageTest, EachRuleShowsItsFieldsAndTheRowsFollowTheList)
{
    const qint32 firstProxy = proxies.GetIDAt(0);
    struct Case
    {
        const char *site;
        const char *password;
        const char *saveTo;
        qint32 nodeID;
        qint32 sections;
        qint32 downloads;
        qint32 proxyID;
        QStringList shown;
    };
    // The password appears as one asterisk per character, so secret12 gives eight. Category 21 has
    // a name to show, while 1 and the unknown 999 stay blank. Counts of zero or below are blank
    // too, as are the proxy IDs 0, -1 and 77, which match no record.
    const Case cases[] = {
        {"plain.example", "", "", 1, 0, 0, 0, {"plain.example", "ann", "", "", "", "", "", ""}},
        {"full.example", "secret12", "/srv/in/", 21, 4, 2, firstProxy,
         {"full.example", "ann", "********", "Programs", "/srv/in/", "4", "2", "first.lan:3128 (HTTP <Get>)"}},
        {"gone.example", "x", "", 999, -1, -3, -1, {"gone.example", "ann", "*", "", "", "", "", ""}},
        {"lost.example", "", "", 1, 0, 0, 77, {"lost.example", "ann", "", "", "", "", "", ""}},
    };
    for (const Case &c : cases)
        ASSERT_TRUE(rules.AddSite(QLatin1String(c.site), u"ann"_s, QLatin1String(c.password),
                                  QLatin1String(c.saveTo), c.sections, c.downloads, c.nodeID, c.proxyID));
    execute(SiteManagerPage, [&](TOptionsForm &form) {
        ASSERT_EQ(view(form)->model()->rowCount(), 4);
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(cases[row].site);
            EXPECT_EQ(cells(form, row), cases[row].shown);
        }

        // Nothing tells the view of this removal. Until events are processed the fourth row still
        // exists, and reading it must give eight empty texts instead of reaching for the removed
        // rule.
        rules.Items.pop_back(); // deleted behind the page's back
        EXPECT_EQ(cells(form, 3), QStringList(8, QString()));
        QCoreApplication::processEvents();
        EXPECT_EQ(view(form)->model()->rowCount(), 3);
    });
}

TEST_F(OptionsSiteManagerPageTest, AColumnSortsByWhatItShowsAndItsHeaderShowsTheOrder)
{
    // The values are chosen so that site, category and folder each give a different order: a b c,
    // c a b and b a c. A sort by the wrong column is then noticed.
    addRule(u"b.example"_s, u"/a/"_s, 23);
    addRule(u"c.example"_s, u"/c/"_s, 21);
    addRule(u"a.example"_s, u"/b/"_s, 22);
    struct Step
    {
        int clicked;
        QStringList sites;
        qint32 sortKey;
        int markedColumn;
        Qt::SortOrder order;
    };
    // The sort key is not the column number: column 3 gives 5 and column 4 gives 4, with a minus
    // for descending order. A second click on the same column reverses it. The password click
    // leaves the key at 4, which is why the next click on the folder turns it to -4 instead of
    // starting afresh.
    const Step steps[] = {
        {0, {"a.example", "b.example", "c.example"}, 1, 0, Qt::AscendingOrder},
        {0, {"c.example", "b.example", "a.example"}, -1, 0, Qt::DescendingOrder},
        {3, {"c.example", "a.example", "b.example"}, 5, 3, Qt::AscendingOrder},  // the category's id
        {4, {"b.example", "a.example", "c.example"}, 4, 4, Qt::AscendingOrder},  // the folder
        {2, {"b.example", "a.example", "c.example"}, 4, 4, Qt::AscendingOrder},  // the password: nothing
        {4, {"c.example", "a.example", "b.example"}, -4, 4, Qt::DescendingOrder},
    };
    execute(SiteManagerPage, [&](TOptionsForm &form) {
        const QHeaderView *header = view(form)->header();
        for (const Step &step : steps) {
            SCOPED_TRACE(step.clicked);
            clickHeader(form, step.clicked);
            EXPECT_EQ(column(form, 0), step.sites);
            EXPECT_EQ(rules.SortKey, step.sortKey);
            EXPECT_EQ(header->sortIndicatorSection(), step.markedColumn);
            EXPECT_EQ(header->sortIndicatorOrder(), step.order);
        }
        // The last step put c.example first; finding it first in the file shows that sorting also
        // saves.
        EXPECT_EQ(reloaded()->GetItem(0)->Site, u"c.example");

        // A sort made by the list itself shows at once.
        addRule(u"0.example"_s);
        // The key was -4, so this is a new column and starts ascending. The rule added last comes
        // first because 0 sorts before the letters.
        rules.SortByColumn(0);
        EXPECT_EQ(column(form, 0), QStringList({"0.example", "a.example", "b.example", "c.example"}));
    });
    // The same column again, so the order reverses and the key goes from 1 to -1. The list must
    // manage this without a view.
    rules.SortByColumn(0); // the window is gone: nothing to refresh
    EXPECT_EQ(rules.SortKey, -1);
}

TEST_F(OptionsSiteManagerPageTest, DeletingAsksWithTheSiteAndOnlyYesOrTheCountdownDeletes)
{
    addRule(u"a.example"_s);
    addRule(u"b.example"_s);
    addRule(u"c.example"_s);
    execute(SiteManagerPage, [&](TOptionsForm &form) {
        auto *deleteButton = form.findChild<QPushButton *>(u"DeleteSPSpeedButton"_s);
        EXPECT_FALSE(deleteButton->isEnabled());
        sendKey(form, QEvent::KeyRelease, Qt::Key_Delete); // no row selected
        EXPECT_TRUE(services.MainWindow.callsStartingWith(u"ShowMessageBox"_s).isEmpty());

        // Row 1 is b.example, the site the question has to name.
        selectRow(form, 1);
        EXPECT_TRUE(deleteButton->isEnabled());
        // Covers one question. The later click on the button finds no answer left.
        services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
        sendKey(form, QEvent::KeyPress, Qt::Key_Delete); // the key's release deletes
        sendKey(form, QEvent::KeyRelease, Qt::Key_Delete);
        // The list has exactly one entry, so the key press before the release asked nothing.
        EXPECT_EQ(services.MainWindow.callsStartingWith(u"ShowMessageBox"_s),
                  QStringList{u"ShowMessageBox(3, Question, Delete the site rule for b.example?, 60, YES NO, YES)"_s});
        EXPECT_EQ(column(form, 0), QStringList({"a.example", "b.example", "c.example"}));

        deleteButton->click(); // unanswered: the countdown's Yes
        EXPECT_EQ(column(form, 0), QStringList({"a.example", "c.example"}));
        EXPECT_EQ(rules.GetCount(), 2);
        // Checked in the file as well, since the deletion takes effect without Apply.
        EXPECT_EQ(reloaded()->GetCount(), 2);
        EXPECT_FALSE(form.ApplySpeedButton->isEnabled()); // the list saved itself
    });
}

TEST_F(OptionsSiteManagerPageTest, AddingAndChangingGoThroughTheSiteRuleWindow)
{
    addRule(u"a.example"_s);
    rules.SaveToFile();
    // Taken after an explicit save, so a later difference in the bytes comes from the window's
    // work.
    const QByteArray saved = rulesFile();
    QStringList shownSites;
    // The steps are used up in order, one per opened window: the first by the Add button, the
    // second by Ctrl+Enter, the third by the double click. Each notes the site the window started
    // with.
    ModalScript<TSitePasswordForm> script({
        [&](TSitePasswordForm &window) {
            shownSites.append(window.SiteComboBox->currentText());
            window.SiteComboBox->setEditText(u"new.example"_s);
            window.OkSpeedButton->click();
        },
        [&](TSitePasswordForm &window) { // cancelled
            shownSites.append(window.SiteComboBox->currentText());
            window.CancelSpeedButton->click();
        },
        [&](TSitePasswordForm &window) {
            shownSites.append(window.SiteComboBox->currentText());
            window.UserEdit->setText(u"bob"_s);
            window.OkSpeedButton->click();
        },
    });
    execute(SiteManagerPage, [&](TOptionsForm &form) {
        auto *editButton = form.findChild<QPushButton *>(u"EditSPSpeedButton"_s);
        EXPECT_FALSE(editButton->isEnabled());
        EXPECT_EQ(editButton->text(), u"Edit");
        // Without a row there is no rule to change, so no window may open and no step may be used.
        sendKey(form, QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier); // no row selected
        EXPECT_EQ(script.StepsTaken, 0);

        form.findChild<QPushButton *>(u"AddSPSpeedButton"_s)->click();
        EXPECT_EQ(column(form, 0), QStringList({"a.example", "new.example"}));
        // The new baseline for the cancelled change: afterwards the file must be the same byte for
        // byte.
        const QByteArray withNewRule = rulesFile();
        EXPECT_NE(withNewRule, saved);

        selectRow(form, 0);
        sendKey(form, QEvent::KeyPress, Qt::Key_Return); // Enter alone changes nothing
        // Still 1, from adding. If Enter alone opened the window, the cancelling step would be
        // taken here.
        EXPECT_EQ(script.StepsTaken, 1);
        sendKey(form, QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(rulesFile(), withNewRule);
        EXPECT_EQ(column(form, 0), QStringList({"a.example", "new.example"}));

        // Emitted directly, so the test doesn't depend on where the row is painted. The third step
        // then changes the user of a.example from user to bob.
        emit view(form)->doubleClicked(view(form)->model()->index(0, 0));
        // The second user is empty because the adding step filled in just the site.
        EXPECT_EQ(column(form, 1), QStringList({"bob", ""}));
    });
    // Adding starts with an empty site, and both ways of changing start with the selected rule's
    // site.
    EXPECT_EQ(shownSites, QStringList({"", "a.example", "a.example"}));
    EXPECT_EQ(reloaded()->GetItem(0)->User, u"bob");
}
