#pragma once
// GSettings keys as desktop settings: address ("gsettings", schema, key). A
// key at its default is absent, and is put back by a reset, never by writing
// the default's value (which would pin it against later changes of the
// default).
#include "platform/DesktopSettings.h"

#include <map>
#include <string>

typedef struct _GSettings GSettings;

namespace ondrala::linux_desktop {

class GSettingsSettings : public DesktopSettings {
  public:
    GSettingsSettings() = default;
    ~GSettingsSettings() override;
    GSettingsSettings(const GSettingsSettings&) = delete;
    GSettingsSettings& operator=(const GSettingsSettings&) = delete;

    Result<std::vector<SettingRead>> read(const std::vector<SettingAddress>& addresses) override;
    Status write(const SettingAddress& address, const SettingValue& value) override;
    Status reset(const SettingAddress& address) override;
    // Each run of one schema's keys reaches the backend as one change: the
    // desktop redraws its picture once, not once per key (mate-settings-
    // daemon starts a cross-fade per change, and overlapping ones can leave
    // the old picture on screen).
    std::vector<Status> change(const std::vector<SettingWrite>& writes) override;
    void changed() override;

  private:
    // The schema's settings, or a failure when the schema or key is not
    // installed (GSettings would abort on it).
    Result<GSettings*> settingsFor(const SettingAddress& address);
    std::map<std::string, GSettings*> settings_;
};

} // namespace ondrala::linux_desktop
