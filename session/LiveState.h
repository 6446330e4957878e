#pragma once
// The record of a live session, kept in "live-state.json".
#include <map>
#include <optional>
#include <string>

namespace ondrala {

struct LiveState {
    // Screen identifier -> absolute path of the picture it showed before.
    std::map<std::string, std::string> wallpapers;
    bool hidIcons = false;
    bool operator==(const LiveState&) const = default;
};

// Compact JSON: {"wallpapers":{...},"hidIcons":bool}, every "/" escaped as
// "\/", UTF-8 as is. nullopt when the record cannot be encoded (a text that is
// not valid UTF-8).
std::optional<std::string> encodeLiveState(const LiveState& state);

// The record, or nullopt when the text is not a JSON object with both members
// of the right types ("wallpapers" an object of strings, "hidIcons" a Boolean).
// Other members are ignored. Never throws.
std::optional<LiveState> decodeLiveState(const std::string& text);

} // namespace ondrala
