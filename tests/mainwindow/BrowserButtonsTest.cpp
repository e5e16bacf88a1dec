/*
 * Sends back and forward input, from mouse buttons and from keys, to the download list and the
 * category tree and reads what reached the fake browser. With an ordinary category selected
 * nothing may be reported as a pending command; with a web node selected the same input must page
 * the browser.
 */
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "fakes/RecordingLauncher.h"
#include "mainwindow/CategoryTreeView.h"

TEST(BrowserButtons, BackAndForwardPageTheWebPanelOnlyWhileAWebNodeIsShown)
{
    QStringList pending;
    CreatedForm created({}, {}, false, {}, [&](TMainFormParts &parts) {
        parts.PendingCommandCalled = [&](const QString &command) {
            if (command.endsWith(QLatin1String("Action")))
                pending.append(command);
        };
    });
    TMainForm &form = created.form();
    RecordingLauncher launcher;
    form.show();
    QWidget *list = form.DownloadView->ListView->viewport();
    QWidget *tree = form.CategoryView->TreeView;

    form.CategoryView->SelectCategoryNode(1);
    QTest::mousePress(list, Qt::BackButton);
    QTest::keyClick(tree, Qt::Key_Forward);
    EXPECT_TRUE(pending.isEmpty());

    form.CategoryView->SelectCategoryNode(70001);
    ASSERT_TRUE(form.CategoryView->IsWebView());
    // Four inputs must give exactly four calls in this order, so the press alone pages and the
    // release adds nothing.
    QTest::mousePress(list, Qt::BackButton);
    QTest::mouseRelease(list, Qt::BackButton);
    QTest::mousePress(tree, Qt::ForwardButton);
    QTest::keyClick(tree, Qt::Key_Back);
    QTest::keyClick(tree, Qt::Key_Forward);
    EXPECT_TRUE(pending.isEmpty());
    const auto *browser = dynamic_cast<const FakeWebBrowser *>(form.WebPanel->Browser());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->Calls.filter(QStringLiteral("Go")), QStringList({"GoBack", "GoForward", "GoBack", "GoForward"}));
}
