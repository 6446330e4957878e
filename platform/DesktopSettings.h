#pragma once
// The desktop's own settings that Ondrala changes (pictures, their style, the
// icon setting, ...), each known by its address in the service that stores it,
// so that what was there before can be read, kept and put back exactly.
#include "platform/Result.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace ondrala {

struct SettingAddress {
    std::string store; // the settings service: "xfconf", "gsettings", ...
    std::string group; // its channel or schema
    std::string key;   // its property or key
    bool operator==(const SettingAddress&) const = default;
    // Written out rather than a defaulted <=>: libc++ before 16 (clang's
    // standard library on macOS too, for a while) has no <=> for std::string.
    bool operator<(const SettingAddress& other) const {
        return std::tie(store, group, key) < std::tie(other.store, other.group, other.key);
    }
    // For messages to the user: "xfconf xfce4-desktop /desktop-icons/style".
    std::string describe() const { return store + " " + group + " " + key; }
};

// A boolean, an integer, a real, a text, or an array of these.
using SettingValue = nlohmann::json;

// A value that is absent (the setting's default applies) is nullopt.
using SettingRead = std::optional<SettingValue>;

// A value to write, or nullopt to reset the setting.
using SettingWrite = std::pair<SettingAddress, SettingRead>;

struct SettingChange {
    SettingAddress address;
    SettingValue value;
    bool operator==(const SettingChange&) const = default;
};

class DesktopSettings {
  public:
    virtual ~DesktopSettings() = default;
    // The values of `addresses`, in the same order; a failure when the service
    // cannot be asked (then no value is known, and none is guessed).
    virtual Result<std::vector<SettingRead>> read(const std::vector<SettingAddress>& addresses) = 0;
    virtual Status write(const SettingAddress& address, const SettingValue& value) = 0;
    // Removes the setting, so that its default applies again.
    virtual Status reset(const SettingAddress& address) = 0;
    // Writes (a value) and resets (nullopt), made in this order: one status
    // each. A service that can take them without a round trip each does so.
    virtual std::vector<Status> change(const std::vector<SettingWrite>& writes) {
        std::vector<Status> results;
        for (const auto& [address, value] : writes)
            results.push_back(value ? write(address, *value) : reset(address));
        return results;
    }
    // Once after a batch of writes: the desktop's upkeep (a desktop process
    // that must follow them is looked after).
    virtual void changed() {}
};

} // namespace ondrala
