// The authorization window: what it shows for a refused download, its countdown and what OK hands back.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "app/ProgramWindows.h"
#include "dialogs/LoginDialogF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/SitePasswordList.h"
#include "fakes/BareTransfer.h"
#include "fakes/FakeMainForm.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

// Two groups of tests share these helpers' subject but not their setup. The LoginDialog fixture
// drives one window directly, with a fake main window that gets its English texts here, and calls
// ShowForDownload and the timer's handler by hand. The LoginDialogProgram tests use the program's
// real windows and let a download record open, reuse and free its own window. In both, OK hands
// the typed login back to the record or to the site rules, while closing the window applies none.
void loginDialogLoadEnglish(FakeMainForm &mainForm)
{
    TLanguage english;
    english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
    for (int id : {30400, 30410, 30411})
        mainForm.LanguageTexts[{TLanguageSection::OtherForms, id}] =
            english.GetText(TLanguageSection::OtherForms, id);
    for (int id : {13001, 13011, 13017, 13018})
        mainForm.LanguageTexts[{TLanguageSection::GeneralMessages, id}] =
            english.GetText(TLanguageSection::GeneralMessages, id);
}

class LoginDialog : public ::testing::Test
{
protected:
    // The members, the window among them, are already built when this body runs, so the texts, the
    // rule list and the record's address arrive after the window's construction but before any
    // test shows it.
    LoginDialog()
    {
        loginDialogLoadEnglish(mainForm);
        services.MainWindow.SiteRules = &rules;
        record.SetURL(QStringLiteral("http://files.example/dist/f.zip"));
        record.Transfer = new BareTransfer(&record.AsTransferOwner());
    }

    // An ASSERT in a helper leaves just the helper: if the rule cannot be added the test is marked
    // as failed, but the caller goes on.
    void addRule(const QString &site)
    {
        ASSERT_TRUE(
            rules.AddSite(site, QStringLiteral("ruleuser"), QStringLiteral("rulepass"), {}, 0, 0, 1, 0));
    }

    // The order of these members matters: rules needs the root of folders, record points to
    // options, and form refers to mainForm and record. As the last one declared, form is destroyed
    // first, while all it refers to still exists.
    TestFolders folders;
    FakeServices services;
    TSitePasswordList rules{folders.root() + QStringLiteral("1.SPL")};
    TProgrammOptions options;
    FakeMainForm mainForm;
    TDownloadFileData record{0, nullptr, &options, false};
    TLoginDialogForm form{mainForm, &record, nullptr};
};

} // namespace

TEST_F(LoginDialog, AShortMessageGetsTheShortLabelAndALongOneTheTallLabelWithTheControlsFollowing)
{
    // Taken before the first showing, and used as the baseline for each case. Comparing with these
    // values, not with the previous case, reveals any shift that adds up over several showings.
    const int tall = form.InfoLabel->height();
    const int userTop = form.UserEdit->y();
    const int okTop = form.OkSpeedButton->y();
    const int windowHeight = form.height();
    ASSERT_EQ(tall, ScaleByDPI(55));

    // The label is as tall as the lines the message takes at its width (at least lines of them), whatever its
    // length in characters.
    struct Case
    {
        QString message;
        int lines;
        QString shown;
    };
    const QString short35(35, u's');
    const QString long36(36, u'l');
    const QString realm = QStringLiteral("Login required\r\nRealm: «files»");
    const QString sentence = QStringLiteral("The server asks for a login before it sends the file, and it refused "
                                            "the one given; type the user and password it knows.");
    // At a scale of 1, a one-line message shrinks the label from 55 to 20, so the controls below
    // move up by 35 and the window gets 35 lower. The realm text needs two lines for its line
    // break, the sentence for its width. An empty message is replaced by the default text.
    const Case cases[] = {
        {short35, 1, short35},
        {short35, 1, short35}, // a second short message moves nothing again
        {long36, 1, long36},
        {realm, 2, realm},
        {QString(), 1, QStringLiteral("Login required")},
        {sentence, 2, sentence},
        {short35, 1, short35},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        form.ShowForDownload(c.message);
        const int height = form.InfoLabel->height();
        const int moved = height - tall;
        EXPECT_EQ(form.InfoLabel->text(), c.shown);
        if (c.lines == 1)
            EXPECT_EQ(height, ScaleByDPI(20));
        else
            EXPECT_GE(height, c.lines * form.InfoLabel->fontMetrics().lineSpacing());
        // For wrapped text heightForWidth gives the height needed at the present width, so a
        // larger value would mean that lines are cut off.
        EXPECT_LE(form.InfoLabel->heightForWidth(form.InfoLabel->width()), height) << "every line shows";
        EXPECT_EQ(form.UserEdit->y(), userTop + moved);
        EXPECT_EQ(form.OkSpeedButton->y(), okTop + moved);
        EXPECT_EQ(form.height(), windowHeight + moved);
        EXPECT_EQ(form.InfoLabel->y(), ScaleByDPI(8));
    }
}

TEST_F(LoginDialog, TheBoxesTakeTheURLsLoginOrElseTheSiteRulesAndOnlyNoRuleTicksTheBox)
{
    struct Case
    {
        const char *name;
        QString urlUser, urlPassword; // the download's own login, which its parsed URL carries
        bool rule;
        QString user, password;
        bool ticked;
    };
    // The box depends on whether a rule exists, not on where the login comes from: the first case
    // shows ann's login and still leaves it unticked. In the last case the user alone is enough to
    // keep the rule's login out, so the password box stays empty and is not filled with rulepass.
    const Case cases[] = {
        {"login in the URL and a rule", "ann", "secret", true, "ann", "secret", false},
        {"rule only", "", "", true, "ruleuser", "rulepass", false},
        {"neither", "", "", false, "", "", true},
        {"login in the URL, no rule", "ann", "secret", false, "ann", "secret", true},
        {"a user without a password keeps the rule out", "ann", "", true, "ann", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        while (rules.GetCount() > 0)
            rules.DeleteItem(0);
        if (c.rule)
            addRule(QStringLiteral("files.example"));
        record.User = c.urlUser;
        record.Password = c.urlPassword;
        record.UseLogin = c.urlUser.isEmpty() ? 0 : LoginGiven;
        // The changed login has to get into the parsed URL. The server expected below is still
        // files.example, so this call keeps the address and renews the rest.
        record.SetURL(QString());
        form.AddToSiteListCheckBox->setChecked(!c.ticked); // the last showing's choice is not kept
        // Switched off by hand, so the later check proves that a showing enables the box again.
        form.AddToSiteListCheckBox->setEnabled(false);

        form.ShowForDownload(QStringLiteral("Login required Realm: «files»"));
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Authorization"));
        // The address has no port; the window adds the default one of its scheme, 80.
        EXPECT_EQ(form.ServerEdit->text(), QStringLiteral("http://files.example:80"));
        EXPECT_EQ(form.ServerEdit->toolTip(), QStringLiteral("http://files.example:80"));
        EXPECT_EQ(form.UserEdit->text(), c.user);
        EXPECT_EQ(form.PasswordEdit->text(), c.password);
        EXPECT_EQ(form.AddToSiteListCheckBox->isChecked(), c.ticked);
        EXPECT_TRUE(form.AddToSiteListCheckBox->isEnabled());
        EXPECT_EQ(form.PasswordEdit->echoMode(), QLineEdit::Password);
        // An empty password is left out because every text contains the empty string, and the
        // checks would fail for no reason.
        if (!c.password.isEmpty()) {
            EXPECT_FALSE(form.windowTitle().contains(c.password));
            for (const QWidget *control : form.findChildren<QWidget *>())
                EXPECT_FALSE(control->toolTip().contains(c.password)) << control->objectName().toStdString();
        }
    }
}

TEST_F(LoginDialog, LeftAloneItHidesAfterThreeHundredTicksButTypingKeepsItOpen)
{
    form.ShowForDownload(QString());
    EXPECT_TRUE(form.CloseTimer->isActive());
    EXPECT_EQ(form.CloseTimer->interval(), 1000);
    // The handler is called directly instead of waiting 300 times 1000 ms, which is five minutes.
    // After 299 calls the window is still there and the next one hides it.
    for (int tick = 0; tick < 299; ++tick)
        form.CloseTimerTimer();
    EXPECT_TRUE(form.isVisible());
    form.CloseTimerTimer();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.CloseTimer->isActive());

    for (QLineEdit *typedInto : {form.UserEdit, form.PasswordEdit}) {
        SCOPED_TRACE(typedInto->objectName().toStdString());
        // Each showing starts the count anew. The 100 ticks before the key and the 300 after it
        // come to 400, well past the limit, so the window stays open only if typing really ended
        // the countdown.
        form.ShowForDownload(QString());
        for (int tick = 0; tick < 100; ++tick)
            form.CloseTimerTimer();
        QTest::keyClick(typedInto, Qt::Key_A);
        EXPECT_FALSE(form.CloseTimer->isActive());
        // Ticks already on their way change nothing either.
        for (int tick = 0; tick < 300; ++tick)
            form.CloseTimerTimer();
        EXPECT_TRUE(form.isVisible());
        form.hide();
    }
}

TEST_F(LoginDialog, OKHandsTheLoginToTheRecordAsASiteRuleOnlyWithTheBoxTicked)
{
    // The pass without the tick has to come first: the rules are not cleared in between, and a
    // rule from the other pass would be found here.
    for (bool ticked : {false, true}) {
        SCOPED_TRACE(ticked);
        record.User.clear();
        record.Password.clear();
        form.ShowForDownload(QString());
        form.UserEdit->setText(QStringLiteral("bob"));
        form.PasswordEdit->setText(QStringLiteral("pw2"));
        form.AddToSiteListCheckBox->setChecked(ticked);
        form.OkSpeedButton->click();

        EXPECT_FALSE(form.isVisible());
        const TSitePassword *rule = rules.FindForURL(record.URL);
        ASSERT_EQ(rule != nullptr, ticked);
        if (rule) {
            EXPECT_EQ(rule->User, QStringLiteral("bob"));
            EXPECT_EQ(rule->Password, QStringLiteral("pw2"));
        }
        // The login typed is the one the next try sends, whether or not it is kept for the server too.
        EXPECT_EQ(record.User, QStringLiteral("bob"));
        EXPECT_EQ(record.Password, QStringLiteral("pw2"));
        EXPECT_EQ(record.UseLogin, LoginGiven);
        EXPECT_EQ(record.State, StateQueued); // the download goes on with the login
        // OK has put the record back in the queue; the next pass starts again from a download that
        // failed.
        record.State = StateError;
    }
}

TEST_F(LoginDialog, WithoutARecordOKOnlyHidesAndNothingShows)
{
    // Without a record there is nothing to log in to, so ShowForDownload leaves the window hidden.
    // show is called directly afterwards to give OK a visible window to hide.
    TLoginDialogForm orphan(mainForm, nullptr, nullptr);
    orphan.ShowForDownload(QStringLiteral("message"));
    EXPECT_FALSE(orphan.isVisible());
    orphan.show();
    orphan.OkSpeedButton->click();
    EXPECT_FALSE(orphan.isVisible());
}

TEST_F(LoginDialog, EscapeHidesAndF1OpensTheHelp)
{
    // Kept to show at the end that neither F1 nor Escape changes the download, unlike OK, which
    // queues it.
    const auto state = record.State;
    form.ShowForDownload(QString());
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&form, &f1);
    EXPECT_TRUE(mainForm.wasCalled("ContentsActionExecute"));
    EXPECT_TRUE(form.isVisible());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.CloseTimer->isActive());
    EXPECT_EQ(record.State, state) << "closing applies no login";
}

// Through the program's own dialogs: the record asks, reuses its window and frees it with itself.
TEST(LoginDialogProgram, TheRecordsLoginRequestShowsItsWindowReusesItAndFreesItWithTheRecord)
{
    TestFolders folders;
    TProgramWindows windows;
    TProgrammOptions &options = windows.mainForm().Options();
    auto record = std::make_unique<TDownloadFileData>(0, nullptr, &options, false);
    record->User = QStringLiteral("ann");
    record->Password = QStringLiteral("secret");
    record->UseLogin = LoginGiven;
    record->SetURL(QStringLiteral("http://files.example/f.zip"));

    record->ShowLoginDialog(QStringLiteral("first"));
    // QPointer turns null when the window is destroyed, which lets the test tell a hidden window
    // from a deleted one.
    QPointer<TLoginDialogForm> window = dynamic_cast<TLoginDialogForm *>(record->LoginDialog.get());
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->InfoLabel->text(), QStringLiteral("first"));
    EXPECT_EQ(window->UserEdit->text(), QStringLiteral("ann"));

    window->close();
    EXPECT_FALSE(window->isVisible());
    ASSERT_FALSE(window.isNull()) << "closing only hides the window";

    // A redirect target that refuses is asked about itself, never offered the download's own login.
    record->AskForRefusedLogin(QStringLiteral("second"), TURL(QStringLiteral("http://mirror.example/f.zip")));
    // The same object as before: the second request fills the existing window anew and shows it,
    // with the server of the refusing address instead of the download's own.
    EXPECT_EQ(record->LoginDialog.get(), window.data());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->InfoLabel->text(), QStringLiteral("second"));
    EXPECT_EQ(window->ServerEdit->text(), QStringLiteral("http://mirror.example:80"));
    EXPECT_TRUE(window->UserEdit->text().isEmpty());
    EXPECT_TRUE(window->PasswordEdit->text().isEmpty());

    // The window goes together with the record, at once and not through a deferred deletion, since
    // no event loop runs before the check.
    record.reset();
    EXPECT_TRUE(window.isNull());
}

// Another port or scheme of the download's own host is another server: the window names the origin that
// refused, with its port, offers it none of the download's own login, and keeps the answer for that origin.
TEST(LoginDialogProgram, ARefusalByAnotherOriginOfTheHostNamesThatOriginAndOffersNoLogin)
{
    TestFolders folders;
    TProgramWindows windows;
    TProgrammOptions &options = windows.mainForm().Options();
    TSitePasswordList &rules = *windows.mainForm().SitePasswords();
    // The first address differs from the download's in the port alone, the second in the scheme
    // alone. Either one makes it another origin, although the host is the same.
    for (const char *refused : {"http://127.0.0.1:8081/f.zip", "https://127.0.0.1:8080/f.zip"}) {
        SCOPED_TRACE(refused);
        auto record = std::make_unique<TDownloadFileData>(0, nullptr, &options, false);
        record->User = QStringLiteral("ann");
        record->Password = QStringLiteral("secret");
        record->UseLogin = LoginGiven;
        record->SetURL(QStringLiteral("http://127.0.0.1:8080/f.zip"));

        record->AskForRefusedLogin(QStringLiteral("Login required"), TURL(QString::fromLatin1(refused)));
        auto *window = dynamic_cast<TLoginDialogForm *>(record->LoginDialog.get());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->ServerEdit->text(), OriginText(TURL(QString::fromLatin1(refused))));
        EXPECT_TRUE(window->UserEdit->text().isEmpty());
        EXPECT_TRUE(window->PasswordEdit->text().isEmpty());

        window->UserEdit->setText(QStringLiteral("bob"));
        window->PasswordEdit->setText(QStringLiteral("pw"));
        window->AddToSiteListCheckBox->setChecked(true);
        window->OkSpeedButton->click();
        // The typed login answers for the origin that refused, so it goes into a rule and leaves
        // the record's login untouched, unlike an answer for the download's own server.
        EXPECT_EQ(record->User, QStringLiteral("ann")) << "the download's own login stays its own";
        EXPECT_EQ(record->Password, QStringLiteral("secret"));
        ASSERT_EQ(rules.GetCount(), 1);
        EXPECT_EQ(rules.GetItem(0)->Site, OriginText(TURL(QString::fromLatin1(refused))));
        // The rule carries the scheme and port of the refusing origin, so it must not match the
        // download's own address on the same host.
        EXPECT_EQ(rules.FindForURL(record->URL), nullptr);
        // The next pass expects exactly one rule again.
        rules.DeleteItem(0);
    }
}

// Minimised by the window system, alone or with the window it stays over, the window still waits for its
// answer and counts down only while it is on the screen; closing it is the answer that declines.
TEST(LoginDialogProgram, MinimisedWithItsOwnerTheWindowStillWaitsForItsAnswer)
{
    TestFolders folders;
    TProgramWindows windows;
    TDownloadFileData record(0, nullptr, &windows.mainForm().Options(), false);
    record.SetURL(QStringLiteral("ftp://files.example/pub/f.zip"));
    record.ShowLoginDialog(QString());
    auto *window = dynamic_cast<TLoginDialogForm *>(record.LoginDialog.get());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(record.LoginAwaited);

    // As the window manager minimises it: the window system's own hide.
    window->showMinimized();
    // Minimising pauses the countdown and gives no answer: the record goes on waiting, and the
    // timer runs again once the window is restored.
    EXPECT_TRUE(record.LoginAwaited);
    EXPECT_FALSE(record.LoginDeclined);
    EXPECT_FALSE(window->CloseTimer->isActive());
    window->showNormal();
    EXPECT_TRUE(window->CloseTimer->isActive());

    // Unlike minimising, closing counts as an answer. The record stops waiting and notes that the
    // login was declined.
    window->close();
    EXPECT_FALSE(record.LoginAwaited);
    EXPECT_TRUE(record.LoginDeclined);
}

// A download of the site explorer's asks over the explorer's window, any other over the main window.
TEST(LoginDialogProgram, TheWindowStaysOverTheWindowItsDownloadBelongsTo)
{
    TestFolders folders;
    TProgramWindows windows;
    TMainForm &mainForm = windows.mainForm();
    TSiteExplorerForm explorer(mainForm);
    // Both possible owners are shown first, so that each has a native window that the login window
    // can be tied to.
    mainForm.show();
    explorer.show();
    TProgrammOptions &options = mainForm.Options();
    TDownloadFileData own(0, nullptr, &options, false);
    // Apart from its number, this record differs from the first in the log callback it is given,
    // and that is what makes it a download of the explorer's.
    TDownloadFileData explorers(1, nullptr, &options, false, [](const TLogItem &) {});
    for (TDownloadFileData *record : {&own, &explorers}) {
        record->SetURL(QStringLiteral("ftp://files.example/pub/f.zip"));
        record->ShowLoginDialog(QString());
        auto *window = dynamic_cast<TLoginDialogForm *>(record->LoginDialog.get());
        ASSERT_NE(window, nullptr);
        // windowHandle stays null until the native window exists, and the owner is compared
        // through that handle.
        ASSERT_NE(window->windowHandle(), nullptr);
        // The cast gives both branches the common type QWidget, so the reference binds to the
        // window itself.
        const QWidget &owner = record == &own ? static_cast<QWidget &>(mainForm) : explorer;
        EXPECT_EQ(window->windowHandle()->transientParent(), owner.windowHandle());
    }
}
