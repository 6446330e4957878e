/*
 * Serves a live QMenu tree to panels over D-Bus and tells them when it changes. Calls enter
 * through handle(), which picks a handler by interface and member; the handlers look entries up by
 * id in the tree itself, so no labels or states are cached here. Changes go the other way: the
 * event filter gathers them in structureChanged_ and changed_, and a zero-interval timer lets
 * announce() send at most one signal for the batch. Ids tie both directions together: 0 is the
 * root menu, and idOf() numbers the actions from 1. Handlers that may set off the application's
 * own slots send their reply first.
 */
#include "platform/linux/shell/tray/DBusMenuExport.h"

#include "platform/linux/shell/tray/BusValues.h"
#include "platform/linux/shell/tray/DBusMenuItems.h"

#include <QAction>
#include <QActionEvent>
#include <QGuiApplication>

#include <algorithm>

namespace ondrala::linux_shell {

using namespace bus_values;

namespace {

constexpr const char* menuInterface = "com.canonical.dbusmenu";
// Where an action keeps its id: with the action, so a new action never
// inherits the id of a deleted one at the same address.
constexpr const char* idProperty = "_ondrala_dbusmenu_id";

// Must agree with the signatures the handlers below build by hand, such as "(ia{sv}av)" in
// getLayout(). It is a pointer and not an array because libdbus takes a string argument as the
// address of a char pointer.
constexpr const char* introspection =
    R"xml(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})" direction="out"/>
      <arg name="removedProps" type="a(ias)" direction="out"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u" direction="out"/>
      <arg name="parent" type="i" direction="out"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i" direction="out"/>
      <arg name="timestamp" type="u" direction="out"/>
    </signal>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="values" type="a{sv}" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg name="xml_data" type="s" direction="out"/>
    </method>
  </interface>
</node>
)xml";

// Only the named properties, when any are named.
Properties only(Properties all, const std::vector<QString>& names) {
    if (names.empty())
        return all;
    // Names the entry does not have are simply absent from the result: asking {enabled, label} for
    // "label" and "icon-name" leaves {label}. The order of what stays is kept.
    std::erase_if(all, [&names](const auto& property) {
        return std::find(names.begin(), names.end(), property.first) == names.end();
    });
    return all;
}

// Writes one (ia{sv}) struct, the element type of both the GetGroupProperties reply and the
// ItemsPropertiesUpdated signal. libdbus wants a null signature for a struct, as its fields define
// it, and the struct must be closed before anything more is appended to `iter`.
void appendItem(DBusMessageIter* iter, int id, const Properties& properties) {
    DBusMessageIter item;
    dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &item);
    const dbus_int32_t number = id;
    dbus_message_iter_append_basic(&item, DBUS_TYPE_INT32, &number);
    appendProperties(&item, properties);
    dbus_message_iter_close_container(iter, &item);
}

// An empty vector still writes an array, of length zero, because the reply's signature has to hold
// its `ai` even when there is nothing to list.
void appendIntArray(DBusMessageIter* iter, const std::vector<int>& numbers) {
    DBusMessageIter array;
    dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, DBUS_TYPE_INT32_AS_STRING, &array);
    for (const int n : numbers) {
        const dbus_int32_t number = n;
        dbus_message_iter_append_basic(&array, DBUS_TYPE_INT32, &number);
    }
    dbus_message_iter_close_container(iter, &array);
}

} // namespace

// Bus and menu are held by reference: the bus has to outlive this object, whose destructor still
// calls it, and the menu has to live for as long as calls or announcements can arrive. With an
// interval of 0 the single-shot timer fires once control is back in the event loop, which is what
// gathers a burst of changes into one announcement.
DBusMenuExport::DBusMenuExport(MainLoopBus& bus, QMenu& menu, std::string path)
    : bus_(bus), menu_(menu), path_(std::move(path)) {
    announcer_.setSingleShot(true);
    announcer_.setInterval(0);
    connect(&announcer_, &QTimer::timeout, this, &DBusMenuExport::announce);
    watch(menu_);
    // Comes last, so that the first call finds the object fully set up. The handler captures
    // `this` and must therefore be withdrawn before the object goes.
    bus_.exportObject(path_, [this](DBusMessage* call) { return handle(call); });
}

// The object leaves the bus first, so no call can reach a half-destroyed exporter. Submenus may
// have been deleted before this point; their QPointers are then null and are passed over.
DBusMenuExport::~DBusMenuExport() {
    bus_.unexportObject(path_);
    for (const QPointer<QMenu>& menu : watched_) {
        if (menu)
            menu->removeEventFilter(this);
    }
}

// Ids are handed out on first request, in the order the tree happens to be walked, not in menu
// order. The counter is incremented before use, so the first action gets 1 and 0 stays free for
// the root. An id is not given out again after its action is deleted, so a panel's late call
// cannot hit a newer entry.
int DBusMenuExport::idOf(QAction& action) {
    const QVariant kept = action.property(idProperty);
    if (kept.isValid())
        return kept.toInt();
    const int id = ++lastId_;
    action.setProperty(idProperty, id);
    return id;
}

// Walks the tree with an explicit stack and returns null when no action carries the id, as for 0.
// Since it compares through idOf(), the walk also numbers actions that had no id yet. The pointer
// is good only until the menu next changes, so callers look an id up again and do not keep the
// result.
QAction* DBusMenuExport::actionWithId(int id) {
    std::vector<QMenu*> menus{&menu_};
    while (!menus.empty()) {
        QMenu* menu = menus.back();
        menus.pop_back();
        for (QAction* action : menu->actions()) {
            if (idOf(*action) == id)
                return action;
            if (QMenu* submenu = action->menu())
                menus.push_back(submenu);
        }
    }
    return nullptr;
}

// Null has two meanings here: the id names no entry, or it names one without a submenu. Callers
// that must tell these apart use actionWithId().
QMenu* DBusMenuExport::menuOf(int id) {
    if (id == 0)
        return &menu_;
    QAction* action = actionWithId(id);
    return action ? action->menu() : nullptr;
}

// Can be called again at any time: a menu already in watched_ is not added twice. The recursion
// runs for known menus too, since a menu watched earlier may have gained a submenu since then.
void DBusMenuExport::watch(QMenu& menu) {
    if (std::find(watched_.begin(), watched_.end(), &menu) == watched_.end()) {
        // Deleted menus leave null pointers behind; clearing them out whenever a menu is added
        // keeps the list from growing as submenus are rebuilt.
        std::erase_if(watched_, [](const QPointer<QMenu>& kept) { return kept.isNull(); });
        watched_.emplace_back(&menu);
        menu.installEventFilter(this);
    }
    for (QAction* action : menu.actions()) {
        if (QMenu* submenu = action->menu())
            watch(*submenu);
    }
}

bool DBusMenuExport::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
        structureChanged();
        break;
    case QEvent::ActionChanged:
        // The cast holds because Qt sends ActionChanged as a QActionEvent. The events are only
        // observed: the base class's result is returned below, so the menu still handles them
        // itself.
        changed(static_cast<QActionEvent*>(event)->action());
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void DBusMenuExport::changed(QAction* action) {
    // A submenu given to an entry brings entries of its own.
    if (QMenu* submenu = action->menu();
        submenu && std::find(watched_.begin(), watched_.end(), submenu) == watched_.end()) {
        // Sending only the entry's properties would not give the panel the new submenu's contents.
        // This route also leads to watch() in announce(), which puts the submenu under the event
        // filter.
        structureChanged();
        return;
    }
    // An action that changes several times in one turn is listed once. Its properties are read
    // when the signal is built, so the last state is the one sent: a label set to "A" and then "B"
    // goes out as "B".
    if (std::find(changed_.begin(), changed_.end(), action) == changed_.end())
        changed_.emplace_back(action);
    announcer_.start();
}

// Marks the tree as changed and counts the revision up once per batch. From revision 1, adding
// three actions in one turn gives revision 2 and a single LayoutUpdated carrying 2.
void DBusMenuExport::structureChanged() {
    // A panel that reads the layout before the announcement already gets
    // the new revision with it.
    if (!structureChanged_)
        ++revision_;
    structureChanged_ = true;
    announcer_.start();
}

// Runs from the timer and sends one kind of signal, with a structural change taking precedence
// over changed entries. Both records are reset here, so changes made afterwards start a new batch.
void DBusMenuExport::announce() {
    if (structureChanged_) {
        // The panel reads the whole layout again, with every property.
        structureChanged_ = false;
        changed_.clear();
        // Submenus that arrived with this change have no event filter yet; without this pass their
        // later changes would go unnoticed.
        watch(menu_);
        DBusMessage* signal =
            dbus_message_new_signal(path_.c_str(), menuInterface, "LayoutUpdated");
        const dbus_uint32_t revision = revision_;
        // Parent 0 is the root, so the announcement covers the whole tree and not just the branch
        // that changed.
        const dbus_int32_t parent = 0;
        dbus_message_append_args(signal, DBUS_TYPE_UINT32, &revision, DBUS_TYPE_INT32, &parent,
                                 DBUS_TYPE_INVALID);
        bus_.send(signal);
        return;
    }
    std::vector<QPointer<QAction>> changed = std::exchange(changed_, {});
    // An action deleted since it changed has become null; it has to go before the loop below
    // dereferences the pointers. If nothing is left, no signal is sent at all.
    std::erase_if(changed, [](const QPointer<QAction>& action) { return action.isNull(); });
    if (changed.empty())
        return;
    DBusMessage* signal =
        dbus_message_new_signal(path_.c_str(), menuInterface, "ItemsPropertiesUpdated");
    DBusMessageIter args;
    dbus_message_iter_init_append(signal, &args);
    DBusMessageIter updated;
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "(ia{sv})", &updated);
    for (const QPointer<QAction>& action : changed)
        appendItem(&updated, idOf(*action), dbusMenuProperties(*action));
    dbus_message_iter_close_container(&args, &updated);
    DBusMessageIter removed;
    // The signal's signature has two arrays, so the second is written too, with no elements. An
    // empty array still needs its element signature.
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "(ias)", &removed);
    dbus_message_iter_close_container(&args, &removed);
    bus_.send(signal);
}

// Returns true once a handler has taken the call, even if it answered with an error, and false,
// without having sent anything, when no member matches.
bool DBusMenuExport::handle(DBusMessage* call) {
    const char* interface = dbus_message_get_interface(call);
    // D-Bus lets a caller leave the interface out, and libdbus then returns null for it. The
    // member name alone decides in that case.
    const auto is = [call, interface](const char* iface, const char* member) {
        return dbus_message_has_member(call, member) &&
               (!interface || std::string_view(interface) == iface);
    };
    if (is(menuInterface, "GetLayout"))
        getLayout(call);
    else if (is(menuInterface, "GetGroupProperties"))
        getGroupProperties(call);
    else if (is(menuInterface, "GetProperty"))
        getProperty(call);
    else if (is(menuInterface, "Event"))
        event(call);
    else if (is(menuInterface, "EventGroup"))
        eventGroup(call);
    else if (is(menuInterface, "AboutToShow"))
        aboutToShow(call);
    else if (is(menuInterface, "AboutToShowGroup"))
        aboutToShowGroup(call);
    else if (is(DBUS_INTERFACE_PROPERTIES, "Get"))
        properties(call, false);
    else if (is(DBUS_INTERFACE_PROPERTIES, "GetAll"))
        properties(call, true);
    else if (is(DBUS_INTERFACE_INTROSPECTABLE, "Introspect")) {
        DBusMessage* reply = dbus_message_new_method_return(call);
        dbus_message_append_args(reply, DBUS_TYPE_STRING, &introspection, DBUS_TYPE_INVALID);
        bus_.send(reply);
    } else {
        return false;
    }
    return true;
}

// Arguments are read in order, and reading stops at the first that is absent or of another type;
// the rest keep their defaults. A call with no arguments thus gets the whole tree: parent 0, depth
// -1, no filter on the names.
void DBusMenuExport::getLayout(DBusMessage* call) {
    DBusMessageIter args;
    dbus_int32_t parentId = 0;
    dbus_int32_t depth = -1;
    std::vector<QString> names;
    if (dbus_message_iter_init(call, &args) &&
        dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_INT32) {
        dbus_message_iter_get_basic(&args, &parentId);
        if (dbus_message_iter_next(&args) &&
            dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_INT32) {
            dbus_message_iter_get_basic(&args, &depth);
            if (dbus_message_iter_next(&args))
                names = readStrings(&args);
        }
    }
    // The root has no QAction, so a null `parent` is valid for id 0 and an error for any other id.
    // The check precedes the reply because a call gets either an error or a result.
    QAction* parent = parentId == 0 ? nullptr : actionWithId(parentId);
    if (parentId != 0 && !parent) {
        bus_.send(
            errorReply(call, DBUS_ERROR_INVALID_ARGS, "no menu entry " + std::to_string(parentId)));
        return;
    }
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter out;
    dbus_message_iter_init_append(reply, &out);
    const dbus_uint32_t revision = revision_;
    dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &revision);
    // (ia{sv}av): the node, then its children (each a variant of a node),
    // `levels` deep (-1: all of them).
    auto appendNode = [this, &names](auto& self, DBusMessageIter* iter, int id,
                                     const Properties& properties, QMenu* children,
                                     int levels) -> void {
        // A lambda cannot name itself, so it receives itself as `self` to recurse. Containers nest
        // strictly: each opened here is closed in reverse order before its parent iterator is used
        // again.
        DBusMessageIter node;
        dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &node);
        const dbus_int32_t number = id;
        dbus_message_iter_append_basic(&node, DBUS_TYPE_INT32, &number);
        // The name filter applies to every node, the root included. Ids and children lie outside
        // the property map and are sent whatever the filter says.
        appendProperties(&node, only(properties, names));
        DBusMessageIter list;
        dbus_message_iter_open_container(&node, DBUS_TYPE_ARRAY, DBUS_TYPE_VARIANT_AS_STRING,
                                         &list);
        // Depth 1 on the root writes its entries, which get 0 and so an empty child list. From -1
        // the count goes to -2, -3 and on, away from 0, so the whole tree is written. The list is
        // opened and closed either way, since the node's signature requires it.
        if (children && levels != 0) {
            for (QAction* action : children->actions()) {
                DBusMessageIter variant;
                dbus_message_iter_open_container(&list, DBUS_TYPE_VARIANT, "(ia{sv}av)", &variant);
                self(self, &variant, idOf(*action), dbusMenuProperties(*action), action->menu(),
                     levels - 1);
                dbus_message_iter_close_container(&list, &variant);
            }
        }
        dbus_message_iter_close_container(&node, &list);
        dbus_message_iter_close_container(iter, &node);
    };
    if (parent) {
        appendNode(appendNode, &out, parentId, dbusMenuProperties(*parent), parent->menu(), depth);
    } else {
        // No action stands behind the root, so its one property is made up here, telling the panel
        // that it has children.
        appendNode(appendNode, &out, 0,
                   Properties{{QStringLiteral("children-display"), QStringLiteral("submenu")}},
                   &menu_, depth);
    }
    bus_.send(reply);
}

// The step to the second argument counts on readInts() leaving `args` on the first one. Without
// names, each entry is sent with all its properties.
void DBusMenuExport::getGroupProperties(DBusMessage* call) {
    DBusMessageIter args;
    std::vector<int> ids;
    std::vector<QString> names;
    if (dbus_message_iter_init(call, &args)) {
        ids = readInts(&args);
        if (dbus_message_iter_next(&args))
            names = readStrings(&args);
    }
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter out;
    dbus_message_iter_init_append(reply, &out);
    DBusMessageIter items;
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "(ia{sv})", &items);
    // An id that names no action, 0 among them, is left out without an error, so the reply can be
    // shorter than the request. Asked for 2 and 9 when 9 is gone, it holds 2 alone.
    for (const int id : ids) {
        if (QAction* action = actionWithId(id))
            appendItem(&items, id, only(dbusMenuProperties(*action), names));
    }
    dbus_message_iter_close_container(&out, &items);
    bus_.send(reply);
}

// The properties are built afresh and searched by name, so a value here matches what getLayout()
// would send at the same moment. `name` points into `call` and must not be freed.
void DBusMenuExport::getProperty(DBusMessage* call) {
    dbus_int32_t id = 0;
    const char* name = nullptr;
    if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &id, DBUS_TYPE_STRING, &name,
                               DBUS_TYPE_INVALID)) {
        bus_.send(errorReply(call, DBUS_ERROR_INVALID_ARGS, "expected (is)"));
        return;
    }
    if (QAction* action = actionWithId(id)) {
        for (const auto& [key, value] : dbusMenuProperties(*action)) {
            if (key == QString::fromUtf8(name)) {
                DBusMessage* reply = dbus_message_new_method_return(call);
                DBusMessageIter out;
                dbus_message_iter_init_append(reply, &out);
                appendVariant(&out, value);
                bus_.send(reply);
                return;
            }
        }
    }
    // Reached both when the id names no action, as with 0, and when the entry exists but lacks the
    // property, such as "shortcut" on an entry that has none.
    bus_.send(
        errorReply(call, DBUS_ERROR_INVALID_ARGS,
                   "menu entry " + std::to_string(id) + " has no property " + std::string(name)));
}

// Shared by Event and EventGroup. The panel draws the menu, so the QMenu is not shown and its
// signals are emitted by hand. True means only that the id was found: an event name not handled
// here is ignored, and so is a click on a disabled entry, which a panel showing an older state may
// still send.
bool DBusMenuExport::happened(int id, const char* eventId) {
    const std::string_view what(eventId);
    if (id == 0) {
        if (what == "opened")
            emit menu_.aboutToShow();
        else if (what == "closed")
            emit menu_.aboutToHide();
        return true;
    }
    QAction* action = actionWithId(id);
    if (!action)
        return false;
    // The action's own handler (MenuPresenter's) hands the choice to the
    // event loop, so it runs after this call has been answered.
    if (what == "clicked" && action->isEnabled())
        action->trigger();
    else if (what == "hovered")
        action->hover();
    else if (what == "closed" && action->menu())
        emit action->menu()->aboutToHide();
    return true;
}

// Only the id and the event's name are read; the data and timestamp after them are not looked at.
// An id that names no entry still gets the empty reply, because the result of happened() is not
// used.
void DBusMenuExport::event(DBusMessage* call) {
    DBusMessageIter args;
    dbus_int32_t id = 0;
    const char* eventId = nullptr;
    if (!dbus_message_iter_init(call, &args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_INT32) {
        bus_.send(errorReply(call, DBUS_ERROR_INVALID_ARGS, "expected (isvu)"));
        return;
    }
    dbus_message_iter_get_basic(&args, &id);
    if (!dbus_message_iter_next(&args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING) {
        bus_.send(errorReply(call, DBUS_ERROR_INVALID_ARGS, "expected (isvu)"));
        return;
    }
    dbus_message_iter_get_basic(&args, &eventId);
    // The text libdbus hands out belongs to the message, so it is copied before the reply is sent
    // and the event carried out.
    const std::string what(eventId);
    bus_.send(dbus_message_new_method_return(call));
    happened(id, what.c_str());
}

// Works in three passes: read all events, answer with the ids that name no entry, then carry the
// events out. For events on 0, 3 and 9 with 9 gone, the reply is [9], and 0 and 3 take effect
// after it.
void DBusMenuExport::eventGroup(DBusMessage* call) {
    DBusMessageIter args;
    std::vector<std::pair<int, std::string>> events;
    if (dbus_message_iter_init(call, &args) &&
        dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
        DBusMessageIter array;
        dbus_message_iter_recurse(&args, &array);
        // At the end of the array the type becomes DBUS_TYPE_INVALID, which ends the loop. A
        // struct whose fields do not fit keeps id 0 and an empty name, which happened() takes as
        // an event on the root that does nothing.
        while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT) {
            DBusMessageIter fields;
            dbus_message_iter_recurse(&array, &fields);
            dbus_int32_t id = 0;
            const char* eventId = "";
            if (dbus_message_iter_get_arg_type(&fields) == DBUS_TYPE_INT32) {
                dbus_message_iter_get_basic(&fields, &id);
                if (dbus_message_iter_next(&fields) &&
                    dbus_message_iter_get_arg_type(&fields) == DBUS_TYPE_STRING)
                    dbus_message_iter_get_basic(&fields, &eventId);
            }
            events.emplace_back(id, eventId);
            dbus_message_iter_next(&array);
        }
    }
    // Collected before any event runs, since a handler may add or remove entries and the reply
    // describes the menu as the panel knew it.
    std::vector<int> unknown;
    for (const auto& [id, eventId] : events) {
        if (id != 0 && !actionWithId(id))
            unknown.push_back(id);
    }
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter out;
    dbus_message_iter_init_append(reply, &out);
    appendIntArray(&out, unknown);
    bus_.send(reply);
    // Each event looks its id up again, so one whose entry was removed by an earlier event in the
    // group is skipped and no stale pointer is used.
    for (const auto& [id, eventId] : events)
        happened(id, eventId.c_str());
}

void DBusMenuExport::aboutToShow(DBusMessage* call) {
    dbus_int32_t id = 0;
    dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &id, DBUS_TYPE_INVALID);
    // The menu is always up to date, so the panel never needs to read it again.
    DBusMessage* reply = dbus_message_new_method_return(call);
    const dbus_bool_t needUpdate = FALSE;
    dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &needUpdate, DBUS_TYPE_INVALID);
    bus_.send(reply);
    // Emitted after the reply, so the panel does not wait for slots that fill or refresh the menu.
    // What they change reaches it through the event filter and announce().
    if (QMenu* menu = menuOf(id))
        emit menu->aboutToShow();
}

// The group form of aboutToShow(), with the same order: unknown ids are gathered, the reply goes
// out, and then the menus are told. Ids of entries without a submenu are valid, so they are not
// reported, but they have nothing to emit.
void DBusMenuExport::aboutToShowGroup(DBusMessage* call) {
    DBusMessageIter args;
    std::vector<int> ids;
    if (dbus_message_iter_init(call, &args))
        ids = readInts(&args);
    std::vector<int> unknown;
    for (const int id : ids) {
        if (id != 0 && !actionWithId(id))
            unknown.push_back(id);
    }
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter out;
    dbus_message_iter_init_append(reply, &out);
    // The order of the two arrays matters, as both are `ai`: first the menus needing an update,
    // none here for the same reason as in aboutToShow(), then the ids that were not found.
    appendIntArray(&out, {});
    appendIntArray(&out, unknown);
    bus_.send(reply);
    for (const int id : ids) {
        if (QMenu* menu = menuOf(id))
            emit menu->aboutToShow();
    }
}

// Answers Get and GetAll, which differ in their arguments and in the shape of the reply: a single
// variant against an a{sv} map. The values come from one lambda, so the two cannot disagree.
void DBusMenuExport::properties(DBusMessage* call, bool all) {
    const char* interface = nullptr;
    const char* name = nullptr;
    const bool read =
        all ? dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID)
            : dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                    &name, DBUS_TYPE_INVALID);
    if (!read) {
        bus_.send(errorReply(call, DBUS_ERROR_INVALID_ARGS, "expected the interface's name"));
        return;
    }
    // GetAll leaves `name` null, and a string_view must not be built from a null pointer.
    const std::string_view wanted = name ? name : "";
    const bool known = wanted.empty() || wanted == "Version" || wanted == "TextDirection" ||
                       wanted == "Status" || wanted == "IconThemePath";
    if (std::string_view(interface) != menuInterface || !known) {
        bus_.send(errorReply(call, DBUS_ERROR_UNKNOWN_PROPERTY,
                             std::string(interface) + " has no property " + std::string(wanted)));
        return;
    }
    const char* direction = QGuiApplication::layoutDirection() == Qt::RightToLeft ? "rtl" : "ltr";
    // Each value as a variant, written where `iter` stands.
    auto write = [direction](DBusMessageIter* iter, std::string_view property) {
        DBusMessageIter variant;
        if (property == "Version") {
            // The protocol version Qt's export has always announced.
            const dbus_uint32_t version = 4;
            dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "u", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &version);
        } else if (property == "IconThemePath") {
            // Two levels are needed for an empty list: the variant declares "as", and the array
            // inside it is opened and closed without elements.
            dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "as", &variant);
            DBusMessageIter none;
            dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &none);
            dbus_message_iter_close_container(&variant, &none);
        } else {
            // Both remaining properties are strings: Status is constantly "normal", and
            // TextDirection follows the application's layout direction at the time of the call.
            dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "s", &variant);
            appendString(&variant, property == "Status" ? "normal" : direction);
        }
        dbus_message_iter_close_container(iter, &variant);
    };
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter out;
    dbus_message_iter_init_append(reply, &out);
    if (!all) {
        write(&out, wanted);
    } else {
        DBusMessageIter dict;
        dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &dict);
        for (const char* property : {"IconThemePath", "Status", "TextDirection", "Version"}) {
            DBusMessageIter entry;
            // Each entry is a key followed by its variant. A dict entry, like a struct, is opened
            // with a null signature, while the array around it has to name "{sv}".
            dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            appendString(&entry, property);
            write(&entry, property);
            dbus_message_iter_close_container(&dict, &entry);
        }
        dbus_message_iter_close_container(&out, &dict);
    }
    bus_.send(reply);
}

} // namespace ondrala::linux_shell
