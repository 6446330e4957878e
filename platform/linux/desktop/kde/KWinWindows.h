#pragma once
// Other applications' windows as KWin knows them (Wayland and X11 alike),
// through KWin's scripting, by KWin's internal id (a UUID). The journal
// keeps them under the store "kwin" (ManagedWindows.h).
#include "platform/linux/desktop/kde/KWinScripts.h"
#include "platform/linux/desktop/common/ManagedWindows.h"

#include <memory>

namespace ondrala::linux_desktop {

inline constexpr const char* kwinStore = "kwin";

class KWinWindows : public WindowManager {
  public:
    explicit KWinWindows(std::shared_ptr<KWinScripts> scripts);
    // Empty when KWin is not running: its windows went with it.
    Result<std::vector<ManagedWindow>> list() override;
    Result<std::vector<std::optional<std::string>>>
    change(const std::vector<WindowChange>& changes) override;

  private:
    std::shared_ptr<KWinScripts> scripts_;
};

} // namespace ondrala::linux_desktop
