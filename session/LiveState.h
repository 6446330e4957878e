#pragma once
// The record of a live session, kept in "live-state.json".
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ondrala {

struct LiveState {
    // Screen identifier -> absolute path of the picture it showed before.
    std::map<std::string, std::string> wallpapers;
    bool hidIcons = false;
    // Every screen the session began on, by the same identifiers, those that
    // showed no picture of their own included; empty in records written
    // before it was kept.
    std::vector<std::string> screens{};
    bool operator==(const LiveState&) const = default;
};

// Compact JSON: {"wallpapers":{...},"hidIcons":bool}, with
// "screens":[...] after them when there are any, every "/" escaped as "\/",
// UTF-8 as is. nullopt when the record cannot be encoded (a text that is
// not valid UTF-8).
std::optional<std::string> encodeLiveState(const LiveState& state);

// The record, or nullopt when the text is not a JSON object with both members
// of the right types ("wallpapers" an object of strings, "hidIcons" a Boolean).
// "screens" is read when it is a list of strings, else taken as absent; other
// members are ignored. Never throws.
std::optional<LiveState> decodeLiveState(const std::string& text);

} // namespace ondrala
