#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QRect>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

// How long the window manager may take over what the program asked of it.
constexpr int sightBoundMs = 10000;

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
        // The program hears where its windows went through a thread of its own.
        return answered && QTest::qWaitFor([this] { return programKnowsWhereItsWindowsAre(); }, sightBoundMs);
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
    // As the user drags a window by its title bar: the window manager is asked to move it there.
    void Drag(const QWidget &window, const QPoint &to)
    {
        const uint32_t place[] = {uint32_t(to.x()), uint32_t(to.y())};
        xcb_configure_window(connection, xcb_window_t(window.winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        xcb_flush(connection);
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
    // The window the window manager handed the keyboard to, as the program names its windows; 0 for none.
    quintptr Active() { return property(root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW); }
    QRect FrameOf(const QWidget &window) { return geometry(frameOf(xcb_window_t(window.winId()))); }
    // Whether the window manager shows window at all.
    bool Shows(const QWidget &window) { return shows(frameOf(xcb_window_t(window.winId()))); }

private:
    static constexpr uint32_t iconicState = 3;

    // Every window the window manager shows is where the server has it. The frameless windows, the notices and the
    // drop basket, place themselves beside the tray and stand aside here.
    bool programKnowsWhereItsWindowsAre()
    {
        for (const QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || !window->internalWinId() ||
                window->windowFlags().testFlag(Qt::FramelessWindowHint))
                continue;
            const auto client = xcb_window_t(window->internalWinId());
            if (shows(frameOf(client)) && window->geometry() != QRect(placeOnScreen(client), geometry(client).size()))
                return false;
        }
        return true;
    }
    QPoint placeOnScreen(xcb_window_t window)
    {
        const XcbReply<xcb_translate_coordinates_reply_t> reply(
            xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, root, 0, 0),
                                            nullptr),
            &std::free);
        return reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
    }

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
