#pragma once
// Other applications' windows where the window manager offers them by id
// (KWin's scripting on Plasma, Ondrala's extension in GNOME Shell), native
// Wayland windows included.
//
// Such a window manager keeps no mark of ours on a window that could outlive a
// crash, so what Ondrala hides is kept in the restore journal instead: each
// window is a setting, address (the window manager's store, the window's id,
// "minimized"), and the window that had the focus as going live began one
// more, (store, its id, "active"), recorded before them. The journal puts back
// the last recorded first; the hiding changes come topmost first, so the
// windows come back from the bottom up, and then the focus. A window that is
// gone reads as absent: nothing to put back.
#include "platform/Applications.h"
#include "platform/DesktopSettings.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ondrala::linux_desktop {

inline constexpr const char* minimizedKey = "minimized";
inline constexpr const char* activeKey = "active";

struct ManagedWindow {
    std::string id;
    pid_t pid = 0;
    // What names its application: a Wayland app id or desktop entry, an X11
    // class (either may be empty).
    std::string appId, resourceName, resourceClass;
    bool normal = false;      // a normal window (not a dock, menu, dialog, desktop)
    bool minimizable = false; // the window manager lets it be minimised
    bool minimized = false;
    bool skipTaskbar = false;
    bool active = false;
    int stacking = 0; // higher is above
};

// One change to a window: "minimized" true or false, or "active" true (the
// focus given back; false takes nothing away, minimising does).
struct WindowChange {
    std::string id;
    std::string key;
    bool value = false;
};

// Puts the windows in stacking order, the bottom one first, as list()
// answers them; windows the window manager stacks alike keep the order it
// listed them in.
void sortBottomFirst(std::vector<ManagedWindow>& windows);

class WindowManager {
  public:
    virtual ~WindowManager() = default;
    // Every window it manages, the bottom one first.
    virtual Result<std::vector<ManagedWindow>> list() = 0;
    // Makes the changes in order. For each, nullopt when made or when the
    // window is gone (nothing to do), else why not.
    virtual Result<std::vector<std::optional<std::string>>>
    change(const std::vector<WindowChange>& changes) = 0;
};

// The changes that hide every window a user would call an application's own
// (normal, minimisable, in the task bar, not minimised already) but those of
// `ownPid` and of the streaming application (its name, from its desktop
// entry, holding `streamingFragment`); the topmost first.
Result<std::vector<SettingChange>> hidingChanges(WindowManager& windows, const std::string& store,
                                                 pid_t ownPid,
                                                 const std::string& streamingFragment);

// The application window that has the focus, as the change that takes it
// away; nullopt when none of the user's has it.
Result<std::optional<SettingChange>> focusChange(WindowManager& windows, const std::string& store,
                                                 pid_t ownPid);

// The journal's view of the windows of one window manager.
class WindowSettings : public DesktopSettings {
  public:
    WindowSettings(std::shared_ptr<WindowManager> windows, std::string store);
    Result<std::vector<SettingRead>> read(const std::vector<SettingAddress>& addresses) override;
    Status write(const SettingAddress& address, const SettingValue& value) override;
    Status reset(const SettingAddress& address) override;
    std::vector<Status> change(const std::vector<SettingWrite>& writes) override;

  private:
    std::shared_ptr<WindowManager> windows_;
    std::string store_;
};

// The running applications as the window manager's windows grouped by
// process, so that the streaming application is found and brought forward on
// Wayland too. Hiding one minimises its windows; what the program hides while
// live goes through the journal instead (above), so none counts as hidden by
// a mark.
class WindowManagerApplications : public Applications {
  public:
    WindowManagerApplications(std::shared_ptr<WindowManager> windows, pid_t ownPid);
    // Our own process is never listed; empty when the window manager does
    // not answer.
    std::vector<std::shared_ptr<RunningApplication>> runningApplications() const override;

  private:
    std::shared_ptr<WindowManager> windows_;
    pid_t ownPid_;
};

} // namespace ondrala::linux_desktop
