#pragma once
// Plasma's desktop containments' settings as desktop settings, through
// plasmashell's scripting: address ("plasma", containment id, key), where
// the key is "wallpaperplugin" or a path into the containment's config,
// "Wallpaper/org.kde.image/General/Image". Containments are known by id, not
// by screen: Plasma's screen numbers follow the outputs' priority and move
// when the primary output changes.
//
// A key that was absent is put back by deleting it: the scripting cannot,
// so it is deleted from plasma-org.kde.plasma.desktop-appletsrc (with the
// session's kwriteconfig6 or kwriteconfig5, KConfigKeys.h) and the
// containment reloads its config. The live wallpaper does not follow
// a deleted key by itself: after a batch with deletions, each containment
// concerned switches its wallpaper plugin away and back, in two calls (in one
// call Plasma takes it for no change).
#include "platform/DesktopSettings.h"
#include "platform/linux/desktop/kde/PlasmaShell.h"

#include <set>
#include <string>

namespace ondrala::linux_desktop {

inline constexpr const char* plasmaStore = "plasma";
inline constexpr const char* plasmaWallpaperPlugin = "wallpaperplugin";

class PlasmaSettings : public DesktopSettings {
  public:
    Result<std::vector<SettingRead>> read(const std::vector<SettingAddress>& addresses) override;
    Status write(const SettingAddress& address, const SettingValue& value) override;
    Status reset(const SettingAddress& address) override;
    std::vector<Status> change(const std::vector<SettingWrite>& writes) override;
    void changed() override;

  private:
    Status deleteKey(const SettingAddress& address);
    PlasmaShell shell_;
    // Containments with a deleted key, reloaded at changed().
    std::set<std::string> reloaded_;
};

} // namespace ondrala::linux_desktop
