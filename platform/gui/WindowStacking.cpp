#include "platform/gui/WindowStacking.h"

#include <QGuiApplication>
#include <array>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

struct TFreeXcb
{
    void operator()(void *memory) const { std::free(memory); }
};
template <typename T>
using TXcbReply = std::unique_ptr<T, TFreeXcb>;

// The most windows or states a list property is read with.
constexpr uint32_t MaxListItems = 4096;

enum TStackingAtom
{
    WindowManagerCheck,
    ClientListStacking,
    WindowState,
    StateHidden,
    StackingAtomCount
};

// The hints' atoms in one round trip; none at all unless a window manager ever set each of them.
std::optional<std::array<xcb_atom_t, StackingAtomCount>> stackingAtoms(xcb_connection_t *connection)
{
    static constexpr std::array<const char *, StackingAtomCount> names = {
        "_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST_STACKING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"};
    std::array<xcb_intern_atom_cookie_t, StackingAtomCount> cookies{};
    for (int i = 0; i < StackingAtomCount; ++i)
        cookies[i] = xcb_intern_atom(connection, 1, uint16_t(qstrlen(names[i])), names[i]);
    std::array<xcb_atom_t, StackingAtomCount> atoms{};
    bool complete = true;
    for (int i = 0; i < StackingAtomCount; ++i) {
        const TXcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        complete = complete && atoms[i] != XCB_ATOM_NONE;
    }
    return complete ? std::optional(atoms) : std::nullopt;
}

// A window gone meanwhile answers with an error, taken here so that it is not reported as the program's.
QList<quint32> listOfReply(xcb_connection_t *connection, xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t *error = nullptr;
    const TXcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
    std::free(error);
    if (!reply || reply->format != 32)
        return {};
    const auto *items = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    return QList<quint32>(items, items + xcb_get_property_value_length(reply.get()) / 4);
}

QList<quint32> listProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    return listOfReply(connection, xcb_get_property(connection, 0, window, property, type, 0, MaxListItems));
}

// A running window manager names a window of its own on the root, which names itself back; a name left by
// one that ended points nowhere.
bool windowManagerRuns(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t check)
{
    const QList<quint32> named = listProperty(connection, root, check, XCB_ATOM_WINDOW);
    return !named.isEmpty() && listProperty(connection, named.first(), check, XCB_ATOM_WINDOW).value(0) == named.first();
}

// Whether each window shows, asked for all of them before any answer is read.
QList<TStackedWindow> withShownStates(xcb_connection_t *connection, const QList<quint32> &stacked,
                                      xcb_atom_t state, xcb_atom_t hidden)
{
    QList<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_property_cookie_t>> cookies;
    for (const quint32 window : stacked)
        cookies.append({xcb_get_window_attributes(connection, window),
                        xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, MaxListItems)});
    QList<TStackedWindow> described;
    for (qsizetype i = 0; i < stacked.size(); ++i) {
        xcb_generic_error_t *error = nullptr;
        const TXcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, cookies[i].first, &error));
        std::free(error);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        const bool minimised = listOfReply(connection, cookies[i].second).contains(hidden);
        described.append({stacked[i], mapped && !minimised});
    }
    return described;
}

} // namespace

std::optional<QList<TStackedWindow>> WindowManagerStacking(const QList<quintptr> &windows)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const std::optional<std::array<xcb_atom_t, StackingAtomCount>> atoms = stackingAtoms(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (!atoms || !windowManagerRuns(connection, root, (*atoms)[WindowManagerCheck]))
        return std::nullopt;
    QList<quint32> stacked;
    for (const quint32 window : listProperty(connection, root, (*atoms)[ClientListStacking], XCB_ATOM_WINDOW))
        if (windows.contains(window))
            stacked.append(window);
    return withShownStates(connection, stacked, (*atoms)[WindowState], (*atoms)[StateHidden]);
}
