// The rows' site-rule command through the real site-rule window.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "dialogs/SitePasswordF.h"
#include "downloads/SitePasswordList.h"
#include "mainwindow/SiteRuleCommands.h"

// Triggering the command opens a modal window and returns only when it closes, so a timer plays
// the user: it fills in the login and presses OK from within the window's own event loop.
TEST(SiteRuleWindow, ANewRuleForTheSelectedDownloadsHostIsStoredWithItsLogin)
{
    CreatedForm created;
    TMainForm &form = created.form();
    TDownloadFileData &download = addDownload(form);
    download.SetURL(QStringLiteral("http://127.0.0.1:8080/dir/a.zip"));
    selectDownloads(form, {&download});
    form.UpdateListCommands();

    QString shownSite;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *window = qobject_cast<TSitePasswordForm *>(QApplication::activeModalWidget());
        // The recorded site doubles as a mark that the window has been answered, so later ticks
        // leave it alone.
        if (!window || !shownSite.isEmpty())
            return;
        shownSite = window->SiteComboBox->currentText();
        window->UserEdit->setText(QStringLiteral("me"));
        window->PasswordEdit->setText(QStringLiteral("pw"));
        window->OkSpeedButton->click();
    });
    user.start();
    form.SiteRules->SitePropertiesAction->trigger();

    EXPECT_EQ(shownSite, QStringLiteral("127.0.0.1"));
    // A second list read from the same file shows that the rule was saved to disk, not just kept
    // in the form's memory.
    TSitePasswordList stored(form.SitePasswords()->FileName);
    stored.LoadFromFile();
    const TSitePassword *rule = stored.FindForURL(download.URL);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->User, QStringLiteral("me"));
    EXPECT_EQ(rule->Password, QStringLiteral("pw"));
}
