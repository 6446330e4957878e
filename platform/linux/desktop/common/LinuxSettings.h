#pragma once
// Every settings service Ondrala may have changed, behind one interface: each
// address goes to the service it names, whatever desktop runs now (a journal
// written on XFCE is still put back after a switch to another session).
#include "platform/DesktopSettings.h"

#include <map>
#include <memory>
#include <string>

namespace ondrala::linux_desktop {

class LinuxSettings : public DesktopSettings {
  public:
    // `store` is the name addresses use ("xfconf", "gsettings").
    void add(const std::string& store, std::unique_ptr<DesktopSettings> settings);

    Result<std::vector<SettingRead>> read(const std::vector<SettingAddress>& addresses) override;
    Status write(const SettingAddress& address, const SettingValue& value) override;
    Status reset(const SettingAddress& address) override;
    std::vector<Status> change(const std::vector<SettingWrite>& writes) override;
    void changed() override;

  private:
    Result<DesktopSettings*> storeOf(const SettingAddress& address);
    std::map<std::string, std::unique_ptr<DesktopSettings>> stores_;
};

} // namespace ondrala::linux_desktop
