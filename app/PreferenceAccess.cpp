/*
 * Reads and writes the delegate's preferences by key, and holds the rules that turn whatever the
 * store returns into a switch or a text. The getters ask the store on each call and keep no copy,
 * so a setter only has to write. A switch that was never stored reads as on, which makes every
 * switch here on by default.
 */
#include "app/AppDelegate.h"
#include "app/PreferenceValues.h"

#include <charconv>

namespace ondrala {

namespace {
// These names are what the store is asked for. Renaming one orphans the value already saved, and a
// switch the user had turned off would read as on again.
constexpr const char* hideAppsKey = "hideApps";
constexpr const char* blinkKey = "blink";
constexpr const char* hideIconsKey = "hideIcons";
constexpr const char* silenceNotificationsKey = "silenceNotifications";
constexpr const char* keepAwakeKey = "keepAwake";
// The status report reads the same preference through its own constant, so both must keep the same
// spelling.
constexpr const char* followOBSKey = "followOBS";
} // namespace

bool readSwitch(const std::optional<PreferenceValue>& value) {
    if (!value)
        return true;
    if (const bool* b = std::get_if<bool>(&*value))
        return *b;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&*value)) {
        // Any other integer falls through to the final true: 0 is off, while 1, 2 and -1 are on.
        if (*i == 0 || *i == 1)
            return *i == 1;
    }
    if (const double* d = std::get_if<double>(&*value)) {
        if (*d == 0.0 || *d == 1.0)
            return *d == 1.0;
    }
    // Texts end here too, so a stored "false" in quotes reads as on.
    return true;
}

std::optional<std::string> readText(const std::optional<PreferenceValue>& value) {
    if (!value)
        return std::nullopt;
    if (const std::string* s = std::get_if<std::string>(&*value))
        return *s;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&*value))
        return std::to_string(*i);
    if (const double* d = std::get_if<double>(&*value)) {
        char buffer[64];
        // Without a precision, to_chars gives the shortest digits that read back as the same
        // number: 0.1 becomes "0.1" and 3.0 becomes "3". It adds no terminator, so the string is
        // built up to end.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
        if (ec == std::errc())
            return std::string(buffer, end);
    }
    return std::nullopt;
}

bool AppDelegate::preferenceSwitch(const char* key) const {
    return readSwitch(defaults_.objectForKey(key));
}

bool AppDelegate::hideApps() const {
    return preferenceSwitch(hideAppsKey);
}
void AppDelegate::setHideApps(bool value) {
    defaults_.setObject(hideAppsKey, value);
}
bool AppDelegate::blinkEnabled() const {
    return preferenceSwitch(blinkKey);
}
void AppDelegate::setBlinkEnabled(bool value) {
    defaults_.setObject(blinkKey, value);
}
bool AppDelegate::hideIcons() const {
    return preferenceSwitch(hideIconsKey);
}
void AppDelegate::setHideIcons(bool value) {
    defaults_.setObject(hideIconsKey, value);
}
bool AppDelegate::silenceNotifications() const {
    return preferenceSwitch(silenceNotificationsKey);
}
void AppDelegate::setSilenceNotifications(bool value) {
    defaults_.setObject(silenceNotificationsKey, value);
}
bool AppDelegate::keepAwake() const {
    return preferenceSwitch(keepAwakeKey);
}
void AppDelegate::setKeepAwake(bool value) {
    defaults_.setObject(keepAwakeKey, value);
}
FollowMode AppDelegate::followOBS() const {
    // A missing value is passed on as nullopt, which leaves the default mode to followModeFromKey,
    // unlike the switches.
    return followModeFromKey(readText(defaults_.objectForKey(followOBSKey)));
}
void AppDelegate::setFollowOBS(FollowMode mode) {
    defaults_.setObject(followOBSKey, std::string(followModeKey(mode)));
}

} // namespace ondrala
