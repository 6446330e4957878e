#pragma once
// A private connection to the session bus whose every message is read,
// handled and answered on the thread that runs Qt's event loop. Qt's own bus
// connection hands each message to a thread of its own and back, which wakes
// two threads for every call a panel makes; the tray item's blink makes one
// such call twice a second all live long.
//
// libdbus's socket watches become QSocketNotifiers and its timeouts QTimers;
// the queue of received messages is dispatched from the event loop.
#include <dbus/dbus.h>

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace ondrala::linux_shell {

class MainLoopBus : public QObject {
  public:
    // The session bus, or nullptr when it cannot be reached.
    static std::unique_ptr<MainLoopBus> connectSession();
    // Takes over a connection made with dbus_bus_get_private.
    explicit MainLoopBus(DBusConnection* connection);
    ~MainLoopBus() override;
    MainLoopBus(const MainLoopBus&) = delete;
    MainLoopBus& operator=(const MainLoopBus&) = delete;

    DBusConnection* connection() const { return connection_; }
    std::string uniqueName() const;

    // Every method call to `path` goes to `handler`, which must reply (or
    // return false for "no such method").
    using MethodHandler = std::function<bool(DBusMessage* call)>;
    bool exportObject(const std::string& path, MethodHandler handler);
    // Its calls go unanswered from now on (the bus says there is no such object).
    void unexportObject(const std::string& path);

    // Sends and gives up the caller's reference.
    void send(DBusMessage* message);
    // Sends a method call; `done` gets the reply or error (nullptr if the
    // connection went first) from the event loop. Takes the reference.
    using ReplyHandler = std::function<void(DBusMessage* reply)>;
    void call(DBusMessage* message, ReplyHandler done);
    // Asks for a well-known name without waiting for the answer.
    void requestName(const std::string& name);

    // `changed` gets the new owner ("" when none) whenever `name` changes hands.
    void watchNameOwner(const std::string& name,
                        std::function<void(const std::string& newOwner)> changed);

  private:
    struct Watch;
    static dbus_bool_t addWatch(DBusWatch* watch, void* self);
    static void removeWatch(DBusWatch* watch, void* self);
    static void toggleWatch(DBusWatch* watch, void* self);
    static dbus_bool_t addTimeout(DBusTimeout* timeout, void* self);
    static void removeTimeout(DBusTimeout* timeout, void* self);
    static void toggleTimeout(DBusTimeout* timeout, void* self);
    static void dispatchStatusChanged(DBusConnection*, DBusDispatchStatus status, void* self);
    static DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* self);
    static DBusHandlerResult objectMessage(DBusConnection*, DBusMessage* message, void* handler);

    void scheduleDispatch();
    void dispatch();

    DBusConnection* connection_;
    std::vector<std::unique_ptr<MethodHandler>> handlers_;
    std::multimap<std::string, std::function<void(const std::string&)>> ownerWatches_;
    bool dispatchQueued_ = false;
    bool dispatching_ = false;
};

} // namespace ondrala::linux_shell
