#include "platform/linux/obs/ObsWebSocketSettings.h"

#include "session/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// OBS writes global.ini with its own small ini code, and reads it back the
// same way. QSettings' IniFormat is another dialect: it splits a value at
// commas into a list (read as a string it is then empty), drops double quotes,
// ends a value at ';' and turns @ByteArray(...) into bytes. A password holding
// any of those would reach the hash changed, and OBS would refuse it. So this reads the file the
// way OBS does: a line is "key=value" with the spaces around both trimmed, a
// line starting with '#' is a comment, names are compared without case, the
// first value wins, an empty value counts as absent, and only "\n", "\r" and
// "\\" are escapes.
namespace ondrala::linux_obs {

namespace {

struct Item {
    std::string section;
    std::string key;
    std::string value;
};

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on
    // string::replace here, depending on what it inlines.
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        result.append(text, start, at - start);
        result.append(to);
        start = at + from.size();
    }
    result.append(text, start, std::string::npos);
    text = std::move(result);
}

// OBS undoes its escapes one kind after the other, in this order; doing the
// same gives the password OBS itself holds after reading the file.
std::string unescaped(std::string_view raw) {
    std::string value(raw);
    replaceAll(value, "\\n", "\n");
    replaceAll(value, "\\r", "\r");
    replaceAll(value, "\\\\", "\\");
    return value;
}

std::vector<Item> parseItems(std::string_view text) {
    std::vector<Item> items;
    std::optional<std::string> section;
    // OBS ends a line at '\r' as well as at '\n'.
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            const std::string_view name =
                trimmed(line.substr(1, close == line.npos ? line.npos : close - 1));
            // OBS stops reading the file at a nameless section.
            if (name.empty())
                break;
            section = std::string(name);
            continue;
        }
        if (!section || line.front() == '#')
            continue;
        const auto equals = line.find('=');
        if (equals == line.npos)
            continue;
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (value.empty())
            continue;
        items.push_back({*section, std::string(trimmed(line.substr(0, equals))), unescaped(value)});
    }
    return items;
}

const std::string* lookup(const std::vector<Item>& items, std::string_view key) {
    const auto it = std::ranges::find_if(items, [&](const Item& item) {
        return sameName(item.section, "OBSWebSocket") && sameName(item.key, key);
    });
    return it == items.end() ? nullptr : &it->value;
}

// As OBS reads numbers: decimal, or hexadecimal after "0x"; 0 when not a number.
std::uint64_t unsignedValue(const std::string& value) {
    if (value.starts_with("0x"))
        return std::strtoull(value.c_str() + 2, nullptr, 16);
    return std::strtoull(value.c_str(), nullptr, 10);
}

bool boolValue(const std::string* value, bool fallback) {
    if (!value)
        return fallback;
    return sameName(*value, "true") || unsignedValue(*value) != 0;
}

} // namespace

std::optional<std::filesystem::path> obsGlobalIniPath(const EnvironmentReader& env) {
    const auto config = xdgConfigHome(env);
    if (!config)
        return std::nullopt;
    return *config / "obs-studio" / "global.ini";
}

ObsWebSocketSettings parseObsWebSocketSettings(std::string_view iniText) {
    const std::vector<Item> items = parseItems(iniText);
    ObsWebSocketSettings settings;
    // The plugin's own defaults, for keys it has not written yet: off, with
    // authentication.
    if (!boolValue(lookup(items, "ServerEnabled"), false)) {
        settings.availability = ObsWebSocketSettings::Availability::ServerOff;
        return settings;
    }
    settings.availability = ObsWebSocketSettings::Availability::Enabled;
    if (const std::string* port = lookup(items, "ServerPort")) {
        const std::uint64_t number = unsignedValue(*port);
        if (number > 0 && number <= 65535)
            settings.port = static_cast<std::uint16_t>(number);
    }
    if (boolValue(lookup(items, "AuthRequired"), true)) {
        const std::string* password = lookup(items, "ServerPassword");
        settings.password = password ? *password : std::string();
    }
    return settings;
}

bool holdsObsWebSocketSettings(std::string_view iniText) {
    const std::vector<Item> items = parseItems(iniText);
    // The keys OBS 30 moves out of global.ini.
    for (const char* key : {"FirstLoad", "ServerEnabled", "ServerPort", "AlertsEnabled",
                            "AuthRequired", "ServerPassword"}) {
        if (lookup(items, key))
            return true;
    }
    return false;
}

ObsWebSocketSettings readObsWebSocketSettings(const std::filesystem::path& globalIni) {
    const std::optional<std::string> text = readWholeFile(globalIni);
    if (!text)
        return {};
    return parseObsWebSocketSettings(*text);
}

} // namespace ondrala::linux_obs
