/*
 * Turns property changes on an X root window into calls of a plain callback. The subscription's
 * constructor connects, looks up the atom and asks for the events; a Qt socket notifier then has
 * them read from the event loop. A step that fails ends the constructor early, which leaves a
 * valid subscription that stays silent.
 */
#include "platform/linux/desktop/x11/X11WorkspaceChanges.h"

#include <QSocketNotifier>
#include <xcb/xcb.h>

#include <cstdlib>

namespace ondrala::linux_desktop {

namespace {

// Waits for the server's reply. The 0 makes the server create a name it does not know yet, so a
// window manager that sets the property later uses the same atom.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0,
                        static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name),
        nullptr);
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

class WorkspaceSubscription : public DesktopChangeSubscription {
  public:
    WorkspaceSubscription(const std::string& display, std::function<void()> changed)
        : changed_(std::move(changed)) {
        if (display.empty())
            return;
        connection_ = xcb_connect(display.c_str(), nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for. That
        // object still needs xcb_disconnect, which the destructor calls.
        if (xcb_connection_has_error(connection_))
            return;
        count_ = internAtom(connection_, "_NET_NUMBER_OF_DESKTOPS");
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
        if (count_ == XCB_ATOM_NONE || screen.rem == 0)
            return;
        // The root window's property changes reach this connection only.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, screen.data->root, XCB_CW_EVENT_MASK, &mask);
        // xcb only queues the request above. Nothing later on this connection would send it, so
        // without the flush no event might ever come.
        xcb_flush(connection_);
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                      QSocketNotifier::Read);
        // With the notifier as context the connection ends with it, so the captured `this` is not
        // used after the subscription has gone.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { readEvents(); });
    }
    // The notifier goes first, because it watches the descriptor that xcb_disconnect closes.
    ~WorkspaceSubscription() override {
        notifier_.reset();
        if (connection_ != nullptr)
            xcb_disconnect(connection_);
    }
    WorkspaceSubscription(const WorkspaceSubscription&) = delete;
    WorkspaceSubscription& operator=(const WorkspaceSubscription&) = delete;

  private:
    void readEvents() {
        bool workspaces = false;
        // Read until the queue is empty: xcb may take several events off the socket at once, and
        // those left queued would not make it readable again.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The mask drops the top bit, which marks events that another client sent.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == count_)
                workspaces = true;
            std::free(event);
        }
        // A server gone keeps the socket readable: stop listening to it.
        if (xcb_connection_has_error(connection_))
            notifier_->setEnabled(false);
        // Told once per round of reading: three changes read together give one call.
        if (workspaces)
            changed_();
    }

    std::function<void()> changed_;
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t count_ = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

std::unique_ptr<DesktopChangeSubscription>
X11WorkspaceChanges::subscribe(std::function<void()> changed) {
    return std::make_unique<WorkspaceSubscription>(display_, std::move(changed));
}

} // namespace ondrala::linux_desktop
