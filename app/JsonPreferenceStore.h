#pragma once
// The preferences kept in one JSON file, one member per key.
#include "platform/Preferences.h"

#include <filesystem>
#include <map>
#include <optional>

namespace ondrala {

class JsonPreferenceStore : public PreferenceStore {
  public:
    // `file` is where the preferences live ($XDG_CONFIG_HOME/Ondrala/
    // preferences.json); nullopt when the user has nowhere to keep them, and
    // then they last only for this run.
    explicit JsonPreferenceStore(std::optional<std::filesystem::path> file);

    // Reads the file anew on every call, so a change made outside the program
    // shows at once. A missing, unreadable or damaged file reads as empty.
    std::optional<PreferenceValue> objectForKey(const std::string& key) const override;
    // Writes the whole file at once, atomically. A damaged file is first kept
    // beside it as preferences.json.damaged, so nothing the user had is lost.
    void setObject(const std::string& key, const PreferenceValue& value) override;

  private:
    std::optional<std::filesystem::path> file_;
    std::map<std::string, PreferenceValue> unsaved_; // only without a file
};

} // namespace ondrala
