/*
 * Translates between Qt values and libdbus message arguments. The writers append at the caller's
 * iterator and nest: a property map writes dictionary entries, each holding a name and a variant,
 * and the variant uses the string and byte writers for its content. Every container is opened on
 * its parent, filled through its own iterator and closed before the parent is used again, as
 * libdbus requires. The readers copy arrays out of a message into vectors.
 */
#include "platform/linux/shell/tray/BusValues.h"

namespace ondrala::linux_shell::bus_values {

// For a string libdbus wants the address of the pointer, not the pointer itself, and copies the
// text into the message. The text must be valid UTF-8 and not null.
void appendString(DBusMessageIter* iter, const char* text) {
    dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &text);
}

void appendString(DBusMessageIter* iter, const QString& text) {
    // Held in a named variable so the buffer lives until the append has copied it.
    const QByteArray utf8 = text.toUtf8();
    appendString(iter, utf8.constData());
}

void appendBytes(DBusMessageIter* iter, const QByteArray& bytes) {
    DBusMessageIter array;
    dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE_AS_STRING, &array);
    const char* data = bytes.constData();
    // Copies the whole block at once, again through the address of the data pointer. Empty input
    // still leaves a valid empty array.
    dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &data,
                                         static_cast<int>(bytes.size()));
    dbus_message_iter_close_container(iter, &array);
}

void appendPixmaps(DBusMessageIter* iter, const std::vector<Pixmap>& pixmaps) {
    DBusMessageIter array;
    // Each element is a width, a height and a byte array. The signature is given here, so an empty
    // list is still a correctly typed array.
    dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "(iiay)", &array);
    for (const Pixmap& pixmap : pixmaps) {
        DBusMessageIter entry;
        // Structs take a null signature: libdbus learns their type from what is appended.
        dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &entry);
        const dbus_int32_t width = pixmap.width;
        const dbus_int32_t height = pixmap.height;
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &width);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &height);
        appendBytes(&entry, pixmap.argb);
        dbus_message_iter_close_container(&array, &entry);
    }
    dbus_message_iter_close_container(iter, &array);
}

namespace {

// The numbers follow the order of the alternatives in Value, while appendVariant() picks its
// branch by type. Reordering or adding alternatives means changing both, or a variant is opened
// with a signature its content does not match.
const char* signatureOf(const Value& value) {
    switch (value.index()) {
    case 0:
        return DBUS_TYPE_BOOLEAN_AS_STRING;
    case 1:
        return DBUS_TYPE_INT32_AS_STRING;
    case 2:
        return DBUS_TYPE_STRING_AS_STRING;
    case 3:
        return "ay";
    default:
        return "aas";
    }
}

} // namespace

void appendVariant(DBusMessageIter* iter, const Value& value) {
    DBusMessageIter variant;
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, signatureOf(value), &variant);
    if (const bool* flag = std::get_if<bool>(&value)) {
        const dbus_bool_t b = *flag ? TRUE : FALSE;
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &b);
    } else if (const int* number = std::get_if<int>(&value)) {
        const dbus_int32_t i = *number;
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &i);
    } else if (const QString* text = std::get_if<QString>(&value)) {
        appendString(&variant, *text);
    } else if (const QByteArray* bytes = std::get_if<QByteArray>(&value)) {
        appendBytes(&variant, *bytes);
    } else {
        const auto& lists = std::get<std::vector<std::vector<QString>>>(value);
        DBusMessageIter outer;
        // Two signatures are in play: "as" is the element type of the outer array, "s" that of
        // each inner one.
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "as", &outer);
        for (const auto& list : lists) {
            DBusMessageIter inner;
            dbus_message_iter_open_container(&outer, DBUS_TYPE_ARRAY, "s", &inner);
            for (const QString& word : list)
                appendString(&inner, word);
            dbus_message_iter_close_container(&outer, &inner);
        }
        dbus_message_iter_close_container(&variant, &outer);
    }
    dbus_message_iter_close_container(iter, &variant);
}

void appendProperties(DBusMessageIter* iter, const Properties& properties) {
    DBusMessageIter dict;
    dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
    for (const auto& [name, value] : properties) {
        DBusMessageIter entry;
        // A dictionary entry holds exactly two values, the key first.
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        appendString(&entry, name);
        appendVariant(&entry, value);
        dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(iter, &dict);
}

// An argument of another type gives an empty vector, just as an empty array does, so the result
// cannot tell them apart. The caller's iterator stays on the array; moving to the next argument is
// up to the caller.
std::vector<QString> readStrings(DBusMessageIter* iter) {
    std::vector<QString> strings;
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(iter) != DBUS_TYPE_STRING)
        return strings;
    DBusMessageIter array;
    dbus_message_iter_recurse(iter, &array);
    // Past the last element the type is DBUS_TYPE_INVALID, which ends the loop.
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRING) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&array, &text);
        strings.push_back(QString::fromUtf8(text));
        dbus_message_iter_next(&array);
    }
    return strings;
}

// Works as readStrings() does, for 32-bit integers.
std::vector<int> readInts(DBusMessageIter* iter) {
    std::vector<int> numbers;
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(iter) != DBUS_TYPE_INT32)
        return numbers;
    DBusMessageIter array;
    dbus_message_iter_recurse(iter, &array);
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_INT32) {
        dbus_int32_t number = 0;
        dbus_message_iter_get_basic(&array, &number);
        numbers.push_back(number);
        dbus_message_iter_next(&array);
    }
    return numbers;
}

// The reply is a new message addressed to the caller of `call`; whoever receives it here must send
// and unreference it.
DBusMessage* errorReply(DBusMessage* call, const char* name, const std::string& text) {
    return dbus_message_new_error(call, name, text.c_str());
}

} // namespace ondrala::linux_shell::bus_values
