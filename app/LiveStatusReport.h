#pragma once
// Whether the desktop is live, as the files say it: what `ondrala status`
// answers when Ondrala is not running (after a crash, or before a login's
// start), and the part of the answer only the files know when it is.
#include "platform/Preferences.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ondrala {

struct LiveStatusReport {
    bool live = false;
    // When the session began (the state file was written); nullopt when not
    // live, or when only the restore journal is left of a session.
    std::optional<std::chrono::system_clock::time_point> since;
    // The screens whose pictures the session recorded, by the names the
    // state file holds them under; empty when not live or not known.
    std::vector<std::string> screens;
    std::string backdrop;  // the backdrop's name, as the program shows it
    std::string followOBS; // "off", "stream" or "stream+record"
    bool running = false;  // whether the program itself answered
    bool operator==(const LiveStatusReport&) const = default;
};

// From the support directory (nullopt when the user has none) and the
// preferences. Live when the state file exists, or when the restore journal
// holds anything (a session a crash left half ended is still live); a state
// file that cannot be decoded is still a live session, with no screens.
// `running` is false: only the program can say otherwise.
LiveStatusReport readLiveStatus(const std::optional<std::filesystem::path>& supportDir,
                                const PreferenceStore& preferences);

// One object, keys always present and in this order:
// {"live":bool,"backdrop":text,"since":"2026-12-14T01:02:03Z" or null,
//  "screens":[text...],"followOBS":text,"running":bool}. One line, no
// newline at the end.
std::string liveStatusJson(const LiveStatusReport& report);

// One line for a person: "Live since 2026-12-14 01:02:03 UTC — Dark Grey
// backdrop, screens DUMMY0, DUMMY1. Following OBS: off." No newline at the end.
std::string liveStatusText(const LiveStatusReport& report);

} // namespace ondrala
