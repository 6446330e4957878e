/*
 * Reads and changes other programs' windows by running JavaScript inside KWin through a shared
 * KWinScripts. list() turns the JSON records of one script into ManagedWindow values, and change()
 * sends a whole batch of changes in a single run and gives back one result for each, in the same
 * order. The ids that list() returns are what change() looks up again on the KWin side, so a
 * window closed between the two calls counts as having nothing left to do.
 */
#include "platform/linux/desktop/kde/KWinWindows.h"

namespace ondrala::linux_desktop {

namespace {

// Windows are found again by their internal id, which KWin gives as text.
constexpr const char* findWindow = R"(
function byId(id) {
    var windows = ondralaWindows();
    for (var i = 0; i < windows.length; i++)
        if (String(windows[i].internalId) === id)
            return windows[i];
    return null;
}
)";

// The `||`, `!!` and String() conversions give each field a fixed JSON type, which the typed reads
// in windowFrom() rely on. Where KWin offers no stackingOrder, the position in its list stands in,
// so three such windows get 0, 1 and 2.
constexpr const char* listScript = R"(
var out = [], windows = ondralaWindows();
for (var i = 0; i < windows.length; i++) {
    var w = windows[i];
    out.push({id: String(w.internalId), pid: w.pid || 0,
              resourceName: String(w.resourceName || ""), resourceClass: String(w.resourceClass || ""),
              desktopFileName: String(w.desktopFileName || ""), caption: String(w.caption || ""),
              normal: !!w.normalWindow, minimizable: !!w.minimizable, minimized: !!w.minimized,
              skipTaskbar: !!w.skipTaskbar, active: !!w.active,
              stacking: w.stackingOrder === undefined ? i : w.stackingOrder});
}
return out;
)";

// input: [[id, key, value]...]; answers null for each change made (or with
// nothing to do: the window is gone), else why not.
constexpr const char* changeScript = R"(
return input.map(function (change) {
    var w = byId(change[0]);
    if (!w)
        return null;
    if (change[1] === "minimized") {
        if (change[2] && !w.minimizable)
            return "KWin does not let this window be minimised";
        w.minimized = change[2];
        return null;
    }
    if (change[1] === "active") {
        if (change[2]) {
            w.minimized = false;
            ondralaActivate(w);
        }
        return null;
    }
    return "no such setting of a window";
});
)";

// The item must be a JSON object, which list() checks first. The defaults cover only an absent
// key: value() throws when a key is there with a type that does not convert, so a field added here
// needs a matching conversion in listScript.
ManagedWindow windowFrom(const nlohmann::json& item) {
    ManagedWindow window;
    window.id = item.value("id", "");
    window.pid = item.value("pid", 0);
    window.appId = item.value("desktopFileName", "");
    window.resourceName = item.value("resourceName", "");
    window.resourceClass = item.value("resourceClass", "");
    window.normal = item.value("normal", false);
    window.minimizable = item.value("minimizable", false);
    window.minimized = item.value("minimized", false);
    window.skipTaskbar = item.value("skipTaskbar", false);
    window.active = item.value("active", false);
    window.stacking = item.value("stacking", 0);
    return window;
}

} // namespace

KWinWindows::KWinWindows(std::shared_ptr<KWinScripts> scripts) : scripts_(std::move(scripts)) {}

Result<std::vector<ManagedWindow>> KWinWindows::list() {
    // With KWin gone its windows are gone too (another session, say).
    if (!scripts_->kwinRunning())
        return std::vector<ManagedWindow>{};
    const Result<nlohmann::json> answer = scripts_->run(listScript);
    if (!answer)
        return answer.status();
    if (!answer->is_array())
        return Status::failure("KWin's list of windows is not a list.");
    std::vector<ManagedWindow> windows;
    for (const auto& item : *answer) {
        if (item.is_object())
            windows.push_back(windowFrom(item));
    }
    sortBottomFirst(windows);
    return windows;
}

// A refusal applies only to minimising: setting "minimized" to false goes through even if the
// window is not minimizable, so a window can be brought back. Setting "active" to true also
// unminimises the window first, while false changes nothing and still counts as done.
Result<std::vector<std::optional<std::string>>>
KWinWindows::change(const std::vector<WindowChange>& changes) {
    // Starts as an explicit array because a default json is null, and the script calls input.map()
    // even when there are no changes.
    nlohmann::json sent = nlohmann::json::array();
    for (const WindowChange& change : changes)
        sent.push_back({change.id, change.key, change.value});
    const Result<nlohmann::json> answer =
        scripts_->run(std::string(findWindow) + changeScript, sent);
    if (!answer)
        return answer.status();
    // Results are matched to changes by position alone, so an answer of another length cannot be
    // assigned to them.
    if (!answer->is_array() || answer->size() != changes.size())
        return Status::failure("KWin's answer does not match the windows changed.");
    std::vector<std::optional<std::string>> results;
    for (const auto& why : *answer) {
        // A string is the reason for a refusal and null means done: [null, "no such setting of a
        // window"] becomes an empty optional followed by that text.
        if (why.is_string())
            results.push_back(why.get<std::string>());
        else
            results.push_back(std::nullopt);
    }
    return results;
}

} // namespace ondrala::linux_desktop
