#pragma once
// Other applications' windows as KWin knows them (Wayland and X11 alike),
// through KWin's scripting.
//
// KWin keeps no mark of ours on a window that could outlive a crash, so what
// Ondrala hides is kept in the restore journal instead: each window is a
// setting, address ("kwin", the window's internal id, "minimized"), and the
// window that had the focus as going live began one more, ("kwin", its id,
// "active"), recorded before them. The journal puts back the last recorded
// first; the hiding changes come topmost first, so the windows come back from
// the bottom up, and then the focus. A window that is gone reads as absent:
// nothing to put back.
#include "platform/Applications.h"
#include "platform/DesktopSettings.h"
#include "platform/linux/desktop/KWinScripts.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ondrala::linux_desktop {

inline constexpr const char* kwinStore = "kwin";
inline constexpr const char* kwinMinimizedKey = "minimized";
inline constexpr const char* kwinActiveKey = "active";

struct KWinWindow {
    std::string id; // KWin's internal id (a UUID), for Wayland and X11 windows
    pid_t pid = 0;
    std::string resourceName, resourceClass, desktopFileName, caption;
    bool normal = false;      // a normal window (not a dock, menu, dialog, desktop)
    bool minimizable = false; // KWin lets it be minimised
    bool minimized = false;
    bool skipTaskbar = false;
    bool active = false;
    int stacking = 0; // higher is above
};

class KWinWindows {
  public:
    explicit KWinWindows(std::shared_ptr<KWinScripts> scripts);
    // Every managed window, the bottom one first.
    Result<std::vector<KWinWindow>> list();
    // Shows the window if minimised and gives it the focus.
    Status activate(const std::string& id);
    // Minimises (or shows) the windows, in order.
    Status setMinimized(const std::vector<std::string>& ids, bool minimized);

    // The changes that hide every window a user would call an application's
    // own (normal, minimisable, in the task bar, not minimised already) but
    // those of `ownPid` and of the streaming application (its name, from its
    // desktop entry, holding `streamingFragment`); the topmost first.
    Result<std::vector<SettingChange>> hidingChanges(pid_t ownPid,
                                                     const std::string& streamingFragment);
    // The application window that has the focus, as the change that takes
    // it away; nullopt when none of the user's has it.
    Result<std::optional<SettingChange>> focusChange(pid_t ownPid);

    KWinScripts& scripts() { return *scripts_; }

  private:
    std::shared_ptr<KWinScripts> scripts_;
};

// The journal's view of the windows: read, minimise or show, give the focus.
// Writing "active" false takes nothing away (minimising does); true gives the
// focus back.
class KWinWindowSettings : public DesktopSettings {
  public:
    explicit KWinWindowSettings(std::shared_ptr<KWinScripts> scripts);
    Result<std::vector<SettingRead>> read(const std::vector<SettingAddress>& addresses) override;
    Status write(const SettingAddress& address, const SettingValue& value) override;
    Status reset(const SettingAddress& address) override;
    std::vector<Status> change(const std::vector<SettingWrite>& writes) override;

  private:
    std::shared_ptr<KWinScripts> scripts_;
};

// The running applications as KWin's windows grouped by process, so that the
// streaming application is found and brought forward on Wayland too. Hiding
// one minimises its windows; what the program hides while live goes through
// the journal instead (above), so none counts as hidden by a mark.
class KWinApplications : public Applications {
  public:
    KWinApplications(std::shared_ptr<KWinScripts> scripts, pid_t ownPid);
    // Our own process is never listed; empty when KWin does not answer.
    std::vector<std::shared_ptr<RunningApplication>> runningApplications() const override;

  private:
    std::shared_ptr<KWinScripts> scripts_;
    pid_t ownPid_;
};

} // namespace ondrala::linux_desktop
