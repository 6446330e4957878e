#pragma once
// xfconf's settings as desktop settings: address ("xfconf", channel,
// property). Reads of many properties take one call per channel.
#include "platform/DesktopSettings.h"
#include "platform/linux/desktop/xfce/XfconfClient.h"

#include <functional>

namespace ondrala::linux_desktop {

// xfconf's values as recorded: integers, booleans, reals, texts, and arrays
// of reals (colours); the other way round, integers go back as int32, as
// xfconf stores them.
SettingValue settingFromXfconf(const QVariant& value);
QVariant xfconfFromSetting(const SettingValue& value);

class XfconfSettings : public DesktopSettings {
  public:
    // `upkeep` runs after each batch of changes (xfdesktop looked after); may
    // be empty.
    explicit XfconfSettings(std::function<void()> upkeep = {}) : upkeep_(std::move(upkeep)) {}
    Result<std::vector<SettingRead>> read(const std::vector<SettingAddress>& addresses) override;
    Status write(const SettingAddress& address, const SettingValue& value) override;
    Status reset(const SettingAddress& address) override;
    // Sent without waiting for each reply, then every reply collected.
    std::vector<Status> change(const std::vector<SettingWrite>& writes) override;
    void changed() override;

  private:
    XfconfClient xfconf_;
    std::function<void()> upkeep_;
};

} // namespace ondrala::linux_desktop
