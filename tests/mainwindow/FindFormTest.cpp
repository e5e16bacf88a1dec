/*
 * Opens the real find window with Ctrl+F on the download list and checks the options, selected
 * rows and stored search history it leaves behind. The window is modal, so each test first arms a
 * timer through onFindWindow and only then presses the key. The timer's action fills in and closes
 * the window, after which the key press returns and the results can be compared. The fixture
 * supplies a shown, active main window with three downloads.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "dialogs/FindF.h"
#include "downloads/MyNodes.h"
#include "foundation/Language.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/FindInList.h"
#include "widgets/FindStruct.h"

namespace {

// Acts on the next modal find window once it shows.
void onFindWindow(const std::function<void(TFindForm &)> &act)
{
    // A timer is used because the caller is held in the key press while the modal window is open;
    // only the event loop running there can still deliver the action.
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto *window = qobject_cast<TFindForm *>(QApplication::activeModalWidget())) {
            // Stopped before act runs, so a later timeout cannot act a second time if act lets
            // events through. Deletion is deferred because this code runs inside the timer's own
            // signal, and the captured act has to outlive the call.
            poll->stop();
            poll->deleteLater();
            act(*window);
        }
    });
    poll->start();
}

class FindForm : public ::testing::Test
{
protected:
    FindForm() : form(created.form())
    {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        // Only the middle comment holds the searched word, so a search for it has to select row 1
        // alone.
        for (const char *comment : {"hay", "a needle", "hay"})
            addDownload(form).Comment = QLatin1String(comment);
        form.DownloadView->RefreshDownloadRows();
    }
    void pressCtrlF()
    {
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(form.DownloadView->ListView, Qt::Key_F, Qt::ControlModifier);
    }
    QStringList storedHistory() const
    {
        // A file that cannot be opened reads as an empty history, and empty pieces between line
        // breaks are dropped.
        QFile file(AppContext().TempDir + QStringLiteral("SearchStringComboBox.hnt"));
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    }

    // Must stay above form, which is bound to the window that created holds.
    CreatedForm created;
    TMainForm &form;
};

TEST_F(FindForm, FindNeedsATextAndAColumnThenSearchesAndRemembersTheText)
{
    form.CategoryView->SelectCategoryNode(1);
    const QString node = form.CategoryView->SelectedNode()->Name;
    QStringList seen;
    onFindWindow([&](TFindForm &window) {
        seen.append(window.windowTitle());
        window.SearchStringComboBox->setEditText(QStringLiteral("NEEDLE"));
        // A click toggles a box, so only checked ones are clicked. This reaches the state with no
        // column chosen whatever the window started with.
        for (QCheckBox *box : {window.FileNameCheckBox, window.UrlCheckBox, window.FolderCheckBox})
            if (box->isChecked())
                box->click();
        if (window.DescriptionCheckBox->isChecked())
            window.DescriptionCheckBox->click();
        seen.append(window.FindButton->isEnabled() ? "enabled" : "disabled without a column");
        window.DescriptionCheckBox->click();
        window.SelectResultsCheckBox->setChecked(true);
        window.FindButton->click();
    });
    pressCtrlF();
    EXPECT_EQ(seen, (QStringList{FormatTemplate(form.MainText(31700), node), "disabled without a column"}));
    EXPECT_EQ(form.FindOptions->SearchText, "NEEDLE");
    EXPECT_TRUE(form.FindOptions->SelectSearchResult);
    EXPECT_FALSE(form.FindOptions->UseFileNameForFind);
    EXPECT_TRUE(form.FindOptions->UseDescriptionForFind);
    EXPECT_EQ(selectedRows(form), QList<int>{1}) << "Find runs the search";
    EXPECT_EQ(storedHistory(), QStringList{"NEEDLE"});
}

TEST_F(FindForm, CancelChangesNothingAndTheNextOpeningShowsTheLastValues)
{
    // The first opening leaves a known state to compare with: the text "needle" stored and the URL
    // column switched off by one click.
    onFindWindow([](TFindForm &window) {
        window.SearchStringComboBox->setEditText(QStringLiteral("needle"));
        window.UrlCheckBox->click();
        window.FindButton->click();
    });
    pressCtrlF();
    ASSERT_EQ(form.FindOptions->SearchText, "needle");
    ASSERT_FALSE(form.FindOptions->UseURLForFind);

    QStringList seen;
    onFindWindow([&](TFindForm &window) {
        seen = {window.SearchStringComboBox->currentText(),
                window.UrlCheckBox->isChecked() ? "url" : "no url", window.SearchStringComboBox->itemText(0)};
        // Both the text and the URL box are changed before cancelling, so a value leaking into the
        // options or the history would show below.
        window.SearchStringComboBox->setEditText(QStringLiteral("other"));
        window.UrlCheckBox->click();
        window.CancelButton->click();
    });
    pressCtrlF();
    EXPECT_EQ(seen, (QStringList{"needle", "no url", "needle"}));
    EXPECT_EQ(form.FindOptions->SearchText, "needle");
    EXPECT_FALSE(form.FindOptions->UseURLForFind);
    EXPECT_EQ(storedHistory(), QStringList{"needle"});
}

} // namespace
