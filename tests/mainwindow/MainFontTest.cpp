/*
 * Changes the main window's font, once through the modal font dialog and otherwise by calling
 * ApplyMainFont directly. The results are read back from the form's font, the stored settings, the
 * status bar panels, the lists of an open site explorer and the height of the log tabs.
 */
#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "mainwindow/MainFont.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainStatusBar.h"
#include "siteexplorer/SiteExplorerF.h"

TEST(MainFont, AChosenFontIsAppliedStoredAndTheStatusBarFilledAgain)
{
    CreatedForm created(Settings{{"MainFormFontName", "Sans"}, {"MainFormFontSize", "abc"}});
    TMainForm &form = created.form();
    EXPECT_EQ(form.font().family(), "Sans");
    EXPECT_EQ(form.font().pointSize(), 8) << "a stored size that is no number";

    TMainStatusBar &statusBar = *form.MainStatusBar;
    for (TMainStatusBar::TStatusPanel &panel : statusBar.Panels)
        panel.Text = "stale";
    QFont chosen;
    bool offered = false;
    // Triggering the action blocks until the modal dialog closes, so the answer has to come from a
    // timer running inside the dialog's own event loop. Ticks that arrive before the dialog is up
    // return early.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The family may be one the font database stands in for.
        offered = dialog->currentFont().pointSize() == 8;
        QFont font = dialog->currentFont();
        font.setPointSize(13);
        dialog->setCurrentFont(font);
        // Read back from the dialog rather than taken from the font passed in, since the dialog
        // may settle on another family.
        chosen = dialog->currentFont();
        dialog->accept();
    });
    answer.start();
    form.MainFont->FontDialogAction->trigger();
    answer.stop();

    EXPECT_TRUE(offered) << "the dialog starts from the window's font size";
    EXPECT_EQ(chosen.pointSize(), 13);
    EXPECT_EQ(form.font().family(), chosen.family());
    EXPECT_EQ(form.font().pointSize(), 13);
    EXPECT_EQ(created.setting("MainFormFontName"), chosen.family());
    EXPECT_EQ(created.setting("MainFormFontSize"), "13");
    for (const int panel : {3, 4, 5})
        EXPECT_EQ(statusBar.Panels[size_t(panel)].Text, "0") << panel;
}

TEST(MainFont, AnOpenSiteExplorerTakesTheWindowsFontAndGridLines)
{
    CreatedForm created(Settings{{"MaxNumberSections", "10"}, {"UseListViewGridLines", "0"}});
    TMainForm &form = created.form();
    TSiteExplorerForm explorer(form);
    ASSERT_EQ(TSiteExplorerForm::Open(), &explorer);
    // Grid lines are stored as "0", so the sheet starts empty, and the trigger below must fill it
    // in both lists.
    EXPECT_TRUE(explorer.ListView->styleSheet().isEmpty());

    form.MainFont->ApplyMainFont("Serif", 15);
    for (QTreeWidget *list : {explorer.ListView, explorer.LogListView}) {
        EXPECT_EQ(list->font().family(), "Serif");
        EXPECT_EQ(list->font().pointSize(), 15);
    }
    form.ListColumns->UseLVGridLinesAction->trigger();
    EXPECT_FALSE(explorer.ListView->styleSheet().isEmpty());
    EXPECT_FALSE(explorer.LogListView->styleSheet().isEmpty());
}

TEST(MainFont, TheLogTabsGrowWithTheWindowsFont)
{
    CreatedForm created;
    TMainForm &form = created.form();
    QTabBar &tabs = *form.LogPanel->LogTabControl;
    ASSERT_GT(tabs.count(), 0);

    form.MainFont->ApplyMainFont("Sans", 8);
    const int small = tabs.tabRect(0).height();
    form.MainFont->ApplyMainFont("Sans", 24);
    const int large = tabs.tabRect(0).height();
    // Two pixels of slack: line heights of 13 and 38 would demand a growth of at least 38 - 13 - 2
    // = 23.
    EXPECT_GE(large - small, QFontMetrics(tabs.font()).height() - QFontMetrics(QFont("Sans", 8)).height() - 2);
    EXPECT_GE(large, QFontMetrics(tabs.font()).height() + 2);
}
