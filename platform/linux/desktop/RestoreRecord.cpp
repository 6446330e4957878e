/*
 * Keeps original settings as one JSON object in a file, so they survive a restart. Every operation
 * reads the file afresh and nothing is cached; changes rewrite it whole. Callers keep values
 * before changing a setting, look them up to restore it, and forget them last.
 */
#include "platform/linux/desktop/RestoreRecord.h"

#include "session/AtomicFile.h"

namespace ondrala::linux_desktop {

RestoreRecord::RestoreRecord(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

// No file, an unreadable one, broken JSON (parsed without exceptions) and JSON that is not an
// object all give an empty object.
nlohmann::json RestoreRecord::load() const {
    if (!file_)
        return nlohmann::json::object();
    const std::optional<std::string> text = readWholeFile(*file_);
    if (!text)
        return nlohmann::json::object();
    nlohmann::json record = nlohmann::json::parse(*text, nullptr, false);
    if (!record.is_object())
        return nlohmann::json::object();
    return record;
}

// Needs file_ to be set; both callers check it first.
Status RestoreRecord::store(const nlohmann::json& record) const {
    if (record.empty()) {
        std::error_code error;
        std::filesystem::remove(*file_, error);
        if (error)
            return Status::failure("Cannot remove " + file_->string() + ": " + error.message());
        return Status::success();
    }
    // Only we read it: no one else needs to see which pictures are kept.
    return writeFileAtomically(*file_, record.dump(2) + "\n", 0600);
}

std::optional<nlohmann::json> RestoreRecord::value(const std::string& key) const {
    const nlohmann::json record = load();
    const auto found = record.find(key);
    if (found == record.end())
        return std::nullopt;
    // A kept JSON null comes back as a value, distinct from nullopt for a missing key.
    return *found;
}

Status
RestoreRecord::keepFirst(const std::vector<std::pair<std::string, nlohmann::json>>& entries) {
    if (!file_)
        return Status::failure("No place to keep the desktop settings to put back");
    nlohmann::json record = load();
    bool changed = false;
    for (const auto& [key, value] : entries) {
        // If 5 is kept and a later call brings 3, 5 stays. A kept null also counts as present.
        if (!record.contains(key)) {
            record[key] = value;
            changed = true;
        }
    }
    if (!changed)
        return Status::success();
    return store(record);
}

Status RestoreRecord::forget(const std::vector<std::string>& keys) {
    if (!file_)
        return Status::success();
    nlohmann::json record = load();
    bool changed = false;
    // The erase stands left of the || so that it runs for every key, even after changed is true.
    for (const auto& key : keys)
        changed = record.erase(key) > 0 || changed;
    if (!changed)
        return Status::success();
    return store(record);
}

} // namespace ondrala::linux_desktop
