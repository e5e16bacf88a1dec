// The File menu's group download: the real group window hands its series to the caught-links window.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "dialogs/AddGroupF.h"
#include "dialogs/CatchURLsF.h"
#include "foundation/URLFilterContext.h"
#include "mainwindow/MainMenu.h"

namespace {

// Types a template into the group window and confirms it; records and cancels the caught-links window.
class GroupUser
{
public:
    // Acts from a timer because trigger() opens windows with event loops of their own. The test
    // function may not get control back until they end, but the timer is served inside those
    // loops.
    GroupUser()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { act(); });
        timer.start();
    }

    QString Template;
    // Stays -1 until the caught-links window has been read, which is what the test waits for.
    int Context = -1;
    QStringList URLs;
    QList<bool> Ticked;

private:
    void act()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // The timer fires again while the group window is still open, so typed keeps the template
        // from being entered and confirmed twice.
        if (auto *group = qobject_cast<TAddGroupForm *>(modal); group && !typed) {
            typed = true;
            group->URLComboBox->setEditText(Template);
            group->FromSpinEdit->setValue(1);
            group->ToSpinEdit->setValue(3);
            // The window's loop must keep serving this timer while the caught-links window opens.
            QTimer::singleShot(0, group, [group] { group->OkButton->click(); });
        } else if (auto *list = qobject_cast<TCatchURLsForm *>(modal)) {
            Context = list->Context;
            // Both lists are filled in row order, so the same index in URLs and Ticked means the
            // same row.
            for (int row = 0; row < list->ListView->topLevelItemCount(); ++row) {
                const QTreeWidgetItem *item = list->ListView->topLevelItem(row);
                URLs.append(item->text(TCatchURLsForm::URLColumn));
                Ticked.append(item->checkState(TCatchURLsForm::IconColumn) == Qt::Checked);
            }
            // Cancelled after reading, so that the window ends and its series is not accepted.
            list->CancelSpeedButton->click();
        }
    }

    QTimer timer;
    bool typed = false;
};

} // namespace

TEST(GroupDownload, TheFileMenusCommandOpensTheCaughtLinksWindowWithTheWholeSeriesTicked)
{
    CreatedForm created;
    TMainForm &form = created.form();
    GroupUser user;
    // The two signs stand for a number of two digits: from 1 to 3 they give part01, part02 and
    // part03.
    user.Template = QStringLiteral("http://127.0.0.1/part$$.bin");
    ASSERT_TRUE(form.MainMenu->FileMenu->actions().contains(form.MainMenu->AddGroupAction));

    form.MainMenu->AddGroupAction->trigger();
    ASSERT_TRUE(waitUntil([&] { return user.Context >= 0; }));

    EXPECT_EQ(user.Context, FilterContextGroup);
    EXPECT_EQ(user.URLs, (QStringList{QStringLiteral("http://127.0.0.1/part01.bin"), QStringLiteral("http://127.0.0.1/part02.bin"),
                                      QStringLiteral("http://127.0.0.1/part03.bin")}));
    EXPECT_EQ(user.Ticked, QList<bool>(3, true));
}
