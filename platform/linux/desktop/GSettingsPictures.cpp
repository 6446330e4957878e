/*
 * Sets and restores the desktop picture by writing keys of one GSettings schema. The background
 * functions describe where a desktop keeps its picture, and GSettingsPictures works from that
 * description. Setting a picture with options first copies the current values into the restore
 * record as GVariant text, then overwrites them; setting one without options parses that text,
 * writes it back and drops it from the record last.
 */
#include "platform/linux/desktop/GSettingsPictures.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ondrala::linux_desktop {

namespace {

// The styling keys that setDesktopImage overwrites. A further key written there must also be
// listed here or in extraPictureKeys, or its old value is not kept.
const std::vector<std::string> optionKeys = {"picture-options", "primary-color",
                                             "color-shading-type"};

// Clamping holds each channel to two digits, so '#', six digits and the terminator fill the eight
// characters exactly. A channel of 0.5 gives 127.5, rounds to 128 and prints as 80.
std::string hexColor(const Color& color) {
    auto channel = [](double value) {
        return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", channel(color.red), channel(color.green),
                  channel(color.blue));
    return text;
}

// TRUE asks for type annotations where the text alone would be ambiguous, so that it can be parsed
// later without an expected type. A string is printed with its quotes: 'zoom'.
std::string printed(GVariant* value) {
    gchar* text = g_variant_print(value, TRUE);
    std::string result = text;
    g_free(text);
    return result;
}

std::string recordKey(const std::string& schema, const std::string& key) {
    return "gsettings:" + schema + "/" + key;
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
GSettingsBackground cinnamonBackground() {
    return {"org.cinnamon.desktop.background", "picture-uri", true, {}};
}
GSettingsBackground mateBackground() {
    return {"org.mate.background", "picture-filename", false, {}};
}

// TRUE also searches the parent sources. The lookup hands over a reference, released here.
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

// background_ is declared before settings_, so the schema is read from the member after the move,
// not from the emptied parameter.
GSettingsPictures::GSettingsPictures(GSettingsBackground background,
                                     std::shared_ptr<RestoreRecord> record)
    : background_(std::move(background)), record_(std::move(record)),
      settings_(g_settings_new(background_.schema.c_str())) {}

// GSettings writes are asynchronous; the sync lets pending ones finish before the object goes.
GSettingsPictures::~GSettingsPictures() {
    g_settings_sync();
    g_object_unref(settings_);
}

std::string GSettingsPictures::pictureValue(const std::string& path) const {
    if (!background_.pictureIsUri)
        return path;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri != nullptr ? uri : "";
    g_free(uri);
    return result;
}

// The main picture key is left out: on restoring, its value comes from the caller's path.
std::vector<std::string> GSettingsPictures::keptKeys() const {
    std::vector<std::string> keys = optionKeys;
    keys.insert(keys.end(), background_.extraPictureKeys.begin(),
                background_.extraPictureKeys.end());
    return keys;
}

PictureLookup GSettingsPictures::desktopImagePath(const Screen&) const {
    gchar* value = g_settings_get_string(settings_, background_.pictureKey.c_str());
    std::string text = value;
    g_free(value);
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

Status GSettingsPictures::setDesktopImage(const Screen&, const std::string& path,
                                          const std::optional<PictureOptions>& options) {
    const std::string picture = pictureValue(path);
    if (picture.empty())
        return Status::failure("Not a file path: " + path);
    if (options) {
        std::vector<std::pair<std::string, nlohmann::json>> current;
        for (const std::string& key : keptKeys()) {
            GVariant* value = g_settings_get_value(settings_, key.c_str());
            current.emplace_back(recordKey(background_.schema, key), printed(value));
            g_variant_unref(value);
        }
        // Keeping comes before the first write, so a failure here leaves the desktop's settings
        // unchanged.
        if (Status kept = record_->keepFirst(current); !kept)
            return kept;
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"picture-options", "stretched"},
              {"color-shading-type", "solid"},
              {"primary-color", hexColor(options->fillColor)},
              {background_.pictureKey, picture}}) {
            if (Status set = setString(settings_, key, value); !set)
                return set;
        }
        for (const std::string& key : background_.extraPictureKeys) {
            if (Status set = setString(settings_, key, picture); !set)
                return set;
        }
        g_settings_sync();
        return Status::success();
    }

    gchar* currentValue = g_settings_get_string(settings_, background_.pictureKey.c_str());
    // Must be read before anything is written; it tells the first restoring call from a repeat for
    // another screen.
    const bool alreadyThere = picture == currentValue;
    g_free(currentValue);
    // Names just the entries written back; a value that does not parse stays in the record.
    std::vector<std::string> restored;
    for (const std::string& key : keptKeys()) {
        const std::string kept = recordKey(background_.schema, key);
        const std::optional<nlohmann::json> value = record_->value(kept);
        if (!value || !value->is_string())
            continue;
        GVariant* parsed =
            g_variant_parse(nullptr, value->get<std::string>().c_str(), nullptr, nullptr, nullptr);
        if (parsed == nullptr)
            continue;
        g_settings_set_value(settings_, key.c_str(), parsed); // takes the floating reference
        restored.push_back(kept);
    }
    // On a repeat call the record no longer holds the extra pictures. Without this check the loop
    // below would take them for lost and overwrite a dark picture the first call had just put
    // back.
    if (!alreadyThere) {
        if (Status set = setString(settings_, background_.pictureKey, picture); !set)
            return set;
        // With nothing kept (a record lost), the saved picture serves for the
        // dark style too rather than leaving the backdrop there.
        for (const std::string& key : background_.extraPictureKeys) {
            if (!record_->value(recordKey(background_.schema, key)))
                (void)setString(settings_, key, picture);
        }
    }
    // The restored values go out before the record lets go of them. Forgetting must also follow
    // the loop above, which still asks the record what was kept.
    g_settings_sync();
    return record_->forget(restored);
}

} // namespace ondrala::linux_desktop
