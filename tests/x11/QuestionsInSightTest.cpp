// The program's questions on a real X server under a real window manager, each beside every window of the program
// kept on top, opened before or after it: the question shows whole and counts, the keys go to the window the user
// sees, and the running downloads go on moving in their rows, the status bar and their progress window while it
// waits.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <gtest/gtest.h>

#include "SightFixtures.h"
#include "ScriptedServer.h"
#include "ServerView.h"
#include "dialogs/LoginDialogF.h"
#include "dialogs/MessageF.h"
#include "foundation/Clock.h"
#include "mainwindow/CreatedForm.h"
#include "integration/MyBaloonHint.h"
#include "mainwindow/MainStatusBar.h"

namespace {

// The wall clock stands at noon, so that the scheduler's stop comes on the test's first tick; the steady clock runs,
// so that the transfers time themselves.
class NoonClock final : public TClock
{
public:
    NoonClock()
    {
        steady.start();
        SetClock(this);
    }
    ~NoonClock() override { SetClock(nullptr); }
    NoonClock(const NoonClock &) = delete;
    NoonClock &operator=(const NoonClock &) = delete;

    static constexpr TDateTime Noon = 45000.5;
    qint64 MonotonicMs() const override { return 1000000 + steady.elapsed(); }
    TDateTime Now() const override { return Noon; }

private:
    QElapsedTimer steady;
};

// A server without ranges that trickles a large file: its downloads run all through a test and cannot be resumed.
ServerScript tricklingDownload()
{
    constexpr int size = 4 << 20;
    return ServerScript()
        .expectRequest()
        .write("HTTP/1.1 200 OK\r\nAccept-Ranges: none\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n")
        .writeInPieces(QByteArray(size, 'x'), 4096, 50);
}

// What the user reads of a running download: its row, the status bar over the selection and its progress window.
struct ShownProgress
{
    QString Row;
    QString StatusBar;
    QString ProgressWindow;
};

ShownProgress shownProgress(const TMainForm &form, const TDownloadFileData &download)
{
    ShownProgress shown;
    const QAbstractItemModel &rows = *form.DownloadView->DownloadRows;
    for (int column = 0; column < rows.columnCount(); ++column)
        shown.Row += rows.data(rows.index(download.RowIndex, column)).toString() + u'|';
    shown.StatusBar = form.MainStatusBar->Panels[0].Text;
    if (const auto *window = dynamic_cast<const QWidget *>(download.ProgressForm.get())) {
        shown.ProgressWindow = window->windowTitle();
        for (const QLabel *label : window->findChildren<QLabel *>())
            shown.ProgressWindow += u'|' + label->text();
    }
    return shown;
}

void pressKey(const char *key)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(key)}), 0);
}


// Whether a pressed key has reached the program, whatever window it acts on.
struct KeyArrival final : QObject
{
    KeyArrival() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        Released = Released || event->type() == QEvent::KeyRelease;
        return false;
    }
    bool Released = false;
};

QWidget *windowWithId(quintptr id)
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->internalWinId() == id)
            return window;
    return nullptr;
}

class QuestionsInSight;

// A question of the program, opened as the program opens it; whileOpen runs while it waits and may answer it.
struct QuestionKind
{
    const char *Name;
    std::function<void(QuestionsInSight &, const std::function<void(CountingWindow &)> &whileOpen)> Open;
};

class QuestionsInSight : public ::testing::Test
{
public:
    TMainForm &form() { return created->form(); }
    QList<TDownloadFileData *> Downloads;

protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(screen.WindowManagerRuns()) << "the test needs a window manager on its X server";
    }

    void openMainWindow()
    {
        created = std::make_unique<CreatedForm>(Settings{}, QStringList{}, false, std::function<void(TMainForm &)>{},
                                                [](TMainFormParts &parts) { useRealDownloadList(parts); });
        form().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
        ASSERT_TRUE(form().Timer->isActive());
    }

    // Downloads of names from server into the download folder, started.
    void startDownloads(const ScriptedServer &server, const QStringList &names)
    {
        QString ids;
        for (const QString &name : names) {
            TDownloadFileData &download = addDownload(form());
            download.SetURL(QStringLiteral("http://127.0.0.1:%1/%2").arg(server.port()).arg(name));
            download.SaveDir = downloadFolder();
            Downloads.append(&download);
            ids += QString::number(download.ID) + u' ';
        }
        form().DownloadList->StartByIDs(ids, true, false);
    }
    QString downloadFolder() const { return created->folders.root() + QStringLiteral("files/"); }

    // The main window with two downloads running from the trickling server, both selected, the first one's progress
    // window showing.
    void openMainWindowWithRunningDownloads()
    {
        openMainWindow();
        startDownloads(trickling, {QStringLiteral("slow1.bin"), QStringLiteral("slow2.bin")});
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return std::all_of(Downloads.begin(), Downloads.end(), [](const TDownloadFileData *download) {
                    return download->DownloadedSize > 0 && download->ResumeMode == ResumeNotSupported;
                });
            },
            sightBoundMs));
        Downloads[0]->ShowProgressWindow(false);
        selectDownloads(form(), {Downloads[0], Downloads[1]});
    }

    // The question shows whole beside the window kept on top, which shows whole too, and counts; a question that a
    // later one blocks holds its count.
    void checkInSightAndCounting(CountingWindow &question, const QWidget &keptOnTop, bool blocked = false)
    {
        ASSERT_TRUE(screen.Settle());
        EXPECT_TRUE(screen.Sees(*question.Window)) << "the question shows whole";
        EXPECT_TRUE(screen.Sees(keptOnTop)) << keptOnTop.windowTitle().toStdString() << " shows whole";
        const int left = question.Left();
        question.Tick();
        EXPECT_EQ(question.Left(), blocked ? left : left - 1)
            << (blocked ? "the blocked question holds its count" : "the question counts");
    }

    // As Alt+Tab raises it: cover is moved over the question and stacked above it, which keeps the keyboard.
    void coverQuestion(const CountingWindow &question, QWidget &cover)
    {
        screen.Drag(cover, question.Window->frameGeometry().topLeft());
        ASSERT_TRUE(screen.Settle());
        cover.raise();
        ASSERT_TRUE(screen.Settle());
        ASSERT_FALSE(screen.Sees(*question.Window)) << cover.windowTitle().toStdString() << " covers the question";
        ASSERT_EQ(windowWithId(screen.Active()), question.Window) << "the question beneath has the keyboard";
    }

    // The first download's row, the status bar over the selection and its progress window keep moving: each shows
    // something new, twice over.
    void checkProgressMovesOn()
    {
        for (int change = 1; change <= 2; ++change) {
            const ShownProgress before = shownProgress(form(), *Downloads[0]);
            const bool moved = QTest::qWaitFor(
                [&] {
                    const ShownProgress now = shownProgress(form(), *Downloads[0]);
                    return now.Row != before.Row && now.StatusBar != before.StatusBar &&
                           now.ProgressWindow != before.ProgressWindow;
                },
                sightBoundMs);
            const ShownProgress after = shownProgress(form(), *Downloads[0]);
            EXPECT_NE(after.Row, before.Row) << "the row moves";
            EXPECT_NE(after.StatusBar, before.StatusBar) << "the status bar moves";
            EXPECT_NE(after.ProgressWindow, before.ProgressWindow) << "the progress window moves";
            if (!moved)
                return;
        }
    }

    // The window manager gave the keyboard to a window the user sees, the one that blocks the others if one
    // does, and key acts there: it answers question only when question has the keyboard.
    void checkKeyGoesToWindowInSight(const CountingWindow &question, const char *key)
    {
        ASSERT_TRUE(screen.Settle());
        // The window manager hands the keyboard on in its own time once a window that had it closes.
        QWidget *withKeys = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (withKeys = windowWithId(screen.Active())) != nullptr; }, sightBoundMs))
            << "a window of the program has the keyboard";
        EXPECT_TRUE(screen.Sees(*withKeys)) << withKeys->windowTitle().toStdString() << " has the keyboard unseen";
        if (QWidget *modal = QApplication::activeModalWidget()) {
            EXPECT_EQ(withKeys, modal) << "the window that blocks the others has the keyboard";
        }
        pressKey(key);
        if (withKeys == question.Window) {
            EXPECT_TRUE(QTest::qWaitFor([&question] { return !question.Window->isVisible(); }, sightBoundMs))
                << key << " answers the question";
        } else {
            ASSERT_TRUE(screen.Settle());
            EXPECT_TRUE(question.Window->isVisible()) << key << " went to the window with the keyboard";
        }
    }

    NoonClock clock;
    ScriptedServer trickling{tricklingDownload()};
    std::unique_ptr<CreatedForm> created;
    ServerView screen;
};

// The scheduler stops the downloads at its time, on the main timer's tick; they cannot be resumed, so it asks first.
void schedulersStopQuestion(QuestionsInSight &test, const std::function<void(CountingWindow &)> &whileOpen)
{
    TProgrammOptions &options = test.form().Options();
    options.IAskWhenStopUnsupportedResumeFiles = true;
    options.UseSheduleForAllDownloads = true;
    options.ShedulerAlwaysStop = true;
    options.SheduleStopTime = NoonClock::Noon;
    bool asked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
        if (!box || asked)
            return;
        asked = true;
        watch.stop();
        CountingWindow question = countingMessageBox(*box);
        whileOpen(question);
        if (box->isVisible())
            box->BitBtn3->click();
    });
    watch.start(10);
    options.UseStopShedule = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked && !QApplication::activeModalWidget(); }, sightBoundMs));
    options.UseStopShedule = false;
}

const QuestionKind questionKinds[] = {
    {"the scheduler's stop question", schedulersStopQuestion},
    {"the end-of-downloads countdown",
     [](QuestionsInSight &test, const std::function<void(CountingWindow &)> &whileOpen) {
         test.form().PendingHangUp = true;
         TMessageForm &box = test.form().UseCountdownBox();
         ASSERT_TRUE(QTest::qWaitFor([&box] { return box.isVisible(); }, sightBoundMs));
         CountingWindow question = countingMessageBox(box);
         whileOpen(question);
         if (box.isVisible())
             box.BitBtn3->click();
     }},
    {"the login window",
     [](QuestionsInSight &test, const std::function<void(CountingWindow &)> &whileOpen) {
         TLoginDialogForm login(test.form(), test.Downloads[1], &test.form());
         login.ShowForDownload({});
         takeOverCount(login);
         CountingWindow question{&login, [&login] { return login.CloseTimerTag; }, [&login] { login.CloseTimerTimer(); }};
         whileOpen(question);
         login.hide();
     }},
};

} // namespace

TEST_F(QuestionsInSight, AQuestionShowsWholeAndCountsBesideEveryWindowKeptOnTopAndTakesOnlyItsOwnKeys)
{
    for (const QuestionKind &asked : questionKinds) {
        for (const CoveringKind &covering : coveringKinds) {
            for (const bool coverFirst : {true, false}) {
                for (const char *key : {"Escape", "Return"}) {
                    SCOPED_TRACE(testing::Message() << asked.Name << ", " << covering.Name << " opened "
                                                    << (coverFirst ? "before" : "after") << ", " << key);
                    openMainWindowWithRunningDownloads();
                    Cover cover;
                    if (coverFirst)
                        cover = covering.Show(form());
                    asked.Open(*this, [&](CountingWindow &question) {
                        ASSERT_TRUE(QTest::qWaitForWindowExposed(question.Window));
                        if (!coverFirst)
                            cover = covering.Show(form());
                        ASSERT_TRUE(cover.Window && QTest::qWaitForWindowExposed(cover.Window));
                        checkInSightAndCounting(question, *cover.Window);
                        // A key ends the question, so its answers are asked of new ones: the downloads need be
                        // watched only once.
                        if (key == std::string_view("Escape"))
                            checkProgressMovesOn();
                        checkKeyGoesToWindowInSight(question, key);
                    });
                    if (cover.Window)
                        cover.Window->close();
                    cover = {};
                    Downloads.clear();
                    created.reset();
                }
            }
        }
    }
}

// A completion window raised over a waiting question, as Alt+Tab raises it, leaves the keyboard with the question
// beneath: a key meant for the window above answers nothing, and the question holds its count while covered.
TEST_F(QuestionsInSight, AQuestionCoveredByAWindowRaisedOverItIgnoresTheKeysAndHoldsItsCount)
{
    for (const QuestionKind &asked : questionKinds) {
        SCOPED_TRACE(asked.Name);
        openMainWindowWithRunningDownloads();
        const Cover completion = coveringKinds[0].Show(form());
        asked.Open(*this, [&](CountingWindow &question) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(question.Window));
            ASSERT_TRUE(completion.Window && QTest::qWaitForWindowExposed(completion.Window));
            for (const char *key : {"Return", "Escape"}) {
                coverQuestion(question, *completion.Window);
                KeyArrival arrival;
                pressKey(key);
                ASSERT_TRUE(QTest::qWaitFor([&arrival] { return arrival.Released; }, sightBoundMs));
                EXPECT_TRUE(question.Window->isVisible()) << key << " answers the question beneath";
            }
            coverQuestion(question, *completion.Window);
            const int left = question.Left();
            question.Tick();
            EXPECT_EQ(question.Left(), left) << "the covered question holds its count";
        });
        if (completion.Window)
            completion.Window->close();
        Downloads.clear();
        created.reset();
    }
}

// Two downloads whose files are there already, at the size their server gives, ask at once beside a completion
// window, so that both are kept on top: the second question opens while the first waits, and neither lies over the
// other. Dragged over the first, the second stays in front, and the first, which it blocks, waits behind it.
TEST_F(QuestionsInSight, SameFileQuestionsThatComeTogetherEachShowWholeAndCountAndTheKeysGoToTheFrontOne)
{
    constexpr int size = 20480;
    ScriptedServer server(ServerScript().expectRequest().serve(QByteArray(size, 'n')));
    openMainWindow();
    const QStringList names{QStringLiteral("same1.bin"), QStringLiteral("same2.bin")};
    ASSERT_TRUE(QDir().mkpath(downloadFolder()));
    for (const QString &name : names) {
        QFile finished(downloadFolder() + name);
        ASSERT_TRUE(finished.open(QIODevice::WriteOnly));
        finished.write(QByteArray(size, 'o'));
    }
    const Cover completion = coveringKinds[0].Show(form());
    bool asked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QList<CountingWindow> questions;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<TMessageForm *>(window); box && box->isVisible())
                questions.append(countingMessageBox(*box));
        if (questions.size() < 2 || asked)
            return;
        asked = true;
        watch.stop();
        // The one that opened last blocks the other, which cannot be answered and so holds its count.
        if (questions[0].Window == QApplication::activeModalWidget())
            std::swap(questions[0], questions[1]);
        checkInSightAndCounting(questions[0], *questions[1].Window, true);
        checkInSightAndCounting(questions[1], *questions[0].Window);
        screen.Drag(*questions[1].Window, questions[0].Window->frameGeometry().topLeft());
        ASSERT_TRUE(screen.Settle());
        const int left = questions[0].Left();
        questions[0].Tick();
        ASSERT_TRUE(screen.Settle());
        EXPECT_EQ(questions[0].Left(), left) << "the question behind waits";
        EXPECT_TRUE(screen.Sees(*questions[1].Window)) << "the question in front stays in front";
        for (int i = 1; i >= 0; --i) {
            if (i == 0) {
                ASSERT_TRUE(screen.Settle());
                const int unblocked = questions[0].Left();
                questions[0].Tick();
                EXPECT_EQ(questions[0].Left(), unblocked - 1) << "the question counts on once answerable";
            }
            checkKeyGoesToWindowInSight(questions[i], "Escape");
            if (questions[i].Window->isVisible())
                static_cast<TMessageForm *>(questions[i].Window.data())->BitBtn3->click();
        }
    });
    watch.start(10);
    startDownloads(server, names);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked && !QApplication::activeModalWidget(); }, sightBoundMs));
}

// A download's completed notice and, beside it, the notice that all downloads are done show above the main window
// brought to the front after them, as a click on the tray brings it; also when they show anew while shown, as
// further downloads complete, which withdraws and shows them again at once.
TEST_F(QuestionsInSight, TheCompletedAndAllDoneNoticesShowAboveTheMainWindowAlsoWhenShownAnew)
{
    openMainWindow();
    TDownloadFileData &download = addDownload(form(), 1, StateDownloaded);
    download.SetURL(QStringLiteral("http://127.0.0.1/done.zip"));
    download.Size = 1024;
    form().ProgrammOptions->BaloonTrayDownloadComplete = true;
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(testing::Message() << "shown " << round << " times");
        form().BalloonHint->ShowCompletedNotice(download.ID, true);
        form().ShowTrayBalloon(QStringLiteral("Tarvelo"), form().MainText(15427), 1, 10);
        ASSERT_TRUE(screen.Settle());
        form().BringToFront(&form());
        ASSERT_TRUE(screen.Settle());
        QWidgetList notices;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->objectName() == QStringLiteral("HintForm"))
                notices.append(window);
        ASSERT_EQ(notices.size(), 2);
        for (const QWidget *notice : notices) {
            EXPECT_TRUE(screen.FrameOf(*notice).intersects(screen.FrameOf(form()))) << "lies over the main window";
            EXPECT_TRUE(screen.Sees(*notice)) << notice->windowTitle().toStdString() << " shows whole";
        }
    }
}
