/*
 * Turns the window list of a WindowManager into three things: the changes that going live makes,
 * the journal's reads and writes of single windows, and applications grouped by process. Each
 * starts from a fresh list(), bottom window first, and the loops rely on that order for choosing
 * the topmost window. Changes go back through WindowManager::change() as one batch, whose answers
 * are matched to the requests by position.
 */
#include "platform/linux/desktop/common/ManagedWindows.h"

#include "platform/linux/desktop/common/DesktopEntries.h"

#include <algorithm>
#include <map>

namespace ondrala::linux_desktop {

namespace {

// Guards read() and change(). read() takes whatever is not activeKey to mean minimized, so an
// unknown key has to be refused before it gets there.
bool knownKey(const std::string& key) {
    return key == minimizedKey || key == activeKey;
}

// What the user would call an application's window: the task bar lists it.
bool isApplicationWindow(const ManagedWindow& window) {
    return window.normal && !window.skipTaskbar;
}

std::string nameFor(const ManagedWindow& window, const std::vector<DesktopEntry>& entries) {
    // A Wayland window names its desktop entry; an X11 one its class.
    std::string entry = window.appId;
    // "org.kde.dolphin.desktop" becomes "org.kde.dolphin". The size test leaves a bare ".desktop"
    // as it is rather than cutting it to nothing.
    if (entry.size() > 8 && entry.ends_with(".desktop"))
        entry.resize(entry.size() - 8);
    if (!entry.empty()) {
        if (auto name = nameForWindowClass(entries, entry, entry))
            return *name;
    }
    if (auto name = nameForWindowClass(entries, window.resourceName, window.resourceClass))
        return *name;
    // With no desktop entry matching, the raw class is used, or else the app id with its suffix
    // still on; the result is empty when both are.
    return window.resourceClass.empty() ? window.appId : window.resourceClass;
}

// Folds a batch's answers into one Status: a failed request gives its own status, otherwise the
// first window's reason is reported and later ones are dropped. An empty list of answers counts as
// success.
Status firstFailure(const Result<std::vector<std::optional<std::string>>>& results) {
    if (!results)
        return results.status();
    for (const auto& why : *results) {
        if (why)
            return Status::failure(*why);
    }
    return Status::success();
}

// One process's windows, copied as they stood when listed. Its methods decide from that copy, so a
// new runningApplications() call is needed to see windows opened, closed or changed since.
class ManagedApplication : public RunningApplication {
  public:
    ManagedApplication(std::shared_ptr<WindowManager> windows, pid_t pid,
                       std::vector<ManagedWindow> own, std::string name)
        : windows_(std::move(windows)), pid_(pid), own_(std::move(own)), name_(std::move(name)) {}

    // One window in the task bar is enough to make the process Regular; a process with nothing but
    // docks, menus or skipped windows is an Accessory.
    ActivationPolicy activationPolicy() const override {
        return std::any_of(own_.begin(), own_.end(), isApplicationWindow)
                   ? ActivationPolicy::Regular
                   : ActivationPolicy::Accessory;
    }
    pid_t processIdentifier() const override { return pid_; }
    std::optional<std::string> localizedName() const override {
        if (name_.empty())
            return std::nullopt;
        return name_;
    }
    // The window manager keeps no mark of ours on a window: what the program
    // hid while live is in the restore journal.
    bool isHidden() const override { return false; }
    Status hide() override { return minimize(true); }
    Status unhide() override { return minimize(false); }
    Status activateWithOptions(ActivationOptions) override {
        // The topmost of its windows the task bar shows, else its topmost.
        const ManagedWindow* chosen = nullptr;
        for (const ManagedWindow& window : own_) {
            // Walks upwards, so a later window replaces the choice unless that would trade an
            // application window for another kind. With A and B application windows and C a menu
            // above them, the choice goes A, B and stays B; with menus alone, the last one wins.
            if (!chosen || isApplicationWindow(window) || !isApplicationWindow(*chosen))
                chosen = &window;
        }
        if (!chosen)
            return Status::failure(name_ + " has no window to bring forward.");
        return firstFailure(windows_->change({{chosen->id, activeKey, true}}));
    }

  private:
    Status minimize(bool minimized) {
        std::vector<WindowChange> changes;
        for (const ManagedWindow& window : own_) {
            // Windows already in the wanted state are left out. If none remain, the window manager
            // isn't asked and the call succeeds.
            if (isApplicationWindow(window) && window.minimizable && window.minimized != minimized)
                changes.push_back({window.id, minimizedKey, minimized});
        }
        if (changes.empty())
            return Status::success();
        return firstFailure(windows_->change(changes));
    }

    std::shared_ptr<WindowManager> windows_;
    pid_t pid_;
    std::vector<ManagedWindow> own_; // the bottom one first
    std::string name_;
};

} // namespace

void sortBottomFirst(std::vector<ManagedWindow>& windows) {
    std::stable_sort(
        windows.begin(), windows.end(),
        [](const ManagedWindow& a, const ManagedWindow& b) { return a.stacking < b.stacking; });
}

Result<std::vector<SettingChange>> hidingChanges(WindowManager& windows, const std::string& store,
                                                 pid_t ownPid,
                                                 const std::string& streamingFragment) {
    Result<std::vector<ManagedWindow>> listed = windows.list();
    if (!listed)
        return listed.status();
    // Read once before the loop, because nameFor() needs the entries for each window it names.
    const std::vector<DesktopEntry> entries = readDesktopEntries(applicationDirectories());
    std::vector<SettingChange> changes;
    // The topmost first.
    for (auto it = listed->rbegin(); it != listed->rend(); ++it) {
        const ManagedWindow& window = *it;
        if (!isApplicationWindow(window) || !window.minimizable || window.minimized)
            continue;
        if (window.pid == ownPid)
            continue;
        // The test for empty matters: find("") succeeds in any string, so an empty fragment would
        // exempt every window from hiding. The match is case-sensitive and may fall anywhere in
        // the name.
        if (!streamingFragment.empty() &&
            nameFor(window, entries).find(streamingFragment) != std::string::npos)
            continue;
        changes.push_back({{store, window.id, minimizedKey}, true});
    }
    return changes;
}

Result<std::optional<SettingChange>> focusChange(WindowManager& windows, const std::string& store,
                                                 pid_t ownPid) {
    Result<std::vector<ManagedWindow>> listed = windows.list();
    if (!listed)
        return listed.status();
    for (const ManagedWindow& window : *listed) {
        // Unlike in hidingChanges(), whether the window can be minimised plays no part here. While
        // it has the focus, read() answers true for this address, which is the value to give back.
        if (window.active && isApplicationWindow(window) && window.pid != ownPid)
            return std::optional<SettingChange>(
                SettingChange{{store, window.id, activeKey}, false});
    }
    // A success that holds nothing, which callers can tell apart from the failed Status returned
    // when the list could not be had.
    return std::optional<SettingChange>();
}

WindowSettings::WindowSettings(std::shared_ptr<WindowManager> windows, std::string store)
    : windows_(std::move(windows)), store_(std::move(store)) {}

Result<std::vector<SettingRead>>
WindowSettings::read(const std::vector<SettingAddress>& addresses) {
    // Checked for the whole batch before the window manager is asked; a single unknown key fails
    // the read.
    for (const SettingAddress& address : addresses) {
        if (!knownKey(address.key))
            return Status::failure("No such setting of a window: " + address.describe());
    }
    Result<std::vector<ManagedWindow>> listed = windows_->list();
    if (!listed)
        return listed.status();
    // The pointers lead into `listed`, which must stay alive and unchanged until the values are
    // built.
    std::map<std::string, const ManagedWindow*> byId;
    for (const ManagedWindow& window : *listed)
        byId[window.id] = &window;
    std::vector<SettingRead> values;
    for (const SettingAddress& address : addresses) {
        const auto found = byId.find(address.group);
        if (found == byId.end())
            values.push_back(std::nullopt); // gone
        else
            values.push_back(address.key == activeKey ? found->second->active
                                                      : found->second->minimized);
    }
    return values;
}

Status WindowSettings::write(const SettingAddress& address, const SettingValue& value) {
    // change() answers with one Status per write, so front() exists for this batch of one.
    return change({{address, value}}).front();
}

Status WindowSettings::reset(const SettingAddress& address) {
    return Status::failure("A window has no default for " + address.describe());
}

std::vector<Status> WindowSettings::change(const std::vector<SettingWrite>& writes) {
    // One request for the whole batch, the changes in order: windows shown
    // from the bottom up, then the focus.
    std::vector<Status> results(writes.size(), Status::success());
    std::vector<WindowChange> changes;
    // Maps each request sent back to its write. If the second of three writes is refused, `sent`
    // is {0, 2}, and the window manager's answer 1 belongs to results[2].
    std::vector<std::size_t> sent;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const auto& [address, value] = writes[i];
        // A write with no value is refused as well as one that isn't a boolean, since a window has
        // no default to return to. The rest of the batch still goes out.
        if (!value || !value->is_boolean() || !knownKey(address.key)) {
            results[i] = Status::failure("No such value for " + address.describe());
            continue;
        }
        changes.push_back({address.group, address.key, value->get<bool>()});
        sent.push_back(i);
    }
    if (sent.empty())
        return results;
    const Result<std::vector<std::optional<std::string>>> made = windows_->change(changes);
    // Touches just the writes that were sent; those refused above keep their own reason. If the
    // number of answers differs, none can be assigned to a window, so each one sent is reported as
    // failed.
    for (std::size_t j = 0; j < sent.size(); ++j) {
        Status& result = results[sent[j]];
        if (!made)
            result = made.status();
        else if (made->size() != sent.size())
            result = Status::failure("The window manager's answer does not match the windows "
                                     "changed.");
        else if ((*made)[j])
            result = Status::failure(*(*made)[j]);
    }
    return results;
}

WindowManagerApplications::WindowManagerApplications(std::shared_ptr<WindowManager> windows,
                                                     pid_t ownPid)
    : windows_(std::move(windows)), ownPid_(ownPid) {}

std::vector<std::shared_ptr<RunningApplication>>
WindowManagerApplications::runningApplications() const {
    Result<std::vector<ManagedWindow>> listed = windows_->list();
    if (!listed)
        return {};
    const std::vector<DesktopEntry> entries = readDesktopEntries(applicationDirectories());
    std::vector<pid_t> order;
    std::map<pid_t, std::vector<ManagedWindow>> byProcess;
    for (const ManagedWindow& window : *listed) {
        // A pid of 0 or below means the process isn't known. Grouping such windows would join
        // unrelated applications into one.
        if (window.pid <= 0 || window.pid == ownPid_)
            continue;
        auto& group = byProcess[window.pid];
        // An empty group marks the first window seen of a process. `order` thus follows each
        // process's bottom window, where walking the map would go by pid.
        if (group.empty())
            order.push_back(window.pid);
        group.push_back(window);
    }
    std::vector<std::shared_ptr<RunningApplication>> applications;
    for (pid_t pid : order) {
        std::vector<ManagedWindow>& group = byProcess[pid];
        std::string name;
        // The lowest application window names the process. Where there is none, or its name came
        // out empty, the topmost window of the group is asked instead; a group has at least one
        // window, so back() is valid.
        for (const ManagedWindow& window : group) {
            if (isApplicationWindow(window)) {
                name = nameFor(window, entries);
                break;
            }
        }
        if (name.empty())
            name = nameFor(group.back(), entries);
        // Empties the group in `byProcess`, which is fine as each pid stands in `order` once.
        applications.push_back(
            std::make_shared<ManagedApplication>(windows_, pid, std::move(group), std::move(name)));
    }
    return applications;
}

} // namespace ondrala::linux_desktop
