/*
 * Opens a connection to the display named by DISPLAY, prepares the EWMH atoms and reads single
 * values from the server. When open() gives up part way, the object's destructor releases whatever
 * had been set up. Each read waits for the server's reply; a failed one comes back as nullopt, or
 * as XCB_ATOM_NONE for an atom.
 */
#include "platform/linux/desktop/x11/X11Connection.h"

#include <cstdlib>

namespace ondrala::linux_desktop {

std::shared_ptr<X11Connection> X11Connection::open() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return nullptr;
    // std::make_shared could not reach the private constructor.
    std::shared_ptr<X11Connection> x(new X11Connection());
    x->connection_ = xcb_connect(display, &x->screenNumber_);
    // xcb_connect does not return null on failure, so the error has to be asked for. Even a failed
    // connection must be disconnected, which the destructor does.
    if (xcb_connection_has_error(x->connection_))
        return nullptr;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(x->connection_, &x->ewmh_);
    if (xcb_ewmh_init_atoms_replies(&x->ewmh_, cookies, nullptr) == 0)
        return nullptr;
    // Tells the destructor that the EWMH data is filled and has to be wiped.
    x->ewmhReady_ = true;
    x->root_ = x->ewmh_.screens[x->screenNumber_]->root;
    return x;
}

X11Connection::~X11Connection() {
    if (ewmhReady_)
        xcb_ewmh_connection_wipe(&ewmh_);
    if (connection_ != nullptr)
        xcb_disconnect(connection_);
}

std::optional<std::uint32_t> X11Connection::currentDesktop() {
    std::uint32_t desktop = 0;
    if (!xcb_ewmh_get_current_desktop_reply(
            &ewmh_, xcb_ewmh_get_current_desktop(&ewmh_, screenNumber_), &desktop, nullptr))
        return std::nullopt;
    return desktop;
}

std::optional<std::uint32_t> X11Connection::numberOfDesktops() {
    std::uint32_t count = 0;
    if (!xcb_ewmh_get_number_of_desktops_reply(
            &ewmh_, xcb_ewmh_get_number_of_desktops(&ewmh_, screenNumber_), &count, nullptr))
        return std::nullopt;
    return count;
}

xcb_atom_t X11Connection::atom(const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr);
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

std::optional<std::uint32_t> X11Connection::property32(xcb_window_t window, const std::string& name,
                                                       xcb_atom_t type) {
    const xcb_atom_t property = atom(name);
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1), nullptr);
    if (reply == nullptr)
        return std::nullopt;
    std::optional<std::uint32_t> value;
    // For a property of another type the server reports that type and sends no value, and for a
    // missing one it reports none; both end as nullopt.
    if (reply->type == type && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

} // namespace ondrala::linux_desktop
