#pragma once
// Other applications' windows in GNOME Shell, native Wayland and Xwayland
// ones alike, through Ondrala's own shell extension (windows@ondrala.org,
// org.ondrala.ShellWindows1 on the session bus): Wayland lets no client list
// or minimise another's windows, and the shell offers nothing of the kind to
// other programs. Windows are known by the shell's id; the journal keeps
// them under the store "gnome-shell" (ManagedWindows.h).
#include "platform/linux/desktop/common/ManagedWindows.h"

namespace ondrala::linux_desktop {

inline constexpr const char* gnomeShellStore = "gnome-shell";
inline constexpr const char* windowsExtensionUuid = "windows@ondrala.org";
inline constexpr const char* windowsExtensionBusName = "org.ondrala.ShellWindows";

class GnomeShellWindows : public WindowManager {
  public:
    // Whether the extension serves its interface now.
    static bool available();
    // With GNOME Shell gone its windows are gone too: an empty list. With the
    // shell running but the extension not, a failure that says what to do.
    Result<std::vector<ManagedWindow>> list() override;
    Result<std::vector<std::optional<std::string>>>
    change(const std::vector<WindowChange>& changes) override;
};

} // namespace ondrala::linux_desktop
