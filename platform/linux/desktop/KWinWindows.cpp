/*
 * Lists, minimises and activates windows by running small scripts in KWin and reading their JSON
 * answers. KWinWindows wraps the scripts and works out which changes would hide windows or note
 * the focus; KWinWindowSettings offers the minimised and active states as settings addressed by
 * window id; KWinApplications groups one listing by process into KWinApplication objects, whose
 * actions go back through KWinWindows. Scripts that call byId must be run with findWindow in
 * front. Window data is a snapshot, so a window may be gone by the time a change arrives, which
 * counts as done.
 */
#include "platform/linux/desktop/KWinWindows.h"

#include "platform/linux/desktop/DesktopEntries.h"

#include <algorithm>
#include <map>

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

// The conversions keep each field to the type windowFrom expects: its value() calls cover a
// missing key but throw when a key holds another type, such as null. Where KWin gives no
// stackingOrder, the position in its list serves instead.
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

// input: [[id, key]...]; answers each value, null where the window is gone.
constexpr const char* readScript = R"(
return input.map(function (address) {
    var w = byId(address[0]);
    if (!w)
        return null;
    return address[1] === "active" ? !!w.active : !!w.minimized;
});
)";

// The scripts know these two keys; read and change turn others down before anything is sent.
bool knownKey(const std::string& key) {
    return key == kwinMinimizedKey || key == kwinActiveKey;
}

// A key missing from the answer takes the default given here. A pid of 0 means the process is
// unknown, and runningApplications leaves such a window out.
KWinWindow windowFrom(const nlohmann::json& item) {
    KWinWindow window;
    window.id = item.value("id", "");
    window.pid = item.value("pid", 0);
    window.resourceName = item.value("resourceName", "");
    window.resourceClass = item.value("resourceClass", "");
    window.desktopFileName = item.value("desktopFileName", "");
    window.caption = item.value("caption", "");
    window.normal = item.value("normal", false);
    window.minimizable = item.value("minimizable", false);
    window.minimized = item.value("minimized", false);
    window.skipTaskbar = item.value("skipTaskbar", false);
    window.active = item.value("active", false);
    window.stacking = item.value("stacking", 0);
    return window;
}

// What the user would call an application's window: the task bar lists it.
bool isApplicationWindow(const KWinWindow& window) {
    return window.normal && !window.skipTaskbar;
}

// Tries the desktop entry's name, then the window's resource name and class, and falls back to the
// raw class, which may be empty.
std::string nameFor(const KWinWindow& window, const std::vector<DesktopEntry>& entries) {
    // A Wayland window names its desktop entry; an X11 one its class.
    std::string entry = window.desktopFileName;
    // ".desktop" is 8 characters long: "org.kde.dolphin.desktop" is cut from 23 to 15 characters,
    // while a bare ".desktop" is left whole rather than emptied.
    if (entry.size() > 8 && entry.ends_with(".desktop"))
        entry.resize(entry.size() - 8);
    if (!entry.empty()) {
        if (auto name = nameForWindowClass(entries, entry, entry))
            return *name;
    }
    if (auto name = nameForWindowClass(entries, window.resourceName, window.resourceClass))
        return *name;
    return window.resourceClass;
}

// One process seen through the windows it had when the listing was made. Its answers and its
// choice of windows rest on that snapshot; only the resulting change is sent to KWin.
class KWinApplication : public RunningApplication {
  public:
    KWinApplication(std::shared_ptr<KWinScripts> scripts, pid_t pid,
                    std::vector<KWinWindow> windows, std::string name)
        : scripts_(std::move(scripts)), pid_(pid), windows_(std::move(windows)),
          name_(std::move(name)) {}

    // One window the task bar would list is enough to make the application a regular one.
    ActivationPolicy activationPolicy() const override {
        return std::any_of(windows_.begin(), windows_.end(), isApplicationWindow)
                   ? ActivationPolicy::Regular
                   : ActivationPolicy::Accessory;
    }
    pid_t processIdentifier() const override { return pid_; }
    std::optional<std::string> localizedName() const override {
        if (name_.empty())
            return std::nullopt;
        return name_;
    }
    // KWin keeps no mark of ours on a window: what the program hid while
    // live is in the restore journal.
    bool isHidden() const override { return false; }
    Status hide() override { return minimize(true); }
    Status unhide() override { return minimize(false); }
    Status activateWithOptions(ActivationOptions) override {
        // The topmost of its windows the task bar shows, else its topmost.
        const KWinWindow* chosen = nullptr;
        // Windows come bottom first, so a later one replaces the choice unless that would trade a
        // task bar window for another kind. With task bar windows A and B below a panel C, A is
        // chosen, B replaces it, and C does not.
        for (const KWinWindow& window : windows_) {
            if (!chosen || isApplicationWindow(window) || !isApplicationWindow(*chosen))
                chosen = &window;
        }
        if (!chosen)
            return Status::failure(name_ + " has no window to bring forward.");
        return KWinWindows(scripts_).activate(chosen->id);
    }

  private:
    // Sends only windows not yet in the wanted state. Showing therefore covers each eligible
    // window that was minimised in the snapshot, whoever minimised it.
    Status minimize(bool minimized) {
        std::vector<std::string> ids;
        for (const KWinWindow& window : windows_) {
            if (isApplicationWindow(window) && window.minimizable && window.minimized != minimized)
                ids.push_back(window.id);
        }
        return KWinWindows(scripts_).setMinimized(ids, minimized);
    }

    std::shared_ptr<KWinScripts> scripts_;
    pid_t pid_;
    std::vector<KWinWindow> windows_; // the bottom one first
    std::string name_;
};

} // namespace

KWinWindows::KWinWindows(std::shared_ptr<KWinScripts> scripts) : scripts_(std::move(scripts)) {}

// Entries that are not objects are skipped; an answer that is not an array fails as a whole.
Result<std::vector<KWinWindow>> KWinWindows::list() {
    const Result<nlohmann::json> answer = scripts_->run(listScript);
    if (!answer)
        return answer.status();
    if (!answer->is_array())
        return Status::failure("KWin's list of windows is not a list.");
    std::vector<KWinWindow> windows;
    for (const auto& item : *answer) {
        if (item.is_object())
            windows.push_back(windowFrom(item));
    }
    // Bottom first is an order the callers rely on: hidingChanges walks it backwards and
    // runningApplications takes the last window of a group as the topmost. The stable sort keeps
    // KWin's own order among equal numbers.
    std::stable_sort(windows.begin(), windows.end(), [](const KWinWindow& a, const KWinWindow& b) {
        return a.stacking < b.stacking;
    });
    return windows;
}

// The script restores a minimised window before activating it. For this key it answers null in
// each case, so only a failed run is reported.
Status KWinWindows::activate(const std::string& id) {
    const Result<nlohmann::json> answer =
        scripts_->run(std::string(findWindow) + changeScript,
                      nlohmann::json::array({nlohmann::json::array({id, kwinActiveKey, true})}));
    return answer ? Status::success() : answer.status();
}

Status KWinWindows::setMinimized(const std::vector<std::string>& ids, bool minimized) {
    // Nothing to change is a success and costs no script run.
    if (ids.empty())
        return Status::success();
    nlohmann::json changes = nlohmann::json::array();
    for (const std::string& id : ids)
        changes.push_back({id, kwinMinimizedKey, minimized});
    const Result<nlohmann::json> answer =
        scripts_->run(std::string(findWindow) + changeScript, changes);
    if (!answer)
        return answer.status();
    // The script has gone through all the windows by now; the first reason found is reported, and
    // the other windows may well have changed.
    for (const auto& why : *answer) {
        if (why.is_string())
            return Status::failure(why.get<std::string>());
    }
    return Status::success();
}

// Only describes the changes: one per window to be minimised, with nothing sent to KWin beyond the
// listing. It skips the program's own windows, those already minimised or not minimisable, and the
// streaming application's.
Result<std::vector<SettingChange>>
KWinWindows::hidingChanges(pid_t ownPid, const std::string& streamingFragment) {
    Result<std::vector<KWinWindow>> windows = list();
    if (!windows)
        return windows.status();
    const std::vector<DesktopEntry> entries = readDesktopEntries(applicationDirectories());
    std::vector<SettingChange> changes;
    // The topmost first.
    for (auto it = windows->rbegin(); it != windows->rend(); ++it) {
        const KWinWindow& window = *it;
        if (!isApplicationWindow(window) || !window.minimizable || window.minimized)
            continue;
        if (window.pid == ownPid)
            continue;
        // An empty fragment would be found in every name and leave nothing to hide, hence the
        // first test. "OBS" matches "OBS Studio" but not "obs".
        if (!streamingFragment.empty() &&
            nameFor(window, entries).find(streamingFragment) != std::string::npos)
            continue;
        // The window id travels as the address's group, which read and change pass to the scripts;
        // true is the minimised state to set.
        changes.push_back({{kwinStore, window.id, kwinMinimizedKey}, true});
    }
    return changes;
}

// Describes the focused window as a change of its active state to false. The script does nothing
// for that value, so writing it leaves the window alone, while writing true to the same address
// brings the window forward.
Result<std::optional<SettingChange>> KWinWindows::focusChange(pid_t ownPid) {
    Result<std::vector<KWinWindow>> windows = list();
    if (!windows)
        return windows.status();
    for (const KWinWindow& window : *windows) {
        if (window.active && isApplicationWindow(window) && window.pid != ownPid)
            return std::optional<SettingChange>(
                SettingChange{{kwinStore, window.id, kwinActiveKey}, false});
    }
    // An empty optional in a successful result: no window of another application has the focus. A
    // failed listing is returned as a failure instead.
    return std::optional<SettingChange>();
}

KWinWindowSettings::KWinWindowSettings(std::shared_ptr<KWinScripts> scripts)
    : scripts_(std::move(scripts)) {}

// Gives one value per address, in the same order. A single unknown key fails the whole request
// before a script is run.
Result<std::vector<SettingRead>>
KWinWindowSettings::read(const std::vector<SettingAddress>& addresses) {
    nlohmann::json asked = nlohmann::json::array();
    for (const SettingAddress& address : addresses) {
        if (!knownKey(address.key))
            return Status::failure("KWin has no setting " + address.describe());
        asked.push_back({address.group, address.key});
    }
    const Result<nlohmann::json> answer =
        scripts_->run(std::string(findWindow) + readScript, asked);
    if (!answer)
        return answer.status();
    // Values are matched to addresses by position alone, so a different count makes the answer
    // unusable.
    if (!answer->is_array() || answer->size() != addresses.size())
        return Status::failure("KWin's answer does not match the windows asked for.");
    std::vector<SettingRead> values;
    for (const auto& value : *answer) {
        // The script answers null for a window that is gone; the caller gets nullopt in that
        // place, not a failure.
        if (value.is_boolean())
            values.push_back(value);
        else
            values.push_back(std::nullopt);
    }
    return values;
}

// A batch of one. change returns as many results as it was given writes, so front() exists.
Status KWinWindowSettings::write(const SettingAddress& address, const SettingValue& value) {
    return change({{address, value}}).front();
}

// Windows have no default state to go back to, so this fails for each address without asking KWin.
Status KWinWindowSettings::reset(const SettingAddress& address) {
    return Status::failure("KWin keeps no default for " + address.describe());
}

// Returns one status per write, at the same index. Writes without a boolean value or with an
// unknown key are turned down here and do not hold up the rest.
std::vector<Status> KWinWindowSettings::change(const std::vector<SettingWrite>& writes) {
    // One script for the whole batch, the changes in order: windows shown
    // from the bottom up, then the focus.
    std::vector<Status> results(writes.size(), Status::success());
    nlohmann::json changes = nlohmann::json::array();
    std::vector<std::size_t> sent;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const auto& [address, value] = writes[i];
        if (!value || !value->is_boolean() || !knownKey(address.key)) {
            results[i] = Status::failure("KWin has no such value for " + address.describe());
            continue;
        }
        changes.push_back({address.group, address.key, *value});
        // Remembers which write each answer belongs to. Of three writes with the second turned
        // down, sent is {0, 2}, so the script's answer 1 goes to result 2.
        sent.push_back(i);
    }
    if (sent.empty())
        return results;
    const Result<nlohmann::json> answer =
        scripts_->run(std::string(findWindow) + changeScript, changes);
    // A failed run or an answer of the wrong length marks each write that was sent, while those
    // turned down above keep their own message. A null answer leaves the success set at the start.
    for (std::size_t j = 0; j < sent.size(); ++j) {
        Status& result = results[sent[j]];
        if (!answer)
            result = answer.status();
        else if (!answer->is_array() || answer->size() != sent.size())
            result = Status::failure("KWin's answer does not match the windows changed.");
        else if ((*answer)[j].is_string())
            result = Status::failure((*answer)[j].get<std::string>());
    }
    return results;
}

KWinApplications::KWinApplications(std::shared_ptr<KWinScripts> scripts, pid_t ownPid)
    : scripts_(std::move(scripts)), ownPid_(ownPid) {}

// Builds one application per process from a fresh listing. The return type has no room for an
// error, so a failed listing gives an empty vector.
std::vector<std::shared_ptr<RunningApplication>> KWinApplications::runningApplications() const {
    Result<std::vector<KWinWindow>> windows = KWinWindows(scripts_).list();
    if (!windows)
        return {};
    const std::vector<DesktopEntry> entries = readDesktopEntries(applicationDirectories());
    // The map sorts by process id, so the order of first appearance is kept apart: windows of
    // processes 900, 300 and 900 give 900, then 300.
    std::vector<pid_t> order;
    std::map<pid_t, std::vector<KWinWindow>> byProcess;
    for (const KWinWindow& window : *windows) {
        if (window.pid <= 0 || window.pid == ownPid_)
            continue;
        auto& group = byProcess[window.pid];
        // An empty group means the process is new, so this test must come before the window is
        // added.
        if (group.empty())
            order.push_back(window.pid);
        group.push_back(window);
    }
    std::vector<std::shared_ptr<RunningApplication>> applications;
    for (pid_t pid : order) {
        std::vector<KWinWindow>& group = byProcess[pid];
        std::string name;
        // The lowest task bar window gives the application its name.
        for (const KWinWindow& window : group) {
            if (isApplicationWindow(window)) {
                name = nameFor(window, entries);
                break;
            }
        }
        // Without a task bar window, or when that one gave no name, the topmost window is asked.
        // This has to happen before the group is moved away below.
        if (name.empty())
            name = nameFor(group.back(), entries);
        applications.push_back(
            std::make_shared<KWinApplication>(scripts_, pid, std::move(group), std::move(name)));
    }
    return applications;
}

} // namespace ondrala::linux_desktop
