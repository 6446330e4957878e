#pragma once
// plasmashell's scripting over D-Bus (org.kde.plasmashell /PlasmaShell
// evaluateScript): the only way to reach desktop containments' wallpapers in
// Plasma 5.27, which has no per-screen wallpaper method. A script is
// generated per call with its data embedded as JSON, and answers with one
// JSON line it prints.
#include "platform/Result.h"

#include <nlohmann/json.hpp>

#include <string>

namespace ondrala::linux_desktop {

// Where plasmashell answers on the session bus: its scripting and, on Plasma
// 6, its wallpaperChanged signal.
inline constexpr const char* plasmaShellService = "org.kde.plasmashell";
inline constexpr const char* plasmaShellPath = "/PlasmaShell";
inline constexpr const char* plasmaShellInterface = "org.kde.PlasmaShell";

class PlasmaShell {
  public:
    // Runs `script`, which receives `data` as the global `input`, and gives
    // what it printed parsed as JSON. A failure: plasmashell absent or not
    // answering, the script's error, or output that is not JSON.
    Result<nlohmann::json> evaluate(const std::string& script, const nlohmann::json& data = {});
};

// A JavaScript string literal holding `text` exactly: for scripts that embed
// data (JSON is a subset of JavaScript, and escapes U+2028/U+2029 here).
std::string javaScriptLiteral(const nlohmann::json& value);

} // namespace ondrala::linux_desktop
