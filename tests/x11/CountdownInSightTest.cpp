// The windows that count down, on a real X server under a real window manager, against every window of the
// program kept on top: a count runs only while the user can see its window.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "dialogs/CatchURLsF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/LoginDialogF.h"
#include "dialogs/MessageF.h"
#include "mainwindow/CreatedForm.h"
#include "services/DialogServices.h"
#include "widgets/ProgressF.h"

namespace {

constexpr int sightBoundMs = 10000;
// Far from its end: no count here runs out and acts.
constexpr int longCount = 100;

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The screen as the X server holds it, read on a connection of the test's own: the frames the window manager
// put the program's windows in, in the server's stacking order.
class ServerView
{
public:
    ServerView()
        : connection(xcb_connect(nullptr, nullptr)), root(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root)
    {
        probe = xcb_generate_id(connection);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_flush(connection);
    }
    ~ServerView() { xcb_disconnect(connection); }
    ServerView(const ServerView &) = delete;
    ServerView &operator=(const ServerView &) = delete;

    bool WindowManagerRuns() { return property(root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW) != 0; }

    // Returns once the window manager has dealt with all the program asked so far, and the program has heard
    // its answers: the server hands the program's requests on before the test's question, which the manager
    // answers in turn.
    bool Settle()
    {
        xcb_connection_t *program = programConnection();
        std::free(xcb_get_input_focus_reply(program, xcb_get_input_focus(program), nullptr));
        const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
        xcb_delete_property(connection, probe, extents);
        xcb_client_message_event_t request = {};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = probe;
        request.type = atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&request));
        xcb_flush(connection);
        bool answered = false;
        QElapsedTimer waited;
        waited.start();
        while (!answered && waited.elapsed() < sightBoundMs) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
                answered = answered || ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && change->atom == extents &&
                                        change->state == XCB_PROPERTY_NEW_VALUE);
                std::free(event);
            }
            if (!answered)
                QThread::msleep(2);
        }
        std::free(xcb_get_input_focus_reply(program, xcb_get_input_focus(program), nullptr));
        QCoreApplication::processEvents();
        return answered;
    }

    // Whether the user sees window: its frame shows, and no frame of another of the program's windows that shows
    // stands above it and overlaps it.
    bool Sees(const QWidget &window)
    {
        const xcb_window_t own = frameOf(xcb_window_t(window.winId()));
        QList<xcb_window_t> programFrames;
        for (const QWidget *other : QApplication::topLevelWidgets())
            if (other != &window && other->internalWinId())
                programFrames.append(frameOf(xcb_window_t(other->internalWinId())));
        const QList<xcb_window_t> stacking = children(root);
        const qsizetype at = stacking.indexOf(own);
        if (at < 0 || !shows(own))
            return false;
        const QRect area = geometry(own);
        for (qsizetype above = at + 1; above < stacking.size(); ++above)
            if (programFrames.contains(stacking[above]) && shows(stacking[above]) &&
                geometry(stacking[above]).intersects(area))
                return false;
        return true;
    }
    // As a taskbar minimises a window: the window manager is asked to, and does so where the window allows it.
    void Minimise(const QWidget &window)
    {
        xcb_client_message_event_t request = {};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = xcb_window_t(window.winId());
        request.type = atom("WM_CHANGE_STATE");
        request.data.data32[0] = iconicState;
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&request));
        xcb_flush(connection);
    }
    // Whether the window manager shows window at all.
    bool Shows(const QWidget &window) { return shows(frameOf(xcb_window_t(window.winId()))); }

private:
    static constexpr uint32_t iconicState = 3;

    static xcb_connection_t *programConnection()
    {
        return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    }
    xcb_atom_t atom(const char *name)
    {
        const XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    uint32_t property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        const XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1), nullptr),
            &std::free);
        return reply && xcb_get_property_value_length(reply.get()) == 4
                   ? *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()))
                   : 0;
    }
    // From the bottom of the stacking to the top.
    QList<xcb_window_t> children(xcb_window_t window)
    {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
        if (!tree)
            return {};
        const xcb_window_t *first = xcb_query_tree_children(tree.get());
        return QList<xcb_window_t>(first, first + xcb_query_tree_children_length(tree.get()));
    }
    xcb_window_t frameOf(xcb_window_t window)
    {
        for (;;) {
            const XcbReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
            if (!tree || tree->parent == root || tree->parent == XCB_NONE)
                return window;
            window = tree->parent;
        }
    }
    bool shows(xcb_window_t frame)
    {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, frame), nullptr),
            &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    QRect geometry(xcb_window_t frame)
    {
        const XcbReply<xcb_get_geometry_reply_t> reply(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr), &std::free);
        return reply ? QRect(reply->x, reply->y, reply->width + 2 * reply->border_width,
                             reply->height + 2 * reply->border_width)
                     : QRect();
    }

    xcb_connection_t *connection;
    xcb_window_t root;
    xcb_window_t probe = 0;
};

// A window that counts down, as the test drives it: one second of its count at a time.
struct CountingWindow
{
    QPointer<QWidget> Window;
    std::function<int()> Left;
    std::function<void()> Tick;
};

// Its own timer no longer ticks: the test gives it its seconds.
void takeOverCount(QWidget &window)
{
    for (QTimer *timer : window.findChildren<QTimer *>())
        if (timer->interval() == 1000)
            timer->setInterval(3600 * 1000);
}

CountingWindow countingMessageBox(TMessageForm &box)
{
    takeOverCount(box);
    return {&box, [&box] { return box.TimerTag; }, [&box] { box.TimerTimer(); }};
}

// The question each kind of counting window is, opened over the main window; whileOpen runs while it is
// open and the window is then answered with No or closed.
struct CountingKind
{
    const char *Name;
    std::function<void(CreatedForm &, const std::function<void(CountingWindow &)> &whileOpen)> Open;
};

// A download that cannot be resumed, downloading: stopping all asks first.
void askToStopAll(CreatedForm &created, const std::function<void(CountingWindow &)> &whileOpen)
{
    TDownloadFileData &running = addDownload(created.form(), 1, StateDownloading);
    running.ResumeMode = ResumeNotSupported;
    created.form().ProgrammOptions->IAskWhenStopUnsupportedResumeFiles = true;
    QTimer::singleShot(0, [&whileOpen] {
        auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        CountingWindow counting = countingMessageBox(*box);
        whileOpen(counting);
        if (box->BitBtn3->isVisible())
            box->BitBtn3->click();
    });
    QString stopped;
    created.list->StopAll(false, false, false, stopped);
    EXPECT_EQ(stopped, QString()) << "answered No";
}

const CountingKind countingKinds[] = {
    {"the stop question", askToStopAll},
    {"the stop question opened beside a completion window",
     [](CreatedForm &created, const std::function<void(CountingWindow &)> &whileOpen) {
         const std::unique_ptr<IDownloadCompleteWindow> beside =
             AppContext().Dialogs->CreateDownloadCompleteWindow(nullptr);
         beside->ShowForDownload("b.zip", "/tmp/b.zip", "http://127.0.0.1/b.zip", 10);
         dynamic_cast<QWidget &>(*beside).move(0, 0);
         askToStopAll(created, [&whileOpen](CountingWindow &counting) {
             EXPECT_TRUE(counting.Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
             whileOpen(counting);
         });
     }},
    {"the end-of-downloads countdown",
     [](CreatedForm &created, const std::function<void(CountingWindow &)> &whileOpen) {
         TMessageForm &box = created.form().UseCountdownBox();
         box.StartActionCountdown(MessageBoxInformation, "Hang up", "Hanging up", longCount, CountdownHangUp);
         CountingWindow counting = countingMessageBox(box);
         whileOpen(counting);
         box.BitBtn3->click();
     }},
    {"Links to download",
     [](CreatedForm &created, const std::function<void(CountingWindow &)> &whileOpen) {
         TCatchURLsForm links(created.form(), &created.form());
         links.TimerTag = longCount;
         links.show();
         takeOverCount(links);
         CountingWindow counting{&links, [&links] { return links.TimerTag; }, [&links] { links.TimerTimer(); }};
         whileOpen(counting);
         links.reject();
     }},
    {"the login window",
     [](CreatedForm &created, const std::function<void(CountingWindow &)> &whileOpen) {
         TLoginDialogForm login(created.form(), &addDownload(created.form()), &created.form());
         login.ShowForDownload({});
         takeOverCount(login);
         CountingWindow counting{&login, [&login] { return login.CloseTimerTag; },
                                 [&login] { login.CloseTimerTimer(); }};
         whileOpen(counting);
         login.hide();
     }},
};

// A window of the program kept on top, shown, with what keeps it while the test holds it.
struct Cover
{
    QPointer<QWidget> Window;
    std::shared_ptr<void> Owner;
};

template <typename Window>
Cover ownedCover(Window *window)
{
    std::shared_ptr<Window> owner(window);
    return {dynamic_cast<QWidget *>(window), owner};
}

struct CoveringKind
{
    const char *Name;
    std::function<Cover(CreatedForm &)> Show;
};

const CoveringKind coveringKinds[] = {
    {"a completion window",
     [](CreatedForm &) {
         Cover cover = ownedCover(AppContext().Dialogs->CreateDownloadCompleteWindow(nullptr).release());
         std::static_pointer_cast<IDownloadCompleteWindow>(cover.Owner)
             ->ShowForDownload("a.zip", "/tmp/a.zip", "http://127.0.0.1/a.zip", 10);
         return cover;
     }},
    {"an add window",
     [](CreatedForm &created) {
         created.form().OpenAddDownloadWindow(nullptr, QStringLiteral("http://127.0.0.1/setup.zip"), {}, {}, true, 0,
                                              {}, {}, {}, {}, {}, {}, 0);
         TFileInfoForm *window = nullptr;
         return QTest::qWaitFor([&window] { return (window = visibleWindow<TFileInfoForm>()) != nullptr; }, sightBoundMs)
                    ? Cover{window, nullptr}
                    : Cover{};
     }},
    {"Links to download",
     [](CreatedForm &created) {
         Cover cover = ownedCover(new TCatchURLsForm(created.form(), &created.form()));
         cover.Window->show();
         return cover;
     }},
    {"a progress window",
     [](CreatedForm &created) {
         created.form().SetupProgressWindow("Reading", "Reading the list", false, 100);
         return Cover{visibleWindow<TProgressForm>(), nullptr};
     }},
    {"a login window",
     [](CreatedForm &created) {
         auto *login = new TLoginDialogForm(created.form(), &addDownload(created.form()), &created.form());
         login->ShowForDownload({});
         return ownedCover(login);
     }},
};

enum class Afterwards
{
    StaysOver,
    Minimised,
    Closed,
};

std::ostream &operator<<(std::ostream &out, Afterwards afterwards)
{
    static const char *const names[] = {"stays over it", "is minimised", "is closed"};
    return out << names[int(afterwards)];
}

class CountdownInSight : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(screen.WindowManagerRuns()) << "the test needs a window manager on its X server";
    }

    // One second of the count: it runs exactly when the user saw the window before it.
    void tickAndCheck(CountingWindow &counting, const char *when)
    {
        ASSERT_TRUE(screen.Settle());
        const bool seen = screen.Sees(*counting.Window);
        const int left = counting.Left();
        counting.Tick();
        EXPECT_EQ(counting.Left(), seen ? left - 1 : left) << when << (seen ? ", seen" : ", unseen");
    }

    ServerView screen;
};

} // namespace

TEST_F(CountdownInSight, EveryCountingWindowCountsOnlyWhileNoWindowOfTheProgramHidesIt)
{
    for (const CountingKind &counting : countingKinds) {
        for (const CoveringKind &covering : coveringKinds) {
            for (const Afterwards afterwards : {Afterwards::StaysOver, Afterwards::Minimised, Afterwards::Closed}) {
                SCOPED_TRACE(testing::Message() << counting.Name << ", covered by " << covering.Name << " that "
                                                << afterwards);
                CreatedForm created;
                created.form().show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&created.form()));
                counting.Open(created, [&](CountingWindow &open) {
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(open.Window));
                    tickAndCheck(open, "before it was covered");
                    ASSERT_TRUE(screen.Sees(*open.Window)) << "nothing covered it yet";
                    const Cover shown = covering.Show(created);
                    const QPointer<QWidget> cover = shown.Window;
                    ASSERT_TRUE(cover && QTest::qWaitForWindowExposed(cover));
                    cover->move(open.Window->frameGeometry().topLeft());
                    cover->raise();
                    ASSERT_TRUE(screen.Settle());
                    ASSERT_FALSE(screen.Sees(*open.Window)) << "covered";
                    tickAndCheck(open, "covered");
                    tickAndCheck(open, "covered a second");
                    if (afterwards == Afterwards::Minimised)
                        screen.Minimise(*cover);
                    else if (afterwards == Afterwards::Closed)
                        cover->close();
                    tickAndCheck(open, "afterwards");
                    tickAndCheck(open, "a second afterwards");
                    // A window minimised with its owner takes the owner's other windows along.
                    if (cover && afterwards != Afterwards::StaysOver && !screen.Shows(*cover) &&
                        screen.Shows(*open.Window)) {
                        EXPECT_TRUE(screen.Sees(*open.Window)) << "uncovered";
                    }
                    if (cover)
                        cover->close();
                });
            }
        }
    }
}

// The end-of-downloads countdown counts for a user who may have gone: it shows and counts whenever the main
// window was minimised.
TEST_F(CountdownInSight, TheEndOfDownloadsCountdownShowsAndCountsWhileTheMainWindowIsMinimised)
{
    for (const bool minimisedFirst : {true, false}) {
        SCOPED_TRACE(minimisedFirst ? "minimised before the countdown" : "minimised during the countdown");
        CreatedForm created;
        created.form().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&created.form()));
        const auto minimiseMainWindow = [&] {
            screen.Minimise(created.form());
            ASSERT_TRUE(screen.Settle());
            ASSERT_FALSE(screen.Shows(created.form()));
        };
        if (minimisedFirst)
            minimiseMainWindow();
        TMessageForm &box = created.form().UseCountdownBox();
        box.StartActionCountdown(MessageBoxInformation, "Hang up", "Hanging up", longCount, CountdownHangUp);
        CountingWindow counting = countingMessageBox(box);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        if (!minimisedFirst)
            minimiseMainWindow();
        ASSERT_TRUE(screen.Settle());
        EXPECT_TRUE(screen.Sees(box));
        counting.Tick();
        EXPECT_EQ(counting.Left(), longCount - 1);
        box.BitBtn3->click();
    }
}
