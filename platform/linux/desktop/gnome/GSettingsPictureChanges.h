#pragma once
// GSettings' word that a key of the family's picture schema changed: the
// user's own picture set while live. GSettings tells through GLib's main
// loop, which Qt's event loop runs on Linux.
#include "platform/DesktopChanges.h"

#include <string>

namespace ondrala::linux_desktop {

class GSettingsPictureChanges : public DesktopChanges {
  public:
    // The schema must exist (hasSchema).
    explicit GSettingsPictureChanges(std::string schema) : schema_(std::move(schema)) {}
    std::unique_ptr<DesktopChangeSubscription> subscribe(std::function<void()> changed) override;

  private:
    std::string schema_;
};

} // namespace ondrala::linux_desktop
