/*
 * Works out which GNOME Shell list settings must change to turn an extension off, without writing
 * anything. The first overload checks the schema, reads both lists and passes them to the second,
 * which needs no GSettings access and edits its own copies. Each list that has to change yields
 * one SettingChange holding the whole new list as printed text.
 */
#include "platform/linux/desktop/gnome/GnomeExtensionLists.h"

#include "platform/linux/desktop/gnome/GSettingsPictures.h"

#include <gio/gio.h>

#include <algorithm>

namespace ondrala::linux_desktop {

namespace {

constexpr const char* shellSchema = "org.gnome.shell";

// The list as the key holds it now (the default where the user set none).
std::vector<std::string> listOf(GSettings* settings, const char* key) {
    gchar** values = g_settings_get_strv(settings, key);
    std::vector<std::string> list;
    // The array ends with a null pointer, so an empty list gives no entries.
    for (gchar** value = values; value != nullptr && *value != nullptr; ++value)
        list.emplace_back(*value);
    g_strfreev(values);
    return list;
}

// GSettings' own text for the list, as a read gives it back.
SettingValue printed(const std::vector<std::string>& list) {
    std::vector<const gchar*> values;
    for (const std::string& value : list)
        values.push_back(value.c_str());
    // A new variant is floating. Sinking it gives this function a reference of its own to release
    // below. An empty list prints as "@as []", which still parses as a string list.
    GVariant* variant =
        g_variant_ref_sink(g_variant_new_strv(values.data(), static_cast<gssize>(values.size())));
    gchar* text = g_variant_print(variant, TRUE);
    SettingValue value = {{"gvariant", text}};
    g_free(text);
    g_variant_unref(variant);
    return value;
}

} // namespace

Result<std::vector<SettingChange>> extensionOffChanges(const std::string& uuid) {
    if (!hasSchema(shellSchema))
        return Status::failure(std::string("The settings schema ") + shellSchema +
                               " is not installed");
    GSettings* settings = g_settings_new(shellSchema);
    std::vector<std::string> enabled = listOf(settings, "enabled-extensions");
    std::vector<std::string> disabled = listOf(settings, "disabled-extensions");
    g_object_unref(settings);
    return extensionOffChanges(uuid, std::move(enabled), std::move(disabled));
}

std::vector<SettingChange> extensionOffChanges(const std::string& uuid,
                                               std::vector<std::string> enabled,
                                               std::vector<std::string> disabled) {
    std::vector<SettingChange> changes;
    // The two lists are judged separately. With b to turn off, enabled [a, b] and disabled [c]
    // become [a] and [c, b]. If b is already in disabled, only the enabled list changes.
    if (std::find(enabled.begin(), enabled.end(), uuid) != enabled.end()) {
        std::erase(enabled, uuid);
        changes.push_back({{"gsettings", shellSchema, "enabled-extensions"}, printed(enabled)});
    }
    if (std::find(disabled.begin(), disabled.end(), uuid) == disabled.end()) {
        disabled.push_back(uuid);
        changes.push_back({{"gsettings", shellSchema, "disabled-extensions"}, printed(disabled)});
    }
    return changes;
}

} // namespace ondrala::linux_desktop
