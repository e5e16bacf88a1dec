/*
 * Drives the search window through the main window's own command and checks the history in memory,
 * the history file and the web pages that a search opens. The window is modal, so a test passes
 * its steps to open() as a callback, which a polling timer runs once the window is the active
 * modal widget. Values read from the window are collected there and mostly compared after it has
 * closed. Query, category and history carry over from one opening to the next within a test.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "dialogs/SearchNewF.h"
#include "fakes/RecordingLauncher.h"
#include "foundation/PortalSite.h"
#include "mainwindow/HelpCommands.h"
#include "mainwindow/QuickSearch.h"

namespace {

class SearchWindow : public ::testing::Test
{
protected:
    SearchWindow() : form(created.form()) {}

    // Opens the window on category through the main window's command and lets act use it; a window act
    // leaves open is closed.
    void open(int category, const std::function<void(TNewSearchForm &)> &act)
    {
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *window = qobject_cast<TNewSearchForm *>(QApplication::activeModalWidget())) {
                // Stopped before act runs, since act may let events through and another tick would
                // then run it a second time.
                poll.stop();
                act(*window);
                if (window->isVisible())
                    window->reject();
            }
        });
        // Started before the command, which keeps control until the window closes; started
        // afterwards, the timer would find no window.
        poll.start();
        form.HelpCommands->SearchActionExecute(category);
    }
    QStringList storedHistory() const
    {
        // A file that cannot be opened reads as an empty history, and skipping empty parts keeps a
        // final line break from adding an entry.
        QFile file(AppContext().TempDir + QStringLiteral("search.hnt"));
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    }
    QString other(int id) const { return form.LanguageText(TLanguageSection::OtherForms, id); }

    // Must stay declared before form: members are built in declaration order, and form refers into
    // it.
    CreatedForm created;
    TMainForm &form;
    RecordingLauncher launcher;
};

TEST_F(SearchWindow, AnotherCategoryEmptiesTheQueryWhileTheSameOneOrNoneKeepsIt)
{
    QStringList seen;
    const auto look = [&seen](TNewSearchForm &window) {
        seen.append(window.SSComboBox->text() + u'/' +
                    QString::number(window.CategoryComboBox->currentIndex()));
    };
    open(3, [&](TNewSearchForm &window) {
        look(window);
        window.SSComboBox->setText(QStringLiteral("abc"));
    });
    open(3, look);
    // -1 asks for no category, so both the query and the category 3 of the opening before are
    // kept.
    open(-1, look);
    open(4, look);
    EXPECT_EQ(seen, (QStringList{"/3", "abc/3", "abc/3", "/4"}));
    EXPECT_TRUE(webPages(form).isEmpty()) << "closing searches nothing";
}

TEST_F(SearchWindow, TheSearchButtonSearchesTheTrimmedQueryInTheCategoryAndCloses)
{
    bool closed = false;
    open(0, [&](TNewSearchForm &window) {
        window.SSComboBox->setText(QStringLiteral("  a b  "));
        // The window opened on category 0; the one chosen here must win, giving category=games in
        // the address and 2 in the history entry.
        window.CategoryComboBox->setCurrentIndex(2);
        window.SSSpeedButton->click();
        // Read inside the callback, because open() closes a window left open and would hide a
        // button that failed to do so.
        closed = !window.isVisible();
    });
    EXPECT_TRUE(closed);
    ASSERT_FALSE(webPages(form).isEmpty());
    EXPECT_TRUE(webPages(form).last().startsWith(PortalSite().PortalSearchURL + "?category=games&ss=a+b&"));
    EXPECT_EQ(form.SearchHistory.first(), "<ss>a b</ss><cat>2</cat>");
}

TEST_F(SearchWindow, TheHistoryLinksShowTheNewestQueriesAndRemovingOneRewritesTheFile)
{
    form.SearchHistory = {"<ss>first</ss><cat>4</cat>", "<ss>second</ss><cat>x</cat>",
                          "<ss>third</ss><cat>9</cat>"};
    QStringList seen;
    open(0, [&](TNewSearchForm &window) {
        // Each row is noted as text, enabled state and remove button, so an unused row reads " 0
        // 0".
        for (int i = 0; i < 10; ++i)
            seen.append(QStringLiteral("%1 %2 %3")
                            .arg(window.HistoryLabels[i]->text())
                            .arg(window.HistoryLabels[i]->isEnabled())
                            .arg(window.RemoveButtons[i]->isVisibleTo(&window)));
        // Removing row 1 moves "third" up into it and leaves row 2 unused, so the button of row 2
        // has to disappear.
        window.RemoveButtons[1]->click();
        seen.append(window.HistoryLabels[1]->text());
        seen.append(QString::number(window.RemoveButtons[2]->isVisibleTo(&window)));
    });
    const QString all = other(30510);
    ASSERT_EQ(seen.size(), 12);
    // The category's text follows from its number: 4 gives 30510 + 4 = 30514, while 30510 itself
    // stands for all files.
    EXPECT_EQ(seen[0], "first  [" + other(30514) + "] 1 1");
    EXPECT_EQ(seen[1], "second  [" + all + "] 1 1") << "a category that is no number counts as all files";
    EXPECT_EQ(seen[2], "third  [" + all + "] 1 1") << "nor does one outside the table";
    for (int i = 3; i < 10; ++i)
        EXPECT_EQ(seen[i], " 0 0");
    EXPECT_EQ(seen[10], "third  [" + all + "]");
    EXPECT_EQ(seen[11], "0");
    EXPECT_EQ(storedHistory(), (QStringList{"<ss>first</ss><cat>4</cat>", "<ss>third</ss><cat>9</cat>"}));
    EXPECT_EQ(form.SearchHistory, storedHistory());
    EXPECT_EQ(form.QuickSearch->SSComboBox_new->count(), 2) << "the quick search's list follows";
}

TEST_F(SearchWindow, ALinkSearchesItsQueryInItsCategoryAndALongOneIsCutWithAHint)
{
    const QString longQuery = QString(120, u'w');
    form.SearchHistory = {"<ss>clip</ss><cat>4</cat>", "<ss>" + longQuery + "</ss><cat>0</cat>"};
    QStringList hints;
    open(0, [&](TNewSearchForm &window) {
        hints = {window.HistoryLabels[0]->toolTip(), window.HistoryLabels[1]->toolTip()};
        EXPECT_LE(window.HistoryLabels[1]->width(), 350 - 15);
        QTest::mouseClick(window.HistoryLabels[0], Qt::LeftButton);
    });
    // Only the query that was cut needs a hint; it holds all 120 letters and the category, and the
    // short one has none.
    EXPECT_EQ(hints, (QStringList{"", longQuery + "  [" + other(30510) + "]"}));
    ASSERT_FALSE(webPages(form).isEmpty());
    EXPECT_TRUE(webPages(form).last().startsWith(PortalSite().PortalSearchURL + "?category=video&ss=clip&"));
}

TEST_F(SearchWindow, TheKeptWindowTakesANewLanguageWithTheMainWindow)
{
    // One opening creates the window; it is kept after closing, so the language change below has
    // something to reach.
    open(0, [](TNewSearchForm &) {});
    const QString marked = created.folders.writeFile(
        QStringLiteral("Marked.lng"), "<OtherForms>\n30500=Zz search\n30522=Zz go\n</OtherForms>\n");
    form.Language->LoadFromFile(marked); // a sparse file: the other sections keep their texts
    form.ApplyLanguage();
    const TNewSearchForm &window = *form.HelpCommands->SearchWindow;
    EXPECT_EQ(window.windowTitle(), "Zz search - " + PortalSite().PortalHost);
    EXPECT_EQ(window.SSSpeedButton->text(), "Zz go");
}

} // namespace
