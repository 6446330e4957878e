#pragma once
// What a picture backend changed besides the picture's path, kept on disk from
// before the first change until it has been put back, so that a crash or a
// restart in between loses nothing. Every change is written atomically.
#include "platform/Status.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrala::linux_desktop {

class RestoreRecord {
  public:
    // nullopt: the user has no support directory, so nothing can be kept and
    // every change that must be kept is refused.
    explicit RestoreRecord(std::optional<std::filesystem::path> file);

    // The value kept under `key`, if any. An unreadable record reads as empty.
    std::optional<nlohmann::json> value(const std::string& key) const;
    // Adds the entries whose key is not kept yet (the first value seen is the
    // user's own; later ones are ours) and writes the record to disk.
    Status keepFirst(const std::vector<std::pair<std::string, nlohmann::json>>& entries);
    // Drops the keys; the file is removed once nothing is left in it.
    Status forget(const std::vector<std::string>& keys);

    const std::optional<std::filesystem::path>& file() const { return file_; }

  private:
    nlohmann::json load() const;
    Status store(const nlohmann::json& record) const;

    std::optional<std::filesystem::path> file_;
};

} // namespace ondrala::linux_desktop
