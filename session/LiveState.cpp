#include "session/LiveState.h"

#include <nlohmann/json.hpp>

namespace ondrala {

std::optional<std::string> encodeLiveState(const LiveState& state) {
    nlohmann::ordered_json wallpapers = nlohmann::ordered_json::object();
    for (const auto& [screen, path] : state.wallpapers)
        wallpapers[screen] = path;
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["wallpapers"] = std::move(wallpapers);
    record["hidIcons"] = state.hidIcons;
    if (!state.screens.empty())
        record["screens"] = state.screens;
    std::string text;
    try {
        text = record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // a text that is not valid UTF-8
    }
    // In JSON text a "/" can only stand inside a string, so every one of them
    // can take the escaped form the file has always had.
    std::string escaped;
    escaped.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '/')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::optional<LiveState> decodeLiveState(const std::string& text) {
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const auto wallpapers = root.find("wallpapers");
    const auto hidIcons = root.find("hidIcons");
    if (wallpapers == root.end() || !wallpapers->is_object())
        return std::nullopt;
    if (hidIcons == root.end() || !hidIcons->is_boolean())
        return std::nullopt;
    LiveState state;
    for (const auto& [screen, path] : wallpapers->items()) {
        if (!path.is_string())
            return std::nullopt;
        state.wallpapers[screen] = path.get<std::string>();
    }
    state.hidIcons = hidIcons->get<bool>();
    // Kept for telling which screens a session holds; a record that lacks it
    // is as good as ever.
    if (const auto screens = root.find("screens"); screens != root.end() && screens->is_array()) {
        std::vector<std::string> names;
        for (const auto& name : *screens) {
            if (!name.is_string())
                return state;
            names.push_back(name.get<std::string>());
        }
        state.screens = std::move(names);
    }
    return state;
}

} // namespace ondrala
