#pragma once
// The per-user store of the program's preferences.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ondrala {

// A value the store hands back that is none of the kinds the program writes
// (a list, an object, null, ... written by someone else).
struct OtherPreferenceValue {
    bool operator==(const OtherPreferenceValue&) const = default;
};

// Exactly what was stored: a Boolean, an integer, a real number or a text.
using PreferenceValue = std::variant<bool, std::int64_t, double, std::string, OtherPreferenceValue>;

class PreferenceStore {
  public:
    virtual ~PreferenceStore() = default;
    // The value stored under `key` (case-sensitive), or nullopt when there is
    // none. A store that cannot be read reads as empty; never fails.
    virtual std::optional<PreferenceValue> objectForKey(const std::string& key) const = 0;
    // Stores `value` under `key`, replacing any value of any type, and keeps it
    // across runs at once. A store that cannot be written keeps the old value
    // and says so on standard error; callers do not examine the outcome.
    virtual void setObject(const std::string& key, const PreferenceValue& value) = 0;
};

} // namespace ondrala
