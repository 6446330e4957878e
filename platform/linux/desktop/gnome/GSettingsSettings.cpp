/*
 * Translates between typed GSettings keys and JSON-like setting values, and reads, writes and
 * resets those keys. Each operation first goes through settingsFor, which checks schema and key
 * and hands out a GSettings object cached per schema. Reads turn a GVariant into a value with
 * fromVariant. Writes go the other way with toVariant, guided by the type the key holds now. A
 * group of changes uses a temporary delayed object for each run of one schema, so the cached
 * objects stay in immediate mode.
 */
#include "platform/linux/desktop/gnome/GSettingsSettings.h"

#include <gio/gio.h>

namespace ondrala::linux_desktop {

namespace {

// The caller keeps its reference to `value`. The five plain types become plain values. The rest
// become an object with the one member "gvariant", the form toVariant looks for first. The text is
// printed with type annotations, so even an empty string list keeps its type, as "@as []".
std::optional<SettingValue> fromVariant(GVariant* value) {
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        return std::string(g_variant_get_string(value, nullptr));
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        return g_variant_get_boolean(value) != FALSE;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
        return g_variant_get_int32(value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
        return g_variant_get_uint32(value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE))
        return g_variant_get_double(value);
    // Any other type, kept in GVariant's own text form.
    gchar* text = g_variant_print(value, TRUE);
    SettingValue printed = {{"gvariant", text}};
    // The value holds its own copy of the text by now, so GLib's buffer can go.
    g_free(text);
    return printed;
}

// A floating GVariant of `type` for `value`, or null when they do not fit.
GVariant* toVariant(const SettingValue& value, const GVariantType* type) {
    // Printed text is parsed against the key's type, so text of another type gives null here and
    // does not fall through to the cases below.
    if (value.is_object() && value.contains("gvariant") && value["gvariant"].is_string())
        return g_variant_parse(type, value["gvariant"].get<std::string>().c_str(), nullptr, nullptr,
                               nullptr);
    if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING) && value.is_string())
        return g_variant_new_string(value.get<std::string>().c_str());
    if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN) && value.is_boolean())
        return g_variant_new_boolean(value.get<bool>());
    // Only whole numbers fit an integer key: 1.5 matches no case and ends as null.
    if (g_variant_type_equal(type, G_VARIANT_TYPE_INT32) && value.is_number_integer())
        return g_variant_new_int32(value.get<int>());
    if (g_variant_type_equal(type, G_VARIANT_TYPE_UINT32) && value.is_number_integer())
        return g_variant_new_uint32(value.get<unsigned>());
    // Any number will do for a double key, so an integer 1 is written as 1.0.
    if (g_variant_type_equal(type, G_VARIANT_TYPE_DOUBLE) && value.is_number())
        return g_variant_new_double(value.get<double>());
    return nullptr;
}

} // namespace

// GSettings hands writes to its backend asynchronously. The sync waits until they are out, since
// the process may end soon after the objects are released.
GSettingsSettings::~GSettingsSettings() {
    g_settings_sync();
    for (auto& [schema, settings] : settings_)
        g_object_unref(settings);
}

// The pointer returned is borrowed: settings_ holds the reference until the destructor, so callers
// must not unref it.
Result<GSettings*> GSettingsSettings::settingsFor(const SettingAddress& address) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, address.group.c_str(), TRUE) : nullptr;
    if (schema == nullptr)
        return Status::failure("The settings schema " + address.group + " is not installed");
    // The key is looked up before the schema reference is dropped, and on each call, because a
    // cached schema says nothing about this particular key.
    const bool hasKey = g_settings_schema_has_key(schema, address.key.c_str());
    g_settings_schema_unref(schema);
    if (!hasKey)
        return Status::failure("The settings schema " + address.group + " has no key " +
                               address.key);
    // A first use creates a null entry that is filled at once. As the failures return above this
    // line, the map keeps no null for the destructor to unref.
    auto& settings = settings_[address.group];
    if (settings == nullptr)
        settings = g_settings_new(address.group.c_str());
    return settings;
}

Result<std::vector<SettingRead>>
GSettingsSettings::read(const std::vector<SettingAddress>& addresses) {
    // One entry per address, in the same order. The first address that fails ends the whole read,
    // and the values gathered so far are dropped.
    std::vector<SettingRead> values;
    for (const auto& address : addresses) {
        Result<GSettings*> settings = settingsFor(address);
        if (!settings)
            return settings.status();
        // Only what the user (or a program) set: null where the default
        // applies.
        GVariant* value = g_settings_get_user_value(*settings, address.key.c_str());
        if (value == nullptr) {
            values.push_back(std::nullopt);
            continue;
        }
        values.push_back(fromVariant(value));
        g_variant_unref(value);
    }
    return values;
}

namespace {

// The key's current value is fetched only to learn its type. `settings` may be a cached object or
// a delayed batch, and the schema and key must already have passed settingsFor.
Status writeTo(GSettings* settings, const SettingAddress& address, const SettingValue& value) {
    GVariant* current = g_settings_get_value(settings, address.key.c_str());
    GVariant* wanted = toVariant(value, g_variant_get_type(current));
    // `wanted` has been built, so the type borrowed from `current` is no longer needed.
    g_variant_unref(current);
    if (wanted == nullptr)
        return Status::failure("GSettings " + address.group + " " + address.key + " cannot hold " +
                               value.dump());
    if (!g_settings_set_value(settings, address.key.c_str(), wanted)) // takes the floating ref
        return Status::failure("GSettings refused " + address.group + " " + address.key + " = " +
                               value.dump());
    return Status::success();
}

} // namespace

Status GSettingsSettings::write(const SettingAddress& address, const SettingValue& value) {
    Result<GSettings*> settings = settingsFor(address);
    if (!settings)
        return settings.status();
    return writeTo(*settings, address, value);
}

Status GSettingsSettings::reset(const SettingAddress& address) {
    Result<GSettings*> settings = settingsFor(address);
    if (!settings)
        return settings.status();
    // Clears the user's value, so that a later read gives nullopt for this key.
    g_settings_reset(*settings, address.key.c_str());
    return Status::success();
}

std::vector<Status> GSettingsSettings::change(const std::vector<SettingWrite>& writes) {
    std::vector<Status> results;
    std::size_t start = 0;
    // Each pass takes one run of neighbouring writes with the same schema. Schemas A, A, B, A make
    // three batches, as the order is kept and separate runs are not merged.
    while (start < writes.size()) {
        const std::string& schema = writes[start].first.group;
        // Delay-apply mode cannot be left again: a settings object of its own
        // gathers the run's changes.
        GSettings* batch = nullptr;
        for (; start < writes.size() && writes[start].first.group == schema; ++start) {
            const auto& [address, value] = writes[start];
            // A failed check fills this write's place in the results and leaves the rest of the
            // run to go on, so results[i] belongs to writes[i].
            if (Result<GSettings*> checked = settingsFor(address); !checked) {
                results.push_back(checked.status());
                continue;
            }
            // Created only after a key has passed the check, which also proves that the schema
            // exists. A run in which each write fails the check makes no batch.
            if (batch == nullptr) {
                batch = g_settings_new(schema.c_str());
                g_settings_delay(batch);
            }
            if (value) {
                results.push_back(writeTo(batch, address, *value));
            } else {
                g_settings_reset(batch, address.key.c_str());
                results.push_back(Status::success());
            }
        }
        // Until the apply, the writes and resets sit in the batch alone. Dropping it without
        // applying would lose them.
        if (batch != nullptr) {
            g_settings_apply(batch);
            g_object_unref(batch);
        }
    }
    return results;
}

void GSettingsSettings::changed() {
    // Written through to the backend before anyone reads it back.
    g_settings_sync();
}

} // namespace ondrala::linux_desktop
