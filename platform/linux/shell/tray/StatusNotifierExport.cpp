/*
 * Serves one tray icon to the desktop panel over D-Bus and keeps it registered with whichever
 * watcher is running. The constructor exports the object and starts following the watcher's name;
 * show() then claims the item's own name and registers it. Calls from the panel enter through
 * handle(), which answers property reads from the stored icon, tooltip and texts, and passes
 * clicks to the activation callback. The setters change that state first and then send a bare
 * signal, upon which the panel reads the properties again. Callbacks that may outlive the item
 * hold a weak reference to alive_ and do nothing once it has expired.
 */
#include "platform/linux/shell/tray/StatusNotifierExport.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtEndian>

#include <algorithm>
#include <atomic>

namespace ondrala::linux_shell {

using namespace bus_values;

namespace {

constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
constexpr const char* itemPath = "/StatusNotifierItem";
constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";

// The types declared here have to agree with the signatures that properties() opens its variants
// with, and the property names with propertyNames; nothing ties the three together at build time.
constexpr const char* introspection =
    R"xml(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <method name="ProvideXdgActivationToken">
      <arg name="token" type="s" direction="in"/>
    </method>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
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

// Serves both as the test for a known property and as the list GetAll walks, in this order. A name
// added here without a branch of its own in properties() is answered with an empty string.
constexpr const char* propertyNames[] = {"AttentionIconName",
                                         "AttentionIconPixmap",
                                         "AttentionMovieName",
                                         "Category",
                                         "IconName",
                                         "IconPixmap",
                                         "IconThemePath",
                                         "Id",
                                         "ItemIsMenu",
                                         "Menu",
                                         "OverlayIconName",
                                         "OverlayIconPixmap",
                                         "Status",
                                         "Title",
                                         "ToolTip",
                                         "WindowId"};

// The panel's common small size, and a larger one that scales well to the
// sizes between; nothing larger, to keep each read of the item small.
constexpr int smallSize = 22;
constexpr int mediumSize = 64;

Pixmap argbPixmap(const QIcon& icon, QSize size) {
    // A ratio of 1.0 asks for real pixels, whatever the screen's scale. The icon may give back
    // less than `size`, so the code below goes by the image's own width and height. ARGB32 holds
    // colours not multiplied by alpha.
    QImage image = icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.width() != image.height()) {
        // Square, the image centred.
        const int side = std::max(image.width(), image.height());
        // An image of 22 by 16 gets a side of 22 and is drawn at (0, 3), leaving three transparent
        // rows above and below.
        QImage square(side, side, QImage::Format_ARGB32);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        painter.drawImage((side - image.width()) / 2, (side - image.height()) / 2, image);
        // The painter has to let go of `square` before the image is assigned and read.
        painter.end();
        image = square;
    }
    Pixmap pixmap{image.width(), image.height(), QByteArray()};
    // Four bytes a pixel, so 22 by 22 takes 1936 bytes and 64 by 64 takes 16384. The width is
    // widened first so that the product is not computed in int. A null image gives 0 by 0 and no
    // bytes.
    pixmap.argb.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
        // Each pixel is a native 32-bit number and the bus wants its bytes as A, R, G, B:
        // 0x80112233 is written as 80 11 22 33 on any host. Going row by row packs the rows
        // without depending on the image's own stride.
        qToBigEndian<quint32>(row, image.width(),
                              pixmap.argb.data() + static_cast<qsizetype>(y) * image.width() * 4);
    }
    return pixmap;
}

} // namespace

// Keeps the icon's own sizes up to 64 and fills in whichever class is absent, small (up to 22) or
// medium (23 to 64). Sizes 16, 32 and 128 give 16 and 32; 48 alone gives 48 and an added 22; 128
// alone, or an icon that lists no sizes, gives 22 and 64. A null icon gives an empty list.
std::vector<Pixmap> StatusNotifierExport::pixmapsOf(const QIcon& icon) {
    std::vector<Pixmap> pixmaps;
    if (icon.isNull())
        return pixmaps;
    QList<QSize> sizes;
    bool small = false;
    bool medium = false;
    for (const QSize& size : icon.availableSizes()) {
        // The longer side decides the class, because argbPixmap pads the image to a square of that
        // side.
        const int side = std::max(size.width(), size.height());
        if (side > mediumSize || size.isEmpty())
            continue;
        (side <= smallSize ? small : medium) = true;
        sizes.append(size);
    }
    if (!small)
        sizes.append(QSize(smallSize, smallSize));
    if (!medium)
        sizes.append(QSize(mediumSize, mediumSize));
    for (const QSize& size : sizes)
        pixmaps.push_back(argbPixmap(icon, size));
    return pixmaps;
}

StatusNotifierExport::StatusNotifierExport(MainLoopBus& bus, QString id, QString title,
                                           std::string menuPath)
    : bus_(bus), id_(std::move(id)), title_(std::move(title)), menuPath_(std::move(menuPath)) {
    // The name panels have long known items by: the process and a count of
    // the process's items.
    static std::atomic<int> items{0};
    // The count starts at 1, so the first item of process 4242 is
    // org.kde.StatusNotifierItem-4242-1. The counter is shared by all items of the process, which
    // keeps their names distinct.
    serviceName_ = "org.kde.StatusNotifierItem-" +
                   std::to_string(QCoreApplication::applicationPid()) + "-" +
                   std::to_string(++items);
    // Exported before any name is asked for, so the object can answer as soon as a panel learns of
    // it. The path is the same for each item, so a bus carries one item at a time.
    bus_.exportObject(itemPath, [this](DBusMessage* call) { return handle(call); });
    // MainLoopBus keeps this callback for as long as it lives, so the weak_ptr is tested before
    // `this` is touched.
    bus_.watchNameOwner(watcherName,
                        [this, alive = std::weak_ptr<int>(alive_)](const std::string& owner) {
                            // Before show() there is nothing to register, and an empty owner means
                            // the watcher has left, so there is nobody to ask.
                            if (alive.expired() || !shown_ || owner.empty())
                                return;
                            // While a registration is under way the new owner is only noted, and
                            // the reply handler decides. Otherwise an owner other than the last
                            // one to accept is asked; a restarted watcher has a new unique name
                            // and so counts as another.
                            if (registering_)
                                ownerSinceAsked_ = owner;
                            else if (owner != registeredWith_)
                                registerWithWatcher();
                        });
}

StatusNotifierExport::~StatusNotifierExport() {
    // The handler captures `this`, so it has to be gone from the bus before the members are
    // destroyed.
    bus_.unexportObject(itemPath);
}

// Later calls do nothing, so the name is requested once; a change of watcher leads to
// registerWithWatcher() alone.
void StatusNotifierExport::show() {
    if (shown_)
        return;
    shown_ = true;
    // Asked in order on one connection, so the name is the item's by the
    // time the watcher looks it up.
    bus_.requestName(serviceName_);
    registerWithWatcher();
}

void StatusNotifierExport::registerWithWatcher() {
    // Counts the requests made, whether or not a watcher accepts them.
    ++registrations_;
    registering_ = true;
    // Forgets owners seen before this request, so that the reply is compared only with those that
    // came after it.
    ownerSinceAsked_.clear();
    DBusMessage* call = dbus_message_new_method_call(watcherName, "/StatusNotifierWatcher",
                                                     watcherName, "RegisterStatusNotifierItem");
    const char* service = serviceName_.c_str();
    dbus_message_append_args(call, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID);
    // No watcher now: the next owner of its name is told.
    bus_.call(call, [this, alive = std::weak_ptr<int>(alive_)](DBusMessage* reply) {
        if (alive.expired())
            return;
        registering_ = false;
        // The reply is null when the connection is lost and an error when no watcher answers. Both
        // leave registeredWith_ empty, so the next owner to appear differs from it and is asked.
        const bool taken = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
        // The call was addressed to the well-known name, but the reply's sender is the unique name
        // of the connection that answered, the same form in which owner changes arrive. If the
        // call itself started the watcher, its owner change, say :1.42, is noted first and the
        // reply then comes from :1.42; the two match and it is not asked again.
        const char* watcher = taken ? dbus_message_get_sender(reply) : nullptr;
        registeredWith_ = watcher ? watcher : "";
        // A watcher that came while this one answered is told too.
        if (!ownerSinceAsked_.empty() && ownerSinceAsked_ != registeredWith_)
            registerWithWatcher();
    });
}

void StatusNotifierExport::setIcon(const QIcon& icon) {
    // Copies of an unchanged QIcon share a cache key, so an icon shown again is found without
    // rendering and converting it anew.
    const qint64 key = icon.cacheKey();
    const auto made = std::find_if(madePixmaps_.begin(), madePixmaps_.end(),
                                   [key](const auto& kept) { return kept.first == key; });
    if (made != madePixmaps_.end()) {
        pixmaps_ = made->second;
    } else {
        pixmaps_ = pixmapsOf(icon);
        constexpr std::size_t kept = 4;
        // Drops the entry made first, not the one used least recently: a hit leaves the order as
        // it is. Two icons in alternation both stay; a fifth different icon pushes out the first.
        if (madePixmaps_.size() == kept)
            madePixmaps_.erase(madePixmaps_.begin());
        madePixmaps_.emplace_back(key, pixmaps_);
    }
    // Sent after pixmaps_ is replaced, so a read that follows the signal gets the new image. It is
    // sent even if the icon is the one already showing.
    signal("NewIcon");
}

void StatusNotifierExport::setToolTip(const QString& text) {
    // An unchanged text sends no signal, which spares the panel a fresh read of the properties.
    if (text == toolTip_)
        return;
    toolTip_ = text;
    signal("NewToolTip");
}

// Fits only signals without arguments, as nothing is appended; send() takes over the new message's
// reference.
void StatusNotifierExport::signal(const char* name) {
    bus_.send(dbus_message_new_signal(itemPath, itemInterface, name));
}

// Returning true means that a reply has been sent; false leaves the error reply to libdbus.
bool StatusNotifierExport::handle(DBusMessage* call) {
    const char* interface = dbus_message_get_interface(call);
    // D-Bus lets a method call leave out its interface, and then the member's name alone decides.
    const auto is = [call, interface](const char* iface, const char* member) {
        return dbus_message_has_member(call, member) &&
               (!interface || std::string_view(interface) == iface);
    };
    if (is(DBUS_INTERFACE_PROPERTIES, "GetAll")) {
        properties(call, true);
    } else if (is(DBUS_INTERFACE_PROPERTIES, "Get")) {
        properties(call, false);
    } else if (is(DBUS_INTERFACE_INTROSPECTABLE, "Introspect")) {
        DBusMessage* reply = dbus_message_new_method_return(call);
        // libdbus takes the address of the char pointer, not the text itself, hence the `&` here
        // and on the strings below.
        dbus_message_append_args(reply, DBUS_TYPE_STRING, &introspection, DBUS_TYPE_INVALID);
        bus_.send(reply);
    } else if (is(itemInterface, "Activate")) {
        dbus_int32_t x = 0;
        dbus_int32_t y = 0;
        // Both are reset on failure, because the first may already have been filled in when the
        // second proves to be missing or of another type.
        if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                                   DBUS_TYPE_INVALID))
            x = y = 0;
        // Answered before the callback runs, so the panel does not wait on whatever the click sets
        // off, such as a menu with its own event loop.
        bus_.send(dbus_message_new_method_return(call));
        if (activate_)
            activate_(x, y);
    } else if (is(itemInterface, "SecondaryActivate") || is(itemInterface, "ContextMenu") ||
               is(itemInterface, "Scroll") || is(itemInterface, "ProvideXdgActivationToken")) {
        // The menu is the panel's to show; the rest means nothing here.
        bus_.send(dbus_message_new_method_return(call));
    } else {
        return false;
    }
    return true;
}

void StatusNotifierExport::properties(DBusMessage* call, bool all) {
    const char* interface = nullptr;
    const char* name = nullptr;
    // The strings read point into `call` and are not copied, so they are good for as long as the
    // message is, which covers all their uses here.
    const bool read =
        all ? dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID)
            : dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                    &name, DBUS_TYPE_INVALID);
    if (!read) {
        bus_.send(errorReply(call, DBUS_ERROR_INVALID_ARGS, "expected the interface's name"));
        return;
    }
    // GetAll reads no property name, so `wanted` is empty and passes the check below; the
    // interface still has to be the item's own.
    const std::string_view wanted = name ? name : "";
    bool known = wanted.empty();
    for (const char* property : propertyNames)
        known = known || wanted == property;
    if (std::string_view(interface) != itemInterface || !known) {
        bus_.send(errorReply(call, DBUS_ERROR_UNKNOWN_PROPERTY,
                             std::string(interface) + " has no property " + std::string(wanted)));
        return;
    }
    // Writes one property's value as a variant. Each branch opens `variant` exactly once with the
    // signature of its type, and the shared close at the end matches it; a branch that opened
    // none, or two, would break the message.
    auto write = [this](DBusMessageIter* iter, std::string_view property) {
        DBusMessageIter variant;
        auto text = [&](const QString& value) {
            dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "s", &variant);
            appendString(&variant, value);
        };
        auto images = [&](const std::vector<Pixmap>& pixmaps) {
            dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "a(iiay)", &variant);
            appendPixmaps(&variant, pixmaps);
        };
        if (property == "Category") {
            text(QStringLiteral("ApplicationStatus"));
        } else if (property == "Id") {
            text(id_);
        } else if (property == "Title") {
            text(title_);
        } else if (property == "Status") {
            text(QStringLiteral("Active"));
        } else if (property == "WindowId") {
            const dbus_int32_t none = 0;
            dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "i", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &none);
        } else if (property == "Menu") {
            const char* path = menuPath_.c_str();
            dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "o", &variant);
            // libdbus accepts only a well-formed object path here, so menuPath_ must start with a
            // slash and have no empty parts.
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_OBJECT_PATH, &path);
        } else if (property == "ItemIsMenu") {
            // A click activates, and the item opens its menu itself (see
            // TrayStatusItem); the panel shows the menu where it shows
            // menus (a right click), as it did for Qt's own item.
            const dbus_bool_t no = FALSE;
            dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "b", &variant);
            // D-Bus booleans are read through a 32-bit dbus_bool_t pointer, so the address of a
            // C++ bool would not do.
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &no);
        } else if (property == "IconPixmap") {
            images(pixmaps_);
        } else if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") {
            // An empty array still carries its element type from the variant's signature, so the
            // panel gets a well-typed value with no images.
            images({});
        } else if (property == "ToolTip") {
            dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "(sa(iiay)ss)", &variant);
            DBusMessageIter tip;
            // The members have to follow the order of the signature: icon name, pixmaps, title,
            // description. The tooltip goes into the title, with the other three left empty. A
            // struct is opened without a signature, as its members define it.
            dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &tip);
            appendString(&tip, "");
            appendPixmaps(&tip, {});
            appendString(&tip, toolTip_);
            appendString(&tip, "");
            dbus_message_iter_close_container(&variant, &tip);
        } else {
            // IconName, IconThemePath, OverlayIconName, AttentionIconName,
            // AttentionMovieName: the item is drawn from its pixmaps alone.
            text(QString());
        }
        dbus_message_iter_close_container(iter, &variant);
    };
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter out;
    dbus_message_iter_init_append(reply, &out);
    if (!all) {
        // Get answers with the bare variant, while GetAll wraps each one in a dictionary entry
        // with its name, making a{sv}.
        write(&out, wanted);
    } else {
        DBusMessageIter dict;
        dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &dict);
        for (const char* property : propertyNames) {
            DBusMessageIter entry;
            dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            appendString(&entry, property);
            write(&entry, property);
            // Containers close from the inside out: the variant within write(), then the entry,
            // and the array after the last entry. The parent iterator must not be used while its
            // child is open.
            dbus_message_iter_close_container(&dict, &entry);
        }
        dbus_message_iter_close_container(&out, &dict);
    }
    bus_.send(reply);
}

} // namespace ondrala::linux_shell
