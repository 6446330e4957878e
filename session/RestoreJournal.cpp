/*
 * Changes desktop settings in a way that can be undone later, even by another run of the program.
 * apply() reads the present values, records them on disk next to the values about to be set, and
 * only then changes the desktop. restoreInStages() works backwards from that record, reads the
 * settings again and drops the entries that are settled; restore() is the same with a single
 * stage. adopt() records settings that were changed without the journal. The file is the shared
 * state: each operation loads it afresh, and store() is where a changed list goes back to disk.
 */
#include "session/RestoreJournal.h"

#include "session/AtomicFile.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

namespace ondrala {

namespace {

using Entry = RestoreJournal::Entry;
using Entries = std::vector<Entry>;

nlohmann::json encode(const Entries& entries) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries) {
        nlohmann::json item = {{"store", entry.address.store},
                               {"group", entry.address.group},
                               {"key", entry.address.key},
                               {"set", entry.set}};
        // No "before": the setting was absent, and is reset to put it back.
        if (entry.before)
            item["before"] = *entry.before;
        list.push_back(std::move(item));
    }
    return {{"entries", std::move(list)}};
}

// All or nothing: a single malformed item rejects the whole text, so that load() reports damage
// instead of going on with part of the user's settings. Text that is not JSON parses to a
// discarded value, which is not an object and fails the first test.
std::optional<Entries> decode(const std::string& text) {
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_object() || !root.contains("entries") || !root["entries"].is_array())
        return std::nullopt;
    Entries entries;
    for (const auto& item : root["entries"]) {
        if (!item.is_object())
            return std::nullopt;
        // Checked before the reads below: operator[] on a const JSON object must not be given a
        // missing key, and the conversion to a string would throw on another type.
        for (const char* field : {"store", "group", "key"}) {
            if (!item.contains(field) || !item[field].is_string())
                return std::nullopt;
        }
        if (!item.contains("set"))
            return std::nullopt;
        Entry entry{{item["store"], item["group"], item["key"]}, std::nullopt, item["set"]};
        // A missing "before" stays nullopt, which restoring takes as an order to reset the
        // setting. It is not an error, unlike a missing "set".
        if (item.contains("before"))
            entry.before = item["before"];
        entries.push_back(std::move(entry));
    }
    return entries;
}

Entries::iterator find(Entries& entries, const SettingAddress& address) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const auto& entry) { return entry.address == address; });
}

// The journal as on disk: none is an empty one; one that cannot be read or
// decoded is a failure, never taken for empty, which would lose it.
Result<Entries> load(const std::optional<std::filesystem::path>& file) {
    if (!file)
        return Entries{};
    std::error_code error;
    // Only a file known to be missing counts as an empty journal. When the check itself fails, the
    // read below is tried and its failure is reported.
    if (!std::filesystem::exists(*file, error) && !error)
        return Entries{};
    const auto text = readWholeFile(*file);
    if (!text)
        return Status::failure("The restore journal " + file->string() + " cannot be read.");
    auto entries = decode(*text);
    if (!entries)
        return Status::failure("The restore journal " + file->string() + " is damaged.");
    return std::move(*entries);
}

std::vector<SettingAddress> addressesOf(const Entries& entries) {
    std::vector<SettingAddress> addresses;
    for (const auto& entry : entries)
        addresses.push_back(entry.address);
    return addresses;
}

} // namespace

RestoreJournal::RestoreJournal(DesktopSettings& settings,
                               std::function<std::optional<std::filesystem::path>()> location)
    : settings_(settings), location_(std::move(location)) {}

// Replaces the whole journal with these entries; callers pass the full list, not an addition. An
// empty list is stored as no file at all.
Status RestoreJournal::store(const Entries& entries,
                             const std::vector<FileReplacement>& alongside) const {
    const auto file = location_();
    if (!file)
        return Status::failure("There is no place to keep the desktop's settings.");
    if (entries.empty()) {
        // Written before the journal goes, so a failure here returns with the old journal still in
        // place.
        if (!alongside.empty()) {
            if (Status written = replaceFilesAtomically(alongside); !written)
                return written;
        }
        std::error_code error;
        // Removing a file that does not exist sets no error, so storing an empty list twice
        // succeeds.
        std::filesystem::remove(*file, error);
        if (error)
            return Status::failure("Cannot remove " + file->string() + ": " + error.message());
        return Status::success();
    }
    // The caller's files are renamed first: a crash between the renames
    // leaves them without the journal's new entries, whose settings have not
    // changed yet.
    std::vector<FileReplacement> files = alongside;
    // Only Ondrala reads it: no one else needs to see which pictures are kept.
    files.push_back({*file, encode(entries).dump() + "\n", 0600});
    return replaceFilesAtomically(files);
}

// The order is read, record, change: a failure in the first two returns with no setting changed.
// Entries in alsoRecord are journaled with the value they are going to get, but are not written to
// the desktop here. A failed write is not rolled back; its entry stays in the journal, and the
// caller decides whether to restore.
Status RestoreJournal::apply(const std::vector<SettingChange>& toChange,
                             const std::vector<SettingChange>& alsoRecord,
                             const std::vector<FileReplacement>& alongside,
                             const std::function<bool(const SettingAddress&)>& mayFail) {
    if (toChange.empty() && alsoRecord.empty())
        return alongside.empty() ? Status::success() : replaceFilesAtomically(alongside);
    // toChange comes first, so index i means the same setting in toChange, changes and current.
    // The write loop below depends on that.
    std::vector<SettingChange> changes = toChange;
    changes.insert(changes.end(), alsoRecord.begin(), alsoRecord.end());
    // Asked here because load() takes a missing location for an empty journal, and the settings
    // would be read for nothing before store() refused.
    if (!location_())
        return Status::failure("There is no place to keep the desktop's settings.");
    Result<Entries> loaded = load(location_());
    if (!loaded)
        return loaded.status();
    Entries entries = std::move(*loaded);

    std::vector<SettingAddress> addresses;
    for (const auto& change : changes)
        addresses.push_back(change.address);
    const Result<std::vector<SettingRead>> current = settings_.read(addresses);
    if (!current)
        return current.status();

    // Kept for comparison: applying the same changes again leaves the entries equal, and the write
    // to disk is skipped.
    const Entries before = entries;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // For example, a setting at A is changed to B and later to C. The first call records
        // before A, set B; the second only moves set to C, so restoring goes straight back to A
        // and not to B.
        if (auto found = find(entries, changes[i].address); found != entries.end())
            found->set = changes[i].value; // the before-value stays the user's
        else
            entries.push_back({changes[i].address, (*current)[i], changes[i].value});
    }
    // Recorded before the desktop sees any of it.
    if (entries != before || !alongside.empty()) {
        if (Status written = store(entries, alongside); !written)
            return written;
    }

    // One setting that cannot be written does not keep the others from
    // changing; every failure is told.
    std::vector<SettingWrite> writes;
    for (std::size_t i = 0; i < toChange.size(); ++i) {
        // A setting that already holds the wanted value is recorded but not written. Its entry
        // then has before equal to set, and restoring forgets it without a write.
        if ((*current)[i] != changes[i].value)
            writes.push_back({changes[i].address, changes[i].value});
    }
    if (writes.empty())
        return Status::success();
    const std::vector<Status> written = settings_.change(writes);
    settings_.changed();
    std::string failures;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        // A failure that mayFail accepts is left out of the result, but its entry stays recorded
        // like the others.
        if (!written[i] && !(mayFail && mayFail(writes[i].first)))
            failures += (failures.empty() ? "" : "\n") + writes[i].first.describe() + ": " +
                        written[i].description();
    }
    if (!failures.empty())
        return Status::failure(failures);
    return Status::success();
}

Status RestoreJournal::restore(const std::function<bool(const SettingAddress&)>& which) {
    return restoreInStages({which ? which : [](const SettingAddress&) { return true; }});
}

Status RestoreJournal::restoreInStages(const std::vector<Selector>& stages) {
    Result<Entries> loaded = load(location_());
    if (!loaded)
        return loaded.status();
    Entries entries = std::move(*loaded);
    const auto stageOf = [&stages](const SettingAddress& address) {
        for (std::size_t stage = 0; stage < stages.size(); ++stage) {
            if (stages[stage](address))
                return stage;
        }
        // One past the last stage: the loops below never reach it, so the entry is not chosen.
        return stages.size();
    };
    // Stage by stage; in each, the last recorded first.
    Entries chosen;
    std::vector<std::size_t> stageOfChosen;
    for (std::size_t stage = 0; stage < stages.size(); ++stage) {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (stageOf(it->address) == stage) {
                chosen.push_back(*it);
                stageOfChosen.push_back(stage);
            }
        }
    }
    if (chosen.empty())
        return Status::success();

    const Result<std::vector<SettingRead>> current = settings_.read(addressesOf(chosen));
    if (!current)
        return Status::failure("The desktop's settings could not be read: " +
                               current.description());
    std::map<SettingAddress, std::string> failures;
    // Runs on across the stages, which works because chosen is sorted by stage.
    std::size_t attempted = 0; // chosen[0, attempted) were sent or needed nothing
    bool changedAny = false;
    for (std::size_t stage = 0; stage < stages.size() && failures.empty(); ++stage) {
        std::vector<SettingWrite> writes;
        for (; attempted < chosen.size() && stageOfChosen[attempted] == stage; ++attempted) {
            const Entry& entry = chosen[attempted];
            const SettingRead& now = (*current)[attempted];
            // Changed by the user while live: their choice stays.
            if (now != SettingRead(entry.set) || now == entry.before)
                continue;
            writes.push_back({entry.address, entry.before}); // no value: reset
        }
        if (writes.empty())
            continue;
        const std::vector<Status> put = settings_.change(writes);
        changedAny = true;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            if (!put[i])
                failures[writes[i].first] = put[i].description();
        }
    }
    if (changedAny)
        settings_.changed();
    // Entries of stages that were never reached are dropped here, so they are not judged below and
    // stay in the journal. If one of three pictures fails before a single icon entry, attempted is
    // 3 and the icon entry is kept for the next try.
    chosen.resize(attempted);

    // Read back: an entry is forgotten only once its setting is seen put back
    // (or seen holding the user's own later choice).
    const Result<std::vector<SettingRead>> after = settings_.read(addressesOf(chosen));
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const Entry& entry = chosen[i];
        if (failures.count(entry.address))
            continue;
        // Without a second reading nothing is proved put back, so every entry attempted counts as
        // failed and is kept.
        if (!after) {
            failures[entry.address] = after.description();
            continue;
        }
        const SettingRead& now = (*after)[i];
        // With before A and set B, reading B is a failure, while A or a third value C settles the
        // entry. Where before equals set, B is the user's own value and is settled too.
        if (now == SettingRead(entry.set) && now != entry.before)
            failures[entry.address] = "it still holds Ondrala's value";
    }

    std::set<SettingAddress> restored;
    for (const auto& entry : chosen) {
        if (!failures.count(entry.address))
            restored.insert(entry.address);
    }
    // Built from entries rather than chosen, to keep the recorded order that the next restore
    // reverses.
    Entries remaining;
    for (const auto& entry : entries) {
        if (!restored.count(entry.address))
            remaining.push_back(entry);
    }
    // Forgetting is only tidying up: an entry left on disk (a read-only
    // directory, a full disk) now holds the user's value, and a later
    // restore finds it so and forgets it then.
    if (remaining != entries)
        (void)store(remaining);
    if (failures.empty())
        return Status::success();
    std::string text = "These settings could not be put back:";
    for (const auto& [address, why] : failures)
        text += "\n" + address.describe() + ": " + why;
    return Status::failure(text);
}

// Takes the values from before from the caller and the present values as the ones that were set.
// Only the journal is written; no setting changes.
Status RestoreJournal::adopt(const std::vector<std::pair<SettingAddress, SettingRead>>& before) {
    Result<Entries> loaded = load(location_());
    if (!loaded)
        return loaded.status();
    Entries entries = std::move(*loaded);
    std::vector<std::pair<SettingAddress, SettingRead>> fresh;
    for (const auto& item : before) {
        // An address already in the journal keeps its entry, since its before-value was recorded
        // ahead of the change.
        if (find(entries, item.first) == entries.end())
            fresh.push_back(item);
    }
    if (fresh.empty())
        return Status::success();
    std::vector<SettingAddress> addresses;
    for (const auto& item : fresh)
        addresses.push_back(item.first);
    const Result<std::vector<SettingRead>> current = settings_.read(addresses);
    if (!current)
        return current.status();
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        // A setting absent now was not set by Ondrala: nothing to put back.
        if ((*current)[i])
            entries.push_back({fresh[i].first, fresh[i].second, *(*current)[i]});
    }
    return store(entries);
}

// A journal that cannot be loaded counts as holding something, because it may still have settings
// to put back.
bool RestoreJournal::holdsAny() const {
    const Result<Entries> entries = load(location_());
    return !entries || !entries->empty();
}

// Here a journal that cannot be loaded gives false, unlike in holdsAny().
bool RestoreJournal::holds(const SettingAddress& address) const {
    Result<Entries> entries = load(location_());
    return entries && find(*entries, address) != entries->end();
}

// A failed load looks like an empty list here, so callers cannot tell the two apart.
// AppDelegate::restoreDesktop() still stops in that case, because restoreInStages() loads the
// journal again and returns the failure.
std::vector<RestoreJournal::Entry> RestoreJournal::entries() const {
    return load(location_()).valueOr({});
}

} // namespace ondrala
