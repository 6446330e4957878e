#pragma once
// Writing and reading the few D-Bus types the tray item and its menu use,
// with libdbus's message iterators.
#include <dbus/dbus.h>

#include <QByteArray>
#include <QString>

#include <string>
#include <variant>
#include <vector>

namespace ondrala::linux_shell::bus_values {

// An image as StatusNotifierItem carries it: ARGB32 pixels, each in network
// byte order.
struct Pixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
    bool operator==(const Pixmap&) const = default;
};

// A menu item's property value: b, i, s, ay (PNG) or aas (a shortcut).
using Value = std::variant<bool, int, QString, QByteArray, std::vector<std::vector<QString>>>;
using Properties = std::vector<std::pair<QString, Value>>;

void appendString(DBusMessageIter* iter, const QString& text);
void appendString(DBusMessageIter* iter, const char* text);
void appendBytes(DBusMessageIter* iter, const QByteArray& bytes);
// a(iiay)
void appendPixmaps(DBusMessageIter* iter, const std::vector<Pixmap>& pixmaps);
// v holding `value`
void appendVariant(DBusMessageIter* iter, const Value& value);
// a{sv} of `properties`
void appendProperties(DBusMessageIter* iter, const Properties& properties);

// The strings of an `as` argument at `iter`; empty when it is not one.
std::vector<QString> readStrings(DBusMessageIter* iter);
// The integers of an `ai` argument at `iter`.
std::vector<int> readInts(DBusMessageIter* iter);

// An error reply to `call`, sent by the caller.
DBusMessage* errorReply(DBusMessage* call, const char* name, const std::string& text);

} // namespace ondrala::linux_shell::bus_values
