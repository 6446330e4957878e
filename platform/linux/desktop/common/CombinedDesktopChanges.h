#pragma once
// The desktop's changes from several sources as one: the screens Qt reports
// and what the session's family adds (its settings service, the window
// manager's workspaces).
#include "platform/DesktopChanges.h"

#include <vector>

namespace ondrala::linux_desktop {

class CombinedDesktopChanges : public DesktopChanges {
  public:
    explicit CombinedDesktopChanges(std::vector<std::unique_ptr<DesktopChanges>> sources)
        : sources_(std::move(sources)) {}
    // Subscribes to every source; the one subscription ends them all.
    std::unique_ptr<DesktopChangeSubscription> subscribe(std::function<void()> changed) override;

  private:
    std::vector<std::unique_ptr<DesktopChanges>> sources_;
};

} // namespace ondrala::linux_desktop
