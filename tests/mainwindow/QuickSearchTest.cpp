/*
 * Runs the search box of the main window through its hint, the web pages it opens, its stored
 * history and its layout. A search started by Enter or by a call opens a page and puts the query
 * at the front of the history, which is kept both in memory and in a file, while the list of the
 * box offers the ten newest. The hint is real text in the box, shown in grey while the box is
 * empty and without focus, so the tests tell it from a user's query by its wording and colour.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "ModalScript.h"
#include "fakes/RecordingLauncher.h"
#include "foundation/Language.h"
#include "foundation/PortalSite.h"
#include "mainwindow/QuickSearch.h"

namespace {

class QuickSearch : public ::testing::Test
{
protected:
    QuickSearch() : form(created.form()), search(*form.QuickSearch), box(*search.SSComboBox_new) {}

    // Reads the file itself, so the tests see what was really written. A file that cannot be
    // opened counts as an empty history, and a line break at the end adds no entry.
    QStringList storedHistory() const
    {
        QFile file(AppContext().TempDir + QStringLiteral("search.hnt"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll())
            .split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    }
    QStringList listed() const
    {
        QStringList items;
        for (int i = 0; i < box.count(); ++i)
            items.append(box.itemText(i));
        return items;
    }
    // Counts down, as the newest query comes first: from 51 to 42 gives the ten names q51 to q42.
    static QString queries(int from, int to)
    {
        QStringList names;
        for (int i = from; i >= to; --i)
            names.append(QStringLiteral("q%1").arg(i));
        return names.join(u',');
    }

    // The references below are taken from this window, and the box from the search, so the order
    // of these members matters.
    CreatedForm created;
    TMainForm &form;
    TQuickSearch &search;
    QComboBox &box;
    RecordingLauncher launcher;
};

TEST_F(QuickSearch, TheButtonOnTheGreyHintTellsTheUserAndNavigatesNowhere)
{
    // With an empty hint the next comparison would also hold for a box that shows nothing.
    ASSERT_FALSE(search.SearchBoxHint.isEmpty());
    EXPECT_EQ(box.currentText(), search.SearchBoxHint) << "the empty, unfocused box shows the hint";
    EXPECT_EQ(box.lineEdit()->palette().color(QPalette::Text), QColor(Qt::gray));
    // Has to exist before the click, so that the message the click brings up is answered and
    // recorded.
    ModalScript script;
    search.FastSearchSpeedButton->click();
    EXPECT_EQ(script.Boxes, QStringList{form.MainText(30531)});
    EXPECT_TRUE(webPages(form).isEmpty());
    EXPECT_TRUE(storedHistory().isEmpty());
}

TEST_F(QuickSearch, EnterSearchesAllCategoriesAndACategoryGoesIntoTheQuery)
{
    form.show();
    box.setFocus();
    // The outer spaces are dropped and the inner one becomes a plus in the address; the history
    // keeps the trimmed text.
    box.setEditText(QStringLiteral("  two words  "));
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    ASSERT_FALSE(webPages(form).isEmpty());
    const QString searchPage = PortalSite().PortalSearchURL;
    EXPECT_TRUE(webPages(form).last().startsWith(searchPage + "?category=all&ss=two+words&"))
        << webPages(form).last().toStdString();
    // The ampersand is encoded as %26, as it would otherwise end the ss parameter. The address
    // names the category, music for 3, while the history stores the number and the plain text.
    form.SearchOnSite(QStringLiteral("a b&c"), 3);
    EXPECT_TRUE(webPages(form).last().startsWith(searchPage + "?category=music&ss=a+b%26c&"))
        << webPages(form).last().toStdString();
    EXPECT_EQ(storedHistory(), (QStringList{"<ss>a b&c</ss><cat>3</cat>", "<ss>two words</ss><cat>0</cat>"}));
}

TEST_F(QuickSearch, TheHistoryKeepsOneEntryPerQueryNewestFirstAndAtMostFifty)
{
    EXPECT_EQ(box.count(), 0) << "no history, no list";
    search.SearchOnSite(QStringLiteral("same"), 0);
    search.SearchOnSite(QStringLiteral("other"), 0);
    // A repeated query moves to the front instead of being added again, so two entries remain
    // after three searches.
    search.SearchOnSite(QStringLiteral("same"), 0);
    EXPECT_EQ(storedHistory(), (QStringList{"<ss>same</ss><cat>0</cat>", "<ss>other</ss><cat>0</cat>"}));
    EXPECT_EQ(listed(), (QStringList{"same", "other"}));

    // With the two entries from above this makes 53 queries. The limit of 50 pushes out the three
    // oldest, other, same and q1, which leaves q51 down to q2.
    for (int i = 1; i <= 51; ++i)
        search.SearchOnSite(QStringLiteral("q%1").arg(i), 0);
    const QStringList stored = storedHistory();
    ASSERT_EQ(stored.size(), 50);
    EXPECT_EQ(stored.first(), "<ss>q51</ss><cat>0</cat>");
    EXPECT_EQ(stored.last(), "<ss>q2</ss><cat>0</cat>") << "the oldest entries went";
    EXPECT_EQ(form.SearchHistory, stored);
    EXPECT_EQ(listed().join(u','), queries(51, 42)) << "the list offers the ten newest";
}

TEST(QuickSearchList, TheStoredHistoryFillsTheListAtStartAndClearingItEmptiesIt)
{
    // The callback writes the file before the window loads its history. It holds twelve entries,
    // newest first, of which the list takes ten, q12 to q3.
    const CreatedForm created({}, {}, false, {}, [](TMainFormParts &) {
        QStringList entries;
        for (int i = 12; i >= 1; --i)
            entries.append(QStringLiteral("<ss>q%1</ss><cat>0</cat>").arg(i));
        QDir().mkpath(AppContext().TempDir);
        QFile file(AppContext().TempDir + QStringLiteral("search.hnt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(entries.join(u'\n').toUtf8());
    });
    TMainForm &form = created.form();
    QComboBox &list = *form.QuickSearch->SSComboBox_new;
    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items.append(list.itemText(i));
    EXPECT_EQ(items.join(u','), "q12,q11,q10,q9,q8,q7,q6,q5,q4,q3");
    EXPECT_EQ(list.currentText(), form.QuickSearch->SearchBoxHint) << "filling keeps the hint";

    form.ClearInputHistories(QStringLiteral(" search "));
    EXPECT_EQ(list.count(), 0) << "no history, no list";
    EXPECT_TRUE(form.SearchHistory.isEmpty());
    EXPECT_EQ(list.currentText(), form.QuickSearch->SearchBoxHint);
}

TEST_F(QuickSearch, ALanguageSwitchReplacesTheShownHintButNotTheUsersText)
{
    const QString oldHint = search.SearchBoxHint;
    const QString marked =
        created.folders.writeFile(QStringLiteral("Marked.lng"), "<MainForm>\n12350=Zz search\n</MainForm>\n");
    form.Language->LoadFromFile(marked); // a sparse file: the other sections keep their texts
    form.ApplyLanguage();
    EXPECT_EQ(box.currentText(), "Zz search");
    // The old hint is needed only to recognise it in the box during the switch, and is empty again
    // afterwards.
    EXPECT_TRUE(search.PreviousSearchBoxHint.isEmpty());

    // Now the box holds a user's text, so the switch back to English may change the stored hint
    // but neither this text nor its colour.
    box.setEditText(QStringLiteral("my query"));
    ASSERT_TRUE(form.Language->LoadFromFile(created.programDir + QStringLiteral("Languages/English.lng")));
    form.ApplyLanguage();
    EXPECT_EQ(search.SearchBoxHint, oldHint);
    EXPECT_EQ(box.currentText(), "my query");
    EXPECT_NE(box.lineEdit()->palette().color(QPalette::Text), QColor(Qt::gray));
}

TEST_F(QuickSearch, FocusClearsTheHintAndLeavingTheEmptyBoxShowsItAgain)
{
    form.show();
    form.activateWindow();
    // Qt gives a widget the keyboard focus only in an active window, so the focus checks have to
    // wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    box.setFocus();
    EXPECT_TRUE(box.currentText().isEmpty());
    EXPECT_NE(box.lineEdit()->palette().color(QPalette::Text), QColor(Qt::gray));
    form.DownloadView->ListView->setFocus();
    EXPECT_EQ(box.currentText(), search.SearchBoxHint);
}

TEST_F(QuickSearch, TheBoxIsCentredInItsPanelAndTheButtonSitsBesideIt)
{
    // Fixed heights make the result independent of style and font: (31 - 22) / 2 is 4.5 and gives
    // 4, while a box of 21 gives exactly 5 in the last check.
    search.PanelSearch->setFixedHeight(31);
    box.setFixedHeight(22);
    search.LayoutSearchPanel();
    EXPECT_EQ(box.y(), 4) << "4.5 rounds to the even neighbour";
    EXPECT_EQ(box.x(), 8);
    EXPECT_EQ(search.FastSearchSpeedButton->y(), 3);
    EXPECT_EQ(search.FastSearchSpeedButton->x(), 8 + box.width() + 8);
    EXPECT_EQ(SearchBoxTop(31, 21), 5);
}

} // namespace
