/*
 * Reads what clients and the window manager say about windows, and asks the window manager to
 * change them. Reads wait for a reply, whereas the requests tell nothing of their outcome:
 * awaitLeaving() polls WM_STATE to see whether they took effect. The windows belong to other
 * programs and can vanish between two calls, so a failed read yields a fallback value instead of
 * an error.
 */
#include "platform/linux/desktop/x11/X11Windows.h"

#include <xcb/res.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace ondrala::linux_desktop {

namespace {

// The window manager answers a request within a few milliseconds; ~100 ms is
// where a missed one can be told from a slow one.
constexpr auto windowManagerDelay = std::chrono::milliseconds(100);
// Short against the delay above: a window that obeys at once is noticed within a few milliseconds,
// and a stubborn one is looked at some fifty times at most.
constexpr auto statePollInterval = std::chrono::milliseconds(2);
// ICCCM's number for the iconic state, the same one that state() reads back from WM_STATE.
constexpr std::uint32_t iconicState = 3;
constexpr std::uint32_t sourceIsPager = 2; // honoured where a plain client's is not

// Owns one reply allocated by xcb, which has to be released with free(). Null is allowed and
// stands for a failed request. It must not be copied, since both copies would free the same reply.
template <typename Reply> struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// ICCCM and EWMH requests are client messages about `window` but sent to the root. The window
// manager is the client that selected substructure redirection there, so this event mask is what
// makes the message reach it.
void sendToRoot(X11Connection& x, xcb_window_t window, xcb_atom_t type,
                std::array<std::uint32_t, 5> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(x.connection(), 0, x.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

std::vector<xcb_window_t> X11Windows::clientList() {
    xcb_ewmh_get_windows_reply_t list{};
    if (!xcb_ewmh_get_client_list_reply(
            x_.ewmh(), xcb_ewmh_get_client_list(x_.ewmh(), x_.screenNumber()), &list, nullptr))
        return {};
    // Copied before the wipe frees the reply that list.windows points into. EWMH keeps this list
    // in mapping order, oldest first, which activateWithOptions() relies on.
    std::vector<xcb_window_t> windows(list.windows, list.windows + list.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&list);
    return windows;
}

std::optional<pid_t> X11Windows::processOf(xcb_window_t window) {
    // The server's own word first: the peer of the client's socket, a PID of
    // our namespace. _NET_WM_PID is what the client says of itself, and inside
    // a Flatpak sandbox that is a sandbox-local PID that every Flatpak app
    // shares, which would group them all under one name.
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Freed<xcb_res_query_client_ids_reply_t> reply{xcb_res_query_client_ids_reply(
        x_.connection(), xcb_res_query_client_ids(x_.connection(), 1, &spec), nullptr)};
    if (reply) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.reply); it.rem;
             xcb_res_client_id_value_next(&it)) {
            // An entry counts only if it is flagged as a PID and holds at least one 32-bit value
            // to read.
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                xcb_res_client_id_value_value_length(it.data) >= 1)
                return static_cast<pid_t>(*xcb_res_client_id_value_value(it.data));
        }
    }
    // A client over TCP, or a server without the extension.
    std::uint32_t pid = 0;
    // Zero is no client's PID and is taken as no answer.
    if (xcb_ewmh_get_wm_pid_reply(x_.ewmh(), xcb_ewmh_get_wm_pid(x_.ewmh(), window), &pid,
                                  nullptr) &&
        pid != 0)
        return static_cast<pid_t>(pid);
    return std::nullopt;
}

std::optional<WindowClass> X11Windows::windowClass(xcb_window_t window) {
    Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        x_.connection(),
        xcb_get_property(x_.connection(), 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        nullptr)};
    if (!reply || xcb_get_property_value_length(reply.reply) <= 0)
        return std::nullopt;
    const char* data = static_cast<const char*>(xcb_get_property_value(reply.reply));
    // WM_CLASS holds two strings, each ended by a null byte, so the length is passed explicitly to
    // keep the inner one. `Navigator\0Firefox\0` splits at 9 into the instance `Navigator` and,
    // cut at its own null, the class `Firefox`. Without a null byte the whole value is the
    // instance and the class stays empty.
    const std::string both(data,
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.reply)));
    const auto split = both.find('\0');
    WindowClass result;
    result.instance = both.substr(0, split);
    if (split != std::string::npos) {
        result.className = both.substr(split + 1);
        result.className = result.className.substr(0, result.className.find('\0'));
    }
    return result;
}

bool X11Windows::isTaskbarWindow(xcb_window_t window) {
    xcb_ewmh_connection_t* ewmh = x_.ewmh();
    xcb_ewmh_get_atoms_reply_t types{};
    if (xcb_ewmh_get_wm_window_type_reply(ewmh, xcb_ewmh_get_wm_window_type(ewmh, window), &types,
                                          nullptr)) {
        // A client may list several types in order of preference; normal anywhere among them is
        // enough. A window typed only as a dialog is refused here.
        const bool normal =
            std::find(types.atoms, types.atoms + types.atoms_len,
                      ewmh->_NET_WM_WINDOW_TYPE_NORMAL) != types.atoms + types.atoms_len;
        xcb_ewmh_get_atoms_reply_wipe(&types);
        if (!normal)
            return false;
    } else {
        // Without a type, a window is normal unless it is transient for another.
        Freed<xcb_get_property_reply_t> transient{xcb_get_property_reply(
            x_.connection(),
            xcb_get_property(x_.connection(), 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
                             0, 1),
            nullptr)};
        if (transient && xcb_get_property_value_length(transient.reply) > 0)
            return false;
    }
    xcb_ewmh_get_atoms_reply_t states{};
    // A window whose state list cannot be read is taken as not asking to be skipped.
    if (xcb_ewmh_get_wm_state_reply(ewmh, xcb_ewmh_get_wm_state(ewmh, window), &states, nullptr)) {
        const bool skipped =
            std::find(states.atoms, states.atoms + states.atoms_len,
                      ewmh->_NET_WM_STATE_SKIP_TASKBAR) != states.atoms + states.atoms_len;
        xcb_ewmh_get_atoms_reply_wipe(&states);
        if (skipped)
            return false;
    }
    return true;
}

std::optional<WindowState> X11Windows::state(xcb_window_t window) {
    const xcb_atom_t wmState = x_.atom("WM_STATE");
    // The property's type is an atom of the same name, hence wmState twice. Its two values are the
    // state and the icon window, of which only the first is used.
    Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        x_.connection(), xcb_get_property(x_.connection(), 0, window, wmState, wmState, 0, 2),
        nullptr)};
    // A missing property gives an empty value, so this also covers a window that no window manager
    // has taken up.
    if (!reply || xcb_get_property_value_length(reply.reply) < 4)
        return std::nullopt;
    const auto value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.reply));
    switch (value) {
    case 0:
        return WindowState::Withdrawn;
    case 1:
        return WindowState::Normal;
    case 3:
        return WindowState::Iconic;
    default:
        return std::nullopt;
    }
}

bool X11Windows::hasMark(xcb_window_t window, xcb_atom_t mark) {
    Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        x_.connection(), xcb_get_property(x_.connection(), 0, window, mark, XCB_ATOM_ANY, 0, 1),
        nullptr)};
    // Only the property's presence counts, whatever its type or value: the server answers with no
    // type when it is missing.
    return reply && reply->type != XCB_ATOM_NONE;
}

// The request is only queued, but xcb keeps the order of requests, so a mark set before
// requestIconic() reaches the server first.
void X11Windows::setMark(xcb_window_t window, xcb_atom_t mark) {
    const std::uint32_t one = 1;
    xcb_change_property(x_.connection(), XCB_PROP_MODE_REPLACE, window, mark, XCB_ATOM_CARDINAL, 32,
                        1, &one);
}

// Deleting a property that is not there is no error. The removal is only queued, so it needs a
// later round trip or flush to take effect.
void X11Windows::removeMark(xcb_window_t window, xcb_atom_t mark) {
    xcb_delete_property(x_.connection(), window, mark);
}

void X11Windows::requestIconic(xcb_window_t window) {
    sendToRoot(x_, window, x_.atom("WM_CHANGE_STATE"), {iconicState, 0, 0, 0, 0});
}

void X11Windows::requestNormal(xcb_window_t window) {
    // Mapping an iconic client window asks the window manager for the normal
    // state (ICCCM 4.1.4), without moving the focus as activation would.
    xcb_map_window(x_.connection(), window);
}

// The data are the source, a timestamp and the requestor's own active window. There is no user
// event here to take a time from, and no window of ours to name.
void X11Windows::requestActive(xcb_window_t window) {
    sendToRoot(x_, window, x_.ewmh()->_NET_ACTIVE_WINDOW,
               {sourceIsPager, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0});
}

// Gives the windows still in `state` when the time is up, and an empty list as soon as none is. A
// window that has closed or cannot be read counts as having left, so it does not hold the caller
// up.
std::vector<xcb_window_t> X11Windows::awaitLeaving(const std::vector<xcb_window_t>& windows,
                                                   WindowState state) {
    xcb_connection_t* connection = x_.connection();
    const xcb_atom_t wmState = x_.atom("WM_STATE");
    // A steady clock, so that a change of the system time neither cuts the wait short nor
    // stretches it.
    const auto deadline = std::chrono::steady_clock::now() + windowManagerDelay;
    std::vector<xcb_window_t> waiting = windows;
    for (;;) {
        // Every window's state in one round trip.
        std::vector<xcb_get_property_cookie_t> cookies;
        cookies.reserve(waiting.size());
        for (xcb_window_t window : waiting)
            cookies.push_back(xcb_get_property(connection, 0, window, wmState, wmState, 0, 2));
        std::vector<xcb_window_t> still;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            Freed<xcb_get_property_reply_t> reply{
                xcb_get_property_reply(connection, cookies[i], nullptr)};
            if (reply && xcb_get_property_value_length(reply.reply) >= 4 &&
                *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.reply)) ==
                    static_cast<std::uint32_t>(state))
                still.push_back(waiting[i]);
        }
        // Only the windows still in the state are asked about again: if two of three have left at
        // the first look, the next asks about one. The deadline is checked after a look, so each
        // window is looked at once at least.
        waiting = std::move(still);
        if (waiting.empty() || std::chrono::steady_clock::now() >= deadline)
            return waiting;
        std::this_thread::sleep_for(statePollInterval);
    }
}

} // namespace ondrala::linux_desktop
