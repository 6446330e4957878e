/*
 * Reads and writes the desktop picture in GSettings, under the schema and keys a
 * GSettingsBackground names. Paths pass through pictureValue on their way in, which makes them
 * URIs where the schema wants that, and desktopImagePath turns them back. backdropChanges writes
 * nothing and only lists the changes, while setDesktopImage writes at once. The screen is ignored
 * throughout: one picture serves them all.
 */
#include "platform/linux/desktop/gnome/GSettingsPictures.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ondrala::linux_desktop {

namespace {

// Clamping keeps a channel to two digits, so the text fits its 8 bytes: '#', six digits and the
// terminator. 0.5 gives 127.5, rounded to 128, or "80".
std::string hexColor(const Color& color) {
    auto channel = [](double value) {
        return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", channel(color.red), channel(color.green),
                  channel(color.blue));
    return text;
}

Status setString(GSettings* settings, const std::string& key, const std::string& value) {
    if (!g_settings_set_string(settings, key.c_str(), value.c_str()))
        return Status::failure("GSettings refused " + key + " = " + value);
    return Status::success();
}

} // namespace

GSettingsBackground gnomeBackground() {
    return {"org.gnome.desktop.background", "picture-uri", true, {"picture-uri-dark"}};
}

// Must be asked before a GSettingsPictures is made, as g_settings_new ends the process on a
// missing schema. TRUE searches the parent sources too.
bool hasSchema(const std::string& schema) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr)
        return false;
    GSettingsSchema* found = g_settings_schema_source_lookup(source, schema.c_str(), TRUE);
    if (found == nullptr)
        return false;
    g_settings_schema_unref(found);
    return true;
}

// The schema is read from background_, as the parameter has been moved from by then; background_
// must therefore be initialised before settings_.
GSettingsPictures::GSettingsPictures(GSettingsBackground background)
    : background_(std::move(background)), settings_(g_settings_new(background_.schema.c_str())) {}

GSettingsPictures::~GSettingsPictures() {
    // GSettings writes in the background; this waits until pending writes are out, so they are not
    // lost if the process ends next.
    g_settings_sync();
    g_object_unref(settings_);
}

// Empty means failure, which both callers check: a relative path, for one, has no file URI.
std::string GSettingsPictures::pictureValue(const std::string& path) const {
    if (!background_.pictureIsUri)
        return path;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri != nullptr ? uri : "";
    g_free(uri);
    return result;
}

SettingAddress GSettingsPictures::address(const std::string& key) const {
    return {"gsettings", background_.schema, key};
}

PictureLookup GSettingsPictures::desktopImagePath(const Screen&) const {
    gchar* value = g_settings_get_string(settings_, background_.pictureKey.c_str());
    std::string text = value;
    g_free(value);
    // An empty setting means no picture is set, which is reported as none known.
    if (text.empty())
        return PictureLookup(std::nullopt);
    if (!background_.pictureIsUri)
        return PictureLookup(text);
    gchar* path = g_filename_from_uri(text.c_str(), nullptr, nullptr);
    if (path == nullptr)
        return PictureLookup(std::nullopt); // not a local file
    std::string result = path;
    g_free(path);
    return PictureLookup(result);
}

Result<std::vector<SettingChange>>
GSettingsPictures::backdropChanges(const Screen&, const std::string& path,
                                   const PictureOptions& options) const {
    const std::string picture = pictureValue(path);
    if (picture.empty())
        return Status::failure("Not a file path: " + path);
    std::vector<SettingChange> changes{
        {address("picture-options"), "stretched"},
        {address("color-shading-type"), "solid"},
        {address("primary-color"), hexColor(options.fillColor)},
        {address(background_.pictureKey), picture},
    };
    // The further keys get the same picture, so GNOME's dark style shows the backdrop too.
    for (const std::string& key : background_.extraPictureKeys)
        changes.push_back({address(key), picture});
    return changes;
}

Status GSettingsPictures::setDesktopImage(const Screen&, const std::string& path,
                                          const std::optional<PictureOptions>&) {
    const std::string picture = pictureValue(path);
    if (picture.empty())
        return Status::failure("Not a file path: " + path);
    Status set = setString(settings_, background_.pictureKey, picture);
    // Waits for the write to go out before returning.
    g_settings_sync();
    return set;
}

} // namespace ondrala::linux_desktop
