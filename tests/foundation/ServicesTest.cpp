/*
 * Checks that the core runs without GUI libraries and that the fake services behave as scripted. A
 * FakeServices object puts its fakes into the global AppContext, and callers reach them through
 * the interfaces there. Answers come from fields set beforehand, and the window and dialog fakes
 * note their calls as text in Calls.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "support/FakeServices.h"

namespace {

// The core must run without a display: nothing it links may pull in the GUI modules.
TEST(Services, CoreLoadsNoGuiModule)
{
    // The kernel lists the files mapped into the process here, so a library pulled in indirectly
    // shows up too. The path is specific to Linux.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray loaded = maps.readAll();
    EXPECT_FALSE(loaded.contains("libQt6Gui"));
    EXPECT_FALSE(loaded.contains("libQt6Widgets"));
}

TEST(Services, FakesAreInstalledForTheirLifetime)
{
    // TickCount goes 41, 0, 5, 41: the fakes begin with a fresh core state and put the previous
    // one back when they are destroyed.
    CoreState().TickCount = 41;
    {
        FakeServices services;
        EXPECT_EQ(AppContext().MainWindow, &services.MainWindow);
        EXPECT_EQ(AppContext().Dialogs, &services.Dialogs);
        EXPECT_EQ(AppContext().SiteExplorer, &services.SiteExplorer);
        EXPECT_EQ(AppContext().Integration, &services.Integration);
        EXPECT_EQ(CoreState().TickCount, 0);
        CoreState().TickCount = 5;
    }
    EXPECT_EQ(AppContext().MainWindow, nullptr);
    EXPECT_EQ(AppContext().Integration, nullptr);
    EXPECT_EQ(CoreState().TickCount, 41);
    // CoreState is global, so the 41 would otherwise leak into later tests.
    CoreState() = TCoreState();
}

TEST(Services, MessageBoxesAnswerFromTheScriptThenByTheirDefaultButton)
{
    FakeServices services;
    IMainWindowServices &window = *AppContext().MainWindow;
    // This answer serves the first box only. The second falls back to its default button YES; the
    // third names RENAME, which is not among its buttons, and gets No.
    services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
    TMessageBox question;
    question.Icon = MessageBoxQuestion;
    question.Text = QStringLiteral("Replace?");
    question.CountdownSeconds = 30;
    question.Buttons = QStringLiteral("YES NO");
    question.DefaultButton = QStringLiteral("YES");

    EXPECT_EQ(window.ShowMessageBox(question), MessageBoxNo);
    EXPECT_EQ(window.ShowMessageBoxOnce(20120, question), MessageBoxYes);
    question.DefaultButton = QStringLiteral("RENAME");
    bool askAgain = true;
    services.MainWindow.TickDontAskBox = true;
    EXPECT_EQ(window.ShowMessageBoxDontAsk(question, QStringLiteral("Don't ask"), askAgain, true),
              MessageBoxNo);
    EXPECT_FALSE(askAgain);
    // The text is made at call time, so the first entry still shows YES although the default
    // button was changed later.
    EXPECT_EQ(services.MainWindow.Calls.first(),
              QStringLiteral("ShowMessageBox(3, , Replace?, 30, YES NO, YES)"));
    EXPECT_EQ(services.MainWindow.Calls.size(), 3);
}

TEST(Services, DialogsAnswerFromTheScript)
{
    FakeServices services;
    IDialogServices &dialogs = *AppContext().Dialogs;
    services.Dialogs.ChosenFolder = QStringLiteral("/home/ann/Music/");
    // The fake returns this as it stands: index 3 is accepted although the dialog is offered only
    // two names.
    services.Dialogs.ConnectionTypeChoice = {1, 3, QStringLiteral("German")};

    EXPECT_EQ(dialogs.ChooseFolder(QStringLiteral("Copy to"), QStringLiteral("/tmp/")),
              QStringLiteral("/home/ann/Music/"));
    const TConnectionTypeChoice choice =
        dialogs.ExecuteConnectionTypeDialog({QStringLiteral("Modem"), QStringLiteral("LAN")}, QString());
    EXPECT_EQ(choice.ModalResult, 1);
    EXPECT_EQ(choice.ConnectionTypeIndex, 3);
    EXPECT_EQ(choice.Language, QStringLiteral("German"));

    // The caller owns the window, yet its calls are noted in the same list as those of the
    // dialogs.
    std::unique_ptr<IDownloadProgressWindow> progress = dialogs.CreateProgressWindow(nullptr);
    progress->SetState(4, QStringLiteral("Error"));
    EXPECT_EQ(services.Dialogs.Calls,
              QStringList({QStringLiteral("ChooseFolder(Copy to, /tmp/)"),
                           QStringLiteral("ExecuteConnectionTypeDialog([Modem, LAN], )"),
                           QStringLiteral("CreateProgressWindow(null)"),
                           QStringLiteral("ProgressWindow.SetState(4, Error)")}));
}

TEST(Services, VideoToolJobsHandTheirResultToTheCallback)
{
    FakeServices services;
    QString received;
    const int job = AppContext().Integration->StartYtdlResolve(
        QStringLiteral("https://video.example/v"), QString(), 12,
        [&](const QStringList &, int downloadId, const QString &result) {
            received = QString::number(downloadId) + u' ' + result;
        });
    // Runs the callback before returning, so received is already set on the next line. An empty
    // list and an empty text reach the callback as ytdlemptyres.
    services.Integration.finishYtdlJob(job, {}, QString());
    EXPECT_EQ(received, QStringLiteral("12 ytdlemptyres"));
}

} // namespace
