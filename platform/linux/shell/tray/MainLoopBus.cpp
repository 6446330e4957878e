/*
 * Drives a private libdbus connection from Qt's event loop. Socket activity goes through
 * dbus_watch_handle and then dispatch(), which empties libdbus's queue into the name-owner filter,
 * the exported objects' handlers and the notifications of pending calls. Timers only let libdbus
 * handle what has run out; work found from inside libdbus is put off through scheduleDispatch().
 * Two flags keep this orderly: one merges requests to dispatch, the other keeps dispatch() from
 * nesting. The raw pointers given to libdbus (the bus, the handlers, the notifiers) have to stay
 * valid until it lets go of them, which decides the order of teardown.
 */
#include "platform/linux/shell/tray/MainLoopBus.h"

#include <QSocketNotifier>
#include <QTimer>

namespace ondrala::linux_shell {

// A libdbus watch is one socket with the directions libdbus wants to hear of.
// libdbus may drop a watch or timeout from inside its own handler (the bus
// hung up, a call timed out), so the notifiers and timers go later.
struct MainLoopBus::Watch {
    ~Watch() {
        for (QSocketNotifier* notifier : {read, write}) {
            if (notifier) {
                // Switched off at once, since deleteLater leaves the notifier alive until the
                // event loop gets to it, and its slot holds the raw DBusWatch pointer, which may
                // be gone by then.
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
    }
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

// A private connection is not shared with other users of libdbus in the process, so its owner has
// to close it before the last unref; the destructor does both. The error's text is dropped, and
// the caller learns of a failure from the nullptr alone.
std::unique_ptr<MainLoopBus> MainLoopBus::connectSession() {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    dbus_error_free(&error);
    if (!connection)
        return nullptr;
    return std::make_unique<MainLoopBus>(connection);
}

MainLoopBus::MainLoopBus(DBusConnection* connection) : connection_(connection) {
    // A lost bus ends the tray item, not the program.
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    // libdbus calls addWatch at once for the watches the connection already has, so the callbacks
    // run inside this constructor. They are given `this`, which therefore has to stay at one
    // address.
    dbus_connection_set_watch_functions(connection_, addWatch, removeWatch, toggleWatch, this,
                                        nullptr);
    dbus_connection_set_timeout_functions(connection_, addTimeout, removeTimeout, toggleTimeout,
                                          this, nullptr);
    dbus_connection_set_dispatch_status_function(connection_, dispatchStatusChanged, this, nullptr);
    dbus_connection_add_filter(connection_, filter, this, nullptr);
    // Hello's reply may have brought more messages than it consumed.
    scheduleDispatch();
}

MainLoopBus::~MainLoopBus() {
    // The filter and the status callback go first, so closing the connection cannot call back into
    // a half-destroyed object. The watch and timeout functions stay until after the close, so that
    // what it drops is still switched off by removeWatch and removeTimeout.
    dbus_connection_remove_filter(connection_, filter, this);
    dbus_connection_set_dispatch_status_function(connection_, nullptr, nullptr, nullptr);
    dbus_connection_close(connection_);
    dbus_connection_set_watch_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_timeout_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_unref(connection_);
}

std::string MainLoopBus::uniqueName() const {
    const char* name = dbus_bus_get_unique_name(connection_);
    // The name is null until the connection is registered with the bus, and a std::string cannot
    // be built from null.
    return name ? name : "";
}

bool MainLoopBus::exportObject(const std::string& path, MethodHandler handler) {
    // libdbus keeps the handler's bare address. Each one has its own heap block, so the address
    // holds when the vector grows.
    handlers_.push_back(std::make_unique<MethodHandler>(std::move(handler)));
    DBusObjectPathVTable vtable{};
    vtable.message_function = objectMessage;
    return dbus_connection_register_object_path(connection_, path.c_str(), &vtable,
                                                handlers_.back().get()) != 0;
}

void MainLoopBus::unexportObject(const std::string& path) {
    void* handler = nullptr;
    // Unregistered before the handler is freed, so libdbus is not left with a dangling pointer.
    // For an unknown path `handler` stays null, which matches no entry, and nothing is erased.
    if (dbus_connection_get_object_path_data(connection_, path.c_str(), &handler) && handler)
        dbus_connection_unregister_object_path(connection_, path.c_str());
    std::erase_if(handlers_, [handler](const auto& kept) { return kept.get() == handler; });
}

void MainLoopBus::send(DBusMessage* message) {
    // libdbus writes at once while the socket takes it; the rest waits for
    // the write watch.
    dbus_connection_send(connection_, message, nullptr);
    dbus_message_unref(message);
}

void MainLoopBus::call(DBusMessage* message, ReplyHandler done) {
    DBusPendingCall* pending = nullptr;
    const bool sent =
        dbus_connection_send_with_reply(connection_, message, &pending, DBUS_TIMEOUT_USE_DEFAULT);
    dbus_message_unref(message);
    // On a closed connection libdbus can report success and still give no pending call, so both
    // are checked. The answer is put off with a zero timer, so that `done` does not run before
    // call() has returned; with the bus as its context, it is dropped if the bus goes first.
    if (!sent || !pending) {
        QTimer::singleShot(0, this, [done = std::move(done)] {
            if (done)
                done(nullptr);
        });
        return;
    }
    // Moved to the heap because the reply comes after this function has returned. The pending call
    // owns it from here and deletes it through the free function given last.
    auto* handler = new ReplyHandler(std::move(done));
    dbus_pending_call_set_notify(
        pending,
        [](DBusPendingCall* finished, void* data) {
            DBusMessage* reply = dbus_pending_call_steal_reply(finished);
            // The reply is borrowed: it is released right after `done`, so a callback that wants
            // to keep it has to take its own reference.
            if (auto& done = *static_cast<ReplyHandler*>(data))
                done(reply);
            if (reply)
                dbus_message_unref(reply);
            // Last of all, since this may free the pending call and with it the handler that
            // `done` refers to.
            dbus_pending_call_unref(finished);
        },
        handler, [](void* data) { delete static_cast<ReplyHandler*>(data); });
}

void MainLoopBus::requestName(const std::string& name) {
    DBusMessage* message = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                        DBUS_INTERFACE_DBUS, "RequestName");
    const char* text = name.c_str();
    // If another connection owns the name the request fails at once, instead of waiting in line to
    // inherit it.
    dbus_uint32_t flags = DBUS_NAME_FLAG_DO_NOT_QUEUE;
    dbus_message_append_args(message, DBUS_TYPE_STRING, &text, DBUS_TYPE_UINT32, &flags,
                             DBUS_TYPE_INVALID);
    call(message, nullptr);
}

// Several callbacks may watch one name. They stay for the life of the bus, so a callback that
// refers to a shorter-lived object has to check that it still exists, as StatusNotifierExport does
// with a weak_ptr.
void MainLoopBus::watchNameOwner(const std::string& name,
                                 std::function<void(const std::string&)> changed) {
    const std::string rule = "type='signal',sender='" DBUS_SERVICE_DBUS
                             "',interface='" DBUS_INTERFACE_DBUS
                             "',member='NameOwnerChanged',arg0='" +
                             name + "'";
    // Without an error to fill, the match is added without waiting for the bus.
    dbus_bus_add_match(connection_, rule.c_str(), nullptr);
    ownerWatches_.emplace(name, std::move(changed));
}

dbus_bool_t MainLoopBus::addWatch(DBusWatch* watch, void* self) {
    auto* bus = static_cast<MainLoopBus*>(self);
    auto* kept = new Watch;
    const int fd = dbus_watch_get_unix_fd(watch);
    const unsigned flags = dbus_watch_get_flags(watch);
    // A QSocketNotifier reports one direction only, so a watch for both reading and writing gets
    // two on the same socket. Handling the watch only moves bytes in or out; the messages it
    // completes are delivered by the dispatch() that follows.
    auto notifier = [bus, watch, fd](QSocketNotifier::Type type, unsigned condition) {
        auto* made = new QSocketNotifier(fd, type, bus);
        QObject::connect(made, &QSocketNotifier::activated, bus, [bus, watch, condition] {
            dbus_watch_handle(watch, condition);
            bus->dispatch();
        });
        return made;
    };
    if (flags & DBUS_WATCH_READABLE)
        kept->read = notifier(QSocketNotifier::Read, DBUS_WATCH_READABLE);
    if (flags & DBUS_WATCH_WRITABLE)
        kept->write = notifier(QSocketNotifier::Write, DBUS_WATCH_WRITABLE);
    dbus_watch_set_data(watch, kept, [](void* data) { delete static_cast<Watch*>(data); });
    // A new QSocketNotifier starts enabled while libdbus may add a watch disabled, so the real
    // state is applied at once.
    toggleWatch(watch, self);
    return TRUE;
}

// Only switches the notifiers off. The Watch itself is deleted by the free function set in
// addWatch, when libdbus drops the watch's data.
void MainLoopBus::removeWatch(DBusWatch* watch, void*) {
    if (auto* kept = static_cast<Watch*>(dbus_watch_get_data(watch))) {
        if (kept->read)
            kept->read->setEnabled(false);
        if (kept->write)
            kept->write->setEnabled(false);
    }
}

void MainLoopBus::toggleWatch(DBusWatch* watch, void*) {
    auto* kept = static_cast<Watch*>(dbus_watch_get_data(watch));
    if (!kept)
        return;
    const bool on = dbus_watch_get_enabled(watch) != 0;
    if (kept->read)
        kept->read->setEnabled(on);
    if (kept->write)
        kept->write->setEnabled(on);
}

dbus_bool_t MainLoopBus::addTimeout(DBusTimeout* timeout, void* self) {
    auto* timer = new QTimer(static_cast<MainLoopBus*>(self));
    // A libdbus timeout repeats at its interval until it is disabled or removed, so the timer must
    // not stop after the first tick.
    timer->setSingleShot(false);
    QObject::connect(timer, &QTimer::timeout, timer, [timeout] { dbus_timeout_handle(timeout); });
    dbus_timeout_set_data(timeout, timer, [](void* data) {
        auto* timer = static_cast<QTimer*>(data);
        timer->stop();
        timer->deleteLater();
    });
    toggleTimeout(timeout, self);
    return TRUE;
}

void MainLoopBus::removeTimeout(DBusTimeout* timeout, void*) {
    if (auto* timer = static_cast<QTimer*>(dbus_timeout_get_data(timeout)))
        timer->stop();
}

void MainLoopBus::toggleTimeout(DBusTimeout* timeout, void*) {
    auto* timer = static_cast<QTimer*>(dbus_timeout_get_data(timeout));
    if (!timer)
        return;
    // The interval is read anew each time, because libdbus may change it while the timeout is off;
    // start() also restarts a timer that is running.
    if (dbus_timeout_get_enabled(timeout))
        timer->start(dbus_timeout_get_interval(timeout));
    else
        timer->stop();
}

void MainLoopBus::dispatchStatusChanged(DBusConnection*, DBusDispatchStatus status, void* self) {
    // Called from inside libdbus (a send, a watch being handled): the queue
    // is emptied from the event loop, never from here.
    if (status == DBUS_DISPATCH_DATA_REMAINS)
        static_cast<MainLoopBus*>(self)->scheduleDispatch();
}

// Requests made before the queued call runs are merged: three status changes in a row lead to one
// dispatch().
void MainLoopBus::scheduleDispatch() {
    if (dispatchQueued_)
        return;
    dispatchQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { dispatch(); }, Qt::QueuedConnection);
}

void MainLoopBus::dispatch() {
    // Cleared before the messages are handled, so that a request made by a handler can queue a new
    // pass.
    dispatchQueued_ = false;
    // A handler that spins an event loop of its own gets no messages inside
    // it: the outer dispatch goes on with them once the handler returns.
    if (dispatching_)
        return;
    dispatching_ = true;
    while (dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    dispatching_ = false;
}

DBusHandlerResult MainLoopBus::filter(DBusConnection*, DBusMessage* message, void* self) {
    auto* bus = static_cast<MainLoopBus*>(self);
    // The sender is checked as well, so that only the bus's own word on owners counts, not a
    // signal of the same name from another client.
    if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
        dbus_message_has_sender(message, DBUS_SERVICE_DBUS)) {
        const char* name = nullptr;
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING,
                                  &oldOwner, DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID)) {
            // Copied first: a callback may add watches.
            std::vector<std::function<void(const std::string&)>> callbacks;
            for (auto [at, end] = bus->ownerWatches_.equal_range(name); at != end; ++at)
                callbacks.push_back(at->second);
            for (const auto& changed : callbacks)
                changed(newOwner);
        }
    }
    // Passed on even when it was used here, so other filters and handlers on the connection still
    // see the message.
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

DBusHandlerResult MainLoopBus::objectMessage(DBusConnection*, DBusMessage* message, void* handler) {
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // When the handler returns false, libdbus itself answers the caller with an unknown-method
    // error.
    return (*static_cast<MethodHandler*>(handler))(message) ? DBUS_HANDLER_RESULT_HANDLED
                                                            : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

} // namespace ondrala::linux_shell
